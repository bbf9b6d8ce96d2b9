#!/usr/bin/env bash
# Figures of the PPM codec (-mx) against 7zz's PPMd and LZMA2 on the same text corpus: the
# machine's man pages (decompressed), documentation and C headers, about MB megabytes of them.
#   scripts/bench-ppm.sh [MB [ORDER [MODEL_MB]]]     (defaults 40, the codec's default order, 32: -mx's)
# Builds the benchmark optimised into $DRAVIK_BUILD_DIR/ppm-bench. Run it on a quiet machine.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${DRAVIK_BUILD_DIR:-$ROOT/build}
MB=${1:-40}
ORDER=${2:-$(sed -n 's/.*kPpmDefaultOrder = \([0-9]*\);.*/\1/p' "$ROOT/archiver/Ppm.h")}
MEM=${3:-32}
dir="$BUILD/ppm-bench"
mkdir -p "$dir"
command -v 7zz >/dev/null || "$ROOT/scripts/setup.sh" 7zip

g++ -O2 -std=c++17 -I"$ROOT" "$ROOT/archiver/Ppm.cpp" "$ROOT/tests/bench/ppm_bench.cpp" -o "$dir/ppm_bench"

corpus="$dir/corpus-$MB"
if [ ! -d "$corpus" ]; then
    mkdir -p "$corpus.tmp"
    third=$((MB * 1000000 / 3))
    # man pages decompressed, then documentation and headers as they are, each about a third
    total=0
    while IFS= read -r f; do
        out="$corpus.tmp/man/${f#/usr/share/man/}"
        mkdir -p "$(dirname "$out")"
        gzip -dc "$f" >"${out%.gz}" 2>/dev/null || continue
        total=$((total + $(stat -c %s "${out%.gz}")))
        [ $total -ge $third ] && break
    done < <(find /usr/share/man -name '*.gz' -type f | sort)
    for src in /usr/share/doc /usr/include; do
        total=0
        while IFS= read -r f; do
            out="$corpus.tmp/$(basename "$src")/${f#$src/}"
            mkdir -p "$(dirname "$out")"
            cp "$f" "$out"
            total=$((total + $(stat -c %s "$f")))
            [ $total -ge $third ] && break
        done < <(find "$src" -type f ! -name '*.gz' ! -name '*.png' ! -name '*.jpg' ! -name '*.pdf' | sort)
    done
    mv "$corpus.tmp" "$corpus"
fi
(cd "$corpus" && find . -type f | sed "s,^\./,," | sort) >"$dir/list-$MB"
echo "== corpus: $(wc -l <"$dir/list-$MB") files, $(cat "$dir/list-$MB" | (cd "$corpus" && xargs -d '\n' cat) | wc -c) bytes"
(cd "$corpus" && "$dir/ppm_bench" "$ORDER" "$MEM" <"$dir/list-$MB")

seven() { # name, switches
    rm -f "$dir/x.7z"
    local t0 t1 t2
    t0=$(date +%s.%N)
    (cd "$corpus" && 7zz a -bd -bso0 -bsp0 "$dir/x.7z" @"$dir/list-$MB" "${@:2}" >/dev/null)
    t1=$(date +%s.%N)
    7zz t -bd -bso0 -bsp0 "$dir/x.7z" >/dev/null
    t2=$(date +%s.%N)
    printf '%-28s %10d bytes, pack %.2f s, test (decode) %.2f s\n' "$1" "$(stat -c %s "$dir/x.7z")" \
        "$(echo "$t1 - $t0" | bc)" "$(echo "$t2 - $t1" | bc)"
}
seven "7zz PPMd mem=${MEM}m o=$ORDER" -m0=PPMd:mem=${MEM}m:o=$ORDER -mmt=1
seven "7zz LZMA2 -mx9" -mx9 -mmt=1
rm -f "$dir/x.7z"
