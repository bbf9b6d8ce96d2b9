/*
 * Runs one archiver job under a modal progress window. RunArchiverJob opens a new FormProgress,
 * stops any previous job and starts a new CurrentRedirector. That redirector's output and error
 * chunks go to HandleOutputChunk, and its end goes to HandleChildEnded. Both feed the
 * TProgressInterpreter made in FormCreate, then redraw the window from its display and carry out
 * the effects it returns: boxes, completion and closing. The job's timer, byte total, saved
 * application title and priority index live at file scope and are reset by ResetProgressState.
 * Each close goes through FormCloseQuery and FormClose, which stop the job, bring the host window
 * and title back, and may end the program after a command-line job.
 */
#include "jobs/TFormProgressUnit_win.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <utility>

#include "base/CodePage_win.h"
#include "base/PausedProcess_win.h"
#include "core/ArchiverCapabilities_win.h"
#include "core/DatiComuni.h"
#include "jobs/Redirect_win.h"
#include "core/FunzioniGenerali_win.h"
#include "jobs/JobCleanup_win.h"
#include "core/ModalSeam_win.h"
#include "jobs/JobPriority.h"
#include "base/Win32_win.h"
#include "core/SwitchDispatch.h"
#include "jobs/JobHost_win.h"
#include "ui/ModalLoop_win.h"
#include "ui/TrayIcon_win.h"

std::unique_ptr<TFormProgress> FormProgress;
struct JobTimer JobTimer;
// Carried from one job window to the next: each interpreter starts from it and hands its own total
// back after every chunk and at the child's end.
std::int64_t JobTotalBytes = 0;
std::wstring SavedApplicationTitle;
// The combo index of the priority in force, restored when a realtime choice is refused; index 1
// matches the combo's initial selection.
int ProgressPriorityIndex = 1;

void ResetProgressState() {
    FormProgress.reset();
    JobTimer.Start();
    JobTotalBytes = 0;
    SavedApplicationTitle.clear();
    ProgressPriorityIndex = 1;
}

namespace {

constexpr int kClientWidth = 312;
constexpr int kClientHeight = 281;
// Extracting and testing show no packed bytes, ratio or packed bar: what lies below rises by this.
constexpr int kCompaction = 37;
constexpr COLORREF kGroupCaption = RGB(0, 0, 255);

enum ControlId : int {
    IDC_COMBOBOX4 = 100,
    IDC_CHECKBOX2,
    IDC_BUTTON1,
    IDC_BUTTON2,
    IDC_STATUSBAR1,
};

// Adapts the system code page decoder to the decoding function the interpreter takes for output
// that is not UTF-8.
void DecodeCodePage(std::string_view bytes, std::wstring& text) {
    FromSystemCodePage(bytes, text);
}

void MoveBy(const ui::Window& control, int dy) {
    // The window rectangle is in screen coordinates, so its corner is converted to the parent's
    // client coordinates before shifting by dy; size and z-order are kept.
    RECT rect = control.WindowRect();
    POINT topLeft{rect.left, rect.top};
    ScreenToClient(GetParent(control.Handle()), &topLeft);
    SetWindowPos(control.Handle(), nullptr, topLeft.x, topLeft.y + dy, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Text is set only when it differs, so the many renders during a job do not redraw unchanged
// labels.
void SetTextIfChanged(const ui::Window& control, const std::wstring& text) {
    if (control.Text() != text)
        control.SetText(text);
}

} // namespace

TFormProgress::TFormProgress() = default;

TFormProgress::~TFormProgress() {
    // A window destroyed without closing may still have its tray icon shown; FormClose hides it
    // otherwise.
    if (!closed_)
        HideTrayIcon();
}

bool TFormProgress::Create() {
    if (!CreateModal(L"DravikFormProgress", L"Dravik is Processing . . .", kClientWidth, kClientHeight, JobHostWindow(),
                     ui::ProgramIcon()))
        return false;
    FollowDpi({&font_});
    MakeControls();
    // FormCreate runs before centring, so a compacted window is centred at its reduced size.
    FormCreate();
    CenterOver(nullptr);
    return true;
}

void TFormProgress::MakeControls() {
    HWND self = window_;
    HFONT font = font_.Handle();
    const DWORD label = SS_LEFT | SS_NOPREFIX;
    // Group boxes, and their contents placed at the group's position plus the offset inside it.
    GroupBox1.Attach(ui::CreateColouredGroup(self, L"Job", 8, 8, 297, 41, font, kGroupCaption));
    Label1.Attach(ui::MakeControl(self, L"STATIC", L"", label | SS_ENDELLIPSIS, 16, 24, 281, 13, 0, font));
    GroupBox2.Attach(ui::CreateColouredGroup(self, L"Progress", 8, 56, 297, 97, font, kGroupCaption));
    Label4.Attach(ui::MakeControl(self, L"STATIC", L"", label, 16, 72, 250, 13, 0, font));
    Label3.Attach(ui::MakeControl(self, L"STATIC", L"", label, 269, 72, 34, 13, 0, font));
    ProgressBar2.Attach(ui::MakeControl(self, PROGRESS_CLASSW, L"", PBS_SMOOTH, 16, 88, 281, 17, 0, nullptr));
    Label5.Attach(ui::MakeControl(self, L"STATIC", L"", label, 16, 112, 210, 13, 0, font));
    Label6.Attach(ui::MakeControl(self, L"STATIC", L"", label, 232, 112, 70, 13, 0, font));
    ProgressBar3.Attach(ui::MakeControl(self, PROGRESS_CLASSW, L"", PBS_SMOOTH, 16, 128, 281, 17, 0, nullptr));
    GroupBox3.Attach(ui::CreateColouredGroup(self, L"Time", 8, 160, 297, 41, font, kGroupCaption));
    Label2.Attach(ui::MakeControl(self, L"STATIC", L"", label, 16, 176, 94, 13, 0, font));
    Label7.Attach(ui::MakeControl(self, L"STATIC", L"", label, 112, 176, 102, 13, 0, font));
    Label8.Attach(ui::MakeControl(self, L"STATIC", L"", label, 216, 176, 86, 13, 0, font));
    GroupBox4.Attach(ui::CreateColouredGroup(self, L"Priority Class", 8, 208, 137, 49, font, kGroupCaption));
    ComboBox4.Attach(ui::MakeControl(self, WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, 16, 226, 121,
                                 120, IDC_COMBOBOX4, font));
    CheckBox2.Attach(ui::MakeControl(self, L"BUTTON", L"Close at the end", BS_AUTOCHECKBOX | WS_TABSTOP, 176, 208, 121, 17,
                                 IDC_CHECKBOX2, font));
    Button1.Attach(
        ui::MakeControl(self, L"BUTTON", L"Background", BS_PUSHBUTTON | WS_TABSTOP, 151, 232, 74, 25, IDC_BUTTON1, font));
    Button2.Attach(
        ui::MakeControl(self, L"BUTTON", L"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 232, 232, 73, 25, IDC_BUTTON2, font));
    StatusBar1.Create(self, IDC_STATUSBAR1);
    StatusBar1.Send(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // A single panel wider than the window, so the status text spans the whole bar.
    StatusBar1.SetPanelWidths({Px(500)});

    // The names' order is the combo's index order, and ComboBox4Click maps index i to
    // ProcessPriority i + 1.
    for (const wchar_t* name : kPriorityNames)
        ComboBox4.Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    ComboBox4.Send(CB_SETCURSEL, 1);
    CheckBox2.SetChecked(true);
    for (const ui::Window* bar : {&ProgressBar2, &ProgressBar3}) {
        bar->Send(PBM_SETRANGE32, 0, 100);
        bar->Send(PBM_SETPOS, 0);
    }
}

void TFormProgress::FormCreate() {
    JobTimer.Start();
    // The title is saved before the interpreter is made, because the interpreter builds titles
    // from it and FormClose puts it back.
    SavedApplicationTitle = ApplicationTitle();
    interpreter_ = std::make_unique<TProgressInterpreter>(static_cast<TJobKind>(JobKind), JobTotalBytes,
                                                         SavedApplicationTitle, UserDecimalSeparator(), DecodeCodePage);
    if (interpreter_->Display().Compact) {
        // The Progress group shrinks from 97 to 60 high, losing exactly kCompaction (37); the
        // controls below and the window's height lose the same amount.
        GroupBox2.Move(Px(8), Px(56), Px(297), Px(60));
        for (const ui::Window* control :
             {&GroupBox3, &Label2, &Label7, &Label8, &GroupBox4, &ComboBox4, &Button2, &Button1, &CheckBox2})
            MoveBy(*control, -Px(kCompaction));
        RECT frame = WindowRect();
        SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top - Px(kCompaction),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    Render();
    // The first render happens before any output, so the window opens with the interpreter's
    // initial texts.
    if (TJobHost* host = JobHost())
        host->SetStatusTimerEnabled(false);
}

void TFormProgress::Render() {
    const TProgressDisplay& display = interpreter_->Display();
    // Any change to the display bumps Revision, so an unchanged revision lets the whole render be
    // skipped.
    if (display.Revision == renderedRevision_)
        return;
    renderedRevision_ = display.Revision;
    const std::pair<const ui::Window*, const std::wstring*> labels[] = {
        {&Label1, &display.Label1}, {&Label2, &display.Label2}, {&Label3, &display.Label3},
        {&Label4, &display.Label4}, {&Label5, &display.Label5}, {&Label6, &display.Label6},
        {&Label7, &display.Label7}, {&Label8, &display.Label8}};
    for (const auto& [control, text] : labels)
        SetTextIfChanged(*control, *text);
    Label5.SetVisible(display.Label5Visible);
    Label6.SetVisible(display.Label6Visible);
    ProgressBar3.SetVisible(display.ProgressBar3Visible);
    // Positions are compared first, so a bar is only set when its value has moved.
    if (ProgressBar2.Send(PBM_GETPOS) != display.ProgressBar2)
        ProgressBar2.Send(PBM_SETPOS, static_cast<WPARAM>(display.ProgressBar2));
    if (ProgressBar3.Send(PBM_GETPOS) != display.ProgressBar3)
        ProgressBar3.Send(PBM_SETPOS, static_cast<WPARAM>(display.ProgressBar3));
    SetTextIfChanged(*this, display.Caption);
    if (ApplicationTitle() != display.ApplicationTitle)
        SetApplicationTitle(display.ApplicationTitle);
    TJobHost* host = JobHost();
    // An empty tip never replaces the current tray tooltip.
    if (host && host->HostTrayIcon().ToolTip() != display.TrayTip && !display.TrayTip.empty())
        host->HostTrayIcon().SetToolTip(display.TrayTip);
    if (StatusBar1.PanelText(0) != display.StatusText) {
        StatusBar1.SetPanelText(0, display.StatusText);
        // The archiver's "Using" line is longer than the window is wide: whole in the bar's tip.
        StatusBar1.SetTipText(display.StatusText);
    }
    SetTextIfChanged(Button2, display.Button2Caption);
}

void TFormProgress::HandleOutputChunk(TRedirector&, const char* buffer, DWORD size, bool errorStream) {
    // The window of the current job interprets, whichever window the event was bound to.
    TFormProgress* current = FormProgress.get();
    if (!current || current->closed_ || !current->interpreter_)
        return;
    // Each stream keeps its own unfinished line.
    const std::vector<TProgressEffect>& effects =
        current->interpreter_->Feed(buffer, size, JobTimer.ElapsedSeconds(), errorStream);
    current->Render();
    // The total is copied out after every chunk, so it survives into the next window's
    // interpreter.
    JobTotalBytes = current->interpreter_->JobTotalBytes();
    current->CarryOut(effects);
}

void TFormProgress::HandleChildEnded(TRedirector& sender) {
    if (closed_ || !interpreter_)
        return;
    DWORD exitCode = 0;
    // A missing handle or a failed query is treated as exit code 0.
    if (!sender.ProcessHandle() || !GetExitCodeProcess(sender.ProcessHandle(), &exitCode))
        exitCode = 0;
    const std::vector<TProgressEffect>& effects = interpreter_->ChildEnded(exitCode, JobTimer.ElapsedSeconds());
    Render();
    JobTotalBytes = interpreter_->JobTotalBytes();
    CarryOut(effects);
}

void TFormProgress::CarryOut(const std::vector<TProgressEffect>& effects) {
    // A copy: a box's own message loop may feed more output into the interpreter meanwhile.
    std::vector<TProgressEffect> pending = effects;
    for (const TProgressEffect& effect : pending) {
        // A box's message loop can close the window; any effects still pending are then dropped.
        if (closed_)
            return;
        switch (effect.Kind) {
            case TProgressEffectKind::ShowErrorBox:
                ShowErrorBox(effect.Text);
                break;
            case TProgressEffectKind::ShowInfoBox:
                ShowInfoBox(effect.Text);
                break;
            case TProgressEffectKind::JobCompleted:
                HideTrayIcon();
                SetTrayDoubleClick(&TFormProgress::HideTrayIcon);
                // A window still waiting to be shown is not brought up by its own success.
                if (!showLater_ || IsWindowVisible(window_))
                    SetVisible(true);
                // After completion, Button2 closes through Button2Click2, and closing_ lets
                // FormCloseQuery allow the close.
                completed_ = true;
                closing_ = true;
                break;
            case TProgressEffectKind::CloseAtEnd:
                // Honoured only while "Close at the end" is ticked, which MakeControls ticks by
                // default.
                if (CheckBox2.Checked())
                    CloseOrDefer();
                break;
            case TProgressEffectKind::CloseWindow:
                closing_ = true;
                CloseOrDefer();
                break;
        }
    }
}

void TFormProgress::SetTrayDoubleClick(void (TFormProgress::*action)()) {
    // Each call replaces the tray icon's double-click with the given member of this window.
    if (TJobHost* host = JobHost())
        host->HostTrayIcon().OnDblClick = [this, action] { (this->*action)(); };
}

// While "Are You Sure ?" is open the window stays, whatever the job does meanwhile: it closes
// once the question has gone.
void TFormProgress::CloseOrDefer() {
    if (asking_)
        closeAfterQuestion_ = true;
    else
        Close();
}

void TFormProgress::Button2Click() {
    if (completed_) {
        Button2Click2();
        return;
    }
    // A second click while the question is open, or after closing, does nothing.
    if (asking_ || closed_)
        return;
    bool yes = false;
    {
        // The archiver stands still while the user decides.
        base::PausedProcess paused(CurrentRedirector ? CurrentRedirector->ProcessHandle() : nullptr);
        // Sets asking_ for the question's lifetime and clears it on every way out of the block, a
        // throw included.
        struct Asking {
            bool& flag;
            explicit Asking(bool& f) : flag(f) { flag = true; }
            ~Asking() { flag = false; }
        } asking(asking_);
        yes = AskYesNo(L"Are You Sure ?");
    }
    // The question's own message loop may have closed the window.
    if (closed_)
        return;
    // Output already on its way may have ended the job meanwhile: the answer is moot then, and
    // the window shows how the job ended (or closes, as that end asks).
    if (interpreter_ && interpreter_->Display().Finished) {
        // The flag is set only when CloseOrDefer was called during the question; exchanging it
        // also clears it for the next question.
        if (std::exchange(closeAfterQuestion_, false))
            Close();
        return;
    }
    if (!yes)
        return;
    // Marked first so that FormCloseQuery lets this cancellation through.
    closing_ = true;
    Close();
}

void TFormProgress::Button2Click2() {
    Close();
}

bool TFormProgress::FormCloseQuery() {
    // A running job cannot be closed by the close box; it must be cancelled, or it must have
    // finished.
    if (closing_ || (interpreter_ && interpreter_->Display().Finished))
        return true;
    ShowInfoBox(L"You Must Cancel The process!");
    return false;
}

void TFormProgress::Close() {
    // A second Close after the window has closed does nothing.
    if (closed_ || !FormCloseQuery())
        return;
    FormClose();
}

void TFormProgress::FormClose() {
    // Set before the cleanup, so output or a child's end arriving meanwhile is ignored by
    // HandleOutputChunk and HandleChildEnded.
    closed_ = true;
    StopJobAndCleanUp();
    HideTrayIcon();
    SetVisible(false);
    TJobHost* host = JobHost();
    if (host)
        host->HostTrayIcon().SetApplicationWindow(host->HostWindow());
    // When a command-line job has closed Dravik, the host is neither shown nor refreshed.
    if (CommandLineJobFinished())
        return;
    if (host) {
        host->SetHostVisible(true);
        SetForegroundWindow(host->HostWindow());
        host->RefreshAfterJob();
    }
    SetApplicationTitle(SavedApplicationTitle);
}

bool CommandLineJobFinished() {
    DravikSwitch mode = ProgramSwitch();
    bool completed = FormProgress && FormProgress->JobCompleted();
    // The action is chosen from the program's switch, whether the job completed, and whether
    // NewUHAFile exists; that file is what may be mailed.
    JobFinishedAction action = CommandLineJobFinishedAction(mode, completed, base::IsFile(NewUHAFile));
    if (action.sendMail)
        SendMail(ApplicationWindow(), L"", L"", NewUHAFile, L"", L"", L"", L"");
    if (action.closeDravik)
        if (TJobHost* host = JobHost())
            host->CloseHost();
    return action.closeDravik;
}

void TFormProgress::ComboBox4Click() {
    int index = static_cast<int>(ComboBox4.Send(CB_GETCURSEL));
    if (index < 0)
        return;
    // Index 3 is realtime (ProcessPriority 4). Refusing the question puts back the selection still
    // in force.
    if (index == 3 && !AskOkCancel(kRealTimeQuestion)) {
        ComboBox4.Send(CB_SETCURSEL, static_cast<WPARAM>(ProgressPriorityIndex));
        return;
    }
    if (!CurrentRedirector)
        throw ERedirector(L"Process is NOT active!");
    // The stored index changes only after the priority has been applied; the throw above leaves it
    // as it was.
    CurrentRedirector->SetPriority(static_cast<ProcessPriority>(index + 1));
    ProgressPriorityIndex = index;
}

void TFormProgress::Button1Click() {
    // Background: the window hides into the tray, and a double-click on the icon brings it back
    // through RestoreFromTray.
    SetVisible(false);
    SetTrayDoubleClick(&TFormProgress::RestoreFromTray);
    if (TJobHost* host = JobHost()) {
        // Showing the icon hides "the application", and hiding it brings it back: during a job
        // that is this window, not the hidden main window.
        host->HostTrayIcon().SetApplicationWindow(window_);
        host->HostTrayIcon().SetToolTip(Text());
        host->HostTrayIcon().SetActive(true);
    }
}

void TFormProgress::RestoreFromTray() {
    HideTrayIcon();
    SetVisible(true);
    SetForegroundWindow(window_);
    // From now on a double-click only hides the icon again.
    SetTrayDoubleClick(&TFormProgress::HideTrayIcon);
}

void TFormProgress::HideTrayIcon() {
    TJobHost* host = JobHost();
    if (host && host->HostTrayIcon().Active())
        host->HostTrayIcon().SetActive(false);
}

void TFormProgress::ShowModal(DWORD showAfter) {
    // The loop also serves the redirector's hand-overs, while the window is in the tray too.
    showing_ = true;
    // A nonzero delay means the window is not yet visible; JobCompleted checks showLater_ so that
    // success alone does not bring it up.
    showLater_ = showAfter != 0;
    RunModalLoop(showAfter);
    showing_ = false;
}

TFormProgress* RunningJobWindow() {
    // The running job's window only while its modal loop is running; otherwise null.
    return FormProgress && FormProgress->Showing() ? FormProgress.get() : nullptr;
}

LRESULT TFormProgress::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT coloured = 0;
    if (ui::FaceColourMessage(message, wParam, lParam, coloured))
        return coloured;
    switch (message) {
        case WM_COMMAND: {
            int id = LOWORD(wParam);
            int code = HIWORD(wParam);
            if (id == IDC_BUTTON2 && code == BN_CLICKED) {
                Button2Click();
                return 0;
            }
            if (id == IDC_BUTTON1 && code == BN_CLICKED) {
                Button1Click();
                return 0;
            }
            if (id == IDC_COMBOBOX4 && code == CBN_SELCHANGE) {
                ComboBox4Click();
                return 0;
            }
            if (id == IDCANCEL) {
                // Escape: as the Cancel button.
                Button2Click();
                return 0;
            }
            break;
        }
        case WM_CLOSE:
            Close();
            return 0;
        default:
            break;
    }
    return ui::Form::OnMessage(message, wParam, lParam);
}

void RunArchiverJob(std::uint8_t jobKind, const std::wstring& commandLine, ProcessPriority priority, HWND starter,
                    JobWindow shown) {
    // Set before the form is opened, because FormCreate reads it when making the interpreter.
    JobKind = jobKind;
    ui::OpenModalForm(FormProgress, "progress window");
    StopJobAndCleanUp();
    // The previous redirector's child has ended (StopJobAndCleanUp waited for it): it can go now.
    CurrentRedirector = std::make_unique<TRedirector>();
    TRedirector& redirector = *CurrentRedirector;
    redirector.SetExecutable(UHARCExePath);
    redirector.SetDirectory(CurrentFilePath);
    redirector.SetCommandline(commandLine);
    // A capable archiver answers with a byte-order mark and UTF-8; the window reads either.
    redirector.SetEnvironmentBlock(ArchiverEnvironmentBlock());
    // Captured so that only this window gets its child's end, even after FormProgress has been
    // replaced.
    TFormProgress* window = FormProgress.get();
    redirector.OnData = [](TRedirector& sender, const char* buffer, DWORD size) {
        // Output goes to the current FormProgress, and HandleOutputChunk then works on the current
        // window itself.
        if (FormProgress)
            FormProgress->HandleOutputChunk(sender, buffer, size, false);
    };
    redirector.OnErrorData = [](TRedirector& sender, const char* buffer, DWORD size) {
        if (FormProgress)
            FormProgress->HandleOutputChunk(sender, buffer, size, true);
    };
    // The end of the child reaches only the window it was started for.
    redirector.OnTerminated = [window](TRedirector& sender) {
        if (FormProgress.get() == window)
            window->HandleChildEnded(sender);
    };
    redirector.KillOnDestroy = true;
    redirector.SetInititalPriority(priority);
    // The combo starts on the job's initial priority, and ProgressPriorityIndex is kept in step so
    // a refused realtime choice has something to return to.
    int index = ProgressPriorityIndexFor(priority);
    window->ComboBox4.Send(CB_SETCURSEL, static_cast<WPARAM>(index));
    ProgressPriorityIndex = index;
    try {
        redirector.Execute();
    } catch (...) {
        // The main window stays as it was, its status display included.
        if (TJobHost* host = JobHost())
            host->SetStatusTimerEnabled(true);
        throw;
    }
    constexpr DWORD kAMoment = 500;
    // With WhenSlow, the window waits kAMoment before showing and the host and starter stay
    // visible; otherwise both are hidden and the window is shown at once.
    if (shown == JobWindow::WhenSlow) {
        window->ShowModal(kAMoment);
        return;
    }
    if (TJobHost* host = JobHost())
        host->SetHostVisible(false);
    if (starter)
        ShowWindow(starter, SW_HIDE);
    window->ShowModal();
}
