// The archiver's output once it has acknowledged UHARC_UTF8 (a byte-order mark first): progress
// lines and listings in UTF-8 with columns counted in characters; and the same bytes without the
// mark read as ever.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "base/Utf8.h"
#include "catalogue/ListaUHA.h"
#include "core/ArchiverCapabilities.h"
#include "core/SelectionList.h"
#include "jobs/ProgressInterpreter.h"

namespace {

const std::string kBom = "\xEF\xBB\xBF";
const std::string kOtchet = "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82.txt"; // Отчёт.txt, 9 characters
const std::wstring kOtchetWide = L"\u041e\u0442\u0447\u0451\u0442.txt";
const std::string kBaogao = "\xE6\x8A\xA5\xE5\x91\x8A.txt"; // 报告.txt
const std::wstring kBaogaoWide = L"\u62a5\u544a.txt";
const std::string kGrin = "\xF0\x9F\x98\x80.txt"; // one character outside the BMP
constexpr wchar_t kBad = 0xFFFD;

// A line with each text placed at its 1-based column, columns counted in characters (as a
// capable archiver lays out its lines).
std::string AtCharacters(std::initializer_list<std::pair<std::size_t, std::string_view>> fields) {
    std::string line;
    for (const auto& [column, text] : fields) {
        std::size_t have = base::Utf8Length(line);
        if (have < column - 1)
            line.append(column - 1 - have, ' ');
        line += text;
    }
    return line;
}

std::string AddingLine(std::string_view name) {
    return AtCharacters(
        {{1, "Adding"}, {8, name}, {46, " 50%"}, {50, "    1048576"}, {62, "     478150"}, {75, "45.6%"}});
}

std::wstring Padded(std::wstring text, std::size_t width) {
    text.resize(width, L' ');
    return text;
}

std::wstring WideOf(const std::string& utf8) {
    return base::DecodeUtf8(utf8);
}

void FeedAll(TProgressInterpreter& interpreter, const std::string& text, std::int32_t second, std::size_t piece = 0) {
    if (piece == 0)
        piece = text.size();
    for (std::size_t at = 0; at < text.size(); at += piece)
        interpreter.Feed(text.data() + at, std::min(piece, text.size() - at), second);
}

TEST(Utf8Output, AddingColumnsCountCharactersSoNamesShiftNothing) {
    for (const std::string& name : {kOtchet, kBaogao, kGrin, std::string("plain.txt")}) {
        SCOPED_TRACE(name);
        TProgressInterpreter interpreter(TJobKind::Adding, 2097152, L"Dravik");
        FeedAll(interpreter, kBom + AddingLine(name) + "\r", 2);
        const TProgressDisplay& d = interpreter.Display();
        EXPECT_TRUE(interpreter.Utf8());
        EXPECT_EQ(d.Label1, Padded(WideOf(name), 32 + WideOf(name).size() - base::Utf8Length(name)));
        EXPECT_EQ(d.ProgressBar2, 50);
        EXPECT_EQ(d.Label4, L"Processed : 1 Mb of 2 Mb");
        EXPECT_EQ(d.Label5, L"Packed : 466 Kb");
        EXPECT_EQ(d.Label6, L"Ratio : 45.6%");
    }
}

TEST(Utf8Output, ExtractingAndTestingNamesInCharacterColumns) {
    const std::string name = "docs\\" + kOtchet + " " + kGrin;
    for (TJobKind kind : {TJobKind::Extracting, TJobKind::Testing}) {
        bool testing = kind == TJobKind::Testing;
        std::string verb = testing ? "Testing" : "Extracting";
        TProgressInterpreter interpreter(kind, 0, L"Dravik");
        std::string text = kBom + verb + " 2 files (100 bytes)\r\n" +
                           AtCharacters({{1, verb}, {testing ? 9u : 12u, name}, {76, " 75%"}}) + "\r";
        FeedAll(interpreter, text, 2);
        const TProgressDisplay& d = interpreter.Display();
        EXPECT_EQ(d.ProgressBar2, 75) << verb;
        EXPECT_EQ(d.Label3, L" 75%") << verb;
        std::wstring shown = WideOf(name);
        EXPECT_EQ(d.Label1.substr(testing ? 0 : 1, shown.size()), shown) << verb;
    }
}

// The mark may come a byte at a time; lines cut anywhere, inside a character too, come whole.
TEST(Utf8Output, MarkAndCharactersCutAcrossChunks) {
    std::string text = kBom + "Using ALZ \xE2\x80\x94 " + kBaogao + "\r\n" + AddingLine(kOtchet) + "\r";
    TProgressInterpreter whole(TJobKind::Adding, 2097152, L"Dravik");
    FeedAll(whole, text, 2);
    for (std::size_t piece : {1u, 2u, 5u}) {
        TProgressInterpreter cut(TJobKind::Adding, 2097152, L"Dravik");
        FeedAll(cut, text, 2, piece);
        EXPECT_TRUE(cut.Utf8());
        EXPECT_EQ(cut.Display().Label1, whole.Display().Label1) << piece;
        EXPECT_EQ(cut.Display().StatusText, whole.Display().StatusText) << piece;
    }
    EXPECT_EQ(whole.Display().StatusText, L"Using ALZ \u2014 " + kBaogaoWide);
}

// Without the mark the bytes are the 8-bit contract: a byte is a column, decoded by the window's
// code page (here each byte widened), byte for byte as before.
TEST(Utf8Output, WithoutTheMarkBytesAreColumnsAsEver) {
    std::string line8 = AddingLine("resume.txt") + "\r";
    line8.replace(line8.find("resume"), 6, "r\xE9sum\xE9");
    TProgressInterpreter interpreter(TJobKind::Adding, 2097152, L"Dravik");
    FeedAll(interpreter, line8, 2);
    EXPECT_FALSE(interpreter.Utf8());
    EXPECT_EQ(interpreter.Display().Label1, Padded(L"r\u00e9sum\u00e9.txt", 32));
    EXPECT_EQ(interpreter.Display().ProgressBar2, 50);
    // A first byte that begins the mark but is not it: the text is kept whole.
    TProgressInterpreter almost(TJobKind::Testing, 0, L"Dravik");
    std::string text = "\xEF\xBB\r\nERROR: x\r\n";
    FeedAll(almost, text, 1, 1);
    EXPECT_FALSE(almost.Utf8());
    EXPECT_TRUE(almost.Display().Finished);
    // Output that ends inside what could have been the mark is still read.
    TProgressInterpreter shortOne(TJobKind::Testing, 0, L"Dravik");
    FeedAll(shortOne, "\xEF", 1);
    shortOne.ChildEnded(3, 1);
    EXPECT_TRUE(shortOne.Display().Finished);
}

// Broken UTF-8 in a name shows U+FFFD for each broken piece, and the columns after it hold.
TEST(Utf8Output, BrokenBytesShowReplacementCharactersWithoutShiftingColumns) {
    const std::string broken[] = {"\xD0\x9E\xD1",
                                  "a\x80\x80"
                                  "b",
                                  "\xE6\x8A", "\xF0\x9F\x98", "\xC0\xAF\xFF"};
    for (const std::string& name : broken) {
        TProgressInterpreter interpreter(TJobKind::Adding, 2097152, L"Dravik");
        FeedAll(interpreter, kBom + AddingLine(name) + "\r", 2);
        const TProgressDisplay& d = interpreter.Display();
        EXPECT_NE(d.Label1.find(kBad), std::wstring::npos);
        EXPECT_EQ(d.Label1.size(), 32u);
        EXPECT_EQ(d.ProgressBar2, 50);
        EXPECT_EQ(d.Label6, L"Ratio : 45.6%");
    }
}

std::string ListingOf(std::initializer_list<std::string> names) {
    std::string text = "UHARC\r\n\r\n\r\n\r\n\r\nProcessing archive C:\\" + kOtchet + ".uha\r\n\r\nName\r\n====\r\n";
    for (const std::string& name : names)
        text += name + "\r\n     1234  05-Mar-2003  10:20:30  A  1A2B3C4D\r\n";
    return text + std::string(52, '-') + "\r\n\r\n   123 packed (ALZ-2), ratio 37.5%\r\n";
}

TEST(Utf8Output, ListingWithTheMarkIsReadAsUtf8Exactly) {
    TListaUHA list;
    list.Init();
    ASSERT_TRUE(list.LoadListingText(kBom + ListingOf({kOtchet, "docs\\" + kBaogao,
                                                       "\xE6\x8A"
                                                       "\\x.txt"})));
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.Name(0), kOtchetWide);
    EXPECT_EQ(list.Name(1), kBaogaoWide);
    EXPECT_EQ(list.Path(1), L"docs\\");
    EXPECT_EQ(list.Path(2), std::wstring(1, kBad) + L"\\");
    EXPECT_EQ(list.Ratio(), L"37.5%");
    // The same bytes without the mark are the 8-bit listing: each byte a character.
    TListaUHA eight;
    eight.Init();
    ASSERT_TRUE(eight.LoadListingText(ListingOf({kOtchet})));
    EXPECT_EQ(eight.Name(0).size(), kOtchet.size());
}

// Names that differ only in normalisation are different names (as the file system has them):
// two entries, two folders, nothing merged.
TEST(Utf8Output, NormalisationFormsStayDistinct) {
    const std::string composed = "caf\xC3\xA9";    // é as one character
    const std::string decomposed = "cafe\xCC\x81"; // e and a combining acute accent
    TListaUHA list;
    list.Init();
    ASSERT_TRUE(list.LoadListingText(
        kBom + ListingOf({composed + ".txt", decomposed + ".txt", composed + "\\a.txt", decomposed + "\\a.txt"})));
    ASSERT_EQ(list.Count(), 4u);
    EXPECT_NE(list.Name(0), list.Name(1));
    EXPECT_EQ(list.Name(0), L"caf\u00e9.txt");
    EXPECT_EQ(list.Name(1), L"cafe\u0301.txt");
    EXPECT_NE(list.FolderIndex(2), list.FolderIndex(3));
    EXPECT_EQ(list.FolderCount(), 3u); // the root and the two folders
}

TEST(ArchiverCapabilities, ReadFromTheUsageText) {
    struct Case {
        const wchar_t* text;
        bool utf8, skipExisting, deleteEntries;
        std::vector<std::wstring> words;
    };
    const Case cases[] = {
        {L"UHARC\r\nUsage: UHARC command\r\nCapabilities: utf8\r\n", true, false, false, {L"utf8"}},
        {L"Capabilities:  utf8   skip-existing delete\n", true, true, true, {L"utf8", L"skip-existing", L"delete"}},
        {L"  Capabilities: delete future-thing\r\n", false, false, true, {L"delete", L"future-thing"}},
        {L"Usage only\r\n", false, false, false, {}},
        {L"", false, false, false, {}},
        {L"Capabilities:\r\n", false, false, false, {}},
        // Only the line's first word counts, in exactly that case; words are whole words.
        {L"capabilities: utf8\r\nMy Capabilities: utf8\r\nCapabilities: utf8x UTF8\r\n",
         false,
         false,
         false,
         {L"utf8x", L"UTF8"}},
    };
    for (const Case& c : cases) {
        ArchiverCapabilities got = ParseArchiverCapabilities(c.text);
        EXPECT_EQ(got.utf8, c.utf8) << std::wstring(c.text).size();
        EXPECT_EQ(got.skipExisting, c.skipExisting);
        EXPECT_EQ(got.deleteEntries, c.deleteEntries);
        EXPECT_EQ(got.words, c.words);
    }
}

TEST(ArchiverCapabilities, EnvironmentBlockGetsTheVariableInOrder) {
    using namespace std::string_literals;
    struct Case {
        std::wstring block, expected;
    };
    const Case cases[] = {
        {L"\0"s, L"UHARC_UTF8=1\0\0"s},
        {L"=C:=C:\\\0A=1\0Z=2\0\0"s, L"=C:=C:\\\0A=1\0UHARC_UTF8=1\0Z=2\0\0"s},
        {L"PATH=x\0uharc_utf8=0\0WINDIR=w\0\0"s, L"PATH=x\0UHARC_UTF8=1\0WINDIR=w\0\0"s},
        {L"A=1\0B=2\0\0"s, L"A=1\0B=2\0UHARC_UTF8=1\0\0"s},
        {L"UHARC=1\0UHARC_UTF8X=2\0\0"s, L"UHARC=1\0UHARC_UTF8=1\0UHARC_UTF8X=2\0\0"s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EnvironmentBlockWith(c.block, kArchiverUtf8Variable, L"1"), c.expected);
}

TEST(NamesNotCarried, OneNameAsBeforeSeveralAllNamed) {
    EXPECT_EQ(NamesNotCarriedMessage({kOtchetWide}, false),
              L"The name \"" + kOtchetWide +
                  L"\" has characters that the system code page cannot hold, so the archiver cannot be given it. "
                  L"Rename it, or leave it out of the selection");
    std::wstring several = NamesNotCarriedMessage({kOtchetWide, kBaogaoWide, L"C:\\W\\??.txt"}, true);
    EXPECT_NE(several.find(L"These 3 names"), std::wstring::npos);
    EXPECT_NE(several.find(L"(shown as \"?\")"), std::wstring::npos);
    for (const std::wstring& name : {kOtchetWide, kBaogaoWide, std::wstring(L"C:\\W\\??.txt")})
        EXPECT_NE(several.find(L"\n\"" + name + L"\""), std::wstring::npos);
}

} // namespace
