// The main window's archive commands: opening an archive (the listing run, the password prompt,
// the catalogue and the view), closing it, going back, and the archive list's events.
#include <windows.h>
#include <commdlg.h>

#include <optional>
#include <string>
#include <vector>

#include "catalogue/ArchiveView_win.h"
#include "catalogue/DeleteSelection.h"
#include "catalogue/ListingRun_win.h"
#include "core/ArchiverCapabilities_win.h"
#include "core/ArchiverCommands.h"
#include "core/DatiComuni.h"
#include "core/FunzioniGenerali_win.h"
#include "core/ModalSeam_win.h"
#include "core/Settings_win.h"
#include "core/OpenMember.h"
#include "core/Version.h"
#include "jobs/OpenMember_win.h"
#include "mainwindow/TFormMainUnit_win.h"
#include "resources/mainwindow_res.h"
#include "base/Win32_win.h"

namespace {

std::wstring UpperText(std::wstring text) {
    if (!text.empty())
        CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// The password prompt, masked; asks again while the answer holds a double quote, which the
// archiver's quoted switch cannot carry. Cancel gives the empty text.
std::wstring AskArchivePassword() {
    for (;;) {
        std::wstring answer = InputBox(L"UHA Protected Archive", L"Please Enter Password : ", L"", true);
        if (CanQuoteForArchiver(answer))
            return answer;
        ShowErrorBox(L"A password cannot contain a double quote (\"). Please enter it again.");
    }
}

// The open dialog: the chosen file, or nothing.
std::optional<std::wstring> AskArchiveToOpen(HWND owner, const std::wstring& folder) {
    const wchar_t kFilter[] = L"UHA Archives (.uha)|*.uha";
    ModalRequest request{ModalKind::OpenDialog, L"Open", kFilter, folder};
    if (std::optional<ModalAnswer> answer = AnswerThroughSeam(request))
        return answer->ok ? std::optional<std::wstring>(answer->text) : std::nullopt;
    wchar_t file[MAX_PATH * 4] = L"";
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = L"UHA Archives (.uha)\0*.uha\0";
    dialog.lpstrFile = file;
    dialog.nMaxFile = MAX_PATH * 4;
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrDefExt = L"uha";
    dialog.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_EXPLORER;
    if (!GetOpenFileNameW(&dialog))
        return std::nullopt;
    return std::wstring(file);
}

// An open that fails while another archive stays shown gives that one its password back.
class TOpenAttempt {
public:
    TOpenAttempt() : hadPassword_(HasPassword), password_(CurrentPassword) {}
    ~TOpenAttempt() {
        if (!succeeded_ && !CurrentOpenUHAFile.empty()) {
            HasPassword = hadPassword_;
            CurrentPassword = password_;
        }
    }
    TOpenAttempt(const TOpenAttempt&) = delete;
    TOpenAttempt& operator=(const TOpenAttempt&) = delete;
    void Succeeded() { succeeded_ = true; }

private:
    bool hadPassword_;
    std::wstring password_;
    bool succeeded_ = false;
};

// Input that would act on the window while an archive is read: dropped, except Esc, which stops
// the reading. The window still paints, moves by its caption and keeps its status line.
bool IsUserInput(const MSG& message) {
    UINT m = message.message;
    if ((m >= WM_KEYFIRST && m <= WM_KEYLAST) || (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST))
        return true;
    // The frame's buttons and menus; its caption still moves the window.
    bool frameClick = (m >= WM_NCLBUTTONDOWN && m <= WM_NCMBUTTONDBLCLK) || (m >= WM_NCXBUTTONDOWN && m <= WM_NCXBUTTONDBLCLK);
    return frameClick && message.wParam != HTCAPTION;
}

} // namespace

// Pumps the thread's messages until the listing run ends. After half a second the first status
// panel counts the entries read. False when Esc, a close or the end of the program stopped the
// run: the archiver is ended and the window is as it was (a close is then carried out).
bool TFormMain::WaitForListing(TListingRun& run) {
    constexpr DWORD kQuietMilliseconds = 500;
    constexpr DWORD kCountEvery = 100;
    const DWORD started = GetTickCount();
    const std::wstring panelBefore = StatusBar1.PanelText(0);
    bool counting = false;
    for (;;) {
        HANDLE done = run.DoneEvent();
        DWORD waited = MsgWaitForMultipleObjectsEx(1, &done, kCountEvery, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (waited == WAIT_OBJECT_0)
            break;
        MSG message;
        bool stop = false;
        int quitCode = 0;
        bool quit = false;
        bool close = false;
        while (!stop && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = true;
                quitCode = static_cast<int>(message.wParam);
                stop = true;
            } else if (message.message == WM_CLOSE && message.hwnd == window_) {
                // Closed while the window waits for its first archive: the open stops first.
                close = true;
                stop = true;
            } else if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
                stop = true;
            } else if (IsUserInput(message)) {
                continue;
            } else if (message.message == WM_TIMER && message.hwnd == window_ &&
                       message.wParam == static_cast<WPARAM>(TimerDebugInfo.Id())) {
                // The half-second timer would write the folder over the count.
                continue;
            } else {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        if (stop || !window_) {
            run.Cancel();
            if (!window_)
                return false;
            StatusBar1.SetPanelText(0, panelBefore);
            if (quit)
                PostQuitMessage(quitCode);
            if (close)
                PostMessageW(window_, WM_CLOSE, 0, 0);
            return false;
        }
        if (run.Done())
            break;
        if (GetTickCount() - started >= kQuietMilliseconds) {
            counting = true;
            StatusBar1.SetPanelText(0, ReadingArchiveText(run.Entries()));
            UpdateWindow(StatusBar1.Handle());
        }
    }
    // A close sent (not posted) while the listing ran ends the window under it.
    if (!window_)
        return false;
    if (counting)
        StatusBar1.SetPanelText(0, panelBefore);
    return true;
}

void TFormMain::OpenFileUHA(const std::wstring& path) {
    LoadArchive(path, false);
}

void TFormMain::ReopenArchive() {
    if (!CurrentOpenUHAFile.empty())
        LoadArchive(CurrentOpenUHAFile, true);
}

void TFormMain::LoadArchive(const std::wstring& path, bool again) {
    TOpenAttempt attempt;
    // Read again after a job, the archive keeps the password it was opened with.
    if (!again) {
        HasPassword = false;
        CurrentPassword.clear();
    }
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    // Loaded aside: a listing that fails or is stopped leaves the open archive (if any) shown as it was.
    TListaUHA loaded;
    for (;;) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        std::optional<ArchiverCommand> command = ListCommand(path, CurrentPassword);
        if (!command) {
            SetCursor(arrow);
            ShowErrorBox(L"Cannot pass this archive's name to the archiver: " + path);
            return;
        }
        // The archiver itself, hidden, its listing read from its output as it comes: no command
        // interpreter sees the archive's name or the password, and no file is written.
        std::wstring environment = ArchiverEnvironmentBlock();
        TListingRun run;
        bool ran = run.Start(UHARCExePath, FullCommandLine(UHARCExePath, *command), environment.c_str(), loaded);
        // The list's icons are made while the archiver starts.
        FinishStart();
        if (ran && !WaitForListing(run)) {
            SetCursor(arrow);
            return;
        }
        SetCursor(arrow);
        TListingProblem problem = TListingProblem::NoListing;
        if (ran) {
            ReportListingOutcome(*run.Reader(), run.Loaded(), run.ReadFailed(), &problem);
            if (run.Loaded())
                break;
        }
        if (problem == TListingProblem::NoListing)
            ShowErrorBox(L"The archiver gave no listing of " + path + L".\nArchiver: " + UHARCExePath);
        if (problem != TListingProblem::PasswordRequested)
            return;
        HasPassword = true;
        // Asked again after a password was given: that one was wrong. Said before the prompt
        // comes back, which alone would look as if nothing had happened.
        if (!CurrentPassword.empty())
            ShowErrorBox(L"Wrong password for " + path + L".");
        CurrentPassword = AskArchivePassword();
        if (CurrentPassword.empty())
            return;
    }

    attempt.Succeeded();
    StatusBar1.SetPanelText(0, L"Loading ... Please Wait ...");
    HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    UpdateWindow(window_);

    // Members opened from the archive shown until now go with it.
    if (CurrentOpenUHAFile != path)
        RemoveOpenMemberFolders();
    CurrentOpenUHAFile = path;
    ListView1.SetVisible(false);
    UpdateWindow(window_);
    CurrentUHAList = std::move(loaded);
    IndexCatalogue(CurrentUHAList);
    if (!SimpleView) {
        currentUHApath = again ? NearestRemainingFolder(CurrentUHAList, currentUHApath) : std::wstring();
        FillTreeView(CurrentUHAList, currentUHApath, ListView1.Handle());
    } else {
        FillSimpleView(CurrentUHAList, ListView1.Handle());
    }
    SetListView1FillsClient(true);
    ListView1.SetVisible(true);

    std::wstring title = OpenArchiveTitle(path, kDravikTitle);
    SetApplicationTitle(title);
    SetText(title);
    UpdateCommandStates();
    ShellComboBox1.SetEditText(ArchiveSummaryLine(
        path, CurrentUHAList.Count(), SizeToText(CurrentUHAList.UnpackedSize()),
        SizeToText(CurrentUHAList.PackedSize()), CurrentUHAList.Ratio(), CurrentUHAList.CompressionType()));
    ShellComboBox1.SetEnabled(false);
    SetCursor(before);
    // Not while the window is still hidden (an archive named on the command line): focus given
    // then activates it unseen, and once shown its caption stays drawn inactive. Show() focuses
    // the list instead.
    if (IsWindowVisible(window_))
        ListView1.SetFocus();
    UpdateWindow(window_);

    if (!IsRecentArchive(CurrentOpenUHAFile))
        AddRecentArchive(*this, CurrentOpenUHAFile);
}

void TFormMain::ToolButton4Click() {
    int first = ShellListView1.FirstSelected();
    if (first < 0)
        return;
    std::wstring path = ShellListView1.ItemPath(first);
    if (UpperText(std::wstring(ExtensionOf(NamePart(path)))) != L".UHA")
        return;
    if (base::IsFile(path))
        OpenFileUHA(path);
    else
        ShowErrorBox(L"File NOT Found");
}

void TFormMain::OpenanArchive1Click() {
    std::optional<std::wstring> chosen = AskArchiveToOpen(window_, ShellComboBox1.Path());
    if (!chosen)
        return;
    ToolButton5Click();
    OpenFileUHA(*chosen);
}

void TFormMain::ToolButton5Click() {
    if (CurrentOpenUHAFile.empty())
        return;
    SetApplicationTitle(kDravikTitle);
    SetText(kDravikTitle);
    // Folders of members still open in another program stay until the run ends or the next start.
    RemoveOpenMemberFolders();
    CurrentFilePath = std::wstring(FolderPart(CurrentOpenUHAFile));
    CurrentOpenUHAFile.clear();
    SetListView1FillsClient(false);
    CurrentUHAList.Clear();
    ClearArchiveView(ListView1.Handle());
    StatusBar1.SetPanelText(0, L"");
    UpdateCommandStates();
    ShellComboBox1.SetPath(CurrentFilePath);
    ShellListView1.SetRoot(CurrentFilePath);
    ShellComboBox1.SetEnabled(true);
}

void TFormMain::ToolButton6Click() {
    if (CurrentOpenUHAFile.empty()) {
        ShellListView1.GoUp();
        return;
    }
    // In simple style there is no folder to go up to, whatever an earlier tree browse left in
    // currentUHApath: Back closes, as at the root of the tree.
    if (SimpleView || currentUHApath.empty()) {
        ToolButton5Click();
        return;
    }
    // ".." is the first row, so the first selected one once it is selected.
    ListView_SetItemState(ListView1.Handle(), 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView1DblClick();
}

void TFormMain::ListView1DblClick() {
    HWND list = ListView1.Handle();
    int selected = FirstSelectedArchiveRow(list);
    if (selected < 0 || static_cast<std::size_t>(selected) >= ArchiveRows.Count())
        return;
    const TViewRow row = ArchiveRows.Row(static_cast<std::size_t>(selected));
    if (row.kind == RowKind::Up) {
        if (SimpleView || currentUHApath.empty()) {
            ToolButton6Click();
            return;
        }
        currentUHApath = ParentFolder(currentUHApath);
        FillTreeView(CurrentUHAList, currentUHApath, list);
        return;
    }
    if (!SimpleView && row.kind == RowKind::Folder) {
        currentUHApath = AddBackslash(currentUHApath) + std::wstring(ArchiveRows.Caption(CurrentUHAList, selected));
        FillTreeView(CurrentUHAList, currentUHApath, list);
        return;
    }
    if (row.kind != RowKind::File)
        return;
    std::wstring entry = MemberEntryName(CurrentUHAList.Path(row.id), CurrentUHAList.Name(row.id));
    OpenArchiveMember(CurrentOpenUHAFile, entry, HasPassword, CurrentPassword);
}

void TFormMain::ListView1ColumnClick(int column) {
    SortArchiveList(ListView1.Handle(), column);
}

bool TFormMain::ListView1Notify(NMHDR* header, LRESULT& result) {
    return ArchiveListNotify(ListView1.Handle(), header, result);
}
