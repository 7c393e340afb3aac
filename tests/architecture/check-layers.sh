#!/ usr / bin / env bash
#Every library includes only itself and the libraries below it(docs / ARCHITECTURE.md), and
#names the folder of what it includes.Prints each include that breaks this; fails if any.
set -euo pipefail
src="$1/src"

declare -A allowed=(
    [platform]="platform"
    [support]="support platform"
    [engine]="engine support platform"
    [shell]="shell support platform"
    [sets]="sets engine shell support platform"
    [files]="files engine shell support platform"
    [results]="results engine shell support platform"
    [app]="app sets files results engine shell support platform"
    [batch]="batch sets files engine support platform"
)

broken=0
for folder in "${!allowed[@]}";
do
    while
        IFS = : read - r file line include;
do
        target=$(sed -E 's/.*#include "([^"]*)".*/\1/' <<<"$include")
        if [[ "$target" != */* ]]; then
            [[ "$target" == *.moc ]] && continue
            echo "$file:$line: #include \"$target\" does not name its folder"
            broken=1
            continue
        fi
        library="${target%%/*}"
        if [[ " ${allowed[$folder]} " != *" $library "* ]]; then
            echo "$file:$line: $folder may not include $target"
            broken=1
        fi
    done < <(grep -rn '#include "' "$src/$folder" || true)
done
[ "$broken" -eq 0 ] && echo "The layers hold: $(find "$src" -name '*.h' -o -name '*.cpp' | wc -l) files checked."
exit "$broken"
