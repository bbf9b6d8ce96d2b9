#!/usr/bin/env bash
# A second Dravik started with scripts/run.sh while one is open leaves the first running, and
# each run ends when its own Dravik is closed. Runs inside the Wine harness (its display and its
# warm wineserver, which both runs join).
set -u
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
finish() {
    tool close "$caption" >/dev/null
    wait
    rm -rf "$logs"
}

[ "$(tool count "$caption")" = 0 ] || fail "a Dravik window is open before the test"
"$ROOT/scripts/run.sh" >"$logs/first" 2>&1 &
first=$!
tool wait "$caption" 60 >/dev/null || fail "the first Dravik did not show"
"$ROOT/scripts/run.sh" >"$logs/second" 2>&1 &
second=$!
tool wait "$caption" 60 1 >/dev/null || fail "the second Dravik did not show"
sleep 2
kill -0 "$first" 2>/dev/null || fail "the first run ended when the second started"
[ "$(tool count "$caption")" = 2 ] || fail "$(tool count "$caption") Dravik windows, not 2"

# Each run ends with its own Dravik, with its status.
tool close "$caption" >/dev/null
wait "$first"
first_status=$?
wait "$second"
second_status=$?
[ "$first_status" = 0 ] && [ "$second_status" = 0 ] || fail "runs ended with $first_status and $second_status"
rm -rf "$logs"
echo "two Dravik runs side by side: both ran until closed"
