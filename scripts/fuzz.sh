#!/usr/bin/env bash
# Runs one libFuzzer target for a set time.
#   scripts/fuzz.sh TARGET [SECONDS] [-- extra libFuzzer arguments]
# TARGET is a tests/fuzz/fuzz_<program>_<what>.cpp name without .cpp (fuzz_dravik_listing,
# fuzz_uharc_...). Beside the source, optional files steer the run:
#   TARGET.seeds  folders (below the source tree, one a line) whose files seed the corpus
#   TARGET.dict   a libFuzzer dictionary
# The corpus grows in $DRAVIK_BUILD_DIR/fuzz/corpus/TARGET; crashes land in .../fuzz/crashes/TARGET.
# Exit status: 0 when the time ran out with no finding, non-zero when libFuzzer found a crash,
# a leak or a hang (over 10 s for one input).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${DRAVIK_BUILD_DIR:-$ROOT/build}
[ $# -ge 1 ] || { echo "usage: scripts/fuzz.sh TARGET [SECONDS] [-- libFuzzer arguments]" >&2; exit 2; }
target=$1
shift
seconds=60
if [ $# -ge 1 ] && [ "$1" != "--" ]; then
    seconds=$1
    shift
fi
[ "${1:-}" = "--" ] && shift
[ -f "$ROOT/tests/fuzz/$target.cpp" ] || { echo "no tests/fuzz/$target.cpp" >&2; exit 2; }

"$ROOT/scripts/build.sh" fuzz -- --target "$target" >/dev/null

corpus="$BUILD/fuzz/corpus/$target"
crashes="$BUILD/fuzz/crashes/$target"
mkdir -p "$corpus" "$crashes"
if [ -f "$ROOT/tests/fuzz/$target.seeds" ]; then
    while IFS= read -r folder; do
        [ -n "$folder" ] && [ -d "$ROOT/$folder" ] || continue
        find "$ROOT/$folder" -maxdepth 1 -type f ! -name '.*' -exec cp -n {} "$corpus/" \;
    done <"$ROOT/tests/fuzz/$target.seeds"
fi
args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$crashes/")
[ -f "$ROOT/tests/fuzz/$target.dict" ] && args+=(-dict="$ROOT/tests/fuzz/$target.dict")
echo "== fuzzing $target for $seconds s (corpus $corpus)"
exec "$BUILD/fuzz/$target" "${args[@]}" "$@" "$corpus"
