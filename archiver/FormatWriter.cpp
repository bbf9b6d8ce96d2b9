// The writer: frames handed to the coders and written back in order, then directory and trailer.
#include "archiver/Format.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include <zlib.h>

#include "archiver/DirectoryColumns.h"
#include "archiver/FormatParts.h"
#include "archiver/FramePool.h"
#include "archiver/X86Filter.h"

namespace uharc {

namespace {

void DeltaEncode(uint8_t* data, size_t size, uint8_t* ring, uint8_t distance, size_t& pos) {
    for (size_t i = 0; i < size; ++i) {
        uint8_t x = data[i];
        data[i] = static_cast<uint8_t>(x - ring[pos]);
        ring[pos] = x;
        pos = (pos + 1) % distance;
    }
}

// Small files are read into small blocks; a frame grows to its full size only when needed.
constexpr size_t kFirstBlock = 64u << 10;

} // namespace

// A file being added: what is carried from one frame of it to the next.
struct OpenFile {
    size_t index = 0;
    uint32_t crc = 0;
    uint8_t ring[16] = {};
    size_t ringPos = 0;
    bool first = true;
    std::unique_ptr<FrameJob> job; // the frame being filled
    size_t filled = 0;
};

ArchiveWriter::ArchiveWriter(OutStream& out, unsigned workers) : out_(out), workers_(workers) {
    if (workers_ == 0)
        workers_ = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
}

ArchiveWriter::~ArchiveWriter() {
    pool_.reset();
}

bool ArchiveWriter::Put(const void* data, size_t size) {
    if (!out_.Write(data, size))
        return false;
    written_ += size;
    return true;
}

bool ArchiveWriter::Begin(const ArchiveSettings& settings, const std::string* password, CryptoProvider* crypto,
                          std::string& error) {
    settings_ = settings;
    crypto_ = crypto;
    header_.assign(kHeaderSize, 0);
    std::memcpy(header_.data(), kMagic, 8);
    std::vector<uint8_t> fields;
    PutU16(fields, kFormatVersion);
    PutU16(fields, password ? kFlagEncrypted : 0);
    PutU32(fields, settings.dictionaryKB);
    PutU8(fields, static_cast<uint8_t>(settings.mode));
    PutU8(fields, settings.method);
    PutU8(fields, settings.multimedia ? 1 : 0);
    PutU8(fields, 0);
    PutU32(fields, password ? kKdfIterations : 0);
    std::memcpy(header_.data() + 8, fields.data(), fields.size());
    if (password) {
        if (!crypto || !crypto->Random(header_.data() + 24, kSaltSize) ||
            !(cipher_ = crypto->DeriveKey(*password, header_.data() + 24, kSaltSize, kKdfIterations)) ||
            !crypto->Random(header_.data() + 40, kNonceSize) ||
            !cipher_->Seal(header_.data() + 40, header_.data(), 40, kCheckPlain, 16, header_.data() + 52,
                           header_.data() + 68)) {
            error = "Encryption is not available";
            return false;
        }
    }
    uint32_t headerCrc = static_cast<uint32_t>(crc32(0, header_.data(), kHeaderCrcOffset));
    for (int i = 0; i < 4; ++i)
        header_[kHeaderCrcOffset + static_cast<size_t>(i)] = static_cast<uint8_t>(headerCrc >> (8 * i));
    solid_ = IsSolidMethod(settings_.method) && WindowLogFor(settings_.dictionaryKB) != 0;
    windowLog_ = IsSolidMethod(settings_.method) ? WindowLogFor(settings_.dictionaryKB) : 0;
    groupLimit_ = GroupBytesFor(windowLog_, expected_);
    if (settings_.method > 0 && workers_ > 1)
        pool_ = std::make_unique<FramePool>(
            [method = settings_.method, windowLog = windowLog_] { return MakeJobCoder(method, windowLog); }, workers_);
    if (!Put(header_.data(), header_.size())) {
        error = "Write error";
        return false;
    }
    return true;
}

// A stored frame of a solid entry continues the group a reader has in hand, if any.
uint8_t ArchiveWriter::StoredType(const Entry& e) const {
    return live_.live && live_.method == e.method && live_.window == e.window ? kFrameStored | kFrameContinues
                                                                              : kFrameStored;
}

// Follows the reader's view of the group in hand: begun by a coded frame that does not continue,
// ended by a stored frame that does not, or by any frame of another kind of entry.
void ArchiveWriter::TrackGroup(const Entry& e, uint8_t type) {
    if (type == kFrameEnd)
        return;
    bool solid = IsSolidMethod(e.method) && e.window != 0;
    bool stored = (type & ~kFrameContinues) == kFrameStored;
    if (!solid || (stored && !(type & kFrameContinues)))
        live_.live = false;
    else if (!stored && !(type & kFrameContinues))
        live_ = {true, e.method, e.window};
}

bool ArchiveWriter::PutFrame(uint8_t type, uint32_t rawLength, const uint8_t* payload, size_t size) {
    // Version 5 has no end frames: an entry's frames end where their raw lengths reach its size.
    if (type == kFrameEnd)
        return true;
    uint8_t fh[kFrameHeaderSize];
    fh[0] = type;
    size_t dataLength = size + (cipher_ ? kSealOverhead : 0);
    for (int i = 0; i < 4; ++i) {
        fh[1 + i] = static_cast<uint8_t>(rawLength >> (8 * i));
        fh[5 + i] = static_cast<uint8_t>(dataLength >> (8 * i));
    }
    uint64_t frameOffset = written_;
    if (!Put(fh, sizeof fh))
        return false;
    if (!cipher_)
        return Put(payload, size);
    sealBuffer_.resize(size + kSealOverhead);
    uint8_t aad[13];
    FrameAad(aad, frameOffset, type, rawLength);
    uint8_t* nonce = sealBuffer_.data();
    if (!crypto_->Random(nonce, kNonceSize) ||
        !cipher_->Seal(nonce, aad, sizeof aad, payload, size, nonce + kNonceSize, nonce + kNonceSize + size))
        return false;
    return Put(sealBuffer_.data(), sealBuffer_.size());
}

std::unique_ptr<FrameJob> ArchiveWriter::NewJob() {
    std::unique_ptr<FrameJob> job;
    if (!spare_.empty()) {
        job = std::move(spare_.back());
        spare_.pop_back();
    } else {
        job = std::make_unique<FrameJob>();
    }
    job->rawLength = job->packedLength = 0;
    job->type = kFrameStored;
    job->first = job->done = false;
    job->group = job->worker = 0;
    return job;
}

bool ArchiveWriter::Submit(std::unique_ptr<FrameJob> job) {
    FrameJob* raw = job.get();
    bool compress = job->type != kFrameEnd && settings_.method > 0;
    inFlightBytes_ += job->rawLength;
    if (compress && pool_) {
        inFlight_.push_back(std::move(job));
        pool_->Submit(raw);
    } else {
        if (compress) {
            // One worker: code right here, with one coder for the whole archive.
            if (!inline_)
                inline_ = MakeJobCoder(settings_.method, windowLog_);
            inline_->Run(*raw);
        }
        raw->done = true;
        inFlight_.push_back(std::move(job));
    }
    // Keep a bounded number of frames in memory.
    return Drain(false);
}

bool ArchiveWriter::Drain(bool all) {
    // Enough frames ahead that the workers keep busy while small files are opened one by one;
    // with solid groups, up to a whole group ahead, so that the next group's worker has work
    // while the current one finishes.
    size_t frameLimit = all ? 0 : solid_ ? 1024 : 8 * static_cast<size_t>(workers_);
    uint64_t byteLimit = all ? 0 : (solid_ ? groupLimit_ : 0) + 8 * uint64_t{workers_} * kFrameSize;
    while (!inFlight_.empty()) {
        FrameJob* job = inFlight_.front().get();
        bool ready = !pool_ || pool_->IsDone(job);
        if (!ready) {
            if (inFlight_.size() <= frameLimit && inFlightBytes_ <= byteLimit)
                return !failed_;
            pool_->WaitFor(job);
        }
        Entry& entry = entries_[job->entry];
        if (job->first)
            entry.offset = written_;
        uint64_t before = written_;
        uint8_t type = static_cast<uint8_t>(job->type & ~kFrameContinues);
        bool packed = type != kFrameStored && type != kFrameEnd;
        if (type == kFrameStored && entry.window)
            job->type = StoredType(entry);
        TrackGroup(entry, job->type);
        const uint8_t* payload = packed ? job->packed.data() : job->data.data();
        size_t payloadSize = packed ? job->packedLength : job->rawLength;
        if (!failed_ && !PutFrame(job->type, static_cast<uint32_t>(job->rawLength), payload, payloadSize))
            failed_ = true;
        if (job->type == kFrameEnd)
            entry.packed = written_ - entry.offset;
        if (progress_ && !failed_)
            progress_(job->entry, job->rawLength, written_ - before);
        inFlightBytes_ -= job->rawLength;
        // A few spare frames are kept for reuse; the rest give their memory back.
        if (spare_.size() < 8 * static_cast<size_t>(workers_))
            spare_.push_back(std::move(inFlight_.front()));
        inFlight_.pop_front();
    }
    return !failed_;
}

void ArchiveWriter::BeginFile(Entry entry, OpenFile& file) {
    entry.kind = EntryKind::File;
    entry.method = settings_.method;
    entry.filter = 0;
    entry.window = solid_ ? windowLog_ : 0;
    copiedFrom_ = nullptr;
    entry.offset = written_;
    entry.size = 0;
    entry.packed = 0;
    file.index = entries_.size();
    entries_.push_back(std::move(entry));
}

// Hands the frame filled so far to the coders.
bool ArchiveWriter::SubmitData(OpenFile& file, std::string& error) {
    std::unique_ptr<FrameJob> job = std::move(file.job);
    size_t n = file.filled;
    file.filled = 0;
    if (!job || n == 0) {
        if (job)
            spare_.push_back(std::move(job));
        return true;
    }
    Entry& entry = entries_[file.index];
    file.crc = static_cast<uint32_t>(crc32(file.crc, job->data.data(), static_cast<uInt>(n)));
    if (file.first && settings_.multimedia && settings_.method > 0) // a filter only pays before compression
        entry.filter = DetectMultimedia(job->data.data(), n);
    if (file.first && !entry.filter && settings_.method > 0 && LooksLikeX86Code(job->data.data(), n)) {
        entry.filter = kFilterX86;
        // PPM is weak on machine code: -mx codes programs as -m3 does.
        if (entry.method == kMethodPpm2)
            entry.method = kMethodProgramsInPpm;
    }
    if (entry.filter == kFilterX86)
        X86Encode(job->data.data(), n, entry.size);
    else if (entry.filter)
        DeltaEncode(job->data.data(), n, file.ring, entry.filter, file.ringPos);
    job->rawLength = n;
    job->entry = file.index;
    job->first = file.first;
    file.first = false;
    entry.size += n;
    job->method = entry.method;
    if (solid_) {
        // A group's entries share a method.
        if (groupBytes_ > 0 && (groupBytes_ + n > groupLimit_ || entry.method != groupMethod_)) {
            ++group_;
            groupBytes_ = 0;
        }
        groupBytes_ += n;
        groupMethod_ = entry.method;
        job->group = group_;
        job->worker = static_cast<size_t>(group_ % workers_);
    } else {
        job->group = group_++;
        job->worker = nextWorker_++ % workers_;
    }
    if (!Submit(std::move(job))) {
        error = "Write error";
        return false;
    }
    return true;
}

// Where the frame being filled takes more bytes, and how many: a small block first, grown to a
// whole frame when a file needs more.
uint8_t* ArchiveWriter::FrameRoom(OpenFile& file, size_t& room) {
    if (!file.job) {
        file.job = NewJob();
        file.job->data.Reserve(kFirstBlock);
        file.filled = 0;
    }
    FrameJob& job = *file.job;
    if (file.filled == job.data.capacity)
        job.data.Grow(kFrameSize, file.filled);
    room = std::min<size_t>(job.data.capacity, kFrameSize) - file.filled;
    return job.data.data() + file.filled;
}

bool ArchiveWriter::FeedFile(OpenFile& file, const uint8_t* data, size_t size, std::string& error) {
    while (size > 0) {
        size_t room;
        uint8_t* to = FrameRoom(file, room);
        size_t take = std::min(size, room);
        std::memcpy(to, data, take);
        file.filled += take;
        data += take;
        size -= take;
        if (file.filled == kFrameSize && !SubmitData(file, error))
            return false;
    }
    return true;
}

bool ArchiveWriter::EndFile(OpenFile& file, std::string& error) {
    if (!SubmitData(file, error))
        return false;
    entries_[file.index].crc = file.crc;
    std::unique_ptr<FrameJob> end = NewJob();
    end->type = kFrameEnd;
    end->entry = file.index;
    end->first = file.first;
    if (!Submit(std::move(end))) {
        error = "Write error";
        return false;
    }
    return true;
}

bool ArchiveWriter::AddFile(Entry entry, InStream& source, std::string& error) {
    OpenFile file;
    BeginFile(std::move(entry), file);
    for (;;) {
        size_t room;
        uint8_t* to = FrameRoom(file, room);
        size_t got = source.Read(to, room);
        if (source.Failed()) {
            error = "Read error";
            return false;
        }
        if (got == 0)
            break;
        file.filled += got;
        if (file.filled == kFrameSize && !SubmitData(file, error))
            return false;
    }
    return EndFile(file, error);
}

bool ArchiveWriter::AddFolder(Entry entry, std::string&) {
    entry.kind = EntryKind::Folder;
    entry.method = 0;
    entry.filter = 0;
    entry.size = entry.packed = 0;
    entry.offset = written_;
    entry.crc = 0;
    entries_.push_back(std::move(entry));
    return true;
}

bool ArchiveWriter::CopyEntry(ArchiveReader& reader, size_t index, std::string& error) {
    if (!Drain(true)) {
        error = "Write error";
        return false;
    }
    Entry entry = reader.EntryAt(index);
    if (entry.kind == EntryKind::Folder)
        return AddFolder(entry, error);
    // Whether the frames written last are this entry's predecessors, copied as they were.
    bool follows = copiedFrom_ == &reader && copiedEnd_ == entry.offset;
    uint8_t firstType = reader.FirstFrameType(index);
    bool continues = (firstType & kFrameContinues) != 0;
    // A stored first frame that stands alone there would join a group in hand here.
    bool wouldJoin = firstType == kFrameStored && StoredType(entry) != kFrameStored;
    if ((continues && !follows) || wouldJoin) {
        // Its group's earlier frames are not in this archive: code it again.
        OpenFile file;
        BeginFile(entry, file);
        struct Feed : OutStream {
            ArchiveWriter& writer;
            OpenFile& file;
            std::string& error;
            Feed(ArchiveWriter& w, OpenFile& f, std::string& e) : writer(w), file(f), error(e) {}
            bool Write(const void* data, size_t size) override {
                return writer.FeedFile(file, static_cast<const uint8_t*>(data), size, error);
            }
        } feed(*this, file, error);
        if (!reader.Extract(index, &feed, nullptr, error) || !EndFile(file, error) || !Drain(true)) {
            if (error.empty())
                error = "Write error";
            return false;
        }
        return true;
    }
    // Frames coded after copied ones start a group of their own.
    if (groupBytes_ > 0) {
        ++group_;
        groupBytes_ = 0;
    }
    uint64_t oldOffset = entry.offset, oldPacked = entry.packed;
    entry.offset = written_;
    bool writeFailed = false;
    bool ok = reader.ForEachFrame(
        index,
        [&](uint8_t type, uint32_t rawLength, const uint8_t* payload, size_t size) {
            TrackGroup(entry, type);
            if (!PutFrame(type, rawLength, payload, size)) {
                writeFailed = true;
                return false;
            }
            return true;
        },
        error);
    if (writeFailed)
        error = "Write error";
    if (!ok || !PutFrame(kFrameEnd, 0, nullptr, 0)) {
        if (error.empty())
            error = "Write error";
        return false;
    }
    entry.packed = written_ - entry.offset;
    // An entry without data frames carries a group on only when its predecessor did.
    bool startsGroup = entry.size != 0 && !continues;
    copiedFrom_ = startsGroup || follows ? &reader : nullptr;
    copiedEnd_ = oldOffset + oldPacked;
    entries_.push_back(std::move(entry));
    return true;
}

bool ArchiveWriter::Finish(std::string& error) {
    if (!Drain(true)) {
        error = "Write error";
        return false;
    }
    // What a reader unpacks the directory to is bounded, as the stored form is.
    uint64_t rows = 4;
    for (const Entry& e : entries_)
        rows += kEntryRowBytes + e.name.size();
    if (rows > kMaxDirectoryBytes) {
        error = "Too many entries for one archive";
        return false;
    }
    std::vector<uint8_t> plain = PackDirectory(entries_);
    std::vector<uint8_t> blob;
    if (cipher_) {
        blob.resize(plain.size() + kSealOverhead);
        if (!crypto_->Random(blob.data(), kNonceSize) ||
            !cipher_->Seal(blob.data(), header_.data(), header_.size(), plain.data(), plain.size(),
                           blob.data() + kNonceSize, blob.data() + kNonceSize + plain.size())) {
            error = "Encryption failed";
            return false;
        }
    } else {
        blob.swap(plain);
    }
    if (blob.size() > kMaxDirectoryBytes) {
        error = "Too many entries for one archive";
        return false;
    }
    std::vector<uint8_t> trailer;
    PutU64(trailer, written_);
    PutU64(trailer, blob.size());
    PutU32(trailer, static_cast<uint32_t>(crc32(0, blob.data(), static_cast<uInt>(blob.size()))));
    PutU32(trailer, 0);
    trailer.insert(trailer.end(), kTrailerMagic, kTrailerMagic + 8);
    if (!Put(blob.data(), blob.size()) || !Put(trailer.data(), trailer.size())) {
        error = "Write error";
        return false;
    }
    return true;
}

} // namespace uharc
