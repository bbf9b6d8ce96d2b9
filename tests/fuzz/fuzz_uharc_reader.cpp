// Feeds arbitrary bytes to the archive reader as an archive: open (directory kept and streamed),
// list, check the frames, decode every entry. Each input is tried twice: as it is, and with its
// header and directory CRCs made right, so that mutations reach the checks behind the CRCs
// (entry placement, sizes against frames, reserved bytes).
#include <zlib.h>

#include <cstddef>
#include <cstdint>

#include "archiver/Format.h"
#include "archiver/PathRules.h"
#include "tests/native/uharc/MemoryStreams.h"

using uharc::ArchiveReader;
using uharc::Entry;
using uharc::EntryKind;

namespace {

void PutCrc(std::vector<uint8_t>& bytes, size_t at, const uint8_t* data, size_t size) {
    uint32_t crc = static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(size)));
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
}

// Recomputes the header CRC (version 2) and, when the trailer places the directory inside the
// file, the directory's CRC.
std::vector<uint8_t> WithCrcsMadeRight(std::vector<uint8_t> bytes) {
    if (bytes.size() < uharc::kHeaderSize + uharc::kTrailerSize)
        return bytes;
    if (uharc::GetLE(bytes.data() + 8, 2) >= 2)
        PutCrc(bytes, 84, bytes.data(), 84);
    size_t trailer = bytes.size() - uharc::kTrailerSize;
    uint64_t offset = uharc::GetLE(bytes.data() + trailer, 8);
    uint64_t size = uharc::GetLE(bytes.data() + trailer + 8, 8);
    if (offset <= trailer && size <= trailer - offset)
        PutCrc(bytes, trailer + 16, bytes.data() + offset, static_cast<size_t>(size));
    return bytes;
}

bool SameEntry(const Entry& a, const Entry& b) {
    return a.name == b.name && a.kind == b.kind && a.method == b.method && a.filter == b.filter &&
           a.attributes == b.attributes && a.mtime == b.mtime && a.size == b.size && a.packed == b.packed &&
           a.offset == b.offset && a.crc == b.crc;
}

void Exercise(std::vector<uint8_t> bytes) {
    uharctest::MemoryIn input(std::move(bytes));
    uharctest::ToyCrypto crypto;
    std::string password = "pw", error;
    ArchiveReader kept, streamed;
    ArchiveReader::Status status = kept.Open(input, &crypto, &password, error);
    ArchiveReader::Status streamedStatus =
        streamed.Open(input, &crypto, &password, error, ArchiveReader::Directory::Stream);
    // Both ways of reading the directory take and refuse the same archives.
    if (status != streamedStatus)
        __builtin_trap();
    if (status != ArchiveReader::Status::Ok)
        return;
    // The streamed entries are the kept ones; file entries' data lies end to end, never shared.
    size_t count = 0;
    uint64_t nextData = uharc::kHeaderSize;
    bool listed = streamed.ForEachEntry(
        [&](const Entry& e) {
            if (count >= kept.EntryCount() || !SameEntry(e, kept.EntryAt(count)))
                __builtin_trap();
            ++count;
            if (e.kind == EntryKind::File) {
                if (e.offset != nextData)
                    __builtin_trap();
                nextData += e.packed;
            }
            return true;
        },
        error);
    if (!listed || count != kept.EntryCount())
        __builtin_trap();
    bool framesHold = kept.CheckFrames(error);
    uharctest::MemoryOut sink;
    bool allDecoded = true;
    for (size_t i = 0; i < kept.EntryCount() && i < 64; ++i) {
        Entry e = kept.EntryAt(i);
        uharc::IsSafeEntryName(e.name);
        sink.bytes.clear();
        bool decoded = kept.Extract(i, &sink, nullptr, error);
        // What decodes is exactly the size the directory gives.
        if (decoded && sink.bytes.size() != e.size)
            __builtin_trap();
        allDecoded = allDecoded && decoded;
    }
    // Frames that do not carry their entries never all decode.
    if (!framesHold && allDecoded && kept.EntryCount() <= 64)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    Exercise(bytes);
    Exercise(WithCrcsMadeRight(std::move(bytes)));
    return 0;
}
