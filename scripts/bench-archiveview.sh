#!/usr/bin/env bash
# Figures of the archive view under Wine: a synthetic listing (1,000,000 entries in 10,000 folders
# by default) parsed, its root shown, a folder entered and left, the simple view of every entry,
# a sort by each column, Select All and Deselect All over every row, memory per entry; then a real
# archive made by UHARC.EXE opened end to end; then archives of 100,000 and 1,000,000 entries
# (written directly in the container format, as bench-archiver.sh does) opened end to end, with
# where the time goes, each beside its goal.
#   scripts/bench-archiveview.sh [ENTRIES [FOLDERS [REAL_FILES]]]
# DRAVIK_BENCH_ARCHIVE=<Windows path of an archive> times opening that archive instead of making one;
# DRAVIK_BENCH_OPEN_SIZES lists the entries of the archives opened end to end (default "100000 1000000").
# Run it on a quiet machine; it builds what it needs (win64).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export DRAVIK_BUILD_DIR=${DRAVIK_BUILD_DIR:-$ROOT/build}
export DRAVIK_BENCH_ENTRIES=${1:-1000000} DRAVIK_BENCH_FOLDERS=${2:-10000} DRAVIK_BENCH_REAL_FILES=${3:-2000}
export WINEDEBUG=-all

"$ROOT/scripts/setup.sh" python3
"$ROOT/scripts/build.sh" win64 -- --target Dravik UHARC dravik_wine_tests >/dev/null

WORK=$(mktemp -d /tmp/bench-archiveview.XXXXXX)
open_archives=""
for entries in ${DRAVIK_BENCH_OPEN_SIZES:-100000 1000000}; do
    # Empty files, 100 to a folder: the directory is what is listed.
    python3 - "$WORK/open$entries.uha" "$entries" <<'PY'
import struct, sys, zlib
path, entries = sys.argv[1], int(sys.argv[2])
header = bytearray(88)
header[0:8] = b"UHA\x1aDRVK"
header[8] = 2
header[16] = ord("0")
header[84:88] = struct.pack("<I", zlib.crc32(bytes(header[:84])))
data_end = 88 + 9 * entries
directory = bytearray(struct.pack("<I", entries))
for i in range(entries):
    name = b"dir%04d/file%07d.txt" % (i // 100, i)
    directory += struct.pack("<H", len(name)) + name + bytes(4)
    directory += struct.pack("<IQQQQI", 0x20, 133000000000000000, 0, 9, 88 + 9 * i, 0)
with open(path, "wb") as f:
    f.write(header)
    f.write(bytes(9) * entries)
    f.write(directory)
    f.write(struct.pack("<QQII", data_end, len(directory), zlib.crc32(directory), 0) + b"UHAEND\x1a\x01")
PY
    open_archives+="${open_archives:+;}Z:$(echo "$WORK/open$entries.uha" | tr / '\\')"
done
export DRAVIK_BENCH_OPEN=$open_archives

source "$ROOT/scripts/wine-env.sh"
unset DISPLAY
cleanup() {
    wine_env_stop
    rm -rf "$WORK"
}
trap cleanup EXIT
wine_env_start_xvfb
wine_env_prefix
wine_env_start_server
wine "$BUILD/win64/tests/dravik_wine_tests.exe" --gtest_also_run_disabled_tests \
    --gtest_filter='ArchiveViewBenchmark.*' 2>&1 | grep -v '^\[ \|^Running main\|^Note:'
