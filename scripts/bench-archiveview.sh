#!/usr/bin/env bash
# Figures of the archive view under Wine: a synthetic listing (1,000,000 entries in 10,000 folders
# by default) parsed, its root shown, a folder entered and left, the simple view of every entry,
# a sort by each column, memory per entry; then a real archive made by UHARC.EXE opened end to end.
#   scripts/bench-archiveview.sh [ENTRIES [FOLDERS [REAL_FILES]]]
# DRAVIK_BENCH_ARCHIVE=<Windows path of an archive> times opening that archive instead of making one.
# Run it on a quiet machine; it builds what it needs (win64).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export DRAVIK_BUILD_DIR=${DRAVIK_BUILD_DIR:-$ROOT/build}
export DRAVIK_BENCH_ENTRIES=${1:-1000000} DRAVIK_BENCH_FOLDERS=${2:-10000} DRAVIK_BENCH_REAL_FILES=${3:-2000}
export WINEDEBUG=-all

"$ROOT/scripts/setup.sh"
"$ROOT/scripts/build.sh" win64 -- --target Dravik UHARC dravik_wine_tests >/dev/null

source "$ROOT/scripts/wine-env.sh"
unset DISPLAY
trap wine_env_stop EXIT
wine_env_start_xvfb
wine_env_prefix
wine_env_start_server
wine "$BUILD/win64/tests/dravik_wine_tests.exe" --gtest_also_run_disabled_tests \
    --gtest_filter='ArchiveViewBenchmark.*' 2>&1 | grep -v '^\[ \|^Running main\|^Note:'
