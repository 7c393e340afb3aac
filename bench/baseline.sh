# Sourced by the benchmark runners: with "--baseline REV" first among the arguments, builds
# tallowmere-batch from that git revision into build-baseline/ and sets BASELINE_ARGS for
# the Python runner; the remaining arguments are left in REST_ARGS.
BASELINE_ARGS=()
REST_ARGS=("$@")
if [ "${1:-}" = "--baseline" ]; then
    rev="$2"
    REST_ARGS=("${@:3}")
    source_dir="$ROOT/build-baseline/source"
    rm -rf "$source_dir" && mkdir -p "$source_dir"
    git -C "$ROOT" archive "$rev" | tar -x -C "$source_dir"
    cmake -S "$source_dir" -B "$ROOT/build-baseline/build" -G Ninja \
          -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$ROOT/build-baseline/build" --target tallowmere-batch >/dev/null
    BASELINE_ARGS=(--baseline-engine "$ROOT/build-baseline/build/bin/tallowmere-batch"
                   --baseline-name "$(git -C "$ROOT" rev-parse --short "$rev")")
fi
