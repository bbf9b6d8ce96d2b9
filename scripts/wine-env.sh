# Sourced by the scripts: the Wine prefix of the build tree, a virtual X server, one warm wineserver.
# Everything started here is stopped by wine_env_stop (the scripts call it from an EXIT trap).

ROOT=${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
BUILD=${DRAVIK_BUILD_DIR:-$ROOT/build}
export WINEPREFIX=${WINEPREFIX:-$BUILD/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko prompt; no menu entries or file types written into the Linux desktop when
# a test makes shortcuts or associations (winemenubuilder).
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml,winemenubuilder.exe=}
export WINEARCH=win64
WINESERVER_BIN=$(command -v wineserver || echo /usr/lib/wine/wineserver)
XVFB_PID=""
WINE_ENV_STARTED_SERVER=""

# Starts Xvfb on a free display and exports DISPLAY.
wine_env_start_xvfb() {
    local n
    for n in $(seq 91 190); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
        XVFB_PID=$!
        local i
        for i in $(seq 1 100); do
            [ -e "/tmp/.X11-unix/X$n" ] && break
            sleep 0.1
        done
        if kill -0 "$XVFB_PID" 2>/dev/null; then
            export DISPLAY=":$n"
            return 0
        fi
    done
    echo "could not start Xvfb" >&2
    return 1
}

# Makes the prefix once: no crash dialog, Wine's fonts, one virtual desktop shared by all processes.
wine_env_prefix() {
    local marker="$WINEPREFIX/.dravik-prefix-ready"
    [ -f "$marker" ] && return 0
    mkdir -p "$WINEPREFIX"
    echo "Creating the Wine prefix $WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    "$WINESERVER_BIN" -w
    local reg="$WINEPREFIX/dravik-settings.reg"
    cat >"$reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="1280x1024"
REG
    wine regedit /S "$reg" >/dev/null 2>&1
    local fonts="$WINEPREFIX/drive_c/windows/Fonts"
    mkdir -p "$fonts"
    local font
    for font in /usr/share/wine/fonts/*.ttf /usr/share/wine/fonts/*.fon; do
        [ -e "$font" ] && ln -sf "$font" "$fonts/"
    done
    "$WINESERVER_BIN" -k 2>/dev/null || true
    "$WINESERVER_BIN" -w 2>/dev/null || true
    touch "$marker"
}

# Keeps one wineserver alive for the whole run (a short program then starts in milliseconds).
wine_env_start_server() {
    "$WINESERVER_BIN" -k 2>/dev/null || true
    "$WINESERVER_BIN" -w 2>/dev/null || true
    "$WINESERVER_BIN" -p
    WINE_ENV_STARTED_SERVER=1
    # Start the prefix's services and desktop now, detached from our output: started later by a
    # test, they would inherit its pipes and ctest would wait for them for ever.
    wine wineboot </dev/null >/dev/null 2>&1 || true
}

wine_env_stop() {
    if [ -n "$WINE_ENV_STARTED_SERVER" ]; then
        "$WINESERVER_BIN" -k 2>/dev/null || true
        "$WINESERVER_BIN" -w 2>/dev/null || true
        WINE_ENV_STARTED_SERVER=""
    fi
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=""
    fi
}
