/*
 * Tests of the main window, the options dialog and the about box, driven on the test thread
 * through the forms' own members and through messages sent to their windows. Most tests build a
 * form with the fixture's MakeForm, fill a TempFolder with files and folders, point the browser
 * list at it and wait for its reading to end before checking items, status bar panels, menus or
 * stored settings. Globals such as CurrentOpenUHAFile, SimpleView and the password are set before
 * a timer tick or a dialog is run. The boxes the form asks for are read back from modals_, and
 * colours, icon lists and another process's windows are read through GDI and window messages.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shlwapi.h>

#include <algorithm>
#include <iterator>
#include <memory>

#include "core/DatiComuni.h"
#include "core/FunzioniGenerali_win.h"
#include "core/Settings_win.h"
#include "core/Version.h"
#include "catalogue/ArchiveViewState.h"
#include "mainwindow/TFormAboutUnit_win.h"
#include "mainwindow/TFormMainUnit_win.h"
#include "mainwindow/TFormOptionsUnitt_win.h"
#include "ui/XPTheme_win.h"
#include "resources/mainwindow_res.h"
#include "wine/support/DravikFormTest.h"
#include "wine/support/ScreenShot.h"
#include "wine/support/Screenshots.h"
#include "wine/support/ScriptedModals.h"
#include "wine/support/WineTest.h"

using namespace winetest;

namespace {

// Writes one byte into a new file. CREATE_NEW makes the call fail when the name already exists, so
// a duplicate name fails the assertion with the path in its message. A failed assertion ends only
// this helper; the calling test goes on with the failure recorded.
void MakeFile(const std::wstring& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path.c_str();
    DWORD written = 0;
    WriteFile(file, "x", 1, &written, nullptr);
    CloseHandle(file);
}

// Colour of one pixel of an image of the system small-icon list drawn on white.
COLORREF ImagePixel(int image, int x, int y) {
    // A 16x16 memory bitmap compatible with the screen is filled white first, so a transparent
    // pixel of the image reads back as RGB(255, 255, 255).
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, 16, 16};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ImageList_Draw(ui::SystemSmallImages(), image, dc, 0, 0, ILD_TRANSPARENT);
    COLORREF colour = GetPixel(dc, x, y);
    // The old bitmap is selected back before the new one is deleted, because a bitmap still
    // selected into a DC cannot be deleted.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return colour;
}

class MainWindowTest : public DravikFormTest {
protected:
    // Browse blocks until the browser has read the folder, failing after 20000 ms, so callers can
    // read items at once; a failed wait ends only Browse.
    void Browse(TFormMain& form, const std::wstring& folder) {
        form.ShellListView1.SetRoot(folder);
        ASSERT_TRUE(form.ShellListView1.WaitLoaded(20000));
    }
};

TEST_F(MainWindowTest, CreationState) {
    // Counted before the form exists, so the arrow images can be shown to be added after
    // everything already in the system list.
    int imagesBefore = ImageList_GetImageCount(ui::SystemSmallImages());
    TFormMain& form = MakeForm();
    EXPECT_EQ(form.Text(), kDravikTitle);
    EXPECT_EQ(ApplicationTitle(), kDravikTitle);
    EXPECT_FALSE(form.Visible());
    // The running program's folder, kept up to and including the last backslash: "C:\t\x.exe"
    // gives "C:\t\", beside which the archiver path is expected.
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring folder(exe);
    folder.resize(folder.find_last_of(L'\\') + 1);
    EXPECT_EQ(UHARCExePath, folder + L"UHARC.EXE");

    // Panels 2 and 3 hold fixed texts from the start; panels 0 and 1 are filled by the status
    // timer, tested below.
    EXPECT_EQ(form.StatusBar1.PanelText(2), L"Using : UHARC 0.4 beta");
    EXPECT_EQ(form.StatusBar1.PanelText(3), L"Dravik (c) 2003");
    EXPECT_FALSE(form.ToolButtonEnabled(IDC_TOOLBUTTON5));
    EXPECT_FALSE(form.ToolButtonEnabled(IDC_TOOLBUTTON4)); // until an archive is selected
    // The archive list starts with no height, leaving the room to the browser until an archive is
    // opened.
    EXPECT_EQ(form.ListView1Height(), 0);
    EXPECT_FALSE(form.MemoDebug.Visible());
    EXPECT_TRUE(form.TimerDebugInfo.Enabled());
    EXPECT_EQ(form.TimerDebugInfo.Interval(), 500u);
    EXPECT_EQ(form.Width(), 800);
    EXPECT_EQ(form.Height(), 576);
    EXPECT_FALSE(form.Maximized());

    // The tool bar in its order, with the blanks of " Info " and " SFX ", " SFX " hidden.
    EXPECT_EQ(form.ToolButtonCaption(IDC_TOOLBUTTON6), L"Back");
    EXPECT_EQ(form.ToolButtonCaption(IDC_TOOLBUTTON1), L"Add Selected");
    EXPECT_EQ(form.ToolButtonCaption(IDC_TOOLBUTTON12), L" Info ");
    EXPECT_EQ(form.ToolButtonCaption(IDC_TOOLBUTTON9), L" SFX ");
    EXPECT_FALSE(form.ToolButtonVisible(IDC_TOOLBUTTON9));
    EXPECT_TRUE(form.ToolButtonVisible(IDC_TOOLBUTTON12));
    // The zeros stand where TB_GETBUTTON reports an idCommand of 0, the separators between the
    // button groups.
    int order[] = {IDC_TOOLBUTTON6,
                   0,
                   IDC_TOOLBUTTON1,
                   IDC_TOOLBUTTON2,
                   IDC_TOOLBUTTON3,
                   0,
                   IDC_TOOLBUTTON4,
                   IDC_TOOLBUTTON5,
                   0,
                   IDC_TOOLBUTTON12,
                   IDC_TOOLBUTTON9,
                   0,
                   IDC_TOOLBUTTON8};
    // Asserted rather than expected, so the loop never reads past the 13 entries of order.
    ASSERT_EQ(form.ToolBar1.Send(TB_BUTTONCOUNT), 13);
    for (int i = 0; i < 13; ++i) {
        TBBUTTON button{};
        // TB_GETBUTTON works by index over every button, hidden ones included, which is why the
        // hidden IDC_TOOLBUTTON9 still has its place in order.
        form.ToolBar1.Send(TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&button));
        EXPECT_EQ(button.idCommand, order[i]) << i;
    }

    // Menus: Details checked, recent items hidden, shortcuts in the captions.
    EXPECT_TRUE(form.MenuItemChecked(IDM_DETAILS1));
    EXPECT_FALSE(form.MenuItemChecked(IDM_SIMPLE1));
    EXPECT_TRUE(form.MenuItemChecked(IDM_DETAILSLIST));
    // Slots 1 to 4 of the recent archives stay hidden while no recent archive is stored.
    for (int slot = 1; slot <= 4; ++slot)
        EXPECT_FALSE(form.RecentItemVisible(slot));
    // ItemText returns the caption with its shortcut after a tab, as the flat menu stores it.
    EXPECT_EQ(ui::FlatMenu::ItemText(form.MainMenu1, IDM_SELECTALL1), L"Select All\tCtrl+5");
    EXPECT_EQ(ui::FlatMenu::ItemText(form.MainMenu1, IDM_DESELECTALL1), L"Deselect All\tCtrl+4");
    EXPECT_EQ(ui::FlatMenu::ItemText(form.MainMenu1, IDM_OPENANARCHIVE1), L"Open an Archive\tCtrl+A");
    EXPECT_EQ(ui::FlatMenu::ItemText(form.MainMenu1, IDM_EXTRACTTO1), L"Extract To . . . ");
    EXPECT_EQ(ui::FlatMenu::ItemText(form.PopupMenu1, IDM_EXPLORER1), L"Explorer Menu");

    // The arrows: appended to the system list, down first, and really our arrow images.
    EXPECT_GE(ArrowDownImage, imagesBefore);
    // Both arrows are appended by one step, so up is always the index right after down.
    EXPECT_EQ(ArrowUpImage, ArrowDownImage + 1);
    EXPECT_LT(ArrowUpImage, ImageList_GetImageCount(ui::SystemSmallImages()));
    // The centre pixel of the down arrow is the dark grey of the arrow; the corner reads white
    // because it is transparent over the white fill.
    EXPECT_EQ(ImagePixel(ArrowDownImage, 7, 7), RGB(0x40, 0x40, 0x40));
    EXPECT_EQ(ImagePixel(ArrowDownImage, 1, 1), RGB(255, 255, 255)); // transparent corner
    EXPECT_EQ(ImagePixel(ArrowUpImage, 7, 9), RGB(0x40, 0x40, 0x40));
    EXPECT_EQ(ImagePixel(ArrowUpImage, 7, 5), RGB(255, 255, 255));
}

TEST_F(MainWindowTest, TimerPanelsWithoutAndWithAnArchive) {
    TFormMain& form = MakeForm();
    TempFolder folder;
    // Seven files and three folders give the ten items counted by panel 1.
    for (int i = 0; i < 7; ++i)
        MakeFile(folder.Path() + L"f" + std::to_wstring(i) + L".txt");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(CreateDirectoryW((folder.Path() + L"d" + std::to_wstring(i)).c_str(), nullptr));
    Browse(form, folder.Path());
    // Selecting items changes nothing in the count: panel 1 shows all of the browser's items, not
    // the selected ones.
    form.ShellListView1.SelectItem(0, true);
    form.ShellListView1.SelectItem(4, true);
    form.ShellListView1.SelectItem(5, true);
    form.TimerDebugInfoEvent();
    EXPECT_EQ(form.StatusBar1.PanelText(1), L"Items : 10");
    EXPECT_EQ(form.StatusBar1.PanelText(0), folder.Path());

    // An archive open: the list's rows less the ".." row, the archive's name and folder.
    ListView_SetItemCountEx(form.ListView1.Handle(), 4, 0);
    // In the details view panel 0 shows only the archive's file name and a backslash, then the
    // folder inside the archive read from currentUHApath.
    CurrentOpenUHAFile = L"C:\\Data\\Photos.uha";
    SimpleView = false;
    form.TimerDebugInfoEvent();
    EXPECT_EQ(form.StatusBar1.PanelText(1), L"Items : 3");
    EXPECT_EQ(form.StatusBar1.PanelText(0), L"Photos.uha\\");
    currentUHApath = L"2003\\May";
    form.TimerDebugInfoEvent();
    EXPECT_EQ(form.StatusBar1.PanelText(0), L"Photos.uha\\2003\\May");
    // The simple view has no folders inside the archive, so the panel drops the backslash and the
    // inner path.
    SimpleView = true;
    form.TimerDebugInfoEvent();
    EXPECT_EQ(form.StatusBar1.PanelText(0), L"Photos.uha");
}

TEST_F(MainWindowTest, DebugPanelLinesAndTheTypedCode) {
    TFormMain& form = MakeForm();
    CurrentFilePath = L"C:\\Work\\";
    CurrentOpenUHAFile = L"C:\\Work\\a.uha";
    // The password has seven characters, so the panel shows seven asterisks and never the text
    // itself, as the search below checks.
    CurrentPassword = L"hunter2";
    HasPassword = true;
    form.TimerDebugInfoEvent();
    std::vector<std::wstring> lines = form.MemoDebug.Lines();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], L"Icone In Memoria :0 | Freccie Index :" + std::to_wstring(ArrowUpImage) + L" " +
                            std::to_wstring(ArrowDownImage));
    EXPECT_EQ(lines[1], L"CurrentFilePath : C:\\Work\\");
    EXPECT_EQ(lines[2], L"CurrentOpenUHAFile :C:\\Work\\a.uha");
    EXPECT_EQ(lines[5], L"CurrentPassword : *******");
    EXPECT_EQ(lines[6], L"HasPassword : True");
    EXPECT_EQ(form.MemoDebug.Text().find(L"hunter2"), std::wstring::npos);

    // Typed into the browser as characters: the code shows the panel, again hides it, a wrong
    // letter in between does nothing. The panel takes its room from the browser.
    HWND browser = form.ShellListView1.Handle();
    // Characters are sent straight to the browser as WM_CHAR, one message each, with no key-down
    // messages and no translation.
    auto type = [&](const std::wstring& text) {
        for (wchar_t character : text)
            SendMessageW(browser, WM_CHAR, character, 0);
    };
    RECT before = form.ShellListView1.WindowRect();
    type(L"BrixTalm");
    EXPECT_TRUE(form.MemoDebug.Visible());
    RECT after = form.ShellListView1.WindowRect();
    // Showing the panel takes exactly 130 pixels from the browser's height.
    EXPECT_EQ((before.bottom - before.top) - (after.bottom - after.top), 130);
    type(L"BrixqTalm");
    EXPECT_TRUE(form.MemoDebug.Visible());
    // The same code typed a second time hides the panel again: the code toggles it.
    type(L"BrixTalm");
    EXPECT_FALSE(form.MemoDebug.Visible());
}

TEST_F(MainWindowTest, BrowserListsFoldersFirstInNaturalOrderWithHiddenItems) {
    TFormMain& form = MakeForm();
    TempFolder folder;
    // Created out of order, so the list's order can only come from its own sorting.
    for (const wchar_t* name : {L"b", L"A10", L"a2"})
        ASSERT_TRUE(CreateDirectoryW((folder.Path() + name).c_str(), nullptr));
    for (const wchar_t* name : {L"z.txt", L"B.TXT", L"file10.txt", L"file9.txt"})
        MakeFile(folder.Path() + name);
    // The hidden file is listed like any other file.
    MakeFile(folder.Path() + L".hidden", FILE_ATTRIBUTE_HIDDEN);
    Browse(form, folder.Path());
    // Folders come first, then files, each group compared without case and with digit runs as
    // numbers: "a2" precedes "A10" because 2 < 10, and "file9.txt" precedes "file10.txt".
    const wchar_t* expected[] = {L"a2", L"A10", L"b", L".hidden", L"B.TXT", L"file9.txt", L"file10.txt", L"z.txt"};
    ASSERT_EQ(form.ShellListView1.ItemCount(), 8);
    EXPECT_EQ(ListView_GetItemCount(form.ShellListView1.Handle()), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(form.ShellListView1.Item(i).name, expected[i]) << i;
    // Item 2 is "b", the last folder, and item 3 ".hidden", the first file: the boundary between
    // the groups.
    EXPECT_TRUE(form.ShellListView1.Item(2).folder);
    EXPECT_FALSE(form.ShellListView1.Item(3).folder);
    // Both the box's edit and its Path carry the folder exactly as given, trailing backslash
    // included.
    EXPECT_EQ(ui::WindowText(form.ShellComboBox1.Edit()), folder.Path());
    EXPECT_EQ(form.ShellComboBox1.Path(), folder.Path());

    // The selected items' full paths, in the list's order; a refresh keeps the selection.
    form.ShellListView1.SelectItem(6, true);
    form.ShellListView1.SelectItem(1, true);
    std::vector<std::wstring> paths = form.ShellListView1.SelectedPaths();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], folder.Path() + L"A10");
    EXPECT_EQ(paths[1], folder.Path() + L"file10.txt");
    // "c.txt" sorts between "B.TXT" and "file9.txt", so after the refresh file10.txt moves from
    // index 6 to 7; the selection still holds it, so it follows the items, not their indices.
    MakeFile(folder.Path() + L"c.txt");
    form.Refresh1Click();
    ASSERT_TRUE(form.ShellListView1.WaitLoaded(20000));
    EXPECT_EQ(form.ShellListView1.ItemCount(), 9);
    paths = form.ShellListView1.SelectedPaths();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], folder.Path() + L"A10");
    EXPECT_EQ(paths[1], folder.Path() + L"file10.txt");

    // Going up shows the parent with this folder among its items, and the box follows.
    ASSERT_TRUE(form.ShellListView1.GoUp());
    ASSERT_TRUE(form.ShellListView1.WaitLoaded(20000));
    // The parent ends at the backslash before the trailing one: the search starts at size() - 2,
    // so "C:\tmp\x1\" gives "C:\tmp\".
    std::wstring parent = folder.Path().substr(0, folder.Path().find_last_of(L'\\', folder.Path().size() - 2) + 1);
    EXPECT_EQ(form.ShellListView1.Root(), parent);
    EXPECT_EQ(form.ShellComboBox1.Path(), parent);
}

// The shell's icon list is slow to make: the start leaves everything that needs it (the folder
// box's items, the lists' icons, the sort arrows) until its first messages, while the folder box
// already says where the browser is and can be used.
TEST_F(MainWindowTest, StartLeavesTheShellIconsUntilAfterTheFirstPaint) {
    // The form is built here and only Create is run, with no message pumped, so the work left for
    // the first messages has not happened yet when the checks below run.
    form_ = std::make_unique<ui::Owned<TFormMain>>(DravikResources());
    TFormMain& form = *form_;
    ASSERT_TRUE(form.Create());
    HWND box = form.ShellComboBox1.Handle();
    std::wstring start = form.ShellListView1.Root();
    EXPECT_EQ(SendMessageW(box, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageW(box, CBEM_GETIMAGELIST, 0, 0), 0);
    EXPECT_EQ(ListView_GetImageList(form.ShellListView1.Handle(), LVSIL_SMALL), nullptr);
    EXPECT_EQ(ListView_GetImageList(form.ListView1.Handle(), LVSIL_SMALL), nullptr);
    EXPECT_EQ(form.ShellComboBox1.Path(), start);
    // An empty root stands for the computer, for which the box's edit shows "My Computer" instead
    // of a path.
    EXPECT_EQ(form.ShellComboBox1.EditText(), start.empty() ? L"My Computer" : start);

    // Waiting and pumping let the first messages run, after which the box holds at least the
    // computer and one more item and every image list is set.
    ASSERT_TRUE(form.ShellListView1.WaitLoaded(kWaitMs));
    ASSERT_TRUE(PumpUntil([&] { return SendMessageW(box, CB_GETCOUNT, 0, 0) >= 2; }));
    EXPECT_NE(SendMessageW(box, CBEM_GETIMAGELIST, 0, 0), 0);
    EXPECT_NE(ListView_GetImageList(form.ShellListView1.Handle(), LVSIL_SMALL), nullptr);
    EXPECT_NE(ListView_GetImageList(form.ListView1.Handle(), LVSIL_SMALL), nullptr);
    EXPECT_GT(ArrowDownImage, 0);
    EXPECT_EQ(form.ShellComboBox1.Path(), start);
    // Item 0 of the box is the computer, whose path is empty.
    EXPECT_EQ(form.ShellComboBox1.ItemPath(0), L"");

    // Asked for sooner, the items are made at once: a folder picked before the first paint.
    form_.reset();
    form_ = std::make_unique<ui::Owned<TFormMain>>(DravikResources());
    TFormMain& again = *form_;
    ASSERT_TRUE(again.Create());
    // Asked for before any message is pumped, the box already has its items: asking makes them on
    // the spot.
    ASSERT_GE(again.ShellComboBox1.ItemCount(), 2);
    again.ShellComboBox1.PickItem(0);
    EXPECT_EQ(again.ShellListView1.Root(), L"");
    EXPECT_EQ(again.ShellComboBox1.Path(), L"");
    ASSERT_TRUE(again.ShellListView1.WaitLoaded(kWaitMs));
}

TEST_F(MainWindowTest, DoubleClickOpensArchivesInDravikAndEntersFolders) {
    TFormMain& form = MakeForm();
    TempFolder folder;
    ASSERT_TRUE(CreateDirectoryW((folder.Path() + L"Sub").c_str(), nullptr));
    MakeFile(folder.Path() + L"backup.UhA");
    MakeFile(folder.Path() + L"notes.txt");
    Browse(form, folder.Path());
    ASSERT_EQ(form.ShellListView1.ItemCount(), 3);

    struct Case {
        int item;
        bool navigates;
    };
    // Sub, backup.UhA, notes.txt
    for (Case c : {Case{1, false}, Case{0, true}, Case{1, false}, Case{2, true}}) {
        form.ShellListView1.SelectAll(false);
        form.ShellListView1.SelectItem(c.item, true);
        form.ShellListView1Enter();
        EXPECT_EQ(form.ShellListView1.AutoNavigate(), c.navigates) << c.item;
    }
    // Nothing selected: the binding stays as it was.
    form.ShellListView1.SelectAll(false);
    form.ShellListView1Enter();
    EXPECT_TRUE(form.ShellListView1.AutoNavigate());

    // With navigation on, a double click on the folder enters it.
    form.ShellListView1.SelectItem(0, true);
    form.ShellListView1Enter();
    RECT item{};
    ListView_GetItemRect(form.ShellListView1.Handle(), 0, &item, LVIR_LABEL);
    // The notification the list would send its parent on a double click, sent to the form with the
    // list's control ID so the form's own handler runs.
    NMITEMACTIVATE activate{};
    activate.hdr.hwndFrom = form.ShellListView1.Handle();
    activate.hdr.idFrom = IDC_SHELLLISTVIEW1;
    activate.hdr.code = NM_DBLCLK;
    activate.iItem = 0;
    SendMessageW(form.Handle(), WM_NOTIFY, IDC_SHELLLISTVIEW1, reinterpret_cast<LPARAM>(&activate));
    ASSERT_TRUE(form.ShellListView1.WaitLoaded(20000));
    EXPECT_EQ(form.ShellListView1.Root(), folder.Path() + L"Sub\\");
}

TEST_F(MainWindowTest, RenameInPlace) {
    TFormMain& form = MakeForm();
    TempFolder folder;
    MakeFile(folder.Path() + L"old.txt");
    MakeFile(folder.Path() + L"taken.txt");
    Browse(form, folder.Path());
    ASSERT_EQ(form.ShellListView1.Item(0).name, L"old.txt");
    // Fakes the end of an in-place edit. The handler's result is the answer the list view acts on:
    // TRUE keeps the new label, FALSE keeps the old one.
    auto rename = [&](int index, const wchar_t* name) {
        NMLVDISPINFOW edit{};
        edit.hdr.hwndFrom = form.ShellListView1.Handle();
        edit.hdr.idFrom = IDC_SHELLLISTVIEW1;
        edit.hdr.code = LVN_ENDLABELEDITW;
        edit.item.iItem = index;
        edit.item.pszText = const_cast<wchar_t*>(name);
        return SendMessageW(form.Handle(), WM_NOTIFY, IDC_SHELLLISTVIEW1, reinterpret_cast<LPARAM>(&edit));
    };
    EXPECT_EQ(rename(0, L"new.txt"), TRUE);
    EXPECT_EQ(form.ShellListView1.Item(0).name, L"new.txt");
    EXPECT_NE(GetFileAttributesW((folder.Path() + L"new.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW((folder.Path() + L"old.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(modals_.Shown().empty());

    // A name that exists or that Windows refuses: nothing changes and the user is told.
    for (const wchar_t* bad : {L"taken.txt", L"a:b.txt", L""}) {
        modals_.Clear();
        EXPECT_EQ(rename(0, bad), FALSE) << bad;
        EXPECT_EQ(form.ShellListView1.Item(0).name, L"new.txt");
        ASSERT_EQ(modals_.Shown().size(), 1u) << bad;
        EXPECT_EQ(modals_.Shown()[0].kind, ModalKind::ErrorBox);
    }
    // Leaving the edit (no text) renames nothing and says nothing.
    modals_.Clear();
    // A null pszText is what the list view sends when the edit is abandoned, so no rename is tried
    // and nothing is reported.
    EXPECT_EQ(rename(0, nullptr), FALSE);
    EXPECT_TRUE(modals_.Shown().empty());
}

TEST_F(MainWindowTest, TypingAPathInTheFolderBox) {
    TFormMain& form = MakeForm();
    TempFolder folder;
    ASSERT_TRUE(CreateDirectoryW((folder.Path() + L"Target").c_str(), nullptr));
    MakeFile(folder.Path() + L"Target\\one.txt");
    std::wstring start = form.ShellListView1.Root();

    // Not a folder: ignored without a message.
    form.ShellComboBox1.SetEditText(folder.Path() + L"Missing");
    wchar_t enter = VK_RETURN;
    form.ShellComboBox1KeyPress(enter);
    EXPECT_EQ(form.ShellListView1.Root(), start);
    EXPECT_TRUE(modals_.Shown().empty());

    // A folder without its trailing backslash, entered with the Enter key in the box's edit.
    std::wstring target = folder.Path() + L"Target";
    form.ShellComboBox1.SetEditText(target);
    HWND edit = form.ShellComboBox1.Edit();
    // Key-down and character are both sent, as a real key press would bring them, then the queue
    // is drained so anything the handling posted runs before the wait.
    SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
    SendMessageW(edit, WM_CHAR, VK_RETURN, 0);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
    ASSERT_TRUE(form.ShellListView1.WaitLoaded(20000));
    // The folder was typed without its trailing backslash; root and box both get it added.
    EXPECT_EQ(form.ShellListView1.Root(), target + L"\\");
    EXPECT_EQ(form.ShellComboBox1.Path(), target + L"\\");
    ASSERT_EQ(form.ShellListView1.ItemCount(), 1);
    EXPECT_EQ(form.ShellListView1.Item(0).name, L"one.txt");

    // The drop-down holds the computer, the drives and the folder's ancestors; picking one shows it.
    ASSERT_GE(form.ShellComboBox1.ItemCount(), 3);
    EXPECT_EQ(form.ShellComboBox1.ItemPath(0), L"");
    // The loop keeps the last item whose path equals the temporary folder.
    int parentItem = -1;
    for (int i = 0; i < form.ShellComboBox1.ItemCount(); ++i)
        if (form.ShellComboBox1.ItemPath(i) == folder.Path())
            parentItem = i;
    ASSERT_GE(parentItem, 0);
    form.ShellComboBox1.PickItem(parentItem);
    ASSERT_TRUE(form.ShellListView1.WaitLoaded(20000));
    EXPECT_EQ(form.ShellListView1.Root(), folder.Path());
    form.ShellComboBox1.PickItem(0);
    ASSERT_TRUE(form.ShellListView1.WaitLoaded(20000));
    // The empty root lists the drives, so the first item is a drive.
    EXPECT_EQ(form.ShellListView1.Root(), L"");
    ASSERT_GE(form.ShellListView1.ItemCount(), 1);
    EXPECT_TRUE(form.ShellListView1.Item(0).drive);
    EXPECT_EQ(form.ShellComboBox1.Path(), L"");
}

// Keys pressed in the address box's edit reach the edit before the window's shortcuts: Ctrl+A
// selects its text instead of opening the Open dialog. Elsewhere the shortcuts still work, and a
// shortcut that is no editing key works from the edit too.
TEST_F(MainWindowTest, TheAddressBoxKeepsItsEditingKeysFromTheShortcuts) {
    TFormMain& form = MakeForm();
    const std::wstring text = L"C:\\some folder";
    form.ShellComboBox1.SetEditText(text);
    HWND edit = form.ShellComboBox1.Edit();
    ASSERT_TRUE(edit);
    // The caret sits at 3 with nothing selected, so a selection of the whole text can only come
    // from Ctrl+A.
    SendMessageW(edit, EM_SETSEL, 3, 3);
    // The main loop's step for one key press with Ctrl held (the thread's keyboard state says so).
    BYTE keys[256] = {};
    ASSERT_TRUE(GetKeyboardState(keys));
    BYTE held[256];
    std::copy(std::begin(keys), std::end(keys), std::begin(held));
    held[VK_CONTROL] = held[VK_LCONTROL] = 0x80;
    SetKeyboardState(held);
    // The main loop's order: TranslateShortcut sees the message first, and only when it declines
    // is the message translated and dispatched to its window.
    auto press = [&](HWND target, UINT key) {
        MSG message{target, WM_KEYDOWN, key, 0, GetTickCount(), {}};
        bool shortcut = form.TranslateShortcut(&message);
        if (!shortcut) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        return shortcut;
    };
    press(edit, 'A');
    // Start at 1 and end at 0 are no selection EM_GETSEL could leave unchanged, so the checks
    // below fail unless the edit answered.
    DWORD start = 1, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // In the browser Ctrl+A is a shortcut and opens the Open dialog, the one box the test expects.
    bool ctrlAInList = press(form.ShellListView1.Handle(), 'A');
    // Ctrl+5 is no editing key, so the shortcut takes it even from the edit.
    bool ctrl5InEdit = press(edit, '5');
    SetKeyboardState(keys);

    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, static_cast<DWORD>(text.size()));
    EXPECT_EQ(form.ShellComboBox1.EditText(), text);
    EXPECT_TRUE(ctrlAInList);
    EXPECT_TRUE(ctrl5InEdit);
    ASSERT_EQ(modals_.Shown().size(), 1u); // the Open dialog, from the list alone
    EXPECT_EQ(modals_.Shown()[0].kind, ModalKind::OpenDialog);
}

TEST_F(MainWindowTest, ViewStyleAndSelectionCommands) {
    TFormMain& form = MakeForm();
    TempFolder folder;
    for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt"})
        MakeFile(folder.Path() + name);
    Browse(form, folder.Path());
    // Button 8 switches between the simple and the details view, setting both lists' view and
    // checking the menus to match; a second click switches back.
    form.ToolButton8Click();
    EXPECT_TRUE(form.MenuItemChecked(IDM_SIMPLE1));
    EXPECT_TRUE(form.MenuItemChecked(IDM_SIMPLELIST));
    EXPECT_FALSE(form.MenuItemChecked(IDM_DETAILS1));
    EXPECT_EQ(form.ShellListView1.Send(LVM_GETVIEW), LV_VIEW_LIST);
    EXPECT_EQ(form.ListView1.Send(LVM_GETVIEW), LV_VIEW_LIST);
    form.ToolButton8Click();
    EXPECT_TRUE(form.MenuItemChecked(IDM_DETAILS1));
    EXPECT_EQ(form.ShellListView1.Send(LVM_GETVIEW), LV_VIEW_DETAILS);

    // The popup's items are enabled each time it opens: "Add Selected" only while something is
    // selected.
    form.PopupMenu1Popup();
    EXPECT_FALSE(form.MenuItemEnabled(form.PopupMenu1, IDM_MNUADDSELECTED));
    SendMessageW(form.Handle(), WM_COMMAND, IDM_SELECTALL1, 0);
    EXPECT_EQ(form.ShellListView1.SelectedCount(), 3);
    form.PopupMenu1Popup();
    EXPECT_TRUE(form.MenuItemEnabled(form.PopupMenu1, IDM_MNUADDSELECTED));
    SendMessageW(form.Handle(), WM_COMMAND, IDM_DESELECTALL2, 0);
    EXPECT_EQ(form.ShellListView1.SelectedCount(), 0);
}

TEST_F(MainWindowTest, SettingsFirstRunCloseAndMaximisedClose) {
    {
        TFormMain& form = MakeForm();
        EXPECT_EQ(form.Width(), 800);
        EXPECT_EQ(form.Height(), 576);
        EXPECT_FALSE(SimpleView);
        form.Show();
        form.SetLeft(40);
        form.SetTop(30);
        // Set just before closing, so the value written on close can only come from the close.
        SimpleView = true;
        SendMessageW(form.Handle(), WM_CLOSE, 0, 0);
        // WM_CLOSE destroys the window and writes its settings.
        EXPECT_FALSE(IsWindow(form.Handle()));
    }
    EXPECT_EQ(ReadSetting(L"ListViewStyle"), L"Simple");
    EXPECT_EQ(ReadSetting(L"MainFormWidth"), L"800");
    EXPECT_EQ(ReadSetting(L"MainFormHeight"), L"576");
    EXPECT_EQ(ReadSetting(L"MainFormLeft"), L"40");
    EXPECT_EQ(ReadSetting(L"MainFormTop"), L"30");
    // Not maximised is stored as "0"; maximised is stored as "-1", as the second close shows.
    EXPECT_EQ(ReadSetting(L"MainFormaMax"), L"0");

    // The next start takes the stored size and style; closing it maximised keeps the size.
    form_.reset();
    DrainQuit();
    SimpleView = false;
    // Only the width and the style are rewritten; the height keeps the stored 576.
    WriteSetting(L"MainFormWidth", L"700");
    WriteSetting(L"ListViewStyle", L"Details");
    TFormMain& again = MakeForm();
    EXPECT_EQ(again.Width(), 700);
    EXPECT_EQ(again.Height(), 576);
    EXPECT_FALSE(SimpleView);
    again.Show();
    ShowWindow(again.Handle(), SW_MAXIMIZE);
    ASSERT_TRUE(again.Maximized());
    SendMessageW(again.Handle(), WM_CLOSE, 0, 0);
    // Closed maximised, the window keeps the width of its restored frame, 700, and not its
    // maximised size.
    EXPECT_EQ(ReadSetting(L"MainFormaMax"), L"-1");
    EXPECT_EQ(ReadSetting(L"MainFormWidth"), L"700");
    EXPECT_EQ(ReadSetting(L"ListViewStyle"), L"Details");

    form_.reset();
    DrainQuit();
    // The stored "-1" opens the third window maximised while its restored width stays 700.
    TFormMain& third = MakeForm();
    EXPECT_TRUE(third.Maximized());
    EXPECT_EQ(third.Width(), 700);
}

TEST_F(MainWindowTest, ABadStoredValueIsShownAndTheWindowStillOpens) {
    WriteSetting(L"MainFormHeight", L"500");
    // Height is read before width, so 500 applies; "wide" is no number, one error box is shown and
    // the rest of the reading, the maximised flag included, is skipped.
    WriteSetting(L"MainFormWidth", L"wide");
    WriteSetting(L"MainFormaMax", L"-1");
    TFormMain& form = MakeForm();
    ASSERT_NE(form.Handle(), nullptr);
    ASSERT_EQ(modals_.Shown().size(), 1u);
    EXPECT_EQ(modals_.Shown()[0].kind, ModalKind::ApplicationError);
    // The values before the bad one apply; the rest of the loading is skipped.
    EXPECT_EQ(form.Height(), 500);
    EXPECT_EQ(form.Width(), 800);
    EXPECT_FALSE(form.Maximized());
    // The status panel is still set, so the error cut short only the reading of the settings.
    EXPECT_EQ(form.StatusBar1.PanelText(2), L"Using : UHARC 0.4 beta");
}

TEST_F(MainWindowTest, ExitSavesNothing) {
    TFormMain& form = MakeForm();
    form.Show();
    SimpleView = true;
    // Exit marks the request and posts WM_QUIT; removing it here keeps it from ending later
    // message loops.
    SendMessageW(form.Handle(), WM_COMMAND, IDM_EXIT1, 0);
    EXPECT_TRUE(form.ExitRequested());
    MSG message;
    EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    // After the window is gone every key still reads empty: exiting wrote none of them.
    form.Destroy();
    for (const wchar_t* name :
         {L"ListViewStyle", L"MainFormWidth", L"MainFormHeight", L"MainFormTop", L"MainFormLeft", L"MainFormaMax"})
        EXPECT_EQ(ReadSetting(name), L"") << name;
}

TEST_F(MainWindowTest, RecentItemsFromTheSettings) {
    // Two stored files show slots 1 and 2 and leave slot 3 hidden.
    WriteSetting(L"NumberFilesUHA", L"2");
    WriteSetting(L"Recent1", L"C:\\Saves\\first.uha");
    WriteSetting(L"Recent2", L"C:\\Saves\\backup.uha");
    TFormMain& form = MakeForm();
    EXPECT_TRUE(form.RecentItemVisible(1));
    EXPECT_TRUE(form.RecentItemVisible(2));
    EXPECT_FALSE(form.RecentItemVisible(3));
    // The caption is the slot number, a dot and the file name without its folder.
    EXPECT_EQ(ui::FlatMenu::ItemText(form.MainMenu1, IDM_N21), L"2. backup.uha");
    // They come after the separator, in slot order, at the end of the File menu.
    HMENU file = GetSubMenu(form.MainMenu1, 0);
    int count = GetMenuItemCount(file);
    EXPECT_EQ(GetMenuItemID(file, count - 2), static_cast<UINT>(IDM_N11));
    EXPECT_EQ(GetMenuItemID(file, count - 1), static_cast<UINT>(IDM_N21));
    // Clearing removes both items from the File menu, two fewer items, and stores a count of "0".
    SendMessageW(form.Handle(), WM_COMMAND, IDM_CLEANRECENTLIST1, 0);
    EXPECT_FALSE(form.RecentItemVisible(1));
    EXPECT_FALSE(form.RecentItemVisible(2));
    EXPECT_EQ(GetMenuItemCount(file), count - 2);
    EXPECT_EQ(ReadSetting(L"NumberFilesUHA"), L"0");
}

TEST_F(MainWindowTest, OptionsDialogFollowsTheOpenArchive) {
    // One dialog object is created for each case and its window destroyed at the end of the loop.
    TFormOptions options(DravikResources());
    struct Case {
        bool archiveOpen;
        bool simple;
    };
    for (Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        CurrentOpenUHAFile = c.archiveOpen ? L"C:\\a.uha" : L"";
        SimpleView = c.simple;
        ASSERT_TRUE(options.CreateModeless(nullptr));
        EXPECT_EQ(options.Text(), L"Options");
        EXPECT_EQ(options.RadioButton1.Checked(), c.simple);
        EXPECT_EQ(options.RadioButton2.Checked(), !c.simple);
        // While an archive is open the style cannot change: both radio buttons are disabled and
        // the hint says why.
        EXPECT_EQ(options.RadioButton1.Enabled(), !c.archiveOpen);
        EXPECT_EQ(options.RadioButton2.Enabled(), !c.archiveOpen);
        EXPECT_EQ(options.GroupBox1Hint.Text(),
                  c.archiveOpen ? L"Cannot Change Style While an Archive is Opened!" : L"");
        // The tip the group's area really shows.
        wchar_t shown[128] = L"?";
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        tool.hwnd = options.Handle();
        tool.uId = 1;
        tool.lpszText = shown;
        SendMessageW(options.GroupBox1Hint.Tooltip(), TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&tool));
        EXPECT_EQ(std::wstring(shown), options.GroupBox1Hint.Text());
        // OK keeps the style when nothing could change; Cancel never changes it.
        options.Button1Click();
        EXPECT_EQ(SimpleView, c.simple);
        DestroyWindow(options.Handle());
    }

    CurrentOpenUHAFile.clear();
    SimpleView = false;
    ASSERT_TRUE(options.CreateModeless(nullptr));
    // Radio 1 clicked then Cancel: SimpleView stays false and the dialog is hidden, not destroyed.
    SendMessageW(options.RadioButton1.Handle(), BM_CLICK, 0, 0);
    SendMessageW(options.Handle(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_FALSE(SimpleView);
    EXPECT_FALSE(options.Visible());
    // FormShow prepares the hidden dialog again, so the same window can be used for the OK case.
    options.FormShow();
    SendMessageW(options.RadioButton1.Handle(), BM_CLICK, 0, 0);
    SendMessageW(options.Handle(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_TRUE(SimpleView);
    DestroyWindow(options.Handle());
}

TEST_F(MainWindowTest, OptionsGroupBoxIsPaintedAsItsPage) {
    // The themed controls object lives to the end of the test, while the dialog is created and
    // painted.
    DravikControls controls; // the themed tab page of Dravik's own controls
    TFormOptions options(DravikResources());
    ASSERT_TRUE(options.CreateModeless(nullptr));
    ShowWindow(options.Handle(), SW_SHOWNORMAL);
    // The screenshot is taken only after painting has settled, so the pixels are the final ones.
    ASSERT_TRUE(SettlePainting(options.Handle()));
    ScreenShot shot = ScreenShot::OfClient(options.Handle());
    shot.SaveIfAsked(L"options");
    // A point in a control's client coordinates is mapped into the dialog's, where the
    // screenshot's pixels are.
    auto at = [&](HWND control, int x, int y) {
        POINT point{x, y};
        MapWindowPoints(control, options.Handle(), &point, 1);
        return shot.Pixel(point.x, point.y);
    };
    RECT group = options.GroupBox1.ClientRect();
    RECT tab = options.PageControl1.ClientRect();
    // The reference colour is the tab page's own, 8 pixels in from its lower right corner, below
    // the group box.
    COLORREF page = at(options.PageControl1.Handle(), tab.right - 8, tab.bottom - 8); // below the group
    // Inside the frame, above it beside the caption, and behind a radio button's text.
    EXPECT_EQ(at(options.GroupBox1.Handle(), group.right - 12, group.bottom - 10), page);
    // One pixel from the top, beside the caption and above the frame line, the page must still
    // show through.
    EXPECT_EQ(at(options.GroupBox1.Handle(), group.right - 12, 1), page);
    RECT radio = options.RadioButton1.ClientRect();
    EXPECT_EQ(at(options.RadioButton1.Handle(), radio.right - 2, 1), page);
    DestroyWindow(options.Handle());
}

TEST_F(MainWindowTest, AboutBoxTexts) {
    TFormAbout about(DravikResources());
    ASSERT_TRUE(about.CreateModeless(nullptr));
    EXPECT_EQ(about.Text(), L"About Dravik");
    EXPECT_EQ(about.Label1.Text(), kDravikTitle);
    RECT client = about.ClientRect();
    // The height is exactly 361; the width may only grow past 361.
    EXPECT_GE(client.right, 361); // wider only where the links need it
    EXPECT_EQ(client.bottom, 361);
    // rfind with a start of 0 can only match at the beginning, so this tests that the text starts
    // with the prefix.
    EXPECT_EQ(about.Label4.Text().rfind(L"http://", 0), 0u);
    EXPECT_EQ(about.Label5.Text().rfind(L"http://", 0), 0u);
    EXPECT_NE(about.Label14.Text().find(L'@'), std::wstring::npos);
    EXPECT_NE(about.Label6.Text().find(L'@'), std::wstring::npos);
    EXPECT_NE(about.Image1.Send(STM_GETIMAGE, IMAGE_BITMAP), 0);

    // Each link shows its whole text inside the Internet group, clear of the other column.
    auto placeOf = [&](HWND control) {
        RECT rect{};
        GetWindowRect(control, &rect);
        MapWindowPoints(nullptr, about.Handle(), reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    };
    RECT group = placeOf(GetDlgItem(about.Handle(), IDC_GROUPINTERNET));
    RECT mailIcon = placeOf(GetDlgItem(about.Handle(), IDC_ICONMAIL));
    for (ui::Window* label : {&about.Label4, &about.Label5, &about.Label14, &about.Label6}) {
        std::wstring text = label->Text();
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        RECT place = placeOf(label->Handle());
        // Each label is at least as wide as its text, so nothing is cut.
        EXPECT_GE(place.right - place.left, TextWidth(label->Handle(), text));
        EXPECT_GT(place.left, group.left);
        EXPECT_LT(place.right, group.right);
        // Labels 4 and 5 stand left of the mail icon, labels 14 and 6 right of it.
        if (label == &about.Label4 || label == &about.Label5)
            EXPECT_LT(place.right, mailIcon.left);
        else
            EXPECT_GT(place.left, mailIcon.right);
    }
    DestroyWindow(about.Handle());
}

// The item count follows the browser whenever it reads its folder: a new folder, a refresh, the
// refresh after a job; not only at the next tick of the status timer, which is stopped here.
TEST_F(MainWindowTest, StatusCountFollowsEveryReadingOfTheBrowser) {
    TFormMain& form = MakeForm();
    // With the timer stopped, only the browser's own reading can update the panels.
    form.TimerDebugInfo.SetEnabled(false);
    TempFolder folder;
    for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt"})
        MakeFile(folder.Path() + name);
    Browse(form, folder.Path());
    EXPECT_EQ(form.StatusBar1.PanelText(1), L"Items : 3");
    EXPECT_EQ(form.StatusBar1.PanelText(0), folder.Path());

    MakeFile(folder.Path() + L"d.txt");
    form.Refresh1Click();
    ASSERT_TRUE(form.ShellListView1.WaitLoaded(20000));
    EXPECT_EQ(form.StatusBar1.PanelText(1), L"Items : 4");

    // What a job leaves behind (an archive made by "Add Selected").
    MakeFile(folder.Path() + L"a.uha");
    // Called through the TJobHost base class, the way a finished job refreshes the browser.
    static_cast<TJobHost&>(form).RefreshAfterJob();
    ASSERT_TRUE(form.ShellListView1.WaitLoaded(20000));
    EXPECT_EQ(form.StatusBar1.PanelText(1), L"Items : 5");
    EXPECT_EQ(form.StatusBar1.PanelText(0), folder.Path());
}

// The main window cannot be made so small that the tool bar or the status bar's folder panel is
// cut: the frame stops at the size that shows them, and the design size stays allowed.
TEST_F(MainWindowTest, TheWindowKeepsRoomForTheToolBarAndTheStatusBar) {
    TFormMain& form = MakeForm();
    form.Show();
    MINMAXINFO limits{};
    // The message is sent directly, with limits zeroed, to read the smallest frame the window
    // allows.
    SendMessageW(form.Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_GT(limits.ptMinTrackSize.x, GetSystemMetrics(SM_CXMINTRACK));
    EXPECT_LE(limits.ptMinTrackSize.x, 800);
    EXPECT_LE(limits.ptMinTrackSize.y, 576);

    auto expectWhole = [&](const char* state) {
        // Every shown button lies inside the tool bar's band, which lies inside the window.
        RECT cool = form.CoolBar1.ClientRect();
        int buttons = static_cast<int>(form.ToolBar1.Send(TB_BUTTONCOUNT));
        for (int i = 0; i < buttons; ++i) {
            RECT button{};
            // A hidden button either fails TB_GETITEMRECT or has an empty rectangle and is
            // skipped.
            if (!form.ToolBar1.Send(TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&button)) ||
                button.right <= button.left)
                continue; // hidden
            // The button's rectangle is moved into the cool bar's coordinates, where the band's
            // right edge is.
            MapWindowPoints(form.ToolBar1.Handle(), form.CoolBar1.Handle(), reinterpret_cast<POINT*>(&button), 2);
            EXPECT_LE(button.right, cool.right) << state << ": button " << i;
        }
        // The folder panel keeps room beside the three fixed ones, which stay whole.
        RECT panel{};
        // Panel 0, the folder, keeps at least 100 pixels; panel 3, the last, keeps at least 140
        // and ends inside the bar.
        form.StatusBar1.Send(SB_GETRECT, 0, reinterpret_cast<LPARAM>(&panel));
        EXPECT_GE(panel.right - panel.left, 100) << state;
        RECT last{};
        form.StatusBar1.Send(SB_GETRECT, 3, reinterpret_cast<LPARAM>(&last));
        EXPECT_LE(last.right, form.StatusBar1.ClientRect().right) << state;
        EXPECT_GE(last.right - last.left, 140) << state;
    };
    expectWhole("design size");
    // As a user dragging the frame would: the system asks the window for its limits.
    SetWindowPos(form.Handle(), nullptr, 0, 0, 240, 160, SWP_NOMOVE | SWP_NOZORDER);
    RECT frame = form.WindowRect();
    EXPECT_GE(frame.right - frame.left, limits.ptMinTrackSize.x);
    EXPECT_GE(frame.bottom - frame.top, limits.ptMinTrackSize.y);
    expectWhole("smallest");
    // The browser keeps more than 50 pixels of height at the smallest size.
    EXPECT_GT(form.ShellListView1.WindowRect().bottom - form.ShellListView1.WindowRect().top, 50);
    SaveWindowShot(form.Handle(), L"main-window-smallest.bmp");
}

// "UHARC Manual" opens the archiver's manual with the program the system has for it and, when
// there is none (as under Wine), in Notepad, the manual being plain text; a missing manual is
// said so. The manual is looked for beside the running program: the test program here.
TEST_F(MainWindowTest, TheManualOpensInNotepadWhenNoProgramIsRegisteredForIt) {
    // With the manual deleted, one error box is expected, naming the manual's full path.
    TFormMain& form = MakeForm();
    std::wstring manual = TestDir() + L"UHARC.DOC";
    DeleteFileW(manual.c_str());
    form.UharcHelp1Click();
    EXPECT_EQ(modals_.Shown().size(), 1u);
    for (const ModalRequest& shown : modals_.Shown()) {
        EXPECT_EQ(shown.kind, ModalKind::ErrorBox);
        EXPECT_NE(shown.text.find(manual), std::wstring::npos);
    }
    modals_.Clear();

    // A system with a program registered for .DOC would open the manual there instead of in the
    // text editor, so the test is skipped.
    wchar_t program[MAX_PATH] = L"";
    DWORD length = MAX_PATH;
    if (SUCCEEDED(
            AssocQueryStringW(ASSOCF_INIT_IGNOREUNKNOWN, ASSOCSTR_EXECUTABLE, L".DOC", nullptr, program, &length)))
        GTEST_SKIP() << "this system has a program for .DOC files";
    ASSERT_TRUE(CopyFileW(SourcePath(L"resources/UHARC.DOC").c_str(), manual.c_str(), FALSE));
    struct Found {
        HWND window = nullptr;
    } found;
    // Finds a visible top-level window whose title names the manual; the callback returns FALSE to
    // stop at the first one.
    auto notepadOnTheManual = [&] {
        found.window = nullptr;
        EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                if (!IsWindowVisible(window) || ui::WindowText(window).find(L"UHARC.DOC") == std::wstring::npos)
                    return TRUE;
                reinterpret_cast<Found*>(data)->window = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found.window != nullptr;
    };
    // A window already on the manual would let the search below succeed without the click.
    ASSERT_FALSE(notepadOnTheManual()) << "a window on the manual is open before the test";
    form.UharcHelp1Click();
    DWORD start = GetTickCount();
    // The editor starts as another process, so its window is polled for up to 20 seconds.
    while (!notepadOnTheManual() && GetTickCount() - start < 20000)
        Sleep(100);
    // The manual exists now, so any box shown is a failure.
    for (const ModalRequest& shown : modals_.Shown())
        ADD_FAILURE() << "a box: " << testing::PrintToString(shown.text);
    ASSERT_NE(found.window, nullptr) << "the manual was not opened";
    // It shows the manual's text, and goes when closed.
    HWND edit = FindWindowExW(found.window, nullptr, L"Edit", nullptr);
    ASSERT_NE(edit, nullptr);
    // Asked of the other process's edit itself: GetWindowText would not ask it.
    std::wstring shown;
    // Retried for up to 10 seconds until text arrives; each send gives up after 2 seconds or at
    // once if the editor hangs.
    for (start = GetTickCount(); shown.empty() && GetTickCount() - start < 10000; Sleep(100)) {
        DWORD_PTR length = 0;
        SendMessageTimeoutW(edit, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length);
        // One more character than the length, for the terminator WM_GETTEXT writes; resizing to
        // the copied count drops it.
        shown.assign(length + 1, L'\0');
        DWORD_PTR copied = 0;
        SendMessageTimeoutW(edit, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(shown.data()), SMTO_ABORTIFHUNG,
                            2000, &copied);
        shown.resize(copied);
    }
    EXPECT_NE(shown.find(L"UHARC"), std::wstring::npos);
    EXPECT_GT(shown.size(), 1000u);
    DWORD process = 0;
    GetWindowThreadProcessId(found.window, &process);
    // The process handle is taken before the close, so the wait below can end only when that
    // process has exited.
    HANDLE notepad = OpenProcess(SYNCHRONIZE, FALSE, process);
    PostMessageW(found.window, WM_CLOSE, 0, 0);
    if (notepad) {
        EXPECT_EQ(WaitForSingleObject(notepad, 10000), WAIT_OBJECT_0);
        CloseHandle(notepad);
    }
    // The copied manual is removed so the next run starts without it.
    DeleteFileW(manual.c_str());
}

} // namespace
