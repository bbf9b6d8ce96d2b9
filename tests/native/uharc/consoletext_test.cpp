/*
 * Checks the console text writers by reading their output back the way a front-end does: by line
 * index, by blank-separated words and by fixed 1-based columns. Words, Columns and ReadInteger are
 * that reader's primitives, and ReadListing builds a whole listing from them. WithBanner puts
 * BannerLines in front of each run so that indexes count from the top of the output. Each test
 * builds text with one writer (ListingLines, AddProgress, JobProgress, ListingEntry and others)
 * and checks that the reader recovers every field.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <stdexcept>

#include "archiver/ConsoleText.h"

using namespace uharc;

// A reader written from the front-end's rules (line numbers, words, columns), not from the writer.
namespace {

// Splits at single blanks as the front-end counts words. Runs of blanks yield no empty words, and
// the blank appended to the copy flushes the last word, so "  Adding  12" gives {"Adding", "12"}.
// Only ' ' separates words; a tab stays inside one.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line + " ") {
        if (c == ' ') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

// Returns the inclusive 1-based columns first..last. A line shorter than first gives "", and a
// line that ends inside the range gives only what is there, so Columns("Adding", 1, 10) is
// "Adding". first must be at least 1.
std::string Columns(const std::string& line, size_t first, size_t last) {
    if (line.size() < first)
        return "";
    return line.substr(first - 1, last - first + 1);
}

// Accepts an unsigned decimal after leading blanks. With leftBlanksOnly the field must end in a
// digit, so a right-aligned " 42" reads but a left-aligned "42 " does not; otherwise trailing
// blanks are dropped too. An all-blank field, a sign or any other character returns false without
// touching value. text is a copy, so trimming leaves the caller's string alone.
bool ReadInteger(std::string text, long long& value, bool leftBlanksOnly) {
    size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos)
        return false;
    text = text.substr(begin);
    // find_last_not_of cannot return npos here, because begin already found a non-blank.
    if (!leftBlanksOnly)
        text = text.substr(0, text.find_last_not_of(' ') + 1);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // Only digits reach this call, but std::stoll still throws std::out_of_range for a number past
    // the long long range.
    value = std::stoll(text);
    return true;
}

// One entry as read back from its two lines: the name line's text, plus the size, date, time and
// CRC words of the details line. The fourth word is never examined and nothing after the fifth is
// kept.
struct Listed {
    std::string name, date, time, crc;
    long long size = 0;
};

// ok is set only at the very end. A listing that fails any check comes back with ok false and
// holds whatever entries were read before the failure.
struct Listing {
    bool ok = false;
    std::vector<Listed> entries;
    long long packed = 0;
    std::string type, ratio;
};

// Reads a listing by position. Index 5 must begin with "Processing", and index 7 is an error if
// its first word is "ERROR:". Entry pairs start at index 9 and end at the first line holding a run
// of 52 dashes. The totals sit two lines after that separator.
Listing ReadListing(const std::vector<std::string>& lines) {
    Listing result;
    // Fewer than 8 lines cannot hold both the Processing line and the error line, so the function
    // returns before indexing them.
    if (lines.size() < 8 || Words(lines[5]).empty() || Words(lines[5])[0] != "Processing")
        return result;
    if (!Words(lines[7]).empty() && Words(lines[7])[0] == "ERROR:")
        return result;
    // Index 8 is never read; the first name line is expected at index 9.
    size_t at = 9;
    std::regex date("[0-9]{2}-[A-Za-z]{3}-[0-9]{4}"), time("[0-9]{2}:[0-9]{2}:[0-9]{2}"), crc("[0-9A-F]{8}");
    // The separator check looks for 52 dashes anywhere in the line, so a name containing such a
    // run would end the entries early. The writer must break up dash names, which the third file
    // below and ListingEntryLinesAreExact check.
    while (at < lines.size() && lines[at].find(std::string(52, '-')) == std::string::npos) {
        // A name line that is the last line, with no details line after it, fails the listing.
        if (at + 1 >= lines.size())
            return result;
        std::vector<std::string> w = Words(lines[at + 1]);
        Listed e;
        // The details words are size, date, time, an unexamined fourth word, and CRC. The date
        // must look like 13-DEC-2026 (a five-digit year does not match), the time like 09:05:07,
        // and the CRC must be eight uppercase hex digits.
        if (w.size() < 5 || !ReadInteger(w[0], e.size, false) || !std::regex_match(w[1], date) ||
            !std::regex_match(w[2], time) || !std::regex_match(w[4], crc))
            return result;
        std::string name = lines[at];
        // Name lines are indented, so the leading blanks are cut; blanks inside or after the name
        // stay.
        e.name = name.substr(name.find_first_not_of(' '));
        e.date = w[1];
        e.time = w[2];
        e.crc = w[4];
        result.entries.push_back(e);
        at += 2;
    }
    if (at + 2 >= lines.size())
        return result;
    // On the totals line, the first word is the packed size, the third the archive type inside its
    // wrapping, and the last word the ratio.
    std::vector<std::string> totals = Words(lines[at + 2]);
    if (totals.size() < 3 || !ReadInteger(totals[0], result.packed, false))
        return result;
    const std::string& third = totals[2];
    // Drops the first character and the last two of the third word, so a word of 8 characters
    // keeps characters 2 to 6. A word shorter than 4 characters gives an empty type.
    result.type = third.size() >= 4 ? third.substr(1, third.size() - 3) : "";
    // The ratio is taken from the end rather than at a fixed index, so it reads whatever number of
    // words comes before it.
    result.ratio = totals.back();
    result.ok = true;
    return result;
}

// Returns a copy of BannerLines with rest appended, so every index ReadListing uses counts from
// the top of the console output.
std::vector<std::string> WithBanner(const std::vector<std::string>& rest) {
    std::vector<std::string> lines = BannerLines();
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
}

} // namespace

TEST(UharcConsoleText, ListingReadsBackByLineAndWord) {
    std::vector<ListedFile> files(3);
    files[0].name = "DOCS\\LETTERS\\A.TXT";
    files[0].size = 1234;
    // Time fields run year, month, day, hour, minute, second. The expected "13-DEC-2026" and
    // "09:05:07" show the output format: day first, the month as three capitals, every part
    // zero-padded.
    files[0].time = {2026, 12, 13, 9, 5, 7};
    files[0].crc = 0x1A2B3C4D;
    files[0].method = "Deflate-6";
    files[1].name = "huge.img";
    files[1].size = 5000000000ull;
    files[1].time = {1999, 1, 31, 23, 59, 59};
    files[1].method = "Store";
    files[2].name = std::string(60, '-') + ".txt"; // would read as the end of the entries
    files[2].method = "Store";
    // The first listing uses type "Mixed", and only its entries are checked. The second call reads
    // back the type, the packed size and the ratio from the totals line.
    Listing listing = ReadListing(WithBanner(ListingLines("C:\\a.uha", "x", files, 2500000000ull, "Mixed")));
    ASSERT_TRUE(listing.ok);
    ASSERT_EQ(listing.entries.size(), 3u);
    // Sixty dashes plus ".txt" read back as 64 characters, so the writer breaks the dash run
    // without changing the name's length.
    EXPECT_EQ(listing.entries[2].name.size(), 64u);
    EXPECT_EQ(listing.entries[0].name, "DOCS\\LETTERS\\A.TXT");
    EXPECT_EQ(listing.entries[0].size, 1234);
    EXPECT_EQ(listing.entries[0].date, "13-DEC-2026");
    EXPECT_EQ(listing.entries[0].time, "09:05:07");
    EXPECT_EQ(listing.entries[0].crc, "1A2B3C4D");
    EXPECT_EQ(listing.entries[1].size, 5000000000ll);
    EXPECT_EQ(listing.entries[1].date, "31-JAN-1999");

    listing = ReadListing(WithBanner(ListingLines("C:\\a.uha", "x", files, 2500000000ull, "Deflate-6+AES")));
    ASSERT_TRUE(listing.ok);
    EXPECT_EQ(listing.packed, 2500000000ll);
    EXPECT_EQ(listing.type, "Deflate-6+AES");
    // A packed size of 2500000000 is about half of the 5000001234 bytes the first two entries
    // list, and it prints with one decimal as 50.0%.
    EXPECT_EQ(listing.ratio, "50.0%");
    // Digits, a point, one digit and then any single character, which here is the percent sign.
    EXPECT_TRUE(std::regex_match(listing.ratio, std::regex("[0-9]+\\.[0-9].")));
}

TEST(UharcConsoleText, EmptyArchiveAndPasswordRequest) {
    // With no files the separator must come right at index 9, and the totals still parse.
    std::vector<std::string> lines = WithBanner(ListingLines("e.uha", "x", {}, 120, "Empty"));
    ASSERT_GE(lines.size(), 12u);
    EXPECT_NE(lines[9].find(std::string(52, '-')), std::string::npos);
    Listing listing = ReadListing(lines);
    ASSERT_TRUE(listing.ok);
    EXPECT_TRUE(listing.entries.empty());
    EXPECT_EQ(listing.packed, 120);
    // A packed size of 120 over no data reads as 0.0% rather than failing.
    EXPECT_EQ(listing.ratio, "0.0%");

    // A missing password and a wrong one must keep the same layout: Processing at index 5 and the
    // error at index 7, the line ReadListing checks.
    for (bool wrong : {false, true}) {
        lines = WithBanner(PasswordLines("e.uha", wrong));
        ASSERT_GE(lines.size(), 8u);
        EXPECT_EQ(Words(lines[5])[0], "Processing");
        // The error text must stand on its own line, not be appended to the Processing line.
        EXPECT_EQ(lines[5].find("ERROR:"), std::string::npos);
        EXPECT_NE(lines[7].find("ERROR: Archive requires a password"), std::string::npos);
    }
}

TEST(UharcConsoleText, AddingLinesKeepTheirColumns) {
    // The header's words are "Adding", the item count, a word not read, then the total with one
    // leading character before its digits. Columns 75 to 79 hold the word ratio above the progress
    // lines' ratio field.
    std::string header = AddHeader(12, 987654321);
    EXPECT_EQ(Words(header)[0], "Adding");
    EXPECT_EQ(Columns(header, 75, 79), "ratio");
    long long items = 0, total = 0;
    EXPECT_TRUE(ReadInteger(Words(header)[1], items, false));
    EXPECT_TRUE(ReadInteger(Words(header)[3].substr(1), total, false));
    EXPECT_EQ(items, 12);
    EXPECT_EQ(total, 987654321);

    // Each case gives the expected four ratio characters at columns 75 to 78: packed * 100 /
    // processed, with two integer digits and one decimal. So 456 of 1000 is 45.6, 53 of 1000 is
    // 05.3, 1 of 10 is 10.0, and nothing processed is 00.0. The eleven digits of 99999999999
    // exactly fill columns 50 to 60 and 62 to 72.
    struct Case {
        std::string name;
        int percent;
        uint64_t processed, packed;
        const char* ratio;
    } cases[] = {
        {"a.txt", 0, 0, 0, "00.0"},
        {"Docs\\Letters\\a very long file name that does not fit.txt", 50, 1000, 456, "45.6"},
        {"x", 100, 99999999999ull, 99999999999ull, "99.9"}, // 100% and more stays in four columns
        {"y", 7, 10, 1, "10.0"},
        {"z", 9, 1000, 53, "05.3"},
    };
    for (const Case& c : cases) {
        std::string line = AddProgress(c.name, c.percent, c.processed, c.packed);
        EXPECT_EQ(Words(line)[0], "Adding");
        EXPECT_NE(Columns(line, 75, 79), "ratio");
        // The name field is columns 8 to 39, 32 wide, and is padded to its full width even for
        // short names.
        std::string name = Columns(line, 8, 39);
        EXPECT_EQ(name.size(), 32u);
        // A name over 32 characters must end with its last 29, so the 56-character Docs name is
        // cut from the front.
        std::string expectedEnd = c.name.size() > 32 ? c.name.substr(c.name.size() - 29) : c.name;
        // Trims the field's trailing padding, then compares its last characters with the expected
        // end. The same check therefore covers short names and names cut from the front.
        EXPECT_EQ(name.substr(0, name.find_last_not_of(' ') + 1)
                      .substr(name.find_last_not_of(' ') + 1 - std::min<size_t>(expectedEnd.size(), 32)),
                  expectedEnd);
        long long percent = 0, processed = 0, packed = 0;
        // The percent is right-aligned in columns 46 to 48, so 100 fills them and 7 reads as "
        // 7". leftBlanksOnly rejects padding on the right.
        EXPECT_TRUE(ReadInteger(Columns(line, 46, 48), percent, true)) << line;
        EXPECT_EQ(percent, c.percent);
        EXPECT_TRUE(ReadInteger(Columns(line, 50, 60), processed, false)) << line;
        EXPECT_EQ(processed, static_cast<long long>(c.processed));
        EXPECT_TRUE(ReadInteger(Columns(line, 62, 72), packed, false)) << line;
        EXPECT_EQ(packed, static_cast<long long>(c.packed));
        // The point sits in the third column, so two integer digits and one decimal fill 75 to 78
        // in every case.
        std::string ratio = Columns(line, 75, 78);
        EXPECT_EQ(ratio, c.ratio);
        EXPECT_EQ(ratio[2], '.');
    }

    // The completion line reuses the progress columns for its totals and ratio, so one column
    // reader serves both line kinds.
    std::string done = AddCompleted(12, 1000, 456);
    EXPECT_EQ(Words(done)[0], "Completed");
    long long processed = 0, packed = 0;
    EXPECT_TRUE(ReadInteger(Columns(done, 50, 60), processed, false));
    EXPECT_TRUE(ReadInteger(Columns(done, 62, 72), packed, false));
    EXPECT_EQ(processed, 1000);
    EXPECT_EQ(packed, 456);
    EXPECT_EQ(Columns(done, 75, 78), "45.6");
}

TEST(UharcConsoleText, ExtractingAndTestingLinesKeepTheirColumns) {
    // Extracting and Testing share the Adding header's word layout; only the name columns differ
    // by verb.
    for (std::string verb : {"Extracting", "Testing"}) {
        std::string header = JobHeader(verb, 3, 4096, "to C:\\Out\\");
        EXPECT_EQ(Words(header)[0], verb);
        long long items = 0, total = 0;
        EXPECT_TRUE(ReadInteger(Words(header)[1], items, false));
        EXPECT_TRUE(ReadInteger(Words(header)[3].substr(1), total, false));
        EXPECT_EQ(items, 3);
        EXPECT_EQ(total, 4096);

        // The name is read from columns 9 to 68 for Testing and 11 to 69 for Extracting. The
        // percent sits in columns 76 to 78 for both verbs.
        size_t first = verb == "Testing" ? 9 : 11, last = verb == "Testing" ? 68 : 69;
        std::string line = JobProgress(verb, "Docs\\a.txt", 42);
        EXPECT_EQ(Words(line)[0], verb);
        std::string name = Columns(line, first, last);
        // Exactly one word must lie in the name columns: the name is not cut and nothing else
        // spills into the range.
        EXPECT_EQ(Words(name).size(), 1u);
        EXPECT_EQ(Words(name)[0], "Docs\\a.txt");
        long long percent = 0;
        EXPECT_TRUE(ReadInteger(Columns(line, 76, 78), percent, true));
        EXPECT_EQ(percent, 42);

        // A 200-character name must not push the percent out of columns 76 to 78.
        std::string longName(200, 'n');
        line = JobProgress(verb, longName, 100);
        EXPECT_TRUE(ReadInteger(Columns(line, 76, 78), percent, true));
        EXPECT_EQ(percent, 100);

        std::string done = JobCompleted(verb, 3, 4096);
        EXPECT_EQ(Words(done)[0], "Completed");
        EXPECT_LE(Columns(done, 1, 60).size(), 60u);
    }
}

// A name from a hostile archive must not make lines of its own (a fake ERROR: line ends a job).
TEST(UharcConsoleText, NamesCannotBreakLines) {
    // CR, LF, DEL and tab each become one '?', so the embedded "ERROR: fake" stays inside one
    // line. The byte 0xE9, above DEL, passes unchanged, so non-ASCII names are kept.
    std::string hostile = PrintableName("a\r\nERROR: fake\rb\x7F\t");
    EXPECT_EQ(hostile, "a??ERROR: fake?b??");
    EXPECT_EQ(PrintableName("Docs\\caf\xE9.txt"), "Docs\\caf\xE9.txt");
}

TEST(UharcConsoleText, CalendarConversionsAgree) {
    // FromFileTime and ToFileTime are inverses for this count of 100-nanosecond units. The leap
    // day 2024-02-29 also survives the round trip to the second.
    CivilTime t = FromFileTime(133000000000000000ull);
    EXPECT_EQ(ToFileTime(t), 133000000000000000ull);
    CivilTime leap{2024, 2, 29, 12, 0, 1};
    CivilTime back = FromFileTime(ToFileTime(leap));
    EXPECT_EQ(back.year, 2024);
    EXPECT_EQ(back.month, 2);
    EXPECT_EQ(back.day, 29);
    EXPECT_EQ(back.second, 1);
    // A count of 0 is the first moment of 1601.
    EXPECT_EQ(FromFileTime(0).year, 1601);
    // Percent truncates, so 1 of 3 is 33. Nothing done out of nothing counts as 100.
    EXPECT_EQ(Percent(1, 3), 33);
    EXPECT_EQ(Percent(0, 0), 100);
    // RatioText is not capped like the progress column: 1023 of 1000 prints as 102.3%.
    EXPECT_EQ(RatioText(1023, 1000), "102.3%");
}

// The error line for what ended a run by an exception: its own words when it has any.
TEST(UharcConsoleText, FailuresReadAsOneErrorText) {
    // Throws whatever value it is given and catches it, so that std::current_exception holds it.
    // Because the lambda is generic, an int can be thrown as well as the standard exceptions.
    auto textOf = [](auto thrown) {
        try {
            throw thrown;
        } catch (...) {
            return FailureText(std::current_exception());
        }
    };
    // std::bad_alloc has its own text, another std::exception adds its what() in parentheses, and
    // a thrown non-exception gives the bare words.
    EXPECT_EQ(textOf(std::bad_alloc()), "Out of memory");
    EXPECT_EQ(textOf(std::length_error("vector::reserve")), "Internal error (vector::reserve)");
    EXPECT_EQ(textOf(42), "Internal error");
}

// A listing entry's two lines exactly, at the edges of their fields: the packed size column's
// width, a year past 9999, every attribute, a CRC of 0, and a name of dashes broken up.
TEST(UharcConsoleText, ListingEntryLinesAreExact) {
    // Each case holds the file, its expected name line (nullptr for the dash name, which is
    // compared with dashes) and its expected details line. The file fields run name, size, time,
    // attributes, CRC, method and a last count. The size is right-aligned in 14 columns, and 15
    // digits simply widen it. The attributes print as four letters: 0x21 is R--A, 0x07 is RHS- and
    // 0 is ----. The CRC is eight uppercase hex digits, and the last count prints in full up to
    // 18446744073709551615.
    struct Case {
        ListedFile file;
        const char* name;
        const char* details;
    } cases[] = {
        {{"A.TXT", 1234, {2026, 12, 13, 9, 5, 7}, 0x21, 0x1A2B3C4D, "ALZ-2", 77},
         "  A.TXT",
         "          1234 13-DEC-2026 09:05:07 R--A 1A2B3C4D ALZ-2 77"},
        {{"big", 123456789012345ull, {30828, 1, 1, 0, 0, 0}, 0x07, 0, "Store", 0},
         "  big",
         "123456789012345 01-JAN-30828 00:00:00 RHS- 00000000 Store 0"},
        {{std::string(110, '-'), 0, {1601, 1, 1, 23, 59, 59}, 0, 0xFFFFFFFF, "PPM", 18446744073709551615ull},
         nullptr,
         "             0 01-JAN-1601 23:59:59 ---- FFFFFFFF PPM 18446744073709551615"},
    };
    // The expected name line for 110 dashes is two blanks of indent, then the name with its
    // characters at offsets 51 and 103 turned to '~'. That leaves dash runs of 51, 51 and 6, none
    // reaching 52.
    std::string dashes = "  " + std::string(110, '-');
    dashes[2 + 51] = '~';
    dashes[2 + 103] = '~';
    for (const Case& c : cases) {
        std::vector<std::string> lines = ListingEntry(c.file);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], c.name ? std::string(c.name) : dashes);
        EXPECT_EQ(lines[1], c.details);
        std::string appended = "before\r\n";
        // AppendListingEntry adds the same two lines, each ending in CRLF, after whatever the
        // string already holds.
        AppendListingEntry(appended, c.file);
        EXPECT_EQ(appended, "before\r\n" + lines[0] + "\r\n" + lines[1] + "\r\n");
    }
}
