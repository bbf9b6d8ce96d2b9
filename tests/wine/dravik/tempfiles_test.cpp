// Dravik.exe run as a user runs it, each run counting the "xte" files of the temporary folder
// before and after: whichever way a run goes (closed, Exit, a switch's job done or cancelled, an
// archive that does not open, an archiver that dies), none of its temporary files stays behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include "core/Version.h"
#include "resources/mainwindow_res.h"
#include "wine/support/ProcessBoxes.h"
#include "wine/support/WineTest.h"

using namespace winetest;

namespace {

// Until done() holds, looked at every 50 ms: what it watches is another process's.
template <typename Done>
bool PollUntil(Done done) {
    for (DWORD start = GetTickCount(); !done(); Sleep(50))
        if (GetTickCount() - start > 30000)
            return false;
    return true;
}

// The height of the window's archive list; -1 when it has none.
int ArchiveListHeight(HWND window) {
    RECT rect{};
    HWND list = GetDlgItem(window, IDC_LISTVIEW1);
    return list && GetWindowRect(list, &rect) ? rect.bottom - rect.top : -1;
}

class TemporaryFiles : public ::testing::Test {
protected:
    void SetUp() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Dravik");
        source_ = folder_.Path() + L"Photos\\";
        CreateDirectoryW(source_.c_str(), nullptr);
        WriteBytes(source_ + L"a.txt", std::string(20000, 'a'));
        WriteBytes(source_ + L"b.txt", "b\r\n");
        archive_ = folder_.Path() + L"Photos.uha";
        RunResult made = RunProgram(Quote(BinDir() + L"UHARC.EXE") + L" a -r+ -y " + Quote(archive_) + L" *", source_);
        ASSERT_EQ(made.exitCode, 0u) << made.out;
        damaged_ = folder_.Path() + L"Damaged.uha";
        WriteBytes(damaged_, std::string(300, '\x5a'));
        before_ = TempXteFiles();
    }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Dravik"); }

    void ExpectNothingLeft() {
        EXPECT_EQ(XteFilesAddedSince(before_), std::vector<std::wstring>{});
        before_ = TempXteFiles();
    }
    // A selection list as Dravext writes it: a temporary "xte" file naming the items, then the archive.
    std::wstring SelectionList(const std::wstring& name) {
        std::wstring list = NewXteFile();
        std::string bytes;
        for (const std::wstring& item : {source_ + L"a.txt", source_ + L"b.txt"})
            bytes += std::string(item.begin(), item.end()) + "\r\n";
        bytes += std::string(name.begin(), name.end()) + "\r\n";
        WriteBytes(list, bytes);
        return list;
    }
    static std::wstring NewXteFile() {
        wchar_t folder[MAX_PATH];
        wchar_t name[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        GetTempFileNameW(folder, L"xte", 0, name);
        return name;
    }

    // Dravik started with an archive that does not open: the window comes, says why the archive
    // did not open, and is closed. The boxes it showed, each answered OK.
    static std::vector<SeenBox> OpenInTheWindowAndClose(const std::wstring& archive,
                                                        const std::wstring& program = L"") {
        DravikProcess dravik(Quote(archive), program);
        EXPECT_TRUE(dravik.Started());
        ProcessBoxes boxes(dravik.Id(), {});
        HWND window = dravik.WaitForMainWindow(kDravikTitle, 30000);
        EXPECT_NE(window, nullptr);
        // The window is on screen before the listing ends: closed once the error was answered.
        EXPECT_TRUE(PollUntil([&] { return !boxes.Seen().empty() && IsWindowEnabled(window); }));
        // The archive's list, given the place while it was read, leaves it to the file browser.
        EXPECT_TRUE(PollUntil([&] { return ArchiveListHeight(window) == 0; }));
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(dravik.WaitForExit(30000), 0);
        return boxes.Seen();
    }

    TempFolder folder_;
    std::wstring source_;
    std::wstring archive_;
    std::wstring damaged_;
    std::vector<std::wstring> before_;
};

// Whether the process shows a window with that caption.
bool ShowsWindow(DWORD process, const std::wstring& caption) {
    struct Search {
        DWORD process;
        const std::wstring* caption;
        bool found = false;
    } search{process, &caption};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* search = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t text[256] = L"";
            GetWindowTextW(window, text, 256);
            if (owner == search->process && IsWindowVisible(window) && *search->caption == text)
                search->found = true;
            return !search->found;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Add Selected from the main window's menu, waiting until the compression dialog it opens has been
// answered, has gone and its modal loop has ended (the main window takes input again).
void AddSelectedAndCancel(HWND window, DWORD process, const ProcessBoxes& boxes) {
    int presses = boxes.DialogPresses();
    PostMessageW(window, WM_COMMAND, IDM_MNUADDSELECTED, 0);
    PollUntil([&] {
        return boxes.DialogPresses() != presses && !ShowsWindow(process, L"Archive Selected Files") &&
               IsWindowEnabled(window);
    });
    EXPECT_GT(boxes.DialogPresses(), presses);
    // The rest of the loop's last message runs before the next command is posted.
    Sleep(300);
}

// The normal window: an archive opened from the command line (its listing), closed, and Add
// Selected twice (two archiver file lists), then the window closed, or left by "Exit".
TEST_F(TemporaryFiles, TheNormalWindowLeavesNothingWhenClosedOrLeftByExit) {
    for (UINT ending : {static_cast<UINT>(WM_CLOSE), static_cast<UINT>(IDM_EXIT1)}) {
        SCOPED_TRACE(ending);
        DravikProcess dravik(Quote(archive_));
        ASSERT_TRUE(dravik.Started());
        ProcessBoxes boxes(dravik.Id(), {}, L"Archive Selected Files", {IDCANCEL, IDCANCEL});
        HWND window = dravik.WaitForMainWindow(L"Photos.uha - " + std::wstring(kDravikTitle), 30000);
        ASSERT_NE(window, nullptr);
        PostMessageW(window, WM_COMMAND, IDM_CLOSEARCHIVE1, 0);
        AddSelectedAndCancel(window, dravik.Id(), boxes);
        AddSelectedAndCancel(window, dravik.Id(), boxes);
        if (ending == WM_CLOSE)
            PostMessageW(window, WM_CLOSE, 0, 0);
        else
            PostMessageW(window, WM_COMMAND, IDM_EXIT1, 0);
        EXPECT_EQ(dravik.WaitForExit(30000), 0);
        EXPECT_EQ(boxes.Seen(), std::vector<SeenBox>{}) << Describe(boxes.Seen());
        ExpectNothingLeft();
    }
}

// The switches' runs that the other switch tests leave out: the mail switches, the dialogs'
// OK and Cancel, a selection list Dravik cannot use, and an archive that does not open.
TEST_F(TemporaryFiles, EverySwitchRunLeavesNothing) {
    enum class First { SelectionList, EmptyList, Archive, Damaged };
    struct Case {
        const wchar_t* option;
        First first;
        const wchar_t* dialog;
        int button;
        bool makes; // Made.uha beside the items
    };
    const Case cases[] = {
        {L"-MailToName", First::SelectionList, L"", IDOK, true},
        {L"-AddTo", First::SelectionList, L"Archive Selected Files", IDOK, true},
        {L"-MailTo", First::SelectionList, L"Archive Selected Files", IDOK, true},
        {L"-AddTo", First::SelectionList, L"Archive Selected Files", IDCANCEL, false},
        {L"-ExtractTo", First::Archive, L"Extract Archive to :", IDCANCEL, false},
        {L"-AddToName", First::EmptyList, L"", IDOK, false},
        {L"-ExtractHere", First::Damaged, L"", IDOK, false},
    };
    const std::wstring made = source_ + L"Made.uha";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.option) + L" " + std::to_wstring(static_cast<int>(c.first)) +
                                            L" " + std::to_wstring(c.button)));
        std::wstring first = c.first == First::SelectionList ? SelectionList(L"Made.uha")
                             : c.first == First::EmptyList   ? NewXteFile()
                             : c.first == First::Archive     ? archive_
                                                             : damaged_;
        DravikRun run = RunDravik(Quote(first) + L" " + c.option, DravikRunOptions().Dialog(c.dialog, {c.button}));
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.dialogAnswered, *c.dialog != L'\0');
        EXPECT_EQ(Exists(made), c.makes);
        DeleteFileW(made.c_str());
        ExpectNothingLeft();
    }
}

// An archive that does not open, named on the command line: its error is shown, the window
// opens, and closing it leaves nothing.
TEST_F(TemporaryFiles, AFailedOpenLeavesNothing) {
    std::vector<SeenBox> boxes = OpenInTheWindowAndClose(damaged_);
    ASSERT_EQ(boxes.size(), 1u) << Describe(boxes);
    EXPECT_EQ(boxes[0].text.rfind(L"ERROR: ", 0), 0u) << Describe(boxes);
    ExpectNothingLeft();
}

// A copy of Dravik whose archiver dies half-way, while it lists an archive and while it adds (its
// file list held open): the failure is said, and the run still leaves nothing.
TEST_F(TemporaryFiles, AnArchiverThatDiesLeavesNothing) {
    TempFolder bin;
    ASSERT_TRUE(CopyFileW((BinDir() + L"Dravik.exe").c_str(), (bin.Path() + L"Dravik.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((TestDir() + L"dying_archiver.exe").c_str(), (bin.Path() + L"UHARC.EXE").c_str(), FALSE));
    const std::wstring program = bin.Path() + L"Dravik.exe";
    for (const std::wstring& arguments :
         {Quote(SelectionList(L"Made.uha")) + L" -AddToName", Quote(archive_) + L" -ExtractHere"}) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        DravikRun run = RunDravik(arguments, DravikRunOptions().Program(program));
        EXPECT_EQ(run.exitCode, 0);
        ASSERT_EQ(run.boxes.size(), 1u) << Describe(run.boxes);
        ExpectNothingLeft();
    }
    // The normal window, the archive named on the command line.
    std::vector<SeenBox> boxes = OpenInTheWindowAndClose(archive_, program);
    EXPECT_EQ(boxes.size(), 1u) << Describe(boxes);
    ExpectNothingLeft();
}

// Processes still running that the given process started.
int ProcessesStartedBy(DWORD parent) {
    int count = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        count += entry.th32ParentProcessID == parent;
    CloseHandle(snapshot);
    return count;
}

// Dravik started with an archive whose listing never ends, closed while the window counts it:
// the archiver is ended, the window closes, and nothing stays behind.
TEST_F(TemporaryFiles, ClosingWhileTheFirstArchiveIsReadEndsTheArchiver) {
    TempFolder bin;
    ASSERT_TRUE(CopyFileW((BinDir() + L"Dravik.exe").c_str(), (bin.Path() + L"Dravik.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((TestDir() + L"slow_archiver.exe").c_str(), (bin.Path() + L"UHARC.EXE").c_str(), FALSE));
    DravikProcess dravik(Quote(archive_), bin.Path() + L"Dravik.exe");
    ASSERT_TRUE(dravik.Started());
    ProcessBoxes boxes(dravik.Id(), {});
    HWND window = dravik.WaitForMainWindow(kDravikTitle, 30000);
    ASSERT_NE(window, nullptr);
    // The window is up while the stand-in still lists.
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(PollUntil([&] { return ProcessesStartedBy(dravik.Id()) == 1; }));
    EXPECT_GT(ArchiveListHeight(window), 0);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(dravik.WaitForExit(30000), 0);
    EXPECT_EQ(boxes.Seen(), std::vector<SeenBox>{}) << Describe(boxes.Seen());
    EXPECT_EQ(ProcessesStartedBy(dravik.Id()), 0);
    ExpectNothingLeft();
}

} // namespace
