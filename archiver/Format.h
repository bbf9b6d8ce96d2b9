#pragma once

// The UHA container: header, entry data in frames, directory, trailer (see FORMAT.md).
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archiver/Crypto.h"
#include "archiver/Streams.h"

struct z_stream_s;

namespace uharc {

constexpr uint32_t kFrameSize = 1u << 20;
constexpr size_t kHeaderSize = 88;
constexpr size_t kTrailerSize = 32;
constexpr size_t kFrameHeaderSize = 9;
constexpr size_t kMaxNameBytes = 4096;
constexpr uint64_t kMaxDirectoryBytes = 512ull << 20;
constexpr uint16_t kFormatVersion = 1;

enum class EntryKind : uint8_t { File = 0, Folder = 1 };

struct Entry {
    std::string name; // UTF-8, components joined by '/'
    EntryKind kind = EntryKind::File;
    uint8_t level = 0;  // deflate level asked for; 0 stores
    uint8_t filter = 0; // delta distance of the multimedia filter; 0 none
    uint32_t attributes = 0;
    uint64_t mtime = 0; // FILETIME, UTC
    uint64_t size = 0;
    uint64_t packed = 0; // bytes of its frames, end frame included
    uint64_t offset = 0;
    uint32_t crc = 0;
};

struct ArchiveSettings {
    char mode = '2';           // the -m switch it was written with
    uint8_t level = 6;         // deflate level, 0 stores
    uint32_t dictionaryKB = 0; // recorded; 0 for -md-
    bool multimedia = false;
};

// Called after each frame with the raw and packed bytes it held; returning false stops the work.
using ProgressFn = std::function<bool(uint64_t rawBytes, uint64_t packedBytes)>;

// Delta distance for data that looks like PCM audio or raw image samples, 0 otherwise.
uint8_t DetectMultimedia(const uint8_t* head, size_t size);

// Method name shown for an entry: "Store", "Deflate-6", "Delta+Deflate-9"...
std::string MethodName(const Entry& entry);

class ArchiveReader {
public:
    enum class Status { Ok, NotArchive, Unsupported, Damaged, NeedPassword, WrongPassword };

    // Reads header, trailer and directory. password may be null.
    Status Open(RandomInput& input, CryptoProvider* crypto, const std::string* password, std::string& error);

    bool Encrypted() const { return encrypted_; }
    const ArchiveSettings& Settings() const { return settings_; }
    const std::vector<Entry>& Entries() const { return entries_; }
    uint64_t ArchiveSize() const { return input_ ? input_->Size() : 0; }

    // Decodes one file entry into out (null: only checked), checking its size and CRC.
    bool Extract(size_t index, OutStream* out, const ProgressFn& progress, std::string& error);

    // Hands each frame of an entry, decrypted but still compressed, to sink (type, raw length, payload).
    using FrameSink = std::function<bool(uint8_t type, uint32_t rawLength, const uint8_t* payload, size_t size)>;
    bool ForEachFrame(size_t index, const FrameSink& sink, std::string& error);

private:
    RandomInput* input_ = nullptr;
    bool encrypted_ = false;
    std::unique_ptr<Cipher> cipher_;
    ArchiveSettings settings_;
    std::vector<Entry> entries_;
    uint64_t dataEnd_ = 0;
    std::vector<uint8_t> frameBuffer_;
    std::vector<uint8_t> payloadBuffer_;
    std::vector<uint8_t> rawBuffer_;
    std::shared_ptr<::z_stream_s> inflater_; // one inflate stream, reset per frame
};

// Compresses frames on worker threads; the writer hands them out and takes them back in order.
class FramePool;
struct FrameJob;
struct InlineDeflater;

class ArchiveWriter {
public:
    // workers: threads that deflate frames; 0 picks one per processor, 1 deflates inline.
    explicit ArchiveWriter(OutStream& out, unsigned workers = 0);
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // Writes the header; with a password the key is derived from a fresh random salt.
    bool Begin(const ArchiveSettings& settings, const std::string* password, CryptoProvider* crypto,
               std::string& error);
    // Reports, as frames reach the output, the entry they belong to and their raw and packed bytes.
    using EntryProgressFn = std::function<void(size_t entry, uint64_t rawBytes, uint64_t packedBytes)>;
    void SetProgress(EntryProgressFn progress) { progress_ = std::move(progress); }
    // Streams one file in; entry carries name, attributes and time; the rest is filled in once
    // its last frame is out (at the latest by Finish).
    bool AddFile(Entry entry, InStream& source, std::string& error);
    bool AddFolder(Entry entry, std::string& error);
    // Copies an entry of another archive without recompressing it.
    bool CopyEntry(ArchiveReader& reader, size_t index, std::string& error);
    // Writes directory and trailer.
    bool Finish(std::string& error);

    const std::vector<Entry>& Entries() const { return entries_; }
    uint64_t BytesWritten() const { return written_; }

private:
    bool Put(const void* data, size_t size);
    bool PutFrame(uint8_t type, uint32_t rawLength, const uint8_t* payload, size_t size);
    std::unique_ptr<FrameJob> NewJob();
    bool Submit(std::unique_ptr<FrameJob> job);
    // Writes finished frames in order; with all, waits for every one.
    bool Drain(bool all);

    OutStream& out_;
    EntryProgressFn progress_;
    bool failed_ = false;
    std::deque<std::unique_ptr<FrameJob>> inFlight_;
    std::vector<std::unique_ptr<FrameJob>> spare_;
    std::unique_ptr<FramePool> pool_; // after inFlight_: stopped before the jobs go
    std::unique_ptr<InlineDeflater> inline_;
    uint64_t written_ = 0;
    ArchiveSettings settings_;
    CryptoProvider* crypto_ = nullptr;
    std::unique_ptr<Cipher> cipher_;
    std::vector<uint8_t> header_;
    std::vector<Entry> entries_;
    std::vector<uint8_t> sealBuffer_;
    unsigned workers_;
};

} // namespace uharc
