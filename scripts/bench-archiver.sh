#!/usr/bin/env bash
# Benchmarks UHARC.EXE (under Wine) in each mode against Info-ZIP zip/unzip, 7-Zip (7zz, LZMA2
# and PPMd), xz and bzip2 (over a tar), on four corpora of real files from this machine (mixed,
# text, binaries, a source tree); then lists and tests an archive with a large directory.
#   scripts/bench-archiver.sh [CORPUS_MB]      (each corpus; default 150)
#   scripts/bench-archiver.sh --listing        (the large directory only)
#   scripts/bench-archiver.sh --hostile [N]    (damaged solid groups only, N entries; default 4000)
# BENCH_CORPORA picks corpora (default "mixed text binaries sources"); BENCH_UHARC_ONLY=1 leaves out the other tools;
# BENCH_PEERS picks them (default "zip 7zz xz bzip2"), BENCH_7ZZ 7zz's switches (quoted words, default
# '"-mx=1" "-mx=5" "-mx=9" "-mx=9 -md=32m" "-m0=PPMd:mem=32m:o=8" "-m0=PPMd:mem=32m:o=16"'); BENCH_LISTING=0 leaves out the
# large directory.
# Prints, per tool and mode: input and archive size, ratio (archive/input), create and extract
# speed in MB/s of input data, and peak resident memory of each run (for UHARC: the Wine process).
# For the large directory (BENCH_LIST_ENTRIES empty files, default 1,000,000, in an archive of
# format BENCH_LIST_VERSION, default 2; 5 writes its packed directory with blocks left uncoded):
# time and peak memory of l -d2 and of t. Above about
# 7.8 million entries the names shrink to one character, up to the largest directory the format
# holds (11,422,785 entries); BENCH_LIST_ARCHIVE keeps that archive at a path and uses it again.
# UHARC_EXE runs another build of UHARC.EXE; UHARC_BEFORE names a second build, run beside it in
# each mode (rows "before"), so that two builds are compared in one run. BENCH_MODES picks the
# modes (quoted words, e.g. '"-m1" "-mx"'). Run it on a quiet machine; it builds UHARC (win64)
# when missing.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export DRAVIK_BUILD_DIR=${DRAVIK_BUILD_DIR:-$ROOT/build}
LISTING_ONLY=""
HOSTILE_ONLY=""
if [ "${1:-}" = "--listing" ]; then
    LISTING_ONLY=1
    shift
elif [ "${1:-}" = "--hostile" ]; then
    HOSTILE_ONLY=1
    shift
fi
MB=${1:-}
[ -n "$HOSTILE_ONLY" ] || MB=${MB:-150}

"$ROOT/scripts/setup.sh" zip unzip 7zip xz-utils bzip2 time python3
UHARC=${UHARC_EXE:-$DRAVIK_BUILD_DIR/win64/bin/UHARC.EXE}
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

# Runs a command, prints "seconds peak_kb".
measure() {
    /usr/bin/time -f '%e %M' -o "$WORK/time" "$@" >/dev/null 2>&1 || { echo "FAILED: $*" >&2; exit 1; }
    cat "$WORK/time"
}

# An archive of many empty files, written directly in the container format (FORMAT.md): the
# directory is what is measured. Names like "dir0042/file0004217.txt", 100 files a folder; when
# those would take the directory over its 512 MiB limit, one-character names (the format does not
# ask for names to differ), so that up to 11,422,785 entries fit: the largest directory there is.
# BENCH_LIST_ARCHIVE keeps the archive at that path and uses it again when it is there.
large_directory() {
    local entries=${BENCH_LIST_ENTRIES:-1000000} version=${BENCH_LIST_VERSION:-2}
    local archive=${BENCH_LIST_ARCHIVE:-$WORK/large.uha}
    [ -f "$archive" ] && echo "Large directory: $archive as it is" || python3 - "$archive" "$entries" "$version" <<'PY'
import struct, sys, zlib
path, entries, version = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
header = bytearray(88)
header[0:8] = b"UHA\x1aDRVK"
header[8] = version
header[16] = ord("0")
if version >= 2:
    header[84:88] = struct.pack("<I", zlib.crc32(bytes(header[:84])))
end_frame = bytes(9) if version < 5 else b""
data_end = 88 + len(end_frame) * entries
short = 4 + entries * (46 + 23) > 512 << 20
letters = b"abcdefghijklmnopqrstuvwxyz0123456789"
def name_of(i):
    return letters[i % len(letters):i % len(letters) + 1] if short else b"dir%04d/file%07d.txt" % (i // 100, i)
def varint(v):
    out = bytearray()
    while v >= 0x80:
        out.append(v & 0x7F | 0x80)
        v >>= 7
    out.append(v)
    return bytes(out)
if version < 5:
    parts = [struct.pack("<I", entries)]
    for i in range(entries):
        name = name_of(i)
        parts.append(struct.pack("<H", len(name)) + name + bytes(4) +
                     struct.pack("<IQQQQI", 0x20, 133000000000000000, 0, 9, 88 + 9 * i, 0))
else:
    # Version 5: the packed directory, its blocks' columns left uncoded (coded length 0), names
    # given whole (no shared prefix); the rows of a block within 1 MiB.
    rows = 4 + sum(46 + len(name_of(i)) for i in range(entries))
    parts = [struct.pack("<IQ", entries, rows)]
    i = 0
    while i < entries:
        names, size = [], 0
        while i + len(names) < entries and size + 46 + len(name_of(i + len(names))) <= 1 << 20:
            names.append(name_of(i + len(names)))
            size += 46 + len(names[-1])
        n = len(names)
        columns = (bytes(4 * n) + varint(0x20) * n + varint(2 * 133000000000000000) + varint(0) * (n - 1) +
                   bytes(2 * n) + bytes(n) + b"".join(varint(len(x)) for x in names) + b"".join(names))
        parts.append(struct.pack("<III", n, len(columns), 0) + columns)
        i += n
directory = b"".join(parts)
del parts
with open(path + ".part", "wb") as f:
    f.write(header)
    f.write(end_frame * entries)
    f.write(directory)
    f.write(struct.pack("<QQII", data_end, len(directory), zlib.crc32(directory), 0) + b"UHAEND\x1a\x01")
import os
os.replace(path + ".part", path)
print("Large directory: %d entries, directory %.1f MB, archive %.1f MB" %
      (entries, len(directory) / 1048576, (data_end + len(directory) + 32) / 1048576))
PY
    local lt lk tt tk build exe
    printf '%-8s %-8s %10s %14s\n' build command seconds "peak RSS"
    for build in uharc ${UHARC_BEFORE:+before}; do
        exe=$UHARC
        [ "$build" = before ] && exe=$UHARC_BEFORE
        read -r lt lk < <(measure wine "$exe" l -d2 -y "$archive")
        read -r tt tk < <(measure wine "$exe" t "$archive")
        awk -v b="$build" -v t="$lt" -v k="$lk" 'BEGIN { printf "%-8s %-8s %10.1f %12.0fMB\n", b, "l -d2", t, k / 1024 }'
        awk -v b="$build" -v t="$tt" -v k="$tk" 'BEGIN { printf "%-8s %-8s %10.1f %12.0fMB\n", b, "t", t, k / 1024 }'
    done
}

# Runs a command that may fail (a damaged archive), prints "seconds exit_code".
measure_any() {
    local start rc=0
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || rc=$?
    awk -v s="$start" -v e="$(date +%s.%N)" -v rc="$rc" 'BEGIN { printf "%.2f %d\n", e - s, rc }'
}

# Solid groups that go wrong: a group head damaged with N one-byte entries going on with it, and a
# group of 64 entries where every other name is refused (it ends in a dot). Each should take about
# as long as the same archive sound, not time growing with the square of the entries.
hostile_groups() {
    local n=${1:-4000}
    rm -rf "$WORK/hostile" && mkdir -p "$WORK/hostile/one" "$WORK/hostile/text"
    python3 - "$WORK/hostile" "$n" <<'PY'
import os, sys
root, n = sys.argv[1], int(sys.argv[2])
words = b"the quick brown fox jumps over the lazy dog 0123456789 "
with open(os.path.join(root, "one", "head.txt"), "wb") as f:
    f.write(bytes(words[(i * 7 + i // 13) % len(words)] for i in range(200000)))
names = ["one\\head.txt"]
for i in range(n):
    with open(os.path.join(root, "one", "f%05d.txt" % i), "wb") as f:
        f.write(bytes([i % 256]))
    names.append("one\\f%05d.txt" % i)
# In a list, so that the head comes first, whatever order the folder is read in.
with open(os.path.join(root, "one.lst"), "w") as f:
    f.write("\r\n".join(names) + "\r\n")
for i in range(64):
    with open(os.path.join(root, "text", "a%02d.txt" % i), "wb") as f:
        f.write(b"".join(b"line %d of file %d: %s\n" % (j, i, words) for j in range(300)))
PY
    (cd "$WORK/hostile" && wine "$UHARC" a -r- -mz -md4096 -y head.uha @one.lst >/dev/null 2>&1 &&
        wine "$UHARC" a -r- -mx -md4096 -y names.uha "text\\*.*" >/dev/null 2>&1) ||
        { echo "FAILED: making the hostile archives" >&2; exit 1; }
    cp "$WORK/hostile/head.uha" "$WORK/hostile/head-damaged.uha"
    cp "$WORK/hostile/names.uha" "$WORK/hostile/names-refused.uha"
    python3 - "$WORK/hostile/head-damaged.uha" "$WORK/hostile/names-refused.uha" <<'PY'
import struct, sys, zlib
damaged, refused = sys.argv[1], sys.argv[2]
# A byte in the middle of the first frame's data: the group's head no longer decodes.
with open(damaged, "r+b") as f:
    f.seek(88 + 9 + 200)
    b = f.read(1)[0]
    f.seek(88 + 9 + 200)
    f.write(bytes([b ^ 0x10]))
# Every other name made to end in a dot, the directory's CRC made good again.
data = bytearray(open(refused, "rb").read())
dir_offset, dir_size = struct.unpack_from("<QQ", data, len(data) - 32)
d = data[dir_offset:dir_offset + dir_size]
pos, count = 4, struct.unpack_from("<I", d, 0)[0]
for i in range(count):
    length = struct.unpack_from("<H", d, pos)[0]
    if i % 2 == 1:
        d[pos + 2 + length - 1] = ord(".")
    pos += 2 + length + 44
data[dir_offset:dir_offset + dir_size] = d
struct.pack_into("<I", data, len(data) - 16, zlib.crc32(bytes(d)))
open(refused, "wb").write(data)
PY
    printf '%-40s %10s %6s\n' case seconds exit
    local archive command t rc
    for archive in head.uha head-damaged.uha names.uha names-refused.uha; do
        read -r t rc < <(cd "$WORK/hostile" && measure_any wine "$UHARC" t "$archive")
        printf '%-40s %10s %6s\n' "t $archive" "$t" "$rc"
        rm -rf "$WORK/hostile/out"
        read -r t rc < <(cd "$WORK/hostile" && measure_any wine "$UHARC" x -y -tout "$archive")
        printf '%-40s %10s %6s\n' "x $archive" "$t" "$rc"
    done
}

if [ -n "$HOSTILE_ONLY" ]; then
    hostile_groups "${MB:-4000}"
    exit 0
fi

if [ -n "$LISTING_ONLY" ]; then
    large_directory
    exit 0
fi

source "$ROOT/scripts/bench-corpora.sh"
make_corpora "$WORK" "$MB"

report() { # tool mode archive create_time create_kb extract_time extract_kb
    local size
    size=$(stat -c %s "$3")
    awk -v t="$1" -v m="$2" -v in_="$input" -v out="$size" -v ct="$4" -v ck="$5" -v et="$6" -v ek="$7" 'BEGIN {
        if (ct < 0.01) ct = 0.01; if (et < 0.01) et = 0.01;
        printf "%-8s %-20s %10.2f %7.2f%% %8.1f %8.1f %8.0fMB %8.0fMB\n", t, m, out / 1048576, 100 * out / in_,
            in_ / 1048576 / ct, in_ / 1048576 / et, ck / 1024, ek / 1024 }'
}

verify() {
    diff -r -q "$WORK/$corpus" "$1" >/dev/null || { echo "MISMATCH after $2" >&2; exit 1; }
}

cd "$WORK"
for corpus in ${BENCH_CORPORA:-mixed text binaries sources}; do
    input=$(du -sb "$WORK/$corpus" | cut -f1)
    files=$(find "$WORK/$corpus" -type f | wc -l)
    echo
    awk -v c="$corpus" -v f="$files" -v b="$input" 'BEGIN { printf "Corpus %s: %d files, %.1f MB\n", c, f, b / 1048576 }'
    printf '%-8s %-20s %10s %8s %8s %8s %10s %10s\n' tool mode "size MB" ratio "in MB/s" "out MB/s" "pack RSS" "unpack RSS"
    modes=("-m1" "-m2" "-m3" "-m3 -md32768" "-mx" "-mx -md32768" "-mz")
    [ -z "${BENCH_MODES:-}" ] || eval "modes=($BENCH_MODES)"
    for args in "${modes[@]}"; do
        dictionary=-md4096
        [[ $args == *-md* ]] && dictionary=""
        for build in uharc ${UHARC_BEFORE:+before}; do
            exe=$UHARC
            [ "$build" = before ] && exe=$UHARC_BEFORE
            rm -rf out out.uha
            # shellcheck disable=SC2086 # the switches are words
            read -r ct ck < <(measure wine "$exe" a -r+ -ed- -pr $args $dictionary -mm- -y out.uha "$corpus\\*.*")
            read -r et ek < <(measure wine "$exe" x -b1024 -y -tout out.uha)
            verify "out/$corpus" "$build $args"
            report "$build" "$args" out.uha "$ct" "$ck" "$et" "$ek"
        done
    done
    [ -n "${BENCH_UHARC_ONLY:-}" ] && continue
    peers=" ${BENCH_PEERS:-zip 7zz xz bzip2} "
    for level in 1 6 9; do
        [[ $peers == *" zip "* ]] || break
        rm -rf out out.zip
        read -r ct ck < <(measure zip -q -r -$level out.zip "$corpus")
        read -r et ek < <(measure unzip -q -o out.zip -d out)
        verify "out/$corpus" "zip -$level"
        report zip "-$level" out.zip "$ct" "$ck" "$et" "$ek"
    done
    switches=("-mx=1" "-mx=5" "-mx=9" "-mx=9 -md=32m" "-m0=PPMd:mem=32m:o=8" "-m0=PPMd:mem=32m:o=16")
    [ -z "${BENCH_7ZZ:-}" ] || eval "switches=($BENCH_7ZZ)"
    for args in "${switches[@]}"; do
        [[ $peers == *" 7zz "* ]] || break
        rm -rf out out.7z
        read -r ct ck < <(measure 7zz a -bd $args out.7z "$corpus")
        read -r et ek < <(measure 7zz x -bd -y -oout out.7z)
        verify "out/$corpus" "7zz $args"
        report 7zz "$args" out.7z "$ct" "$ck" "$et" "$ek"
    done
    for level in 6 9; do
        [[ $peers == *" xz "* ]] || break
        rm -rf out out.tar.xz
        read -r ct ck < <(measure bash -c "tar -cf - $corpus | xz -$level -T1 >out.tar.xz")
        read -r et ek < <(measure bash -c 'mkdir -p out && xz -dc out.tar.xz | tar -xf - -C out')
        verify "out/$corpus" "xz -$level"
        report xz "-$level" out.tar.xz "$ct" "$ck" "$et" "$ek"
    done
    [[ $peers == *" bzip2 "* ]] || continue
    rm -rf out out.tar.bz2
    read -r ct ck < <(measure bash -c "tar -cf - $corpus | bzip2 -9 >out.tar.bz2")
    read -r et ek < <(measure bash -c 'mkdir -p out && bzip2 -dc out.tar.bz2 | tar -xf - -C out')
    verify "out/$corpus" "bzip2 -9"
    report bzip2 "-9" out.tar.bz2 "$ct" "$ck" "$et" "$ek"
done
echo
echo "UHARC: -m1/-m2/-m3 = ALZ effort 1/2/3 in solid groups (-md4096 unless given); in/out MB/s are of input"
echo "bytes per second of packing and unpacking; RSS is the peak of the whole process (for UHARC, Wine's)."
[ "${BENCH_LISTING:-1}" = 0 ] && exit 0
echo
large_directory
