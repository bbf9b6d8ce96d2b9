// Dravik.exe started as its own process with a path and a switch, as the Explorer menu starts it:
// the archives and folders it leaves, the main window never shown, nothing left in the
// temporary folder, and the switches that must do nothing.
#include <gtest/gtest.h>

#include <windows.h>

#include "core/Version.h"
#include "wine/support/ProcessBoxes.h"
#include "wine/support/WineTest.h"
#include "wine/uharc/UharcHarness.h"

using namespace winetest;

namespace {

// How many values Dravik's settings key holds (reading a setting may make the key, empty).
DWORD SettingsValueCount() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Dravik", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    DWORD values = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    return values;
}

class DravikSwitches : public ::testing::Test {
protected:
    void SetUp() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Dravik");
        tempsBefore_ = TempXteFiles();
        source_ = folder_.Path() + L"Photos\\";
        CreateDirectoryW(source_.c_str(), nullptr);
        CreateDirectoryW((source_ + L"Trip").c_str(), nullptr);
        WriteBytes(source_ + L"a.jpg", kA);
        WriteBytes(source_ + L"Trip\\b.txt", kB);
        archive_ = folder_.Path() + L"Photos.uha";
        RunResult made = RunProgram(Quote(BinDir() + L"UHARC.EXE") + L" a -r+ -y " + Quote(archive_) + L" *", source_);
        ASSERT_EQ(made.exitCode, 0u) << made.out;
    }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Dravik"); }

    static void ExpectSameTree(const std::wstring& extracted) {
        EXPECT_EQ(ReadBytes(extracted + L"a.jpg"), kA);
        EXPECT_EQ(ReadBytes(extracted + L"Trip\\b.txt"), kB);
    }
    static inline const std::string kA = std::string(70000, 'a') + "end";
    static inline const std::string kB = "the b file\r\n";
    void ExpectNothingLeftInTemp() { EXPECT_TRUE(XteFilesAddedSince(tempsBefore_).empty()); }
    // A selection list as Dravext writes it into the temporary folder: the items, then the name.
    static std::wstring WriteSelectionList(const std::vector<std::wstring>& items, const std::wstring& name) {
        wchar_t tempFolder[MAX_PATH];
        GetTempPathW(MAX_PATH, tempFolder);
        const std::wstring list = std::wstring(tempFolder) + L"xteSwitchTest.tmp";
        std::string bytes;
        for (const std::wstring& line : items)
            bytes += std::string(line.begin(), line.end()) + "\r\n";
        bytes += std::string(name.begin(), name.end()) + "\r\n";
        WriteBytes(list, bytes);
        return list;
    }

    TempFolder folder_;
    std::wstring source_;
    std::wstring archive_;
    std::vector<std::wstring> tempsBefore_;
};

TEST_F(DravikSwitches, ExtractHereRunsWithoutAWindowBesideTheArchive) {
    DravikRun run = RunDravik(Quote(archive_) + L" -ExtractHere");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.mainWindowShown);
    ExpectSameTree(folder_.Path());
    ExpectNothingLeftInTemp();
}

TEST_F(DravikSwitches, ExtractDirNameRunsWithoutAWindowIntoTheArchivesName) {
    // Photos.uha goes into the folder Photos, which holds the sources already: a copy is made
    // aside so that the comparison is with the originals.
    const std::wstring archive = folder_.Path() + L"Album.uha";
    ASSERT_TRUE(MoveFileW(archive_.c_str(), archive.c_str()));
    DravikRun run = RunDravik(Quote(archive) + L" -ExtractDirName");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.mainWindowShown);
    ExpectSameTree(folder_.Path() + L"Album\\");
    ExpectNothingLeftInTemp();
}

TEST_F(DravikSwitches, ExtractToShowsTheDialogAndItsOkExtracts) {
    DravikRun run = RunDravik(Quote(archive_) + L" -ExtractTo", DravikRunOptions().Dialog(L"Extract Archive to :"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.dialogAnswered);
    EXPECT_FALSE(run.mainWindowShown);
    // The dialog proposes the archive's folder.
    ExpectSameTree(folder_.Path());
    ExpectNothingLeftInTemp();
}

TEST_F(DravikSwitches, AddToNameArchivesTheListedItemsWithoutADialog) {
    const std::wstring items = folder_.Path() + L"Items\\";
    CreateDirectoryW(items.c_str(), nullptr);
    CreateDirectoryW((items + L"Docs").c_str(), nullptr);
    CreateDirectoryW((items + L"Music").c_str(), nullptr);
    WriteBytes(items + L"Docs\\letter.txt", "Dear reader\r\n");
    WriteBytes(items + L"Music\\song.mp3", std::string(5000, 'm'));
    WriteBytes(items + L"notes.txt", "notes\r\n");
    // Docs and notes.txt chosen, one deleted before Dravik reads the list; Music is left out.
    tempsBefore_ = TempXteFiles();
    const std::wstring list =
        WriteSelectionList({items + L"Docs", items + L"notes.txt", items + L"gone.txt"}, L"Chosen.uha");

    DravikRun run = RunDravik(Quote(list) + L" -AddToName");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.mainWindowShown);
    const std::wstring made = items + L"Chosen.uha";
    ASSERT_TRUE(Exists(made));
    const std::wstring out = folder_.Path() + L"out\\";
    CreateDirectoryW(out.c_str(), nullptr);
    RunResult extracted = RunProgram(Quote(BinDir() + L"UHARC.EXE") + L" x -y " + Quote(made), out);
    ASSERT_EQ(extracted.exitCode, 0u) << extracted.out;
    EXPECT_EQ(ReadBytes(out + L"Docs\\letter.txt"), "Dear reader\r\n");
    EXPECT_EQ(ReadBytes(out + L"notes.txt"), "notes\r\n");
    EXPECT_FALSE(Exists(out + L"Music\\song.mp3"));
    // Dravik deletes the selection list it was given, with its other temporary files.
    EXPECT_FALSE(Exists(list));
    ExpectNothingLeftInTemp();
}

// A wrong password is said, naming the archive, before the prompt comes back, whichever
// extracting switch opens the archive; Cancel at the prompt ends the run with nothing extracted.
TEST_F(DravikSwitches, AWrongPasswordIsSaidBeforeThePromptComesBack) {
    const std::wstring locked = folder_.Path() + L"Locked.uha";
    RunResult made =
        RunProgram(Quote(BinDir() + L"UHARC.EXE") + L" a -r+ -y -pw\"s3cret\" " + Quote(locked) + L" *", source_);
    ASSERT_EQ(made.exitCode, 0u) << made.out;
    const SeenBox prompt{L"UHA Protected Archive", L"Please Enter Password : ", true};
    const SeenBox wrong{kDravikTitle, L"Wrong password for " + locked + L".", false};
    struct Case {
        const wchar_t* option;
        std::vector<BoxReply> replies;
        std::vector<SeenBox> boxes;
        std::wstring extractedTo; // empty: nothing extracted
    };
    const Case cases[] = {
        {L"-ExtractHere", {Type(L"wrong"), Press(IDOK), Type(L"s3cret")}, {prompt, wrong, prompt}, folder_.Path()},
        {L"-ExtractTo", {Type(L"wrong"), Press(IDOK), Type(L"s3cret")}, {prompt, wrong, prompt}, folder_.Path()},
        {L"-ExtractDirName",
         {Type(L"wrong"), Press(IDOK), Type(L"again"), Press(IDOK), Type(L"s3cret")},
         {prompt, wrong, prompt, wrong, prompt},
         folder_.Path() + L"Locked\\"},
        // Cancel at the prompt that follows the message.
        {L"-ExtractHere", {Type(L"wrong"), Press(IDOK), Press(IDCANCEL)}, {prompt, wrong, prompt}, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.option)));
        DravikRun run = RunDravik(Quote(locked) + L" " + c.option,
                                  DravikRunOptions().Replies(c.replies).Dialog(L"Extract Archive to :"));
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_FALSE(run.mainWindowShown);
        EXPECT_EQ(run.boxes, c.boxes) << Describe(run.boxes);
        if (c.extractedTo.empty()) {
            EXPECT_FALSE(Exists(folder_.Path() + L"a.jpg"));
            EXPECT_FALSE(run.dialogAnswered);
        } else {
            ExpectSameTree(c.extractedTo);
        }
        ExpectNothingLeftInTemp();
        RemoveTree(folder_.Path() + L"Locked");
        RemoveTree(folder_.Path() + L"Trip");
        DeleteFileW((folder_.Path() + L"a.jpg").c_str());
    }
}

// Without the dialog (-AddToName, -MailToName) a destination the archive cannot be written to is
// said before the archiver starts, and nothing is left behind: no archive, no file or folder in the
// items' folder, nothing in the temporary folder. A missing folder is made when the user agrees.
// With the dialog (-AddTo, -MailTo) OK says the same and the dialog stays, here to be cancelled.
TEST_F(DravikSwitches, AddingSwitchesRefuseABadDestinationBeforeTheArchiverRuns) {
    const std::wstring items = folder_.Path() + L"Items\\";
    CreateDirectoryW(items.c_str(), nullptr);
    WriteBytes(items + L"notes.txt", "notes\r\n");
    auto box = [](std::wstring text) { return SeenBox{kDravikTitle, std::move(text), false}; };
    struct Case {
        const wchar_t* option;
        std::wstring name;
        std::vector<BoxReply> replies;
        std::vector<SeenBox> boxes; // a text ending in "*" is matched up to it
        std::wstring made;          // the archive, when one is to be made
    };
    const Case cases[] = {
        {L"-AddToName",
         L"CON.uha",
         {},
         {box(L"CON.uha cannot be used: Windows keeps the name CON for a device. Please choose another one.")},
         L""},
        {L"-MailToName",
         L"a|b.uha",
         {},
         {box(L"An archive name cannot contain a vertical bar (|). Please choose another one.")},
         L""},
        {L"-AddToName",
         L"lpt1.tar.uha",
         {},
         {box(L"lpt1.tar.uha cannot be used: Windows keeps the name LPT1 for a device. Please choose another one.")},
         L""},
        {L"-AddToName",
         L"Later\\Deep\\x.uha",
         {Press(IDNO)},
         {box(L"The folder " + items + L"Later\\Deep does not exist. Create it?")},
         L""},
        {L"-MailToName", L"Z:\\proc\\x.uha", {}, {box(L"Cannot write into the folder Z:\\proc: *")}, L""},
        {L"-AddTo",
         L"a*b.uha",
         {},
         {box(L"An archive name cannot contain an asterisk (*). Please choose another one.")},
         L""},
        {L"-MailTo",
         L"Gone\\x.uha",
         {Press(IDNO)},
         {box(L"The folder " + items + L"Gone does not exist. Create it?")},
         L""},
        {L"-AddToName",
         L"New\\Deeper\\made.uha",
         {Press(IDYES)},
         {box(L"The folder " + items + L"New\\Deeper does not exist. Create it?")},
         items + L"New\\Deeper\\made.uha"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name + L" " + c.option));
        std::map<std::wstring, std::string> before = uharctest::Snapshot(items);
        tempsBefore_ = TempXteFiles();
        const std::wstring list = WriteSelectionList({items + L"notes.txt"}, c.name);
        const bool dialog = c.option == std::wstring(L"-AddTo") || c.option == std::wstring(L"-MailTo");
        DravikRun run = RunDravik(
            Quote(list) + L" " + c.option,
            DravikRunOptions().Replies(c.replies).Dialog(dialog ? L"Archive Selected Files" : L"", {IDOK, IDCANCEL}));
        EXPECT_EQ(run.dialogAnswered, dialog);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_FALSE(run.mainWindowShown);
        ASSERT_EQ(run.boxes.size(), c.boxes.size()) << Describe(run.boxes);
        for (size_t i = 0; i < c.boxes.size(); ++i) {
            const std::wstring& expected = c.boxes[i].text;
            EXPECT_EQ(run.boxes[i].caption, c.boxes[i].caption);
            if (expected.ends_with(L"*")) {
                EXPECT_EQ(run.boxes[i].text.substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1))
                    << Describe(run.boxes);
                EXPECT_GT(run.boxes[i].text.size(), expected.size()) << Describe(run.boxes);
            } else {
                EXPECT_EQ(run.boxes[i].text, expected);
            }
        }
        std::map<std::wstring, std::string> after = uharctest::Snapshot(items);
        if (c.made.empty()) {
            EXPECT_EQ(after, before);
        } else {
            EXPECT_TRUE(Exists(c.made));
            RemoveTree(items + L"New");
            EXPECT_EQ(uharctest::Snapshot(items), before);
        }
        EXPECT_FALSE(Exists(list));
        ExpectNothingLeftInTemp();
    }
}

TEST_F(DravikSwitches, AnUnknownSwitchALowerCaseOneOrThreeArgumentsDoNothing) {
    for (const std::wstring& arguments : {Quote(archive_) + L" -extracthere", Quote(archive_) + L" -Unknown"}) {
        DravikRun run = RunDravik(arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_FALSE(run.mainWindowShown);
    }
    EXPECT_FALSE(Exists(folder_.Path() + L"a.jpg"));
    // No settings were saved.
    EXPECT_EQ(SettingsValueCount(), 0u);
    // Three arguments: the normal window, which a close ends.
    DravikProcess dravik(Quote(archive_) + L" -ExtractHere extra");
    HWND window = dravik.WaitForMainWindow(L"Dravik 2.0 Build 2003.12.31 Beta", 30000);
    ASSERT_NE(window, nullptr);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(dravik.WaitForExit(15000), 0);
    EXPECT_FALSE(Exists(folder_.Path() + L"a.jpg"));
    ExpectNothingLeftInTemp();
}

} // namespace
