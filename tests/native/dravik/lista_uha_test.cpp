/*
 * Tests TListaUHA, the catalogue filled from the archiver's listing output, and the readers of
 * that output. LoadListingText parses a whole listing, adding entries and totals and reporting an
 * archiver error line through its optional out parameter. TListingStream takes the same text in
 * chunks and must reach the same catalogue however the text is cut. AddEntry takes a name line and
 * a details line directly, and the list stores entries only after Init.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "catalogue/ListaUHA.h"

namespace {
// Reads a fixture byte for byte from the source tree; a missing file fails the test and gives
// empty text.
std::string Fixture(const std::string& name) {
    std::ifstream file(std::string(DRAVIK_SOURCE_DIR) + "/tests/fixtures/listings/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// One row per fixture: whether it loads, how many entries it leaves even on failure, and the
// totals, checked only when it loads.
struct ListingCase {
    const char* fixture;
    bool loaded;
    std::size_t count;
    std::int64_t packed;
    std::int64_t unpacked;
    const wchar_t* type;
    const wchar_t* ratio;
    const wchar_t* archiverError;
};

TEST(ListaUHA, FixtureTable) {
    const ListingCase cases[] = {
        {"plain.txt", true, 3, 123456, 1234 + 20480 + 307200, L"ALZ-2", L"37.5%", L""},
        {"empty_archive.txt", true, 0, 0, 0, L"ALZ-2", L"0.0%", L""},
        {"leading_blanks.txt", true, 2, 40, 35, L"ALZ-1", L"90.0%", L""},
        {"sixty_dashes.txt", true, 1, 5, 5, L"LZP", L"100.0%", L""},
        {"short_type.txt", true, 1, 3, 5, L"", L"60.0%", L""},
        {"three_word_totals.txt", true, 1, 3, 5, L"PPM", L"[PPM]:", L""},
        {"above_4gb.txt", true, 3, 5368709120LL, 4294967296LL + 6000000000LL + 1, L"ALZ-3", L"52.4%", L""},
        {"lf_only.txt", true, 1, 3, 5, L"ALZ-2", L"60%", L""},
        {"line8_not_first_word.txt", true, 1, 3, 5, L"ALZ-2", L"60%", L""},
        // A details line of dashes is a details line: one word is too few.
        {"dashes_details.txt", false, 0, 0, 0, L"", L"", L""},
        {"four_word_details.txt", false, 1, 0, 0, L"", L"", L""},
        {"size_12k.txt", false, 1, 0, 0, L"", L"", L""},
        {"tab_in_details.txt", false, 0, 0, 0, L"", L"", L""},
        {"line6_error.txt", false, 0, 0, 0, L"", L"", L"ERROR: archive C:\\Data\\Missing.uha not found"},
        {"line8_error.txt", false, 0, 0, 0, L"", L"", L"ERROR: Archive requires a password"},
        {"no_processing.txt", false, 0, 0, 0, L"", L"", L""},
        {"five_lines.txt", false, 0, 0, 0, L"", L"", L""},
        {"cut_in_entries.txt", false, 1, 0, 0, L"", L"", L""},
        {"no_totals.txt", false, 1, 0, 0, L"", L"", L""},
        {"bad_packed.txt", false, 1, 0, 0, L"", L"", L""},
        {"sum_overflow.txt", false, 2, 0, 0, L"", L"", L""},
    };
    for (const ListingCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        TListaUHA list;
        list.Init();
        // The error starts as "untouched" and every case expects it overwritten, with empty text
        // unless the listing reports an archiver error.
        std::wstring error = L"untouched";
        EXPECT_EQ(list.LoadListingText(Fixture(c.fixture), &error), c.loaded);
        // Failing fixtures can still leave entries added before the failure, as the rows with
        // count 1 show.
        EXPECT_EQ(list.Count(), c.count);
        EXPECT_EQ(error, c.archiverError);
        if (c.loaded) {
            EXPECT_EQ(list.PackedSize(), c.packed);
            EXPECT_EQ(list.UnpackedSize(), c.unpacked);
            EXPECT_EQ(list.CompressionType(), c.type);
            EXPECT_EQ(list.Ratio(), c.ratio);
        }
    }
}

TEST(ListaUHA, RecordsKeepTheWordsAsWritten) {
    TListaUHA list;
    list.Init();
    ASSERT_TRUE(list.LoadListingText(Fixture("plain.txt")));
    // Entry returns one record whose words keep the listing's letter case, such as the date as
    // written, while Size is the number parsed from SizeText.
    TUhaRecord first = list.Entry(0);
    EXPECT_EQ(first.Name, L"README.TXT");
    EXPECT_EQ(first.Path, L"");
    EXPECT_EQ(first.SizeText, L"1234");
    EXPECT_EQ(first.Date, L"05-Mar-2003");
    EXPECT_EQ(first.Time, L"10:20:30");
    EXPECT_EQ(first.CRC, L"1A2B3C4D");
    EXPECT_EQ(first.Size, 1234);
    EXPECT_EQ(list.Date(1), L"31-dec-2003");
    TUhaRecord third = list.Entry(2);
    EXPECT_EQ(third.Name, L"LOGO.BMP");
    EXPECT_EQ(third.Path, L"DOCS\\IMAGES\\");
    EXPECT_EQ(third.CRC, L"DEADBEEF");
    EXPECT_EQ(list.Path(1), L"DOCS\\");
    EXPECT_EQ(list.FolderCount(), 3u);
}

TEST(ListaUHA, NameLineIsTrimmedAndSplitAtTheLastBackslash) {
    TListaUHA list;
    list.Init();
    // Blanks before the name are trimmed, and everything up to the last backslash goes into Path;
    // an entry at the root has folder index 0.
    ASSERT_TRUE(list.LoadListingText(Fixture("leading_blanks.txt")));
    EXPECT_EQ(list.Name(0), L"A.TXT");
    EXPECT_EQ(list.Path(0), L"DOCS\\LETTERS\\");
    EXPECT_EQ(list.Name(1), L"NOFOLDER.TXT");
    EXPECT_EQ(list.Path(1), L"");
    EXPECT_EQ(list.FolderIndex(1), 0u);
}

TEST(ListaUHA, LoadDoesNotClearAndClearEmptiesEverything) {
    TListaUHA list;
    list.Init();
    ASSERT_TRUE(list.LoadListingText(Fixture("plain.txt")));
    // A second load appends to the first, so the sizes add up and the new entry gets index 3.
    ASSERT_TRUE(list.LoadListingText(Fixture("sixty_dashes.txt")));
    EXPECT_EQ(list.Count(), 4u);
    EXPECT_EQ(list.UnpackedSize(), 1234 + 20480 + 307200 + 5);
    EXPECT_EQ(list.Name(3), L"A.TXT");
    // A failed load keeps what it added until Clear.
    EXPECT_FALSE(list.LoadListingText(Fixture("size_12k.txt")));
    EXPECT_EQ(list.Count(), 5u);
    // Clear also resets the totals and ratio, and the list takes a new load without another Init.
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.PackedSize(), 0);
    EXPECT_EQ(list.Ratio(), L"");
    ASSERT_TRUE(list.LoadListingText(Fixture("leading_blanks.txt")));
    EXPECT_EQ(list.Path(0), L"DOCS\\LETTERS\\");
}

TEST(ListaUHA, WithoutInitNothingIsAdded) {
    TListaUHA list;
    // Without Init, AddEntry still reports success but stores nothing, and a second Init empties
    // the list.
    EXPECT_TRUE(list.AddEntry(L"A.TXT", L"5 02-Feb-2003 08:00:00 A 1"));
    EXPECT_EQ(list.Count(), 0u);
    list.Init();
    EXPECT_TRUE(list.AddEntry(L"A.TXT", L"5 02-Feb-2003 08:00:00 A 1"));
    EXPECT_EQ(list.Count(), 1u);
    list.Init();
    EXPECT_EQ(list.Count(), 0u);
}

TEST(ListaUHA, AddEntryNeedsFiveWordsAndADecimalSize) {
    TListaUHA list;
    list.Init();
    // The details need five words, the first a decimal size that fits int64, so a hex size, 2^63
    // and an empty line are refused. Extra words are ignored, a negative size is accepted, and the
    // fifth word is the CRC.
    EXPECT_FALSE(list.AddEntry(L"A", L"5 02-Feb-2003 08:00:00 1"));
    EXPECT_FALSE(list.AddEntry(L"A", L"0x10 02-Feb-2003 08:00:00 A 1"));
    EXPECT_FALSE(list.AddEntry(L"A", L"9223372036854775808 02-Feb-2003 08:00:00 A 1"));
    EXPECT_FALSE(list.AddEntry(L"A", L""));
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_TRUE(list.AddEntry(L"A", L"9223372036854775807 02-Feb-2003 08:00:00 A 1 more"));
    // A name ending in a backslash leaves Name empty and puts all of it in Path.
    EXPECT_TRUE(list.AddEntry(L"B\\", L"-3 d t x c"));
    EXPECT_EQ(list.Size(0), INT64_MAX);
    EXPECT_EQ(list.Name(1), L"");
    EXPECT_EQ(list.Path(1), L"B\\");
    EXPECT_EQ(list.CRC(1), L"c");
}

// Compares every per-entry field and the totals of two catalogues.
void ExpectSameCatalogue(const TListaUHA& a, const TListaUHA& b) {
    ASSERT_EQ(a.Count(), b.Count());
    for (std::size_t i = 0; i < a.Count(); ++i) {
        EXPECT_EQ(a.Name(i), b.Name(i));
        EXPECT_EQ(a.Path(i), b.Path(i));
        EXPECT_EQ(a.Date(i), b.Date(i));
        EXPECT_EQ(a.CRC(i), b.CRC(i));
        EXPECT_EQ(a.Size(i), b.Size(i));
    }
    EXPECT_EQ(a.PackedSize(), b.PackedSize());
    EXPECT_EQ(a.UnpackedSize(), b.UnpackedSize());
    EXPECT_EQ(a.Ratio(), b.Ratio());
    EXPECT_EQ(a.CompressionType(), b.CompressionType());
}

// A listing fed as the pipe gives it, cut anywhere: in the mark, in a line, in a character.
TEST(ListingStream, EveryCutReadsAsTheWholeText) {
    const std::string header = "banner\r\n\r\n\r\n\r\n\r\nProcessing archive C:\\x.uha\r\nformat\r\nhead\r\n====\r\n";
    const std::string entries = "  d\xC3\xA9j\xC3\xA0\\\xE6\x8A\xA5\xE5\x91\x8A.txt\r\n  12 05-MAR-2003 10:20:30 ---A 1A2B3C4D ALZ 3\r\n"
                                "  \xF0\x9F\x93\x81\\b.txt\r\n  7 31-DEC-2003 23:59:59 ---A 00FF00FF ALZ 2\r\n";
    const std::string totals = "----------------------------------------------------\r\n2 files\r\n"
                               "5 bytes (ALZ-2), ratio 26.3%\r\n";
    // The three variants are with the three-byte mark, without it, and with only its first byte,
    // which must then be read as ordinary text.
    const std::string texts[] = {"\xEF\xBB\xBF" + header + entries + totals, header + entries + totals,
                                 // Latin-1 "ï" first: the start of a mark, and then not one.
                                 "\xEF" + header + entries + totals};
    for (const std::string& text : texts) {
        TListaUHA whole;
        whole.Init();
        ASSERT_TRUE(whole.LoadListingText(text));
        ASSERT_EQ(whole.Count(), 2u);
        // Every split point from 0 to the full length is tried, so cuts inside the mark, inside a
        // CRLF and inside a multi-byte character are all covered.
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            SCOPED_TRACE(cut);
            TListaUHA pieces;
            pieces.Init();
            TListingStream stream(pieces);
            stream.Feed(std::string_view(text).substr(0, cut));
            stream.Feed(std::string_view(text).substr(cut));
            ASSERT_TRUE(stream.Finish());
            EXPECT_EQ(stream.Entries(), 2u);
            ExpectSameCatalogue(pieces, whole);
        }
        TListaUHA bytes;
        bytes.Init();
        TListingStream stream(bytes);
        // Feeding one byte at a time is the extreme case of cutting.
        for (char c : text)
            stream.Feed(std::string_view(&c, 1));
        ASSERT_TRUE(stream.Finish());
        ExpectSameCatalogue(bytes, whole);
    }
    // With the mark present the names are read as UTF-8, including a character beyond the BMP in
    // Path(1).
    TListaUHA utf8;
    utf8.Init();
    ASSERT_TRUE(utf8.LoadListingText(texts[0]));
    EXPECT_EQ(utf8.Path(0), L"d\u00E9j\u00E0\\");
    EXPECT_EQ(utf8.Name(0), L"\u62A5\u544A.txt");
    EXPECT_EQ(utf8.Path(1), L"\U0001F4C1\\");
    TListaUHA narrow;
    narrow.Init();
    ASSERT_TRUE(narrow.LoadListingText(texts[1]));
    EXPECT_EQ(narrow.Path(0), L"d\u00C3\u00A9j\u00C3\u00A0\\"); // each byte widened
}

TEST(ListingStream, TooShortAMarkIsText) {
    // Output that ends inside what could have been a mark: text, and no listing.
    TListaUHA list;
    list.Init();
    TListingStream stream(list);
    // Two bytes that begin a mark and then stop leave the header unread, so Finish reports no
    // listing.
    stream.Feed("\xEF\xBB");
    EXPECT_FALSE(stream.Finish());
    EXPECT_TRUE(stream.Reader().HeaderIncomplete());
}

TEST(LineSplitter, CrLfCrAndLfEndLines) {
    std::vector<std::string> lines;
    TLineSplitter splitter;
    auto onLine = [&](std::string_view line) { lines.emplace_back(line); };
    // A CR ending one feed and the LF starting the next form one break, so d is followed by e
    // rather than an empty line; the extra CRLF after e yields one empty line, and Finish delivers
    // the unterminated last.
    splitter.Feed("a\r\nb\rc\nd\r", onLine);
    splitter.Feed("\ne\r\n\r\n", onLine);
    splitter.Feed("last", onLine);
    splitter.Finish(onLine);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d", "e", "", "last"}));
}
} // namespace
