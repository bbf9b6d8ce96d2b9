#!/usr/bin/env bash
# Figures of the progress window. Natively: a million adding progress lines fed through the
# interpreter as the redirector hands them over (a line per chunk, or pipe-sized chunks), in lines
# per second. Under Wine: Dravik's own CPU while our archiver adds for at least 20 seconds, and
# the delay from a line written by the archiver to its display.
#   scripts/bench-progress.sh [LINES]      (default 1000000)
# Builds the native tests optimised and without sanitizers into $DRAVIK_BUILD_DIR/native-release.
# Run it on a quiet machine.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${DRAVIK_BUILD_DIR:-$ROOT/build}
export DRAVIK_BENCH_LINES=${1:-1000000}

"$ROOT/scripts/setup.sh"
dir="$BUILD/native-release"
if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVIK_SANITIZE=OFF >/dev/null
fi
cmake --build "$dir" --target dravik_native_tests >/dev/null
"$dir/dravik_native_tests" --gtest_also_run_disabled_tests --gtest_filter='ProgressInterpreterBenchmark.*' 2>&1 |
    grep -v '^\[ \|^Running main\|^Note:'

"$ROOT/scripts/build.sh" win64 -- --target Dravik UHARC dravik_wine_tests child_script >/dev/null
source "$ROOT/scripts/wine-env.sh"
unset DISPLAY
trap wine_env_stop EXIT
wine_env_start_xvfb
wine_env_prefix
wine_env_start_server
wine "$BUILD/win64/tests/dravik_wine_tests.exe" --gtest_also_run_disabled_tests \
    --gtest_filter='ProgressWindowBenchmark.*' 2>&1 | grep -v '^\[ \|^Running main\|^Note:'
