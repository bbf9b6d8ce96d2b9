/*
 * Checks the path rules used when reading and writing entries. IsSafeEntryName decides whether a
 * stored name may be written to disk and explains a refusal through why. StripRoot and
 * NormalizeRelative bring names to the stored slash-separated form, and MatchMask and IsBelow pick
 * the entries a selector means.
 */
#include <gtest/gtest.h>

#include "archiver/PathRules.h"

using namespace uharc;

TEST(UharcPathRules, HostileEntryNamesAreRefused) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"a.txt", true},
        {"Docs/Letters/a.txt", true},
        {"Docs\\Letters\\a.txt", true},
        {"..a/b..c/.hidden", true},
        {"console.txt/icon.con", true},
        {"con.txt.bak/x", false}, // the part before the first dot names the device
        {"COM10", true},
        {"", false},
        {"/etc/passwd", false},
        {"\\Windows\\win.ini", false},
        {"C:\\Windows\\win.ini", false},
        {"C:relative.txt", false},
        {"\\\\server\\share\\x", false},
        {"\\\\?\\C:\\x", false},
        {"//?/C:/x", false},
        {"..", false},
        {"../x", false},
        {"a/../../x", false},
        {"a\\..\\..\\x", false},
        {"a/./b", false},
        {"a//b", false},
        {"a/", false},
        {"CON", false},
        {"con", false},
        {"nul.txt", false},
        {"Docs/NUL", false},
        {"aux .txt", false},
        {"COM1", false},
        {"lpt9.log", false},
        {"COM\xC2\xB9", false},
        {"CONIN$", false},
        {"file.txt:stream", false},
        {"file.txt::$DATA", false},
        {"trailing.", false},
        {"trailing ", false},
        {"dir./x", false},
        {"a\x01.txt", false},
        {"what?.txt", false},
        {"pipe|.txt", false},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(IsSafeEntryName(c.name, &why), c.safe) << '"' << c.name << "\" " << why;
        if (!c.safe) {
            // Every refused name must say why.
            EXPECT_FALSE(why.empty()) << c.name;
        }
    }
}

TEST(UharcPathRules, FullNamesLoseTheirRoot) {
    struct Case {
        const char* full;
        const char* stored;
    } cases[] = {
        {"C:\\Data\\Docs\\a.txt", "Data/Docs/a.txt"},
        {"c:/Data/a.txt", "Data/a.txt"},
        {"\\\\server\\share\\Data\\a.txt", "Data/a.txt"},
        {"\\\\?\\C:\\Data\\a.txt", "Data/a.txt"},
        {"\\\\?\\UNC\\server\\share\\Data\\a.txt", "Data/a.txt"},
        {"\\Data\\.\\a.txt", "Data/a.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripRoot(c.full), c.stored) << c.full;
    // ".." parts are discarded, not resolved against the part before them.
    EXPECT_EQ(NormalizeRelative("..\\x\\.\\y"), "x/y");
    EXPECT_EQ(NormalizeRelative("Docs\\sub\\a.txt"), "Docs/sub/a.txt");
}

TEST(UharcPathRules, MasksMatchAsOnDos) {
    struct Case {
        const char* mask;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "README", true},        {"*.*", "a.b.c", true}, {"*.txt", "A.TXT", true}, {"*.txt", "a.txt.bak", false},
        {"a?c.*", "abc.doc", true},     {"a?c.*", "abc", true}, {"a*", "b", false},       {"*b*c", "xxbyyc", true},
        {"data.bin", "DATA.BIN", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchMask(c.mask, c.name), c.match) << c.mask << " " << c.name;
    // IsBelow compares whole leading parts ignoring case, so "Docsx" is not under "Docs".
    EXPECT_TRUE(IsBelow("Docs/sub/a.txt", "docs"));
    EXPECT_FALSE(IsBelow("Docsx/a.txt", "Docs"));
}
