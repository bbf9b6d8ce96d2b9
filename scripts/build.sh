#!/usr/bin/env bash
# Configures (once) and builds one or more of the trees: native, win64, win32, fuzz.
#   scripts/build.sh [native] [win64] [win32] [fuzz] [installer] [-- extra cmake --build arguments]
# With no tree named it builds native, win64 and win32. "installer" builds the win64 programs and the
# setup program made from them, build/win64/Dravik-<version>-setup.exe (needs makensis: nsis).
# DRAVIK_BUILD_DIR moves the trees (default build/).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${DRAVIK_BUILD_DIR:-$ROOT/build}

trees=()
extra=()
while (($#)); do
    if [ "$1" = "--" ]; then
        shift
        extra=("$@")
        break
    fi
    trees+=("$1")
    shift
done
((${#trees[@]})) || trees=(native win64 win32)

for tree in "${trees[@]}"; do
    dir="$BUILD/$tree"
    targets=()
    case "$tree" in
        native) args=(-DCMAKE_BUILD_TYPE=Debug) ;;
        win64) args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-x86_64.cmake") ;;
        win32) args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake") ;;
        fuzz) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DDRAVIK_FUZZ=ON) ;;
        installer)
            dir="$BUILD/win64"
            args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-x86_64.cmake")
            targets=(--target installer)
            ;;
        *) echo "unknown tree: $tree" >&2; exit 2 ;;
    esac
    # A tree moved or copied from another folder keeps that folder's paths in its cache, and
    # every cmake run would stop on them: drop the stale cache and configure afresh.
    if [ -f "$dir/CMakeCache.txt" ]; then
        cached=$(sed -n 's/^CMAKE_CACHEFILE_DIR:INTERNAL=//p' "$dir/CMakeCache.txt")
        source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$dir/CMakeCache.txt")
        if [ "$(realpath -m "$cached")" != "$(realpath -m "$dir")" ] ||
            [ "$(realpath -m "$source_dir")" != "$(realpath -m "$ROOT")" ]; then
            rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles" "$dir/build.ninja"
        fi
    fi
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$ROOT" -B "$dir" -G Ninja "${args[@]}" >/dev/null
    elif ((${#targets[@]})) && ! cmake --build "$dir" --target help | grep -q "^installer:"; then
        # Configured before makensis was there: look for it again.
        cmake -S "$ROOT" -B "$dir" >/dev/null
    fi
    echo "== building $tree"
    cmake --build "$dir" "${targets[@]}" "${extra[@]}"
done
