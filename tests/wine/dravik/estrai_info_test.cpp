// The extraction dialog and the archive information dialog in-process: real windows, real jobs
// of our archiver, the boxes answered through the modal seam.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <clocale>
#include <cstring>
#include <cwchar>
#include <deque>
#include <functional>
#include <memory>

#include "catalogue/ArchiveView_win.h"
#include "core/DatiComuni.h"
#include "jobs/Redirect_win.h"
#include "core/FunzioniGenerali_win.h"
#include "core/ModalSeam_win.h"
#include "core/SwitchDispatch.h"
#include "jobs/TFormEstraiUnit_win.h"
#include "jobs/TFormInfoUnit_win.h"
#include "jobs/TFormProgressUnit_win.h"
#include "mainwindow/TFormMainUnit_win.h"
#include "ui/XPTheme_win.h"
#include "wine/support/DravikFormTest.h"
#include "wine/support/JobScript.h"
#include "wine/support/ModalScript.h"
#include "wine/support/ScriptedModals.h"
#include "wine/support/Screenshots.h"
#include "wine/support/WineTest.h"

using namespace winetest;

namespace {

using Script = JobScript;


// False for a form that was never made, has no window yet, or is hidden, so the script's
// conditions can poll it at any time without touching a null pointer.
bool Showing(const std::unique_ptr<TFormEstrai>& form) {
    return form && form->Handle() && IsWindowVisible(form->Handle());
}

std::wstring ComboText(const ui::Window& combo) {
    // CB_GETCURSEL gives -1 when nothing is selected, which is returned as an empty string rather
    // than read as an index.
    int index = static_cast<int>(combo.Send(CB_GETCURSEL));
    if (index < 0)
        return L"";
    // The 64-character buffer is enough for the short items these combos hold, such as "RealTime"
    // or "32768".
    wchar_t text[64] = L"";
    combo.Send(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}

std::vector<std::wstring> ComboItems(const ui::Window& combo) {
    std::vector<std::wstring> items;
    // Reads every item in list order, so a test can compare the whole list, order included,
    // against the expected one.
    int count = static_cast<int>(combo.Send(CB_GETCOUNT));
    for (int i = 0; i < count; ++i) {
        wchar_t text[64] = L"";
        combo.Send(CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        items.emplace_back(text);
    }
    return items;
}

// A choice in a drop-down list, as the user makes it (the parent hears of the change).
void Choose(const ui::Window& combo, int index) {
    // CB_SETCURSEL on its own sends no CBN_SELCHANGE, so the WM_COMMAND is sent to the parent by
    // hand; without it the dialog would not rebuild its command line.
    combo.Send(CB_SETCURSEL, static_cast<WPARAM>(index));
    SendMessageW(GetParent(combo.Handle()), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo.Handle()), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo.Handle()));
}

std::wstring TabText(const ui::Window& tabs) {
    // Reads only the first tab's caption, which is the page the dialogs under test open on.
    wchar_t text[64] = L"";
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    tabs.Send(TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return text;
}

std::wstring FontFace(const ui::Window& control) {
    // A control that was never given a font returns null here and yields an empty face name, so
    // the test fails on a compare instead of reading garbage.
    auto font = reinterpret_cast<HFONT>(control.Send(WM_GETFONT));
    LOGFONTW face{};
    if (!font || !GetObjectW(font, sizeof(face), &face))
        return L"";
    return face.lfFaceName;
}

// A control's place in its form's client area.
RECT PlaceOf(const ui::Window& control) {
    // The window rect is in screen coordinates; mapping its two corners (the RECT read as two
    // POINTs) into the parent gives the offsets the dialog's layout code set.
    RECT rect = control.WindowRect();
    MapWindowPoints(nullptr, GetParent(control.Handle()), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}
void ExpectPlace(const ui::Window& control, int left, int top, int width, int height, const char* name) {
    // Every side is compared exactly, without the one-pixel allowance, so a layout change of a
    // single pixel fails the test.
    RECT rect = PlaceOf(control);
    EXPECT_EQ(rect.left, left) << name;
    EXPECT_EQ(rect.top, top) << name;
    EXPECT_EQ(rect.right - rect.left, width) << name;
    EXPECT_EQ(rect.bottom - rect.top, height) << name;
}

// Each test starts with the main window shown and the real archiver from the build folder as the
// program jobs run.
class DialogsTest : public DravikFormTest {
protected:
    void SetUp() override {
        // The main window is shown only if the base SetUp succeeded; showing it after a fatal
        // failure would act on a form that may not exist.
        DravikFormTest::SetUp();
        if (!HasFatalFailure())
            ShowMainWindow();
        // Tests that need a broken or scripted archiver overwrite this path after SetUp.
        UHARCExePath = BinDir() + L"UHARC.EXE";
    }

    // Files under work_\<folder>\src, packed by our archiver into work_\<folder>\<name> with
    // relative path names.
    std::wstring MakeArchive(const std::wstring& folder, const std::wstring& name, const std::wstring& password = L"") {
        // Directories are made before any file is written, src\deep included, because one of the
        // files lives in it.
        const std::wstring base = work_.Path() + folder + L"\\";
        CreateDirectoryW(base.c_str(), nullptr);
        CreateDirectoryW((base + L"src").c_str(), nullptr);
        CreateDirectoryW((base + L"src\\deep").c_str(), nullptr);
        for (const auto& [file, bytes] : files_)
            WriteBytes(base + L"src\\" + file, bytes);
        const std::wstring archive = base + name;
        std::wstring command = Quote(BinDir() + L"UHARC.EXE") + L" a -r+ -pr -y";
        // The password switch is added only when one is given, so the same helper makes plain and
        // protected archives.
        if (!password.empty())
            command += L" -pw\"" + password + L"\"";
        command += L" " + Quote(archive) + L" " + Quote(L"src\\*.*");
        // A failure to start or a non-zero exit is reported with the archiver's own output, and
        // the archive's existence is checked too.
        RunResult made = RunProgram(command, base);
        EXPECT_TRUE(made.started);
        EXPECT_EQ(made.exitCode, 0u) << made.out << made.err;
        EXPECT_TRUE(Exists(archive));
        return archive;
    }
    // The files of MakeArchive, found under root (with path names) or flat in root.
    void ExpectExtracted(const std::wstring& root, bool withPathnames) {
        for (const auto& [file, bytes] : files_) {
            // Takes what follows the last backslash: "deep\c.txt" gives "c.txt", and for "a.txt"
            // find_last_of returns npos, whose +1 wraps to 0 and keeps the whole name.
            std::wstring name = file.substr(file.find_last_of(L'\\') + 1);
            std::wstring path = withPathnames ? root + L"src\\" + file : root + name;
            // Compared byte for byte, so any change made by text mode or a lost tail would show.
            EXPECT_EQ(ReadBytes(path), bytes) << std::string(path.begin(), path.end());
        }
    }

    // Extract To as the main window will run it, with the script's moves inside.
    void RunAutomaticMode(const wchar_t* mode, const std::wstring& folder);
    void RunDialog(Script& script) {
        // The script starts before RunExtractTo because that call runs the modal dialog and
        // returns only once the dialog is gone; the scripted steps act while it is open.
        script.Start();
        RunExtractTo();
        script.Stop();
        // A time-out means the script's waits ran out, typically because a step's condition never
        // came true or a window was never closed.
        EXPECT_FALSE(script.TimedOut()) << "a scripted step never came, or a window stayed open";
        EXPECT_TRUE(script.Finished());
    }

    // Three files: a long text, a binary, and one in a subfolder, so extraction with and without
    // path names differs.
    const std::vector<std::pair<std::wstring, std::string>> files_ = {
        {L"a.txt",
         [] {
             // 40000 lines whose numbers are i*7919 taken modulo 100003, giving a large text that
             // is not one repeated line.
             std::string text;
             for (int i = 0; i < 40000; ++i)
                 text += "line " + std::to_string(i * 7919 % 100003) + " of the sample\r\n";
             return text;
         }()},
        {L"b.bin", std::string(70000, '\x5a') + std::string("\0\x01\xff", 3)},
        {L"deep\\c.txt", "deep file\r\n"},
    };
};

TEST_F(DialogsTest, ExtractionDialogDefaultsCommandLineFindAndTheTree) {
    // The archive path is only named, never made: this test checks defaults and the tree, not
    // extraction, and the destination defaults to the archive's own folder with a trailing
    // backslash.
    CurrentOpenUHAFile = work_.Path() + L"Arc\\Docs.uha";
    // The folders exist so the shell tree can navigate to them; Arc holds only Sub and Other.
    for (const wchar_t* folder : {L"Arc", L"Arc\\Sub", L"Arc\\Other"})
        CreateDirectoryW((work_.Path() + folder).c_str(), nullptr);
    Script script;
    script
        .When([] { return Showing(FormEstrai); },
              [&] {
                  TFormEstrai& dialog = *FormEstrai;
                  EXPECT_EQ(dialog.Text(), L"Extract Archive to :");
                  EXPECT_EQ(TabText(dialog.PageControl1), L"Basic");
                  EXPECT_EQ(dialog.edtExtractToLabel.Text(), L"Extract To :");
                  EXPECT_EQ(dialog.edtExtractTo.Text(), work_.Path() + L"Arc\\");
                  EXPECT_EQ(dialog.btnSfoglia.Text(), L"Find");
                  EXPECT_EQ(dialog.GroupBox1.Text(), L"Options");
                  EXPECT_EQ(dialog.GroupBox2.Text(), L"File Buffer in KB");
                  EXPECT_EQ(dialog.GroupBox3.Text(), L"Priority Class");
                  EXPECT_EQ(dialog.RadioButton1.Text(), L"Extract With Pathnames");
                  EXPECT_EQ(dialog.RadioButton2.Text(), L"Extract Without Pathnames");
                  EXPECT_TRUE(dialog.RadioButton1.Checked());
                  EXPECT_FALSE(dialog.RadioButton2.Checked());
                  EXPECT_EQ(ComboItems(dialog.ComboBox1),
                            (std::vector<std::wstring>{L"1024", L"2048", L"4096", L"8192", L"16384", L"32768"}));
                  EXPECT_EQ(ComboText(dialog.ComboBox1), L"1024");
                  EXPECT_EQ(ComboItems(dialog.ComboBox4),
                            (std::vector<std::wstring>{L"Idle", L"Normal", L"High", L"RealTime"}));
                  EXPECT_EQ(ComboText(dialog.ComboBox4), L"Idle");
                  EXPECT_EQ(dialog.btnOk.Text(), L"OK");
                  EXPECT_EQ(dialog.btnCancel.Text(), L"Cancel");
                  // The default command line is the with-pathnames verb and the first buffer size.
                  EXPECT_EQ(dialog.StatusBar1.PanelText(0), L"Command Line :  x -b1024");
                  EXPECT_EQ(FontFace(dialog.RadioButton1), L"Tahoma");
                  EXPECT_EQ(FontFace(dialog.edtExtractTo), L"Tahoma");
                  // Modal over the main window.
                  EXPECT_FALSE(IsWindowEnabled(form_->Handle()));
                  SaveWindowShot(dialog.Handle(), L"estrai-dialog.bmp");

                  // The verb and the buffer change the command line at once.
                  dialog.RadioButton2.Send(BM_CLICK);
                  // Index 3 of the buffer list is 8192, so the line becomes " e -b8192" right
                  // after the radio click.
                  Choose(dialog.ComboBox1, 3);
                  EXPECT_EQ(dialog.StatusBar1.PanelText(0), L"Command Line :  e -b8192");
                  // ExtractCommandLine holds the same text as the status panel without its caption
                  // prefix.
                  EXPECT_EQ(ExtractCommandLine, L" e -b8192");
                  dialog.RadioButton1.Send(BM_CLICK);
                  EXPECT_EQ(dialog.StatusBar1.PanelText(0), L"Command Line :  x -b8192");

                  // Find shows a typed folder in the tree; a missing one changes nothing.
                  const std::wstring sub = work_.Path() + L"Arc\\Sub";
                  dialog.edtExtractTo.SetText(sub);
                  dialog.btnSfoglia.Send(BM_CLICK);
                  // The tree's selected path carries a trailing backslash while the edit keeps the
                  // text as typed.
                  EXPECT_EQ(dialog.ShellTreeView1.SelectedPath(), sub + L"\\");
                  EXPECT_EQ(dialog.edtExtractTo.Text(), sub);
                  dialog.edtExtractTo.SetText(work_.Path() + L"Arc\\Missing");
                  // Find on a folder that does not exist leaves the tree where it was, still on
                  // Sub.
                  dialog.btnSfoglia.Send(BM_CLICK);
                  EXPECT_EQ(dialog.ShellTreeView1.SelectedPath(), sub + L"\\");

                  // A click on a folder of the tree makes it the destination.
                  dialog.ShellTreeView1.NavigateTo(work_.Path() + L"Arc\\Other");
                  dialog.ShellTreeView1.NavigateTo(sub);
                  HWND tree = dialog.ShellTreeView1.Handle();
                  HTREEITEM other = TreeView_GetNextSibling(tree, TreeView_GetSelection(tree));
                  if (!other)
                      other = TreeView_GetPrevSibling(tree, TreeView_GetSelection(tree));
                  ASSERT_NE(other, nullptr);
                  RECT item{};
                  // TRUE asks for the rect of the item's text only, so the click lands on the
                  // label rather than beside it.
                  ASSERT_TRUE(TreeView_GetItemRect(tree, other, &item, TRUE));
                  // The mouse's press and release on it.
                  POINT at{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
                  // Posted rather than sent: the press and release are handled by the dialog's
                  // modal loop after this step returns, the way a real click arrives, and the next
                  // step waits for their effect.
                  PostMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
                  PostMessageW(tree, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
              })
        .When([&] { return FormEstrai->edtExtractTo.Text() == work_.Path() + L"Arc\\Other\\"; },
              [&] {
                  EXPECT_EQ(FormEstrai->ShellTreeView1.SelectedPath(), work_.Path() + L"Arc\\Other\\");
                  FormEstrai->btnCancel.Send(BM_CLICK);
              });
    RunDialog(script);
    // The dialog object outlives its modal run, so its state can be checked after RunDialog
    // returns.
    ASSERT_TRUE(FormEstrai);
    EXPECT_TRUE(FormEstrai->Closed());
    EXPECT_FALSE(IsWindowVisible(FormEstrai->Handle()));
    EXPECT_TRUE(IsWindowVisible(form_->Handle()));
    EXPECT_TRUE(IsWindowEnabled(form_->Handle()));
    // Cancel started nothing.
    EXPECT_FALSE(FormProgress);
    EXPECT_FALSE(CurrentRedirector);
    EXPECT_TRUE(modals_.Shown().empty());
}

TEST_F(DialogsTest, RealTimeRefusedLeavesTheDialogOpenAndNoJobStarted) {
    CurrentOpenUHAFile = MakeArchive(L"Arc", L"Docs.uha");
    // The scripted modal seam answers the next yes/no box with Cancel.
    modals_.Answer(false);
    Script script;
    script.When([] { return Showing(FormEstrai); },
                [&] {
                    // Index 3 of the priority list is RealTime, which makes OK ask for
                    // confirmation first.
                    Choose(FormEstrai->ComboBox4, 3);
                    FormEstrai->btnOk.Send(BM_CLICK);
                    // After the refused box the dialog is still shown, not closed, and keeps
                    // RealTime selected.
                    EXPECT_TRUE(Showing(FormEstrai));
                    EXPECT_FALSE(FormEstrai->Closed());
                    EXPECT_EQ(ComboText(FormEstrai->ComboBox4), L"RealTime");
                    EXPECT_FALSE(FormProgress);
                    EXPECT_FALSE(CurrentRedirector);
                    FormEstrai->btnCancel.Send(BM_CLICK);
                });
    RunDialog(script);
    // Exactly one box was shown, the RealTime warning, with OK and Cancel.
    ASSERT_EQ(modals_.Shown().size(), 1u);
    EXPECT_EQ(modals_.Shown()[0].kind, ModalKind::AskOkCancel);
    EXPECT_EQ(modals_.Shown()[0].text, L"RealTime Priority Selected, Windows Could Crash!! Continue?");
    EXPECT_FALSE(FormProgress);
}

// OK runs our archiver through the progress window; the files come back byte for byte.
TEST_F(DialogsTest, OkExtractsTheArchiveWithTheChosenOptions) {
    const std::wstring archive = MakeArchive(L"Arc", L"Docs.uha");
    CurrentOpenUHAFile = archive;
    const std::wstring out = work_.Path() + L"out folder";
    {
        Script script;
        script.When([] { return Showing(FormEstrai); },
                    [&] {
                        // A trailing backslash is dropped; Normal and a 2048 KB buffer.
                        FormEstrai->edtExtractTo.SetText(out + L"\\");
                        // Index 1 is 2048 in the buffer list and Normal in the priority list.
                        Choose(FormEstrai->ComboBox1, 1);
                        Choose(FormEstrai->ComboBox4, 1);
                        FormEstrai->btnOk.Send(BM_CLICK);
                    });
        RunDialog(script);
        ASSERT_TRUE(CurrentRedirector);
        // The full command: verb, buffer, -y, destination and archive, each path in quotes.
        EXPECT_EQ(CurrentRedirector->Commandline(), L" x -b2048 -y -t\"" + out + L"\" \"" + archive + L"\"");
        EXPECT_EQ(CurrentRedirector->InititalPriority(), ppNormal);
        ASSERT_TRUE(FormProgress);
        // The caption already reads 100%, so the job had ended by the time RunDialog returned.
        EXPECT_EQ(FormProgress->Text(), L"Dravik is Extracting . . . 100%");
        // The priority chosen in the dialog is carried to the progress window's own priority
        // combo.
        EXPECT_EQ(ProgressPriorityIndex, 1);
        EXPECT_EQ(FormProgress->ComboBox4.Send(CB_GETCURSEL), 1);
        ExpectExtracted(out + L"\\", true);
        EXPECT_TRUE(FormEstrai->Closed());
        EXPECT_FALSE(IsWindowVisible(FormEstrai->Handle()));
        EXPECT_TRUE(IsWindowVisible(form_->Handle()));
        EXPECT_TRUE(IsWindowEnabled(form_->Handle()));
        EXPECT_TRUE(modals_.Shown().empty());
    }
    // A new dialog each time: without path names every file lands in the destination itself.
    const std::wstring flat = work_.Path() + L"flat";
    {
        Script script;
        script.When([] { return Showing(FormEstrai); },
                    [&] {
                        // A fresh dialog: the options of the first run are not kept, so the buffer
                        // and priority are back at 1024 and Idle below.
                        EXPECT_TRUE(FormEstrai->RadioButton1.Checked());
                        FormEstrai->edtExtractTo.SetText(flat);
                        FormEstrai->RadioButton2.Send(BM_CLICK);
                        FormEstrai->btnOk.Send(BM_CLICK);
                    });
        RunDialog(script);
        EXPECT_EQ(CurrentRedirector->Commandline(), L" e -b1024 -y -t\"" + flat + L"\" \"" + archive + L"\"");
        EXPECT_EQ(CurrentRedirector->InititalPriority(), ppIdle);
        ExpectExtracted(flat + L"\\", false);
        // Without path names no src folder is created in the destination.
        EXPECT_FALSE(Exists(flat + L"\\src"));
    }
    EXPECT_TRUE(modals_.Shown().empty());
}

// The password travels in the archiver's command line only, between -y and -t.
TEST_F(DialogsTest, APasswordArchiveIsExtractedWithThePasswordInTheCommandOnly) {
    // The password holds a space, a percent sign, a non-ASCII letter and a trailing backslash.
    const std::wstring password = L"pa ss%w\u00f6rd\\";
    // The archive is made with the backslash doubled: under the usual Windows rule two backslashes
    // before a closing quote become one, so the archiver gets the same password the dialog sends,
    // as the expected command below shows.
    const std::wstring archive = MakeArchive(L"Arc", L"Secret.uha", L"pa ss%w\u00f6rd\\\\");
    CurrentOpenUHAFile = archive;
    HasPassword = true;
    CurrentPassword = password;
    const std::wstring out = work_.Path() + L"out";
    std::vector<std::wstring> texts;
    Script script;
    script
        .When([] { return Showing(FormEstrai); },
              [&] {
                  FormEstrai->edtExtractTo.SetText(out);
                  FormEstrai->btnOk.Send(BM_CLICK);
              })
        .Watch([&] {
            if (Showing(FormEstrai))
                texts.push_back(FormEstrai->StatusBar1.PanelText(0));
            if (FormProgress && FormProgress->Handle() && IsWindowVisible(FormProgress->Handle())) {
                texts.push_back(FormProgress->Text());
                texts.push_back(FormProgress->Label1.Text());
                texts.push_back(FormProgress->StatusBar1.PanelText(0));
            }
        });
    RunDialog(script);
    ASSERT_TRUE(CurrentRedirector);
    // The password appears in the command line only, between -y and -t, with its trailing
    // backslash doubled before the quote.
    EXPECT_EQ(CurrentRedirector->Commandline(),
              L" x -b1024 -y -pw\"pa ss%w\u00f6rd\\\\\" -t\"" + out + L"\" \"" + archive + L"\"");
    ExpectExtracted(out + L"\\", true);
    EXPECT_TRUE(modals_.Shown().empty());
    ASSERT_FALSE(texts.empty());
    for (const std::wstring& text : texts)
        EXPECT_EQ(text.find(L"w\u00f6rd"), std::wstring::npos);
    // The command line kept for display has no password switch at all.
    EXPECT_EQ(ExtractCommandLine.find(L"pw"), std::wstring::npos);
}

// One automatic mode per test: under a switch the end of the job closes the main window, so
// Dravik's run is over (each test runs in a process of its own).
void DialogsTest::RunAutomaticMode(const wchar_t* mode, const std::wstring& folder) {
    const std::wstring archive = MakeArchive(L"Arc", L"Docs.uha");
    CurrentOpenUHAFile = archive;
    // Only the job's own files may appear next to the archive.
    RemoveTree(work_.Path() + L"Arc\\src");
    const std::wstring destination = work_.Path() + folder;
    // Two arguments, the archive and the switch, are what select an automatic mode.
    SetProgramArguments({archive, mode});
    bool dialogSeen = false;
    Script script;
    // Polled throughout the run, so a dialog that was shown even briefly is caught.
    script.Watch([&] { dialogSeen = dialogSeen || Showing(FormEstrai); });
    RunDialog(script);
    EXPECT_FALSE(dialogSeen);
    ASSERT_TRUE(FormEstrai);
    EXPECT_FALSE(IsWindowVisible(FormEstrai->Handle()));
    ASSERT_TRUE(CurrentRedirector);
    // Automatic modes pass no buffer switch; the priority is Idle.
    EXPECT_EQ(CurrentRedirector->Commandline(), L" x -y -t\"" + destination + L"\" \"" + archive + L"\"");
    EXPECT_EQ(CurrentRedirector->InititalPriority(), ppIdle);
    EXPECT_EQ(ProgressPriorityIndex, 0);
    ASSERT_TRUE(FormProgress);
    EXPECT_TRUE(FormProgress->JobCompleted());
    // The caption is read from the progress window's interpreter, which holds it even once the
    // window is gone.
    EXPECT_EQ(FormProgress->Interpreter().Display().Caption, L"Dravik is Extracting . . . 100%");
    ExpectExtracted(destination + L"\\", true);
    // Under a switch the end of the job has destroyed the main window.
    EXPECT_FALSE(IsWindow(form_->Handle()));
    EXPECT_TRUE(modals_.Shown().empty());
}

TEST_F(DialogsTest, ExtractHereExtractsBesideTheArchiveWithoutShowingTheDialog) {
    RunAutomaticMode(L"-ExtractHere", L"Arc");
}

TEST_F(DialogsTest, ExtractDirNameExtractsIntoTheArchivesNameWithoutShowingTheDialog) {
    // The destination is a folder named after the archive without its extension: Docs.uha gives
    // Arc\Docs.
    RunAutomaticMode(L"-ExtractDirName", L"Arc\\Docs");
}

TEST_F(DialogsTest, AnotherLetterCaseOrAThirdArgumentIsNoAutomaticMode) {
    const std::wstring archive = MakeArchive(L"Arc", L"Docs.uha");
    CurrentOpenUHAFile = archive;
    // The dialog is shown.
    for (const std::vector<std::wstring>& arguments : {std::vector<std::wstring>{archive, L"-extracthere"},
                                                       std::vector<std::wstring>{archive, L"-ExtractHere", L"more"}}) {
        SetProgramArguments(arguments);
        // Cleared so the check below sees only what this run started; Cancel must start none.
        CurrentRedirector.reset();
        Script script;
        script.When([] { return Showing(FormEstrai); }, [] { FormEstrai->btnCancel.Send(BM_CLICK); });
        RunDialog(script);
        EXPECT_FALSE(CurrentRedirector);
    }
}

// The archiver cannot be started from OK: the error in the general box, the dialog closed, and
// the main window back (normal window) or Dravik left to end (under a switch).
TEST_F(DialogsTest, AnArchiverThatCannotStartNeverLeavesTheUserWithoutAWindow) {
    CurrentOpenUHAFile = MakeArchive(L"Arc", L"Docs.uha");
    // A path to an archiver that does not exist, so creating its process fails.
    UHARCExePath = work_.Path() + L"missing\\UHARC.EXE";
    {
        Script script;
        script.When([] { return Showing(FormEstrai); }, [] { FormEstrai->btnOk.Send(BM_CLICK); });
        RunDialog(script);
        ASSERT_EQ(modals_.Shown().size(), 1u);
        EXPECT_EQ(modals_.Shown()[0].kind, ModalKind::ApplicationError);
        // rfind with position 0 matches only at the start, so this checks that the text begins
        // with that prefix.
        EXPECT_EQ(modals_.Shown()[0].text.rfind(L"Error creating process : ", 0), 0u)
            << modals_.Shown()[0].text.c_str();
        EXPECT_TRUE(FormEstrai->Closed());
        EXPECT_FALSE(IsWindowVisible(FormEstrai->Handle()));
        EXPECT_TRUE(IsWindowVisible(form_->Handle()));
        EXPECT_TRUE(IsWindowEnabled(form_->Handle()));
        // The progress window was made but never shown.
        ASSERT_TRUE(FormProgress);
        EXPECT_FALSE(IsWindowVisible(FormProgress->Handle()));
    }
    // Under -ExtractTo the main window was never shown: the dialog ends, and with it the run.
    modals_.Clear();
    // Hidden to match a run under -ExtractTo, where the main window is never shown.
    form_->SetVisible(false);
    SetProgramArguments({CurrentOpenUHAFile, L"-ExtractTo"});
    {
        Script script;
        script.When([] { return Showing(FormEstrai); }, [] { FormEstrai->btnOk.Send(BM_CLICK); });
        RunDialog(script);
        ASSERT_EQ(modals_.Shown().size(), 1u);
        EXPECT_EQ(modals_.Shown()[0].kind, ModalKind::ApplicationError);
        EXPECT_TRUE(FormEstrai->Closed());
        // The main window stays hidden after the error.
        EXPECT_FALSE(IsWindowVisible(form_->Handle()));
    }
    // The automatic modes: the error shown once, the creation completes, the dialog never shown.
    modals_.Clear();
    // Under -ExtractHere the dialog is never shown, yet the same error is reported once.
    SetProgramArguments({CurrentOpenUHAFile, L"-ExtractHere"});
    {
        bool dialogSeen = false;
        Script script;
        script.Watch([&] { dialogSeen = dialogSeen || Showing(FormEstrai); });
        RunDialog(script);
        EXPECT_FALSE(dialogSeen);
        ASSERT_EQ(modals_.Shown().size(), 1u);
        EXPECT_EQ(modals_.Shown()[0].kind, ModalKind::ApplicationError);
        ASSERT_TRUE(FormEstrai);
        EXPECT_FALSE(IsWindowVisible(FormEstrai->Handle()));
    }
}

// A password holding a double quote would cut the archiver's command line short: refused with
// a box before anything runs, and the user is back at the main window.
TEST_F(DialogsTest, APasswordTheArchiverCannotReceiveIsRefusedBeforeAnythingRuns) {
    CurrentOpenUHAFile = MakeArchive(L"Arc", L"Docs.uha");
    HasPassword = true;
    // The double quote would end the quoted password early in the archiver's command line.
    CurrentPassword = L"ab\"c";
    Script script;
    script.When([] { return Showing(FormEstrai); }, [] { FormEstrai->btnOk.Send(BM_CLICK); });
    RunDialog(script);
    ASSERT_EQ(modals_.Shown().size(), 1u);
    // The refusal comes as an error box naming the double quote, and neither a redirector nor a
    // progress window is made.
    EXPECT_EQ(modals_.Shown()[0].kind, ModalKind::ErrorBox);
    EXPECT_NE(modals_.Shown()[0].text.find(L"double quote"), std::wstring::npos);
    EXPECT_FALSE(CurrentRedirector);
    EXPECT_FALSE(FormProgress);
    EXPECT_TRUE(FormEstrai->Closed());
    EXPECT_TRUE(IsWindowVisible(form_->Handle()));
    EXPECT_TRUE(IsWindowEnabled(form_->Handle()));
}

TEST_F(DialogsTest, ExtractToDoesNothingWithoutAnOpenArchive) {
    // With no archive open, neither dialog is made and no box is shown.
    CurrentOpenUHAFile.clear();
    RunExtractTo();
    EXPECT_FALSE(FormEstrai);
    ShowArchiveInformation();
    EXPECT_FALSE(FormInfo);
    EXPECT_TRUE(modals_.Shown().empty());
}

// A job replacing an earlier one releases the earlier redirector once its process has ended.
TEST_F(DialogsTest, ANewJobReleasesThePreviousRedirector) {
    // A scripted child program stands in for the archiver; each quoted out: argument is a line it
    // prints.
    UHARCExePath = TestDir() + L"child_script.exe";
    RunArchiverJob(1, L" \"out:Extracting 1 files (5 bytes)\\r\\n\" \"out:Completed\\r\\n\"", ppIdle);
    ASSERT_TRUE(CurrentRedirector);
    auto sentinel = std::make_shared<int>(0);
    std::weak_ptr<int> watch = sentinel;
    // The handler's copy of sentinel becomes its only owner once the local one is reset, so watch
    // expires exactly when the redirector holding the handler is destroyed.
    CurrentRedirector->OnReaderError = [sentinel](TRedirector&, const std::wstring&) {};
    sentinel.reset();
    HANDLE first = nullptr;
    // A duplicate of the first process handle lets the test wait on that process after the
    // redirector has let go of its own; if duplication fails, the redirector must already be
    // inactive.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), CurrentRedirector->ProcessHandle(), GetCurrentProcess(), &first, 0,
                                FALSE, DUPLICATE_SAME_ACCESS) ||
                !CurrentRedirector->Active());
    TRedirector* previous = CurrentRedirector.get();
    // The first redirector is still alive before the second job starts.
    EXPECT_FALSE(watch.expired());

    bool releasedDuringJob = false;
    bool firstEnded = false;
    Script script;
    // Fires once a redirector other than the first one exists, that is, during the second job.
    script.When([&] { return FormProgress && CurrentRedirector && CurrentRedirector.get() != previous; },
                [&] {
                    releasedDuringJob = watch.expired();
                    // No handle means there was no process to wait for, which counts as ended; a
                    // zero wait only checks whether the process has already exited.
                    firstEnded = !first || WaitForSingleObject(first, 0) == WAIT_OBJECT_0;
                });
    script.Start();
    // The second script pauses between its lines, so the step can run while this job is still
    // under way.
    RunArchiverJob(1, L" \"out:Extracting 1 files (5 bytes)\\r\\n\" sleep:300 \"out:Completed\\r\\n\"", ppIdle);
    script.Stop();
    if (first)
        CloseHandle(first);
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(releasedDuringJob);
    EXPECT_TRUE(firstEnded);
}

// ---- the information dialog ----

// A listing of one entry whose totals line ends with ratio.
std::string ListingWithRatio(const std::string& ratio) {
    // One file A.TXT of 5 bytes packed to 3 with LZP; only the ratio after the colon on the last
    // line varies.
    return "UHARC 0.4 archive listing\r\nwritten for a test\r\n\r\n\r\n\r\n"
           "Processing archive C:\\Arc\\Docs.uha\r\n\r\n"
           "  Name / Size  Date        Time      Attr  CRC\r\n"
           "============================================================\r\n"
           "A.TXT\r\n"
           "  5  02-Feb-2003  08:00:00  A  00000001\r\n"
           "------------------------------------------------------------\r\n\r\n"
           "  3 packed [LZP]: " +
           ratio + "\r\n";
}

class InfoDialogTest : public DialogsTest {
protected:
    void LoadRatio(const std::string& ratio) {
        // Init and Clear reset the listing, so each case starts from an empty list before loading
        // its text.
        CurrentUHAList.Init();
        CurrentUHAList.Clear();
        ASSERT_TRUE(CurrentUHAList.LoadListingText(ListingWithRatio(ratio)));
    }
    std::unique_ptr<TFormInfo> MakeInfo() {
        // Owned<TFormInfo> converts to a pointer to TFormInfo, so the form is made without a modal
        // run and its values can be read at once.
        auto info = std::make_unique<ui::Owned<TFormInfo>>();
        EXPECT_TRUE(info->Create());
        return info;
    }
};

TEST_F(InfoDialogTest, LayoutCaptionsAndValuesOfALargeArchive) {
    CurrentOpenUHAFile = L"C:\\Arc\\Big Docs.uha";
    CurrentUHAList.Init();
    // The fixture's sizes need more than 32 bits: 5368709120 is larger than 4294967295.
    ASSERT_TRUE(CurrentUHAList.LoadListingText(ReadBytes(SourcePath(L"tests/fixtures/listings/above_4gb.txt"))));
    Script script;
    script.When(
        [] { return FormInfo && FormInfo->Handle() && IsWindowVisible(FormInfo->Handle()); },
        [&] {
            TFormInfo& info = *FormInfo;
            EXPECT_EQ(info.Text(), L"Archive : Big Docs.uha");
            RECT client = info.ClientRect();
            // The client size and every place below are compared in exact pixels.
            EXPECT_EQ(client.right, 377);
            EXPECT_EQ(client.bottom, 279);
            ExpectPlace(info.PageControl1, 8, 8, 361, 233, "PageControl1");
            EXPECT_EQ(TabText(info.PageControl1), L"Information");
            ExpectPlace(info.Button1, 200, 248, 75, 25, "Button1");
            ExpectPlace(info.Button2, 280, 248, 75, 25, "Button2");
            // The page's controls keep their distances from the page's origin.
            RECT page{0, 0, 361, 233};
            // With FALSE the rect is shrunk from the whole tab control to its page area; if that
            // gave left 4 and top 24, Label1 would be expected at 8+4+8 = 20 and 8+24+8 = 40.
            TabCtrl_AdjustRect(info.PageControl1.Handle(), FALSE, &page);
            const int x = 8 + page.left, y = 8 + page.top;
            ExpectPlace(info.Label1, x + 8, y + 8, 49, 13, "Label1");
            ExpectPlace(info.Label2, x + 56, y + 8, 273, 13, "Label2");
            ExpectPlace(info.ProgressBar1, x + 8, y + 28, 33, 165, "ProgressBar1");
            ExpectPlace(info.GroupBox1, x + 72, y + 24, 273, 113, "GroupBox1");
            // Captions and values are paired by row: Files, Packed Size, Unpacked Size, Ratio and
            // Type, so the label numbers are not in row order.
            const ui::Window* captions[] = {&info.Label3, &info.Label5, &info.Label4, &info.Label6, &info.Label7};
            const ui::Window* values[] = {&info.Label8, &info.Label10, &info.Label11, &info.Label9, &info.Label12};
            for (int row = 0; row < 5; ++row) {
                RECT caption = PlaceOf(*captions[row]);
                EXPECT_EQ(caption.left, x + 72 + 16) << row;
                // Rows are 16 pixels apart, the first 24 below the group's top: row 2's caption
                // sits at y + 80.
                EXPECT_EQ(caption.top, y + 24 + 24 + 16 * row) << row;
                ExpectPlace(*values[row], x + 72 + 160, y + 24 + 24 + 16 * row, 97, 13, "value");
                // Value labels are right-aligned, so numbers of different lengths end in one
                // column.
                EXPECT_TRUE(GetWindowLongW(values[row]->Handle(), GWL_STYLE) & SS_RIGHT);
            }
            EXPECT_EQ(info.Label3.Text(), L"Files : ");
            EXPECT_EQ(info.Label5.Text(), L"Packed Size : ");
            EXPECT_EQ(info.Label4.Text(), L"Unpacked Size : ");
            EXPECT_EQ(info.Label6.Text(), L"Compression Ratio :");
            EXPECT_EQ(info.Label7.Text(), L"Compression Type :");
            EXPECT_EQ(info.GroupBox1.Text(), L"Standard");
            EXPECT_EQ(info.Button1.Text(), L"OK");
            EXPECT_EQ(info.Button2.Text(), L"Cancel");
            EXPECT_EQ(FontFace(info.Label3), L"Tahoma");
            LOGFONTW bold{};
            GetObjectW(reinterpret_cast<HFONT>(info.Label2.Send(WM_GETFONT)), sizeof(bold), &bold);
            EXPECT_GE(bold.lfWeight, FW_BOLD);

            // Values: full 64-bit sizes, digits only.
            EXPECT_EQ(info.Label1.Text(), L"52.4%");
            EXPECT_EQ(info.Label2.Text(), L"Archive UHA 0.4b");
            EXPECT_EQ(info.Label8.Text(), L"3");
            // Sizes are shown in full with digits only, no separators, beyond what 32 bits hold.
            EXPECT_EQ(info.Label10.Text(), L"5368709120");
            EXPECT_EQ(info.Label11.Text(), L"10294967297");
            EXPECT_EQ(info.Label9.Text(), L"52.4%");
            EXPECT_EQ(info.Label12.Text(), L"ALZ-3");
            // The gauge shows the ratio rounded: 52.4 gives 52.
            EXPECT_EQ(info.ProgressBar1.Position(), 52);
            EXPECT_EQ(info.ProgressBar1.Min(), 0);
            EXPECT_EQ(info.ProgressBar1.Max(), 100);
            EXPECT_EQ(info.ProgressBar1.BarColour(), RGB(192, 220, 192));
            // The dialog is modal: the main window stays disabled while it is shown.
            EXPECT_FALSE(IsWindowEnabled(form_->Handle()));
            SaveWindowShot(info.Handle(), L"info-dialog.bmp");
            info.Button1.Send(BM_CLICK);
        });
    script.Start();
    ShowArchiveInformation();
    script.Stop();
    EXPECT_TRUE(script.Finished());
    EXPECT_FALSE(script.TimedOut());
    ASSERT_TRUE(FormInfo);
    EXPECT_TRUE(FormInfo->Closed());
    // After OK the main window is enabled again.
    EXPECT_TRUE(IsWindowEnabled(form_->Handle()));
    EXPECT_TRUE(modals_.Shown().empty());
}

TEST_F(InfoDialogTest, TheGaugeReadsTheRatioWhateverTheLocale) {
    CurrentOpenUHAFile = L"C:\\Arc\\Docs.uha";
    struct Case {
        const char* ratio;
        int gauge;
    };
    // 45.6 gives 46 and 2.5 gives 2, so a half rounds to the even neighbour; 120.0, above the
    // gauge's range, leaves it at 60, the value also seen when the ratio is not a number.
    const Case cases[] = {{"45.6%", 46}, {"100.0%", 100}, {"120.0%", 60}, {"45,6%", 46}, {"2.5%", 2}, {"0.0%", 0}};
    wchar_t saved[8] = L"";
    // The user's decimal separator is saved so it can be put back after the loop.
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved, 8);
    for (const wchar_t* separator : {L".", L","}) {
        // Each case runs under both separators; "45,6%" is expected to give 46 under either, so
        // the ratio is read whatever the user's separator.
        ASSERT_TRUE(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator));
        ASSERT_EQ(UserDecimalSeparator(), separator[0]);
        // An empty locale name makes the C runtime take the user's settings just changed.
        _wsetlocale(LC_ALL, L"");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.ratio) + " with separator " + char(separator[0]));
            LoadRatio(c.ratio);
            std::unique_ptr<TFormInfo> info = MakeInfo();
            EXPECT_EQ(info->ProgressBar1.Position(), c.gauge);
            // The ratio labels show the listing's text as it is, unchanged by the separator.
            std::wstring ratio(c.ratio, c.ratio + strlen(c.ratio));
            EXPECT_EQ(info->Label1.Text(), ratio);
            EXPECT_EQ(info->Label9.Text(), ratio);
            EXPECT_EQ(info->Label12.Text(), L"LZP");
            EXPECT_EQ(info->Label8.Text(), L"1");
        }
    }
    // Restores the user's separator and the C runtime's "C" locale for the tests that follow.
    SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved);
    _wsetlocale(LC_ALL, L"C");
    EXPECT_TRUE(modals_.Shown().empty());
}

// A ratio that is no number: the conversion error in the general box, the gauge at its design
// value, the value labels untouched, and the dialog still opens.
TEST_F(InfoDialogTest, ARatioThatIsNoNumberIsReportedAndTheDialogStillOpens) {
    CurrentOpenUHAFile = L"C:\\Arc\\Docs.uha";
    CurrentUHAList.Init();
    CurrentUHAList.Clear();
    // An empty listing gives an empty ratio, which cannot be converted to a number.
    ASSERT_EQ(CurrentUHAList.Ratio(), L"");
    bool opened = false;
    Script script;
    script.When(
        [] { return FormInfo && FormInfo->Handle() && IsWindowVisible(FormInfo->Handle()); },
        [&] {
            opened = true;
            TFormInfo& info = *FormInfo;
            EXPECT_EQ(info.Text(), L"Archive : Docs.uha");
            EXPECT_EQ(info.Label2.Text(), L"Archive UHA 0.4b");
            EXPECT_EQ(info.ProgressBar1.Position(), 60);
            for (const ui::Window* value : {&info.Label8, &info.Label10, &info.Label11, &info.Label9, &info.Label12})
                EXPECT_EQ(value->Text(), L"Files : ");
            SaveWindowShot(info.Handle(), L"info-dialog-no-ratio.bmp");
            info.Button2.Send(BM_CLICK);
        });
    script.Start();
    ShowArchiveInformation();
    script.Stop();
    EXPECT_TRUE(opened);
    EXPECT_FALSE(script.TimedOut());
    // The failed conversion is reported once, in the general error box with the program's caption,
    // quoting the empty ratio.
    ASSERT_EQ(modals_.Shown().size(), 1u);
    EXPECT_EQ(modals_.Shown()[0].kind, ModalKind::ApplicationError);
    EXPECT_EQ(modals_.Shown()[0].caption, L"Dravik");
    EXPECT_EQ(modals_.Shown()[0].text, L"'' is not a valid floating point value.");
}

} // namespace
