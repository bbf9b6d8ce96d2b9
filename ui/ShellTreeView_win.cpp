/*
 * Shows a folder tree that is read lazily: Create inserts the computer item and fills it with the
 * drives, and each later item is filled with its subfolders only when it is first expanded or
 * walked through. Every item's lParam indexes paths_, which holds its path with a trailing
 * backslash, and populated_, which marks it as already read. Both vectors only grow while the
 * window lives. FindFolder turns a path into an item by walking its components and filling each
 * level on the way. NavigateTo and the forwarded notifications turn that item into a selection and
 * an OnChange call.
 */
#include "ui/ShellTreeView_win.h"

#include "ui/Dpi_win.h"

#include <shlobj.h>
#include <shlwapi.h>
#include <windowsx.h>

#include <algorithm>

#include "ui/ShellListView_win.h"

namespace ui {

namespace {

// Expects folder to end in a backslash, since "*" is appended. Returns an empty list when the
// search cannot start. Sorts logically, so "Dir2" comes before "Dir10".
std::vector<std::wstring> Subfolders(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    base::ScopedFind search(FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &found,
                                       FindExSearchLimitToDirectories, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!search)
        return names;
    do {
        // The directory filter is only a hint to the file system, so the attribute is still
        // checked here, along with the "." and ".." entries.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && wcscmp(found.cFileName, L".") != 0 &&
            wcscmp(found.cFileName, L"..") != 0)
            names.emplace_back(found.cFileName);
    } while (FindNextFileW(search.Get(), &found));
    std::sort(names.begin(), names.end(),
              [](const std::wstring& a, const std::wstring& b) { return StrCmpLogicalW(a.c_str(), b.c_str()) < 0; });
    return names;
}

int DriveIcon(const std::wstring& drive) {
    SHFILEINFOW info{};
    // info is zero-initialised, so a failed call yields image index 0.
    SHGetFileInfoW(drive.c_str(), 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    return info.iIcon;
}

// Compares case-insensitively by code point, without the user's locale, the way file names are
// matched.
bool SameName(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

} // namespace

// The position and size are in 96-DPI units and are scaled for the parent's DPI. The vectors are
// cleared so that lParam indexes start at 0 again for this window.
bool ShellTreeView::Create(HWND parent, int id, int left, int top, int width, int height) {
    window_ = CreateWindowExW(
        WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
        ScaleFor(parent, left), ScaleFor(parent, top), ScaleFor(parent, width), ScaleFor(parent, height), parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    if (!window_)
        return false;
    TreeView_SetImageList(window_, SystemSmallImages(), TVSIL_NORMAL);
    paths_.clear();
    populated_.clear();
    // Falls back to the folder icon when the shell cannot give an icon for the computer.
    int computerIcon = ShellListView::FolderIcon();
    base::ScopedCoMemory<PIDLIST_ABSOLUTE> computer;
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, computer.Put()))) {
        SHFILEINFOW info{};
        if (SHGetFileInfoW(reinterpret_cast<LPCWSTR>(computer.Get()), 0, &info, sizeof(info),
                           SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON))
            computerIcon = info.iIcon;
    }
    // The computer item has an empty path, which Populate reads as "list the drives".
    computer_ = AddItem(TVI_ROOT, L"", L"My Computer", computerIcon, true);
    Populate(computer_);
    TreeView_Expand(window_, computer_, TVE_EXPAND);
    return true;
}

bool ShellTreeView::Replace(HWND placeholder) {
    HWND parent = GetParent(placeholder);
    RECT area{};
    GetWindowRect(placeholder, &area);
    // Converts both corners of the rectangle from screen coordinates to the parent's client
    // coordinates.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&area), 2);
    int id = GetDlgCtrlID(placeholder);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(placeholder, WM_GETFONT, 0, 0));
    // The placeholder is destroyed before Create, after its id, font and place have been read.
    DestroyWindow(placeholder);
    if (!Create(parent, id, area.left, area.top, area.right - area.left, area.bottom - area.top))
        return false;
    if (font)
        Send(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    return true;
}

HTREEITEM ShellTreeView::AddItem(HTREEITEM parent, const std::wstring& path, const std::wstring& caption, int icon,
                                 bool mayHaveChildren) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    // cChildren is set to 1 so every item gets an expand button before it has been read. Populate
    // clears the button if nothing is found.
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
    insert.item.pszText = const_cast<wchar_t*>(caption.c_str());
    insert.item.iImage = icon;
    insert.item.iSelectedImage = icon;
    insert.item.cChildren = mayHaveChildren ? 1 : 0;
    // The index is taken before the push_back calls, so it names the new entries in paths_ and
    // populated_.
    insert.item.lParam = static_cast<LPARAM>(paths_.size());
    paths_.push_back(path);
    populated_.push_back(false);
    return TreeView_InsertItem(window_, &insert);
}

// Returns a static empty string for a null item, a failed query or an index out of range.
const std::wstring& ShellTreeView::PathOf(HTREEITEM item) const {
    static const std::wstring none;
    TVITEMW info{};
    info.mask = TVIF_PARAM;
    info.hItem = item;
    if (!item || !TreeView_GetItem(window_, &info) || info.lParam < 0 ||
        static_cast<size_t>(info.lParam) >= paths_.size())
        return none;
    return paths_[static_cast<size_t>(info.lParam)];
}

void ShellTreeView::Populate(HTREEITEM item) {
    TVITEMW info{};
    info.mask = TVIF_PARAM;
    info.hItem = item;
    if (!TreeView_GetItem(window_, &info))
        return;
    size_t index = static_cast<size_t>(info.lParam);
    // The item is marked as read before it is read, so a folder without subfolders is not searched
    // again on the next expansion.
    if (populated_[index])
        return;
    populated_[index] = true;
    // The path is copied because AddItem's push_back may reallocate paths_ while the loop runs.
    std::wstring path = paths_[index];
    int added = 0;
    if (path.empty()) {
        DWORD drives = GetLogicalDrives();
        // Bit n of the mask stands for letter 'A'+n. For example, a mask of 0x4 gives the single
        // item "C:" with the path "C:\".
        for (int letter = 0; letter < 26; ++letter) {
            if (!(drives & (1u << letter)))
                continue;
            std::wstring drive = std::wstring(1, static_cast<wchar_t>(L'A' + letter)) + L":\\";
            AddItem(item, drive, drive.substr(0, 2), DriveIcon(drive), true);
            ++added;
        }
    } else {
        for (const std::wstring& name : Subfolders(path)) {
            AddItem(item, path + name + L"\\", name, ShellListView::FolderIcon(), true);
            ++added;
        }
    }
    if (added == 0) {
        TVITEMW none{};
        none.mask = TVIF_CHILDREN;
        none.hItem = item;
        none.cChildren = 0;
        TreeView_SetItem(window_, &none);
    }
}

// Compares name against the last part of each child's path. "C:\" becomes "C:" (length 2) and
// "C:\Data\" becomes "Data".
HTREEITEM ShellTreeView::FindChild(HTREEITEM parent, const std::wstring& name) const {
    for (HTREEITEM child = TreeView_GetChild(window_, parent); child; child = TreeView_GetNextSibling(window_, child)) {
        const std::wstring& path = PathOf(child);
        std::wstring last = path;
        if (!last.empty() && last.back() == L'\\')
            last.pop_back();
        size_t slash = last.find_last_of(L'\\');
        std::wstring childName = last.size() == 2 ? last : last.substr(slash == std::wstring::npos ? 0 : slash + 1);
        if (SameName(childName, name))
            return child;
    }
    return nullptr;
}

HTREEITEM ShellTreeView::FindFolder(const std::wstring& folder) const {
    std::wstring path = folder;
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    // A path without a drive letter, such as a UNC path, is not found. An empty path means the
    // computer item.
    if (path.size() < 3 || path[1] != L':')
        return path.empty() ? computer_ : nullptr;
    HTREEITEM item = FindChild(computer_, path.substr(0, 2));
    size_t start = 3;
    // Walks the path one component at a time from index 3. For "C:\Data\Logs\" it finds "C:", then
    // "Data", then "Logs". Each level is populated first, because its children exist only once it
    // has been read, which is why const is cast away here.
    while (item && start < path.size()) {
        size_t end = path.find(L'\\', start);
        const_cast<ShellTreeView*>(this)->Populate(item);
        item = FindChild(item, path.substr(start, end - start));
        start = end + 1;
    }
    return item;
}

bool ShellTreeView::NavigateTo(const std::wstring& folder) {
    DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    HTREEITEM item = FindFolder(folder);
    if (!item)
        return false;
    // Expands every ancestor so the item can be shown. The selection then fires TVN_SELCHANGED,
    // and through it OnChange.
    for (HTREEITEM parent = TreeView_GetParent(window_, item); parent; parent = TreeView_GetParent(window_, parent))
        TreeView_Expand(window_, parent, TVE_EXPAND);
    TreeView_SelectItem(window_, item);
    TreeView_EnsureVisible(window_, item);
    return true;
}

std::wstring ShellTreeView::SelectedPath() const {
    return PathOf(TreeView_GetSelection(window_));
}

HTREEITEM ShellTreeView::ItemAt(POINT screenPoint) const {
    TVHITTESTINFO hit{};
    hit.pt = screenPoint;
    ScreenToClient(window_, &hit.pt);
    HTREEITEM item = TreeView_HitTest(window_, &hit);
    // Only hits on the icon or the label count, not the indent or the empty part of the row.
    return item && (hit.flags & TVHT_ONITEM) ? item : nullptr;
}

std::wstring ShellTreeView::PathAt(POINT screenPoint) const {
    return PathOf(ItemAt(screenPoint));
}

// Lists only the children already in the tree. FindFolder populates the ancestors but not the
// folder itself, so the list stays empty until the folder has been expanded. Captions are read
// into a MAX_PATH buffer.
std::vector<std::wstring> ShellTreeView::ChildNames(const std::wstring& folder) const {
    std::vector<std::wstring> names;
    HTREEITEM item = FindFolder(folder);
    if (!item)
        return names;
    wchar_t text[MAX_PATH] = L"";
    for (HTREEITEM child = TreeView_GetChild(window_, item); child; child = TreeView_GetNextSibling(window_, child)) {
        TVITEMW info{};
        info.mask = TVIF_TEXT;
        info.hItem = child;
        info.pszText = text;
        info.cchTextMax = MAX_PATH;
        TreeView_GetItem(window_, &info);
        names.emplace_back(text);
    }
    return names;
}

bool ShellTreeView::HandleNotify(NMHDR* header, LRESULT& result) {
    if (!window_ || header->hwndFrom != window_)
        return false;
    // A result of 0 lets the tree carry on with the expansion.
    result = 0;
    if (header->code == TVN_ITEMEXPANDINGW) {
        auto* view = reinterpret_cast<NMTREEVIEWW*>(header);
        // Collapsing does not read anything. Only an expansion populates the item.
        if (view->action & TVE_EXPAND)
            Populate(view->itemNew.hItem);
        return true;
    }
    if (header->code == NM_RCLICK && RightClickSelects) {
        // NM_RCLICK carries no point, so the cursor position of the last message is used instead.
        DWORD position = GetMessagePos();
        if (HTREEITEM item = ItemAt(POINT{GET_X_LPARAM(position), GET_Y_LPARAM(position)}))
            TreeView_SelectItem(window_, item);
        return true;
    }
    if (header->code == TVN_SELCHANGEDW) {
        if (OnChange)
            OnChange(SelectedPath());
        return true;
    }
    return false;
}

} // namespace ui
