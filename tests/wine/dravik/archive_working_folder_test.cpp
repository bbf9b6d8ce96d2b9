// The open archive as a working folder, against our own UHARC.EXE: deleting selected rows (Del,
// one question, the archiver's d), adding files dropped from Explorer (a real WM_DROPFILES, the
// compression dialog with the archive's name fixed), and extracting a selection over a destination
// a user changed.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/ArchiverCapabilities_win.h"
#include "core/DatiComuni.h"
#include "jobs/TFormComprimiUnit_win.h"
#include "jobs/TFormEstraiUnit_win.h"
#include "jobs/TFormProgressUnit_win.h"
#include "mainwindow/TFormMainUnit_win.h"
#include "resources/core_res.h"
#include "resources/mainwindow_res.h"
#include "wine/support/ChoiceBox.h"
#include "wine/support/DravikFormTest.h"
#include "wine/support/JobScript.h"
#include "wine/support/Screenshots.h"
#include "wine/support/WineTest.h"

using namespace winetest;

namespace {

using Files = std::map<std::wstring, std::string>; // relative name -> bytes

std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// Every file below folder (with backslash), by its name relative to it.
void CollectFiles(const std::wstring& folder, const std::wstring& relative, Files& files) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + relative + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            CollectFiles(folder, relative + name + L"\\", files);
        else
            files[relative + name] = ReadBytes(folder + relative + name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

Files FilesBelow(const std::wstring& folder) {
    Files files;
    CollectFiles(folder, L"", files);
    return files;
}

void WriteFiles(const std::wstring& folder, const Files& files) {
    CreateDirectoryW(folder.c_str(), nullptr);
    for (const auto& [name, bytes] : files) {
        for (std::size_t at = name.find(L'\\'); at != std::wstring::npos; at = name.find(L'\\', at + 1))
            CreateDirectoryW((folder + name.substr(0, at)).c_str(), nullptr);
        WriteBytes(folder + name, bytes);
    }
}

Files Without(Files files, const std::vector<std::wstring>& names) {
    for (const std::wstring& name : names)
        files.erase(name);
    return files;
}

// Distinct contents, a little of each kind of byte.
const Files kContent = {
    {L"readme.txt", "read me first\r\n"},
    {L"notes.txt", std::string("notes\0with a zero", 17)},
    {L"Docs\\a.txt", std::string(3000, 'a') + "end of a"},
    {L"Docs\\Sub\\b.txt", "b in a subfolder"},
    {L"Pics\\x.jpg", std::string("\xFF\xD8\xFF\xE0 not really a picture", 26)},
};

bool Showing(HWND window) {
    return window && IsWindowVisible(window);
}

// A drop as Explorer hands it over: DROPFILES and the wide names, each ended by a zero, one more
// zero at the end; the receiver frees it with DragFinish.
HGLOBAL MakeDrop(const std::vector<std::wstring>& paths) {
    std::wstring names;
    for (const std::wstring& path : paths)
        names += path + L'\0';
    names += L'\0';
    SIZE_T bytes = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return memory;
}

class ArchiveWorkingFolderTest : public DravikFormTest {
protected:
    void SetUp() override {
        DravikFormTest::SetUp();
        if (HasFatalFailure())
            return;
        ForgetArchiverCapabilities();
        ShowMainWindow();
        UHARCExePath = BinDir() + L"UHARC.EXE";
    }

    // kContent packed by our archiver as work_\name (solid, so a deletion codes the rest again).
    std::wstring MakeArchive(const std::wstring& name, const std::wstring& password = L"") {
        const std::wstring source = work_.Path() + L"src-" + name + L"\\";
        WriteFiles(source, kContent);
        const std::wstring archive = work_.Path() + name;
        RunResult run =
            RunProgram(Quote(UHARCExePath) + L" a -r+ -pr -m2 -y " +
                           (password.empty() ? L"" : L"-pw" + Quote(password) + L" ") + Quote(archive) + L" *",
                       source);
        EXPECT_EQ(run.exitCode, 0u) << run.out;
        return archive;
    }
    void Open(const std::wstring& archive, const std::wstring& password = L"") {
        if (!password.empty())
            modals_.Answer(true, password);
        form_->OpenFileUHA(archive);
        ASSERT_EQ(CurrentOpenUHAFile, archive);
        modals_.Clear();
    }
    // What the archive holds, extracted whole by the archiver itself into a new folder.
    Files Extracted(const std::wstring& archive, const std::wstring& password = L"") {
        static int run = 0;
        const std::wstring out = work_.Path() + L"check" + std::to_wstring(++run) + L"\\";
        RunResult result =
            RunProgram(Quote(UHARCExePath) + L" x -y " + (password.empty() ? L"" : L"-pw" + Quote(password) + L" ") +
                       L"-t" + Quote(out.substr(0, out.size() - 1)) + L" " + Quote(archive));
        EXPECT_EQ(result.exitCode, 0u) << result.out;
        return FilesBelow(out);
    }
    HWND List() const { return form_->ListView1.Handle(); }
    void Select(const std::vector<std::wstring>& captions) {
        ListView_SetItemState(List(), -1, 0, LVIS_SELECTED);
        for (int i = 0; i < ListView_GetItemCount(List()); ++i) {
            wchar_t text[260] = L"";
            ListView_GetItemText(List(), i, 0, text, 260);
            if (std::find(captions.begin(), captions.end(), text) != captions.end())
                ListView_SetItemState(List(), i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        }
        ASSERT_EQ(ListView_GetSelectedCount(List()), static_cast<UINT>(captions.size()));
    }
    // Del on the list, as the keyboard sends it.
    void PressDelete() {
        SendMessageW(List(), WM_KEYDOWN, VK_DELETE, 0);
        SendMessageW(List(), WM_KEYUP, VK_DELETE, 0);
    }
    // The Commands menu as it opens: whether Delete from Archive is enabled then.
    bool DeleteItemEnabled() {
        HMENU commands = GetSubMenu(form_->MainMenu1, 2);
        form_->Send(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(commands), 2);
        return form_->MenuItemEnabled(commands, IDM_DELETEFROMARCHIVE1);
    }
    std::vector<std::wstring> Rows() const {
        std::vector<std::wstring> rows;
        for (int i = 0; i < ListView_GetItemCount(List()); ++i) {
            wchar_t text[260] = L"";
            ListView_GetItemText(List(), i, 0, text, 260);
            rows.push_back(text);
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};

// A file, a folder (its subtree), and both in a protected archive: Del asks once, the archiver
// drops exactly those, the rest extracts byte for byte, and the view shows the archive as it is
// now, in the folder it showed.
TEST_F(ArchiveWorkingFolderTest, DelRemovesTheSelectedRowsAfterOneQuestion) {
    struct Case {
        const wchar_t* name;
        const wchar_t* password;
        const wchar_t* folder; // entered before selecting
        std::vector<std::wstring> select;
        std::wstring question;
        std::vector<std::wstring> gone;
        const wchar_t* folderAfter;
        std::vector<std::wstring> rowsAfter;
    };
    const Case cases[] = {
        {L"file.uha",
         L"",
         L"",
         {L"notes.txt"},
         L"Delete notes.txt from the archive?",
         {L"notes.txt"},
         L"",
         {L"..", L"Docs", L"Pics", L"readme.txt"}},
        {L"folder.uha",
         L"",
         L"",
         {L"Docs"},
         L"Delete the folder Docs and the 2 files in it from the archive?",
         {L"Docs\\a.txt", L"Docs\\Sub\\b.txt"},
         L"",
         {L"..", L"Pics", L"notes.txt", L"readme.txt"}},
        {L"sub.uha",
         L"",
         L"Docs",
         {L"Sub"},
         L"Delete the folder Docs\\Sub and the 1 file in it from the archive?",
         {L"Docs\\Sub\\b.txt"},
         L"Docs",
         {L"..", L"a.txt"}},
        // Docs is left empty: the view goes back to the root.
        {L"locked.uha",
         L"pass word",
         L"Docs",
         {L"a.txt", L"Sub"},
         L"Delete 2 files from the archive?",
         {L"Docs\\a.txt", L"Docs\\Sub\\b.txt"},
         L"",
         {L"..", L"Pics", L"notes.txt", L"readme.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        const std::wstring archive = MakeArchive(c.name, c.password);
        Open(archive, c.password);
        if (*c.folder) {
            Select({c.folder});
            form_->ListView1DblClick();
            ASSERT_EQ(currentUHApath, c.folder);
        }
        Select(c.select);
        EXPECT_TRUE(DeleteItemEnabled());
        modals_.Answer(true, L"", 0);
        PressDelete();
        ASSERT_GE(modals_.Shown().size(), 1u);
        EXPECT_EQ(modals_.Shown()[0].kind, ModalKind::AskChoice);
        EXPECT_EQ(modals_.Shown()[0].text, c.question);
        EXPECT_EQ(modals_.Shown()[0].value, L"Delete\nCancel");
        EXPECT_EQ(modals_.Shown().size(), 1u) << "nothing else is asked, the password neither";
        EXPECT_TRUE(FormProgress && FormProgress->JobCompleted());
        EXPECT_EQ(Extracted(archive, c.password), Without(kContent, c.gone));
        EXPECT_EQ(CurrentUHAList.Count(), kContent.size() - c.gone.size());
        EXPECT_EQ(currentUHApath, c.folderAfter);
        EXPECT_EQ(Rows(), c.rowsAfter);
        modals_.Clear();
        form_->ToolButton5Click();
    }
}

// The real question, pictured: Cancel starts nothing and leaves the archive byte for byte; a
// delete the archiver cannot finish (another program holds the archive) leaves it so too, without
// a work file beside it, and says why.
TEST_F(ArchiveWorkingFolderTest, ACancelledOrFailedDeleteLeavesTheArchiveAsItWas) {
    const std::wstring archive = MakeArchive(L"kept.uha");
    const std::string before = ReadBytes(archive);
    Open(archive);
    Select({L"readme.txt", L"Docs"});

    SetModalHandler(nullptr);
    JobScript script;
    std::wstring question;
    script.When([] { return VisibleChoiceBox() != nullptr; },
                [&] {
                    HWND box = VisibleChoiceBox();
                    wchar_t text[512] = L"";
                    GetDlgItemTextW(box, IDC_ASKCHOICE_TEXT, text, 512);
                    question = text;
                    // Two buttons take the two places on the right.
                    for (int place = 1; place < 3; ++place) {
                        wchar_t caption[64] = L"";
                        GetDlgItemTextW(box, IDC_ASKCHOICE_FIRST + place, caption, 64);
                        EXPECT_STREQ(caption, place == 1 ? L"Delete" : L"Cancel");
                    }
                    SaveWindowShot(box, L"delete-question.bmp");
                    PostMessageW(GetDlgItem(box, IDC_ASKCHOICE_FIRST + 2), BM_CLICK, 0, 0);
                });
    script.Start(30000);
    PressDelete();
    script.Stop();
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(question, L"Delete 3 files from the archive?");
    EXPECT_FALSE(CurrentRedirector) << "Cancel started a job";
    EXPECT_EQ(ReadBytes(archive), before);

    ScriptedModals modals;
    modals.Answer(true, L"", 0);
    // Another program reading the archive, and not letting it be replaced meanwhile.
    HANDLE reader = CreateFileW(archive.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    PressDelete();
    CloseHandle(reader);
    ASSERT_GE(modals.Shown().size(), 2u);
    EXPECT_EQ(modals.Shown()[1].kind, ModalKind::ErrorBox);
    EXPECT_NE(modals.Shown()[1].text.find(L"Cannot write archive"), std::wstring::npos)
        << Narrow(modals.Shown()[1].text);
    EXPECT_FALSE(FormProgress && FormProgress->JobCompleted());
    EXPECT_EQ(ReadBytes(archive), before);
    std::vector<std::wstring> left;
    for (const auto& [name, bytes] : FilesBelow(work_.Path()))
        if (name.find(L'\\') == std::wstring::npos)
            left.push_back(name);
    EXPECT_EQ(left, std::vector<std::wstring>{L"kept.uha"});
    EXPECT_EQ(CurrentUHAList.Count(), kContent.size());
}

// An archiver that does not announce "delete" (the 8-bit stand-in) is offered none: the item is
// disabled and Del does nothing. Nor is it offered with no row selected.
TEST_F(ArchiveWorkingFolderTest, NoDeleteWithoutTheCapabilityOrASelection) {
    const std::wstring archive = MakeArchive(L"plain.uha");
    Open(archive);
    ListView_SetItemState(List(), -1, 0, LVIS_SELECTED);
    EXPECT_FALSE(DeleteItemEnabled());
    Select({L".."});
    EXPECT_FALSE(DeleteItemEnabled());
    PressDelete();
    EXPECT_TRUE(modals_.Shown().empty());
    form_->ToolButton5Click();

    CreateDirectoryW((work_.Path() + L"Arc").c_str(), nullptr);
    const std::wstring standin = work_.Path() + L"Arc\\names.uha";
    WriteBytes(standin, "readme.txt\r\nDocs\\a.txt\r\n");
    const std::string before = ReadBytes(standin);
    UHARCExePath = TestDir() + L"standin_uharc_8bit.exe";
    Open(standin);
    Select({L"readme.txt"});
    EXPECT_FALSE(DeleteItemEnabled());
    PressDelete();
    EXPECT_TRUE(modals_.Shown().empty());
    EXPECT_FALSE(CurrentRedirector);
    EXPECT_EQ(ReadBytes(standin), before);
}

// Two files and a folder dropped onto the view, into a plain and a protected archive: the
// compression dialog comes with the archive's name fixed (and its password), OK adds them, and the
// view lists them; what was in the archive stays.
TEST_F(ArchiveWorkingFolderTest, FilesDroppedOntoTheViewAreAddedIntoTheArchive) {
    const Files dropped = {{L"new1.txt", "first new file"},
                           {L"new2.bin", std::string("\x00\x01\x02", 3)},
                           {L"NewDir\\inner.txt", "inside the dropped folder"},
                           {L"NewDir\\Deeper\\deep.txt", "deeper"}};
    for (const wchar_t* password : {L"", L"se cret"}) {
        SCOPED_TRACE(Narrow(password));
        const std::wstring archive = MakeArchive(std::wstring(*password ? L"locked" : L"plain") + L".uha", password);
        Open(archive, password);
        const std::wstring from = work_.Path() + L"drop-" + (*password ? L"locked" : L"plain") + L"\\";
        WriteFiles(from, dropped);
        WriteBytes(from + L"left alone.txt", "not dropped");
        CreateDirectoryW((from + L"Other").c_str(), nullptr);
        WriteBytes(from + L"Other\\new1.txt", "a namesake in a folder not dropped");

        JobScript script;
        bool pictured = false;
        script.When([] { return FormComprimi && Showing(FormComprimi->Handle()); },
                    [&] {
                        TFormComprimi& dialog = *FormComprimi;
                        EXPECT_EQ(dialog.edtSaveFileName.Text(), archive);
                        EXPECT_TRUE(GetWindowLongW(dialog.edtSaveFileName.Handle(), GWL_STYLE) & ES_READONLY);
                        EXPECT_FALSE(dialog.btnSfoglia.Enabled());
                        EXPECT_TRUE(dialog.CheckBox3.Enabled()) << "a folder was dropped";
                        EXPECT_EQ(dialog.Controls().password, *password != 0);
                        EXPECT_EQ(dialog.Controls().passwordText, password);
                        EXPECT_FALSE(dialog.CheckBox6.Enabled());
                        if (!pictured) {
                            pictured = true;
                            SaveWindowShot(dialog.Handle(), L"drop-compression-dialog.bmp");
                        }
                        dialog.btnOk.Send(BM_CLICK);
                    });
        script.Start(60000);
        PostMessageW(List(), WM_DROPFILES,
                     reinterpret_cast<WPARAM>(MakeDrop({from + L"new1.txt", from + L"new2.bin", from + L"NewDir"})), 0);
        bool added = PumpUntil([&] { return script.Finished() && CurrentUHAList.Count() > kContent.size(); });
        script.Stop();
        EXPECT_TRUE(added);
        EXPECT_FALSE(script.TimedOut());
        EXPECT_TRUE(modals_.Shown().empty()) << "nothing asked: no overwrite question, no password";
        Files expected = kContent;
        expected.insert(dropped.begin(), dropped.end());
        EXPECT_EQ(Extracted(archive, password), expected);
        EXPECT_EQ(CurrentUHAList.Count(), expected.size());
        EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"..", L"Docs", L"NewDir", L"Pics", L"new1.txt", L"new2.bin",
                                                     L"notes.txt", L"readme.txt"}));
        form_->ToolButton5Click();
    }
}

// Our archiver behind extract-selection: two selected entries written byte for byte and nothing
// else; again over a destination where one of them was changed, "Skip existing" keeps that one
// exactly and writes the missing one.
TEST_F(ArchiveWorkingFolderTest, TheSelectionExtractsAloneAndSkipExistingKeepsChanges) {
    const std::wstring archive = MakeArchive(L"sel.uha");
    Open(archive);
    form_->ListView1DblClick(); // nothing selected: nothing happens
    Select({L"Docs"});
    form_->ListView1DblClick();
    ASSERT_EQ(currentUHApath, L"Docs");
    const std::wstring out = work_.Path() + L"out";
    auto extract = [&] {
        JobScript script;
        script.When([] { return FormEstrai && Showing(FormEstrai->Handle()); },
                    [&] {
                        EXPECT_TRUE(FormEstrai->RadioButton3.Checked());
                        FormEstrai->edtExtractTo.SetText(out);
                        FormEstrai->btnOk.Send(BM_CLICK);
                    });
        script.Start(30000);
        form_->ToolButton2Click();
        script.Stop();
        EXPECT_TRUE(script.Finished());
        EXPECT_FALSE(script.TimedOut());
    };
    Select({L"a.txt", L"Sub"});
    extract();
    const Files both = {{L"Docs\\a.txt", kContent.at(L"Docs\\a.txt")},
                        {L"Docs\\Sub\\b.txt", kContent.at(L"Docs\\Sub\\b.txt")}};
    EXPECT_EQ(FilesBelow(out + L"\\"), both);
    EXPECT_TRUE(modals_.Shown().empty());

    WriteBytes(out + L"\\Docs\\a.txt", "changed by the user");
    DeleteFileW((out + L"\\Docs\\Sub\\b.txt").c_str());
    modals_.Answer(true, L"", 1);
    extract();
    ASSERT_EQ(modals_.Shown().size(), 1u);
    EXPECT_EQ(modals_.Shown()[0].value, L"Overwrite all\nSkip existing\nCancel");
    Files kept = both;
    kept[L"Docs\\a.txt"] = "changed by the user";
    EXPECT_EQ(FilesBelow(out + L"\\"), kept);
}

} // namespace
