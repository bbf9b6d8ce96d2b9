// Opening one member: its command line, its private folder's name and the start-up sweep's rule.
#include <gtest/gtest.h>

#include "base/CommandLine.h"
#include "core/OpenMember.h"

namespace {
using Words = std::vector<std::wstring>;

// Each case builds the archiver command for one member. An empty expected text means
// OpenMemberCommand returns no command. That happens in the last three cases, where a double quote
// sits in the archive path, in the list path or in a password the archive needs.
TEST(OpenMemberRules, CommandExtractsTheListedEntryIntoTheFolder) {
    struct Case {
        std::wstring archive, folder, list;
        bool hasPassword;
        std::wstring password;
        std::wstring text; // empty: refused
    };
    // The temp folder holds a blank, so every path in the expected texts appears wrapped in double
    // quotes.
    const std::wstring temp = L"C:\\Users\\me x\\Temp\\";
    const Case cases[] = {
        {L"C:\\Data\\My Docs.uha", temp + L"Dravik-0000ABCD", temp + L"xte1.tmp", false, L"",
         L" x -y -t\"C:\\Users\\me x\\Temp\\Dravik-0000ABCD\" \"C:\\Data\\My Docs.uha\" @\"C:\\Users\\me "
         L"x\\Temp\\xte1.tmp\""},
        // The folder's trailing backslash goes (it would escape the quote); the password is passed.
        {L"D:\\a %PATH% & b.uha", temp + L"Dravik-00000001\\", L"D:\\l.tmp", true, L"open sesame",
         L" x -y -pw\"open sesame\" -t\"C:\\Users\\me x\\Temp\\Dravik-00000001\" \"D:\\a %PATH% & b.uha\" "
         L"@\"D:\\l.tmp\""},
        // A password the archive does not need stays out of the command.
        {L"D:\\a.uha", L"E:\\f", L"E:\\l", false, L"unused", L" x -y -t\"E:\\f\" \"D:\\a.uha\" @\"E:\\l\""},
        {L"D:\\a\".uha", L"E:\\f", L"E:\\l", false, L"", L""},
        {L"D:\\a.uha", L"E:\\f", L"E:\\l\"", false, L"", L""},
        {L"D:\\a.uha", L"E:\\f", L"E:\\l", true, L"q\"q", L""},
    };
    for (const Case& c : cases) {
        std::optional<ArchiverCommand> command = OpenMemberCommand(c.archive, c.folder, c.list, c.hasPassword, c.password);
        if (c.text.empty()) {
            EXPECT_FALSE(command) << c.archive.c_str();
            continue;
        }
        ASSERT_TRUE(command) << c.archive.c_str();
        EXPECT_EQ(command->text, c.text);
        // The archiver receives exactly the intended words, the list as one "@path" word.
        Words split = base::SplitCommandLine(command->text);
        ASSERT_FALSE(split.empty());
        EXPECT_EQ(split[0], L"");
        EXPECT_EQ(Words(split.begin() + 1, split.end()), command->words);
        EXPECT_EQ(command->words.back(), L"@" + c.list);
        EXPECT_EQ(command->words.front(), L"x");
    }
}

// MemberEntryName joins folder and name with one backslash whether or not the folder already ends
// in one; an empty folder yields the bare name.
TEST(OpenMemberRules, EntryNameListLineAndExtractedPath) {
    EXPECT_EQ(MemberEntryName(L"DOCS\\SUB\\", L"C.TXT"), L"DOCS\\SUB\\C.TXT");
    EXPECT_EQ(MemberEntryName(L"DOCS", L"B.TXT"), L"DOCS\\B.TXT");
    EXPECT_EQ(MemberEntryName(L"", L"A.TXT"), L"A.TXT");
    EXPECT_EQ(OpenMemberListLine(L"DOCS\\a b.txt"), L"\"DOCS\\a b.txt\"");

    struct Case {
        std::wstring entry, path;
    };
    // ExtractedMemberPath returns an empty path for these entries: a parent step, a path starting
    // at a root or a drive, a doubled backslash, and an empty name.
    const Case cases[] = {
        {L"A.TXT", L"C:\\T\\Dravik-00000001\\A.TXT"},
        {L"DOCS\\SUB\\C.TXT", L"C:\\T\\Dravik-00000001\\DOCS\\SUB\\C.TXT"},
        {L"..\\evil.exe", L""},
        {L"DOCS\\..\\..\\evil.exe", L""},
        {L"\\Windows\\evil.exe", L""},
        {L"C:\\evil.exe", L""},
        {L"DOCS\\\\x", L""},
        {L"", L""},
    };
    // Each entry is checked against the folder with and without its trailing backslash, and both
    // forms must give the same result.
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractedMemberPath(L"C:\\T\\Dravik-00000001", c.entry), c.path) << c.entry.c_str();
        EXPECT_EQ(ExtractedMemberPath(L"C:\\T\\Dravik-00000001\\", c.entry), c.path) << c.entry.c_str();
    }
}

// Folder names are "Dravik-" followed by exactly eight upper-case hexadecimal digits.
// IsOpenMemberFolderName accepts every name made that way. It rejects shorter, longer, lower-case
// and non-hex names, names with a suffix or prefix, and the bare word.
TEST(OpenMemberRules, FolderNamesAndWhatTheSweepMayRemove) {
    EXPECT_EQ(OpenMemberFolderName(0), L"Dravik-00000000");
    EXPECT_EQ(OpenMemberFolderName(0xDEADBEEF), L"Dravik-DEADBEEF");
    EXPECT_EQ(OpenMemberMarkerName(L"Dravik-DEADBEEF"), L"Dravik-DEADBEEF.open");
    for (std::uint32_t number : {0u, 1u, 0x1234ABCDu, 0xFFFFFFFFu})
        EXPECT_TRUE(IsOpenMemberFolderName(OpenMemberFolderName(number)));
    for (const wchar_t* name : {L"Dravik-", L"Dravik-1234567", L"Dravik-123456789", L"Dravik-deadbeef", L"dravik-DEADBEEF",
                                L"Dravik-DEADBEEG", L"Dravik-DEADBEEF.open", L"xDravik-DEADBEEF", L"Dravik"})
        EXPECT_FALSE(IsOpenMemberFolderName(name)) << name;

    const std::vector<TempFolderItem> temp = {
        {L"Dravik-00000001", true},  {L"Dravik-00000001.open", false}, // ours: removed
        {L"Dravik-00000002", true},                                      // no marker: someone else's
        {L"Dravik-00000003.open", false},                                // a marker alone: no folder
        {L"Dravik-00000004", false}, {L"Dravik-00000004.open", false},   // a file of that name
        {L"Dravik-deadbeef", true},  {L"Dravik-deadbeef.open", false},   // not a name we make
        {L"My Stuff", true},         {L"My Stuff.open", false},
        {L"Dravik-0000000A", true},  {L"Dravik-0000000A.open", true},   // the marker is a folder
        {L"Dravik-0000000B.open", false}, {L"Dravik-0000000B", true},   // any order
    };
    EXPECT_EQ(SweepableOpenMemberFolders(temp), (Words{L"Dravik-00000001", L"Dravik-0000000B"}));
    // An empty listing gives nothing to remove.
    EXPECT_TRUE(SweepableOpenMemberFolders({}).empty());
}

} // namespace
