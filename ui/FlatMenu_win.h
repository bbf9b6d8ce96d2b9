#pragma once

// The flat menu painter: turns a menu bar and popup menus into owner-drawn menus with an
// icon column, flat selection and system colours. The owner window hands it the menu
// messages it receives.
#include <windows.h>
#include <commctrl.h>

#include <deque>
#include <string>
#include <vector>

#include "base/Scoped_win.h"

namespace ui {

class FlatMenu {
public:
    FlatMenu();
    ~FlatMenu();
    FlatMenu(const FlatMenu&) = delete;
    FlatMenu& operator=(const FlatMenu&) = delete;

    // Makes every item of menu (and of its submenus) owner-drawn; menuBar for a window's menu.
    void Attach(HMENU menu, bool menuBar);
    // The image drawn in the icon column of a command's items.
    void SetImage(UINT command, HIMAGELIST list, int index);
    // Inserts an owner-drawn item before position (-1: at the end).
    void InsertItem(HMENU menu, int position, UINT command, const std::wstring& text);
    // The caption of a command's item (the part before any tab is its text, after it the shortcut).
    static std::wstring ItemText(HMENU menu, UINT command);
    void SetItemText(HMENU menu, UINT command, const std::wstring& text);

    // The DPI of the owner's monitor: the font, the item sizes and the drawing follow it. After a
    // change the system measures every item again (the owner redraws its menu bar).
    void SetDpi(UINT dpi);

    // WM_MEASUREITEM, WM_DRAWITEM and WM_MENUCHAR of the owner; true when handled.
    bool HandleMessage(HWND owner, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // Width of the icon column at 96 DPI.
    static constexpr int kIconColumn = 24;

private:
    struct Item {
        std::wstring text;
        bool separator = false;
        bool topLevel = false;
        UINT command = 0;
        HIMAGELIST images = nullptr;
        int image = -1;
    };
    Item* MakeItem(HMENU menu, UINT position, bool topLevel);
    Item* FindItem(HMENU menu, UINT command) const;
    void Measure(MEASUREITEMSTRUCT* measure) const;
    void Draw(const DRAWITEMSTRUCT* draw) const;
    int Px(int designPixels) const;

    std::deque<Item> items_;
    std::vector<HMENU> menus_;
    UINT dpi_;
    base::ScopedFont font_;
    base::ScopedBrush background_;
};

} // namespace ui
