/*
 * Turns the archiver's console output into display state and a list of effects for the progress
 * window. Feed takes raw chunks from the output and error streams. For each stream it first
 * decides whether the stream starts with a UTF-8 mark, then splits the bytes into lines. Interpret
 * sends each line, by its first word, to Header, Progress, Completion or EndWithError. Every
 * public call clears effects_ and returns a reference to it, so the caller must use the list
 * before the next call. Once a completion or an error sets display_.Finished, later lines are
 * ignored, and ChildEnded reports a failure only when neither has come.
 */
#include "jobs/ProgressInterpreter.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "base/Utf8.h"
#include "core/FunzioniGenerali.h"

namespace {
constexpr const wchar_t* kAddingCaption = L"Dravik is Adding . . . ";
constexpr const wchar_t* kExtractingCaption = L"Dravik is Extracting . . . ";
constexpr const wchar_t* kTestingCaption = L"Dravik is Testing . . .";
constexpr const wchar_t* kDeletingCaption = L"Dravik is Deleting . . . ";

const wchar_t* CaptionOf(TJobKind kind) {
    switch (kind) {
        case TJobKind::Adding:
            return kAddingCaption;
        case TJobKind::Extracting:
            return kExtractingCaption;
        case TJobKind::Testing:
            return kTestingCaption;
        case TJobKind::Deleting:
            return kDeletingCaption;
    }
    // Reached only for a kind the switch does not list.
    return L"Dravik is Processing . . .";
}

// Columns first to last (1-based, inclusive); what lies beyond the end of the line is missing.
std::string_view Cut(std::string_view line, std::size_t first, std::size_t last) {
    // Example: Cut("abcdef", 3, 5) gives "cde". With last past the end, substr returns the shorter
    // tail. With first past the end, the result is empty. first must be at least 1.
    if (first > line.size())
        return {};
    return line.substr(first - 1, last - first + 1);
}

std::string_view TrimBlanksAndControls(std::string_view text) {
    std::size_t first = 0;
    // Every byte up to the space, read as unsigned, counts as blank. Bytes of 0x80 and above are
    // kept.
    while (first < text.size() && static_cast<unsigned char>(text[first]) <= ' ')
        ++first;
    std::size_t last = text.size();
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ')
        --last;
    return text.substr(first, last - first);
}

std::string_view TrimBlanks(std::string_view text) {
    // Only spaces are trimmed, not tabs or control characters.
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The next word (run of non-blanks) at or after position; position moves past it.
std::string_view NextWord(std::string_view text, std::size_t& position) {
    while (position < text.size() && text[position] == ' ')
        ++position;
    std::size_t start = position;
    while (position < text.size() && text[position] != ' ')
        ++position;
    return text.substr(start, position - start);
}

// An optional sign and decimal digits, nothing else; false on overflow.
bool ReadInteger(std::string_view text, std::int64_t& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars takes no '+', so a leading plus is skipped here. "+-5" is refused, because
    // from_chars would otherwise accept the minus. Examples: "+12" gives 12, while "12a", "" and
    // an out-of-range value give false.
    if (first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-')
            return false;
    }
    if (first == last)
        return false;
    auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last;
}

// Blanks allowed on the left only, as in the percentage and ratio columns.
bool ReadLeftPaddedInteger(std::string_view text, std::int64_t& value) {
    std::size_t first = text.find_first_not_of(' ');
    return first != std::string_view::npos && ReadInteger(text.substr(first), value);
}

int BarPosition(std::int64_t value) {
    // Clamps into the bar's range: 130 becomes 100 and -4 becomes 0.
    return value < 0 ? 0 : value > 100 ? 100 : static_cast<int>(value);
}

std::int32_t ClockSeconds(std::int64_t seconds) {
    constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
    // Saturates at the 32-bit limits instead of wrapping when the estimate is huge.
    return static_cast<std::int32_t>(seconds < low ? low : seconds > high ? high : seconds);
}

void WidenBytes(std::string_view bytes, std::wstring& text) {
    text.resize(bytes.size());
    // Each byte becomes the character with the same code, 0 to 255.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        text[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
}

std::wstring ExitCodeText(std::uint32_t exitCode) {
    // Small codes are the archiver's own; large ones are system status codes, read in hexadecimal.
    if (exitCode < 0x10000)
        return std::to_wstring(exitCode);
    std::wstring text = L"0x";
    // Always eight digits, so for example 3221225477 is written 0xC0000005.
    for (int shift = 28; shift >= 0; shift -= 4)
        text += L"0123456789ABCDEF"[(exitCode >> shift) & 0xF];
    return text;
}
} // namespace

// Where a progress line keeps the item name and the percentage, and the caption it shows.
struct TProgressColumns {
    // Columns are 1-based and inclusive, as Cut and Utf8Columns take them.
    std::size_t nameFirst, nameLast;
    std::size_t percentFirst, percentLast;
    const wchar_t* caption;
};

namespace {
// The deleting job has no entry here: its lines are shown whole.
constexpr TProgressColumns kAddingColumns{8, 39, 46, 48, kAddingCaption};
constexpr TProgressColumns kExtractingColumns{11, 69, 76, 78, kExtractingCaption};
constexpr TProgressColumns kTestingColumns{9, 68, 76, 78, kTestingCaption};
} // namespace

TProgressInterpreter::TProgressInterpreter(TJobKind kind, std::int64_t jobTotalBytes,
                                           std::wstring savedApplicationTitle, wchar_t decimalSeparator,
                                           TProgressDecoder decoder)
    : kind_(kind), jobTotalBytes_(jobTotalBytes), savedApplicationTitle_(std::move(savedApplicationTitle)),
      decimalSeparator_(decimalSeparator), decoder_(decoder) {
    TProgressDisplay& d = display_;
    d.Label1 = L"Searching And Analysing Files . . .";
    d.Label3 = L"0%";
    d.Caption = CaptionOf(kind);
    // Adding shows three byte labels. The other kinds hide the second bar and two labels and use
    // the compact layout.
    if (kind == TJobKind::Adding) {
        d.Label4 = L"Processed : 0 bytes of 0 bytes";
        d.Label5 = L"Packed : 0 bytes";
        d.Label6 = L"Ratio : 0%";
    } else {
        d.Label4 = L"Done : ";
        d.Label5Visible = d.Label6Visible = d.ProgressBar3Visible = false;
        d.Compact = true;
    }
    d.Label2 = L"Elapsed 00:00:00";
    d.Label7 = L"Remaining 00:00:00";
    d.Label8 = L"Total  00:00:00";
    d.ApplicationTitle = savedApplicationTitle_;
    d.TrayTip = d.Caption;
    d.Button2Caption = L"Cancel";
}

const std::vector<TProgressEffect>& TProgressInterpreter::Feed(const char* buffer, std::size_t size,
                                                               std::int32_t elapsedSeconds, bool errorStream) {
    effects_.clear();
    // A finished job or an empty chunk gives an empty list and leaves the stream state as it was.
    if (display_.Finished || size == 0)
        return effects_;
    // Each stream has its own splitter, so a partial line on one stream is never joined to the
    // other stream's bytes.
    TLineSplitter& lines = errorStream ? errorLines_ : outputLines_;
    auto interpret = [this, elapsedSeconds](std::string_view line) { Interpret(line, elapsedSeconds); };
    std::string_view chunk(buffer, size);
    TStreamStart& start = errorStream ? errorStart_ : outputStart_;
    if (!start.decided) {
        // The first bytes of a stream say whether the archiver took UHARC_UTF8: a mark, or not.
        std::size_t take = std::min(base::kUtf8Bom.size() - start.head.size(), chunk.size());
        start.head.append(chunk.substr(0, take));
        chunk.remove_prefix(take);
        if (base::kUtf8Bom.substr(0, start.head.size()) != start.head) {
            start.decided = true;
            // A mismatch means the held bytes were ordinary text, so they are fed before the rest
            // of the chunk.
            lines.Feed(start.head, interpret);
        } else if (start.head.size() == base::kUtf8Bom.size()) {
            start.decided = true;
            // utf8_ is shared by both streams, so a mark on either one switches both to UTF-8
            // columns and decoding.
            utf8_ = true;
        } else {
            // The head is still an incomplete match, which means the whole chunk was consumed into
            // it and nothing is lost.
            return effects_;
        }
        start.head.clear();
    }
    lines.Feed(chunk, interpret);
    return effects_;
}

const std::vector<TProgressEffect>& TProgressInterpreter::ChildEnded(std::uint32_t exitCode,
                                                                     std::int32_t elapsedSeconds) {
    effects_.clear();
    auto interpret = [this, elapsedSeconds](std::string_view line) { Interpret(line, elapsedSeconds); };
    // A stream that ended within its first bytes: they were text after all.
    for (auto [start, lines] : {std::pair{&outputStart_, &outputLines_}, std::pair{&errorStart_, &errorLines_}}) {
        if (!start->decided && !start->head.empty())
            lines->Feed(start->head, interpret);
        start->decided = true;
        start->head.clear();
    }
    // Flushes a last line that had no line ending.
    outputLines_.Finish(interpret);
    errorLines_.Finish(interpret);
    // An error is raised only when no completion or error line came before the child ended.
    if (!display_.Finished)
        EndWithError(L"UHARC ended unexpectedly (exit code " + ExitCodeText(exitCode) + L").");
    return effects_;
}

// Interprets one complete line directly, bypassing the splitters and the mark detection.
const std::vector<TProgressEffect>& TProgressInterpreter::Aggiorna(std::string_view line, std::int32_t elapsedSeconds) {
    effects_.clear();
    Interpret(line, elapsedSeconds);
    return effects_;
}

void TProgressInterpreter::Interpret(std::string_view line, std::int32_t elapsedSeconds) {
    if (display_.Finished)
        return;
    // The trimmed text is used only for picking the word. The column readers get the untrimmed
    // line, since columns count from its start.
    std::string_view trimmed = TrimBlanksAndControls(line);
    if (trimmed.empty())
        return;
    // With no space, find returns npos and the whole trimmed text is the word.
    std::string_view word = trimmed.substr(0, trimmed.find(' '));

    if (word == "ERROR:") {
        Decode(line, scratch_);
        EndWithError(scratch_);
        return;
    }
    if (word == "Using") {
        Decode(line, display_.StatusText);
        Changed();
        return;
    }
    if (word == "Completed") {
        Completion(line, elapsedSeconds);
        // Any other kind falls through: its Completed line is still checked for the crash text.
        if (kind_ == TJobKind::Adding)
            return;
        // An extracting or testing completion line can still be the crash line below.
    } else if (word == "Adding") {
        // The header and the progress lines of adding share the first word. Only the header has
        // "ratio" at columns 75-79.
        if (Columns(line, 75, 79) == "ratio")
            Header(line);
        else
            Progress(line, kAddingColumns, true, elapsedSeconds);
        return;
    } else if (word == "Deleting" && kind_ == TJobKind::Deleting) {
        // The count, then each entry dropped: shown as it comes, at most once a second.
        if (elapsedSeconds == lastUpdateSecond_)
            return;
        Decode(trimmed, display_.Label1);
        display_.Label2.assign(L"Elapsed ").append(SecondsToClock(elapsedSeconds));
        lastUpdateSecond_ = elapsedSeconds;
        Changed();
        return;
    } else if (word == "Extracting" || word == "Testing") {
        // Until the first Extracting or Testing line, awaitingHeader_ is set.
        if (awaitingHeader_) {
            // The first such line is the header, whatever it holds.
            awaitingHeader_ = false;
            Header(line);
        } else {
            Progress(line, word == "Testing" ? kTestingColumns : kExtractingColumns, false, elapsedSeconds);
        }
        return;
    }
    // Searched in the whole line, for any kind. A Completed line holding the phrase therefore ends
    // with the error effects after its completion effects.
    if (line.find("divide by zero") != std::string_view::npos) {
        Decode(line, scratch_);
        EndWithError(L"UHARC 0.4b Error : \"" + scratch_ +
                     L"\"\rDravik : This Error is generated by a CRC Failure in Archive! Restore a backup ;-)");
    }
}

// "Adding 3 items (15666901 bytes) ...": word 2 the item count, word 4 after its first character
// the total size. A line that does not hold both as integers changes nothing.
void TProgressInterpreter::Header(std::string_view line) {
    std::string_view text = TrimBlanksAndControls(line);
    std::size_t position = 0;
    // Example: "Adding 3 items (15666901 bytes)" gives the words "Adding", "3", "items",
    // "(15666901". Skipping the first character leaves 15666901. The count is read only to check
    // the line; only the size is kept.
    NextWord(text, position);
    std::string_view items = NextWord(text, position);
    NextWord(text, position);
    std::string_view total = NextWord(text, position);
    std::int64_t count = 0, bytes = 0;
    // The size check keeps substr(1) from running on an empty word.
    if (total.size() < 2 || !ReadInteger(items, count) || !ReadInteger(total.substr(1), bytes))
        return;
    jobTotalBytes_ = bytes;
}

void TProgressInterpreter::Progress(std::string_view line, const TProgressColumns& columns, bool adding,
                                    std::int32_t elapsedSeconds) {
    // At most one display per elapsed second; nothing during the first.
    if (elapsedSeconds == lastUpdateSecond_)
        return;
    TProgressDisplay& d = display_;
    std::string_view percentText = Columns(line, columns.percentFirst, columns.percentLast);
    std::int64_t percent = 0;
    bool hasPercent = ReadLeftPaddedInteger(percentText, percent);
    // A percentage that does not read as a number leaves the bar where it was, but the labels
    // still show the column's text.
    if (hasPercent)
        d.ProgressBar2 = BarPosition(percent);

    Decode(Columns(line, columns.nameFirst, columns.nameLast), d.Label1);
    Decode(percentText, scratch_);
    d.Label3.assign(scratch_).append(L"%");
    d.Caption.assign(columns.caption).append(scratch_).append(L"%");
    d.TrayTip = d.Caption;
    d.ApplicationTitle.assign(savedApplicationTitle_).append(L" (").append(scratch_).append(L"%)");

    if (adding) {
        AddingByteLabels(line);
        // For a column reading "45.6", erasing the third character gives "456", the ratio in
        // tenths. At 50 percent done, the second bar is then 456 * 50 / 1000 = 22.
        std::string ratio(Columns(line, 75, 78));
        if (ratio.size() >= 3)
            ratio.erase(2, 1);
        std::int64_t r = 0;
        if (hasPercent && ReadLeftPaddedInteger(ratio, r))
            d.ProgressBar3 = BarPosition(r * percent / 1000);
    }

    d.Label2.assign(L"Elapsed ").append(SecondsToClock(elapsedSeconds));
    lastUpdateSecond_ = elapsedSeconds;
    if (hasPercent && percent > 0) {
        // Estimates the total from the rate so far. After 30 seconds at 20 percent, total = 30 *
        // 100 / 20 = 150 and remaining = 120. The percent > 0 check avoids a division by zero.
        std::int64_t total = static_cast<std::int64_t>(elapsedSeconds) * 100 / percent;
        d.Label7.assign(L"Remaining ").append(SecondsToClock(ClockSeconds(total - elapsedSeconds)));
        d.Label8.assign(L"Total ").append(SecondsToClock(ClockSeconds(total)));
    }
    Changed();
}

// Processed, packed and ratio of an adding progress or completion line. A byte column that is not
// an integer leaves its label as it was.
void TProgressInterpreter::AddingByteLabels(std::string_view line) {
    TProgressDisplay& d = display_;
    std::int64_t bytes = 0;
    // Processed bytes are in columns 50-60 and are shown against the job total, which Header may
    // have updated.
    if (ReadInteger(TrimBlanks(Columns(line, 50, 60)), bytes))
        d.Label4.assign(L"Processed : ")
            .append(SizeToText(bytes, decimalSeparator_))
            .append(L" of ")
            .append(SizeToText(jobTotalBytes_, decimalSeparator_));
    if (ReadInteger(TrimBlanks(Columns(line, 62, 72)), bytes))
        d.Label5.assign(L"Packed : ").append(SizeToText(bytes, decimalSeparator_));
    // The ratio column is shown as text even when it is not a number.
    Decode(Columns(line, 75, 78), scratch_);
    d.Label6.assign(L"Ratio : ").append(scratch_).append(L"%");
}

void TProgressInterpreter::Completion(std::string_view line, std::int32_t elapsedSeconds) {
    TProgressDisplay& d = display_;
    // JobCompleted comes first in the effects, before the display change and before any info box
    // or CloseAtEnd.
    effects_.push_back({TProgressEffectKind::JobCompleted, {}});
    if (kind_ == TJobKind::Adding) {
        Decode(Columns(line, 1, 38), d.Label1);
        AddingByteLabels(line);
    } else {
        Decode(Columns(line, 1, 60), d.Label1);
    }
    // From here on Interpret and Feed ignore further lines.
    d.Finished = true;
    std::wstring elapsed = SecondsToClock(elapsedSeconds);
    d.Label2.assign(L"Elapsed : ").append(elapsed);
    d.Label7 = L"Remaing : 00:00:00";
    d.Label8.assign(L"Total   : ").append(elapsed);
    d.Label3 = L"100%";
    d.Caption.assign(CaptionOf(kind_)).append(L"100%");
    d.TrayTip = d.Caption;
    d.ApplicationTitle.assign(savedApplicationTitle_).append(L" (100%)");
    d.ProgressBar2 = 100;
    d.Button2Caption = L"Close";
    Changed();
    // Only a testing job adds a success box, and it comes before CloseAtEnd.
    if (kind_ == TJobKind::Testing)
        effects_.push_back({TProgressEffectKind::ShowInfoBox, L"Testing Archive Successfully!"});
    effects_.push_back({TProgressEffectKind::CloseAtEnd, {}});
}

void TProgressInterpreter::EndWithError(std::wstring text) {
    // Finished is set before Changed, so the display reported is already the final one. Later
    // lines are then ignored.
    display_.Finished = true;
    Changed();
    effects_.push_back({TProgressEffectKind::ShowErrorBox, std::move(text)});
    // The error box comes before the window is closed.
    effects_.push_back({TProgressEffectKind::CloseWindow, {}});
}

std::string_view TProgressInterpreter::Columns(std::string_view line, std::size_t first, std::size_t last) const {
    // In UTF-8 a column is a character, whatever its bytes, so a wide name shifts nothing after it.
    return utf8_ ? base::Utf8Columns(line, first, last) : Cut(line, first, last);
}

void TProgressInterpreter::Decode(std::string_view bytes, std::wstring& text) const {
    // The choice is made in this order: UTF-8 once the mark was seen, then the decoder given to
    // the constructor, then plain byte widening.
    if (utf8_)
        base::DecodeUtf8(bytes, text);
    else if (decoder_)
        decoder_(bytes, text);
    else
        WidenBytes(bytes, text);
}
