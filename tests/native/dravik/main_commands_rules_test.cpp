#include <gtest/gtest.h>

#include <set>

#include "core/SwitchDispatch.h"
#include "mainwindow/MainCommandsRules.h"

namespace {
using Lines = std::vector<std::wstring>;

// A browser folder C:\Work listing folders first, as the shell does; Zip.zip is a file that the
// shell shows as a folder.
std::vector<BrowserItem> Browser(const std::set<std::wstring>& selected) {
    const std::pair<const wchar_t*, bool> entries[] = {
        {L"Sub1", true},   {L"Sub2", true},    {L"Docs.old", true},        {L"Zip.zip", true},
        {L"a.txt", false}, {L"README", false}, {L"archive.tar.gz", false},
    };
    std::vector<BrowserItem> items;
    for (auto [name, folder] : entries)
        items.push_back({std::wstring(L"C:\\Work\\") + name, selected.count(name) > 0, folder});
    return items;
}

bool FileExists(const std::wstring& path) {
    static const std::set<std::wstring> files = {L"C:\\Work\\Zip.zip", L"C:\\Work\\a.txt", L"C:\\Work\\README",
                                                 L"C:\\Work\\archive.tar.gz"};
    return files.count(path) > 0;
}

TEST(AddSelected, WalkInBrowserOrderWithTheFourLineKinds) {
    struct Case {
        std::set<std::wstring> selected;
        Lines lines;
        bool hasFolders;
        const wchar_t* proposedName;
    };
    const Case cases[] = {
        {{L"a.txt"}, {L"!\"Sub1\\*.*\"", L"!\"Sub2\\*.*\"", L"!\"Docs.old\\*.*\"", L"\"a.txt\""}, false, L"a.uha"},
        {{L"Sub1", L"a.txt"},
         {L"\"Sub1\\*.*\"", L"!\"Sub2\\*.*\"", L"!\"Docs.old\\*.*\"", L"\"a.txt\""},
         true,
         L"Sub1.uha"},
        {{L"README"},
         {L"!\"Sub1\\*.*\"", L"!\"Sub2\\*.*\"", L"!\"Docs.old\\*.*\"", L"\"README\""},
         false,
         L"README.uha"},
        {{L"archive.tar.gz"},
         {L"!\"Sub1\\*.*\"", L"!\"Sub2\\*.*\"", L"!\"Docs.old\\*.*\"", L"\"archive.tar.gz\""},
         false,
         L"archive.tar.uha"},
        {{L"Docs.old"}, {L"!\"Sub1\\*.*\"", L"!\"Sub2\\*.*\"", L"\"Docs.old\\*.*\""}, true, L"Docs.old.uha"},
        // A file shown as a folder is a file: its line, its name less the extension, no folder.
        {{L"Zip.zip"},
         {L"!\"Sub1\\*.*\"", L"!\"Sub2\\*.*\"", L"!\"Docs.old\\*.*\"", L"\"Zip.zip\""},
         false,
         L"Zip.uha"},
        {{}, {}, false, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.proposedName));
        AddSelectedList list = AddSelectedFileList(Browser(c.selected), FileExists);
        EXPECT_EQ(list.lines, c.lines);
        EXPECT_EQ(list.hasFolders, c.hasFolders);
        EXPECT_EQ(list.proposedName, c.proposedName);
    }
}

TEST(AddSelected, NamesAndItemsWithoutAPath) {
    // A folder item's name is its own, also with a trailing backslash; a file's, its name part.
    EXPECT_EQ(AddSelectedItemName(L"C:\\Work\\Sub1\\", true), L"Sub1");
    EXPECT_EQ(AddSelectedItemName(L"C:\\Work\\a.b.txt", false), L"a.b.txt");
    EXPECT_EQ(ProposedArchiveName(L".profile", false), L".profile.uha");
    EXPECT_EQ(ProposedArchiveName(L"report.doc", false), L"report.uha");
    EXPECT_EQ(ProposedArchiveName(L"Photos", true), L"Photos.uha");

    // An item with no file-system path (a virtual shell item) gives no line, selected or not:
    // its empty name would make "\*.*", the root of the drive.
    std::vector<BrowserItem> items = {{L"", false, true}, {L"", true, true}, {L"C:\\W\\x.txt", true, false}};
    AddSelectedList list = AddSelectedFileList(items, [](const std::wstring&) { return false; });
    EXPECT_EQ(list.lines, (Lines{L"\"x.txt\""}));
    EXPECT_EQ(list.proposedName, L"x.uha");
    EXPECT_FALSE(list.hasFolders);
}

TEST(SwitchDispatch, WhichJobForWhichArguments) {
    using A = std::vector<std::wstring>;
    struct Case {
        A arguments;
        StartupJob job;
        DravikSwitch mode;
    };
    const Case cases[] = {
        {{}, StartupJob::NormalWindow, DravikSwitch::None},
        {{L"C:\\a.uha"}, StartupJob::OpenArchive, DravikSwitch::None},
        {{L"C:\\a.uha", L"-ExtractTo"}, StartupJob::ExtractArchive, DravikSwitch::ExtractTo},
        {{L"C:\\a.uha", L"-ExtractHere"}, StartupJob::ExtractArchive, DravikSwitch::ExtractHere},
        {{L"C:\\a.uha", L"-ExtractDirName"}, StartupJob::ExtractArchive, DravikSwitch::ExtractDirName},
        {{L"C:\\T\\xte1.tmp", L"-AddTo"}, StartupJob::AddItems, DravikSwitch::AddTo},
        {{L"C:\\T\\xte1.tmp", L"-AddToName"}, StartupJob::AddItems, DravikSwitch::AddToName},
        {{L"C:\\T\\xte1.tmp", L"-MailTo"}, StartupJob::AddItems, DravikSwitch::MailTo},
        {{L"C:\\T\\xte1.tmp", L"-MailToName"}, StartupJob::AddItems, DravikSwitch::MailToName},
        // Another letter case, an unknown word, a second path: Dravik ends doing nothing.
        {{L"C:\\a.uha", L"-extractto"}, StartupJob::EndQuietly, DravikSwitch::None},
        {{L"C:\\a.uha", L"-ADDTO"}, StartupJob::EndQuietly, DravikSwitch::None},
        {{L"C:\\a.uha", L"C:\\b.uha"}, StartupJob::EndQuietly, DravikSwitch::None},
        {{L"C:\\a.uha", L"-ExtractTo "}, StartupJob::EndQuietly, DravikSwitch::None},
        // Three arguments: the normal window, and no routine sees a switch.
        {{L"C:\\a.uha", L"-ExtractHere", L"x"}, StartupJob::NormalWindow, DravikSwitch::None},
        {{L"C:\\a.uha", L"-MailTo", L"-MailTo"}, StartupJob::NormalWindow, DravikSwitch::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        EXPECT_EQ(StartupJobFor(c.arguments), c.job);
        EXPECT_EQ(SwitchOf(c.arguments), c.mode);
        EXPECT_EQ(EndsAfterDispatch(c.arguments), c.arguments.size() == 2);
    }
}

TEST(SwitchDispatch, KindsOfSwitchAndTheEndOfTheirJob) {
    struct Kind {
        DravikSwitch mode;
        bool extracting, adding, mail, withoutDialog;
    };
    const Kind kinds[] = {
        {DravikSwitch::None, false, false, false, false},      {DravikSwitch::ExtractTo, true, false, false, false},
        {DravikSwitch::ExtractHere, true, false, false, true}, {DravikSwitch::ExtractDirName, true, false, false, true},
        {DravikSwitch::AddTo, false, true, false, false},      {DravikSwitch::AddToName, false, true, false, true},
        {DravikSwitch::MailTo, false, true, true, false},      {DravikSwitch::MailToName, false, true, true, true},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(static_cast<int>(k.mode));
        EXPECT_EQ(IsExtractingSwitch(k.mode), k.extracting);
        EXPECT_EQ(IsAddingSwitch(k.mode), k.adding);
        EXPECT_EQ(IsMailSwitch(k.mode), k.mail);
        EXPECT_EQ(RunsWithoutDialog(k.mode), k.withoutDialog);

        // Every switch closes Dravik after its job, however it ended; only a completed mail job
        // whose archive exists is mailed.
        for (bool completed : {false, true})
            for (bool exists : {false, true}) {
                JobFinishedAction action = CommandLineJobFinishedAction(k.mode, completed, exists);
                EXPECT_EQ(action.closeDravik, k.mode != DravikSwitch::None);
                EXPECT_EQ(action.sendMail, k.mail && completed && exists);
            }
    }
}
} // namespace

namespace {
// Dropped items are added from their one folder; several folders, a drive root or a name without
// a folder cannot be named relative to one job folder.
TEST(AddByDropping, TheDroppedItemsFolder) {
    struct Case {
        std::vector<std::wstring> paths;
        std::optional<std::wstring> folder;
    };
    const Case cases[] = {
        {{L"C:\\Work\\a.txt", L"C:\\Work\\Docs", L"c:\\WORK\\b.txt"}, L"C:\\Work\\"},
        {{L"D:\\x"}, L"D:\\"},
        {{L"C:\\Work\\a.txt", L"C:\\Work\\Docs\\b.txt"}, std::nullopt},
        {{L"C:\\"}, std::nullopt},
        {{L"a.txt"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DroppedItemsFolder(c.paths), c.folder) << testing::PrintToString(c.paths);
}
} // namespace
