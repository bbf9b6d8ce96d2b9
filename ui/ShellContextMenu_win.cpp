/*
 * Shows the shell's own context menu for one path. The path becomes an item ID list, and its
 * parent folder supplies an IContextMenu for that child. The menu fills a popup with command ids
 * from kFirstCommand upward. The id the user picks is handed back to the same menu to run.
 */
#include "ui/ShellContextMenu_win.h"

#include <shlobj.h>

#include "base/Scoped_win.h"

namespace ui {

namespace {
constexpr UINT kFirstCommand = 1;
constexpr UINT kLastCommand = 0x7FFF;
} // namespace

bool ShowShellContextMenu(HWND owner, const std::wstring& path, POINT at) {
    base::ComInitializer com;
    base::ScopedCoMemory<PIDLIST_ABSOLUTE> item;
    if (FAILED(SHParseDisplayName(path.c_str(), nullptr, item.Put(), 0, nullptr)) || !item)
        return false;
    base::ComPtr<IShellFolder> parent;
    PCUITEMID_CHILD child = nullptr;
    if (FAILED(SHBindToParent(item.Get(), IID_IShellFolder, parent.PutVoid(), &child)))
        return false;
    base::ComPtr<IContextMenu> menu;
    if (FAILED(parent->GetUIObjectOf(owner, 1, &child, IID_IContextMenu, nullptr, menu.PutVoid())) || !menu)
        return false;
    base::ScopedMenu popup(CreatePopupMenu());
    if (!popup || FAILED(menu->QueryContextMenu(popup.Get(), 0, kFirstCommand, kLastCommand, CMF_NORMAL)))
        return false;
    UINT picked = static_cast<UINT>(
        TrackPopupMenu(popup.Get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN, at.x, at.y, 0, owner, nullptr));
    // A dismissed menu returns 0, which is below kFirstCommand, so nothing runs.
    if (picked >= kFirstCommand && picked <= kLastCommand) {
        CMINVOKECOMMANDINFO invoke{};
        invoke.cbSize = sizeof(invoke);
        invoke.hwnd = owner;
        // Commands are passed as offsets from the first id, as QueryContextMenu numbered them. For
        // example, picked 5 becomes verb 4.
        invoke.lpVerb = MAKEINTRESOURCEA(picked - kFirstCommand);
        invoke.nShow = SW_SHOWNORMAL;
        menu->InvokeCommand(&invoke);
    }
    return true;
}

} // namespace ui
