/*
 * Checks the UTF-8 helpers and the list-file encoder against tables. Decoding replaces each
 * ill-formed piece with one U+FFFD and returns the count, encoding refuses unpaired surrogates,
 * and columns are counted in characters. A list file is written in the code page form only when
 * every line fits, otherwise whole as UTF-8 after a byte-order mark. The decode table is reused by
 * the encode test, so its rows without replacements must round-trip byte for byte; ToLatin1 and
 * FromLatin1 are the code page conversions handed to the list-file functions.
 */
#include <gtest/gtest.h>

#include "base/ListFileText.h"
#include "base/Utf8.h"

namespace {

using base::DecodeUtf8;
using base::Utf8Columns;

// DecodeUtf8 writes this for each ill-formed piece; one row holds it well-formed, where it must
// not be counted.
constexpr wchar_t kBad = 0xFFFD;

// One row: a label for failure messages, the input bytes, the expected text, and the count
// DecodeUtf8 must return.
struct DecodeCase {
    const char* what;
    std::string bytes;
    std::wstring text;
    std::size_t replaced;
};

// Each ill-formed piece is one U+FFFD (the longest start of a well-formed sequence), never more,
// never fewer, and the bytes after it are read as they are.
const DecodeCase kDecodeCases[] = {
    {"ascii", "a.txt", L"a.txt", 0},
    {"cyrillic", "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82", L"\u041e\u0442\u0447\u0451\u0442", 0},
    {"chinese", "\xE6\x8A\xA5\xE5\x91\x8A", L"\u62a5\u544a", 0},
    {"emoji", "\xF0\x9F\x98\x80!", std::wstring(1, static_cast<wchar_t>(0x1F600)) + L"!", 0},
    {"real replacement character is not a fault", "\xEF\xBF\xBD", std::wstring(1, kBad), 0},
    {"stray continuation",
     "a\x80"
     "b",
     std::wstring(L"a") + kBad + L"b", 1},
    {"two stray continuations", "\x80\xBF", std::wstring(2, kBad), 2},
    {"cut two-byte at end", "a\xD0", std::wstring(L"a") + kBad, 1},
    {"cut three-byte at end", "\xE6\x8A", std::wstring(1, kBad), 1},
    {"cut four-byte at end", "\xF0\x9F\x98", std::wstring(1, kBad), 1},
    {"cut three-byte before ascii", "\xE6\x8Ax", std::wstring(1, kBad) + L"x", 1},
    {"overlong slash", "\xC0\xAF", std::wstring(2, kBad), 2},
    {"overlong three-byte", "\xE0\x80\xAF", std::wstring(3, kBad), 3},
    {"surrogate form", "\xED\xA0\x80", std::wstring(3, kBad), 3},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", std::wstring(4, kBad), 4},
    {"never a lead byte", "\xFF\xFE", std::wstring(2, kBad), 2},
    {"lead then lead", "\xE6\xE6\x8A\xA5", std::wstring(1, kBad) + L"\u62a5", 1},
};

TEST(Utf8, DecodesWellFormedAndReplacesEachIllFormedPieceOnce) {
    for (const DecodeCase& c : kDecodeCases) {
        // Seeded with stale text, so a decoder that appended instead of overwriting fails every
        // row.
        std::wstring text = L"left over";
        EXPECT_EQ(DecodeUtf8(c.bytes, text), c.replaced) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
        // The character count agrees with the decoding, so columns match what is shown.
        EXPECT_EQ(base::Utf8Length(c.bytes), c.text.size()) << c.what;
    }
}

TEST(Utf8, EncodesAndRefusesUnpairedSurrogates) {
    for (const DecodeCase& c : kDecodeCases) {
        // Only rows with no replacement are encoded, since only their text is exactly what their
        // bytes hold.
        if (c.replaced)
            continue;
        std::string bytes;
        ASSERT_TRUE(base::EncodeUtf8(c.text, bytes)) << c.what;
        EXPECT_EQ(bytes, c.bytes) << c.what;
    }
    // Starts from stale bytes: a refused encode must empty the output rather than leave the
    // leading "a" written.
    std::string bytes = "stale";
    EXPECT_FALSE(base::EncodeUtf8(std::wstring(L"a") + static_cast<wchar_t>(0xD800) + L".txt", bytes));
    EXPECT_EQ(bytes, "");
    // A lone low surrogate is refused as well as a lone high one.
    EXPECT_FALSE(base::EncodeUtf8(std::wstring(1, static_cast<wchar_t>(0xDC00)), bytes));
}

// Columns count characters: a name of multi-byte characters (or of broken bytes) takes as many
// columns as it shows characters, and what follows it stays where it was.
TEST(Utf8, ColumnsCountCharactersNotBytes) {
    struct Case {
        std::string line;
        std::size_t first, last;
        std::string cut;
    };
    const std::string cyrillic = "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82"; // 5 characters, 10 bytes
    // Columns are 1-based and inclusive: {"abcdef", 2, 4} gives "bcd". A last column past the end
    // is clipped, and a first column of 0 or past the end gives nothing. In the longer line the
    // prefix counts 5 columns, ".txt" 4 and the blanks 2, so "42%" sits at columns 12 to 14.
    const Case cases[] = {
        {"abcdef", 2, 4, "bcd"},
        {"abcdef", 5, 9, "ef"},
        {"abcdef", 7, 9, ""},
        {"abcdef", 9, 12, ""},
        {cyrillic + ".txt  42%", 1, 9, cyrillic + ".txt"},
        {cyrillic + ".txt  42%", 12, 14, "42%"},
        {"\xF0\x9F\x98\x80x", 2, 2, "x"},
        {"\x80\x80x", 3, 3, "x"}, // two broken bytes: two columns
        {"\xE6\x8A"
         "ab",
         2, 3, "ab"}, // a cut sequence: one column
        {"\xE6\x8A", 1, 1, "\xE6\x8A"},
        {"abc", 0, 2, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8Columns(c.line, c.first, c.last), c.cut) << c.line << " " << c.first << "-" << c.last;
}

// A code page of single bytes for the tests: Latin-1, which holds U+0000 to U+00FF exactly.
bool ToLatin1(std::wstring_view text, std::string& bytes) {
    bytes.clear();
    for (wchar_t c : text) {
        // A character above U+00FF has no Latin-1 byte: the output is emptied before returning
        // false, so no partial name is left.
        if (static_cast<unsigned long>(c) > 0xFF) {
            bytes.clear();
            return false;
        }
        bytes.push_back(static_cast<char>(c));
    }
    return true;
}

std::wstring FromLatin1(std::string_view bytes) {
    std::wstring text;
    for (char c : bytes)
        text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return text;
}

TEST(ListFileText, NamesThatFitGiveTheCodePageFormByteForByte) {
    const std::vector<std::wstring> lines = {L"\"a.txt\"", L"\"r\u00e9sum\u00e9.txt\"", L"!\"Music\\*.*\""};
    // Every line fits Latin-1, so the code page form is chosen whether UTF-8 is allowed or not,
    // with CR LF after each line and no mark.
    for (bool utf8Allowed : {false, true}) {
        base::ListFileBytes list = base::EncodeListFile(lines, ToLatin1, utf8Allowed);
        EXPECT_EQ(list.form, base::ListFileForm::CodePage);
        EXPECT_TRUE(list.notCarried.empty());
        EXPECT_EQ(list.bytes, "\"a.txt\"\r\n\"r\xE9sum\xE9.txt\"\r\n!\"Music\\*.*\"\r\n");
    }
    // An empty list gives no bytes at all, neither a mark nor a line ending.
    EXPECT_EQ(base::EncodeListFile({}, ToLatin1, true).bytes, "");
}

TEST(ListFileText, ANameOutsideTheCodePageMakesTheWholeFileUtf8WithAMark) {
    const std::vector<std::wstring> lines = {L"\"r\u00e9sum\u00e9.txt\"", L"\"\u041e\u0442\u0447\u0451\u0442.txt\"",
                                             L"\"\u62a5\u544a.txt\""};
    base::ListFileBytes list = base::EncodeListFile(lines, ToLatin1, true);
    EXPECT_EQ(list.form, base::ListFileForm::Utf8);
    EXPECT_TRUE(list.notCarried.empty());
    EXPECT_EQ(list.bytes, "\xEF\xBB\xBF\"r\xC3\xA9sum\xC3\xA9.txt\"\r\n"
                          "\"\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82.txt\"\r\n"
                          "\"\xE6\x8A\xA5\xE5\x91\x8A.txt\"\r\n");
    // Read back in either form, the names are the ones written.
    EXPECT_EQ(base::DecodeListFile(list.bytes, FromLatin1),
              lines[0] + L"\r\n" + lines[1] + L"\r\n" + lines[2] + L"\r\n");
    // Without the mark the bytes are read through the code page function.
    EXPECT_EQ(base::DecodeListFile("\"r\xE9sum\xE9.txt\"\r\n", FromLatin1), lines[0] + L"\r\n");
}

TEST(ListFileText, WithoutUtf8EveryNameThatDoesNotFitIsNamedAndNothingWritten) {
    const std::vector<std::wstring> lines = {L"\"\u041e\u0442\u0447\u0451\u0442.txt\"", L"\"a.txt\"",
                                             L"\"\u62a5\u544a.txt\""};
    base::ListFileBytes list = base::EncodeListFile(lines, ToLatin1, false);
    EXPECT_EQ(list.bytes, "");
    EXPECT_EQ(list.notCarried, (std::vector<std::size_t>{0, 2}));
    // An unpaired surrogate fits neither form.
    std::wstring lone = std::wstring(L"\"x") + static_cast<wchar_t>(0xDC01) + L"\"";
    list = base::EncodeListFile({L"\"\u62a5.txt\"", lone}, ToLatin1, true);
    EXPECT_EQ(list.bytes, "");
    EXPECT_EQ(list.notCarried, (std::vector<std::size_t>{1}));
}

TEST(ListFileText, IllFormedUtf8IsCountedNotHidden) {
    // Starts at 99 to show the count is set rather than added to.
    std::size_t invalid = 99;
    EXPECT_EQ(base::DecodeListFile("\xEF\xBB\xBF"
                                   "a\xFF.txt\r\n\xE6\x8A",
                                   FromLatin1, &invalid),
              std::wstring(L"a") + kBad + L".txt\r\n" + kBad);
    // Two pieces: the byte that never starts a sequence and the cut sequence at the end.
    EXPECT_EQ(invalid, 2u);
    // Without the mark every byte is a code page character, so nothing is ill-formed and the count
    // is reset to 0.
    EXPECT_EQ(base::DecodeListFile("a\xFF", FromLatin1, &invalid), L"a\u00ff");
    EXPECT_EQ(invalid, 0u);
}

} // namespace
