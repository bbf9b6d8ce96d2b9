#!/usr/bin/env bash
# scripts/run.sh builds what a user needs beside the programs (the archiver's manual and its
# console), says that it builds, and keeps Wine's own line about the Z: drive off the terminal
# (driving Dravik as a user would, with xdotool, to the folder browser that makes Wine say it).
# Runs inside the Wine harness (its display and its warm wineserver).
set -u
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
bin="$BUILD/win64/bin"
finish() {
    tool close "Browse for Folder" >/dev/null
    tool close "$caption" >/dev/null
    wait
    # Whatever happened, the files are back for the tests that read them.
    cmake --build "$BUILD/win64" --target shipped_files >/dev/null 2>&1
    rm -rf "$logs"
}

[ "$(tool count "$caption")" = 0 ] || fail "a Dravik window is open before the test"
rm -f "$bin/UHARC.DOC" "$bin/RunUHArc.bat"
"$ROOT/scripts/run.sh" >"$logs/out" 2>"$logs/err" &
run=$!
tool wait "$caption" 60 >/dev/null || fail "Dravik did not show"
for file in UHARC.DOC RunUHArc.bat; do
    [ -f "$bin/$file" ] || fail "run.sh left $file out of $bin"
    cmp -s "$bin/$file" "$ROOT/resources/$file" || fail "$bin/$file differs from resources/$file"
done
grep -q "^Building Dravik" "$logs/out" || fail "run.sh did not say that it builds"
grep -q "ends when Dravik is closed" "$logs/out" || fail "run.sh did not say that it waits for Dravik"
# View > Select Path, and My Computer opened in its folder browser, which asks for the drives'
# labels: Wine's line about the Z: drive comes, and must not reach the terminal.
sleep 1
xdotool key --delay 300 F10 Right Down Return
tool wait "Browse for Folder" 30 >/dev/null || fail "Select Path showed no folder browser"
sleep 1
xdotool key --delay 300 shift+Tab Home Down Down Down Right
sleep 3
xdotool key Escape
sleep 1
if grep -q "Read access denied for device" "$logs/err"; then fail "Wine's Z: drive line reached the terminal"; fi

tool close "$caption" >/dev/null
wait "$run"
status=$?
[ "$status" = 0 ] || fail "run.sh ended with $status"
finish
echo "run.sh built the manual and the console, said what it did, and kept Wine's Z: line out"
