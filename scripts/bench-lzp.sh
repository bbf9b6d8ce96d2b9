#!/usr/bin/env bash
# Figures of the LZP codec (-mz) and the x86 filter, built optimised without sanitizers:
#   scripts/bench-lzp.sh [MB]      (default 50: about half /usr/share/doc, half /usr/bin)
# Prints size, ratio and MB/s packing and unpacking next to zip -1 and zip -6 on the same files,
# then the packed size of some executables with and without the x86 filter.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
MB=${1:-50}
command -v zip >/dev/null && command -v unzip >/dev/null || "$ROOT/scripts/setup.sh" zip unzip
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -O2 -std=c++20 -I"$ROOT" "$ROOT"/archiver/{Lzp,Lz,X86Filter}.cpp "$ROOT/tests/bench/lzp_bench.cpp" -o "$work/lzp_bench"

# Files in a fixed order up to a byte budget.
take() { # BUDGET FOLDER...
    local budget=$1
    shift
    find "$@" -type f -size +0 -printf '%s %p\n' 2>/dev/null | sort -k2 |
        awk -v budget="$budget" '{ if (sum + $1 > budget) next; sum += $1; sub(/^[0-9]+ /, ""); print }'
}
half=$((MB * 1000000 / 2))
{ take "$half" /usr/share/doc; take "$half" /usr/bin; } >"$work/mixed"
{
    find /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/x86_64-linux-gnu/wine/i386-windows \
        -maxdepth 1 \( -name 'shell32.dll' -o -name 'wined3d.dll' -o -name 'comctl32.dll' \) 2>/dev/null
    ls /usr/lib/x86_64-linux-gnu/libstdc++.so.6.* /usr/lib/x86_64-linux-gnu/libcrypto.so.* 2>/dev/null
    ls /usr/bin/cmake /usr/bin/gdb 2>/dev/null
} | sort -u >"$work/executables"
"$work/lzp_bench" "$work/mixed" "$work/executables"
