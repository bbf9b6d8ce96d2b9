#!/usr/bin/env bash
# A thousand jobs in a row (adds in every mode, tests, extractions; one in ten cancelled) through
# Dravik's real progress window under Wine, with our archiver. Prints Dravik's handle count, GDI and
# USER objects and private bytes every hundred jobs, and their growth after the first hundred.
#   scripts/bench-soak.sh [JOBS]      (default 1000; at least 100)
# Several minutes: each job starts the archiver.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${DRAVIK_BUILD_DIR:-$ROOT/build}
export DRAVIK_SOAK_JOBS=${1:-1000}

"$ROOT/scripts/setup.sh"
"$ROOT/scripts/build.sh" win64 -- --target Dravik UHARC dravik_wine_tests >/dev/null
source "$ROOT/scripts/wine-env.sh"
unset DISPLAY
trap wine_env_stop EXIT
wine_env_start_xvfb
wine_env_prefix
wine_env_start_server
wine "$BUILD/win64/tests/dravik_wine_tests.exe" --gtest_also_run_disabled_tests \
    --gtest_filter='SoakBenchmark.*' 2>&1 | grep -v '^\[ \|^Running main\|^Note:'
