// The main window's commands in-process: the shell's own menu of a browser item.
#include <gtest/gtest.h>

#include <windows.h>

#include "core/DatiComuni.h"
#include "jobs/Redirect_win.h"
#include "core/FunzioniGenerali_win.h"
#include "core/SwitchDispatch.h"
#include "jobs/TFormComprimiUnit_win.h"
#include "jobs/TFormProgressUnit_win.h"
#include "mainwindow/TFormMainUnit_win.h"
#include "ui/XPTheme_win.h"
#include "wine/support/DravikFormTest.h"
#include "wine/support/ModalScript.h"
#include "wine/support/ScriptedModals.h"
#include "wine/support/WineTest.h"

using namespace winetest;

namespace {

class MainCommands : public DravikFormTest {};

int g_menuItems = -1;

// Runs inside the menu's own loop: counts what the shell put in the menu, then closes it.
void CALLBACK ReadAndEndMenu(HWND, UINT, UINT_PTR id, DWORD) {
    HWND popup = FindWindowW(L"#32768", nullptr);
    if (!popup || !IsWindowVisible(popup))
        return;
    auto menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
    g_menuItems = menu ? GetMenuItemCount(menu) : 0;
    KillTimer(nullptr, id);
    EndMenu();
}

TEST_F(MainCommands, ExplorerMenuShowsTheShellsMenuOfTheFirstSelectedItem) {
    WriteBytes(work_.Path() + L"a.txt", "text");
    ShowMainWindow();
    TFormMain& form = *form_;
    form.ShellListView1.SetRoot(work_.Path());
    ASSERT_TRUE(form.ShellListView1.WaitLoaded(kWaitMs));

    // Nothing selected: nothing happens.
    g_menuItems = -1;
    UINT_PTR timer = SetTimer(nullptr, 0, 50, ReadAndEndMenu);
    form.Explorer1Click();
    EXPECT_EQ(g_menuItems, -1);

    form.ShellListView1.SelectItem(0, true);
    form.Explorer1Click();
    KillTimer(nullptr, timer);
    EXPECT_GT(g_menuItems, 0);
    EXPECT_TRUE(modals_.Shown().empty());
}

// What Add Selected gave the compression dialog, read from inside its modal loop before Cancel.
struct DialogSeen {
    bool shown = false;
    std::wstring name;
    bool subfoldersEnabled = false;
    bool subfoldersChecked = false;
};
DialogSeen* g_seen = nullptr;

void CALLBACK ReadAndCancelDialog(HWND, UINT, UINT_PTR, DWORD) {
    if (!g_seen || !FormComprimi || !IsWindowVisible(FormComprimi->Handle()))
        return;
    g_seen->shown = true;
    g_seen->name = FormComprimi->edtSaveFileName.Text();
    g_seen->subfoldersEnabled = FormComprimi->CheckBox3.Enabled();
    g_seen->subfoldersChecked = FormComprimi->CheckBox3.Checked();
    g_seen = nullptr;
    FormComprimi->btnCancel.Send(BM_CLICK);
}

TEST_F(MainCommands, AddSelectedWritesTheFileListInTheBrowsersOrderAndProposesAName) {
    // A folder of its own: Add Selected makes it the working folder.
    TempFolder folder;
    for (const wchar_t* name : {L"Sub1", L"Sub2", L"Docs.old"})
        CreateDirectoryW((folder.Path() + name).c_str(), nullptr);
    for (const wchar_t* name : {L"a.txt", L"README", L"archive.tar.gz"})
        WriteBytes(folder.Path() + name, "x");
    ShowMainWindow();
    TFormMain& form = *form_;
    form.ShellComboBox1.SetPath(folder.Path());
    form.ShellListView1.SetRoot(folder.Path());
    ASSERT_TRUE(form.ShellListView1.WaitLoaded(kWaitMs));

    struct Case {
        std::vector<std::wstring> selected;
        std::wstring name;
        bool subfolders;
        std::string list;
    };
    const Case cases[] = {
        {{L"a.txt"}, L"a.uha", false,
         "!\"Docs.old\\*.*\"\r\n!\"Sub1\\*.*\"\r\n!\"Sub2\\*.*\"\r\n\"a.txt\"\r\n"},
        {{L"Sub1", L"a.txt"}, L"Sub1.uha", true,
         "!\"Docs.old\\*.*\"\r\n\"Sub1\\*.*\"\r\n!\"Sub2\\*.*\"\r\n\"a.txt\"\r\n"},
        {{L"README"}, L"README.uha", false, ""},
        {{L"archive.tar.gz"}, L"archive.tar.uha", false, ""},
        {{L"Docs.old"}, L"Docs.old.uha", true, ""},
    };
    std::vector<std::wstring> lists; // each command's file list, in the temporary folder
    for (const Case& c : cases) {
        form.ShellListView1.SelectAll(false);
        for (int i = 0; i < form.ShellListView1.ItemCount(); ++i)
            for (const std::wstring& name : c.selected)
                if (form.ShellListView1.Item(i).name == name)
                    form.ShellListView1.SelectItem(i, true);
        DialogSeen seen;
        g_seen = &seen;
        UINT_PTR timer = SetTimer(nullptr, 0, 30, ReadAndCancelDialog);
        form.ToolButton1Click();
        KillTimer(nullptr, timer);
        g_seen = nullptr;
        ASSERT_TRUE(seen.shown) << c.name.c_str();
        EXPECT_EQ(seen.name, c.name);
        EXPECT_EQ(seen.subfoldersEnabled, c.subfolders) << c.name.c_str();
        if (!c.subfolders) {
            EXPECT_FALSE(seen.subfoldersChecked) << c.name.c_str();
        }
        if (!c.list.empty()) {
            EXPECT_EQ(ReadBytes(FileListTemp), c.list) << c.name.c_str();
        }
        EXPECT_EQ(AddBackslash(CurrentFilePath), folder.Path());
        // A new command's list replaces the last one's, which its job no longer needs.
        EXPECT_TRUE(lists.empty() || FileListTemp != lists.back());
        lists.push_back(FileListTemp);
        for (size_t i = 0; i + 1 < lists.size(); ++i)
            EXPECT_FALSE(Exists(lists[i])) << c.name.c_str();
        EXPECT_TRUE(Exists(FileListTemp));
    }
    // An open archive, or nothing selected: the tool button does nothing.
    form.ShellListView1.SelectAll(false);
    std::wstring before = FileListTemp;
    form.ToolButton1Click();
    EXPECT_EQ(FileListTemp, before);
    EXPECT_TRUE(modals_.Shown().empty());
}

// Under the mail switches the new archive goes to the mail client only when the job completed.
TEST_F(MainCommands, TheMailSwitchesMailOnlyACompletedArchive) {
    WriteBytes(work_.Path() + L"a.txt", "mail me\r\n");
    WriteBytes(work_.Path() + L"files.lst", "\"a.txt\"\r\n");
    for (bool complete : {true, false}) {
        modals_.Clear();
        modals_.Answer(true); // the mail client, or Cancel's question
        form_ = std::make_unique<ui::Owned<TFormMain>>(DravikResources());
        ASSERT_TRUE(form_->Create());
        CurrentFilePath = work_.Path();
        SetProgramArguments({work_.Path() + L"list.tmp", L"-MailToName"});
        NewUHAFile = work_.Path() + (complete ? L"Made.uha" : L"Cancelled.uha");
        if (complete) {
            UHARCExePath = BinDir() + L"UHARC.EXE";
            RunArchiverJob(0, L" a -y " + Quote(NewUHAFile) + L" @" + Quote(work_.Path() + L"files.lst"), ppNormal);
        } else {
            // Cancelled once the archiver runs.
            UHARCExePath = TestDir() + L"child_script.exe";
            ModalScript script([] {
                if (FormProgress && !FormProgress->Closed())
                    FormProgress->FormClose();
            });
            script.When([] { return FormProgress && CurrentRedirector && CurrentRedirector->Active(); },
                        [] { FormProgress->Button2.Send(BM_CLICK); });
            script.Start();
            RunArchiverJob(0, L" sleep:60000", ppNormal);
            script.Stop();
            EXPECT_TRUE(script.Finished());
        }
        SetProgramArguments({});
        // The main window was closed either way: Dravik ends after a switch's job.
        EXPECT_FALSE(IsWindow(form_->Handle()));
        std::vector<ModalKind> kinds;
        for (const ModalRequest& shown : modals_.Shown())
            kinds.push_back(shown.kind);
        if (complete) {
            ASSERT_EQ(kinds, std::vector<ModalKind>{ModalKind::SendMail});
            EXPECT_EQ(modals_.Shown()[0].text, NewUHAFile);
        } else {
            EXPECT_EQ(kinds, std::vector<ModalKind>{ModalKind::AskYesNo});
        }
        ResetJobState();
        form_.reset();
        DrainQuit();
    }
}

} // namespace
