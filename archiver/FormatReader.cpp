// The reader: header, trailer and directory checked on opening; entries decoded frame by frame,
// solid groups followed in the archive's order.
#include "archiver/Format.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "archiver/DirectoryColumns.h"
#include "archiver/FormatParts.h"
#include "archiver/Lz.h"
#include "archiver/Lzp.h"
#include "archiver/Ppm.h"
#include "archiver/X86Filter.h"

namespace uharc {

namespace {

void DeltaDecode(uint8_t* data, size_t size, uint8_t* ring, uint8_t distance, size_t& pos) {
    for (size_t i = 0; i < size; ++i) {
        uint8_t y = static_cast<uint8_t>(data[i] + ring[pos]);
        data[i] = y;
        ring[pos] = y;
        pos = (pos + 1) % distance;
    }
}

bool Inflate(z_stream& z, const uint8_t* in, size_t inSize, uint8_t* out, uint32_t outSize) {
    if (inflateReset(&z) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(inSize);
    z.next_out = out;
    z.avail_out = outSize;
    // Block by block up to the end of the last one, where the bits left over in the last byte
    // can be seen: deflate writes them as zeros, and a change there would otherwise pass unseen.
    for (;;) {
        int rc = inflate(&z, Z_BLOCK);
        if (rc != Z_OK)
            return false;
        bool lastBlockDone = (z.data_type & 64) && (z.data_type & 128);
        if (lastBlockDone)
            break;
    }
    int unused = z.data_type & 7;
    if (unused != 0 && (z.next_in[-1] >> (8 - unused)) != 0)
        return false;
    int rc = inflate(&z, Z_FINISH);
    return rc == Z_STREAM_END && z.avail_out == 0 && z.avail_in == 0;
}

// Whether an entry's size can be carried by its packed bytes: each frame holds 1 to 1 MiB of
// the file in a header and 1 to 1 MiB of data (each sealed when encrypted), and before version 5
// an end frame closes the chain.
bool SizeFitsPacked(uint64_t size, uint64_t packed, size_t overhead, bool endFrame) {
    uint64_t end = endFrame ? kFrameHeaderSize : 0;
    if (packed < end)
        return false;
    uint64_t body = packed - end;
    if (size == 0)
        return body == 0;
    uint64_t fewestFrames = (size - 1) / kFrameSize + 1;
    uint64_t smallestFrame = kFrameHeaderSize + 1 + overhead;
    uint64_t largestFrame = kFrameHeaderSize + kMaxPayload + overhead;
    uint64_t framesAtLargest = body / largestFrame + (body % largestFrame != 0);
    return body / smallestFrame >= fewestFrames && framesAtLargest <= size;
}

// A data frame's header against what is left of its entry: rawLeft bytes of the file and
// bytesLeft bytes of its packed data after the header.
// solid: the entry's frames may continue a group. A frame is stored or coded by the entry's
// method: one relabelled as another codec is refused here, before anything is written.
bool FrameFits(uint8_t type, uint32_t rawLength, uint32_t dataLength, uint64_t rawLeft, uint64_t bytesLeft,
               size_t overhead, uint16_t version, bool solid, uint8_t method) {
    if ((type & kFrameContinues) && solid)
        type = static_cast<uint8_t>(type & ~kFrameContinues);
    return (type == kFrameStored || type == CodecFrameType(method)) &&
           (type == kFrameStored || type == kFrameDeflate || (type == kFrameAlz && version >= 3) ||
            ((type == kFramePpm || type == kFrameLzp) && version >= 4)) &&
           rawLength != 0 && rawLength <= kFrameSize &&
           rawLength <= rawLeft && dataLength > overhead && dataLength - overhead <= kMaxPayload &&
           dataLength <= bytesLeft && (type != kFrameStored || dataLength - overhead == rawLength);
}

bool MethodFits(uint8_t method, uint16_t version) {
    return method <= 9 || (version >= 3 && IsAlzMethod(method)) ||
           (version >= 4 && (IsPpmMethod(method) || method == kMethodLzp));
}

// Whether an entry's frames may form solid groups: its window, version 4 on.
bool SolidEntry(const Entry& e, uint16_t version) {
    return version >= 4 && IsSolidMethod(e.method) && e.window != 0;
}

bool WindowFits(const Entry& e, uint16_t version) {
    if (e.window == 0)
        return true;
    return version >= 4 && e.kind == EntryKind::File && IsSolidMethod(e.method) && e.window >= kMinWindowLog &&
           e.window <= kMaxWindowLog;
}

// Decoders of the methods that keep state across frames, for entries of this window byte (0: frames
// alone).
std::unique_ptr<FrameDecoder> MakeDecoder(uint8_t method, uint8_t windowLog) {
    uint32_t window = windowLog ? uint32_t{1} << windowLog : kFrameSize;
    if (method == kMethodLzp)
        return MakeLzpDecoder(window);
    if (IsPpmMethod(method))
        return MakePpmDecoder(PpmModelBytes(method, windowLog), PpmOrderFor(PpmVersionOf(method)),
                              PpmVersionOf(method));
    return MakeLzDecoder(window);
}

bool IsModeSwitch(char mode) {
    return (mode >= '0' && mode <= '3') || mode == 'x' || mode == 'z';
}

// Fields of one directory entry; bytes points at its name length.
struct StoredEntry {
    Entry entry;
    uint8_t kind = 0;
};

void ParseEntry(const uint8_t* bytes, size_t nameLength, StoredEntry& out) {
    ByteReader r(bytes + 2, nameLength + kEntryTailBytes);
    Entry& e = out.entry;
    e.name = r.TakeString(nameLength);
    out.kind = static_cast<uint8_t>(r.Take(1));
    e.kind = static_cast<EntryKind>(out.kind);
    e.method = static_cast<uint8_t>(r.Take(1));
    e.filter = static_cast<uint8_t>(r.Take(1));
    e.window = static_cast<uint8_t>(r.Take(1));
    e.attributes = static_cast<uint32_t>(r.Take(4));
    e.mtime = r.Take(8);
    e.size = r.Take(8);
    e.packed = r.Take(8);
    e.offset = r.Take(8);
    e.crc = static_cast<uint32_t>(r.Take(4));
}

// Frame headers read through a window of the data area: the headers of small frames cost one
// read per window, those of large frames one small read each.
class FrameHeaderWindow {
public:
    FrameHeaderWindow(RandomInput& input, uint64_t dataEnd) : input_(input), dataEnd_(dataEnd) {}
    bool Read(uint64_t at, uint8_t* header) {
        if (at > dataEnd_ || dataEnd_ - at < kFrameHeaderSize)
            return false;
        if (at < start_ || at - start_ + kFrameHeaderSize > bytes_.size()) {
            bytes_.resize(static_cast<size_t>(std::min<uint64_t>(kWindow, dataEnd_ - at)));
            start_ = at;
            if (!input_.ReadAt(at, bytes_.data(), bytes_.size())) {
                bytes_.clear();
                return false;
            }
        }
        std::memcpy(header, bytes_.data() + (at - start_), kFrameHeaderSize);
        return true;
    }

private:
    static constexpr size_t kWindow = 64u << 10;
    RandomInput& input_;
    uint64_t dataEnd_;
    uint64_t start_ = 0;
    std::vector<uint8_t> bytes_;
};

} // namespace

// The directory front to back, from memory or from the archive a block at a time, with the
// CRC of the bytes passed.
class DirectoryCursor {
public:
    DirectoryCursor(const uint8_t* data, size_t size) : window_(data), available_(size), total_(size) {}
    DirectoryCursor(RandomInput& input, uint64_t offset, uint64_t size)
        : input_(&input), offset_(offset), total_(size),
          block_(static_cast<size_t>(std::min<uint64_t>(size, kDirectoryBlock))) {
        window_ = block_.data();
    }
    // A packed directory's rows, unpacked a block at a time (Begin already called).
    DirectoryCursor(std::unique_ptr<DirectoryUnpacker> unpacker, std::vector<uint8_t> head)
        : available_(head.size()), total_(unpacker->RowBytes()), block_(std::move(head)),
          unpacker_(std::move(unpacker)), packed_(true) {
        window_ = block_.data();
    }
    // Makes n bytes available at Data(); false when the directory ends first or cannot be read.
    bool Need(size_t n) {
        if (available_ >= n)
            return true;
        if (packed_) {
            if (!unpacker_)
                return false;
            // What is left of the last block moves to the front; blocks are added behind it.
            size_t from = static_cast<size_t>(window_ - block_.data());
            block_.erase(block_.begin(), block_.begin() + static_cast<long>(from));
            while (block_.size() < n) {
                size_t had = block_.size();
                std::string error;
                if (!unpacker_->NextBlock(block_, error)) {
                    // Nothing of a damaged block is read.
                    block_.resize(had);
                    unpacker_.reset();
                    break;
                }
                if (block_.size() == had)
                    break;
            }
            window_ = block_.data();
            available_ = block_.size();
            return available_ >= n;
        }
        if (!input_ || n > block_.size() || fetched_ == total_)
            return false;
        std::memmove(block_.data(), window_, available_);
        window_ = block_.data();
        size_t more = static_cast<size_t>(std::min<uint64_t>(block_.size() - available_, total_ - fetched_));
        if (!input_->ReadAt(offset_ + fetched_, block_.data() + available_, more))
            return false;
        fetched_ += more;
        available_ += more;
        return available_ >= n;
    }
    const uint8_t* Data() const { return window_; }
    void Skip(size_t n) {
        if (!packed_)
            crc_ = static_cast<uint32_t>(crc32(crc_, window_, static_cast<uInt>(n)));
        window_ += n;
        available_ -= n;
        passed_ += n;
    }
    // Passes what is left, for the CRC.
    bool SkipRest() {
        while (Remaining() > 0) {
            if (available_ == 0 && !Need(static_cast<size_t>(std::min<uint64_t>(Remaining(), block_.size()))))
                return false;
            Skip(available_);
        }
        return true;
    }
    // For a packed directory: every block read, every stored byte used.
    bool UnpackedAll() const { return unpacker_ && unpacker_->Done(); }
    uint32_t StoredCrc() const { return unpacker_ ? unpacker_->Crc() : 0; }
    uint64_t Position() const { return passed_; }
    uint64_t Remaining() const { return total_ - passed_; }
    uint32_t Crc() const { return crc_; }

private:
    static constexpr size_t kDirectoryBlock = 1u << 20; // more than the largest entry
    RandomInput* input_ = nullptr;
    uint64_t offset_ = 0;
    const uint8_t* window_ = nullptr;
    size_t available_ = 0;
    uint64_t total_ = 0;
    uint64_t fetched_ = 0;
    uint64_t passed_ = 0;
    uint32_t crc_ = 0;
    std::vector<uint8_t> block_;
    std::unique_ptr<DirectoryUnpacker> unpacker_; // dropped when a block is damaged
    bool packed_ = false;
};

namespace {

// Reads the next entry; false when the directory ends inside it.
bool NextEntry(DirectoryCursor& cursor, StoredEntry& out) {
    if (!cursor.Need(2))
        return false;
    size_t nameLength = static_cast<size_t>(GetLE(cursor.Data(), 2));
    if (nameLength == 0 || nameLength > kMaxNameBytes || !cursor.Need(2 + nameLength + kEntryTailBytes))
        return false;
    ParseEntry(cursor.Data(), nameLength, out);
    cursor.Skip(2 + nameLength + kEntryTailBytes);
    return true;
}

} // namespace

struct ArchiveReader::Group {
    std::unique_ptr<FrameDecoder> decoder; // for method and window
    uint8_t method = 0;
    uint8_t window = 0;
    bool live = false;
    uint64_t next = 0; // where the group's next frame must begin
    std::unique_ptr<FrameDecoder> lone; // frames that stand alone
    uint8_t loneMethod = 0;
    // A group that could not be decoded: the entries that go on with it, from failedNext, are
    // refused at once instead of each decoding it again from its start.
    bool failed = false;
    uint64_t failedNext = 0;
    std::string failedError;
};

ArchiveReader::Status ArchiveReader::Open(RandomInput& input, CryptoProvider* crypto, const std::string* password,
                                          std::string& error, Directory directory) {
    input_ = &input;
    encrypted_ = false;
    cipher_.reset();
    directory_.clear();
    directory_.shrink_to_fit();
    entryStarts_.clear();
    kept_ = false;
    group_->live = false;
    group_->failed = false;
    ahead_.clear();
    uint8_t header[kHeaderSize];
    Status status = ReadHeader(header, error);
    if (status == Status::Ok && encrypted_)
        status = UnlockKey(header, crypto, password, error);
    if (status == Status::Ok)
        status = ReadTrailer(error);
    if (status == Status::Ok)
        status = ReadDirectory(header, directory, error);
    return status;
}

// Magic, version, flags and the recorded settings; the CRC of a version 2 header; the bytes that
// must be zero.
ArchiveReader::Status ArchiveReader::ReadHeader(uint8_t* header, std::string& error) {
    if (input_->Size() < kHeaderSize + kTrailerSize || !input_->ReadAt(0, header, kHeaderSize) ||
        std::memcmp(header, kMagic, 8) != 0) {
        error = "Not a UHA archive";
        return Status::NotArchive;
    }
    version_ = static_cast<uint16_t>(GetLE(header + 8, 2));
    uint16_t flags = static_cast<uint16_t>(GetLE(header + 10, 2));
    if (version_ < 1 || version_ > kFormatVersion || (flags & ~kFlagEncrypted) != 0) {
        error = "Archive format version " + std::to_string(version_) + " is not supported";
        return Status::Unsupported;
    }
    uint32_t headerCrc = static_cast<uint32_t>(GetLE(header + kHeaderCrcOffset, 4));
    if (version_ >= 2 && headerCrc != crc32(0, header, kHeaderCrcOffset)) {
        error = "Archive is damaged (header CRC error)";
        return Status::Damaged;
    }
    encrypted_ = (flags & kFlagEncrypted) != 0;
    settings_.dictionaryKB = static_cast<uint32_t>(GetLE(header + 12, 4));
    settings_.mode = static_cast<char>(header[16]);
    settings_.method = header[17];
    settings_.multimedia = header[18] != 0;
    // A plain archive has no key parameters: those bytes are zero, as is version 1's last field.
    bool zerosHold = header[19] == 0 && (version_ >= 2 || headerCrc == 0);
    for (size_t i = 20; !encrypted_ && i < kHeaderCrcOffset; ++i)
        zerosHold = zerosHold && header[i] == 0;
    if (!zerosHold || !IsModeSwitch(settings_.mode) || !MethodFits(settings_.method, version_) || header[18] > 1) {
        error = "Archive is damaged (bad header)";
        return Status::Damaged;
    }
    return Status::Ok;
}

// Derives the key and proves the password with the header's sealed check block.
ArchiveReader::Status ArchiveReader::UnlockKey(const uint8_t* header, CryptoProvider* crypto,
                                               const std::string* password, std::string& error) {
    uint32_t iterations = static_cast<uint32_t>(GetLE(header + 20, 4));
    if (iterations < 1000 || iterations > kMaxKdfIterations) {
        error = "Archive is damaged (bad key parameters)";
        return Status::Damaged;
    }
    if (!password) {
        error = "Archive requires a password";
        return Status::NeedPassword;
    }
    if (!crypto || !(cipher_ = crypto->DeriveKey(*password, header + 24, kSaltSize, iterations))) {
        error = "Cannot derive the key";
        return Status::Damaged;
    }
    uint8_t check[16];
    if (!cipher_->Open(header + 40, header, 40, header + 52, 16, check, header + 68) ||
        std::memcmp(check, kCheckPlain, 16) != 0) {
        cipher_.reset();
        error = "Archive requires a password";
        return Status::WrongPassword;
    }
    return Status::Ok;
}

// Where the directory lies: it must end exactly where the trailer begins.
ArchiveReader::Status ArchiveReader::ReadTrailer(std::string& error) {
    uint64_t size = input_->Size();
    uint8_t trailer[kTrailerSize];
    if (!input_->ReadAt(size - kTrailerSize, trailer, kTrailerSize) ||
        std::memcmp(trailer + 24, kTrailerMagic, 8) != 0) {
        error = "Archive is damaged or incomplete (no directory)";
        return Status::Damaged;
    }
    uint64_t dirOffset = GetLE(trailer, 8);
    directorySize_ = GetLE(trailer + 8, 8);
    directoryCrc_ = static_cast<uint32_t>(GetLE(trailer + 16, 4));
    if (dirOffset < kHeaderSize || directorySize_ < 4 || dirOffset > size - kTrailerSize ||
        directorySize_ != size - kTrailerSize - dirOffset) {
        error = "Archive is damaged (bad directory position)";
        return Status::Damaged;
    }
    if (directorySize_ > kMaxDirectoryBytes) {
        error = "Archive directory is over the 512 MiB limit";
        return Status::Damaged;
    }
    if (GetLE(trailer + 20, 4) != 0) {
        error = "Archive is damaged (bad trailer)";
        return Status::Damaged;
    }
    dataEnd_ = dirOffset;
    return Status::Ok;
}

// A packed directory (version 5) over the stored bytes at data (size bytes), or over the archive's
// own when data is null; Begin done. Null, with error, when its head is refused.
std::unique_ptr<DirectoryCursor> ArchiveReader::PackedCursor(const uint8_t* data, size_t size, std::string& error) {
    DirectoryUnpacker::Fetch fetch;
    uint64_t storedSize = size;
    if (data) {
        fetch = [data](uint64_t at, uint8_t* out, size_t n) {
            std::memcpy(out, data + at, n);
            return true;
        };
    } else {
        RandomInput* input = input_;
        uint64_t offset = dataEnd_;
        storedSize = directorySize_;
        fetch = [input, offset](uint64_t at, uint8_t* out, size_t n) { return input->ReadAt(offset + at, out, n); };
    }
    auto unpacker = std::make_unique<DirectoryUnpacker>(std::move(fetch), storedSize);
    std::vector<uint8_t> head;
    if (!unpacker->Begin(head, error))
        return nullptr;
    return std::make_unique<DirectoryCursor>(std::move(unpacker), std::move(head));
}

// A packed directory listed: its entries checked a block at a time, not kept.
ArchiveReader::Status ArchiveReader::CheckPackedListing(const uint8_t* data, size_t size, std::string& error) {
    std::unique_ptr<DirectoryCursor> cursor = PackedCursor(data, size, error);
    if (!cursor || !CheckEntries(*cursor, false, error))
        return Status::Damaged;
    if (!cursor->UnpackedAll()) {
        error = "Archive is damaged (bad directory entry)";
        return Status::Damaged;
    }
    return Status::Ok;
}

// A sealed directory, or one to keep, is read whole; a plain one only listed is checked block by
// block and not kept. A packed one is unpacked: whole when kept, a block at a time when listed.
ArchiveReader::Status ArchiveReader::ReadDirectory(const uint8_t* header, Directory directory, std::string& error) {
    bool keep = directory == Directory::Keep;
    bool packed = version_ >= 5;
    if (!encrypted_ && packed) {
        // The stored bytes' CRC first, so that damage is told as such before they are unpacked;
        // then they are read again a block at a time, never held whole.
        DirectoryCursor stored(*input_, dataEnd_, directorySize_);
        if (!stored.SkipRest() || stored.Crc() != directoryCrc_) {
            error = "Archive is damaged (directory CRC error)";
            return Status::Damaged;
        }
        if (keep) {
            RandomInput* input = input_;
            uint64_t offset = dataEnd_;
            if (!UnpackRows([input, offset](uint64_t at, uint8_t* out, size_t n) { return input->ReadAt(offset + at, out, n); },
                            directorySize_, error))
                return Status::Damaged;
            DirectoryCursor plain(directory_.data(), directory_.size());
            if (!CheckEntries(plain, true, error)) {
                entryStarts_.clear();
                return Status::Damaged;
            }
            kept_ = true;
            return Status::Ok;
        }
    }
    if (!encrypted_ && !keep) {
        if (packed)
            return CheckPackedListing(nullptr, 0, error);
        DirectoryCursor cursor(*input_, dataEnd_, directorySize_);
        bool ok = CheckEntries(cursor, false, error);
        if (!cursor.SkipRest() || cursor.Crc() != directoryCrc_) {
            error = "Archive is damaged (directory CRC error)";
            return Status::Damaged;
        }
        return ok ? Status::Ok : Status::Damaged;
    }
    directory_.resize(static_cast<size_t>(directorySize_));
    if (!input_->ReadAt(dataEnd_, directory_.data(), directory_.size()) ||
        crc32(0, directory_.data(), static_cast<uInt>(directory_.size())) != directoryCrc_) {
        error = "Archive is damaged (directory CRC error)";
        return Status::Damaged;
    }
    size_t plainSize = directory_.size();
    directoryStart_ = 0;
    if (encrypted_) {
        if (directory_.size() < kSealOverhead + 4) {
            error = "Archive is damaged (directory too short)";
            return Status::Damaged;
        }
        // Opened in place: the plain directory follows the nonce.
        plainSize -= kSealOverhead;
        uint8_t* sealed = directory_.data() + kNonceSize;
        if (!cipher_->Open(directory_.data(), header, kHeaderSize, sealed, plainSize, sealed, sealed + plainSize)) {
            error = "Archive is damaged (directory fails authentication)";
            return Status::Damaged;
        }
        directoryStart_ = kNonceSize;
    }
    if (packed) {
        const uint8_t* stored = directory_.data() + directoryStart_;
        // A sealed directory listed: held stored, unpacked a block at a time.
        if (!keep)
            return CheckPackedListing(stored, plainSize, error);
        std::vector<uint8_t> sealed;
        sealed.swap(directory_);
        if (!UnpackRows(
                [stored](uint64_t at, uint8_t* out, size_t n) {
                    std::memcpy(out, stored + at, n);
                    return true;
                },
                plainSize, error))
            return Status::Damaged;
        directoryStart_ = 0;
        plainSize = directory_.size();
    }
    DirectoryCursor cursor(directory_.data() + directoryStart_, plainSize);
    if (!CheckEntries(cursor, keep, error)) {
        entryStarts_.clear();
        return Status::Damaged;
    }
    kept_ = keep;
    return Status::Ok;
}

// Unpacks a packed directory whole into directory_, as rows. They grow block by block, never past
// the size declared (checked against the bound before any block is read).
bool ArchiveReader::UnpackRows(DirectoryUnpacker::Fetch fetch, uint64_t size, std::string& error) {
    DirectoryUnpacker unpacker(std::move(fetch), size);
    std::vector<uint8_t> rows;
    if (!unpacker.Begin(rows, error))
        return false;
    rows.reserve(static_cast<size_t>(unpacker.RowBytes()));
    for (size_t had = 0; had != rows.size();) {
        had = rows.size();
        if (!unpacker.NextBlock(rows, error))
            return false;
    }
    // Read a second time when not held: what was read must still be what the CRC was taken of.
    if (!unpacker.Done() || (!encrypted_ && unpacker.Crc() != directoryCrc_)) {
        error = "Archive is damaged (bad directory entry)";
        return false;
    }
    directory_.swap(rows);
    directoryStart_ = 0;
    return true;
}

// Every entry's fields; file entries' frames lie one after another in directory order and fill
// the data area exactly, so no two entries share a byte and every byte belongs to one entry.
bool ArchiveReader::CheckEntries(DirectoryCursor& cursor, bool keep, std::string& error) {
    if (!cursor.Need(4)) {
        error = "Archive is damaged (directory too short)";
        return false;
    }
    uint64_t count = GetLE(cursor.Data(), 4);
    cursor.Skip(4);
    if (count > cursor.Remaining() / kEntryFixedBytes) {
        error = "Archive is damaged (bad entry count)";
        return false;
    }
    if (keep)
        entryStarts_.reserve(static_cast<size_t>(count));
    size_t overhead = encrypted_ ? kSealOverhead : 0;
    uint64_t nextData = kHeaderSize;
    StoredEntry stored;
    const Entry& e = stored.entry;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t start = cursor.Position();
        if (!NextEntry(cursor, stored) || stored.kind > 1 || !WindowFits(e, version_) ||
            !MethodFits(e.method, version_) || (e.filter > 16 && !(e.filter == kFilterX86 && version_ >= 4)) ||
            (e.kind == EntryKind::Folder &&
             (e.size != 0 || e.packed != 0 || e.offset < kHeaderSize || e.offset > dataEnd_))) {
            error = "Archive is damaged (bad directory entry)";
            return false;
        }
        if (e.kind == EntryKind::File &&
            (e.offset < kHeaderSize || e.offset > dataEnd_ || e.packed > dataEnd_ - e.offset)) {
            error = "Archive is damaged (entry data outside the data area)";
            return false;
        }
        if (e.kind == EntryKind::File) {
            if (e.offset != nextData) {
                error = e.offset < nextData ? "Archive is damaged (entries overlap)"
                                            : "Archive is damaged (entry data out of order)";
                return false;
            }
            if (!SizeFitsPacked(e.size, e.packed, overhead, version_ < 5)) {
                error = "Archive is damaged (entry size does not fit its data)";
                return false;
            }
            nextData = e.offset + e.packed;
        }
        if (keep)
            entryStarts_.push_back(static_cast<uint32_t>(start));
    }
    if (cursor.Remaining() != 0) {
        error = "Archive is damaged (directory has trailing bytes)";
        return false;
    }
    if (nextData != dataEnd_) {
        error = "Archive is damaged (data outside every entry)";
        return false;
    }
    return true;
}

std::unique_ptr<ArchiveReader> ArchiveReader::DecodingTwin() const {
    if (shared_)
        return shared_->DecodingTwin();
    if (encrypted_ || !kept_ || !input_)
        return nullptr;
    auto twin = std::make_unique<ArchiveReader>();
    twin->input_ = input_;
    twin->version_ = version_;
    twin->settings_ = settings_;
    twin->dataEnd_ = dataEnd_;
    twin->directorySize_ = directorySize_;
    twin->directoryCrc_ = directoryCrc_;
    twin->kept_ = true;
    twin->shared_ = this;
    return twin;
}

Entry ArchiveReader::EntryAt(size_t index) const {
    if (shared_)
        return shared_->EntryAt(index);
    const uint8_t* bytes = directory_.data() + directoryStart_ + entryStarts_.at(index);
    StoredEntry stored;
    ParseEntry(bytes, static_cast<size_t>(GetLE(bytes, 2)), stored);
    return std::move(stored.entry);
}

bool ArchiveReader::ForEachEntry(const EntryVisitor& visit, std::string& error) {
    if (kept_) {
        for (size_t i = 0; i < EntryCount(); ++i)
            if (!visit(EntryAt(i)))
                return false;
        return true;
    }
    bool held = !directory_.empty();
    size_t heldSize = held ? directory_.size() - directoryStart_ - (encrypted_ ? kTagSize : 0) : 0;
    std::unique_ptr<DirectoryCursor> cursor;
    if (version_ >= 5) {
        std::string ignored;
        cursor = PackedCursor(held ? directory_.data() + directoryStart_ : nullptr, heldSize, ignored);
    } else {
        cursor = held ? std::make_unique<DirectoryCursor>(directory_.data() + directoryStart_, heldSize)
                      : std::make_unique<DirectoryCursor>(*input_, dataEnd_, directorySize_);
    }
    // Read a second time, so checked again: the file is open without write sharing, but a
    // failing disk could still give other bytes.
    if (!cursor || !cursor->Need(4)) {
        error = "Archive is damaged (directory changed while read)";
        return false;
    }
    uint64_t count = GetLE(cursor->Data(), 4);
    cursor->Skip(4);
    StoredEntry stored;
    for (uint64_t i = 0; i < count; ++i) {
        if (!NextEntry(*cursor, stored)) {
            error = "Archive is damaged (directory changed while read)";
            return false;
        }
        if (!visit(stored.entry))
            return false;
    }
    bool changed = version_ >= 5 ? !cursor->UnpackedAll() || (!held && cursor->StoredCrc() != directoryCrc_)
                                 : !held && (!cursor->SkipRest() || cursor->Crc() != directoryCrc_);
    if (changed) {
        error = "Archive is damaged (directory changed while read)";
        return false;
    }
    return true;
}

struct ArchiveReader::FrameRef {
    uint64_t offset = 0;
    uint8_t type = 0;
    uint32_t rawLength = 0;
    uint32_t dataLength = 0;
    const uint8_t* payload = nullptr; // opened; null when not read
    size_t size = 0;
};

ArchiveReader::ArchiveReader() : group_(std::make_unique<Group>()) {}
ArchiveReader::~ArchiveReader() = default;
ArchiveReader::ArchiveReader(ArchiveReader&&) noexcept = default;
ArchiveReader& ArchiveReader::operator=(ArchiveReader&&) noexcept = default;

bool ArchiveReader::CheckFrames(std::string& error) {
    FrameHeaderWindow window(*input_, dataEnd_);
    size_t overhead = encrypted_ ? kSealOverhead : 0;
    // The group a reader has in hand, by the rules DecodeFrame keeps.
    bool live = false;
    uint8_t liveMethod = 0, liveWindow = 0;
    for (size_t i = 0; i < EntryCount(); ++i) {
        Entry e = EntryAt(i);
        if (e.kind != EntryKind::File)
            continue;
        bool solid = SolidEntry(e, version_);
        uint64_t pos = e.offset;
        uint64_t end = e.offset + e.packed;
        uint64_t raw = 0;
        for (;;) {
            if (version_ >= 5 && raw == e.size) {
                if (pos != end) {
                    error = "Archive is damaged (entry length mismatch)";
                    return false;
                }
                break;
            }
            uint8_t fh[kFrameHeaderSize];
            if (end - pos < kFrameHeaderSize || !window.Read(pos, fh)) {
                error = "Archive is damaged (truncated entry)";
                return false;
            }
            pos += kFrameHeaderSize;
            uint8_t type = fh[0];
            uint32_t rawLength = static_cast<uint32_t>(GetLE(fh + 1, 4));
            uint32_t dataLength = static_cast<uint32_t>(GetLE(fh + 5, 4));
            if (type == kFrameEnd && version_ < 5) {
                if (rawLength != 0 || dataLength != 0 || pos != end || raw != e.size) {
                    error = "Archive is damaged (entry length mismatch)";
                    return false;
                }
                break;
            }
            bool inHand = solid && live && liveMethod == e.method && liveWindow == e.window;
            bool continues = (type & kFrameContinues) != 0;
            bool stored = (type & ~kFrameContinues) == kFrameStored;
            if (!FrameFits(type, rawLength, dataLength, e.size - raw, end - pos, overhead, version_, solid, e.method) ||
                (continues ? !inHand : stored && inHand)) {
                error = "Archive is damaged (bad frame)";
                return false;
            }
            if (!solid || (stored && !continues)) {
                live = false;
            } else if (!continues) {
                live = true;
                liveMethod = e.method;
                liveWindow = e.window;
            }
            pos += dataLength;
            raw += rawLength;
        }
    }
    return true;
}

// What lies in the block read ahead is copied from it; the rest is read directly, and a short
// read past the block reads the next block.
bool ArchiveReader::ReadData(uint64_t at, uint8_t* out, size_t size) {
    constexpr size_t kBlock = 64u << 10;
    if (at >= aheadStart_ && at - aheadStart_ < ahead_.size()) {
        size_t from = static_cast<size_t>(at - aheadStart_);
        size_t n = std::min(size, ahead_.size() - from);
        std::memcpy(out, ahead_.data() + from, n);
        at += n;
        out += n;
        size -= n;
    }
    if (size == 0)
        return true;
    if (size >= kBlock / 2 || at >= dataEnd_)
        return input_->ReadAt(at, out, size);
    ahead_.resize(static_cast<size_t>(std::min<uint64_t>(kBlock, dataEnd_ - at)));
    aheadStart_ = at;
    if (ahead_.size() < size || !input_->ReadAt(at, ahead_.data(), ahead_.size())) {
        // Bytes past the ones asked for may be what cannot be read: that is told by their own read.
        ahead_.clear();
        return input_->ReadAt(at, out, size);
    }
    std::memcpy(out, ahead_.data(), size);
    return true;
}

// Reads the frame header at pos and, unless the frame lies before from, its data, opened.
bool ArchiveReader::ReadFrame(uint64_t& pos, uint64_t end, FrameRef& frame, std::string& error) {
    uint8_t fh[kFrameHeaderSize];
    if (end - pos < kFrameHeaderSize || !ReadData(pos, fh, kFrameHeaderSize)) {
        error = "Archive is damaged (truncated entry)";
        return false;
    }
    frame.offset = pos;
    frame.type = fh[0];
    frame.rawLength = static_cast<uint32_t>(GetLE(fh + 1, 4));
    frame.dataLength = static_cast<uint32_t>(GetLE(fh + 5, 4));
    frame.payload = nullptr;
    frame.size = 0;
    pos += kFrameHeaderSize;
    return true;
}

bool ArchiveReader::ForEachFrame(size_t index, const FrameSink& sink, std::string& error) {
    return WalkFrames(
        EntryAt(index), 0,
        [&](const FrameRef& f) {
            if (!sink(f.type, f.rawLength, f.payload, f.size)) {
                if (error.empty())
                    error = "Stopped";
                return false;
            }
            return true;
        },
        error);
}

bool ArchiveReader::WalkFrames(const Entry& e, uint64_t from, const std::function<bool(const FrameRef&)>& sink,
                               std::string& error) {
    if (e.kind != EntryKind::File)
        return true;
    bool solid = SolidEntry(e, version_);
    uint64_t pos = e.offset;
    uint64_t end = e.offset + e.packed;
    uint64_t raw = 0;
    size_t overhead = encrypted_ ? kSealOverhead : 0;
    FrameRef f;
    for (;;) {
        if (version_ >= 5 && raw == e.size) {
            if (pos != end) {
                error = "Archive is damaged (entry length mismatch)";
                return false;
            }
            return true;
        }
        if (!ReadFrame(pos, end, f, error))
            return false;
        if (f.type == kFrameEnd && version_ < 5) {
            if (f.rawLength != 0 || f.dataLength != 0 || pos != end || raw != e.size) {
                error = "Archive is damaged (entry length mismatch)";
                return false;
            }
            return true;
        }
        if (!FrameFits(f.type, f.rawLength, f.dataLength, e.size - raw, end - pos, overhead, version_, solid, e.method)) {
            error = "Archive is damaged (bad frame)";
            return false;
        }
        raw += f.rawLength;
        if (f.offset < from) {
            pos += f.dataLength;
            continue;
        }
        // Buffers grow to the largest frame seen, never beyond the frame limits checked above.
        if (frameBuffer_.size() < f.dataLength)
            frameBuffer_.resize(f.dataLength);
        if (payloadBuffer_.size() < f.dataLength)
            payloadBuffer_.resize(f.dataLength);
        if (!ReadData(pos, frameBuffer_.data(), f.dataLength)) {
            error = "Archive is damaged (truncated entry)";
            return false;
        }
        pos += f.dataLength;
        f.payload = frameBuffer_.data();
        f.size = f.dataLength;
        if (encrypted_) {
            uint8_t aad[13];
            FrameAad(aad, f.offset, f.type, f.rawLength);
            f.size = f.dataLength - kSealOverhead;
            if (!cipher_->Open(frameBuffer_.data(), aad, sizeof aad, frameBuffer_.data() + kNonceSize, f.size,
                               payloadBuffer_.data(), frameBuffer_.data() + kNonceSize + f.size)) {
                error = "Archive is damaged (data fails authentication)";
                return false;
            }
            f.payload = payloadBuffer_.data();
        }
        if (!sink(f))
            return false;
    }
}

uint8_t ArchiveReader::FirstFrameType(size_t index) {
    return FirstFrameType(EntryAt(index));
}

uint8_t ArchiveReader::FirstFrameType(const Entry& e) {
    uint8_t type = 0;
    if (e.kind != EntryKind::File || e.size == 0 || !ReadData(e.offset, &type, 1))
        return 0;
    return type;
}

bool ArchiveReader::ContinuesGroup(size_t index) {
    return ContinuesGroup(EntryAt(index));
}

bool ArchiveReader::ContinuesGroup(const Entry& e) {
    return SolidEntry(e, version_) && (FirstFrameType(e) & kFrameContinues) != 0;
}

namespace {

// Bytes after a frame's coded stream: LZP frames end with the CRC-32 of the stream.
size_t Trailer(uint8_t type) {
    return type == kFrameLzp ? 4 : 0;
}

} // namespace

bool ArchiveReader::CheckedPayload(uint8_t type, const FrameRef& f) {
    size_t trailer = Trailer(type);
    if (trailer == 0)
        return true;
    if (f.size <= trailer)
        return false;
    size_t stream = f.size - trailer;
    return GetLE(f.payload + stream, 4) == crc32(0, f.payload, static_cast<uInt>(stream));
}

// Decodes one frame of entry e; data points at its raw (still filtered) bytes after.
bool ArchiveReader::DecodeFrame(const Entry& e, const FrameRef& f, const uint8_t*& data, std::string& error) {
    Group& g = *group_;
    data = f.payload;
    if (rawBuffer_.size() < f.rawLength)
        rawBuffer_.resize(f.rawLength);
    uint8_t type = static_cast<uint8_t>(f.type & ~kFrameContinues);
    bool bad = false;
    if (SolidEntry(e, version_)) {
        bool inHand = g.live && g.next == f.offset && g.method == e.method && g.window == e.window;
        bool continues = (f.type & kFrameContinues) != 0;
        // A stored frame continues the group in hand exactly when there is one; one that does
        // not ends it.
        if (continues ? !inHand : type == kFrameStored && inHand) {
            error = "Archive is damaged (frame out of its group)";
            g.live = false;
            return false;
        }
        if (type == kFrameStored && !continues) {
            g.live = false;
            return true;
        }
        if (!continues) {
            if (!g.decoder || g.method != e.method || g.window != e.window) {
                g.decoder.reset();
                g.decoder = MakeDecoder(e.method, e.window);
                g.method = e.method;
                g.window = e.window;
            }
            g.decoder->Reset();
            g.live = true;
        }
        g.next = f.offset + kFrameHeaderSize + f.dataLength;
        if (type == kFrameStored) {
            g.decoder->Skip(f.payload, f.rawLength);
        } else if (type == CodecFrameType(e.method)) {
            bad = !CheckedPayload(type, f) || !g.decoder->Decode(f.payload, f.size - Trailer(type), rawBuffer_.data(), f.rawLength);
            data = rawBuffer_.data();
        } else {
            bad = true;
        }
        if (bad)
            g.live = false;
    } else if (type == kFrameDeflate) {
        if (!inflater_) {
            auto z = std::make_unique<z_stream>();
            *z = z_stream{};
            if (inflateInit2(z.get(), -15) != Z_OK) {
                error = "Decompressor initialisation failed";
                return false;
            }
            inflater_ = std::shared_ptr<z_stream>(z.release(), [](z_stream* p) {
                inflateEnd(p);
                delete p;
            });
        }
        bad = !Inflate(*inflater_, f.payload, f.size, rawBuffer_.data(), f.rawLength);
        data = rawBuffer_.data();
    } else if (type != kFrameStored) {
        // A frame alone: its codec must be the entry's.
        if (type != CodecFrameType(e.method)) {
            error = "Archive is damaged (bad compressed data)";
            return false;
        }
        if (!g.lone || g.loneMethod != e.method) {
            g.lone.reset();
            g.lone = MakeDecoder(e.method, 0);
            g.loneMethod = e.method;
        }
        g.lone->Reset();
        bad = !CheckedPayload(type, f) || !g.lone->Decode(f.payload, f.size - Trailer(type), rawBuffer_.data(), f.rawLength);
        data = rawBuffer_.data();
    }
    if (bad) {
        error = "Archive is damaged (bad compressed data)";
        return false;
    }
    return true;
}

// Past an entry's end frame: the group goes on at the next entry's first frame.
void ArchiveReader::PassEndFrame(const Entry& e) {
    Group& g = *group_;
    if (version_ < 5 && g.live && g.next == e.offset + e.packed - kFrameHeaderSize)
        g.next = e.offset + e.packed;
}

// Brings the group to the first frame of entry index by decoding, from the frame that began the
// group, everything before it: for entries read out of order.
bool ArchiveReader::CatchUp(size_t index, std::string& error) {
    const Entry target = EntryAt(index);
    group_->live = false;
    size_t first = index;
    uint64_t start = 0;
    bool found = false;
    while (!found && first-- > 0) {
        Entry e = EntryAt(first);
        if (e.kind != EntryKind::File || e.size == 0)
            continue;
        if (e.method != target.method || e.window != target.window || !SolidEntry(e, version_))
            break;
        uint64_t pos = e.offset, end = e.offset + e.packed;
        FrameRef f;
        while (end - pos >= kFrameHeaderSize && ReadFrame(pos, end, f, error) && f.type != kFrameEnd &&
               f.dataLength <= end - pos) {
            if (f.type != kFrameStored && !(f.type & kFrameContinues)) {
                start = f.offset;
                found = true;
            }
            pos += f.dataLength;
        }
    }
    if (!found) {
        error = "Archive is damaged (frame out of its group)";
        return false;
    }
    for (size_t i = first; i < index; ++i) {
        Entry e = EntryAt(i);
        if (e.kind != EntryKind::File)
            continue;
        bool ok = WalkFrames(
            e, start,
            [&](const FrameRef& f) {
                const uint8_t* data;
                return DecodeFrame(e, f, data, error);
            },
            error);
        if (!ok)
            return false;
        PassEndFrame(e);
    }
    return true;
}

bool ArchiveReader::Extract(size_t index, OutStream* out, const ProgressFn& progress, std::string& error) {
    const Entry e = EntryAt(index);
    Group& g = *group_;
    bool continues = ContinuesGroup(e);
    if (g.failed && e.kind == EntryKind::File) {
        if (e.offset != g.failedNext || !(continues || e.size == 0)) {
            g.failed = false;
        } else {
            g.failedNext = e.offset + e.packed;
            if (continues) {
                error = g.failedError;
                return false;
            }
        }
    }
    // Damage seen in the group makes the entries after it fail fast; a write that fails or a
    // stop asked for says nothing about the archive.
    bool damaged = true;
    auto failGroup = [&] {
        if (!damaged || !SolidEntry(e, version_))
            return;
        g.failed = true;
        g.failedNext = e.offset + e.packed;
        g.failedError = error;
    };
    if (continues && !(g.live && g.next == e.offset && g.method == e.method && g.window == e.window) &&
        !CatchUp(index, error)) {
        failGroup();
        return false;
    }
    std::vector<uint8_t>& rawBuffer = rawBuffer_;
    uint8_t ring[16] = {};
    size_t ringPos = 0;
    uint32_t crc = 0;
    uint64_t done = 0; // bytes of the file before this frame
    bool ok = WalkFrames(
        e, 0,
        [&](const FrameRef& f) {
            const uint8_t* data;
            if (!DecodeFrame(e, f, data, error))
                return false;
            uint32_t rawLength = f.rawLength;
            if (e.filter == kFilterX86) {
                if (data != rawBuffer.data())
                    std::memcpy(rawBuffer.data(), data, rawLength);
                X86Decode(rawBuffer.data(), rawLength, done);
                data = rawBuffer.data();
            } else if (e.filter) {
                if (data != rawBuffer.data())
                    std::memcpy(rawBuffer.data(), data, rawLength);
                DeltaDecode(rawBuffer.data(), rawLength, ring, e.filter, ringPos);
                data = rawBuffer.data();
            }
            done += rawLength;
            crc = static_cast<uint32_t>(crc32(crc, data, rawLength));
            if (out && !out->Write(data, rawLength)) {
                error = "Write error";
                damaged = false;
                return false;
            }
            if (progress && !progress(rawLength, f.size + kFrameHeaderSize)) {
                error = "Stopped";
                damaged = false;
                return false;
            }
            return true;
        },
        error);
    if (!ok) {
        g.live = false;
        failGroup();
        return false;
    }
    PassEndFrame(e);
    if (crc != e.crc) {
        error = "CRC error";
        return false;
    }
    return true;
}

} // namespace uharc
