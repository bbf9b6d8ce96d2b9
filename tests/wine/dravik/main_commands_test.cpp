// The main window's commands in-process: the shell's own menu of a browser item.
#include <gtest/gtest.h>

#include <windows.h>

#include "core/FunzioniGenerali_win.h"
#include "mainwindow/TFormMainUnit_win.h"
#include "mainwindow/XPTheme_win.h"
#include "wine/support/ScriptedModals.h"
#include "wine/support/WineTest.h"

using namespace winetest;

namespace {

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

TEST(MainCommands, ExplorerMenuShowsTheShellsMenuOfTheFirstSelectedItem) {
    InitXPTheme();
    if (!ResourceModule() || ResourceModule() == GetModuleHandleW(nullptr))
        SetResourceModule(LoadLibraryExW((BinDir() + L"Dravik.exe").c_str(), nullptr,
                                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ScriptedModals modals;
    TempFolder folder;
    WriteBytes(folder.Path() + L"a.txt", "text");
    ui::Owned<TFormMain> form(reinterpret_cast<HINSTANCE>(ResourceModule()));
    ASSERT_TRUE(form.Create());
    form.SetVisible(true);
    form.ShellListView1.SetRoot(folder.Path());
    ASSERT_TRUE(form.ShellListView1.WaitLoaded(20000));

    // Nothing selected: nothing happens.
    g_menuItems = -1;
    UINT_PTR timer = SetTimer(nullptr, 0, 50, ReadAndEndMenu);
    form.Explorer1Click();
    EXPECT_EQ(g_menuItems, -1);

    form.ShellListView1.SelectItem(0, true);
    form.Explorer1Click();
    KillTimer(nullptr, timer);
    EXPECT_GT(g_menuItems, 0);
    EXPECT_TRUE(modals.Shown().empty());
}

} // namespace
