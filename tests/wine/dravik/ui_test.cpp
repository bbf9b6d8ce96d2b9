/*
 * Tests four of the program's window controls (a folder tree, a progress gauge, a tray icon and an
 * owner-drawn menu painter) inside a Host, a top-level window that is created without WS_VISIBLE
 * and destroyed when the test ends. Each test builds its control under that window, drives it
 * through the control's own methods or by handing messages straight to its handler, and then
 * checks the state read back. The gauge and menu tests also paint into a memory bitmap and sample
 * its pixels. No state is shared between tests.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "ui/XPTheme_win.h"
#include "ui/FlatMenu_win.h"
#include "ui/ProgressBar3D_win.h"
#include "ui/ShellTreeView_win.h"
#include "ui/TrayIcon_win.h"
#include "wine/support/WineTest.h"

using namespace winetest;

namespace {

// A plain hidden top-level window to hold the controls under test.
class Host {
public:
    Host() {
        // The theme is initialised before the host window and any control under it are created.
        InitXPTheme();
        window_ = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    }
    ~Host() { DestroyWindow(window_); }
    HWND Handle() const { return window_; }

private:
    HWND window_;
};

TEST(ShellTreeView, NavigatesToAFolderAndListsFoldersOnly) {
    Host host;
    TempFolder folder;
    // With these names, the expected order sub1, Sub9, Sub10 ignores letter case and compares the
    // numbers as numbers. A plain ordinal comparison would put "Sub10" before "Sub9". Deep gives
    // Sub9 a child, and file.txt checks that files are left out.
    for (const wchar_t* name : {L"Sub10", L"Sub9", L"sub1", L"Sub9\\Deep"})
        ASSERT_TRUE(CreateDirectoryW((folder.Path() + name).c_str(), nullptr));
    HANDLE file = CreateFileW((folder.Path() + L"file.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    CloseHandle(file);

    ui::ShellTreeView tree;
    ASSERT_TRUE(tree.Create(host.Handle(), 1, 0, 0, 300, 200));
    EXPECT_EQ(tree.SelectedPath(), L"");
    std::wstring deep = folder.Path() + L"Sub9\\Deep";
    ASSERT_TRUE(tree.NavigateTo(deep));
    // The selected path comes back with a trailing backslash, unlike the path that was passed in.
    EXPECT_EQ(tree.SelectedPath(), deep + L"\\");
    std::vector<std::wstring> names = tree.ChildNames(folder.Path());
    // Exactly three entries: file.txt is not listed, and Deep sits one level further down.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], L"sub1");
    EXPECT_EQ(names[1], L"Sub9");
    EXPECT_EQ(names[2], L"Sub10");

    // Another letter case finds the same folder; a missing one leaves the selection alone.
    std::wstring upper = folder.Path() + L"SUB10";
    ASSERT_TRUE(tree.NavigateTo(upper));
    EXPECT_EQ(tree.SelectedPath(), folder.Path() + L"Sub10\\");
    // Neither a missing folder nor a file path changes the selection, which stays on Sub10.
    EXPECT_FALSE(tree.NavigateTo(folder.Path() + L"Missing"));
    EXPECT_FALSE(tree.NavigateTo(folder.Path() + L"file.txt"));
    EXPECT_EQ(tree.SelectedPath(), folder.Path() + L"Sub10\\");
}

TEST(ProgressBar3D, IgnoresPositionsOutsideTheRange) {
    Host host;
    ui::ProgressBar3D gauge;
    ASSERT_TRUE(gauge.Create(host.Handle(), 2, 10, 10, 20, 120));
    gauge.SetRange(0, 100);
    struct Step {
        int position;
        int expected;
    };
    // With the range 0..100, 101 and -1 leave the position at 40. Both ends, 100 and 0, are
    // accepted, so the range includes its ends.
    for (Step step : {Step{40, 40}, Step{101, 40}, Step{-1, 40}, Step{100, 100}, Step{0, 0}}) {
        gauge.SetPosition(step.position);
        EXPECT_EQ(gauge.Position(), step.expected) << step.position;
    }
    // A smaller range pulls an outside position back to its minimum; a reversed one is refused.
    gauge.SetPosition(90);
    // Position 90 lies outside 10..50, so it drops to 10, the new minimum, rather than to 50.
    gauge.SetRange(10, 50);
    EXPECT_EQ(gauge.Position(), 10);
    // Here the minimum (60) is above the maximum (20), so the call is refused and the range stays
    // 10..50.
    gauge.SetRange(60, 20);
    EXPECT_EQ(gauge.Min(), 10);
    EXPECT_EQ(gauge.Max(), 50);

    // Drawn from the bottom: half full shows the bar colour low and the background high.
    gauge.SetColours(RGB(0, 0, 200), RGB(255, 255, 255));
    gauge.SetRange(0, 100);
    gauge.SetPosition(50);
    HDC dc = GetDC(host.Handle());
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 20, 120);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // WM_PRINTCLIENT paints the client area into the memory bitmap, so its pixels can be read
    // while the host is hidden.
    SendMessageW(gauge.Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    RECT client = gauge.ClientRect();
    // The samples are taken 3 pixels in from the bottom and from the top, at mid-width. Blue only
    // has to outweigh red, which leaves room for shading of the bar colour.
    COLORREF low = GetPixel(memory, client.right / 2, client.bottom - 3);
    COLORREF high = GetPixel(memory, client.right / 2, 3);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(host.Handle(), dc);
    EXPECT_EQ(high, RGB(255, 255, 255));
    EXPECT_GT(GetBValue(low), GetRValue(low));
}

TEST(TrayIcon, MinimiseModeHidesAndShowsTheApplicationWindow) {
    Host host;
    ShowWindow(host.Handle(), SW_SHOW);
    ui::TrayIcon tray;
    tray.SetToolTip(L"Dravik");
    tray.SetApplicationWindow(host.Handle());
    int clicks = 0;
    tray.OnDblClick = [&] { ++clicks; };
    // Turning the tray icon on hides the application window, and turning it off shows the window
    // again.
    EXPECT_TRUE(tray.SetActive(true));
    EXPECT_TRUE(tray.Active());
    EXPECT_FALSE(IsWindowVisible(host.Handle()));
    tray.SetActive(false);
    EXPECT_FALSE(tray.Active());
    EXPECT_TRUE(IsWindowVisible(host.Handle()));
}

TEST(FlatMenu, OwnerDrawnItemsKeepTheirTextsAndStates) {
    Host host;
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, 10, L"Open\tCtrl+A");
    AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(file, MF_STRING | MF_GRAYED, 11, L"Close");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"File");
    SetMenu(host.Handle(), bar);
    ui::FlatMenu painter;
    painter.Attach(bar, true);
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_STATE;
    ASSERT_TRUE(GetMenuItemInfoW(file, 11, FALSE, &info));
    // After Attach the item is owner-drawn, yet it keeps its grayed state.
    EXPECT_TRUE(info.fType & MFT_OWNERDRAW);
    EXPECT_TRUE(info.fState & MFS_GRAYED);
    // The text is read back whole, including the tab and the shortcut after it.
    EXPECT_EQ(ui::FlatMenu::ItemText(file, 10), L"Open\tCtrl+A");
    painter.SetItemText(file, 10, L"Open It");
    EXPECT_EQ(ui::FlatMenu::ItemText(file, 10), L"Open It");
    // File held three items (Open, separator, Close); inserting at position -1 makes four.
    painter.InsertItem(file, -1, 12, L"1. a.uha");
    EXPECT_EQ(GetMenuItemCount(file), 4);
    EXPECT_EQ(ui::FlatMenu::ItemText(file, 12), L"1. a.uha");

    // Measured as the painter wants: a popup item 22 high, a separator 5.
    MEASUREITEMSTRUCT measure{};
    measure.CtlType = ODT_MENU;
    measure.itemID = 10;
    info.fMask = MIIM_DATA;
    GetMenuItemInfoW(file, 10, FALSE, &info);
    // The item data is filled in as the menu system would pass it with a real WM_MEASUREITEM.
    measure.itemData = info.dwItemData;
    LRESULT result = 0;
    ASSERT_TRUE(painter.HandleMessage(host.Handle(), WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure), result));
    EXPECT_EQ(measure.itemHeight, 22u);
    EXPECT_GT(measure.itemWidth, static_cast<UINT>(ui::FlatMenu::kIconColumn));
    // A separator is drawn etched as the system's menus draw theirs: a shadow and a highlight line.
    info.fMask = MIIM_DATA;
    // The separator is fetched by position (TRUE), index 1, because it has no command id.
    GetMenuItemInfoW(file, 1, TRUE, &info);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 100, 5);
    HGDIOBJ old = SelectObject(dc, bitmap);
    DRAWITEMSTRUCT draw{};
    draw.CtlType = ODT_MENU;
    // For ODT_MENU, hwndItem carries the menu handle.
    draw.hwndItem = reinterpret_cast<HWND>(file);
    draw.hDC = dc;
    draw.rcItem = RECT{0, 0, 100, 5};
    draw.itemData = info.dwItemData;
    ASSERT_TRUE(painter.HandleMessage(host.Handle(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw), result));
    std::vector<COLORREF> column;
    // The column at x = 60 covers all 5 rows. The shadow row must be followed directly by the
    // highlight row.
    for (int y = 0; y < 5; ++y)
        column.push_back(GetPixel(dc, 60, y));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    auto shadow = std::find(column.begin(), column.end(), GetSysColor(COLOR_BTNSHADOW));
    ASSERT_NE(shadow, column.end());
    ASSERT_NE(shadow + 1, column.end());
    EXPECT_EQ(*(shadow + 1), GetSysColor(COLOR_BTNHIGHLIGHT));
    // A typed first letter picks an enabled item; the disabled "Close" is passed over.
    ASSERT_TRUE(painter.HandleMessage(host.Handle(), WM_MENUCHAR, MAKEWPARAM(L'o', MF_POPUP),
                                      reinterpret_cast<LPARAM>(file), result));
    EXPECT_EQ(result, MAKELRESULT(0, MNC_EXECUTE));
    // 'c' matches only the grayed "Close", so the painter does not handle it.
    EXPECT_FALSE(painter.HandleMessage(host.Handle(), WM_MENUCHAR, MAKEWPARAM(L'c', MF_POPUP),
                                       reinterpret_cast<LPARAM>(file), result));
    ASSERT_TRUE(
        painter.HandleMessage(host.Handle(), WM_MENUCHAR, MAKEWPARAM(L'F', 0), reinterpret_cast<LPARAM>(bar), result));
    EXPECT_EQ(result, MAKELRESULT(0, MNC_EXECUTE));
    // The menu is detached first because destroying the host window would otherwise also destroy
    // the menu that DestroyMenu frees here.
    SetMenu(host.Handle(), nullptr);
    DestroyMenu(bar);
}

} // namespace
