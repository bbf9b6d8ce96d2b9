#!/usr/bin/env bash
# scripts/run.sh [archive] [switch]
# Installs what is missing, builds when needed and starts Dravik under Wine with the arguments.
# A Dravik (or any Wine program) already running on the build's prefix keeps running: this one
# joins its display, and the run ends only what it started.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

"$ROOT/scripts/setup.sh"
# The programs and the files a user finds beside them (the archiver's manual and its console).
echo "Building Dravik into ${DRAVIK_BUILD_DIR:-$ROOT/build}/win64/bin: the first build compiles about 110 files,"
echo "several minutes on two cores (7 on a busy one); later runs rebuild only what changed."
"$ROOT/scripts/build.sh" win64 -- --target Dravik UHARC Dravext shipped_files

source "$ROOT/scripts/wine-env.sh"
dravik=""
run_stop() {
    if [ -n "$dravik" ] && kill -0 "$dravik" 2>/dev/null; then
        kill "$dravik" 2>/dev/null || true
        wait "$dravik" 2>/dev/null || true
    fi
    dravik=""
    if [ -n "$XVFB_PID" ]; then
        # Our virtual display goes once no Wine program of the prefix needs it any more.
        if ! timeout 15 "$WINESERVER_BIN" -w 2>/dev/null; then
            echo "Other Wine programs still use $DISPLAY: waiting for them to end before stopping it."
            "$WINESERVER_BIN" -w 2>/dev/null || true
        fi
        wine_env_stop
    fi
}
trap run_stop EXIT

look_hint() {
    echo "To look at it: DISPLAY=$DISPLAY import -window root dravik.png (writes a screenshot of that display)."
}
server=$(wine_env_server_pid)
shared=""
if [ -n "$server" ]; then shared=$(wine_env_server_display "$server"); fi
if [ -n "$shared" ]; then
    if [ "$shared" != "${DISPLAY:-}" ]; then
        export DISPLAY=$shared
        echo "Wine programs of this prefix already run on display $DISPLAY: Dravik opens there too."
        look_hint
    fi
elif [ -z "${DISPLAY:-}" ]; then
    wine_env_start_xvfb
    echo "No display found: started a virtual X server on $DISPLAY; Dravik runs in a Wine virtual desktop (1280x1024) there."
    look_hint
fi
wine_env_prefix
if [ -z "$server" ]; then
    # The prefix's services and desktop, started now detached from our output (started by Dravik
    # they would hold on to it).
    wine wineboot </dev/null >/dev/null 2>&1 || true
fi

args=()
for argument in "$@"; do
    # An existing Linux path is handed over as Windows sees it.
    if [ -e "$argument" ]; then argument=$(winepath -w "$argument" 2>/dev/null); fi
    args+=("$argument")
done
# In the background and waited for, so that an interrupt runs the clean-up at once.
trap 'exit 130' INT TERM
echo "Starting Dravik; this command ends when Dravik is closed."
# Wine says "Read access denied for device ... FS volume label and serial are not available" when
# a program asks for the label of the Z: drive, the root of the Linux file system (the folder
# browser of "Select Path" does, listing My Computer): harmless, and not Dravik's to say.
volume_notice='Read access denied for device .*volume label'
wine "$BUILD/win64/bin/Dravik.exe" "${args[@]}" 2> >(grep --line-buffered -v "$volume_notice" >&2) &
dravik=$!
wait "$dravik"
