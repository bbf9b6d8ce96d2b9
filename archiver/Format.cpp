#include "archiver/Format.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <zlib.h>

namespace uharc {

namespace {

const uint8_t kMagic[8] = {'U', 'H', 'A', 0x1A, 'D', 'R', 'V', 'K'};
const uint8_t kTrailerMagic[8] = {'U', 'H', 'A', 'E', 'N', 'D', 0x1A, 0x01};
const uint8_t kCheckPlain[16] = {};
constexpr uint16_t kFlagEncrypted = 1;
constexpr uint8_t kFrameEnd = 0, kFrameStored = 1, kFrameDeflate = 2;
constexpr size_t kEntryFixedBytes = 46;
constexpr size_t kSealOverhead = kNonceSize + kTagSize;
// Largest payload a frame may carry: deflate is only kept when it is smaller than the input.
constexpr uint32_t kMaxPayload = kFrameSize;

void FrameAad(uint8_t* aad, uint64_t frameOffset, uint8_t type, uint32_t rawLength) {
    for (int i = 0; i < 8; ++i)
        aad[i] = static_cast<uint8_t>(frameOffset >> (8 * i));
    aad[8] = type;
    for (int i = 0; i < 4; ++i)
        aad[9 + i] = static_cast<uint8_t>(rawLength >> (8 * i));
}

void DeltaEncode(uint8_t* data, size_t size, uint8_t* ring, uint8_t distance, size_t& pos) {
    for (size_t i = 0; i < size; ++i) {
        uint8_t x = data[i];
        data[i] = static_cast<uint8_t>(x - ring[pos]);
        ring[pos] = x;
        pos = (pos + 1) % distance;
    }
}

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
    int rc = inflate(&z, Z_FINISH);
    return rc == Z_STREAM_END && z.avail_out == 0 && z.avail_in == 0;
}

void SerializeEntry(std::vector<uint8_t>& out, const Entry& e) {
    PutU16(out, static_cast<uint16_t>(e.name.size()));
    out.insert(out.end(), e.name.begin(), e.name.end());
    PutU8(out, static_cast<uint8_t>(e.kind));
    PutU8(out, e.level);
    PutU8(out, e.filter);
    PutU8(out, 0);
    PutU32(out, e.attributes);
    PutU64(out, e.mtime);
    PutU64(out, e.size);
    PutU64(out, e.packed);
    PutU64(out, e.offset);
    PutU32(out, e.crc);
}

} // namespace

uint8_t DetectMultimedia(const uint8_t* head, size_t size) {
    // PCM WAVE: the delta runs over whole sample frames (all channels).
    if (size >= 36 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0 &&
        std::memcmp(head + 12, "fmt ", 4) == 0) {
        uint16_t format = static_cast<uint16_t>(GetLE(head + 20, 2));
        uint16_t blockAlign = static_cast<uint16_t>(GetLE(head + 32, 2));
        uint16_t bits = static_cast<uint16_t>(GetLE(head + 34, 2));
        if ((format == 1 || format == 0xFFFE) && (bits == 8 || bits == 16 || bits == 24) && blockAlign >= 1 &&
            blockAlign <= 16)
            return static_cast<uint8_t>(blockAlign);
    }
    // Uncompressed BMP of 24 or 32 bits: the delta runs over whole pixels.
    if (size >= 34 && head[0] == 'B' && head[1] == 'M') {
        uint16_t bits = static_cast<uint16_t>(GetLE(head + 28, 2));
        uint32_t compression = static_cast<uint32_t>(GetLE(head + 30, 4));
        if ((bits == 24 || bits == 32) && (compression == 0 || compression == 3))
            return static_cast<uint8_t>(bits / 8);
    }
    // Binary PGM and PPM.
    if (size >= 3 && head[0] == 'P' && (head[1] == '5' || head[1] == '6') &&
        (head[2] == '\n' || head[2] == ' ' || head[2] == '\r' || head[2] == '\t'))
        return head[1] == '5' ? 1 : 3;
    return 0;
}

std::string MethodName(const Entry& entry) {
    std::string name = entry.level == 0 ? "Store" : "Deflate-" + std::to_string(entry.level);
    return entry.filter ? "Delta+" + name : name;
}

// ---------------------------------------------------------------------------------------------
// Reader

ArchiveReader::Status ArchiveReader::Open(RandomInput& input, CryptoProvider* crypto, const std::string* password,
                                          std::string& error) {
    input_ = &input;
    entries_.clear();
    uint64_t size = input.Size();
    uint8_t header[kHeaderSize];
    if (size < kHeaderSize + kTrailerSize || !input.ReadAt(0, header, kHeaderSize) ||
        std::memcmp(header, kMagic, 8) != 0) {
        error = "Not a UHA archive";
        return Status::NotArchive;
    }
    uint16_t version = static_cast<uint16_t>(GetLE(header + 8, 2));
    uint16_t flags = static_cast<uint16_t>(GetLE(header + 10, 2));
    if (version != kFormatVersion || (flags & ~kFlagEncrypted) != 0) {
        error = "Archive format version " + std::to_string(version) + " is not supported";
        return Status::Unsupported;
    }
    settings_.dictionaryKB = static_cast<uint32_t>(GetLE(header + 12, 4));
    settings_.mode = static_cast<char>(header[16]);
    settings_.level = header[17];
    settings_.multimedia = header[18] != 0;
    encrypted_ = (flags & kFlagEncrypted) != 0;
    if (encrypted_) {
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
    }
    uint8_t trailer[kTrailerSize];
    if (!input.ReadAt(size - kTrailerSize, trailer, kTrailerSize) || std::memcmp(trailer + 24, kTrailerMagic, 8) != 0) {
        error = "Archive is damaged or incomplete (no directory)";
        return Status::Damaged;
    }
    uint64_t dirOffset = GetLE(trailer, 8);
    uint64_t dirSize = GetLE(trailer + 8, 8);
    uint32_t dirCrc = static_cast<uint32_t>(GetLE(trailer + 16, 4));
    if (dirOffset < kHeaderSize || dirSize > kMaxDirectoryBytes || dirSize < 4 || dirOffset > size - kTrailerSize ||
        dirSize != size - kTrailerSize - dirOffset) {
        error = "Archive is damaged (bad directory position)";
        return Status::Damaged;
    }
    std::vector<uint8_t> blob(static_cast<size_t>(dirSize));
    if (!input.ReadAt(dirOffset, blob.data(), blob.size()) ||
        crc32(0, blob.data(), static_cast<uInt>(blob.size())) != dirCrc) {
        error = "Archive is damaged (directory CRC error)";
        return Status::Damaged;
    }
    std::vector<uint8_t> plain;
    if (encrypted_) {
        if (blob.size() < kSealOverhead + 4) {
            error = "Archive is damaged (directory too short)";
            return Status::Damaged;
        }
        size_t n = blob.size() - kSealOverhead;
        plain.resize(n);
        if (!cipher_->Open(blob.data(), header, kHeaderSize, blob.data() + kNonceSize, n, plain.data(),
                           blob.data() + kNonceSize + n)) {
            error = "Archive is damaged (directory fails authentication)";
            return Status::Damaged;
        }
    } else {
        plain.swap(blob);
    }
    ByteReader r(plain.data(), plain.size());
    uint64_t count = r.Take(4);
    if (count > plain.size() / kEntryFixedBytes) {
        error = "Archive is damaged (bad entry count)";
        return Status::Damaged;
    }
    entries_.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
        Entry e;
        size_t nameLength = static_cast<size_t>(r.Take(2));
        e.name = r.TakeString(nameLength);
        uint8_t kind = static_cast<uint8_t>(r.Take(1));
        e.level = static_cast<uint8_t>(r.Take(1));
        e.filter = static_cast<uint8_t>(r.Take(1));
        r.Take(1);
        e.attributes = static_cast<uint32_t>(r.Take(4));
        e.mtime = r.Take(8);
        e.size = r.Take(8);
        e.packed = r.Take(8);
        e.offset = r.Take(8);
        e.crc = static_cast<uint32_t>(r.Take(4));
        if (r.Failed() || nameLength == 0 || nameLength > kMaxNameBytes || kind > 1 || e.level > 9 || e.filter > 16 ||
            e.offset < kHeaderSize || e.offset > dirOffset || e.packed > dirOffset - e.offset ||
            (kind == 1 && (e.size != 0 || e.packed != 0))) {
            error = "Archive is damaged (bad directory entry)";
            entries_.clear();
            return Status::Damaged;
        }
        e.kind = static_cast<EntryKind>(kind);
        entries_.push_back(std::move(e));
    }
    if (r.Remaining() != 0) {
        error = "Archive is damaged (directory has trailing bytes)";
        entries_.clear();
        return Status::Damaged;
    }
    dataEnd_ = dirOffset;
    return Status::Ok;
}

bool ArchiveReader::ForEachFrame(size_t index, const FrameSink& sink, std::string& error) {
    const Entry& e = entries_.at(index);
    if (e.kind != EntryKind::File)
        return true;
    uint64_t pos = e.offset;
    uint64_t end = e.offset + e.packed;
    uint64_t raw = 0;
    size_t overhead = encrypted_ ? kSealOverhead : 0;
    for (;;) {
        uint8_t fh[kFrameHeaderSize];
        if (end - pos < kFrameHeaderSize || !input_->ReadAt(pos, fh, kFrameHeaderSize)) {
            error = "Archive is damaged (truncated entry)";
            return false;
        }
        uint64_t frameOffset = pos;
        pos += kFrameHeaderSize;
        uint8_t type = fh[0];
        uint32_t rawLength = static_cast<uint32_t>(GetLE(fh + 1, 4));
        uint32_t dataLength = static_cast<uint32_t>(GetLE(fh + 5, 4));
        if (type == kFrameEnd) {
            if (rawLength != 0 || dataLength != 0 || pos != end || raw != e.size) {
                error = "Archive is damaged (entry length mismatch)";
                return false;
            }
            return true;
        }
        if ((type != kFrameStored && type != kFrameDeflate) || rawLength == 0 || rawLength > kFrameSize ||
            rawLength > e.size - raw || dataLength <= overhead || dataLength - overhead > kMaxPayload ||
            dataLength > end - pos || (type == kFrameStored && dataLength - overhead != rawLength)) {
            error = "Archive is damaged (bad frame)";
            return false;
        }
        // Buffers grow to the largest frame seen, never beyond the frame limits checked above.
        if (frameBuffer_.size() < dataLength)
            frameBuffer_.resize(dataLength);
        if (payloadBuffer_.size() < dataLength)
            payloadBuffer_.resize(dataLength);
        if (!input_->ReadAt(pos, frameBuffer_.data(), dataLength)) {
            error = "Archive is damaged (truncated entry)";
            return false;
        }
        pos += dataLength;
        const uint8_t* payload = frameBuffer_.data();
        size_t payloadSize = dataLength;
        if (encrypted_) {
            uint8_t aad[13];
            FrameAad(aad, frameOffset, type, rawLength);
            payloadSize = dataLength - kSealOverhead;
            if (!cipher_->Open(frameBuffer_.data(), aad, sizeof aad, frameBuffer_.data() + kNonceSize, payloadSize,
                               payloadBuffer_.data(), frameBuffer_.data() + kNonceSize + payloadSize)) {
                error = "Archive is damaged (data fails authentication)";
                return false;
            }
            payload = payloadBuffer_.data();
        }
        raw += rawLength;
        if (!sink(type, rawLength, payload, payloadSize)) {
            if (error.empty())
                error = "Stopped";
            return false;
        }
    }
}

bool ArchiveReader::Extract(size_t index, OutStream* out, const ProgressFn& progress, std::string& error) {
    const Entry& e = entries_.at(index);
    std::vector<uint8_t>& rawBuffer = rawBuffer_;
    uint8_t ring[16] = {};
    size_t ringPos = 0;
    uint32_t crc = 0;
    bool ok = ForEachFrame(
        index,
        [&](uint8_t type, uint32_t rawLength, const uint8_t* payload, size_t size) {
            const uint8_t* data = payload;
            if (rawBuffer.size() < rawLength)
                rawBuffer.resize(rawLength);
            if (type == kFrameDeflate) {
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
                if (!Inflate(*inflater_, payload, size, rawBuffer.data(), rawLength)) {
                    error = "Archive is damaged (bad compressed data)";
                    return false;
                }
                data = rawBuffer.data();
            }
            if (e.filter) {
                if (data != rawBuffer.data())
                    std::memcpy(rawBuffer.data(), data, rawLength);
                DeltaDecode(rawBuffer.data(), rawLength, ring, e.filter, ringPos);
                data = rawBuffer.data();
            }
            crc = static_cast<uint32_t>(crc32(crc, data, rawLength));
            if (out && !out->Write(data, rawLength)) {
                error = "Write error";
                return false;
            }
            if (progress && !progress(rawLength, size + kFrameHeaderSize)) {
                error = "Stopped";
                return false;
            }
            return true;
        },
        error);
    if (!ok)
        return false;
    if (crc != e.crc) {
        error = "CRC error";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Writer

// A block that is not cleared when made: only the pages a frame touches cost memory.
struct FrameBuffer {
    std::unique_ptr<uint8_t[]> bytes;
    size_t capacity = 0;
    void Reserve(size_t size) {
        if (capacity < size) {
            bytes.reset(new uint8_t[size]);
            capacity = size;
        }
    }
    uint8_t* data() { return bytes.get(); }
};

struct FrameJob {
    FrameBuffer data;   // raw bytes (filtered)
    FrameBuffer packed; // deflated bytes when type is kFrameDeflate
    size_t rawLength = 0;
    size_t packedLength = 0;
    uint8_t type = kFrameStored;
    size_t entry = 0;
    bool first = false; // first frame of its entry
    bool done = false;
};

namespace {

// Deflates into job->packed; keeps the frame stored when that does not make it smaller.
void Compress(z_stream& z, FrameJob& job) {
    job.type = kFrameStored;
    if (job.rawLength < 2)
        return;
    job.packed.Reserve(job.rawLength);
    deflateReset(&z);
    z.next_in = job.data.data();
    z.avail_in = static_cast<uInt>(job.rawLength);
    z.next_out = job.packed.data();
    z.avail_out = static_cast<uInt>(job.rawLength - 1);
    if (deflate(&z, Z_FINISH) == Z_STREAM_END) {
        job.type = kFrameDeflate;
        job.packedLength = job.rawLength - 1 - z.avail_out;
    }
}

} // namespace

struct InlineDeflater {
    explicit InlineDeflater(int level) {
        ready = deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~InlineDeflater() {
        if (ready)
            deflateEnd(&z);
    }
    InlineDeflater(const InlineDeflater&) = delete;
    InlineDeflater& operator=(const InlineDeflater&) = delete;
    z_stream z{};
    bool ready = false;
};

class FramePool {
public:
    FramePool(int level, unsigned threads) : level_(level) {
        for (unsigned i = 0; i < threads; ++i)
            threads_.emplace_back([this] { Work(); });
    }
    ~FramePool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            queue_.clear();
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    void Submit(FrameJob* job) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(job);
        }
        wake_.notify_one();
    }
    void WaitFor(FrameJob* job) {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [job] { return job->done; });
    }
    bool IsDone(FrameJob* job) {
        std::lock_guard<std::mutex> lock(mutex_);
        return job->done;
    }

private:
    void Work() {
        z_stream z{};
        bool ready = deflateInit2(&z, level_, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        for (;;) {
            FrameJob* job = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
                if (stop_)
                    break;
                job = queue_.front();
                queue_.pop_front();
            }
            if (ready)
                Compress(z, *job);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                job->done = true;
            }
            done_.notify_all();
        }
        if (ready)
            deflateEnd(&z);
    }

    int level_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<FrameJob*> queue_;
    std::vector<std::thread> threads_;
    bool stop_ = false;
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
    PutU8(fields, settings.level);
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
    if (settings_.level > 0 && workers_ > 1)
        pool_ = std::make_unique<FramePool>(settings_.level, workers_);
    if (!Put(header_.data(), header_.size())) {
        error = "Write error";
        return false;
    }
    return true;
}

bool ArchiveWriter::PutFrame(uint8_t type, uint32_t rawLength, const uint8_t* payload, size_t size) {
    uint8_t fh[kFrameHeaderSize];
    fh[0] = type;
    size_t dataLength = type == kFrameEnd ? 0 : size + (cipher_ ? kSealOverhead : 0);
    for (int i = 0; i < 4; ++i) {
        fh[1 + i] = static_cast<uint8_t>(rawLength >> (8 * i));
        fh[5 + i] = static_cast<uint8_t>(dataLength >> (8 * i));
    }
    uint64_t frameOffset = written_;
    if (!Put(fh, sizeof fh))
        return false;
    if (type == kFrameEnd)
        return true;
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
    return job;
}

bool ArchiveWriter::Submit(std::unique_ptr<FrameJob> job) {
    FrameJob* raw = job.get();
    bool compress = job->type != kFrameEnd && settings_.level > 0;
    if (compress && pool_) {
        inFlight_.push_back(std::move(job));
        pool_->Submit(raw);
    } else {
        if (compress) {
            // One worker: deflate right here, with one stream for the whole archive.
            if (!inline_)
                inline_ = std::make_unique<InlineDeflater>(settings_.level);
            if (inline_->ready)
                Compress(inline_->z, *raw);
        }
        raw->done = true;
        inFlight_.push_back(std::move(job));
    }
    // Keep a bounded number of frames in memory.
    return Drain(false);
}

bool ArchiveWriter::Drain(bool all) {
    // Enough frames ahead that the workers keep busy while small files are opened one by one.
    size_t limit = all ? 0 : 8 * static_cast<size_t>(workers_);
    while (!inFlight_.empty()) {
        FrameJob* job = inFlight_.front().get();
        bool ready = !pool_ || pool_->IsDone(job);
        if (!ready) {
            if (inFlight_.size() <= limit)
                return !failed_;
            pool_->WaitFor(job);
        }
        Entry& entry = entries_[job->entry];
        if (job->first)
            entry.offset = written_;
        uint64_t before = written_;
        const uint8_t* payload = job->type == kFrameDeflate ? job->packed.data() : job->data.data();
        size_t payloadSize = job->type == kFrameDeflate ? job->packedLength : job->rawLength;
        if (!failed_ && !PutFrame(job->type, static_cast<uint32_t>(job->rawLength), payload, payloadSize))
            failed_ = true;
        if (job->type == kFrameEnd)
            entry.packed = written_ - entry.offset;
        if (progress_ && !failed_)
            progress_(job->entry, job->rawLength, written_ - before);
        spare_.push_back(std::move(inFlight_.front()));
        inFlight_.pop_front();
    }
    return !failed_;
}

bool ArchiveWriter::AddFile(Entry entry, InStream& source, std::string& error) {
    entry.kind = EntryKind::File;
    entry.level = settings_.level;
    entry.filter = 0;
    entry.offset = written_;
    entry.size = 0;
    entry.packed = 0;
    size_t index = entries_.size();
    entries_.push_back(std::move(entry));
    uint32_t crc = 0;
    uint8_t ring[16] = {};
    size_t ringPos = 0;
    bool first = true;
    for (;;) {
        std::unique_ptr<FrameJob> job = NewJob();
        job->data.Reserve(kFrameSize);
        size_t n = 0;
        while (n < kFrameSize) {
            size_t got = source.Read(job->data.data() + n, kFrameSize - n);
            if (got == 0)
                break;
            n += got;
        }
        if (source.Failed()) {
            error = "Read error";
            return false;
        }
        if (n == 0) {
            spare_.push_back(std::move(job));
            break;
        }
        crc = static_cast<uint32_t>(crc32(crc, job->data.data(), static_cast<uInt>(n)));
        if (first && settings_.multimedia && settings_.level > 0) // a filter only pays before compression
            entries_[index].filter = DetectMultimedia(job->data.data(), n);
        uint8_t filter = entries_[index].filter;
        if (filter)
            DeltaEncode(job->data.data(), n, ring, filter, ringPos);
        job->rawLength = n;
        job->entry = index;
        job->first = first;
        first = false;
        entries_[index].size += n;
        if (!Submit(std::move(job))) {
            error = "Write error";
            return false;
        }
    }
    entries_[index].crc = crc;
    std::unique_ptr<FrameJob> end = NewJob();
    end->type = kFrameEnd;
    end->entry = index;
    end->first = first;
    if (!Submit(std::move(end))) {
        error = "Write error";
        return false;
    }
    return true;
}

bool ArchiveWriter::AddFolder(Entry entry, std::string&) {
    entry.kind = EntryKind::Folder;
    entry.level = 0;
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
    Entry entry = reader.Entries().at(index);
    if (entry.kind == EntryKind::Folder)
        return AddFolder(entry, error);
    entry.offset = written_;
    bool writeFailed = false;
    bool ok = reader.ForEachFrame(
        index,
        [&](uint8_t type, uint32_t rawLength, const uint8_t* payload, size_t size) {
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
    entries_.push_back(std::move(entry));
    return true;
}

bool ArchiveWriter::Finish(std::string& error) {
    if (!Drain(true)) {
        error = "Write error";
        return false;
    }
    std::vector<uint8_t> plain;
    PutU32(plain, static_cast<uint32_t>(entries_.size()));
    for (const Entry& e : entries_)
        SerializeEntry(plain, e);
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
