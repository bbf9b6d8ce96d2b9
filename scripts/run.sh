#!/usr/bin/env bash
# scripts/run.sh [archive] [switch]
# Installs what is missing, builds when needed and starts Dravik under Wine with the arguments.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

"$ROOT/scripts/setup.sh"
"$ROOT/scripts/build.sh" win64 -- --target Dravik UHARC Dravext >/dev/null

source "$ROOT/scripts/wine-env.sh"
trap wine_env_stop EXIT
if [ -z "${DISPLAY:-}" ]; then
    wine_env_start_xvfb
    echo "No display found: started a virtual X server on $DISPLAY; Dravik runs in a Wine virtual desktop (1280x1024) there."
fi
wine_env_prefix
wine_env_start_server

args=()
for argument in "$@"; do
    # An existing Linux path is handed over as Windows sees it.
    if [ -e "$argument" ]; then argument=$(winepath -w "$argument" 2>/dev/null); fi
    args+=("$argument")
done
# In the background and waited for, so that an interrupt runs the clean-up at once.
trap 'wine_env_stop; exit 130' INT TERM
wine "$BUILD/win64/bin/Dravik.exe" "${args[@]}" &
wait $!
