// Feeds arbitrary bytes to the archive reader as an archive: open, list, decode every entry.
#include <cstddef>
#include <cstdint>

#include "archiver/Format.h"
#include "archiver/PathRules.h"
#include "tests/native/uharc/MemoryStreams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uharctest::MemoryIn input(std::vector<uint8_t>(data, data + size));
    uharctest::ToyCrypto crypto;
    std::string password = "pw", error;
    uharc::ArchiveReader reader;
    if (reader.Open(input, &crypto, &password, error) != uharc::ArchiveReader::Status::Ok)
        return 0;
    uharctest::MemoryOut sink;
    for (size_t i = 0; i < reader.Entries().size() && i < 64; ++i) {
        uharc::IsSafeEntryName(reader.Entries()[i].name);
        sink.bytes.clear();
        reader.Extract(i, &sink, nullptr, error);
    }
    return 0;
}
