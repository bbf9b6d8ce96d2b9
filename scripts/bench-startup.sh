#!/usr/bin/env bash
# Start-up time of Dravik beside Notepad under the same Wine: from starting the program to its
# first window on screen and painted, ten starts each, taken in turn; then Dravik with an archive
# to open: to its window painted, and to the archive listed in it (the caption names it, painted).
# Prints every start, the medians and Dravik's ratios to Notepad.
#   scripts/bench-startup.sh [STARTS]   (default 10)
# DRAVIK_EXE times another build of Dravik.exe (e.g. the previous one) in the same run, as a third
# column. Run it on a quiet machine.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${DRAVIK_BUILD_DIR:-$ROOT/build}
STARTS=${1:-10}

"$ROOT/scripts/setup.sh"
"$ROOT/scripts/build.sh" win64 -- --target Dravik UHARC wintool >/dev/null
source "$ROOT/scripts/wine-env.sh"
WORK=$(mktemp -d /tmp/bench-startup.XXXXXX)
cleanup() {
    wine_env_stop
    rm -rf "$WORK"
}
trap cleanup EXIT
unset DISPLAY
wine_env_start_xvfb
wine_env_prefix
wine_env_start_server

wintool="$BUILD/win64/tests/wintool.exe"
dravik=$(winepath -w "$BUILD/win64/bin/Dravik.exe")
other=""
[ -n "${DRAVIK_EXE:-}" ] && other=$(winepath -w "$DRAVIK_EXE")
# A small archive made by our archiver, for the start with an archive.
mkdir -p "$WORK/files"
for i in $(seq 1 200); do printf 'file %d\n' "$i" >"$WORK/files/f$i.txt"; done
(cd "$WORK/files" && wine "$BUILD/win64/bin/UHARC.EXE" a -r+ -y "$(winepath -w "$WORK/a.uha")" '*.*' >/dev/null 2>&1)
archive=$(winepath -w "$WORK/a.uha")

# Through a file, not a pipe: a Wine process the program leaves behind (a console host) would
# hold a pipe open and stall the reader.
time_start() {
    wine "$wintool" starttime "$@" >"$WORK/start.out" 2>/dev/null || true
    tr -d '\r' <"$WORK/start.out"
}
median() { sort -n | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else printf "%.1f\n", (v[NR/2]+v[NR/2+1])/2}'; }

# One start of each first, not counted: the files are then in the page cache for all.
time_start notepad.exe >/dev/null || true
time_start "$dravik" >/dev/null || true
: >"$WORK/notepad" ; : >"$WORK/dravik" ; : >"$WORK/archive" ; : >"$WORK/listed" ; : >"$WORK/other"
printf '%-6s %10s %10s %14s %14s%s\n' start notepad dravik "dravik+archive" "archive listed" "${other:+ other}"
for i in $(seq 1 "$STARTS"); do
    n=$(time_start notepad.exe)
    d=$(time_start "$dravik")
    a=$(time_start "$dravik" "$archive")
    l=$(time_start --caption "a.uha - " "$dravik" "$archive")
    o=""
    [ -n "$other" ] && o=$(time_start "$other")
    echo "$n" >>"$WORK/notepad"; echo "$d" >>"$WORK/dravik"; echo "$a" >>"$WORK/archive"; echo "$l" >>"$WORK/listed"
    [ -n "$o" ] && echo "$o" >>"$WORK/other"
    printf '%-6s %10s %10s %14s %14s%s\n' "$i" "$n" "$d" "$a" "$l" "${o:+ $o}"
done
mn=$(median <"$WORK/notepad"); md=$(median <"$WORK/dravik"); ma=$(median <"$WORK/archive"); ml=$(median <"$WORK/listed")
printf '%-6s %10s %10s %14s %14s' median "$mn" "$md" "$ma" "$ml"
[ -n "$other" ] && printf ' %s' "$(median <"$WORK/other")"
echo
awk -v n="$mn" -v d="$md" -v a="$ma" -v l="$ml" 'BEGIN {printf "ratio to Notepad (ms/ms): Dravik %.2f, Dravik with an archive %.2f (the archive listed in it %.2f)\n", d/n, a/n, l/n}'
