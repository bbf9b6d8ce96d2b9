/*
 * Builds the text the archiver prints: banner, archive listings, password messages, progress and
 * completion lines for adding, extracting and testing, and failure messages. Dates come from
 * FILETIME values through day-count arithmetic on the proleptic Gregorian calendar, and ratios
 * from one rounded per-mille value. Progress lines are laid out by column: PutAt pads or cuts a
 * line at a column before writing, counting bytes in the code page and code points in UTF-8.
 * AppendListingEntry writes an entry as two CRLF-ended lines; ListingEntry and ListingLines split
 * and gather them for callers wanting separate lines.
 */
#include "archiver/ConsoleText.h"

#include <cstdio>
#include <new>

#include "archiver/Format.h"
#include "archiver/Utf8.h"

namespace uharc {

namespace {

const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
const std::string kDashes(60, '-');

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    // Shifts the count so day 0 is 0000-03-01, putting leap days at the end of each year; an era
    // is 400 years or 146097 days. For z = 0: z becomes 719468, era 4, doe 135080, yoe 369, doy
    // 306, mp 10, giving 1970-01-01.
    z += 719468;
    // Subtracting 146096 first makes the division round down for negative counts, so days before
    // year 0 fall in the right era.
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    // Takes out the leap days so far in the era (every 4th year, not every 100th, yet every 400th)
    // before dividing by 365, giving a year of the era from 0 to 399.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t yy = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months counted from March in 153-day runs of five: mp 10 and 11 are January and February,
    // which the year line below moves into the next calendar year.
    int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

int64_t DaysFromCivil(int y, int m, int d) {
    // January and February count as months of the year before, the inverse of CivilFromDays:
    // 1970-01-01 gives doy 306, doe 135080, and 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr int64_t kEpochDifference = 11644473600; // seconds from 1601 to 1970

// Widths in columns: bytes in the code page, code points in UTF-8.
std::string Pad(std::string text, size_t width, Encoding encoding = Encoding::Ansi) {
    size_t columns = CodePointCount(text, encoding);
    if (columns < width)
        text.append(width - columns, ' ');
    return text;
}

std::string RightAlign(const std::string& text, size_t width) {
    if (text.size() >= width)
        return text;
    return std::string(width - text.size(), ' ') + text;
}

// Writes text so that it starts at the 1-based column, padding with blanks.
void PutAt(std::string& line, size_t column, const std::string& text, Encoding encoding = Encoding::Ansi) {
    // Padding first lets the cut land exactly at the column even on a short line; a longer line is
    // cut there, so anything past the column is overwritten. Column must be at least 1.
    line = Pad(line, column - 1, encoding);
    line.resize(OffsetOfCodePoint(line, column - 1, encoding));
    line += text;
}

uint64_t PerMille(uint64_t packed, uint64_t raw) {
    if (raw == 0)
        return 0;
    // Rounded to one decimal; long double keeps sizes of any magnitude from overflowing.
    return static_cast<uint64_t>(static_cast<long double>(packed) * 1000 / static_cast<long double>(raw) + 0.5L);
}

} // namespace

CivilTime FromFileTime(uint64_t fileTime) {
    // FILETIME counts 100-nanosecond ticks from 1601; sub-second ticks are dropped.
    // 116444736000000000 gives 0 seconds, 1970-01-01 00:00:00.
    int64_t seconds = static_cast<int64_t>(fileTime / 10000000) - kEpochDifference;
    // Rounds down before 1970 so rest stays within 0 to 86399: seconds -1 gives day -1 and rest
    // 86399, 1969-12-31 23:59:59.
    int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    int64_t rest = seconds - days * 86400;
    CivilTime t;
    CivilFromDays(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

uint64_t ToFileTime(const CivilTime& t) {
    int64_t seconds = DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
    // Inverse of FromFileTime to whole seconds, so a round trip loses only sub-second ticks.
    return static_cast<uint64_t>(seconds + kEpochDifference) * 10000000;
}

std::vector<std::string> BannerLines(bool helpHint) {
    std::vector<std::string> lines = {"UHARC.EXE 1.0 - the UHA archiver of Dravik (container format " +
                                          std::to_string(kFormatVersion) + ")",
                                      "ALZ (LZ77 + range coder), PPM and LZP, solid across files; deflate (zlib) read from older "
                                      "archives; AES-256-GCM encryption with PBKDF2-SHA256 keys",
                                      "Run UHARC without a command for help.", "", ""};
    // Without the hint four lines remain: the two title lines and two blanks.
    if (!helpHint)
        lines.erase(lines.begin() + 2);
    return lines;
}

// Zero-padded ("05.3"): with the point removed the rest reads as a plain integer.
std::string RatioColumn(uint64_t packed, uint64_t raw) {
    uint64_t pm = PerMille(packed, raw);
    // Capped so the column keeps four characters: an archive larger than its input shows 99.9
    // here, while RatioText shows the true value.
    if (pm > 999)
        pm = 999;
    char buffer[16];
    // pm 53 prints as 05.3, pm 532 as 53.2.
    std::snprintf(buffer, sizeof buffer, "%02u.%u", static_cast<unsigned>(pm / 10), static_cast<unsigned>(pm % 10));
    return buffer;
}

std::string RatioText(uint64_t packed, uint64_t raw) {
    uint64_t pm = PerMille(packed, raw);
    // Not capped: packed 1500 of raw 1000 gives 150.0%; raw 0 gives 0.0%.
    return std::to_string(pm / 10) + "." + std::to_string(pm % 10) + "%";
}

std::string PrintableName(std::string name, Encoding encoding) {
    // In the code page each byte is one character: bytes below 0x20 and 0x7F become '?', bytes
    // from 0x80 are kept.
    if (encoding == Encoding::Ansi) {
        for (char& c : name)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                c = '?';
        return name;
    }
    std::string out;
    out.reserve(name.size());
    for (size_t at = 0; at < name.size();) {
        char32_t c;
        // DecodeUtf8 moves at past the code point it reads, which ends the loop at the string's
        // end.
        DecodeUtf8(name, at, c);
        // C1 controls too: U+0085 is a line break to some readers.
        AppendUtf8(out, c < 0x20 || (c >= 0x7F && c <= 0x9F) ? U'?' : c);
    }
    return out;
}

std::string FitName(const std::string& name, size_t width, Encoding encoding) {
    size_t columns = CodePointCount(name, encoding);
    if (columns <= width)
        return name;
    // Keeps the tail: a 40-column name at width 32 drops its first 11 columns and shows ... before
    // the last 29. Width must be at least 3.
    return "..." + name.substr(OffsetOfCodePoint(name, columns - (width - 3), encoding));
}

std::vector<std::string> ListingHead(const std::string& archiveName, const std::string& description) {
    return {"Processing archive " + archiveName, description,
            "Name / Size  Date  Time  Attributes  CRC  Method  Packed", std::string(40, '=')};
}

namespace {

// Decimal digits of v, at least width of them (zeros in front).
void AppendNumber(std::string& out, uint64_t v, size_t width = 1) {
    // Digits are gathered lowest first and written in reverse; 24 places hold the 20 digits of the
    // largest value. AppendNumber(out, 5, 2) gives 05.
    char digits[24];
    size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (; n < width; ++n)
        digits[n] = '0';
    while (n > 0)
        out += digits[--n];
}

size_t DigitCount(uint64_t v) {
    // Zero counts as one digit, matching the single 0 AppendNumber writes.
    size_t n = 1;
    for (; v >= 10; v /= 10)
        ++n;
    return n;
}

} // namespace

void AppendListingEntry(std::string& out, const ListedFile& f) {
    // Name line indented two spaces; second line: size right-aligned in 14 columns, DD-MON-YYYY
    // date, time, attributes, CRC, method and packed size.
    out += "  ";
    size_t nameAt = out.size();
    out += f.name;
    // A run of 52 dashes on a name line would read as the end of the entries: break such runs.
    size_t run = 0;
    // The scan starts at the name, so earlier text in out is never changed; 104 dashes in a row
    // get tildes at the 52nd and the 104th.
    for (size_t i = nameAt; i < out.size(); ++i) {
        run = out[i] == '-' ? run + 1 : 0;
        if (run == 52) {
            out[i] = '~';
            run = 0;
        }
    }
    out += "\r\n";
    size_t digits = DigitCount(f.size);
    // Sizes of 14 digits or more push the rest of the line right instead of being cut; 1234 gets
    // ten spaces.
    if (digits < 14)
        out.append(14 - digits, ' ');
    AppendNumber(out, f.size);
    out += ' ';
    const CivilTime& t = f.time;
    AppendNumber(out, static_cast<uint64_t>(t.day), 2);
    out += '-';
    out += kMonths[(t.month - 1) % 12];
    out += '-';
    AppendNumber(out, static_cast<uint64_t>(t.year), 4); // file times give years from 1601
    out += ' ';
    AppendNumber(out, static_cast<uint64_t>(t.hour), 2);
    out += ':';
    AppendNumber(out, static_cast<uint64_t>(t.minute), 2);
    out += ':';
    AppendNumber(out, static_cast<uint64_t>(t.second), 2);
    out += ' ';
    uint32_t a = f.attributes;
    // Read-only, hidden, system and archive are the Windows attribute bits 0x01, 0x02, 0x04 and
    // 0x20; a missing one prints a dash, so the field is always four columns.
    out += (a & 0x01) ? 'R' : '-';
    out += (a & 0x02) ? 'H' : '-';
    out += (a & 0x04) ? 'S' : '-';
    out += (a & 0x20) ? 'A' : '-';
    out += ' ';
    static const char kHex[] = "0123456789ABCDEF";
    // Eight uppercase hex digits, highest nibble first, leading zeros kept.
    for (int shift = 28; shift >= 0; shift -= 4)
        out += kHex[(f.crc >> shift) & 0xF];
    out += ' ';
    out += f.method;
    out += ' ';
    AppendNumber(out, f.packed);
    out += "\r\n";
}

std::vector<std::string> ListingEntry(const ListedFile& f) {
    std::string both;
    AppendListingEntry(both, f);
    size_t cut = both.find("\r\n");
    // Splits at the first CRLF; the second line's length leaves out both CRLFs, two after the cut
    // and two at the end.
    return {both.substr(0, cut), both.substr(cut + 2, both.size() - cut - 4)};
}

std::vector<std::string> ListingTotals(uint64_t files, uint64_t totalBytes, uint64_t archiveSize,
                                       const std::string& method) {
    // A rule of 60 dashes, the file count and byte total, then the archive size with its method
    // and the archive-to-input ratio.
    return {kDashes,
            std::to_string(files) + (files == 1 ? " file, " : " files, ") + std::to_string(totalBytes) + " bytes",
            std::to_string(archiveSize) + " bytes (" + method + "), ratio " + RatioText(archiveSize, totalBytes)};
}

std::vector<std::string> ListingLines(const std::string& archiveName, const std::string& description,
                                      const std::vector<ListedFile>& files, uint64_t archiveSize,
                                      const std::string& method) {
    // Holds the whole listing in memory, unlike List, which streams through AppendListingEntry;
    // total sums the unpacked sizes.
    std::vector<std::string> lines = ListingHead(archiveName, description);
    uint64_t total = 0;
    for (const ListedFile& f : files) {
        for (std::string& line : ListingEntry(f))
            lines.push_back(std::move(line));
        total += f.size;
    }
    for (std::string& line : ListingTotals(files.size(), total, archiveSize, method))
        lines.push_back(std::move(line));
    return lines;
}

std::vector<std::string> PasswordLines(const std::string& archiveName, bool wrongPassword) {
    return {"Processing archive " + archiveName,
            wrongPassword ? "The password given does not open this archive." : "The archive is encrypted.",
            "ERROR: Archive requires a password"};
}

int Percent(uint64_t done, uint64_t total) {
    // No total or finished work gives 100; otherwise the value is truncated, so 999 of 1000 shows
    // 99.
    if (total == 0 || done >= total)
        return 100;
    return static_cast<int>(static_cast<long double>(done) * 100 / static_cast<long double>(total));
}

// Adding lines: name 8-39, percentage 46-48, processed 50-60, packed 62-72, ratio 75-78.
std::string AddHeader(uint64_t items, uint64_t totalBytes) {
    std::string line = "Adding " + std::to_string(items) + (items == 1 ? " item (" : " items (") +
                       std::to_string(totalBytes) + " bytes)";
    // Header text longer than 44 columns is cut at column 45 by the first PutAt.
    line = Pad(line, 44) + " ";
    PutAt(line, 46, "pct");
    PutAt(line, 50, RightAlign("processed", 11));
    PutAt(line, 62, RightAlign("packed", 11));
    PutAt(line, 75, "ratio");
    return line;
}

static std::string AddColumns(std::string line, int percent, uint64_t processed, uint64_t packed,
                              Encoding encoding = Encoding::Ansi) {
    // Each PutAt cuts at its column, so a name running past column 45 is cut and the numbers
    // always land in place.
    PutAt(line, 46, RightAlign(std::to_string(percent), 3) + "%", encoding);
    PutAt(line, 50, RightAlign(std::to_string(processed), 11), encoding);
    PutAt(line, 62, RightAlign(std::to_string(packed), 11), encoding);
    PutAt(line, 75, RatioColumn(packed, processed) + "%", encoding);
    return line;
}

std::string AddProgress(const std::string& name, int percent, uint64_t processed, uint64_t packed, Encoding encoding) {
    // "Adding " takes 7 columns, so the 32-column fitted name fills columns 8 to 39.
    return AddColumns("Adding " + Pad(FitName(name, 32, encoding), 32, encoding), percent, processed, packed, encoding);
}

std::string AddCompleted(uint64_t items, uint64_t processed, uint64_t packed) {
    std::string head = "Completed " + std::to_string(items) + (items == 1 ? " item" : " items");
    return AddColumns(Pad(FitName(head, 38), 38), 100, processed, packed);
}

// Extracting: name 11-69; testing: name 9-68; both: percentage 76-78.
std::string JobHeader(const std::string& verb, uint64_t items, uint64_t totalBytes, const std::string& where) {
    std::string line = verb + " " + std::to_string(items) + (items == 1 ? " file (" : " files (") +
                       std::to_string(totalBytes) + " bytes)";
    if (!where.empty())
        line += " " + where;
    return line;
}

std::string JobProgress(const std::string& verb, const std::string& name, int percent, Encoding encoding) {
    // Testing puts the name in columns 9 to 68, 60 wide; any other verb in 12 to 69, 58 wide.
    size_t nameColumn = verb == "Testing" ? 9 : 12;
    size_t lastColumn = verb == "Testing" ? 68 : 69;
    size_t width = lastColumn - nameColumn + 1;
    std::string line = verb;
    PutAt(line, nameColumn, Pad(FitName(name, width, encoding), width, encoding), encoding);
    PutAt(line, 76, RightAlign(std::to_string(percent), 3) + "%", encoding);
    return line;
}

std::string JobCompleted(const std::string& verb, uint64_t items, uint64_t bytes) {
    std::string done = verb == "Testing" ? " tested, all OK" : " extracted";
    return "Completed " + std::to_string(items) + (items == 1 ? " file, " : " files, ") + std::to_string(bytes) +
           " bytes" + done;
}

std::string FailureText(std::exception_ptr error) {
    // Rethrowing lets the catch clauses sort the exception by type; bad_alloc derives from
    // std::exception, so it must be caught first to get its own message.
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const std::exception& e) {
        return std::string("Internal error (") + e.what() + ")";
    } catch (...) {
        return "Internal error";
    }
}

} // namespace uharc
