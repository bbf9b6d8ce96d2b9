// Extracting the archive view's selection, and the question before files are replaced, with the
// stand-in archivers of tests/wine/tools/standin_archiver.h: the capable one announces
// skip-existing and records the command line (archive.cmd) and the list file (archive.xlist) it
// was given; the 8-bit one announces nothing. Our UHARC.EXE can take the capable one's place once
// it speaks the same contract (Archiver()).
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/ArchiveView_win.h"
#include "core/ArchiverCapabilities_win.h"
#include "core/DatiComuni.h"
#include "core/SwitchDispatch.h"
#include "jobs/Redirect_win.h"
#include "jobs/TFormEstraiUnit_win.h"
#include "jobs/TFormProgressUnit_win.h"
#include "mainwindow/TFormMainUnit_win.h"
#include "resources/core_res.h"
#include "wine/support/ChoiceBox.h"
#include "wine/support/DravikFormTest.h"
#include "wine/support/JobScript.h"
#include "wine/support/ModalScript.h"
#include "wine/support/Screenshots.h"
#include "wine/support/WineTest.h"

using namespace winetest;

namespace {

using Script = JobScript;

bool Showing(const std::unique_ptr<TFormEstrai>& form) {
    return form && form->Handle() && IsWindowVisible(form->Handle());
}

std::wstring Archiver() {
    return TestDir() + L"standin_uharc_utf8.exe";
}

std::wstring EightBitArchiver() {
    return TestDir() + L"standin_uharc_8bit.exe";
}

std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

const std::vector<std::wstring> kNames = {L"readme.txt", L"notes.txt",  L"Docs\\a.txt", L"Docs\\Sub\\b.txt",
                                          L"Docs2\\c.txt", L"Pics\\x.jpg"};

class ExtractSelectionTest : public DravikFormTest {
protected:
    void SetUp() override {
        DravikFormTest::SetUp();
        if (HasFatalFailure())
            return;
        ForgetArchiverCapabilities();
        ShowMainWindow();
    }
    void TearDown() override {
        SetProgramArguments({});
        DravikFormTest::TearDown();
    }

    // The stand-in's archive (its entries' names) in work_\Arc, opened with archiver.
    std::wstring OpenArchive(const std::wstring& archiver) {
        CreateDirectoryW((work_.Path() + L"Arc").c_str(), nullptr);
        std::string names;
        for (const std::wstring& name : kNames)
            names += Narrow(name) + "\r\n";
        const std::wstring archive = work_.Path() + L"Arc\\Docs.uha";
        WriteBytes(archive, names);
        UHARCExePath = archiver;
        form_->OpenFileUHA(archive);
        EXPECT_EQ(CurrentOpenUHAFile, archive);
        EXPECT_EQ(CurrentUHAList.Count(), kNames.size());
        return archive;
    }
    void Select(const std::vector<std::wstring>& captions) {
        HWND list = form_->ListView1.Handle();
        ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
        for (int i = 0; i < ListView_GetItemCount(list); ++i) {
            wchar_t text[260] = L"";
            ListView_GetItemText(list, i, 0, text, 260);
            if (std::find(captions.begin(), captions.end(), text) != captions.end())
                ListView_SetItemState(list, i, LVIS_SELECTED, LVIS_SELECTED);
        }
        ASSERT_EQ(ListView_GetSelectedCount(list), static_cast<UINT>(captions.size()));
    }
    void RunExtractToCommand(Script& script) {
        script.Start(30000);
        form_->ToolButton2Click();
        script.Stop();
        EXPECT_FALSE(script.TimedOut()) << "a scripted step never came, or a window stayed open";
        EXPECT_TRUE(script.Finished());
    }
    // Files as a user left them in the destination before extracting again.
    void MakeChanged(const std::wstring& out, const std::vector<std::wstring>& names) {
        for (const std::wstring& name : names) {
            std::size_t at = 0;
            while ((at = name.find(L'\\', at)) != std::wstring::npos)
                CreateDirectoryW((out + name.substr(0, at++)).c_str(), nullptr);
            CreateDirectoryW(out.c_str(), nullptr);
            WriteBytes(out + name, "changed by the user");
        }
    }
};

// Two files and a folder selected: the dialog offers the selection, chosen; the archiver is asked
// for exactly those (the folder as its subtree) through a list file, which is gone afterwards.
// "All files" extracts everything, without a list, as before.
TEST_F(ExtractSelectionTest, TheSelectionReachesTheArchiverAsAList) {
    const std::wstring archive = OpenArchive(Archiver());
    Select({L"readme.txt", L"notes.txt", L"Docs"});
    const std::wstring out = work_.Path() + L"out";
    {
        Script script;
        script.When([] { return Showing(FormEstrai); },
                    [&] {
                        EXPECT_TRUE(FormEstrai->RadioButton3.Handle());
                        EXPECT_EQ(FormEstrai->RadioButton3.Text(), L"Selected files");
                        EXPECT_EQ(FormEstrai->RadioButton4.Text(), L"All files");
                        EXPECT_TRUE(FormEstrai->RadioButton3.Checked());
                        EXPECT_FALSE(FormEstrai->RadioButton4.Checked());
                        // The band sits below the other controls, above OK.
                        RECT group = FormEstrai->GroupBox4.WindowRect(), ok = FormEstrai->btnOk.WindowRect(),
                             tree = FormEstrai->ShellTreeView1.WindowRect();
                        EXPECT_GE(group.top, tree.bottom);
                        EXPECT_GE(ok.top, group.bottom);
                        SaveWindowShot(FormEstrai->Handle(), L"estrai-selection.bmp");
                        FormEstrai->edtExtractTo.SetText(out);
                        FormEstrai->btnOk.Send(BM_CLICK);
                    });
        RunExtractToCommand(script);
    }
    ASSERT_TRUE(CurrentRedirector);
    const std::wstring command = CurrentRedirector->Commandline();
    std::size_t at = command.find(L" @\"");
    ASSERT_NE(at, std::wstring::npos) << Narrow(command);
    EXPECT_EQ(command.substr(0, at), L" x -b1024 -y -t\"" + out + L"\" \"" + archive + L"\"");
    const std::wstring listFile = command.substr(at + 3, command.size() - at - 4);
    EXPECT_EQ(ReadBytes(archive + L".xlist"), "\"Docs\\*.*\"\r\n\"notes.txt\"\r\n\"readme.txt\"\r\n");
    EXPECT_FALSE(Exists(listFile)) << "the list outlived its job";
    for (const wchar_t* name : {L"readme.txt", L"notes.txt", L"Docs\\a.txt", L"Docs\\Sub\\b.txt"})
        EXPECT_TRUE(Exists(out + L"\\" + name)) << Narrow(name);
    EXPECT_FALSE(Exists(out + L"\\Docs2"));
    EXPECT_FALSE(Exists(out + L"\\Pics"));
    EXPECT_TRUE(modals_.Shown().empty());

    // "All files": the command as ever.
    const std::wstring all = work_.Path() + L"all";
    Select({L"readme.txt"});
    {
        Script script;
        script.When([] { return Showing(FormEstrai); },
                    [&] {
                        FormEstrai->edtExtractTo.SetText(all);
                        FormEstrai->RadioButton4.Send(BM_CLICK);
                        EXPECT_FALSE(FormEstrai->RadioButton3.Checked());
                        FormEstrai->btnOk.Send(BM_CLICK);
                    });
        RunExtractToCommand(script);
    }
    EXPECT_EQ(CurrentRedirector->Commandline(), L" x -b1024 -y -t\"" + all + L"\" \"" + archive + L"\"");
    for (const std::wstring& name : kNames)
        EXPECT_TRUE(Exists(all + L"\\" + name)) << Narrow(name);

    // Nothing selected: the dialog as it always was.
    ListView_SetItemState(form_->ListView1.Handle(), -1, 0, LVIS_SELECTED);
    {
        Script script;
        script.When([] { return Showing(FormEstrai); },
                    [&] {
                        EXPECT_FALSE(FormEstrai->RadioButton3.Handle());
                        EXPECT_FALSE(FormEstrai->GroupBox4.Handle());
                        FormEstrai->btnCancel.Send(BM_CLICK);
                    });
        RunExtractToCommand(script);
    }
}

// Over a destination holding changed copies: one question naming how many and which; Cancel
// starts nothing and returns to the dialog, Skip existing passes -y- and keeps them, Overwrite
// all passes -y and replaces them.
TEST_F(ExtractSelectionTest, TheOverwriteQuestionsThreeAnswers) {
    const std::wstring archive = OpenArchive(Archiver());
    const std::wstring out = work_.Path() + L"out\\";
    const std::vector<std::wstring> changed = {L"readme.txt", L"Docs\\Sub\\b.txt"};
    MakeChanged(out, changed);
    auto expectKept = [&](bool kept) {
        for (const std::wstring& name : changed)
            EXPECT_EQ(ReadBytes(out + name) == "changed by the user", kept) << Narrow(name);
    };

    // Cancel, in the real box (and a picture of it); the dialog comes back.
    SetModalHandler(nullptr);
    {
        Script script;
        std::wstring question;
        script.When([] { return Showing(FormEstrai); },
                    [&] {
                        FormEstrai->edtExtractTo.SetText(out);
                        // Posted: the box's own loop must run outside this step for the next.
                        PostMessageW(FormEstrai->btnOk.Handle(), BM_CLICK, 0, 0);
                    })
            .When([] { return VisibleChoiceBox() != nullptr; },
                  [&] {
                      HWND box = VisibleChoiceBox();
                      wchar_t text[1024] = L"";
                      GetDlgItemTextW(box, IDC_ASKCHOICE_TEXT, text, 1024);
                      question = text;
                      const wchar_t* const captions[] = {L"Overwrite all", L"Skip existing", L"Cancel"};
                      for (int i = 0; i < 3; ++i) {
                          wchar_t caption[64] = L"";
                          GetDlgItemTextW(box, IDC_ASKCHOICE_FIRST + i, caption, 64);
                          EXPECT_STREQ(caption, captions[i]);
                      }
                      SaveWindowShot(box, L"estrai-overwrite-question.bmp");
                      PostMessageW(GetDlgItem(box, IDC_ASKCHOICE_FIRST + 2), BM_CLICK, 0, 0);
                  })
            .When([] { return Showing(FormEstrai); }, [] { FormEstrai->btnCancel.Send(BM_CLICK); });
        RunExtractToCommand(script);
        EXPECT_EQ(question, L"2 files to be extracted already exist in " + out.substr(0, out.size() - 1) +
                                L":\n\n    readme.txt\n    Docs\\Sub\\b.txt\n\nReplace them?");
    }
    EXPECT_FALSE(CurrentRedirector) << "Cancel started a job";
    expectKept(true);
    EXPECT_FALSE(Exists(out + L"notes.txt"));

    struct Case {
        int answer;
        const wchar_t* yes;
        bool kept;
    };
    for (const Case& c : {Case{1, L"-y-", true}, Case{0, L"-y", false}}) {
        ScriptedModals modals;
        modals.Answer(true, L"", c.answer);
        Script script;
        script.When([] { return Showing(FormEstrai); },
                    [&] {
                        FormEstrai->edtExtractTo.SetText(out);
                        FormEstrai->btnOk.Send(BM_CLICK);
                    });
        RunExtractToCommand(script);
        ASSERT_EQ(modals.Shown().size(), 1u);
        EXPECT_EQ(modals.Shown()[0].kind, ModalKind::AskChoice);
        EXPECT_EQ(modals.Shown()[0].value, L"Overwrite all\nSkip existing\nCancel");
        ASSERT_TRUE(CurrentRedirector);
        EXPECT_EQ(CurrentRedirector->Commandline(), L" x -b1024 " + std::wstring(c.yes) + L" -t\"" +
                                                        out.substr(0, out.size() - 1) + L"\" \"" + archive + L"\"");
        expectKept(c.kept);
        EXPECT_TRUE(Exists(out + L"notes.txt"));
        DeleteFileW((out + L"notes.txt").c_str());
    }
}

// The 8-bit stand-in cannot leave files alone: only Overwrite all and Cancel are offered, and a
// refusal starts nothing.
TEST_F(ExtractSelectionTest, WithoutSkipExistingOnlyOverwriteAndCancel) {
    OpenArchive(EightBitArchiver());
    const std::wstring out = work_.Path() + L"out\\";
    MakeChanged(out, {L"notes.txt"});
    Script script;
    script.When([] { return Showing(FormEstrai); },
                [&] {
                    FormEstrai->edtExtractTo.SetText(out);
                    FormEstrai->btnOk.Send(BM_CLICK);
                })
        .When([] { return Showing(FormEstrai); }, [] { FormEstrai->btnCancel.Send(BM_CLICK); });
    RunExtractToCommand(script);
    ASSERT_EQ(modals_.Shown().size(), 1u);
    EXPECT_EQ(modals_.Shown()[0].value, L"Overwrite all\nCancel");
    EXPECT_EQ(modals_.Shown()[0].text, L"1 file to be extracted already exists in " + out.substr(0, out.size() - 1) +
                                           L":\n\n    notes.txt\n\nReplace it?");
    EXPECT_FALSE(CurrentRedirector);
    EXPECT_EQ(ReadBytes(out + L"notes.txt"), "changed by the user");
}

// -ExtractHere into a folder that holds none of the entries asks nothing; once they are there, the
// question comes, and Cancel ends Dravik without a job.
TEST_F(ExtractSelectionTest, AnExtractingSwitchAsksOnlyWhenFilesWouldBeReplaced) {
    const std::wstring archive = OpenArchive(Archiver());
    SetProgramArguments({archive, L"-ExtractHere"});
    {
        Script script;
        RunExtractToCommand(script);
    }
    EXPECT_TRUE(modals_.Shown().empty());
    ASSERT_TRUE(CurrentRedirector);
    EXPECT_EQ(CurrentRedirector->Commandline(), L" x -y -t\"" + work_.Path() + L"Arc\" \"" + archive + L"\"");
    for (const std::wstring& name : kNames)
        EXPECT_TRUE(Exists(work_.Path() + L"Arc\\" + name)) << Narrow(name);

    ResetJobState();
    ShowMainWindow();
    OpenArchive(Archiver());
    {
        Script script;
        RunExtractToCommand(script);
    }
    ASSERT_EQ(modals_.Shown().size(), 1u);
    EXPECT_EQ(modals_.Shown()[0].kind, ModalKind::AskChoice);
    EXPECT_NE(modals_.Shown()[0].text.find(L"6 files to be extracted already exist in " + work_.Path() + L"Arc:"),
              std::wstring::npos);
    EXPECT_NE(modals_.Shown()[0].text.find(L"... and 1 more"), std::wstring::npos);
    EXPECT_FALSE(CurrentRedirector) << "Cancel started a job";
}

} // namespace
