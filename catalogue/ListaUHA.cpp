/*
 * Reads an archiver listing into a compact catalogue and holds it. TListingStream takes raw byte
 * chunks, decides between UTF-8 and 8-bit text from a leading mark, splits lines and widens them;
 * TListingReader walks the header, the name and details line pairs, the dash line and the totals
 * as a state machine, handing each pair to TListaUHA::AddEntry. TListaUHA keeps one fixed-size
 * record per entry with an offset into one shared text pool, and an interned folder table. Feed
 * comes before Finish, and Finish reports success only when the totals were read and the size sum
 * did not overflow.
 */
#include "catalogue/ListaUHA.h"

#include <algorithm>
#include <limits>

#include "base/Utf8.h"
#include "core/FunzioniGenerali.h"

namespace {
constexpr std::wstring_view kEndOfEntries = L"----------------------------------------------------"; // 52
static_assert(kEndOfEntries.size() == 52);

void WidenBytes(std::string_view bytes, std::wstring& text) {
    // Each byte becomes the character with the same value (0 to 255), which is exact for ASCII.
    text.resize(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        text[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
}

bool IsAscii(std::string_view bytes) {
    // OR-ing all bytes leaves the high bit set exactly when some byte has it; empty text counts as
    // ASCII.
    unsigned char any = 0;
    for (char c : bytes)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// A run of 52 dashes anywhere in the line.
bool HasEndOfEntries(std::wstring_view line) {
    std::size_t run = 0;
    for (wchar_t c : line) {
        // Any other character resets the run, so 51 dashes, a space and 51 more do not count.
        run = c == L'-' ? run + 1 : 0;
        if (run == kEndOfEntries.size())
            return true;
    }
    return false;
}

bool FitsLength(std::size_t length) {
    // Text lengths are kept in 16-bit record fields; a longer word makes AddEntry reject the
    // entry.
    return length <= std::numeric_limits<std::uint16_t>::max();
}
} // namespace

// Accepts an optional sign followed by at least one digit, nothing else; on failure value is left
// unchanged.
bool ParseDecimal64(std::wstring_view text, std::int64_t& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    if (i == text.size())
        return false;
    // Accumulate negatively so that the most negative value fits too.
    std::int64_t result = 0;
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    for (; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c < L'0' || c > L'9')
            return false;
        int digit = c - L'0';
        // Guards result*10 - digit against passing kMin; the negative sum rounds the division
        // toward zero, giving an exact bound. Example: result -922337203685477580 with digit 8
        // reaches kMin, with digit 9 fails.
        if (result < (kMin + digit) / 10)
            return false;
        result = result * 10 - digit;
    }
    if (!negative) {
        // An unsigned text of kMin's magnitude reaches kMin but has no positive value, so it
        // fails.
        if (result == kMin)
            return false;
        result = -result;
    }
    value = result;
    return true;
}

void TListaUHA::Init() {
    // Until Init has run, AddEntry accepts entries and drops them.
    exists_ = true;
    Clear();
}

void TListaUHA::Clear() {
    records_.clear();
    // Releasing capacity keeps an earlier large catalogue from holding memory.
    records_.shrink_to_fit();
    pool_.clear();
    pool_.shrink_to_fit();
    folders_.clear();
    folderIndex_.clear();
    lastFolder_ = 0;
    runningSize_ = 0;
    sizeOverflow_ = false;
    ResetTotals();
}

void TListaUHA::ResetTotals() {
    packedSize_ = 0;
    unpackedSize_ = 0;
    ratio_.clear();
    compressionType_.clear();
}

void TListaUHA::ReserveForListing(std::uint64_t listingBytes) {
    // An entry takes two listing lines of at least 40 bytes together and keeps about half of their
    // characters; a little more room is cheaper than a growth that copies the whole pool.
    constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
    // Example: a 1,000,000-byte listing reserves 600,000 more pool characters and 25,000 more
    // records; both figures are capped at the 32-bit maximum.
    std::uint64_t characters = std::min<std::uint64_t>(listingBytes / 5 * 3, kLimit);
    std::uint64_t entries = std::min<std::uint64_t>(listingBytes / 40, kLimit);
    pool_.reserve(pool_.size() + static_cast<std::size_t>(characters));
    records_.reserve(records_.size() + static_cast<std::size_t>(entries));
}

// Room never written to costs no memory; a copy costs time and, meanwhile, twice the memory.
void TListaUHA::Compact() {
    // Shrinks only when spare room is over a quarter of the used size: 100 records with capacity
    // 130 shrink, with capacity 120 they stay.
    if (records_.capacity() - records_.size() > records_.size() / 4)
        records_.shrink_to_fit();
    if (pool_.capacity() - pool_.size() > pool_.size() / 4)
        pool_.shrink_to_fit();
}

std::uint32_t TListaUHA::InternFolder(std::wstring_view folder) {
    // Folder 0 is the root "", created on first use after Clear so lastFolder_ is always a valid
    // index.
    if (folders_.empty()) {
        folders_.emplace_back();
        folderIndex_.emplace(std::wstring(), 0);
        lastFolder_ = 0;
    }
    // Entries of one folder come together in a listing: try the last folder first.
    if (folders_[lastFolder_] == folder)
        return lastFolder_;
    auto found = folderIndex_.find(folder);
    if (found != folderIndex_.end())
        return lastFolder_ = found->second;
    // New folders get the next index, in order of first appearance.
    auto index = static_cast<std::uint32_t>(folders_.size());
    folders_.emplace_back(folder);
    folderIndex_.emplace(folders_.back(), index);
    return lastFolder_ = index;
}

bool TListaUHA::AddEntry(std::wstring_view nameLine, std::wstring_view detailsLine) {
    // A list that was never made reads every entry as accepted, so the listing does not fail.
    if (!exists_)
        return true;
    std::wstring_view name = TrimView(nameLine);
    std::vector<std::wstring_view>& words = words_;
    SplitWordViews(detailsLine, words);
    // The details words used are size (0), date (1), time (2) and CRC (4); word 3 is not kept, but
    // five words are required.
    if (words.size() < 5)
        return false;
    std::int64_t size = 0;
    if (!ParseDecimal64(words[0], size))
        return false;
    if (!FitsLength(words[0].size()) || !FitsLength(words[1].size()) || !FitsLength(words[2].size()) ||
        !FitsLength(words[4].size()))
        return false;
    std::size_t textLength = name.size() + words[0].size() + words[1].size() + words[2].size() + words[4].size();
    // Record offsets are 32-bit, so an entry that would push the pool past that fails the whole
    // listing.
    if (pool_.size() + textLength > std::numeric_limits<std::uint32_t>::max())
        return false;

    Record record{};
    record.size = size;
    // Only the name part goes to the pool; the pool holds name, size, date, time and CRC back to
    // back, and the name's length is what the four stored lengths leave.
    record.folder = InternFolder(FolderPart(name));
    record.text = static_cast<std::uint32_t>(pool_.size());
    record.sizeLength = static_cast<std::uint16_t>(words[0].size());
    record.dateLength = static_cast<std::uint16_t>(words[1].size());
    record.timeLength = static_cast<std::uint16_t>(words[2].size());
    record.crcLength = static_cast<std::uint16_t>(words[4].size());
    pool_.append(NamePart(name));
    pool_.append(words[0]);
    pool_.append(words[1]);
    pool_.append(words[2]);
    pool_.append(words[4]);
    records_.push_back(record);

    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    // Checked before adding; after one overflow the sum stops changing and TListingReader::Finish
    // fails.
    if ((size > 0 && runningSize_ > kMax - size) || (size < 0 && runningSize_ < kMin - size))
        sizeOverflow_ = true;
    else if (!sizeOverflow_)
        runningSize_ += size;
    return true;
}

std::size_t TListaUHA::TextEnd(std::size_t index) const {
    // A record's text ends where the next one's starts, or at the pool's end for the last, so
    // records and pool text must be appended together in order.
    return index + 1 < records_.size() ? records_[index + 1].text : pool_.size();
}

std::wstring_view TListaUHA::Name(std::size_t index) const {
    const Record& r = records_[index];
    std::size_t details = r.sizeLength + r.dateLength + r.timeLength + r.crcLength;
    return std::wstring_view(pool_).substr(r.text, TextEnd(index) - r.text - details);
}

std::wstring_view TListaUHA::SizeText(std::size_t index) const {
    const Record& r = records_[index];
    std::size_t details = r.sizeLength + r.dateLength + r.timeLength + r.crcLength;
    return std::wstring_view(pool_).substr(TextEnd(index) - details, r.sizeLength);
}

std::wstring_view TListaUHA::Date(std::size_t index) const {
    const Record& r = records_[index];
    std::size_t tail = r.dateLength + r.timeLength + r.crcLength;
    return std::wstring_view(pool_).substr(TextEnd(index) - tail, r.dateLength);
}

std::wstring_view TListaUHA::Time(std::size_t index) const {
    const Record& r = records_[index];
    std::size_t tail = r.timeLength + r.crcLength;
    return std::wstring_view(pool_).substr(TextEnd(index) - tail, r.timeLength);
}

std::wstring_view TListaUHA::CRC(std::size_t index) const {
    const Record& r = records_[index];
    return std::wstring_view(pool_).substr(TextEnd(index) - r.crcLength, r.crcLength);
}

TUhaRecord TListaUHA::Entry(std::size_t index) const {
    TUhaRecord record;
    record.Name = Name(index);
    record.Path = Path(index);
    record.Date = Date(index);
    record.Time = Time(index);
    record.SizeText = SizeText(index);
    record.CRC = CRC(index);
    record.Size = Size(index);
    return record;
}

bool TListaUHA::LoadListingText(std::string_view bytes, std::wstring* archiverError, const LineDecoder& decode) {
    // The whole text goes in as one chunk; archiverError is filled whether or not the load
    // succeeded.
    TListingStream stream(*this, decode);
    stream.Feed(bytes);
    bool loaded = stream.Finish();
    if (archiverError)
        *archiverError = stream.Reader().ArchiverError();
    return loaded;
}

void TListingStream::TakeLine(std::string_view lineBytes) {
    // Once the reader has answered false (done or failed), later lines are not decoded.
    if (!wanted_)
        return;
    // Plain ASCII reads the same in UTF-8 and in every system code page: most listing lines.
    if (IsAscii(lineBytes))
        WidenBytes(lineBytes, line_);
    else if (encoding_ == Encoding::Utf8)
        base::DecodeUtf8(lineBytes, line_);
    else if (decode_)
        decode_(lineBytes, line_);
    else
        WidenBytes(lineBytes, line_);
    wanted_ = reader_.AddLine(line_);
}

void TListingStream::Lines(std::string_view bytes) {
    splitter_.Feed(bytes, [this](std::string_view lineBytes) { TakeLine(lineBytes); });
}

bool TListingStream::Feed(std::string_view chunk) {
    if (!wanted_)
        return false;
    if (encoding_ == Encoding::Undecided) {
        // A mark first: the archiver took UHARC_UTF8 and writes UTF-8; otherwise its 8-bit text.
        std::size_t take = std::min(chunk.size(), base::kUtf8Bom.size() - head_.size());
        head_.append(chunk.substr(0, take));
        chunk.remove_prefix(take);
        if (head_.size() < base::kUtf8Bom.size() && base::kUtf8Bom.substr(0, head_.size()) == head_)
            return true;
        encoding_ = head_ == base::kUtf8Bom ? Encoding::Utf8 : Encoding::Narrow;
        // Without the mark the collected bytes are listing text and go to the splitter first; a
        // mark itself is dropped.
        if (encoding_ == Encoding::Narrow)
            Lines(head_);
        head_.clear();
    }
    Lines(chunk);
    // Only the count is published; relaxed ordering gives a reader no view of the records
    // themselves.
    entries_.store(list_.Count(), std::memory_order_relaxed);
    return wanted_;
}

bool TListingStream::Finish() {
    // A listing shorter than the mark, or empty, ends undecided and is read as 8-bit text.
    if (encoding_ == Encoding::Undecided) {
        encoding_ = Encoding::Narrow;
        Lines(head_);
        head_.clear();
    }
    // Passes on a last line that has no line end.
    splitter_.Finish([this](std::string_view lineBytes) { TakeLine(lineBytes); });
    entries_.store(list_.Count(), std::memory_order_relaxed);
    return reader_.Finish();
}

bool TListingReader::Fail() {
    state_ = State::Failed;
    return false;
}

bool TListingReader::AddLine(std::wstring_view line) {
    ++lineNumber_;
    switch (state_) {
        // The sixth listing line must start with "Processing" or carries the archiver's error; the
        // eighth may carry an error, a password request among them; after the ninth the entries
        // begin.
        case State::Header:
            if (lineNumber_ == 6) {
                SplitWordViews(line, words_, 1);
                std::wstring_view first = words_.empty() ? std::wstring_view() : words_[0];
                if (first == L"ERROR:") {
                    archiverError_ = line;
                    return Fail();
                }
                if (first != L"Processing")
                    return Fail();
            } else if (lineNumber_ == 8) {
                SplitWordViews(line, words_, 1);
                if (!words_.empty() && words_[0] == L"ERROR:") {
                    archiverError_ = line;
                    passwordRequested_ = line.find(L"ERROR: Archive requires a password") != std::wstring_view::npos;
                    return Fail();
                }
            } else if (lineNumber_ == 9) {
                state_ = State::Name;
            }
            return true;
        case State::Name:
            // A dash run ends the entries, checked where a name line would come.
            if (HasEndOfEntries(line)) {
                state_ = State::AfterDashes;
                return true;
            }
            // The name line is held until its details line arrives, then both go to AddEntry.
            nameLine_ = line;
            state_ = State::Details;
            return true;
        case State::Details:
            if (!list_.AddEntry(nameLine_, line))
                return Fail();
            state_ = State::Name;
            return true;
        case State::AfterDashes:
            // The line after the dashes is skipped; the next one holds the totals.
            state_ = State::Totals;
            return true;
        case State::Totals: {
            SplitWordViews(line, words_);
            std::int64_t packed = 0;
            if (words_.size() < 3 || !ParseDecimal64(words_[0], packed))
                return Fail();
            std::wstring_view type = words_[2];
            list_.packedSize_ = packed;
            // A type word of n characters (n at least 4) keeps characters 1 to n-3: "xabcyz" gives
            // "abc"; shorter words give nothing. The ratio is the last word.
            list_.compressionType_ = type.size() >= 4 ? type.substr(1, type.size() - 3) : std::wstring_view();
            list_.ratio_ = words_.back();
            state_ = State::Done;
            // False here stops further decoding; Done marks success for Finish.
            return false;
        }
        case State::Done:
        case State::Failed:
            return false;
    }
    return false;
}

bool TListingReader::Finish() {
    if (state_ != State::Done)
        return false;
    if (list_.sizeOverflow_)
        return false;
    // The unpacked total is the sum of the entry sizes, set only on success.
    list_.unpackedSize_ = list_.runningSize_;
    return true;
}
