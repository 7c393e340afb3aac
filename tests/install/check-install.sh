#!/usr/bin/env bash
# Installs into a temporary prefix, then starts the installed program through its launcher
# (a symbolic link) and checks that it finds everything it ships, and that the desktop
# entry is valid.   check-install.sh BUILD_DIR
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

[ -L "$prefix/bin/tallowmere" ] || { echo "no launcher on the PATH"; exit 1; }
# The resource check needs no display at all.
report="$(cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    TALLOWMERE_CHECK_RESOURCES=1 "$prefix/bin/tallowmere" 2>/dev/null)"
echo "$report"
grep -qx "application folder: $prefix/lib/tallowmere" <<<"$report"
grep -qx "samples: 5" <<<"$report"
grep -qx "hand cursor: loaded" <<<"$report"
grep -qx "help page: found" <<<"$report"

"$prefix/bin/tallowmere-batch" --version | grep -q "^tallowmere-batch "
desktop-file-validate "$prefix/share/applications/tallowmere.desktop"
# The package's description is one text, not a list whose pieces begin lines with ";".
description="$(sed -n '/^set(CPACK_PACKAGE_DESCRIPTION "/,/")$/p' "$build/CPackConfig.cmake")"
grep -q "tallowmere-batch does the same" <<<"$description"
! grep -q '^;' <<<"$description" || { echo "package description: $description"; exit 1; }
for size in 16 32 48 256; do
    [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/tallowmere.png" ]
done
echo "installed program finds its resources"
