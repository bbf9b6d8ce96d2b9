#pragma once

// The progress window of an archiver job (adding, extracting, testing): it shows what the
// interpreter makes of the archiver's output, lets the user change the archiver's priority, send
// the window to the notification area and cancel, and hands the end of the job over to the main
// window or to the command-line mode. Also the one hand-over every job starter goes through.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/FunzioniGenerali.h"
#include "jobs/ProgressInterpreter.h"
#include "jobs/Redirect_win.h"
#include "ui/Controls_win.h"
#include "ui/ModalForm_win.h"
#include "ui/Window_win.h"

class TFormProgress : public ui::ModalForm {
public:
    TFormProgress();
    ~TFormProgress() override;

    // Makes the window (hidden) and runs FormCreate for the current JobKind.
    bool Create();
    // Shows the window and serves messages until it has closed (also while it is hidden in the
    // notification area). showAfter: shown only once that many milliseconds have passed, so a
    // job that ends sooner is never seen (0: at once).
    void ShowModal(DWORD showAfter = 0);
    // The archiver's completion line came (not an error, a crash, an unexpected end or Cancel).
    bool JobCompleted() const { return completed_; }
    // In its modal loop and not closed yet (also while in the notification area).
    bool Showing() const { return showing_ && !closed_; }

    // Components
    ui::Window GroupBox1, GroupBox2, GroupBox3, GroupBox4; // "Job", "Progress", "Time", "Priority Class"
    ui::Window Label1, Label2, Label3, Label4, Label5, Label6, Label7, Label8;
    ui::Window ProgressBar2, ProgressBar3;
    ui::Window ComboBox4;
    ui::Window CheckBox2;
    ui::Window Button1, Button2;
    ui::StatusBar StatusBar1;

    // Events
    void FormCreate();
    // Either stream's output: standard output and standard error each cut their own lines.
    void HandleOutputChunk(TRedirector& sender, const char* buffer, DWORD size, bool errorStream = false);
    // The end of the archiver, reported by the redirector.
    void HandleChildEnded(TRedirector& sender);
    void Button1Click();
    void Button2Click();
    void Button2Click2();
    bool FormCloseQuery();
    void FormClose();
    void ComboBox4Click();
    void RestoreFromTray();
    void HideTrayIcon();

    const TProgressInterpreter& Interpreter() const { return *interpreter_; }

private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void MakeControls();
    void Render();
    void CarryOut(const std::vector<TProgressEffect>& effects);
    void Close();
    void SetTrayDoubleClick(void (TFormProgress::*action)());
    void CloseOrDefer();

    ui::Font font_{L"Tahoma", 8};
    std::unique_ptr<TProgressInterpreter> interpreter_;
    std::uint64_t renderedRevision_ = ~std::uint64_t{0};
    bool completed_ = false; // Button2 closes without asking
    bool closing_ = false;   // the close check is passed
    bool showing_ = false;
    bool showLater_ = false; // shown only once the job takes more than a moment
    bool asking_ = false;             // "Are You Sure ?" is open
    bool closeAfterQuestion_ = false; // the job's end asked to close while it was
};

// The job state shared by the window and its starters.
extern std::unique_ptr<TFormProgress> FormProgress;
extern JobTimer JobTimer;
extern std::int64_t JobTotalBytes;
extern std::wstring SavedApplicationTitle;
extern int ProgressPriorityIndex;
// The progress window freed and the values above as a run starts (tests run many cases in one
// process).
void ResetProgressState();
// The progress window of the job running now, or null: closing the main window meanwhile goes
// through its Cancel.
TFormProgress* RunningJobWindow();

// The hand-over every job starter goes through, in this order: JobKind, a new FormProgress, the
// earlier job stopped, a new redirector for UHARCExePath in CurrentFilePath with commandLine,
// its output and end bound to the window, the priority (1 idle .. 4 realtime), the archiver
// started, then the main window and starter (may be null) hidden and the progress window shown
// modally. An archiver that cannot be started raises ERedirector before anything is hidden.
// JobWindow::WhenSlow: for a job the user waits on in the main window (opening a member): the
// main window stays, and the progress window shows only when the job takes more than a moment.
enum class JobWindow { AtOnce, WhenSlow };
void RunArchiverJob(std::uint8_t jobKind, const std::wstring& commandLine, ProcessPriority priority,
                    HWND starter = nullptr, JobWindow shown = JobWindow::AtOnce);

// The after-job step of the progress window's close: under a switch Dravik is ended (after the
// mail hand-over of a completed mail switch) and true is returned, so the main window is not
// shown again; false in the normal window.
bool CommandLineJobFinished();
