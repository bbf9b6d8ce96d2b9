# Sourced by the script tests, which run inside the Wine harness (its display, its prefix and its
# warm wineserver): the environment, a folder for the logs of the runs a test starts, the window
# helper, and fail, which says why, shows those logs and runs the test's own finish.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
source "$ROOT/scripts/wine-env.sh"
caption="Dravik 2.0"
logs=$(mktemp -d)
tool() { wine "$BUILD/win64/tests/wintool.exe" "$@" 2>/dev/null | tr -d '\r'; }
fail() {
    echo "FAIL: $*"
    for log in "$logs"/*; do echo "--- ${log##*/}"; cat "$log"; done
    finish
    exit 1
}
