#!/usr/bin/env bash
# Benchmarks UHARC.EXE (under Wine) in each mode against Info-ZIP zip/unzip at the matching
# deflate levels and 7-Zip (7zz), on one corpus of real files from this machine.
#   scripts/bench-archiver.sh [CORPUS_MB]      (default 150)
# Prints, per tool and mode: input and archive size, ratio (archive/input), create and extract
# speed in MB/s of input data, and peak resident memory of each run (for UHARC: the Wine process).
# Run it on a quiet machine; it builds UHARC (win64) when missing.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export DRAVIK_BUILD_DIR=${DRAVIK_BUILD_DIR:-$ROOT/build}
MB=${1:-150}

"$ROOT/scripts/setup.sh" zip unzip 7zip time
UHARC="$DRAVIK_BUILD_DIR/win64/bin/UHARC.EXE"
[ -f "$UHARC" ] || "$ROOT/scripts/build.sh" win64 -- --target UHARC >/dev/null

source "$ROOT/scripts/wine-env.sh"
WORK=$(mktemp -d /tmp/bench-archiver.XXXXXX)
cleanup() {
    wine_env_stop
    rm -rf "$WORK"
}
trap cleanup EXIT
wine_env_prefix >/dev/null 2>&1
wine_env_start_server

# The corpus: mixed real files, half from /usr/share (text, documents, images), half from /usr/lib
# (libraries, binaries), each in sorted order until its share is reached.
mkdir -p "$WORK/corpus"
declare -A taken
take() { # limit_bytes folders...
    local limit=$1 total=0 f size key
    shift
    while IFS= read -r f; do
        # Windows names ignore case: of two paths that differ only in case, keep the first.
        key=${f,,}
        [ -z "${taken[$key]:-}" ] || continue
        taken[$key]=1
        size=$(stat -c %s "$f")
        cp --parents "$f" "$WORK/corpus/" 2>/dev/null || continue
        total=$((total + size))
        [ "$total" -ge "$limit" ] && break
    done < <(find "$@" -type f -size +2k -size -20M -readable 2>/dev/null | LC_ALL=C sort)
}
half=$((MB * 1024 * 1024 / 2))
take "$half" /usr/share/doc /usr/share/common-licenses /usr/share/perl /usr/share/icons /usr/share/X11 /usr/share/i18n
take "$half" /usr/lib/x86_64-linux-gnu /usr/lib/gcc
input=$(du -sb "$WORK/corpus" | cut -f1)
files=$(find "$WORK/corpus" -type f | wc -l)
awk -v f="$files" -v b="$input" 'BEGIN { printf "Corpus: %d files, %.1f MB\n\n", f, b / 1048576 }'
printf '%-8s %-6s %10s %8s %12s %12s %12s %12s\n' tool mode "archive MB" ratio "create MB/s" "extract MB/s" "create RSS" "extract RSS"

# Runs a command, prints "seconds peak_kb".
measure() {
    /usr/bin/time -f '%e %M' -o "$WORK/time" "$@" >/dev/null 2>&1 || { echo "FAILED: $*" >&2; exit 1; }
    cat "$WORK/time"
}

report() { # tool mode archive create_time create_kb extract_time extract_kb
    local size
    size=$(stat -c %s "$3")
    awk -v t="$1" -v m="$2" -v in_="$input" -v out="$size" -v ct="$4" -v ck="$5" -v et="$6" -v ek="$7" 'BEGIN {
        if (ct < 0.01) ct = 0.01; if (et < 0.01) et = 0.01;
        printf "%-8s %-6s %10.1f %7.2f%% %12.1f %12.1f %10.0fMB %10.0fMB\n", t, m, out / 1048576, 100 * out / in_,
            in_ / 1048576 / ct, in_ / 1048576 / et, ck / 1024, ek / 1024 }'
}

verify() {
    diff -r -q "$WORK/corpus" "$1" >/dev/null || { echo "MISMATCH after $2" >&2; exit 1; }
}

cd "$WORK"
for mode in m0 m1 m2 m3 mx mz; do
    rm -rf out out.uha
    read -r ct ck < <(measure wine "$UHARC" a -r+ -ed- -pr -$mode -mm- -md+ -md4096 -y out.uha 'corpus\*.*')
    read -r et ek < <(measure wine "$UHARC" x -b1024 -y -tout out.uha)
    verify out/corpus "uharc -$mode"
    report uharc "-$mode" out.uha "$ct" "$ck" "$et" "$ek"
done
for level in 1 6 9; do
    rm -rf out out.zip
    read -r ct ck < <(measure zip -q -r -$level out.zip corpus)
    read -r et ek < <(measure unzip -q -o out.zip -d out)
    verify out/corpus "zip -$level"
    report zip "-$level" out.zip "$ct" "$ck" "$et" "$ek"
done
for level in 1 5 9; do
    rm -rf out out.7z
    read -r ct ck < <(measure 7zz a -bd -mx=$level out.7z corpus)
    read -r et ek < <(measure 7zz x -bd -y -oout out.7z)
    verify out/corpus "7zz -mx=$level"
    report 7zz "-mx$level" out.7z "$ct" "$ck" "$et" "$ek"
done
echo
echo "UHARC modes: -m1 = deflate 1, -m2 = deflate 6, -m3/-mx = deflate 9, -mz = deflate 1 (zip -1/-6/-9 match)."
