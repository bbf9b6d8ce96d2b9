#include <gtest/gtest.h>

#include "archiver/Selection.h"
#include "archiver/Utf8.h"

using namespace uharc;

namespace {

// Windows folds case by letter; these cases need ASCII and Cyrillic.
std::string Fold(const std::string& text) {
    std::string out;
    size_t at = 0;
    char32_t c;
    while (at < text.size()) {
        DecodeUtf8(text, at, c);
        if (c >= U'a' && c <= U'z')
            c -= 32;
        else if (c >= U'\u0430' && c <= U'\u044F')
            c -= 32;
        else if (c == U'\u0451')
            c = U'\u0401';
        AppendUtf8(out, c);
    }
    return out;
}

// The stored names of a small archive, '/' between folders, folder entries included.
const std::vector<std::string> kNames = {
    "readme.txt",
    "Docs",
    "Docs/a.txt",
    "Docs/Sub",
    "Docs/Sub/deep.bin",
    "Docs2/x.txt",
    "\xD0\x9F\xD0\xB8\xD1\x81\xD1\x8C\xD0\xBC\xD0\xB0/\xD0\xB5\xD0\xB6.txt", // Письма/еж.txt
    "caf\xC3\xA9.txt",   // café, precomposed
    "cafe\xCC\x81.txt",  // café, e and a combining accent
    "noext",
};

// The names a set of selectors takes, joined with '|'.
std::string Chosen(const std::vector<std::string>& selectors, std::vector<std::string>* unmatched = nullptr,
                   const std::vector<std::string>& exclusions = {}) {
    Selection selection(selectors, exclusions, Fold);
    std::string chosen;
    for (const std::string& name : kNames)
        if (selection.Selects(name))
            chosen += (chosen.empty() ? "" : "|") + name;
    if (unmatched)
        *unmatched = selection.Unmatched();
    return chosen;
}

} // namespace

TEST(UharcSelection, SelectorsTakeNamesMasksAndWholeFolders) {
    struct Case {
        std::vector<std::string> selectors;
        const char* chosen;
    } cases[] = {
        {{"readme.txt"}, "readme.txt"},
        {{"README.TXT"}, "readme.txt"},
        {{"Docs\\a.txt"}, "Docs/a.txt"},
        {{"docs/A.TXT"}, "Docs/a.txt"},
        // A folder's name: the folder entry and everything below it, not its namesake "Docs2".
        {{"Docs"}, "Docs|Docs/a.txt|Docs/Sub|Docs/Sub/deep.bin"},
        {{"docs\\sub\\"}, "Docs/Sub|Docs/Sub/deep.bin"},
        // folder\*.* : what is below the folder, the folder entry itself not.
        {{"Docs\\*.*"}, "Docs/a.txt|Docs/Sub|Docs/Sub/deep.bin"},
        {{"Docs\\*"}, "Docs/a.txt|Docs/Sub|Docs/Sub/deep.bin"},
        // Wildcards stay within one name: *.txt is the top folder's, not those below.
        {{"*.txt"}, "readme.txt|caf\xC3\xA9.txt|cafe\xCC\x81.txt"},
        {{"Docs\\*.txt"}, "Docs/a.txt"},
        {{"Doc?"}, "Docs|Docs/a.txt|Docs/Sub|Docs/Sub/deep.bin"},
        {{"*\\x.txt"}, "Docs2/x.txt"},
        {{"noext.*"}, "noext"},
        // Cyrillic compared without case, a whole folder too; ? is one character, not one byte.
        {{"\xD0\xBF\xD0\xB8\xD0\xA1\xD0\xAC\xD0\x9C\xD0\x90"}, "\xD0\x9F\xD0\xB8\xD1\x81\xD1\x8C\xD0\xBC\xD0\xB0/\xD0\xB5\xD0\xB6.txt"},
        {{"\xD0\x9F\xD0\xB8\xD1\x81\xD1\x8C\xD0\xBC\xD0\xB0\\\xD0\x95?.txt"}, "\xD0\x9F\xD0\xB8\xD1\x81\xD1\x8C\xD0\xBC\xD0\xB0/\xD0\xB5\xD0\xB6.txt"},
        // Normalisation twins are two names.
        {{"caf\xC3\xA9.txt"}, "caf\xC3\xA9.txt"},
        {{"cafe\xCC\x81.txt"}, "cafe\xCC\x81.txt"},
        {{"caf?.txt"}, "caf\xC3\xA9.txt"},
        // Several selectors: the union, each entry once.
        {{"readme.txt", "Docs\\Sub", "docs\\sub\\deep.bin"}, "readme.txt|Docs/Sub|Docs/Sub/deep.bin"},
        // No selector: everything.
        {{}, "readme.txt|Docs|Docs/a.txt|Docs/Sub|Docs/Sub/deep.bin|Docs2/x.txt|"
             "\xD0\x9F\xD0\xB8\xD1\x81\xD1\x8C\xD0\xBC\xD0\xB0/\xD0\xB5\xD0\xB6.txt|caf\xC3\xA9.txt|cafe\xCC\x81.txt|noext"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> unmatched;
        EXPECT_EQ(Chosen(c.selectors, &unmatched), c.chosen) << testing::PrintToString(c.selectors);
        EXPECT_TRUE(unmatched.empty()) << testing::PrintToString(c.selectors);
    }
}

TEST(UharcSelection, SelectorsThatMatchNothingAreNamed) {
    std::vector<std::string> unmatched;
    // Not a prefix of a name, not a folder's partial name, not across folders with one *.
    EXPECT_EQ(Chosen({"readme", "Doc", "Docs\\a.txt\\more", "deep.bin", "*.bin", "readme.txt", "", "."}, &unmatched),
              "readme.txt");
    EXPECT_EQ(unmatched, (std::vector<std::string>{"readme", "Doc", "Docs\\a.txt\\more", "deep.bin", "*.bin", "", "."}));
}

TEST(UharcSelection, ListFileExclusionsTakeEntriesOutAgain) {
    std::vector<std::string> unmatched;
    EXPECT_EQ(Chosen({"Docs"}, &unmatched, {"Docs\\Sub", "nothing.here"}), "Docs|Docs/a.txt");
    EXPECT_TRUE(unmatched.empty());
    // A selector whose entries are all excluded still matched.
    EXPECT_EQ(Chosen({"readme.txt"}, &unmatched, {"*.txt"}), "");
    EXPECT_TRUE(unmatched.empty());
}
