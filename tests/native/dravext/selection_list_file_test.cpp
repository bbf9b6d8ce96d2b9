#include <gtest/gtest.h>

#include "shellext/DravextMain.h"

namespace {

using namespace dravext;

bool ToLatin1(std::wstring_view text, std::string& bytes) {
    bytes.clear();
    for (wchar_t c : text) {
        if (static_cast<unsigned long>(c) > 0xFF) {
            bytes.clear();
            return false;
        }
        bytes.push_back(static_cast<char>(c));
    }
    return true;
}

// Names that fit the code page: exactly the 8-bit file Dravik has always read.
TEST(DravextSelectionListFile, CodePageFormUnchangedWhenEveryNameFits) {
    base::ListFileBytes list =
        SelectionListFile({L"C:\\Work\\\u00e8t\u00e9.txt", L"C:\\Work\\b.txt"}, L"\u00e8t\u00e9.uha", ToLatin1);
    EXPECT_EQ(list.form, base::ListFileForm::CodePage);
    EXPECT_EQ(list.bytes, SelectionListBytes({"C:\\Work\\\xE8t\xE9.txt", "C:\\Work\\b.txt"}, "\xE8t\xE9.uha"));
}

// One name outside it: the whole file in UTF-8 after a mark, the proposed name included.
TEST(DravextSelectionListFile, Utf8WithAMarkOnlyWhenANameNeedsIt) {
    base::ListFileBytes list =
        SelectionListFile({L"C:\\W\\\u00e9.txt", L"C:\\W\\\u62a5\u544a.txt"}, L"W.uha", ToLatin1);
    EXPECT_EQ(list.form, base::ListFileForm::Utf8);
    EXPECT_EQ(list.bytes, "\xEF\xBB\xBF"
                          "C:\\W\\\xC3\xA9.txt\r\nC:\\W\\\xE6\x8A\xA5\xE5\x91\x8A.txt\r\nW.uha\r\n");
    // The proposed name alone may be the one that needs it.
    EXPECT_EQ(SelectionListFile({L"C:\\W\\a.txt"}, L"\u041e\u0442.uha", ToLatin1).form, base::ListFileForm::Utf8);
    // What no form can carry is named by index: items first, then the archive name.
    std::wstring lone = std::wstring(L"C:\\W\\") + static_cast<wchar_t>(0xD834) + L".txt";
    list = SelectionListFile({L"C:\\W\\a.txt", lone}, lone.substr(5) + L".uha", ToLatin1);
    EXPECT_EQ(list.bytes, "");
    EXPECT_EQ(list.notCarried, (std::vector<std::size_t>{1, 2}));
}

} // namespace
