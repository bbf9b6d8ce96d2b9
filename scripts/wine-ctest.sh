#!/usr/bin/env bash
# scripts/wine-ctest.sh [ctest arguments]
# Runs ctest on the Wine build inside the harness (virtual X server, the build's prefix, one warm
# wineserver), e.g. scripts/wine-ctest.sh -R Redirector. Build first with scripts/build.sh win64.
# Each test has its own time limit (CMakeLists.txt); ctest's --timeout would not change it.
set -uo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$ROOT/scripts/wine-env.sh"
unset DISPLAY
trap wine_env_stop EXIT
wine_env_start_xvfb && wine_env_prefix && wine_env_start_server || exit 1
ctest --test-dir "$BUILD/win64" --output-on-failure "$@"
