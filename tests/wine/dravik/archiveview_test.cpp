// Opening real archives made by UHARC.EXE in the main window, and browsing them.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/ArchiveView_win.h"
#include "core/DatiComuni.h"
#include "core/FunzioniGenerali_win.h"
#include "core/Settings_win.h"
#include "core/Version.h"
#include "catalogue/ArchiveViewState.h"
#include "mainwindow/TFormMainUnit_win.h"
#include "ui/XPTheme_win.h"
#include "resources/core_res.h"
#include "resources/mainwindow_res.h"
#include "wine/support/DravikFormTest.h"
#include "wine/support/ScreenShot.h"
#include "wine/support/Screenshots.h"
#include "wine/support/ScriptedModals.h"
#include "wine/support/WineTest.h"

using namespace winetest;

namespace {

// An archive of the given files (relative paths, made with some text) built by UHARC.EXE with
// paths kept; an empty file list makes an empty archive. written: the files' time, when given.
std::wstring MakeArchive(const TempFolder& temp, const std::wstring& name, const std::vector<std::wstring>& files,
                         const std::wstring& password = L"", const FILETIME* written = nullptr) {
    std::wstring source = temp.Path() + L"src-" + name + L"\\";
    CreateDirectoryW(source.c_str(), nullptr);
    for (const std::wstring& file : files) {
        for (std::size_t at = file.find(L'\\'); at != std::wstring::npos; at = file.find(L'\\', at + 1))
            CreateDirectoryW((source + file.substr(0, at)).c_str(), nullptr);
        WriteBytes(source + file, "some text " + std::to_string(file.size()));
        if (written) {
            HANDLE handle = CreateFileW((source + file).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
            EXPECT_NE(handle, INVALID_HANDLE_VALUE);
            EXPECT_TRUE(SetFileTime(handle, nullptr, nullptr, written));
            CloseHandle(handle);
        }
    }
    std::wstring archive = temp.Path() + name;
    std::wstring words = L" a -r+ -pr -y " + Quote(archive) + L" *";
    if (!password.empty())
        words = L" a -r+ -pr -y -pw" + Quote(password) + L" " + Quote(archive) + L" *";
    if (files.empty()) // an empty folder alone makes an archive of no files
        words = L" a -r+ -ed+ -y " + Quote(archive) + L" " + Quote(L"src-" + name);
    RunResult run = RunProgram(Quote(BinDir() + L"UHARC.EXE") + words, files.empty() ? temp.Path() : source);
    EXPECT_EQ(run.exitCode, 0u) << run.out;
    return archive;
}

class ArchiveViewTest : public DravikFormTest {
protected:
    void SetUp() override {
        DravikFormTest::SetUp();
        if (HasFatalFailure())
            return;
        MakeForm();
        ASSERT_FALSE(HasFailure());
        UHARCExePath = BinDir() + L"UHARC.EXE";
        tempsBefore_ = TempXteFiles();
    }
    void TearDown() override {
        DravikFormTest::TearDown();
        // A safety net only: the tests check that no listing file is left behind.
        for (const std::wstring& name : TempXteFiles())
            if (std::find(tempsBefore_.begin(), tempsBefore_.end(), name) == tempsBefore_.end())
                DeleteFileW((GetTempFolder() + name).c_str());
    }

    HWND List() const { return form_->ListView1.Handle(); }
    int Rows() const { return ListView_GetItemCount(List()); }
    std::wstring Text(int row, int column) const {
        wchar_t text[512] = L"";
        ListView_GetItemText(List(), row, column, text, 512);
        return text;
    }
    std::vector<std::wstring> Names() const {
        std::vector<std::wstring> names;
        for (int i = 0; i < Rows(); ++i)
            names.push_back(Text(i, 0));
        return names;
    }
    // Double-clicks the row with that caption.
    void DoubleClick(const std::wstring& caption) {
        for (int i = 0; i < Rows(); ++i)
            if (Text(i, 0) == caption) {
                ListView_SetItemState(List(), -1, 0, LVIS_SELECTED);
                ListView_SetItemState(List(), i, LVIS_SELECTED, LVIS_SELECTED);
                form_->ListView1DblClick();
                return;
            }
        ADD_FAILURE() << "no row " << std::string(caption.begin(), caption.end());
    }
    // archiveSelected: an archive is selected in the browser, which "Open" waits for.
    void ExpectClosed(bool archiveSelected = false) {
        EXPECT_TRUE(CurrentOpenUHAFile.empty());
        EXPECT_EQ(form_->Text(), kDravikTitle);
        EXPECT_EQ(ApplicationTitle(), kDravikTitle);
        EXPECT_EQ(form_->ToolButtonEnabled(IDC_TOOLBUTTON4), archiveSelected);
        EXPECT_FALSE(form_->ToolButtonEnabled(IDC_TOOLBUTTON5));
        EXPECT_EQ(form_->ListView1Height(), 0);
        EXPECT_TRUE(form_->ShellComboBox1.Enabled());
    }
    void ExpectOpen(const std::wstring& archive, const std::wstring& name) {
        EXPECT_EQ(CurrentOpenUHAFile, archive);
        EXPECT_EQ(form_->Text(), name + L" - " + kDravikTitle);
        EXPECT_EQ(ApplicationTitle(), form_->Text());
        EXPECT_FALSE(form_->ToolButtonEnabled(IDC_TOOLBUTTON4));
        EXPECT_TRUE(form_->ToolButtonEnabled(IDC_TOOLBUTTON5));
        EXPECT_GT(form_->ListView1Height(), 0);
        EXPECT_FALSE(form_->ShellComboBox1.Enabled());
    }

    DravikControls controls_; // before the form: its controls are Dravik's own
    std::vector<std::wstring> tempsBefore_;
};

} // namespace

TEST_F(ArchiveViewTest, TreeStyleOpenBrowseSortAndClose) {
    // A name the command interpreter would have taken apart.
    const std::wstring name = L"odd %PATH% & ^x!.uha";
    std::wstring archive = MakeArchive(work_, name, {L"A.TXT", L"DOCS\\B.TXT", L"DOCS\\SUB\\C.TXT", L"README"});
    currentUHApath = L"left\\over";
    std::vector<std::wstring> tempsBefore = TempXteFiles();
    form_->OpenFileUHA(archive);
    EXPECT_TRUE(modals_.Shown().empty());
    ExpectOpen(archive, name);
    EXPECT_FALSE(HasPassword);
    EXPECT_EQ(currentUHApath, L"");
    EXPECT_EQ(XteFilesAddedSince(tempsBefore), std::vector<std::wstring>{}); // the listing is deleted once read
    EXPECT_EQ(CurrentUHAList.Count(), 4u);
    std::wstring summary = form_->ShellComboBox1.EditText();
    EXPECT_EQ(summary.rfind(name + L", 4 Files - ", 0), 0u) << std::string(summary.begin(), summary.end());
    EXPECT_NE(summary.find(L" Compression type : ALZ-2"), std::wstring::npos); // UHARC's default, -m2
    EXPECT_EQ(ReadSetting(L"Recent1"), archive);

    // The root: "..", the folder, the files by name; the up arrow on Name.
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"..", L"DOCS", L"A.TXT", L"README"}));
    EXPECT_EQ(Text(1, 1), L"");
    EXPECT_EQ(Text(2, 1), L"11"); // "some text 5"
    EXPECT_EQ(Text(2, 3).size(), 8u);
    EXPECT_EQ(Text(2, 4), CachedFileInfo(L"A.TXT").TypeName);
    EXPECT_FALSE(Text(2, 2).empty());
    // A name without extension: what the shell says of any such file, not of the probe's ".tmp".
    std::wstring bare = work_.Path() + L"NOEXT";
    WriteBytes(bare, "x");
    SHFILEINFOW shell{};
    ASSERT_NE(SHGetFileInfoW(bare.c_str(), 0, &shell, sizeof(shell), SHGFI_TYPENAME), 0u);
    EXPECT_EQ(Text(3, 4), shell.szTypeName);
    EXPECT_EQ(Text(3, 4).find(L"tmp"), std::wstring::npos);
    // Names without extension share one cache entry; extensions are cached upper-cased.
    std::size_t cached = IconCache.size();
    EXPECT_EQ(CachedFileInfo(L"LICENSE").Extension, L"");
    EXPECT_EQ(CachedFileInfo(L"b.txt").Extension, L".TXT");
    EXPECT_EQ(IconCache.size(), cached);
    TIconCacheEntry found;
    EXPECT_TRUE(FindCachedFileInfo(L".txt", found));
    EXPECT_FALSE(FindCachedFileInfo(L".never", found));
    EXPECT_EQ(HeaderImage(List(), 0), ArrowUpImage);
    EXPECT_EQ(HeaderImage(List(), 1), -1);
    LVCOLUMNW column{};
    wchar_t caption[64] = L"";
    column.mask = LVCF_TEXT;
    column.pszText = caption;
    column.cchTextMax = 64;
    ListView_GetColumn(List(), 4, &column);
    EXPECT_STREQ(caption, L"File Type");

    // Name and the last column share the room the others leave, and follow the window's width.
    int nameWidth = ListView_GetColumnWidth(List(), 0);
    EXPECT_GE(nameWidth, 180);
    EXPECT_EQ(ListView_GetColumnWidth(List(), 4), nameWidth);
    form_->SetWidth(form_->Width() + 200);
    EXPECT_GT(ListView_GetColumnWidth(List(), 0), nameWidth);
    EXPECT_EQ(ListView_GetColumnWidth(List(), 1), 100);

    // Typing a name's first letters finds its row.
    LVFINDINFOW find{};
    find.flags = LVFI_STRING | LVFI_PARTIAL | LVFI_WRAP;
    find.psz = L"rea";
    EXPECT_EQ(ListView_FindItem(List(), -1, &find), 3);
    find.psz = L"docs";
    EXPECT_EQ(ListView_FindItem(List(), 2, &find), 1);
    find.psz = L"nothing";
    EXPECT_EQ(ListView_FindItem(List(), -1, &find), -1);

    // Name again: descending, ".." kept first, the down arrow; then Size ascending.
    form_->ListView1ColumnClick(0);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"..", L"README", L"A.TXT", L"DOCS"}));
    EXPECT_EQ(HeaderImage(List(), 0), ArrowDownImage);
    form_->ListView1ColumnClick(1);
    EXPECT_EQ(HeaderImage(List(), 0), -1);
    EXPECT_EQ(HeaderImage(List(), 1), ArrowUpImage);
    EXPECT_EQ(Names()[0], L"..");
    EXPECT_EQ(Names()[1], L"DOCS");

    // A file row opens the member (open_member_test.cpp).
    // Down two levels, then Back up to the root and out.
    DoubleClick(L"DOCS");
    EXPECT_EQ(currentUHApath, L"DOCS");
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"..", L"SUB", L"B.TXT"}));
    EXPECT_EQ(HeaderImage(List(), 0), ArrowUpImage);
    DoubleClick(L"SUB");
    EXPECT_EQ(currentUHApath, L"DOCS\\SUB");
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"..", L"C.TXT"}));
    form_->ToolButton6Click();
    EXPECT_EQ(currentUHApath, L"DOCS");
    DoubleClick(L"..");
    EXPECT_EQ(currentUHApath, L"");
    EXPECT_EQ(Rows(), 4);
    form_->ToolButton6Click();
    ExpectClosed();
    EXPECT_EQ(CurrentFilePath, work_.Path());
    EXPECT_EQ(CurrentUHAList.Count(), 0u);
    EXPECT_EQ(Rows(), 0);
    ASSERT_TRUE(form_->ShellListView1.WaitLoaded(20000));
    EXPECT_EQ(form_->ShellListView1.Root(), work_.Path());

    // Opened again: the recent list is not repeated.
    form_->OpenFileUHA(archive);
    ExpectOpen(archive, name);
    EXPECT_EQ(ReadSetting(L"Recent2"), L"");
    EXPECT_EQ(RecentCount, 1);
}

// Backspace in the archive list goes up a folder, as it does in the browser and as Back does.
TEST_F(ArchiveViewTest, BackspaceGoesUpAFolderInTheArchive) {
    std::wstring archive = MakeArchive(work_, L"keys.uha", {L"A.TXT", L"DOCS\\B.TXT", L"DOCS\\SUB\\C.TXT"});
    form_->OpenFileUHA(archive);
    ASSERT_EQ(CurrentOpenUHAFile, archive);
    DoubleClick(L"DOCS");
    DoubleClick(L"SUB");
    ASSERT_EQ(currentUHApath, L"DOCS\\SUB");
    auto backspace = [&] {
        SendMessageW(List(), WM_KEYDOWN, VK_BACK, 0);
        SendMessageW(List(), WM_CHAR, VK_BACK, 0);
    };
    backspace();
    EXPECT_EQ(currentUHApath, L"DOCS");
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"..", L"SUB", L"B.TXT"}));
    backspace();
    EXPECT_EQ(currentUHApath, L"");
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"..", L"DOCS", L"A.TXT"}));
    // At the archive's root, up is out of the archive, back to its folder.
    backspace();
    ExpectClosed();
    EXPECT_TRUE(modals_.Shown().empty());
}

TEST_F(ArchiveViewTest, SimpleStyleListsEverythingAndBackCloses) {
    std::wstring archive = MakeArchive(work_, L"flat.uha", {L"b.txt", L"DOCS\\a.txt", L"DOCS\\SUB\\c.txt"});
    SimpleView = true;
    currentUHApath = L"DOCS"; // left by an earlier tree-style browse
    form_->OpenFileUHA(archive);
    ExpectOpen(archive, L"flat.uha");
    EXPECT_EQ(currentUHApath, L"DOCS");
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"..", L"b.txt", L"a.txt", L"c.txt"}));
    EXPECT_EQ(Text(2, 4), L"DOCS\\");
    EXPECT_EQ(HeaderImage(List(), 4), ArrowUpImage);
    EXPECT_EQ(HeaderImage(List(), 0), -1);
    // ".." and Back both close, without calling each other for ever.
    DoubleClick(L"..");
    ExpectClosed();
    form_->OpenFileUHA(archive);
    ExpectOpen(archive, L"flat.uha");
    form_->ToolButton6Click();
    ExpectClosed();
}

// The prompt as the first ask shows it; a wrong password is said, naming the archive, before it
// comes back; an empty answer or Cancel opens nothing.
TEST_F(ArchiveViewTest, PasswordPrompts) {
    const std::wstring password = L"se cret %x% & ^";
    std::wstring archive = MakeArchive(work_, L"locked.uha", {L"A.TXT"}, password);
    const ModalRequest prompt{ModalKind::InputBox, L"UHA Protected Archive", L"Please Enter Password : ", L""};
    const ModalRequest wrong{ModalKind::ErrorBox, kDravikTitle, L"Wrong password for " + archive + L".", L""};
    const ModalRequest quote{ModalKind::ErrorBox, kDravikTitle,
                             L"A password cannot contain a double quote (\"). Please enter it again.", L""};
    struct Case {
        const char* what;
        std::vector<std::wstring> answers; // to every box in turn ("OK" for an error box)
        bool opens;
        std::vector<ModalRequest> shown;
    };
    const Case cases[] = {
        {"right answer", {password}, true, {prompt}},
        {"wrong then right", {L"wrong", L"OK", password}, true, {prompt, wrong, prompt}},
        {"wrong twice then right",
         {L"wrong", L"OK", L"again", L"OK", password},
         true,
         {prompt, wrong, prompt, wrong, prompt}},
        {"a quote, refused, then right", {L"a\"b", L"OK", password}, true, {prompt, quote, prompt}},
        {"empty answer", {L""}, false, {prompt}},
        {"wrong then cancel", {L"wrong", L"OK"}, false, {prompt, wrong, prompt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::wstring> tempsBefore = TempXteFiles();
        ScriptedModals& modals = modals_;
        modals.Clear();
        for (const std::wstring& answer : c.answers)
            modals.Answer(!answer.empty(), answer);
        form_->ToolButton5Click();
        form_->OpenFileUHA(archive);
        EXPECT_TRUE(HasPassword);
        EXPECT_EQ(CurrentOpenUHAFile, c.opens ? archive : L"");
        EXPECT_EQ(CurrentPassword, c.opens ? password : L"");
        ASSERT_EQ(modals.Shown().size(), c.shown.size());
        for (size_t i = 0; i < c.shown.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(modals.Shown()[i].kind, c.shown[i].kind);
            EXPECT_EQ(modals.Shown()[i].caption, c.shown[i].caption);
            EXPECT_EQ(modals.Shown()[i].text, c.shown[i].text);
            EXPECT_EQ(modals.Shown()[i].value, c.shown[i].value);
        }
        if (c.opens) {
            EXPECT_EQ(Names(), (std::vector<std::wstring>{L"..", L"A.TXT"}));
        }
        // Every run's listing is gone, the refused and retried ones too.
        EXPECT_EQ(XteFilesAddedSince(tempsBefore), std::vector<std::wstring>{});
    }
}

TEST_F(ArchiveViewTest, FailuresOpenNothing) {
    std::wstring good = MakeArchive(work_, L"good.uha", {L"keep.txt"});
    std::wstring empty = MakeArchive(work_, L"empty.uha", {});
    std::wstring damaged = work_.Path() + L"damaged.uha";
    WriteBytes(damaged, std::string(300, '\x5a'));

    // An empty archive opens, showing "..".
    form_->OpenFileUHA(empty);
    ExpectOpen(empty, L"empty.uha");
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L".."}));
    form_->ToolButton5Click();

    // A damaged archive: the archiver's own line, nothing opened, no listing left behind.
    std::vector<std::wstring> tempsBefore = TempXteFiles();
    form_->OpenFileUHA(damaged);
    EXPECT_EQ(XteFilesAddedSince(tempsBefore), std::vector<std::wstring>{});
    ASSERT_EQ(modals_.Shown().size(), 1u);
    EXPECT_EQ(modals_.Shown()[0].kind, ModalKind::ErrorBox);
    EXPECT_EQ(modals_.Shown()[0].text.rfind(L"ERROR: ", 0), 0u);
    ExpectClosed();

    // A failed open while an archive is shown leaves it shown as it was, its password too.
    std::wstring locked = MakeArchive(work_, L"locked.uha", {L"keep.txt"}, L"pw");
    modals_.Answer(true, L"pw");
    form_->OpenFileUHA(locked);
    ASSERT_EQ(CurrentOpenUHAFile, locked);
    modals_.Clear();
    form_->OpenFileUHA(damaged);
    EXPECT_EQ(modals_.Shown().size(), 1u);
    EXPECT_EQ(CurrentOpenUHAFile, locked);
    EXPECT_EQ(Text(1, 0), L"keep.txt");
    EXPECT_TRUE(HasPassword);
    EXPECT_EQ(CurrentPassword, L"pw");
    form_->ToolButton5Click();

    // The archiver renamed away: one box naming where it was looked for.
    modals_.Clear();
    UHARCExePath = work_.Path() + L"gone\\UHARC.EXE";
    form_->OpenFileUHA(good);
    EXPECT_EQ(XteFilesAddedSince(tempsBefore), std::vector<std::wstring>{});
    ASSERT_EQ(modals_.Shown().size(), 1u);
    EXPECT_EQ(modals_.Shown()[0].kind, ModalKind::ErrorBox);
    EXPECT_NE(modals_.Shown()[0].text.find(UHARCExePath), std::wstring::npos);
    ExpectClosed();
}

TEST_F(ArchiveViewTest, OpenDialogAndOpenButton) {
    std::wstring first = MakeArchive(work_, L"first.uha", {L"1.txt"});
    std::wstring second = MakeArchive(work_, L"second.uha", {L"2.txt"});
    form_->ShellListView1.SetRoot(work_.Path());
    ASSERT_TRUE(form_->ShellListView1.WaitLoaded(20000));
    form_->OpenFileUHA(first);

    // Cancel: nothing changes. A choice: the open archive is closed, the chosen one opened.
    modals_.Answer(false);
    form_->OpenanArchive1Click();
    EXPECT_EQ(CurrentOpenUHAFile, first);
    modals_.Answer(true, second);
    form_->OpenanArchive1Click();
    ASSERT_EQ(modals_.Shown().size(), 2u);
    EXPECT_EQ(modals_.Shown()[1].kind, ModalKind::OpenDialog);
    EXPECT_EQ(modals_.Shown()[1].text, L"UHA Archives (.uha)|*.uha");
    EXPECT_EQ(modals_.Shown()[1].value, work_.Path());
    ExpectOpen(second, L"second.uha");
    EXPECT_EQ(CurrentFilePath, work_.Path()); // the close before the open
    EXPECT_EQ(ReadSetting(L"Recent1"), first);
    EXPECT_EQ(ReadSetting(L"Recent2"), second);

    // A chosen archive that fails leaves none open.
    std::wstring damaged = work_.Path() + L"damaged.uha";
    WriteBytes(damaged, "not an archive");
    modals_.Answer(true, damaged);
    form_->OpenanArchive1Click();
    ExpectClosed();

    // The Open button on the browser's selection; a file gone meanwhile is "File NOT Found".
    form_->ShellListView1.SetRoot(work_.Path());
    ASSERT_TRUE(form_->ShellListView1.WaitLoaded(20000));
    auto select = [&](const std::wstring& file) {
        form_->ShellListView1.SelectAll(false);
        for (int i = 0; i < form_->ShellListView1.ItemCount(); ++i)
            if (form_->ShellListView1.Item(i).name == file)
                form_->ShellListView1.SelectItem(i, true);
    };
    select(L"first.uha");
    form_->ToolButton4Click();
    ExpectOpen(first, L"first.uha");
    form_->ToolButton5Click();
    ASSERT_TRUE(form_->ShellListView1.WaitLoaded(20000));
    select(L"second.uha");
    ASSERT_GE(form_->ShellListView1.FirstSelected(), 0);
    ASSERT_TRUE(DeleteFileW(second.c_str()));
    modals_.Clear();
    form_->ToolButton4Click();
    ASSERT_EQ(modals_.Shown().size(), 1u);
    EXPECT_EQ(modals_.Shown()[0].text, L"File NOT Found");
    ExpectClosed(true); // the browser still lists the archive, selected
}

TEST_F(ArchiveViewTest, RecentItemOpensItsArchive) {
    std::wstring first = MakeArchive(work_, L"first.uha", {L"1.txt"});
    std::wstring second = MakeArchive(work_, L"second.uha", {L"2.txt", L"3.txt"});
    form_->OpenFileUHA(first);
    WriteSetting(L"Recent2", second);
    form_->N11Click(2);
    ExpectOpen(second, L"second.uha");
    EXPECT_EQ(CurrentFilePath, work_.Path()); // first was closed before
    EXPECT_EQ(Rows(), 3);
    EXPECT_TRUE(modals_.Shown().empty());
}

namespace {
// Whether the address box shows on the screen what a full repaint of the window would show, and
// some text at all; saved as name for a look.
void ExpectAddressBoxPainted(TFormMain& form, const std::wstring& name) {
    ASSERT_TRUE(SettlePainting(form.Handle()));
    HWND box = form.ShellComboBox1.Handle();
    ScreenShot shown = ScreenShot::OfWindow(box);
    ScreenShot window = ScreenShot::OfWindow(form.Handle());
    RedrawWindow(form.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    ASSERT_TRUE(SettlePainting(form.Handle()));
    ScreenShot repainted = ScreenShot::OfWindow(box);
    window.SaveIfAsked(name);
    EXPECT_EQ(shown.CountDifferent(repainted), 0);
    ScreenShot edit = ScreenShot::OfClient(form.ShellComboBox1.Edit());
    EXPECT_GT(edit.CountNot(edit.Pixel(0, 0)), 20);
}
} // namespace

TEST_F(ArchiveViewTest, AddressBoxAfterEachWayOfOpeningAndAfterClosing) {
    std::wstring archive = MakeArchive(work_, L"boxed.uha", {L"a.txt", L"README"});
    const std::wstring summary = L"boxed.uha, 2 Files - ";
    form_->ShellListView1.SetRoot(work_.Path());
    ASSERT_TRUE(form_->ShellListView1.WaitLoaded(20000));
    form_->Show();
    auto expectSummary = [&](const wchar_t* way) {
        SCOPED_TRACE(std::string(way, way + wcslen(way)));
        ExpectOpen(archive, L"boxed.uha");
        std::wstring text = form_->ShellComboBox1.EditText();
        EXPECT_EQ(text.rfind(summary, 0), 0u) << std::string(text.begin(), text.end());
        ExpectAddressBoxPainted(*form_, std::wstring(L"address-") + way);
    };
    auto closeAndExpectFolder = [&](const wchar_t* after) {
        SCOPED_TRACE(std::string("closed after ") + std::string(after, after + wcslen(after)));
        form_->ToolButton5Click();
        ASSERT_TRUE(form_->ShellListView1.WaitLoaded(20000));
        ExpectClosed();
        EXPECT_EQ(form_->ShellComboBox1.EditText(), work_.Path());
        ExpectAddressBoxPainted(*form_, std::wstring(L"address-closed-after-") + after);
    };

    modals_.Answer(true, archive);
    form_->OpenanArchive1Click();
    expectSummary(L"open-dialog");
    closeAndExpectFolder(L"open-dialog");

    form_->ShellListView1.SelectAll(false);
    for (int i = 0; i < form_->ShellListView1.ItemCount(); ++i)
        if (form_->ShellListView1.Item(i).name == L"boxed.uha")
            form_->ShellListView1.SelectItem(i, true);
    form_->ToolButton4Click();
    expectSummary(L"open-button");
    closeAndExpectFolder(L"open-button");

    ASSERT_EQ(ReadSetting(L"Recent1"), archive);
    form_->N11Click(1);
    expectSummary(L"recent-item");
    closeAndExpectFolder(L"recent-item");
    EXPECT_EQ(modals_.Shown().size(), 1u); // the open dialog only
}

// The way Dravik starts with an archive: opened while the window is still hidden, then shown.
TEST_F(ArchiveViewTest, CommandLineOpenShowsAnActiveWindow) {
    std::wstring archive = MakeArchive(work_, L"started.uha", {L"a.txt"});
    form_->OpenFileUHA(archive);
    form_->Show();
    HWND window = form_->Handle();
    // Activation and focus arrive as messages: served until they hold (or the wait gives up).
    PumpUntil([&] {
        return GetForegroundWindow() == window && GetActiveWindow() == window &&
               GetFocus() == form_->ListView1.Handle();
    });
    EXPECT_EQ(GetForegroundWindow(), window);
    EXPECT_EQ(GetActiveWindow(), window);
    EXPECT_EQ(GetFocus(), form_->ListView1.Handle());
    std::wstring text = form_->ShellComboBox1.EditText();
    EXPECT_EQ(text.rfind(L"started.uha, 1 Files - ", 0), 0u) << std::string(text.begin(), text.end());
    ExpectAddressBoxPainted(*form_, L"address-command-line");

    // The caption as drawn: its colour next to the icon is the active one, not the inactive one.
    TITLEBARINFO bar{};
    bar.cbSize = sizeof(bar);
    ASSERT_TRUE(GetTitleBarInfo(window, &bar));
    ScreenShot caption(bar.rcTitleBar);
    COLORREF shown = caption.Pixel(24, 1);
    auto distance = [](COLORREF a, COLORREF b) {
        return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
               std::abs(GetBValue(a) - GetBValue(b));
    };
    EXPECT_LT(distance(shown, GetSysColor(COLOR_ACTIVECAPTION)), distance(shown, GetSysColor(COLOR_INACTIVECAPTION)))
        << std::hex << shown;
}

// The real prompt, typed into from a second thread while the open waits for it.
TEST_F(ArchiveViewTest, PasswordPromptMasksWhatIsTyped) {
    const std::wstring password = L"s3cret word";
    std::wstring archive = MakeArchive(work_, L"masked.uha", {L"A.TXT"}, password);
    SetModalHandler(nullptr);
    std::wstring caption, prompt, initial;
    LONG_PTR style = 0;
    {
        DialogDriver typist([&](HWND box) {
            HWND edit = GetDlgItem(box, IDC_INPUTBOX_EDIT);
            caption = ui::WindowText(box);
            prompt = ui::WindowText(GetDlgItem(box, IDC_INPUTBOX_PROMPT));
            initial = ui::WindowText(edit);
            style = GetWindowLongPtrW(edit, GWL_STYLE);
            SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(password.c_str()));
            SaveWindowShot(box, L"password-prompt");
            return PostMessageW(box, WM_COMMAND, IDOK, 0) != 0;
        });
        form_->OpenFileUHA(archive);
        ASSERT_TRUE(typist.Acted());
    }
    EXPECT_EQ(caption, L"UHA Protected Archive");
    EXPECT_EQ(prompt, L"Please Enter Password : ");
    EXPECT_EQ(initial, L"");
    EXPECT_TRUE(style & ES_PASSWORD);
    EXPECT_EQ(CurrentOpenUHAFile, archive);
    EXPECT_EQ(CurrentPassword, password);
}

// Every command shows whether it can act: the tool buttons and the menu items of a command are
// enabled exactly when it would do something, and follow the browser's selection and the open
// archive.
TEST_F(ArchiveViewTest, CommandsAreEnabledExactlyWhenTheyCanAct) {
    std::wstring archive = MakeArchive(work_, L"pack.uha", {L"A.TXT"});
    WriteBytes(work_.Path() + L"notes.txt", "x");
    WriteBytes(work_.Path() + L"zebra.txt", "x");
    form_->ShellListView1.SetRoot(work_.Path());
    ASSERT_TRUE(form_->ShellListView1.WaitLoaded(20000));
    auto indexOf = [&](const std::wstring& name) {
        for (int i = 0; i < form_->ShellListView1.ItemCount(); ++i)
            if (form_->ShellListView1.Item(i).name == name)
                return i;
        ADD_FAILURE() << "no item " << std::string(name.begin(), name.end());
        return -1;
    };
    auto select = [&](std::initializer_list<const wchar_t*> names) {
        form_->ShellListView1.SelectAll(false);
        for (const wchar_t* name : names)
            form_->ShellListView1.SelectItem(indexOf(name), true);
    };
    // Add Selected, Extract To, Verify, Info, Open, Close: the button and its menu item (none for Open).
    struct Command {
        int button;
        UINT menuItem;
        const char* name;
    };
    const Command commands[] = {
        {IDC_TOOLBUTTON1, IDM_ADDSELECTED1, "Add Selected"},
        {IDC_TOOLBUTTON2, IDM_EXTRACTTO1, "Extract To"},
        {IDC_TOOLBUTTON3, IDM_VERIFIYARCHIVE1, "Verify"},
        {IDC_TOOLBUTTON12, IDM_VIEWFILEINFORMATION1, "Info"},
        {IDC_TOOLBUTTON4, 0, "Open"},
        {IDC_TOOLBUTTON5, IDM_CLOSEARCHIVE1, "Close"},
    };
    auto expectEnabled = [&](const char* state, std::initializer_list<bool> enabled) {
        const bool* expected = enabled.begin();
        for (const Command& command : commands) {
            bool wanted = *expected++;
            EXPECT_EQ(form_->ToolButtonEnabled(command.button), wanted) << state << ": button " << command.name;
            if (command.menuItem) {
                EXPECT_EQ(form_->MenuItemEnabled(form_->MainMenu1, command.menuItem), wanted)
                    << state << ": menu item " << command.name;
            }
        }
    };
    //                                 add    extract verify info   open   close
    expectEnabled("nothing selected", {false, false, false, false, false, false});
    select({L"notes.txt"});
    expectEnabled("a file selected", {true, false, false, false, false, false});
    select({L"pack.uha"});
    expectEnabled("an archive selected", {true, false, false, false, true, false});
    select({L"pack.uha", L"zebra.txt"});
    expectEnabled("an archive first of two", {true, false, false, false, true, false});
    // "Open" takes the first selected item in the browser's order: here a file.
    select({L"pack.uha", L"notes.txt"});
    expectEnabled("an archive after a file", {true, false, false, false, false, false});
    select({});
    expectEnabled("selection cleared", {false, false, false, false, false, false});

    // The enabled ones do what they show; the disabled ones would have done nothing.
    select({L"pack.uha"});
    SendMessageW(form_->Handle(), WM_COMMAND, IDC_TOOLBUTTON4, 0);
    ASSERT_EQ(CurrentOpenUHAFile, archive);
    expectEnabled("an archive open", {false, true, true, true, false, true});
    SendMessageW(form_->Handle(), WM_COMMAND, IDM_CLOSEARCHIVE1, 0);
    ASSERT_TRUE(CurrentOpenUHAFile.empty());
    ASSERT_TRUE(form_->ShellListView1.WaitLoaded(20000));
    expectEnabled("closed again", {false, false, false, false, false, false});
    EXPECT_TRUE(modals_.Shown().empty());
}

// The Date column is as wide as the dates it shows, in the list's font, whatever the window's
// width: a late date and time of the year is the widest most systems write.
TEST_F(ArchiveViewTest, TheDateColumnShowsWholeDates) {
    SYSTEMTIME late{};
    late.wYear = 2008;
    late.wMonth = 12;
    late.wDay = 28;
    late.wHour = 22;
    late.wMinute = 58;
    late.wSecond = 58;
    FILETIME local{}, written{};
    ASSERT_TRUE(SystemTimeToFileTime(&late, &local));
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &written));
    std::wstring archive = MakeArchive(work_, L"dates.uha", {L"A.TXT", L"B.TXT"}, L"", &written);
    form_->Show();
    form_->OpenFileUHA(archive);
    ASSERT_EQ(CurrentOpenUHAFile, archive);
    ASSERT_EQ(Rows(), 3);
    for (bool maximised : {false, true}) {
        ShowWindow(form_->Handle(), maximised ? SW_MAXIMIZE : SW_RESTORE);
        PumpFor(200);
        int column = ListView_GetColumnWidth(List(), 2);
        for (int row = 1; row < Rows(); ++row) {
            std::wstring date = Text(row, 2);
            ASSERT_FALSE(date.empty());
            // The list view needs its two margins beside the text, else it cuts the text short.
            int needed = ListView_GetStringWidth(List(), date.c_str()) + 12;
            EXPECT_GE(column, needed) << (maximised ? "maximised: " : "") << std::string(date.begin(), date.end());
        }
        if (maximised)
            SaveWindowShot(List(), L"archive-list-dates.bmp"); // the frame of a maximised window lies off the screen
    }
    EXPECT_TRUE(modals_.Shown().empty());
}

namespace {

// Runs beside an open: once the status line counts entries read, takes its picture and presses
// Esc in the window.
struct EscWhileCounting {
    HWND statusBar = nullptr;
    HWND window = nullptr;
    std::wstring counted; // the status text Esc was pressed on
    static DWORD WINAPI Run(void* self) {
        auto* watch = static_cast<EscWhileCounting*>(self);
        const std::wstring prefix = L"Reading the archive ... ";
        for (DWORD started = GetTickCount(); GetTickCount() - started < kWaitMs; Sleep(20)) {
            wchar_t text[256] = L"";
            DWORD_PTR length = 0;
            if (!SendMessageTimeoutW(watch->statusBar, SB_GETTEXTLENGTHW, 0, 0, SMTO_ABORTIFHUNG, 2000, &length) ||
                LOWORD(length) >= 256 ||
                !SendMessageTimeoutW(watch->statusBar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text),
                                     SMTO_ABORTIFHUNG, 2000, &length))
                continue;
            std::wstring shown = text;
            if (shown.rfind(prefix, 0) != 0 || shown == prefix + L"0 entries")
                continue;
            watch->counted = shown;
            ScreenShot::OfWindow(watch->statusBar).SaveIfAsked(L"archiveview-reading-count");
            PostMessageW(watch->window, WM_KEYDOWN, VK_ESCAPE, 0);
            return 0;
        }
        return 0;
    }
};

int ProcessesNamed(const wchar_t* name) {
    int count = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        count += _wcsicmp(entry.szExeFile, name) == 0;
    CloseHandle(snapshot);
    return count;
}

} // namespace

// An open that takes long says so with a running count, and Esc stops it: the archiver ended,
// nothing left in the temporary folder, and the window as it was (the archive shown before, or
// the file browser).
TEST_F(ArchiveViewTest, EscStopsALongOpenAndLeavesTheViewAsItWas) {
    form_->Show();
    std::wstring shown = MakeArchive(work_, L"shown.uha", {L"A.TXT", L"DOCS\\B.TXT"});
    form_->OpenFileUHA(shown);
    ExpectOpen(shown, L"shown.uha");
    std::vector<std::wstring> rowsBefore = Names();
    std::wstring slow = work_.Path() + L"slow.uha";
    WriteBytes(slow, "whatever the stand-in is given");
    UHARCExePath = TestDir() + L"slow_archiver.exe";
    std::vector<std::wstring> tempsBefore = TempXteFiles();

    for (bool archiveOpen : {true, false}) {
        SCOPED_TRACE(archiveOpen ? "an archive shown" : "the file browser shown");
        if (!archiveOpen) {
            form_->ToolButton5Click();
            ExpectClosed();
        }
        EscWhileCounting watch;
        watch.statusBar = form_->StatusBar1.Handle();
        watch.window = form_->ListView1.Handle();
        HANDLE thread = CreateThread(nullptr, 0, EscWhileCounting::Run, &watch, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        form_->OpenFileUHA(slow);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);

        EXPECT_EQ(watch.counted.rfind(L"Reading the archive ... ", 0), 0u) << "no count shown";
        EXPECT_NE(watch.counted.find(L" entries"), std::wstring::npos);
        EXPECT_TRUE(modals_.Shown().empty());
        EXPECT_EQ(ProcessesNamed(L"slow_archiver.exe"), 0);
        EXPECT_EQ(XteFilesAddedSince(tempsBefore, 0), std::vector<std::wstring>{});
        EXPECT_EQ(form_->StatusBar1.PanelText(0).rfind(L"Reading", 0), std::wstring::npos);
        if (archiveOpen) {
            ExpectOpen(shown, L"shown.uha");
            EXPECT_EQ(Names(), rowsBefore);
            EXPECT_EQ(CurrentUHAList.Count(), 2u);
        } else {
            ExpectClosed();
        }
    }
}

// Select All over a list large enough to keep the selection in our own state: every row
// selected and counted, the status line's count exact; a click, a Ctrl+click and Deselect All
// hand the selection back to the list view correctly.
TEST_F(ArchiveViewTest, SelectAllOverAMillionRowsStyleList) {
    form_->Show();
    const int entries = 30000;
    std::string text = "banner\r\n\r\n\r\n\r\n\r\nProcessing archive big.uha\r\nformat\r\nhead\r\n====\r\n";
    char line[160];
    for (int i = 0; i < entries; ++i) {
        std::snprintf(line, sizeof line, "  d%03d\\f%06d.txt\r\n  1 05-MAR-2003 10:20:30 ---A 1A2B3C4D ALZ 1\r\n",
                      i / 100, i);
        text += line;
    }
    text += "----------------------------------------------------\r\n\r\n30000 bytes (ALZ-2), ratio 50.0%\r\n";
    CurrentUHAList.Init();
    ASSERT_TRUE(CurrentUHAList.LoadListingText(text));
    IndexCatalogue(CurrentUHAList);
    CurrentOpenUHAFile = work_.Path() + L"big.uha";
    SimpleView = true;
    form_->SetListView1FillsClient(true);
    FillSimpleView(CurrentUHAList, List());
    ASSERT_EQ(Rows(), entries + 1);

    form_->SelectAll1Click();
    EXPECT_EQ(SelectedArchiveRowCount(List()), static_cast<std::size_t>(entries + 1));
    std::vector<std::size_t> rows = SelectedArchiveRows(List());
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(entries + 1));
    EXPECT_EQ(rows.back(), static_cast<std::size_t>(entries));
    form_->TimerDebugInfoEvent();
    EXPECT_EQ(form_->StatusBar1.PanelText(1), L"Items : 30000");
    SettlePainting(form_->Handle());
    // Every row in view is painted selected: the last row's name in the highlight colour.
    RECT row{};
    ListView_GetItemRect(List(), 2, &row, LVIR_BOUNDS);
    ScreenShot shot = ScreenShot::OfClient(List());
    shot.SaveIfAsked(L"archiveview-select-all");
    EXPECT_EQ(shot.Pixel(row.right - 4, (row.top + row.bottom) / 2), GetSysColor(COLOR_HIGHLIGHT));

    // A plain click selects that row alone.
    ListView_GetItemRect(List(), 3, &row, LVIR_LABEL);
    LPARAM at = MAKELPARAM(row.left + 4, (row.top + row.bottom) / 2);
    SendMessageW(List(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(List(), WM_LBUTTONUP, 0, at);
    EXPECT_EQ(SelectedArchiveRowCount(List()), 1u);
    EXPECT_EQ(FirstSelectedArchiveRow(List()), 3);

    // Ctrl+click on a row while all are selected leaves every other row selected.
    form_->SelectAll1Click();
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(List(), WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, at);
    SendMessageW(List(), WM_LBUTTONUP, MK_CONTROL, at);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(SelectedArchiveRowCount(List()), static_cast<std::size_t>(entries));
    EXPECT_EQ(ListView_GetItemState(List(), 3, LVIS_SELECTED), 0u);
    EXPECT_EQ(ListView_GetItemState(List(), 4, LVIS_SELECTED), static_cast<UINT>(LVIS_SELECTED));

    form_->DeselectAll1Click();
    EXPECT_EQ(SelectedArchiveRowCount(List()), 0u);
    EXPECT_EQ(ListView_GetSelectedCount(List()), 0u);
    EXPECT_EQ(FirstSelectedArchiveRow(List()), -1);
    EXPECT_EQ(Rows(), entries + 1);
    form_->SelectAll1Click();
    form_->DeselectAll1Click();
    EXPECT_EQ(SelectedArchiveRowCount(List()), 0u);
    form_->ToolButton5Click();
    SimpleView = false;
}
