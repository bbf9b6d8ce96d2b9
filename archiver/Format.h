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
// Version 2 adds the header CRC, version 3 the ALZ codec, version 4 solid groups of frames,
// version 5 the packed directory; versions 1 to 4 are still read.
constexpr uint16_t kFormatVersion = 5;
// The method of an archive and its entries, recorded where older versions kept the deflate
// level: 0 stores, 1-9 deflate at that level, 11-13 ALZ at effort 1-3 (version 3 on), 20 PPM,
// 21 LZP and 22 PPM with a model of its own size (version 4 on).
constexpr uint8_t kMethodAlz = 10;
inline bool IsAlzMethod(uint8_t method) { return method > kMethodAlz && method <= kMethodAlz + 3; }
// PPM and LZP (version 4 on). Method 20 gives PPM a model of the window's size; 22, written now,
// a model of its own (PpmModelBytes), a higher order and bitstream 2.
constexpr uint8_t kMethodPpm = 20, kMethodLzp = 21, kMethodPpm2 = 22;
inline bool IsPpmMethod(uint8_t method) { return method == kMethodPpm || method == kMethodPpm2; }
// What -mx (method 22) writes for an entry that is an x86 program: ALZ at effort 3.
constexpr uint8_t kMethodProgramsInPpm = kMethodAlz + 3;
// The PPM coder's bitstream of a PPM method (see MakePpmEncoder).
inline int PpmVersionOf(uint8_t method) { return method == kMethodPpm2 ? 2 : 1; }
// Methods whose frames may form solid groups (version 4 on).
inline bool IsSolidMethod(uint8_t method) {
    return IsAlzMethod(method) || IsPpmMethod(method) || method == kMethodLzp;
}
// Windows of solid groups: 1 MiB to 32 MiB, recorded per entry as a power of two.
constexpr uint8_t kMinWindowLog = 20, kMaxWindowLog = 25;
// The window for a dictionary of -md (in KB): the largest power of two not above it, within the
// limits; 0 (frames stand alone) for -md-.
uint8_t WindowLogFor(uint32_t dictionaryKB);
// Raw bytes after which a solid group ends and the next begins on another worker: half of what
// is expected, within 2 x window (at least 8 MiB) and 2 x window or 32 MiB, whichever is more.
// Fewer, larger groups pack tighter; two keep two cores busy.
uint64_t GroupBytesFor(uint8_t windowLog, uint64_t expected);
// The model of a PPM method's coder for entries of this window byte (0: frames alone).
uint32_t PpmModelBytes(uint8_t method, uint8_t windowLog);

enum class EntryKind : uint8_t { File = 0, Folder = 1 };

// An entry's filter: 1 to 16 is the multimedia delta's distance; this one the x86 call/jump
// transform (version 4 on).
constexpr uint8_t kFilterX86 = 0x80;

struct Entry {
    std::string name; // UTF-8, components joined by '/'
    EntryKind kind = EntryKind::File;
    uint8_t method = 0; // asked for: 0 stores, 1-9 deflate level, 11-13 ALZ effort + 10, 20 PPM, 21 LZP
    uint8_t filter = 0; // delta distance of the multimedia filter, kFilterX86, or 0 for none
    uint8_t window = 0; // solid entries: log2 of their groups' window; 0 when each frame stands alone
    uint32_t attributes = 0;
    uint64_t mtime = 0; // FILETIME, UTC
    uint64_t size = 0;
    uint64_t packed = 0; // bytes of its frames, end frame included
    uint64_t offset = 0;
    uint32_t crc = 0;
};

struct ArchiveSettings {
    char mode = '2';           // the -m switch it was written with
    uint8_t method = 6;        // 0 stores, 1-9 deflate level, 11-13 ALZ effort + 10, 20 PPM, 21 LZP
    uint32_t dictionaryKB = 0; // recorded; 0 for -md-
    bool multimedia = false;
};

// Called after each frame with the raw and packed bytes it held; returning false stops the work.
using ProgressFn = std::function<bool(uint64_t rawBytes, uint64_t packedBytes)>;

// Delta distance for data that looks like PCM audio or raw image samples, 0 otherwise.
uint8_t DetectMultimedia(const uint8_t* head, size_t size);

// Method name shown for an entry: "Store", "Deflate-6", "Delta+Deflate-9"...
std::string MethodName(const Entry& entry);

class DirectoryCursor;

class ArchiveReader {
public:
    enum class Status { Ok, NotArchive, Unsupported, Damaged, NeedPassword, WrongPassword };
    // Keep: the directory stays in memory in its stored form (4 bytes more per entry), for t, x
    // and updates. Stream: a plain directory is checked block by block and not kept; entries
    // are then read again with ForEachEntry (a listing).
    enum class Directory { Keep, Stream };

    // Reads header, trailer and directory and checks them. password may be null.
    Status Open(RandomInput& input, CryptoProvider* crypto, const std::string* password, std::string& error,
                Directory directory = Directory::Keep);

    bool Encrypted() const { return encrypted_; }
    uint16_t Version() const { return version_; }
    const ArchiveSettings& Settings() const { return settings_; }
    uint64_t ArchiveSize() const { return input_ ? input_->Size() : 0; }
    // Entries of a kept directory.
    size_t EntryCount() const { return shared_ ? shared_->EntryCount() : entryStarts_.size(); }
    Entry EntryAt(size_t index) const;

    // Visits every entry in directory order; a directory that was not kept is read again.
    using EntryVisitor = std::function<bool(const Entry&)>;
    bool ForEachEntry(const EntryVisitor& visit, std::string& error);

    // Reads the frame headers of every file entry: each chain must carry exactly the entry's
    // size and end where its packed bytes do. Run before anything is written.
    bool CheckFrames(std::string& error);

    // A reader of the same archive for another thread: frames' state and buffers of its own, the
    // kept directory this one's (which must outlive it). Null for an encrypted archive, whose
    // cipher is not shared, or a directory not kept.
    std::unique_ptr<ArchiveReader> DecodingTwin() const;

    // Decodes one file entry into out (null: only checked), checking its size and CRC.
    bool Extract(size_t index, OutStream* out, const ProgressFn& progress, std::string& error);

    // Hands each frame of an entry, decrypted but still compressed, to sink (type, raw length, payload).
    using FrameSink = std::function<bool(uint8_t type, uint32_t rawLength, const uint8_t* payload, size_t size)>;
    bool ForEachFrame(size_t index, const FrameSink& sink, std::string& error);

private:
    Status ReadHeader(uint8_t* header, std::string& error);
    Status UnlockKey(const uint8_t* header, CryptoProvider* crypto, const std::string* password, std::string& error);
    Status ReadTrailer(std::string& error);
    Status ReadDirectory(const uint8_t* header, Directory directory, std::string& error);
    bool CheckEntries(DirectoryCursor& cursor, bool keep, std::string& error);
    std::unique_ptr<DirectoryCursor> PackedCursor(const uint8_t* data, size_t size, std::string& error);
    Status CheckPackedListing(const uint8_t* data, size_t size, std::string& error);
    bool UnpackRows(std::function<bool(uint64_t, uint8_t*, size_t)> fetch, uint64_t size, std::string& error);

    RandomInput* input_ = nullptr;
    bool encrypted_ = false;
    uint16_t version_ = 0;
    std::unique_ptr<Cipher> cipher_;
    ArchiveSettings settings_;
    uint64_t dataEnd_ = 0; // where the directory begins
    uint64_t directorySize_ = 0;
    uint32_t directoryCrc_ = 0;
    // A kept directory: its plain bytes and where each entry begins in them.
    std::vector<uint8_t> directory_;
    size_t directoryStart_ = 0; // the entry count's position in directory_
    std::vector<uint32_t> entryStarts_;
    bool kept_ = false;
    const ArchiveReader* shared_ = nullptr; // a twin's: the reader whose directory it reads
    std::vector<uint8_t> frameBuffer_;
    std::vector<uint8_t> payloadBuffer_;
    // The data area read ahead in blocks: small entries' frames lie one after another, and a
    // read of its own for each would cost a system call per entry.
    std::vector<uint8_t> ahead_;
    uint64_t aheadStart_ = 0;
    bool ReadData(uint64_t at, uint8_t* out, size_t size);
    std::vector<uint8_t> rawBuffer_;
    std::shared_ptr<::z_stream_s> inflater_; // one inflate stream, reset per frame

    // The solid group being decoded: frames must come in the archive's order.
    struct Group;
    std::unique_ptr<Group> group_;
    struct FrameRef;
    bool ReadFrame(uint64_t& pos, uint64_t end, FrameRef& frame, std::string& error);
    bool DecodeFrame(const Entry& e, const FrameRef& frame, const uint8_t*& data, std::string& error);
    bool CatchUp(size_t index, std::string& error);
    static bool CheckedPayload(uint8_t type, const FrameRef& frame);
    bool WalkFrames(const Entry& e, uint64_t from, const std::function<bool(const FrameRef&)>& sink, std::string& error);
    bool ContinuesGroup(const Entry& e);
    uint8_t FirstFrameType(const Entry& e);
    void PassEndFrame(const Entry& e);

public:
    ArchiveReader();
    ~ArchiveReader();
    ArchiveReader(ArchiveReader&&) noexcept;
    ArchiveReader& operator=(ArchiveReader&&) noexcept;
    // Whether an entry's first frame continues a solid group begun before it.
    bool ContinuesGroup(size_t index);
    // The type byte of an entry's first frame; 0 for folders and empty files.
    uint8_t FirstFrameType(size_t index);
};

// Compresses frames on worker threads; the writer hands them out and takes them back in order.
class FramePool;
struct FrameJob;
class FrameCoder;
struct OpenFile;

// What a coder throws (the memory for a model) reaches the caller of AddFile, CopyEntry or Finish,
// on whichever thread the frame was coded.
class ArchiveWriter {
public:
    // workers: threads that code frames; 0 picks one per processor, 1 codes inline.
    explicit ArchiveWriter(OutStream& out, unsigned workers = 0);
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // The bytes the files to come will hold, if known: it sets the size of solid groups.
    void SetExpectedBytes(uint64_t bytes) { expected_ = bytes; }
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
    void BeginFile(Entry entry, OpenFile& file);
    uint8_t* FrameRoom(OpenFile& file, size_t& room);
    bool FeedFile(OpenFile& file, const uint8_t* data, size_t size, std::string& error);
    bool EndFile(OpenFile& file, std::string& error);
    bool SubmitData(OpenFile& file, std::string& error);
    uint8_t StoredType(const Entry& e) const;
    void TrackGroup(const Entry& e, uint8_t type);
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
    std::unique_ptr<FrameCoder> inline_; // the coder when there is one worker
    uint64_t written_ = 0;
    ArchiveSettings settings_;
    CryptoProvider* crypto_ = nullptr;
    std::unique_ptr<Cipher> cipher_;
    std::vector<uint8_t> header_;
    std::vector<Entry> entries_;
    std::vector<uint8_t> sealBuffer_;
    unsigned workers_;
    // Solid groups: frames are numbered into groups of about groupLimit_ raw bytes.
    bool solid_ = false;
    uint8_t windowLog_ = 0;
    uint64_t group_ = 0;
    uint64_t groupBytes_ = 0;
    uint64_t groupLimit_ = 0;
    uint8_t groupMethod_ = 0;
    uint64_t expected_ = 0;
    uint64_t inFlightBytes_ = 0;
    size_t nextWorker_ = 0;
    // The old entry last copied whole, so that the next one of its group may follow it unchanged.
    const ArchiveReader* copiedFrom_ = nullptr;
    uint64_t copiedEnd_ = 0;
    // The solid group a reader of the frames written so far has in hand.
    struct {
        bool live = false;
        uint8_t method = 0;
        uint8_t window = 0;
    } live_;
};

} // namespace uharc
