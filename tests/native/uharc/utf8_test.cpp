// UTF-8 as the archiver prints it: decoding that survives damaged bytes, and column layouts that
// count code points so a name of many bytes a character never shifts the columns after it.
#include <gtest/gtest.h>

#include "archiver/Capabilities.h"
#include "archiver/ConsoleText.h"
#include "archiver/Options.h"
#include "archiver/Usage.h"
#include "archiver/Utf8.h"
#include "tests/native/uharc/Utf8Columns.h"

using namespace uharc;

namespace {

using utf8columns::Characters;
using utf8columns::Columns;

std::string Trimmed(std::string text) {
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

bool IsValidUtf8(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        char32_t c;
        if (!DecodeUtf8(text, at, c))
            return false;
    }
    return true;
}

const std::string kCyrillic = "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82"; // Отчёт
const std::string kChinese = "\xE6\x8A\xA5\xE5\x91\x8A";                  // 报告
const std::string kEmoji = "\xF0\x9F\x93\x81";                            // U+1F4C1, a surrogate pair in UTF-16
const std::string kCombining = "e\xCC\x81";                               // e + U+0301

} // namespace

TEST(UharcUtf8, DecodesValidAndReplacesDamagedSequences) {
    struct Case {
        std::string bytes;
        bool valid;
        char32_t codePoint;
        size_t taken; // bytes consumed: never the lead byte of the character after
    } cases[] = {
        {"A", true, U'A', 1},
        {"\xC3\xA9", true, 0xE9, 2},
        {"\xE2\x82\xAC", true, 0x20AC, 3},
        {"\xEF\xBF\xBF", true, 0xFFFF, 3},
        {"\xF0\x9F\x93\x81", true, 0x1F4C1, 4},
        {"\xF4\x8F\xBF\xBF", true, 0x10FFFF, 4},
        // Cut short at the end of the text.
        {"\xC3", false, kReplacement, 1},
        {"\xE2\x82", false, kReplacement, 2},
        {"\xF0\x9F\x93", false, kReplacement, 3},
        // Cut short by the next character: that character is not eaten.
        {"\xE2\x82"
         "A",
         false, kReplacement, 2},
        {"\xF0\x9F"
         "\xC3\xA9",
         false, kReplacement, 2},
        // Bytes that never begin a character.
        {"\x80"
         "A",
         false, kReplacement, 1},
        {"\xBF", false, kReplacement, 1},
        {"\xC0\xAF", false, kReplacement, 1},
        {"\xC1\xBF", false, kReplacement, 1},
        {"\xF5\x80\x80\x80", false, kReplacement, 1},
        {"\xFF", false, kReplacement, 1},
        // Complete in form but not allowed: overlong, a surrogate, above U+10FFFF.
        {"\xE0\x80\xAF", false, kReplacement, 3},
        {"\xF0\x80\x80\xAF", false, kReplacement, 4},
        {"\xED\xA0\x80", false, kReplacement, 3},
        {"\xF4\x90\x80\x80", false, kReplacement, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        size_t at = 0;
        char32_t cp = 0;
        EXPECT_EQ(DecodeUtf8(c.bytes, at, cp), c.valid);
        EXPECT_EQ(static_cast<uint32_t>(cp), static_cast<uint32_t>(c.codePoint));
        EXPECT_EQ(at, c.taken);
    }
}

TEST(UharcUtf8, EncodingRoundTripsAndValidTextStaysAsItIs) {
    for (char32_t c : {U'\0', U'A', char32_t(0x7F), char32_t(0x80), char32_t(0x7FF), char32_t(0x800), char32_t(0xD7FF),
                       char32_t(0xE000), char32_t(0xFFFD), char32_t(0x10000), char32_t(0x1F4C1), char32_t(0x10FFFF)}) {
        std::string bytes;
        AppendUtf8(bytes, c);
        size_t at = 0;
        char32_t back = 0;
        EXPECT_TRUE(DecodeUtf8(bytes, at, back)) << uint32_t(c);
        EXPECT_EQ(uint32_t(back), uint32_t(c));
        EXPECT_EQ(at, bytes.size());
    }
    // A lone surrogate has no UTF-8 form of its own.
    std::string lone;
    AppendUtf8(lone, 0xD83D);
    EXPECT_EQ(lone, "\xEF\xBF\xBD");

    std::string names = kCyrillic + "/" + kChinese + kEmoji + kCombining + "\xC3\xA9";
    EXPECT_EQ(ValidUtf8(names), names);
    // Each damaged sequence becomes one U+FFFD; what follows it is kept.
    EXPECT_EQ(ValidUtf8("a\xE2\x82"
                        "b\xFF"
                        "c\xF0\x9F\x93"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD"
              "c\xEF\xBF\xBD");
    EXPECT_TRUE(IsValidUtf8(ValidUtf8("\xED\xA0\x80\xC0\x80\x80\xF4\x90\x80\x80")));
    EXPECT_EQ(CodePointCount(names, Encoding::Utf8), 5u + 1 + 2 + 1 + 2 + 1);
    EXPECT_EQ(CodePointCount(names, Encoding::Ansi), names.size());
}

// A name cut to fit keeps its end and whole characters only, counted in code points.
TEST(UharcUtf8, NamesAreCutAtCharacterBoundaries) {
    std::string longName;
    for (int i = 0; i < 8; ++i)
        longName += kCyrillic + kEmoji + kChinese + kCombining;
    for (size_t width : {10u, 11u, 12u, 13u, 32u, 58u}) {
        SCOPED_TRACE(width);
        std::string fitted = FitName(longName, width, Encoding::Utf8);
        EXPECT_TRUE(IsValidUtf8(fitted));
        EXPECT_EQ(Characters(fitted).size(), width);
        EXPECT_EQ(fitted.rfind("...", 0), 0u);
        EXPECT_EQ(longName.substr(longName.size() - (fitted.size() - 3)), fitted.substr(3));
    }
    EXPECT_EQ(FitName(kCyrillic + ".txt", 9, Encoding::Utf8), kCyrillic + ".txt");
    // In the code page it stays a count of bytes, as it always was.
    EXPECT_EQ(FitName("abcdefghij", 8), "...fghij");
}

TEST(UharcUtf8, ProgressColumnsCountCodePoints) {
    std::vector<std::string> names = {kCyrillic + ".txt",
                                      kChinese + ".txt",
                                      kEmoji + kEmoji + ".png",
                                      "caf" + kCombining + ".txt",
                                      std::string(40, 'a') + kChinese,
                                      kChinese + std::string(100, 'b') + kEmoji};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::string add = AddProgress(name, 42, 1000, 456, Encoding::Utf8);
        EXPECT_TRUE(IsValidUtf8(add));
        EXPECT_EQ(Characters(add).size(), 79u);
        EXPECT_EQ(Columns(add, 1, 7), "Adding ");
        EXPECT_EQ(Trimmed(Columns(add, 8, 39)), FitName(name, 32, Encoding::Utf8));
        EXPECT_EQ(Columns(add, 46, 49), " 42%");
        EXPECT_EQ(Trimmed(Columns(add, 50, 60)), "1000");
        EXPECT_EQ(Trimmed(Columns(add, 62, 72)), "456");
        EXPECT_EQ(Columns(add, 75, 79), "45.6%");

        for (std::string verb : {"Extracting", "Testing"}) {
            size_t first = verb == "Testing" ? 9 : 12, last = verb == "Testing" ? 68 : 69;
            std::string line = JobProgress(verb, name, 7, Encoding::Utf8);
            EXPECT_TRUE(IsValidUtf8(line));
            EXPECT_EQ(Characters(line).size(), 79u);
            EXPECT_EQ(Trimmed(Columns(line, first, last)), FitName(name, last - first + 1, Encoding::Utf8));
            EXPECT_EQ(Columns(line, 76, 79), "  7%");
        }
    }
}

TEST(UharcUtf8, PrintableNamesInUtf8) {
    EXPECT_EQ(PrintableName(kCyrillic + "\r\nERROR: x\t", Encoding::Utf8), kCyrillic + "??ERROR: x?");
    // C1 controls (U+0085 breaks lines for some readers) and damaged bytes.
    EXPECT_EQ(PrintableName("a\xC2\x85"
                            "b\x7F"
                            "c\xC2\xA0",
                            Encoding::Utf8),
              "a?b?c\xC2\xA0");
    EXPECT_EQ(PrintableName("x\xFFy", Encoding::Utf8), "x\xEF\xBF\xBDy");
    // Normalisation twins stay two different names.
    EXPECT_NE(PrintableName("caf\xC3\xA9", Encoding::Utf8), PrintableName("caf" + kCombining, Encoding::Utf8));
    EXPECT_EQ(PrintableName("caf" + kCombining, Encoding::Utf8), "caf" + kCombining);
}

// List files: UTF-8 after a byte order mark, the code page (each line through fromAnsi) without.
TEST(UharcUtf8, ListFilesAreDecodedByTheirByteOrderMark) {
    int ansiCalls = 0;
    // A stand-in for the system code page: byte E9 is é (as in Windows-1252).
    auto fromAnsi = [&](const std::string& line) {
        ++ansiCalls;
        std::string out;
        for (char c : line)
            out += c == '\xE9' ? std::string("\xC3\xA9") : std::string(1, c);
        return out;
    };
    std::string utf8List = std::string(kUtf8Bom) + "\"" + kCyrillic + ".txt\"\r\n" + kChinese + "\\*.*\r\n!\"" +
                           kEmoji + "\\*.*\"\r\n\r\n\"caf" + kCombining + "\"\r\n\"bad\xFF\"";
    std::vector<ListEntry> entries = ParseListFile(utf8List, fromAnsi);
    EXPECT_EQ(ansiCalls, 0);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].pattern, kCyrillic + ".txt");
    EXPECT_EQ(entries[1].pattern, kChinese + "\\*.*");
    EXPECT_TRUE(entries[2].exclude);
    EXPECT_EQ(entries[2].pattern, kEmoji + "\\*.*");
    EXPECT_EQ(entries[3].pattern, "caf" + kCombining);
    EXPECT_EQ(entries[4].pattern, "bad\xEF\xBF\xBD");

    // Without the mark the same bytes are code-page text, byte E9 included.
    entries = ParseListFile("\"caf\xE9.txt\"\r\n!\"Music\\*.*\"\r\n", fromAnsi);
    EXPECT_GT(ansiCalls, 0);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].pattern, "caf\xC3\xA9.txt");
    EXPECT_TRUE(entries[1].exclude);
    // Only a whole mark at the very start counts.
    entries = ParseListFile("\xEF\xBB"
                            "a.txt\r\n",
                            fromAnsi);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].pattern, "\xEF\xBB"
                                  "a.txt");
    ansiCalls = 0;
    entries = ParseListFile(std::string(kUtf8Bom), fromAnsi);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(ansiCalls, 0);
}

TEST(UharcUtf8, CapabilitiesAreAnnouncedOnOneLineOfWords) {
    EXPECT_EQ(CapabilitiesLine(), "Capabilities: utf8 skip-existing delete");
    const std::vector<std::string>& words = CapabilityWords();
    ASSERT_FALSE(words.empty());
    for (const std::string& word : words) {
        EXPECT_FALSE(word.empty());
        EXPECT_EQ(word.find_first_of(" \t\r\n"), std::string::npos) << word;
    }

    // The usage text ends with that line; the 8-bit stand-in's is today's text, announcing nothing.
    std::string with = UsageText(true), without = UsageText(false);
    EXPECT_EQ(with.rfind("\r\n" + CapabilitiesLine() + "\r\n"), with.size() - CapabilitiesLine().size() - 4);
    EXPECT_NE(with.find("UHARC_UTF8=1"), std::string::npos);
    EXPECT_EQ(with.rfind(without, 0), 0u);
    EXPECT_EQ(without.find("Capabilities"), std::string::npos);
    EXPECT_EQ(without.find("UHARC_UTF8"), std::string::npos);

    EXPECT_TRUE(AsksForUtf8(L"1"));
    for (const wchar_t* value : {L"", L"0", L"true", L"yes", L"1 ", L"11"})
        EXPECT_FALSE(AsksForUtf8(value)) << testing::PrintToString(std::wstring(value));
}
