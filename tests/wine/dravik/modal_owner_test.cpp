// Real message boxes over Dravik's modal windows: each box is owned by the window the user is
// looking at, and once it has gone that window is active again over a main window still disabled.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cwchar>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "core/DatiComuni.h"
#include "core/FunzioniGenerali_win.h"
#include "core/ModalSeam_win.h"
#include "jobs/TFormComprimiUnit_win.h"
#include "jobs/TFormProgressUnit_win.h"
#include "mainwindow/TFormMainUnit_win.h"
#include "wine/support/DravikFormTest.h"
#include "wine/support/JobScript.h"
#include "wine/support/ModalScript.h"
#include "wine/support/ScreenShot.h"
#include "wine/support/Waits.h"
#include "wine/support/WineTest.h"

using namespace winetest;

namespace {

using Script = JobScript;

// What a real box was when the driver found it.
struct SeenRealBox {
    HWND owner = nullptr;
    std::wstring text;
    bool ownerVisible = false;
};

// The box of this thread on screen now, or none.
HWND ShownBox() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            wchar_t className[32] = {};
            GetClassNameW(window, className, 32);
            if (wcscmp(className, L"#32770") != 0 || !IsWindowVisible(window))
                return TRUE;
            *reinterpret_cast<HWND*>(data) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Answers the next real box of this thread with button, noting its owner and text. With a shot
// name and DRAVIK_SHOT_DIR set, a picture of the box over its owner is written first, from this
// thread (which paints them both) while the box's own loop runs.
class RealBox {
public:
    explicit RealBox(int button, std::wstring shot = L"")
        : shot_(std::move(shot)), driver_([this, button](HWND box) {
              if (!shotTaken_)
                  return false;
              SeenRealBox seen;
              seen.owner = GetWindow(box, GW_OWNER);
              seen.ownerVisible = seen.owner && IsWindowVisible(seen.owner);
              wchar_t text[512] = L"";
              GetDlgItemTextW(box, 0xFFFF, text, 512); // a message box's text
              seen.text = text;
              {
                  std::lock_guard<std::mutex> lock(mutex_);
                  seen_ = seen;
              }
              PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
              return true;
          }) {
        wchar_t folder[MAX_PATH];
        if (shot_.empty() || !GetEnvironmentVariableW(L"DRAVIK_SHOT_DIR", folder, MAX_PATH)) {
            shotTaken_ = true;
            return;
        }
        current_ = this;
        timer_ = SetTimer(nullptr, 0, 50, TakeShot);
    }
    ~RealBox() {
        if (timer_)
            KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    SeenRealBox Seen() {
        driver_.Stop();
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    bool Acted() const { return driver_.Acted(); }

private:
    static void CALLBACK TakeShot(HWND, UINT, UINT_PTR, DWORD) {
        RealBox* self = current_;
        HWND box = ShownBox();
        if (!self || self->shotTaken_ || !box)
            return;
        HWND owner = GetWindow(box, GW_OWNER);
        SettlePainting(owner);
        SettlePainting(box);
        RECT both{}, ownerRect{}, boxRect{};
        GetWindowRect(box, &boxRect);
        GetWindowRect(owner, &ownerRect);
        UnionRect(&both, &boxRect, &ownerRect);
        ScreenShot(both).SaveIfAsked(self->shot_);
        self->shotTaken_ = true;
    }

    static inline RealBox* current_ = nullptr;
    std::wstring shot_;
    std::atomic<bool> shotTaken_{false};
    UINT_PTR timer_ = 0;
    std::mutex mutex_;
    SeenRealBox seen_;
    DialogDriver driver_;
};

class ModalOwnerTest : public DravikFormTest {
protected:
    void SetUp() override {
        DravikFormTest::SetUp();
        if (HasFatalFailure())
            return;
        ShowMainWindow();
        FileListTemp = work_.Path() + L"files.lst";
        WriteBytes(FileListTemp, "\"a.txt\"\r\n");
        WriteBytes(work_.Path() + L"a.txt", "some text");
        // Real boxes: the seam shows the real thing.
        SetModalHandler(nullptr);
    }

    // The modal window is the one in front, usable, over a main window that stays disabled.
    void ExpectInFront(HWND modal) {
        EXPECT_TRUE(IsWindowVisible(modal));
        EXPECT_TRUE(IsWindowEnabled(modal));
        EXPECT_EQ(GetActiveWindow(), modal);
        EXPECT_FALSE(IsWindowEnabled(form_->Handle()));
    }
};

TEST_F(ModalOwnerTest, TheCompressionDialogsBoxesAreItsOwnAndLeaveItInFront) {
    WriteBytes(work_.Path() + L"exists.uha", "old archive");
    struct Case {
        const wchar_t* name;
        bool saveDefault; // the "Save As Default" button, else OK
        int button;
        std::wstring text;
        const wchar_t* shot;
    };
    const Case cases[] = {
        {L"a\"b.uha", false, IDOK, L"An archive name cannot contain a double quote (\"). Please choose another one.",
         L"box-over-compression-dialog"},
        {L"exists.uha", false, IDNO, L"File Already Exists! Overwrite?", L""},
        {L"new.uha", true, IDOK, L"Command Line Saved! Now It is the Default One!", L""},
    };
    Script script;
    int done = 0;
    script.When([] { return FormComprimi && IsWindowVisible(FormComprimi->Handle()); },
                [&] {
                    TFormComprimi& form = *FormComprimi;
                    for (const Case& c : cases) {
                        SCOPED_TRACE(testing::PrintToString(c.text));
                        form.edtSaveFileName.SetText(c.name);
                        RealBox box(c.button, c.shot);
                        (c.saveDefault ? form.Button1 : form.btnOk).Send(BM_CLICK);
                        ASSERT_TRUE(box.Acted());
                        SeenRealBox seen = box.Seen();
                        EXPECT_EQ(seen.text, c.text);
                        EXPECT_EQ(seen.owner, form.Handle());
                        EXPECT_FALSE(form.Closed());
                        ExpectInFront(form.Handle());
                        ++done;
                    }
                })
        // A box some code gives the main window itself: the dialog's loop disables it again and
        // brings the dialog back to the front.
        .When([] { return true; },
              [&] {
                  RealBox box(IDOK);
                  MessageBoxW(form_->Handle(), L"over the main window", L"Dravik", MB_OK);
                  ASSERT_TRUE(box.Acted());
                  EXPECT_EQ(box.Seen().owner, form_->Handle());
              })
        .When([] { return true; },
              [&] {
                  ExpectInFront(FormComprimi->Handle());
                  FormComprimi->btnCancelClick();
              });
    script.Start();
    OpenFormComprimi({L"new.uha", true, false});
    script.Stop();
    EXPECT_FALSE(script.TimedOut());
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(done, static_cast<int>(std::size(cases)));
    EXPECT_FALSE(FormProgress);
    EXPECT_TRUE(IsWindowEnabled(form_->Handle()));
    EXPECT_EQ(ReadBytes(work_.Path() + L"exists.uha"), "old archive");
}

TEST_F(ModalOwnerTest, AnErrorBoxDuringAJobIsTheProgressWindowsOwn) {
    UHARCExePath = TestDir() + L"child_script.exe";
    const std::wstring error = L"ERROR: Archive requires a password";
    std::wstring command = L" " + Quote(L"out:Adding 3 items (15666901 bytes)              pct   processed      "
                                        L"packed  ratio\\r\\n") +
                           L" sleep:300 " + Quote(L"out:" + error + L"\\r\\n") + L" sleep:20000";
    RealBox box(IDOK, L"box-over-progress-window");
    HWND progress = nullptr;
    Script script;
    script.When([] { return FormProgress && IsWindowVisible(FormProgress->Handle()); },
                [&] { progress = FormProgress->Handle(); });
    script.Start();
    RunArchiverJob(0, command, ppNormal);
    script.Stop();
    ASSERT_TRUE(box.Acted());
    SeenRealBox seen = box.Seen();
    EXPECT_EQ(seen.text, error);
    ASSERT_TRUE(progress);
    EXPECT_EQ(seen.owner, progress);
    EXPECT_TRUE(seen.ownerVisible);
    // The error ended the job: the main window is back, usable.
    ASSERT_TRUE(FormProgress);
    EXPECT_TRUE(FormProgress->Closed());
    EXPECT_TRUE(IsWindowVisible(form_->Handle()));
    EXPECT_TRUE(IsWindowEnabled(form_->Handle()));
}

} // namespace
