// The progress window in-process: real jobs of our archiver, and scripted children for the
// user's moves while a job runs (cancel, background, priority, close box, an archiver killed).
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <deque>
#include <functional>

#include "core/ArchiverCommands.h"
#include "core/DatiComuni.h"
#include "jobs/Redirect_win.h"
#include "core/FunzioniGenerali_win.h"
#include "core/ModalSeam_win.h"
#include "jobs/TFormProgressUnit_win.h"
#include "mainwindow/TFormMainUnit_win.h"
#include "ui/XPTheme_win.h"
#include "resources/mainwindow_res.h"
#include "wine/support/DravikFormTest.h"
#include "wine/support/JobScript.h"
#include "wine/support/ModalScript.h"
#include "wine/support/ScriptedModals.h"
#include "wine/support/ScreenShot.h"
#include "wine/support/Screenshots.h"
#include "wine/support/WineTest.h"

using namespace winetest;

namespace {

using Script = JobScript;

// The console lines of an adding job, as our archiver writes them.
const wchar_t kHeader[] = L"Adding 3 items (15666901 bytes)              pct   processed      packed  ratio";
// The 25% line's columns: name, percent, bytes processed, bytes packed and ratio.
const wchar_t kProgress25[] = L"Adding random.bin                             25%    3916725     1048585  45.6%";
const wchar_t kCompleted[] = L"Completed 3 items                            100%   15666901     3994161  25.5%";

// Each test starts with the main window shown, and UHARCExePath points at the scripted child, so a
// job's command line is the child's list of steps.
class ProgressWindowTest : public DravikFormTest {
protected:
    void SetUp() override {
        DravikFormTest::SetUp();
        if (!HasFatalFailure())
            ShowMainWindow();
        UHARCExePath = TestDir() + L"child_script.exe";
    }

    // A child's steps as one command line (see tests/wine/tools/child_script.cpp).
    static std::wstring Steps(const std::vector<std::wstring>& steps) {
        // Each step becomes one quoted argument with a leading space, so the line starts with a
        // space.
        std::wstring line;
        for (const std::wstring& step : steps)
            line += L" " + Quote(step);
        return line;
    }
    // The line end is passed as literal escape text, not a real CR/LF; "\\r" alone gives the
    // carriage-return-only ending the tests use for progress lines.
    static std::wstring Out(const std::wstring& line, const wchar_t* end = L"\\r\\n") { return L"out:" + line + end; }

    // The script starts before the job so its When steps can fire from the modal loop
    // RunArchiverJob runs; afterwards every step must have fired, and none may have timed out.
    void Run(std::uint8_t kind, const std::wstring& commandLine, Script& script, ProcessPriority priority = ppNormal) {
        script.Start();
        RunArchiverJob(kind, commandLine, priority);
        script.Stop();
        EXPECT_FALSE(script.TimedOut()) << "a scripted step never came";
        EXPECT_TRUE(script.Finished());
    }
    static bool Shows(const ui::Window& control, const std::wstring& text) { return control.Text() == text; }
    std::wstring Archive(const std::wstring& name) { return work_.Path() + name; }
};

TEST_F(ProgressWindowTest, AnAddingJobShowsItsProgressAndEndsWithTheCompletionTexts) {
    // The sleeps keep each state on screen long enough for the script to see it.
    std::wstring command = Steps({Out(L"Using Deflate level 9 (zlib)"), Out(kHeader), L"sleep:1200",
                                  Out(kProgress25, L"\\r"), L"sleep:600", Out(kCompleted), L"sleep:200"});
    TFormProgress* window = nullptr;
    Script script;
    bool sawProgress = false;
    script.When([&] { return FormProgress && FormProgress->Label3.Text() == L" 25%"; },
                [&] {
                    window = FormProgress.get();
                    sawProgress = true;
                    // The percentage as its columns give it, blank included.
                    EXPECT_EQ(window->Text(), L"Dravik is Adding . . .  25%");
                    // substr(7, 32) drops "Adding " (7 characters) and keeps the 32-character name
                    // column.
                    EXPECT_EQ(window->Label1.Text(), std::wstring(kProgress25).substr(7, 32));
                    EXPECT_EQ(window->Label6.Text(), L"Ratio : 45.6%");
                    EXPECT_EQ(window->ProgressBar2.Send(PBM_GETPOS), 25);
                    EXPECT_EQ(window->ProgressBar3.Send(PBM_GETPOS), 11); // 456 * 25 / 1000
                    // The application title carries the percentage while the job runs; it is
                    // checked again after the job ends.
                    EXPECT_EQ(ApplicationTitle(), L"Dravik ( 25%)");
                    // The main window is hidden for the length of the job.
                    EXPECT_FALSE(IsWindowVisible(form_->Handle()));
                    EXPECT_EQ(window->StatusBar1.PanelText(0), L"Using Deflate level 9 (zlib)");
                    SaveWindowShot(window->Handle(), L"progress-adding.bmp");
                    // The close box is refused while the job runs.
                    window->Send(WM_CLOSE);
                    // The refused close shows the "You Must Cancel The process!" box, the only box
                    // counted at the end.
                    EXPECT_FALSE(window->Closed());
                    // Left open at the end this time.
                    window->CheckBox2.SetChecked(false);
                })
        .When([&] { return FormProgress->Button2.Text() == L"Close"; },
              [&] {
                  // With CheckBox2 cleared, the finished job leaves the window open with Button2
                  // reading "Close".
                  EXPECT_FALSE(FormProgress->Closed());
                  EXPECT_TRUE(IsWindowVisible(FormProgress->Handle()));
                  SaveWindowShot(FormProgress->Handle(), L"progress-added.bmp");
                  // Closing is allowed now, without a question.
                  FormProgress->Button2.Send(BM_CLICK);
              });
    Run(0, command, script);
    ASSERT_TRUE(sawProgress);
    ASSERT_TRUE(FormProgress);
    TFormProgress& done = *FormProgress;
    EXPECT_TRUE(done.Closed());
    EXPECT_EQ(done.Text(), L"Dravik is Adding . . . 100%");
    // After completion Label1 shows the first 38 characters of the completion line.
    EXPECT_EQ(done.Label1.Text(), std::wstring(kCompleted).substr(0, 38));
    EXPECT_EQ(done.Label3.Text(), L"100%");
    EXPECT_EQ(done.Label7.Text(), L"Remaing : 00:00:00");
    EXPECT_EQ(done.Button2.Text(), L"Close");
    // The total comes from the byte count in the header line.
    EXPECT_EQ(JobTotalBytes, 15666901);
    ASSERT_EQ(modals_.Shown().size(), 1u);
    EXPECT_EQ(modals_.Shown()[0].text, L"You Must Cancel The process!");
    // Back to the main window, its title as before.
    EXPECT_TRUE(IsWindowVisible(form_->Handle()));
    EXPECT_EQ(ApplicationTitle(), L"Dravik");
    EXPECT_FALSE(IsWindowVisible(done.Handle()));
}

// The tip a window's tooltip controls give for a control (a tool that is the control itself), and
// the tooltip window; none when no tooltip of this thread has it.
struct ControlTip {
    // The tooltip window that holds the tool, or null when none was found.
    HWND tip = nullptr;
    std::wstring text;
};
// Walks this thread's top-level windows, takes those of the tooltip class, and searches their
// tools for one registered by window handle whose uId is the control. The first match ends the
// walk; its text is read into a 1024-character buffer.
ControlTip TipOf(HWND control) {
    struct Search {
        HWND control;
        ControlTip found;
    } search{control, {}};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            auto* search = reinterpret_cast<Search*>(data);
            wchar_t className[64] = L"";
            GetClassNameW(window, className, 64);
            // The class name is compared without regard to case.
            if (lstrcmpiW(className, TOOLTIPS_CLASSW) != 0)
                return TRUE;
            int tools = static_cast<int>(SendMessageW(window, TTM_GETTOOLCOUNT, 0, 0));
            for (int i = 0; i < tools; ++i) {
                wchar_t text[1024] = L"";
                TTTOOLINFOW tool{};
                tool.cbSize = sizeof(tool);
                // TTM_ENUMTOOLSW writes the tool's text into this buffer, so it must point to the
                // stack buffer before the call.
                tool.lpszText = text;
                if (!SendMessageW(window, TTM_ENUMTOOLSW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tool)) ||
                    !(tool.uFlags & TTF_IDISHWND) || reinterpret_cast<HWND>(tool.uId) != search->control)
                    continue;
                // The text is read again with TTM_GETTEXTW, whose wParam gives the buffer size in
                // characters.
                SendMessageW(window, TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&tool));
                search->found = ControlTip{window, text};
                // Returning FALSE stops EnumThreadWindows at the first match.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The archiver's "Using" line is longer than the window is wide; the status bar's tip shows all of
// it, wrapped, when the mouse rests on the bar.
TEST_F(ProgressWindowTest, TheWholeUsingLineIsInTheStatusBarsTip) {
    const std::wstring kUsing =
        L"Using ALZ-3 (LZ77 + range coder, optimal parsing), dictionary 32768 KB (solid, window "
        L"32768 KB), multimedia delta filter, AES-256-GCM encryption";
    // The 60 s sleep keeps the job running until the check ends it through Cancel.
    std::wstring command = Steps({Out(kUsing), Out(kHeader), L"sleep:60000"});
    Script script;
    bool checked = false;
    script.When([&] { return FormProgress && FormProgress->StatusBar1.PanelText(0) == kUsing; },
                [&] {
                    TFormProgress& window = *FormProgress;
                    HWND bar = window.StatusBar1.Handle();
                    // The bar cuts the line.
                    EXPECT_GT(TextWidth(bar, kUsing), window.StatusBar1.ClientRect().right);
                    ControlTip tip = TipOf(bar);
                    ASSERT_NE(tip.tip, nullptr) << "no tip on the status bar";
                    EXPECT_EQ(tip.text, kUsing);
                    // The mouse comes to rest on the bar: the tip shows, holding the whole text as it wraps it.
                    RECT bounds = window.StatusBar1.WindowRect();
                    // SetCursorPos takes screen coordinates and WM_MOUSEMOVE takes client ones,
                    // hence the conversion between the two calls.
                    POINT rest{(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
                    SetCursorPos(rest.x, rest.y);
                    ScreenToClient(bar, &rest);
                    SendMessageW(bar, WM_MOUSEMOVE, 0, MAKELPARAM(rest.x, rest.y));
                    // The tooltip appears after its delay, so messages are pumped until it is
                    // visible.
                    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(tip.tip) != FALSE; }));
                    RECT client{};
                    GetClientRect(tip.tip, &client);
                    RECT margins{};
                    SendMessageW(tip.tip, TTM_GETMARGIN, 0, reinterpret_cast<LPARAM>(&margins));
                    // TTM_GETMAXTIPWIDTH returns -1 when no width is set, and the tip then does
                    // not wrap; a positive width is required.
                    int wrapWidth = static_cast<int>(SendMessageW(tip.tip, TTM_GETMAXTIPWIDTH, 0, 0));
                    ASSERT_GT(wrapWidth, 0) << "the tip does not wrap";
                    // DT_CALCRECT with DT_WORDBREAK, in the tooltip's own font, measures the text
                    // wrapped at that width; the tip's client area less its margins must hold the
                    // result.
                    RECT text{0, 0, wrapWidth, 0};
                    HDC dc = GetDC(tip.tip);
                    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(tip.tip, WM_GETFONT, 0, 0)));
                    DrawTextW(dc, kUsing.c_str(), static_cast<int>(kUsing.size()), &text,
                              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
                    SelectObject(dc, old);
                    ReleaseDC(tip.tip, dc);
                    EXPECT_GE(client.right - margins.left - margins.right, text.right) << "tip narrower than its text";
                    EXPECT_GE(client.bottom - margins.top - margins.bottom, text.bottom) << "tip shorter than its text";
                    // On the screen, where the window is.
                    RECT shown{};
                    GetWindowRect(tip.tip, &shown);
                    // The tip must stay within the screen horizontally.
                    EXPECT_GE(shown.left, 0);
                    EXPECT_LE(shown.right, GetSystemMetrics(SM_CXVIRTUALSCREEN));
                    SaveWindowShot(GetDesktopWindow(), L"progress-using-tip.bmp");
                    checked = true;
                    // The queued Yes answers Cancel's question, so the click ends the job.
                    modals_.Answer(true);
                    window.Button2.Send(BM_CLICK);
                });
    Run(0, command, script);
    EXPECT_TRUE(checked);
}

TEST_F(ProgressWindowTest, CancelAnsweredNoGoesOnAndYesKillsTheArchiverAndDeletesItsWorkFile) {
    // The child holds this file as an archiver's work file; cancelling must leave it deleted.
    const std::wstring workFile = work_.Path() + L"UHA1234.$$$";
    std::wstring command = Steps({L"hold:" + workFile, Out(kHeader), L"sleep:1100", Out(kProgress25, L"\\r"),
                                  L"sleep:60000"});
    // Answers are used in order: No to the first Cancel, Yes to the second.
    modals_.Answer(false).Answer(true);
    Script script;
    HANDLE child = nullptr;
    script.When([&] { return FormProgress && FormProgress->Label3.Text() == L" 25%"; },
                [&] {
                    // A duplicate of the process handle stays valid after the redirector closes
                    // its own, so the child's exit can be awaited below.
                    DuplicateHandle(GetCurrentProcess(), CurrentRedirector->ProcessHandle(), GetCurrentProcess(),
                                    &child, 0, FALSE, DUPLICATE_SAME_ACCESS);
                    FormProgress->Button2.Send(BM_CLICK);
                    EXPECT_FALSE(FormProgress->Closed());
                    EXPECT_TRUE(CurrentRedirector->Active());
                    FormProgress->Button2.Send(BM_CLICK);
                });
    Run(0, command, script);
    ASSERT_NE(child, nullptr);
    // The Yes must have killed the child within kWaitMs.
    EXPECT_EQ(WaitForSingleObject(child, kWaitMs), WAIT_OBJECT_0);
    CloseHandle(child);
    ASSERT_EQ(modals_.Shown().size(), 2u);
    EXPECT_EQ(modals_.Shown()[0].text, L"Are You Sure ?");
    EXPECT_EQ(modals_.Shown()[1].text, L"Are You Sure ?");
    EXPECT_FALSE(Exists(workFile));
    // Nothing left in the working folder, and no report of the killed archiver's end.
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((work_.Path() + L"*").c_str(), &found);
    int names = 0;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (wcscmp(found.cFileName, L".") && wcscmp(found.cFileName, L".."))
                ++names;
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    EXPECT_EQ(names, 0);
    // The end-of-child step, where such a report would come from, has run.
    ASSERT_TRUE(PumpUntil([] { return !CurrentRedirector->Active(); }));
    ServePending();
    EXPECT_EQ(modals_.Shown().size(), 2u);
    EXPECT_TRUE(IsWindowVisible(form_->Handle()));
}

TEST_F(ProgressWindowTest, BackgroundRestoreAndACompletionWhileInTheBackground) {
    std::wstring command = Steps({Out(kHeader), L"sleep:1100", Out(kProgress25, L"\\r"), L"sleep:2500",
                                  Out(L"Adding random.bin                             50%    7833450     2097170  45.6%",
                                      L"\\r"),
                                  L"sleep:1500", Out(kCompleted)});
    Script script;
    bool restored = false;
    bool tipFollowed = false;
    script
        .When([&] { return FormProgress && FormProgress->Label3.Text() == L" 25%"; },
              [&] {
                  // Button1 sends the job to the background: the progress window is hidden and the
                  // tray icon shows the title as its tooltip.
                  FormProgress->Button1.Send(BM_CLICK);
                  EXPECT_FALSE(IsWindowVisible(FormProgress->Handle()));
                  SaveWindowShot(GetDesktopWindow(), L"progress-background.bmp");
                  EXPECT_TRUE(form_->TrayIcon1.Active());
                  EXPECT_EQ(form_->TrayIcon1.ToolTip(), L"Dravik is Adding . . .  25%");
                  ASSERT_TRUE(form_->TrayIcon1.OnDblClick);
                  // Calling OnDblClick stands for a double-click on the icon; it must show the
                  // window again and remove the icon.
                  form_->TrayIcon1.OnDblClick();
                  restored = IsWindowVisible(FormProgress->Handle()) && !form_->TrayIcon1.Active();
                  EXPECT_FALSE(IsWindowVisible(form_->Handle()));
                  // The second click hides the window again, so the 50% line arrives while the job
                  // is in the background.
                  FormProgress->Button1.Send(BM_CLICK);
              })
        .When([&] { return form_->TrayIcon1.ToolTip() == L"Dravik is Adding . . .  50%"; },
              [&] {
                  // The tooltip has followed the 50% line while the window stayed hidden.
                  tipFollowed = !IsWindowVisible(FormProgress->Handle());
              });
    Run(0, command, script);
    EXPECT_TRUE(restored);
    EXPECT_TRUE(tipFollowed);
    // The completion took the icon away and showed the window before it closed by itself.
    EXPECT_FALSE(form_->TrayIcon1.Active());
    EXPECT_TRUE(FormProgress->Closed());
    EXPECT_TRUE(IsWindowVisible(form_->Handle()));
    EXPECT_TRUE(modals_.Shown().empty());
}

TEST_F(ProgressWindowTest, RealTimeAnsweredCancelPutsTheListBackAndHighReachesTheChild) {
    // "Using " is written with no line end and the child completes it with its report;
    // "waitpriority" has the child wait up to 20 s for its class to become 0x80
    // (HIGH_PRIORITY_CLASS).
    std::wstring command = Steps({Out(kHeader), L"out:Using ", L"waitpriority:0x80:20000", L"sleep:60000"});
    // No answers the RealTime question and Yes the later Cancel.
    modals_.Answer(false).Answer(true);
    Script script;
    script
        .When([&] { return FormProgress && CurrentRedirector && CurrentRedirector->Active(); },
              [&] {
                  TFormProgress& window = *FormProgress;
                  // Index 1 is the normal priority the job was started with.
                  EXPECT_EQ(window.ComboBox4.Send(CB_GETCURSEL), 1);
                  window.ComboBox4.Send(CB_SETCURSEL, 3);
                  // CB_SETCURSEL sends no notification, so the CBN_SELCHANGE the form handles
                  // (control id 100) is sent by hand.
                  window.Send(WM_COMMAND, MAKEWPARAM(100, CBN_SELCHANGE),
                              reinterpret_cast<LPARAM>(window.ComboBox4.Handle()));
                  // After No, the selection, ProgressPriorityIndex and the child's class all go
                  // back to normal.
                  EXPECT_EQ(window.ComboBox4.Send(CB_GETCURSEL), 1);
                  EXPECT_EQ(ProgressPriorityIndex, 1);
                  EXPECT_EQ(GetPriorityClass(CurrentRedirector->ProcessHandle()),
                            static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
                  // Index 2 sets the child to high priority with no question, so only two boxes
                  // are shown in all.
                  window.ComboBox4.Send(CB_SETCURSEL, 2);
                  window.Send(WM_COMMAND, MAKEWPARAM(100, CBN_SELCHANGE),
                              reinterpret_cast<LPARAM>(window.ComboBox4.Handle()));
                  EXPECT_EQ(ProgressPriorityIndex, 2);
              })
        // The child reports the class it sees for itself on a "Using" line, shown in the status bar.
        .When([&] { return FormProgress->StatusBar1.PanelText(0).find(L"priority=") != std::wstring::npos; },
              [&] {
                  EXPECT_EQ(FormProgress->StatusBar1.PanelText(0), L"Using priority=0x80");
                  FormProgress->Button2.Send(BM_CLICK);
              });
    Run(0, command, script);
    ASSERT_EQ(modals_.Shown().size(), 2u);
    EXPECT_EQ(modals_.Shown()[0].kind, ModalKind::AskOkCancel);
    EXPECT_EQ(modals_.Shown()[0].text, L"RealTime Priority Selected, Windows Could Crash!! Continue?");
    EXPECT_EQ(modals_.Shown()[1].text, L"Are You Sure ?");
}

TEST_F(ProgressWindowTest, AnArchiverEndingWithoutItsLastLineOrWithAnErrorLineClosesWithABox) {
    // Killed from outside while it runs.
    {
        Script script;
        script.When([&] { return FormProgress && CurrentRedirector && CurrentRedirector->Active(); },
                    [&] { TerminateProcess(CurrentRedirector->ProcessHandle(), 3); });
        Run(1, Steps({Out(L"Extracting 3 files (15666901 bytes)"), L"sleep:60000"}), script);
        ASSERT_TRUE(FormProgress);
        EXPECT_TRUE(FormProgress->Closed());
        ASSERT_EQ(modals_.Shown().size(), 1u);
        EXPECT_EQ(modals_.Shown()[0].kind, ModalKind::ErrorBox);
        EXPECT_NE(modals_.Shown()[0].text.find(L"ended unexpectedly"), std::wstring::npos);
        EXPECT_NE(modals_.Shown()[0].text.find(L"3"), std::wstring::npos);
    }
    // The shown boxes are cleared between the cases, so each count starts at zero.
    modals_.Clear();
    // Its own error line: the line in the box, and no second report of its end.
    {
        Script script;
        // No scripted steps: the error line and exit 2 end the job, and the box must hold the line
        // exactly once, even after the child's end is handled.
        Run(2, Steps({Out(L"ERROR: Archive requires a password"), L"exit:2"}), script);
        EXPECT_TRUE(FormProgress->Closed());
        ASSERT_TRUE(PumpUntil([] { return !CurrentRedirector->Active(); }));
        ServePending();
        ASSERT_EQ(modals_.Shown().size(), 1u);
        EXPECT_EQ(modals_.Shown()[0].text, L"ERROR: Archive requires a password");
    }
    // An archiver that cannot be started: the error reaches the starter, nothing is hidden.
    UHARCExePath = work_.Path() + L"missing\\UHARC.EXE";
    modals_.Clear();
    EXPECT_THROW(RunArchiverJob(2, L" t \"x.uha\"", ppIdle), ERedirector);
    EXPECT_TRUE(IsWindowVisible(form_->Handle()));
    EXPECT_FALSE(IsWindowVisible(FormProgress->Handle()));
}

// Real jobs of our archiver: an archive made, verified and extracted through the window.
TEST_F(ProgressWindowTest, OurArchiverAddsVerifiesAndExtractsThroughTheWindow) {
    UHARCExePath = BinDir() + L"UHARC.EXE";
    const std::wstring source = work_.Path() + L"src\\";
    CreateDirectoryW(source.c_str(), nullptr);
    // About 200,000 lines of varied text, plus a file of one repeated byte, give the archiver data
    // of two kinds.
    std::string data;
    for (int i = 0; i < 200000; ++i)
        data += "line " + std::to_string(i * 7919 % 100003) + " of the sample text\r\n";
    WriteBytes(source + L"a.txt", data);
    WriteBytes(source + L"b.bin", std::string(300000, '\x5a'));
    WriteBytes(work_.Path() + L"files.lst", "\"src\\*.*\"\r\n");

    const std::wstring archive = Archive(L"made.uha");
    std::optional<ArchiverCommand> add = AddCommand(L"a -r+ -m2", archive, work_.Path() + L"files.lst");
    ASSERT_TRUE(add);
    Script adding;
    Run(0, add->text, adding);
    EXPECT_TRUE(FormProgress->Closed());
    EXPECT_EQ(FormProgress->Text(), L"Dravik is Adding . . . 100%");
    ASSERT_TRUE(Exists(archive));
    EXPECT_TRUE(modals_.Shown().empty());

    CurrentOpenUHAFile = archive;
    // ToolButton3Click tests CurrentOpenUHAFile and has finished when it returns.
    form_->ToolButton3Click();
    EXPECT_TRUE(FormProgress->Closed());
    EXPECT_EQ(FormProgress->Text(), L"Dravik is Testing . . .100%");
    RECT client = FormProgress->ClientRect();
    // The testing window's client area is 281 - 37 = 244 pixels high, and ProgressBar3 is hidden.
    EXPECT_EQ(client.bottom - client.top, 281 - 37);
    EXPECT_EQ(FormProgress->Label4.Text(), L"Done : ");
    EXPECT_FALSE(IsWindowVisible(FormProgress->ProgressBar3.Handle()));
    ASSERT_EQ(modals_.Shown().size(), 1u);
    EXPECT_EQ(modals_.Shown()[0].kind, ModalKind::InfoBox);
    EXPECT_EQ(modals_.Shown()[0].text, L"Testing Archive Successfully!");

    const std::wstring out = work_.Path() + L"out";
    // Extracts the whole archive into out, keeping the src folder, as the reads below show.
    std::optional<ArchiverCommand> extract = ExtractCommand(L"", out, archive, false, L"");
    ASSERT_TRUE(extract);
    Script extracting;
    Run(1, extract->text, extracting);
    EXPECT_EQ(FormProgress->Text(), L"Dravik is Extracting . . . 100%");
    EXPECT_EQ(ReadBytes(out + L"\\src\\a.txt"), data);
    EXPECT_EQ(ReadBytes(out + L"\\src\\b.bin"), std::string(300000, '\x5a'));
    // Extracting adds no box, so the one from testing is still the only one.
    EXPECT_EQ(modals_.Shown().size(), 1u);
}

// "Are You Sure ?" holds the archiver still: nothing it would have written comes while the question
// is open, and after No the job goes on to its end.
TEST_F(ProgressWindowTest, AreYouSurePausesTheArchiverUntilItIsAnswered) {
    const wchar_t progress75[] = L"Adding random.bin                             75%   11750175     3145755  45.6%";
    std::wstring command = Steps({Out(kHeader), L"sleep:1100", Out(kProgress25, L"\\r"), L"sleep:1100",
                                  Out(progress75, L"\\r"), L"sleep:300", Out(kCompleted), L"sleep:200"});
    std::wstring shownWhileAsked;
    bool endedWhileAsked = true;
    int questions = 0;
    // On "Are You Sure ?" the handler pumps messages for 3 s, more than the 1.6 s of sleeps left
    // in the job, then records what is shown; the default ModalAnswer acts as No.
    SetModalHandler([&](const ModalRequest& request) {
        if (request.text == L"Are You Sure ?") {
            ++questions;
            // Long enough for the rest of the job, had the archiver gone on.
            PumpFor(3000);
            shownWhileAsked = FormProgress->Label3.Text();
            endedWhileAsked = FormProgress->Closed() || FormProgress->Interpreter().Display().Finished;
        }
        return ModalAnswer{};
    });
    Script script;
    script.When([&] { return FormProgress && FormProgress->Label3.Text() == L" 25%"; },
                [&] { FormProgress->Button2.Send(BM_CLICK); });
    Run(0, command, script);
    EXPECT_EQ(questions, 1);
    // " 25%" still shown means the 75% line never arrived while the question was open.
    EXPECT_EQ(shownWhileAsked, L" 25%");
    EXPECT_FALSE(endedWhileAsked);
    // Resumed after No: the job completed and the window closed at its end.
    ASSERT_TRUE(FormProgress);
    EXPECT_TRUE(FormProgress->JobCompleted());
    EXPECT_TRUE(FormProgress->Closed());
    EXPECT_TRUE(IsWindowVisible(form_->Handle()));
}

// Output already on its way may end the job while "Are You Sure ?" is open: the window stays until
// the question has gone, the answer changes nothing, and the window then shows or does what that
// end asks.
TEST_F(ProgressWindowTest, AJobThatEndsWhileAreYouSureIsOpenMakesTheAnswerMoot) {
    // arriving is fed to the window while the question is open; closeAtEnd sets CheckBox2; answer
    // is the reply to the question; boxes lists every box expected, in order.
    struct Case {
        const char* name;
        std::string arriving; // what the archiver had written when it was paused
        bool closeAtEnd;
        bool answer;
        bool staysOpen; // finished, with "Close"
        bool completed;
        std::vector<std::wstring> boxes;
    };
    const std::string completed = "Completed 3 items                            100%   15666901     3994161  25.5%\r\n";
    const Case cases[] = {
        {"completed, left open at the end, Yes", completed, false, true, true, true, {L"Are You Sure ?"}},
        {"completed, closing at the end, Yes", completed, true, true, false, true, {L"Are You Sure ?"}},
        {"an error line, No", "ERROR: Archive requires a password\r\n", true, false, false, false,
         {L"Are You Sure ?", L"ERROR: Archive requires a password"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The child sleeps 30 s after 25%, so the job's end can only come from the chunk the
        // handler feeds in.
        std::wstring command = Steps({Out(kHeader), L"sleep:1100", Out(kProgress25, L"\\r"), L"sleep:30000"});
        std::vector<std::wstring> boxes;
        bool closedWhileAsked = true;
        bool shownWhileAsked = false;
        SetModalHandler([&](const ModalRequest& request) {
            boxes.push_back(request.text);
            if (request.text == L"Are You Sure ?") {
                // Feeds the chunk straight to the window as if it had come from the archiver; the
                // window must stay open and visible until the question is answered.
                FormProgress->HandleOutputChunk(*CurrentRedirector, c.arriving.data(),
                                                static_cast<DWORD>(c.arriving.size()));
                closedWhileAsked = FormProgress->Closed();
                shownWhileAsked = IsWindowVisible(FormProgress->Handle()) != FALSE;
                ModalAnswer answer;
                answer.ok = c.answer;
                return answer;
            }
            return ModalAnswer{};
        });
        bool stayedOpen = false;
        Script script;
        script.When([&] { return FormProgress && FormProgress->Label3.Text() == L" 25%"; },
                    [&] {
                        FormProgress->CheckBox2.SetChecked(c.closeAtEnd);
                        FormProgress->Button2.Send(BM_CLICK);
                        // When the case leaves the window open, it shows "Close" and 100%, and the
                        // click here closes it.
                        stayedOpen = !FormProgress->Closed();
                        if (stayedOpen) {
                            EXPECT_EQ(FormProgress->Button2.Text(), L"Close");
                            EXPECT_EQ(FormProgress->Label3.Text(), L"100%");
                            EXPECT_TRUE(IsWindowVisible(FormProgress->Handle()));
                            FormProgress->Button2.Send(BM_CLICK);
                        }
                    });
        Run(0, command, script);
        EXPECT_FALSE(closedWhileAsked);
        EXPECT_TRUE(shownWhileAsked);
        EXPECT_EQ(stayedOpen, c.staysOpen);
        EXPECT_EQ(boxes, c.boxes);
        ASSERT_TRUE(FormProgress);
        EXPECT_EQ(FormProgress->JobCompleted(), c.completed);
        EXPECT_TRUE(FormProgress->Closed());
        EXPECT_TRUE(IsWindowVisible(form_->Handle()));
    }
}

// While a job runs the hidden main window hands any activation on to the progress window, and
// closing it by any route asks as Cancel does; Escape on the progress window is its Cancel.
TEST_F(ProgressWindowTest, TheMainWindowDuringAJobNeitherTakesTheFocusNorCloses) {
    std::wstring command = Steps({Out(kHeader), L"sleep:30000"});
    // Three No answers for the three close routes tried on the main window, then Yes for Escape.
    modals_.Answer(false).Answer(false).Answer(false).Answer(true);
    HWND main = form_->Handle();
    Script script;
    script
        .When([&] { return FormProgress && CurrentRedirector && CurrentRedirector->Active() &&
                           IsWindowVisible(FormProgress->Handle()); },
              [&] {
                  // The title bar's close, the window's close and File > Exit (Alt+F4's command).
                  SendMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
                  // Each route asks "Are You Sure ?" as Cancel does; after No the main window, the
                  // progress window and the child all remain.
                  SendMessageW(main, WM_CLOSE, 0, 0);
                  SendMessageW(main, WM_COMMAND, MAKEWPARAM(IDM_EXIT1, 0), 0);
                  EXPECT_TRUE(IsWindow(main));
                  EXPECT_EQ(FormMain, form_.get());
                  EXPECT_FALSE(FormProgress->Closed());
                  EXPECT_TRUE(CurrentRedirector->Active());
                  // Activating the hidden main window must pass activation on to the progress
                  // window, which the next step waits for.
                  SetActiveWindow(main);
              })
        .When([&] { return GetActiveWindow() == FormProgress->Handle(); },
              [&] { PostMessageW(FormProgress->Button2.Handle(), WM_KEYDOWN, VK_ESCAPE, 0); });
    Run(0, command, script);
    EXPECT_TRUE(IsWindow(main));
    EXPECT_EQ(FormMain, form_.get());
    std::vector<std::wstring> texts;
    for (const ModalRequest& request : modals_.Shown())
        texts.push_back(request.text);
    EXPECT_EQ(texts, std::vector<std::wstring>(4, L"Are You Sure ?"));
    // Escape's Yes cancelled the job; Dravik goes on in its main window.
    ASSERT_TRUE(FormProgress);
    EXPECT_TRUE(FormProgress->Closed());
    EXPECT_FALSE(FormProgress->JobCompleted());
    EXPECT_TRUE(IsWindowVisible(main));
    MSG quit;
    // No WM_QUIT is queued: cancelling a job does not end the application.
    EXPECT_FALSE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

} // namespace
