// Dravik.exe started as its own process with a path and a switch, as the Explorer menu starts it:
// the archives and folders it leaves, the main window never shown, nothing left in the
// temporary folder, and the switches that must do nothing.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>

#include "wine/support/Waits.h"
#include "wine/support/WineTest.h"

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

// Runs Dravik with arguments until it ends, watching whether its main window ever became visible
// and pressing OK (or another button) in the dialog with the given caption when one is named.
struct DravikRun {
    long exitCode = -1;
    bool mainWindowShown = false;
    bool dialogAnswered = false;
};

DravikRun RunDravik(const std::wstring& arguments, const std::wstring& dialogCaption = L"", int button = IDOK) {
    DravikRun run;
    DravikProcess dravik(arguments);
    EXPECT_TRUE(dravik.Started());
    if (!dravik.Started())
        return run;
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        while (!done) {
            struct Search {
                DWORD process;
                bool main = false;
                HWND dialog = nullptr;
                const std::wstring* caption;
            } search{dravik.Id(), false, nullptr, &dialogCaption};
            EnumWindows(
                [](HWND window, LPARAM data) -> BOOL {
                    auto* found = reinterpret_cast<Search*>(data);
                    DWORD process = 0;
                    GetWindowThreadProcessId(window, &process);
                    if (process != found->process || !IsWindowVisible(window))
                        return TRUE;
                    wchar_t name[64] = L"";
                    GetClassNameW(window, name, 64);
                    if (wcscmp(name, L"TFormMain") == 0)
                        found->main = true;
                    wchar_t text[256] = L"";
                    GetWindowTextW(window, text, 256);
                    if (!found->caption->empty() && *found->caption == text)
                        found->dialog = window;
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&search));
            if (search.main)
                run.mainWindowShown = true;
            if (search.dialog && !run.dialogAnswered) {
                // Once its thread answers a sent message the dialog is set up and in its loop.
                DWORD_PTR answer = 0;
                SendMessageTimeoutW(search.dialog, WM_NULL, 0, 0, SMTO_NORMAL, kWaitMs, &answer);
                HWND control = GetDlgItem(search.dialog, button);
                if (control)
                    PostMessageW(control, BM_CLICK, 0, 0);
                else
                    PostMessageW(search.dialog, WM_COMMAND, button, 0);
                run.dialogAnswered = true;
            }
            Sleep(20);
        }
    });
    run.exitCode = dravik.WaitForExit(120000);
    done = true;
    watcher.join();
    return run;
}

class DravikSwitches : public ::testing::Test {
protected:
    void SetUp() override {
        ClearDravikSettings();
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
    void TearDown() override { ClearDravikSettings(); }

    static void ExpectSameTree(const std::wstring& extracted) {
        EXPECT_EQ(ReadBytes(extracted + L"a.jpg"), kA);
        EXPECT_EQ(ReadBytes(extracted + L"Trip\\b.txt"), kB);
    }
    static inline const std::string kA = std::string(70000, 'a') + "end";
    static inline const std::string kB = "the b file\r\n";
    void ExpectNothingLeftInTemp() { EXPECT_TRUE(XteFilesAddedSince(tempsBefore_).empty()); }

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
    DravikRun run = RunDravik(Quote(archive_) + L" -ExtractTo", L"Extract Archive to :");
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
    wchar_t tempFolder[MAX_PATH];
    GetTempPathW(MAX_PATH, tempFolder);
    const std::wstring list = std::wstring(tempFolder) + L"xteSwitchTest.tmp";
    std::string bytes;
    for (const std::wstring& line : {items + L"Docs", items + L"notes.txt", items + L"gone.txt"})
        bytes += std::string(line.begin(), line.end()) + "\r\n";
    bytes += "Chosen.uha\r\n";
    WriteBytes(list, bytes);
    tempsBefore_ = TempXteFiles();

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
    EXPECT_EQ(dravik.WaitForExit(kWaitMs), 0);
    EXPECT_FALSE(Exists(folder_.Path() + L"a.jpg"));
    ExpectNothingLeftInTemp();
}

} // namespace
