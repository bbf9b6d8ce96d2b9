#pragma once

// The catalogue of the open archive, read from the archiver's detailed listing ("l -d2").
//
// Listing lines, numbered from 1: 1-5 banner; 6 "Processing ..." (or the archiver's "ERROR:"
// line); 7 skipped; 8 an "ERROR:" line when the archive could not be read; 9 skipped; from 10 on
// pairs of a name line and a details line (size, date, time, a fourth word, CRC, ...) until a name
// line holding 52 dashes in a row; one line later the totals line (packed size, a second word,
// the compression type in one leading and two trailing characters, ..., the ratio).
//
// Entries are kept compactly (one text pool, folders shared): a catalogue of a million entries
// must fit in memory comfortably. Read them through the accessors, or whole through Entry.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct TUhaRecord {
    std::wstring Name;     // what follows the last backslash (or colon) of the trimmed name line
    std::wstring Path;     // up to and including that backslash; empty at the archive's root
    std::wstring Date;     // DD-MMM-YYYY as written
    std::wstring Time;     // HH:MM:SS as written
    std::wstring SizeText; // the size word as written
    std::wstring CRC;
    std::int64_t Size = 0;
};

// Turns one line of 8-bit listing text into wide text (the Windows half decodes the system code
// page; the default widens each byte).
using LineDecoder = std::function<void(std::string_view bytes, std::wstring& text)>;

// Why a listing did not load, where the caller acts on it rather than on an error already shown.
enum class TListingProblem { None, PasswordRequested, NoListing };

class TListaUHA {
public:
    // Discards the entry list, if any, and makes a new empty one. Until then the catalogue has no
    // entry list: Count is 0 and AddEntry does nothing.
    void Init();
    // Empties the entry list and the totals. Run before each load.
    void Clear();

    // Reads the listing file (system code page) into the catalogue, without emptying it first.
    // False on any failure; the archiver's own error line (line 6 or 8) is shown in an error box,
    // except, when problem is given, its request for a password, which only sets problem there,
    // as does a file too short to hold a listing's header. Entries added before a failure stay until Clear. Defined in
    // ListaUHA_win.cpp.
    bool LoadListing(const std::wstring& fileName, TListingProblem* problem = nullptr);
    // The same over listing text already in memory; the archiver's error line, when the listing
    // holds one, goes to archiverError instead of a box.
    bool LoadListingText(std::string_view bytes, std::wstring* archiverError = nullptr, const LineDecoder& decode = {});

    // One entry from a name line and a details line; false (nothing added) when the details line
    // has fewer than five words or its size is not a decimal number.
    bool AddEntry(std::wstring_view nameLine, std::wstring_view detailsLine);

    std::size_t Count() const { return records_.size(); }
    std::int64_t PackedSize() const { return packedSize_; }
    std::int64_t UnpackedSize() const { return unpackedSize_; }
    const std::wstring& Ratio() const { return ratio_; }
    const std::wstring& CompressionType() const { return compressionType_; }

    TUhaRecord Entry(std::size_t index) const;
    std::wstring_view Name(std::size_t index) const;
    std::wstring_view Path(std::size_t index) const { return folders_[records_[index].folder]; }
    std::wstring_view SizeText(std::size_t index) const;
    std::wstring_view Date(std::size_t index) const;
    std::wstring_view Time(std::size_t index) const;
    std::wstring_view CRC(std::size_t index) const;
    std::int64_t Size(std::size_t index) const { return records_[index].size; }

    // Entries share their Path: FolderIndex names it in the folder table (index 0 is the root, "").
    std::uint32_t FolderIndex(std::size_t index) const { return records_[index].folder; }
    std::size_t FolderCount() const { return folders_.size(); }
    const std::wstring& Folder(std::uint32_t folder) const { return folders_[folder]; }

    // Makes room for a listing of that many bytes, so that a large load does not copy as it grows.
    void ReserveForListing(std::uint64_t listingBytes);
    // Frees spare capacity after a load, when there is much of it.
    void Compact();

private:
    friend class TListingReader;
    struct Record {
        std::int64_t size;
        std::uint32_t folder;
        std::uint32_t text; // pool offset: name, size text, date, time, CRC, back to back
        std::uint16_t sizeLength, dateLength, timeLength, crcLength;
    };
    static_assert(sizeof(Record) == 24, "a catalogue entry's fixed part stays small");
    std::size_t TextEnd(std::size_t index) const;
    std::uint32_t InternFolder(std::wstring_view folder);
    void ResetTotals();

    bool exists_ = false;
    std::vector<Record> records_;
    std::wstring pool_;
    std::vector<std::wstring> folders_;
    struct FolderHash {
        using is_transparent = void;
        std::size_t operator()(std::wstring_view text) const { return std::hash<std::wstring_view>()(text); }
    };
    std::unordered_map<std::wstring, std::uint32_t, FolderHash, std::equal_to<>> folderIndex_;
    std::uint32_t lastFolder_ = 0;
    std::vector<std::wstring_view> words_; // scratch for AddEntry
    std::int64_t packedSize_ = 0;
    std::int64_t unpackedSize_ = 0;
    std::int64_t runningSize_ = 0; // sum of Size over the entries
    bool sizeOverflow_ = false;
    std::wstring ratio_;
    std::wstring compressionType_;
};

// Reads a listing one line at a time into a catalogue.
class TListingReader {
public:
    explicit TListingReader(TListaUHA& list) : list_(list) {}
    // Takes the next line (without its line end); false once no more lines are wanted.
    bool AddLine(std::wstring_view line);
    // True when the listing was read whole (totals included) and its sizes add up.
    bool Finish();
    // Line 6 or 8 of the listing when it is the archiver's error message; empty otherwise.
    const std::wstring& ArchiverError() const { return archiverError_; }
    // The error is the archiver asking for the archive's password.
    bool PasswordRequested() const { return passwordRequested_; }
    // Fewer lines came than a listing's header holds (the archiver ran, but gave no listing).
    bool HeaderIncomplete() const { return lineNumber_ < 8; }

private:
    enum class State { Header, Name, Details, AfterDashes, Totals, Done, Failed };
    bool Fail();

    TListaUHA& list_;
    State state_ = State::Header;
    std::size_t lineNumber_ = 0;
    std::wstring nameLine_;
    std::wstring archiverError_;
    bool passwordRequested_ = false;
    std::vector<std::wstring_view> words_;
};

// Splits 8-bit text into lines at CR, LF or CR LF, also across the chunks it is fed in. A line
// end at the very end of the text makes no further empty line.
class TLineSplitter {
public:
    template <class OnLine> void Feed(std::string_view chunk, OnLine&& onLine) {
        std::size_t i = 0;
        while (i < chunk.size()) {
            if (afterCarriageReturn_) {
                afterCarriageReturn_ = false;
                if (chunk[i] == '\n') {
                    ++i;
                    continue;
                }
            }
            // A plain loop: the library's find_first_of calls the C runtime once per character.
            std::size_t end = i;
            while (end < chunk.size() && chunk[end] != '\r' && chunk[end] != '\n')
                ++end;
            if (end == chunk.size()) {
                line_.append(chunk.substr(i));
                open_ = true;
                return;
            }
            if (line_.empty()) {
                onLine(chunk.substr(i, end - i));
            } else {
                line_.append(chunk.substr(i, end - i));
                onLine(std::string_view(line_));
                line_.clear();
            }
            open_ = false;
            afterCarriageReturn_ = chunk[end] == '\r';
            i = end + 1;
        }
    }
    template <class OnLine> void Finish(OnLine&& onLine) {
        if (open_)
            onLine(std::string_view(line_));
        line_.clear();
        open_ = false;
        afterCarriageReturn_ = false;
    }

private:
    std::string line_;
    bool open_ = false;
    bool afterCarriageReturn_ = false;
};

// Reads a listing as it arrives, in chunks of any size (a pipe's reads): a UTF-8 byte-order mark
// as its first bytes, even when split across chunks, makes the whole listing UTF-8; otherwise each
// line is decoded by decode (the default widens each byte). A line or a character cut between two
// chunks is decoded whole, once its end has come.
class TListingStream {
public:
    explicit TListingStream(TListaUHA& list, LineDecoder decode = {}) : list_(list), reader_(list), decode_(std::move(decode)) {}
    // Takes the next bytes; false once the listing wants no more (its totals came, or it failed).
    bool Feed(std::string_view chunk);
    // After the last chunk: true when the listing was read whole.
    bool Finish();
    const TListingReader& Reader() const { return reader_; }
    // Entries read so far; may be read from another thread while chunks are fed.
    std::size_t Entries() const { return entries_.load(std::memory_order_relaxed); }

private:
    void TakeLine(std::string_view lineBytes);
    void Lines(std::string_view bytes);

    TListaUHA& list_;
    TListingReader reader_;
    TLineSplitter splitter_;
    LineDecoder decode_;
    enum class Encoding { Undecided, Utf8, Narrow } encoding_ = Encoding::Undecided;
    std::string head_; // the first bytes while they may still be the start of a mark
    std::wstring line_;
    bool wanted_ = true;
    std::atomic<std::size_t> entries_{0};
};

// Reads a decimal 64-bit integer (an optional sign, then digits only); false otherwise or on overflow.
bool ParseDecimal64(std::wstring_view text, std::int64_t& value);
