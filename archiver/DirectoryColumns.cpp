/*
 * Packs an archive's entry directory into column blocks and rebuilds fixed-layout rows from them.
 * PackDirectory writes the entry count and the total row bytes, then cuts the entries into blocks
 * kept within row and column bounds; each block stores every field as its own column, varints and
 * zigzag time deltas included, with names as a prefix shared with the previous entry plus the
 * rest. A single LZ encoder runs across all blocks, and a block it does not code is stored raw.
 * DirectoryUnpacker reads through a fetch callback while keeping a running CRC-32; Begin comes
 * first, and then each NextBlock call appends one block's rows in AppendEntryRow's layout,
 * computing every file's data offset from the packed sizes. The decoder's history also spans
 * blocks, so blocks must be read in order.
 */
#include "archiver/DirectoryColumns.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "archiver/FormatParts.h"
#include "archiver/Lz.h"

namespace uharc {

namespace {

// Three u32 values: the block's entry count, its column byte count, and its coded byte count (0
// when stored raw).
constexpr size_t kBlockHeaderBytes = 12;
// 64 bits at 7 bits per byte need ten bytes.
constexpr size_t kMaxVarint = 10;
// Column bytes an entry may take at most, beside its name's bytes.
constexpr size_t kEntryColumnsBound = 4 + 5 + kMaxVarint * 3 + 4 + 3 + 3;

// Low 7 bits first, with the high bit set on every byte but the last; 300 becomes 0xAC 0x02.
void PutVarint(std::vector<uint8_t>& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

// Keeps small negative differences small: 0, -1, 1, -2 map to 0, 1, 2, 3.
uint64_t ZigZag(uint64_t delta) {
    return (delta << 1) ^ (0 - (delta >> 63));
}

// Undoes ZigZag: 3 gives -2 again, as a wrapped unsigned value.
uint64_t UnZigZag(uint64_t v) {
    return (v >> 1) ^ (0 - (v & 1));
}

// Bounds-checked varints and bytes over a block's columns.
class ColumnReader {
public:
    ColumnReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // Fails when the data ends mid-value or when no final byte (high bit clear) comes within ten
    // bytes.
    bool Varint(uint64_t& v) {
        v = 0;
        for (size_t i = 0; i < kMaxVarint; ++i) {
            if (pos_ == size_)
                return false;
            uint8_t b = data_[pos_++];
            // The tenth byte carries the top bit alone; a longer or larger one is not a 64-bit value.
            if (i == kMaxVarint - 1 && b > 1)
                return false;
            v |= uint64_t{b & 0x7Fu} << (7 * i);
            if (!(b & 0x80))
                return true;
        }
        return false;
    }
    // pos_ never passes size_, so the subtraction cannot wrap. A failed call returns nullptr
    // without advancing; n == 0 always succeeds.
    const uint8_t* Bytes(size_t n) {
        if (size_ - pos_ < n)
            return nullptr;
        const uint8_t* p = data_ + pos_;
        pos_ += n;
        return p;
    }
    bool AtEnd() const { return pos_ == size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Counts bytes, so in UTF-8 a shared prefix may end inside a character; names are rebuilt byte for
// byte, so that does no harm.
size_t SharedPrefix(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// The columns of entries [first, last).
void BlockColumns(const std::vector<Entry>& entries, size_t first, size_t last, std::vector<uint8_t>& out) {
    // Each field is written for the whole block before the next field, so similar values sit
    // together for the LZ coder; NextBlock reads the columns back in exactly this order.
    out.clear();
    for (size_t i = first; i < last; ++i)
        out.push_back(static_cast<uint8_t>(entries[i].kind));
    for (size_t i = first; i < last; ++i)
        out.push_back(entries[i].method);
    for (size_t i = first; i < last; ++i)
        out.push_back(entries[i].filter);
    for (size_t i = first; i < last; ++i)
        out.push_back(entries[i].window);
    for (size_t i = first; i < last; ++i)
        PutVarint(out, entries[i].attributes);
    // Times are deltas from the previous entry, starting from 0: 1000, 1010, 1005 give 1000, 10,
    // -5, stored as 2000, 20, 9.
    uint64_t time = 0;
    for (size_t i = first; i < last; ++i) {
        PutVarint(out, ZigZag(entries[i].mtime - time));
        time = entries[i].mtime;
    }
    for (size_t i = first; i < last; ++i)
        PutVarint(out, entries[i].size);
    for (size_t i = first; i < last; ++i)
        PutVarint(out, entries[i].packed);
    // Only non-empty files carry a CRC; NextBlock applies the same rule to know which entries to
    // read one for.
    for (size_t i = first; i < last; ++i)
        if (entries[i].kind == EntryKind::File && entries[i].size != 0)
            PutU32(out, entries[i].crc);
    // The first entry of a block shares nothing, so names can be rebuilt from the block alone. For
    // "dir\a.txt" followed by "dir\b.txt" the second entry stores prefix 4, suffix length 5 and
    // the bytes "b.txt".
    for (size_t i = first; i < last; ++i)
        PutVarint(out, i == first ? 0 : SharedPrefix(entries[i - 1].name, entries[i].name));
    for (size_t i = first; i < last; ++i)
        PutVarint(out, entries[i].name.size() - (i == first ? 0 : SharedPrefix(entries[i - 1].name, entries[i].name)));
    for (size_t i = first; i < last; ++i) {
        size_t shared = i == first ? 0 : SharedPrefix(entries[i - 1].name, entries[i].name);
        out.insert(out.end(), entries[i].name.begin() + static_cast<long>(shared), entries[i].name.end());
    }
}

} // namespace

// The row layout NextBlock rebuilds: 46 bytes beside the name.
void AppendEntryRow(std::vector<uint8_t>& out, const Entry& e) {
    PutU16(out, static_cast<uint16_t>(e.name.size()));
    out.insert(out.end(), e.name.begin(), e.name.end());
    PutU8(out, static_cast<uint8_t>(e.kind));
    PutU8(out, e.method);
    PutU8(out, e.filter);
    PutU8(out, e.window);
    PutU32(out, e.attributes);
    PutU64(out, e.mtime);
    PutU64(out, e.size);
    PutU64(out, e.packed);
    PutU64(out, e.offset);
    PutU32(out, e.crc);
}

// The leading u32 count and u64 row total are what DirectoryUnpacker::Begin reads back and checks.
std::vector<uint8_t> PackDirectory(const std::vector<Entry>& entries, int effort) {
    std::vector<uint8_t> out;
    // Starts at 4 for the u32 entry count that also leads the rebuilt row buffer.
    uint64_t rows = 4;
    for (const Entry& e : entries)
        rows += kEntryRowBytes + e.name.size();
    PutU32(out, static_cast<uint32_t>(entries.size()));
    PutU64(out, rows);
    // One encoder for every block, so a later block can match bytes of earlier ones within
    // kDirectoryWindow.
    std::unique_ptr<FrameEncoder> encoder = MakeLzEncoder(effort, kDirectoryWindow);
    std::vector<uint8_t> columns, coded;
    size_t first = 0;
    while (first < entries.size()) {
        // As many entries as keep the block's rows and its columns within their bounds.
        size_t last = first, blockRows = 0, blockColumns = 0;
        // The last > first test lets a block always take at least one entry, so even an oversized
        // name makes progress.
        while (last < entries.size()) {
            size_t name = entries[last].name.size();
            if (last > first && (blockRows + kEntryRowBytes + name > kDirectoryBlockBytes ||
                                 blockColumns + kEntryColumnsBound + name > kMaxFrameBytes))
                break;
            blockRows += kEntryRowBytes + name;
            blockColumns += kEntryColumnsBound + name;
            ++last;
        }
        BlockColumns(entries, first, last, columns);
        coded.clear();
        bool packed = encoder->Encode(columns.data(), columns.size(), coded);
        // When Encode returns false the block is stored raw, and the encoder is rolled back or,
        // failing that, reset and given the raw bytes through Skip before the next block.
        if (!packed && !encoder->Rollback(columns.data(), columns.size())) {
            encoder->Reset();
            encoder->Skip(columns.data(), columns.size());
        }
        PutU32(out, static_cast<uint32_t>(last - first));
        PutU32(out, static_cast<uint32_t>(columns.size()));
        // A coded size of 0 marks a raw block; NextBlock rejects a coded size that is not below
        // the column size.
        PutU32(out, packed ? static_cast<uint32_t>(coded.size()) : 0);
        if (packed)
            out.insert(out.end(), coded.begin(), coded.end());
        else
            out.insert(out.end(), columns.begin(), columns.end());
        first = last;
    }
    return out;
}

DirectoryUnpacker::DirectoryUnpacker(Fetch fetch, uint64_t storedSize)
    : fetch_(std::move(fetch)), storedSize_(storedSize) {}

DirectoryUnpacker::~DirectoryUnpacker() = default;

// Reads sequentially from read_; writing the test as storedSize_ - read_ avoids overflow because
// read_ never passes storedSize_. crc_ runs over every byte read, block heads included.
bool DirectoryUnpacker::Read(uint8_t* out, size_t size) {
    if (storedSize_ - read_ < size || !fetch_(read_, out, size))
        return false;
    read_ += size;
    crc_ = static_cast<uint32_t>(crc32(crc_, out, static_cast<uInt>(size)));
    return true;
}

// Reads the u32 entry count and the u64 total of row bytes; must come before any NextBlock call.
bool DirectoryUnpacker::Begin(std::vector<uint8_t>& rows, std::string& error) {
    uint8_t head[12];
    if (!Read(head, sizeof head)) {
        error = "Archive is damaged (directory too short)";
        return false;
    }
    entriesLeft_ = GetLE(head, 4);
    rowBytes_ = GetLE(head + 4, 8);
    // Each entry's row takes 46 bytes and a name of one byte or more.
    if (rowBytes_ > kMaxDirectoryBytes) {
        error = "Archive directory is over the 512 MiB limit";
        return false;
    }
    // rowBytes_ < 4 is tested before the subtraction. Every entry needs at least 47 row bytes, so
    // a total of 98 allows at most (98 - 4) / 47 = 2 entries.
    if (rowBytes_ < 4 || entriesLeft_ > (rowBytes_ - 4) / (kEntryRowBytes + 1)) {
        error = "Archive is damaged (bad entry count)";
        return false;
    }
    rowsLeft_ = rowBytes_ - 4;
    // File data begins right after the archive header and runs in directory order.
    nextData_ = kHeaderSize;
    // The rebuilt rows start with the count, matching the 4 bytes PackDirectory added to the row
    // total.
    PutU32(rows, static_cast<uint32_t>(entriesLeft_));
    return true;
}

// Appends one block's rows per call; once every entry is read, it returns true without reading.
bool DirectoryUnpacker::NextBlock(std::vector<uint8_t>& rows, std::string& error) {
    if (entriesLeft_ == 0)
        return true;
    auto damaged = [&] {
        error = "Archive is damaged (bad directory entry)";
        return false;
    };
    uint8_t head[kBlockHeaderBytes];
    if (!Read(head, sizeof head))
        return damaged();
    // With at least 10 column bytes per entry, 95 column bytes allow at most 9 entries.
    uint64_t count = GetLE(head, 4);
    size_t columnBytes = static_cast<size_t>(GetLE(head + 4, 4));
    size_t codedBytes = static_cast<size_t>(GetLE(head + 8, 4));
    // An entry takes at least 10 column bytes (4 fixed and 6 varints).
    if (count == 0 || count > entriesLeft_ || columnBytes == 0 || columnBytes > kMaxFrameBytes ||
        count > columnBytes / 10 || codedBytes >= columnBytes)
        return damaged();
    columns_.resize(columnBytes);
    if (codedBytes == 0) {
        if (!Read(columns_.data(), columnBytes))
            return damaged();
    } else {
        stored_.resize(codedBytes);
        if (!Read(stored_.data(), codedBytes))
            return damaged();
    }
    // The decoder is made once and kept, since its history carries over to later blocks.
    if (!decoder_)
        decoder_ = MakeLzDecoder(kDirectoryWindow);
    // A raw block still goes through Skip, so the decoder's history holds the same bytes the
    // encoder saw.
    if (codedBytes == 0)
        decoder_->Skip(columns_.data(), columnBytes);
    else if (!decoder_->Decode(stored_.data(), codedBytes, columns_.data(), columnBytes))
        return damaged();

    size_t n = static_cast<size_t>(count);
    ColumnReader r(columns_.data(), columnBytes);
    // A failed Bytes call does not advance, so once one of these four fails every later one fails
    // too, and testing windows alone covers all four.
    const uint8_t* kinds = r.Bytes(n);
    const uint8_t* methods = r.Bytes(n);
    const uint8_t* filters = r.Bytes(n);
    const uint8_t* windows = r.Bytes(n);
    if (!windows)
        return damaged();
    // One allocation holds the four varint columns side by side.
    std::vector<uint64_t> fields(n * 4);
    uint64_t* attributes = fields.data();
    uint64_t* times = attributes + n;
    uint64_t* sizes = times + n;
    uint64_t* packed = sizes + n;
    // Attributes must fit the row's u32.
    for (size_t i = 0; i < n; ++i)
        if (!r.Varint(attributes[i]) || attributes[i] > UINT32_MAX)
            return damaged();
    // Summing the deltas with unsigned wraparound restores the absolute times.
    uint64_t time = 0;
    for (size_t i = 0; i < n; ++i) {
        uint64_t delta;
        if (!r.Varint(delta))
            return damaged();
        time += UnZigZag(delta);
        times[i] = time;
    }
    for (uint64_t* column : {sizes, packed})
        for (size_t i = 0; i < n; ++i)
            if (!r.Varint(column[i]))
                return damaged();
    // Directories and empty files keep CRC 0, the same rule BlockColumns used when writing.
    std::vector<uint32_t> crcs(n, 0);
    for (size_t i = 0; i < n; ++i) {
        if (kinds[i] != static_cast<uint8_t>(EntryKind::File) || sizes[i] == 0)
            continue;
        const uint8_t* crc = r.Bytes(4);
        if (!crc)
            return damaged();
        crcs[i] = static_cast<uint32_t>(GetLE(crc, 4));
    }
    // Each length is capped at kMaxNameBytes before use, so shared + own cannot overflow.
    std::vector<uint64_t> prefixes(n), suffixes(n);
    for (std::vector<uint64_t>* column : {&prefixes, &suffixes})
        for (size_t i = 0; i < n; ++i)
            if (!r.Varint((*column)[i]) || (*column)[i] > kMaxNameBytes)
                return damaged();
    // The rows, each name made of its predecessor's first bytes and its own.
    size_t blockRows = 0;
    size_t previousName = 0, previousLength = 0;
    for (size_t i = 0; i < n; ++i) {
        uint64_t shared = prefixes[i], own = suffixes[i];
        uint64_t length = shared + own;
        const uint8_t* bytes = r.Bytes(static_cast<size_t>(own));
        // A prefix cannot be longer than the previous name; the first entry has previousLength 0,
        // so its prefix must be 0.
        if (!bytes || shared > previousLength || length == 0 || length > kMaxNameBytes)
            return damaged();
        blockRows += kEntryRowBytes + static_cast<size_t>(length);
        // Rows are bounded per block and against what remains of the total declared in Begin.
        if (blockRows > kDirectoryBlockBytes || blockRows > rowsLeft_)
            return damaged();
        // previousName is kept as an offset, not a pointer, because the resize below may move the
        // buffer.
        size_t at = rows.size();
        PutU16(rows, static_cast<uint16_t>(length));
        // Appended in two steps: the shared bytes are copied from the row before, in this buffer.
        rows.resize(at + 2 + static_cast<size_t>(shared));
        std::memmove(rows.data() + at + 2, rows.data() + previousName, static_cast<size_t>(shared));
        rows.insert(rows.end(), bytes, bytes + own);
        previousName = at + 2;
        previousLength = static_cast<size_t>(length);
        // Files take consecutive data ranges; other kinds get the current offset but do not move
        // it.
        uint64_t offset = nextData_;
        if (kinds[i] == static_cast<uint8_t>(EntryKind::File))
            nextData_ += packed[i];
        PutU8(rows, kinds[i]);
        PutU8(rows, methods[i]);
        PutU8(rows, filters[i]);
        PutU8(rows, windows[i]);
        PutU32(rows, static_cast<uint32_t>(attributes[i]));
        PutU64(rows, times[i]);
        PutU64(rows, sizes[i]);
        PutU64(rows, packed[i]);
        PutU64(rows, offset);
        PutU32(rows, crcs[i]);
    }
    // Every column byte must be used up; trailing bytes mean the block is damaged.
    if (!r.AtEnd())
        return damaged();
    entriesLeft_ -= count;
    rowsLeft_ -= blockRows;
    // The last block ends the rows and the stored bytes exactly where declared.
    if (entriesLeft_ == 0 && !Done())
        return damaged();
    return true;
}

} // namespace uharc
