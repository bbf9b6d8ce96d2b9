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

declare -A taken
take() { # corpus limit_bytes find-arguments...
    local dir=$WORK/$1 limit=$2 total=0 f size key
    shift 2
    mkdir -p "$dir"
    while IFS= read -r f; do
        key=$dir/${f,,}
        [ -z "${taken[$key]:-}" ] || continue
        taken[$key]=1
        size=$(stat -c %s "$f")
        if [[ $f == *.gz ]]; then
            mkdir -p "$dir/$(dirname "$f")"
            gzip -dc "$f" >"$dir/${f%.gz}" 2>/dev/null || continue
            size=$(stat -c %s "$dir/${f%.gz}")
        else
            cp --parents "$f" "$dir/" 2>/dev/null || continue
        fi
        total=$((total + size))
        [ "$total" -ge "$limit" ] && break
    done < <(find "$@" -type f -size "${TAKE_MIN_SIZE:-+2k}" -size -20M -readable 2>/dev/null | LC_ALL=C sort)
}
if [ ! -f "$WORK/.made" ]; then
    bytes=$((MB * 1024 * 1024))
    take mixed $((bytes / 2)) /usr/share/doc /usr/share/common-licenses /usr/share/perl /usr/share/icons /usr/share/X11 /usr/share/i18n
    take mixed $((bytes / 2)) /usr/lib/x86_64-linux-gnu /usr/lib/gcc
    take text $((bytes / 3)) /usr/share/man/man1 /usr/share/man/man3 /usr/share/man/man7 -name '*.gz'
    take text $((bytes / 3)) /usr/include /usr/share/perl /usr/lib/python3 \( -name '*.h' -o -name '*.pm' -o -name '*.py' -o -name '*.pl' \)
    take text $((bytes / 3)) /usr/share/doc /usr/share/common-licenses \( -name '*.txt' -o -name '*.html' -o -name 'copyright' -o -name 'README*' -o -name '*.md' \)
    take binaries $((bytes / 2)) /usr/lib/x86_64-linux-gnu/wine /usr/x86_64-w64-mingw32 /usr/lib/gcc/x86_64-w64-mingw32 \( -iname '*.dll' -o -iname '*.exe' \)
    take binaries $((bytes / 2)) /usr/bin /usr/lib/x86_64-linux-gnu -maxdepth 1
    TAKE_MIN_SIZE=+0 take sources "$bytes" /usr/src /usr/include \( -name '*.[ch]' -o -name '*.cc' -o -name '*.cpp' -o -name '*.hpp' -o -name '*.inc' \)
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
