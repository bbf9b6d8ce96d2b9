#pragma once

// The shell folder tree: the computer, its drives and their folders (folders only), each
// level read when it is first expanded.
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/Window_win.h"

namespace ui {

class ShellTreeView : public Window {
public:
    bool Create(HWND parent, int id, int left, int top, int width, int height);
    // Takes over an existing control (a placeholder of a dialog template) in its place.
    bool Replace(HWND placeholder);

    // Expands the tree down to folder and selects it; false (selection unchanged) when the
    // folder does not exist.
    bool NavigateTo(const std::wstring& folder);
    // The selected folder with a trailing backslash; empty for the computer or no selection.
    std::wstring SelectedPath() const;
    // The folder of the item at a point of the screen, with a trailing backslash; empty when no
    // folder item lies there.
    std::wstring PathAt(POINT screenPoint) const;
    // The folders shown below folder once it has been expanded (names, in the tree's order).
    std::vector<std::wstring> ChildNames(const std::wstring& folder) const;

    std::function<void(const std::wstring& folder)> OnChange;
    // A press of the right button selects the item under the mouse first.
    bool RightClickSelects = false;

    // The parent forwards its WM_NOTIFY messages; true when this control handled it.
    bool HandleNotify(NMHDR* header, LRESULT& result);

private:
    HTREEITEM AddItem(HTREEITEM parent, const std::wstring& path, const std::wstring& caption, int icon,
                      bool mayHaveChildren);
    void Populate(HTREEITEM item);
    HTREEITEM FindChild(HTREEITEM parent, const std::wstring& name) const;
    HTREEITEM FindFolder(const std::wstring& folder) const;
    HTREEITEM ItemAt(POINT screenPoint) const;
    const std::wstring& PathOf(HTREEITEM item) const;

    HTREEITEM computer_ = nullptr;
    std::vector<std::wstring> paths_; // by the items' lParam
    std::vector<bool> populated_;
};

} // namespace ui
