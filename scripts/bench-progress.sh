#!/usr/bin/env bash
# Figures of the progress interpreter, natively: a million adding progress lines fed as the
# redirector hands them over (a line per chunk, or pipe-sized chunks), in lines per second.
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
