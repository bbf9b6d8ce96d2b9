#!/usr/bin/env bash
# Figures of the ALZ codec (-m1, -m2, -m3) natively, built optimised without sanitizers, on the
# corpora of bench-archiver.sh (same choice of files), beside 7zz -mx1 and -mx9 on the same files:
#   scripts/bench-lz.sh [MB [EFFORTS [WINDOW_MB...]]]   (defaults 40, "123", 4)
# BENCH_CORPORA picks corpora (default "mixed text binaries sources"); BENCH_7Z=0 leaves 7zz out.
# ALZ figures are MB/s of processor time on one core; 7zz's are of wall time (it uses threads).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
MB=${1:-40}
EFFORTS=${2:-123}
shift $(($# > 2 ? 2 : $#))
WORK=${BENCH_WORK:-/tmp/bench-lz-$MB}
mkdir -p "$WORK"
g++ -O2 -std=c++20 -I"$ROOT" "$ROOT"/archiver/{Lz,Format,X86Filter}.cpp "$ROOT/tests/bench/lz_bench.cpp" -o "$WORK/lz_bench"

source "$ROOT/scripts/bench-corpora.sh"
if [ ! -f "$WORK/.made" ]; then
    make_corpora "$WORK" "$MB"
    touch "$WORK/.made"
fi

echo "load: $(uptime | sed 's/.*load/load/')"
for corpus in ${BENCH_CORPORA:-mixed text binaries sources}; do
    (cd "$WORK" && find "$corpus" -type f | LC_ALL=C sort | sed "s|^|$WORK/|") >"$WORK/$corpus.list"
    echo "== $corpus"
    "$WORK/lz_bench" "$WORK/$corpus.list" "$EFFORTS" "$@"
    [ "${BENCH_7Z:-1}" = 0 ] && continue
    for args in -mx=1 -mx=9 "-mx=9 -md=32m"; do
        rm -f "$WORK/out.7z"
        start=$(date +%s.%N)
        # shellcheck disable=SC2086 # the switches are words
        (cd "$WORK" && 7zz a -bd $args out.7z "$corpus" >/dev/null)
        end=$(date +%s.%N)
        in=$(du -sb "$WORK/$corpus" | cut -f1)
        out=$(stat -c %s "$WORK/out.7z")
        awk -v a="$args" -v i="$in" -v o="$out" -v t="$(echo "$end - $start" | bc)" \
            'BEGIN { printf "7zz %-14s %10d -> %10d  %6.2f%%  pack %6.2f MB/s (wall)\n", a, i, o, 100 * o / i, i / 1048576 / t }'
    done
done
rm -f "$WORK/out.7z"
