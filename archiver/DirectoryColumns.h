#pragma once

// The packed directory (format version 5): entries turned into columns, in blocks of at most
// kDirectoryBlockBytes of rows, coded with ALZ in one solid stream (see FORMAT.md). A reader
// turns it back, block by block, into the rows version 4 stores, which the rest of the reader
// checks and reads as before.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archiver/Format.h"

namespace uharc {

class FrameDecoder;

// Rows of a block: at most this many bytes of the version 4 layout (46 bytes and the name an entry).
constexpr size_t kDirectoryBlockBytes = 1u << 20;
// The ALZ window of the packed directory: its decoder's memory is 1.25 times this.
constexpr uint32_t kDirectoryWindow = 4u << 20;
constexpr size_t kEntryRowBytes = 46;

// Version 4's row of an entry (name length, name, the fixed fields, the offset as given).
void AppendEntryRow(std::vector<uint8_t>& out, const Entry& e);

// The plain packed directory of entries (before any seal). effort: ALZ's, 1 to 3.
std::vector<uint8_t> PackDirectory(const std::vector<Entry>& entries, int effort = 3);

// Reads a packed directory front to back through fetch (at most a block and its header at a
// time), giving version 4's rows: the entry count, then each entry's row, with offsets derived
// from the packed sizes (frames lie end to end from the header on).
class DirectoryUnpacker {
public:
    using Fetch = std::function<bool(uint64_t at, uint8_t* out, size_t size)>;
    DirectoryUnpacker(Fetch fetch, uint64_t storedSize);
    ~DirectoryUnpacker();
    // Reads the count and the size of the rows, and appends the count (4 bytes) to rows.
    bool Begin(std::vector<uint8_t>& rows, std::string& error);
    // The bytes the rows will hold in all, the count included (at most kMaxDirectoryBytes).
    uint64_t RowBytes() const { return rowBytes_; }
    // Appends the next block's rows; false when the directory is damaged. Past the last block,
    // appends nothing and returns true.
    bool NextBlock(std::vector<uint8_t>& rows, std::string& error);
    // Every block read, every stored byte used, the counts as declared.
    bool Done() const { return read_ == storedSize_ && entriesLeft_ == 0 && rowsLeft_ == 0; }
    // CRC-32 of the stored bytes read so far.
    uint32_t Crc() const { return crc_; }

private:
    bool Read(uint8_t* out, size_t size);
    Fetch fetch_;
    uint64_t storedSize_;
    uint64_t read_ = 0;
    uint32_t crc_ = 0;
    uint64_t rowBytes_ = 0;
    uint64_t entriesLeft_ = 0;
    uint64_t rowsLeft_ = 0;
    uint64_t nextData_ = 0;
    std::unique_ptr<FrameDecoder> decoder_;
    std::vector<uint8_t> stored_, columns_;
};

} // namespace uharc
