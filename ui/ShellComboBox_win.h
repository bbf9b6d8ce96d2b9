#pragma once

// The folder combo box: the current folder's path with its icon; its drop-down holds the
// computer, the drives and the current folder's ancestors. Picking an item or typing a path
// and Enter are handed to the owner, who links the box with a browser.
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/Window_win.h"

namespace ui {

class ShellComboBox : public Window {
public:
    bool Create(HWND parent, int id, int width);
    // Shows folder (trailing backslash optional; empty for the computer) as the selected item.
    void SetPath(const std::wstring& folder);
    // While held, SetPath only writes the edit field; the drop-down's items (an icon looked up
    // per drive) are made when released or first needed. Keeps them out of a window's first paint.
    void HoldItems();
    void ReleaseItems();
    // The file-system path of the selected folder with a trailing backslash; empty for the
    // computer or when nothing is selected.
    std::wstring Path() const;
    // The text in the edit field (what the user typed).
    std::wstring EditText() const;
    void SetEditText(const std::wstring& text) const;
    HWND Edit() const;
    int ItemCount();
    const std::wstring& ItemPath(int index);
    // Picks the item at index as if the user chose it from the drop-down.
    void PickItem(int index);

    std::function<void(const std::wstring& folder)> OnFolderPicked;
    // Enter in the edit field (the only key handed on).
    std::function<void(wchar_t key)> OnKeyPress;

    // The parent forwards WM_COMMAND and WM_NOTIFY; true when handled.
    bool HandleCommand(int code, HWND control);
    bool HandleNotify(NMHDR* header, LRESULT& result);

private:
    void AddItem(const std::wstring& path, const std::wstring& caption, int indent, int icon);
    void MakeItems();
    void EnsureItems();
    std::vector<std::wstring> paths_;
    std::wstring path_;
    bool held_ = false;
    bool stale_ = false;
    bool imagesSet_ = false;
    int selected_ = -1;
    bool filling_ = false;
};

} // namespace ui
