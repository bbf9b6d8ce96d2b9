/*
 * Keeps the folder box's drop-down in step with one path. SetPath stores path_ with a trailing
 * backslash and marks the items stale. MakeItems rebuilds them as the computer, each drive and, in
 * place of the matching drive, that path's chain of ancestors, recording each item's path in
 * paths_. HoldItems defers the rebuild, so SetPath then writes only the edit text, until
 * ReleaseItems, a drop-down or a read of the items. A pick and Enter reach the parent as posted
 * private WM_COMMAND codes, which HandleCommand gets back and turns into PickItem and OnKeyPress.
 */
#include "ui/ShellComboBox_win.h"

#include "ui/Dpi_win.h"

#include <shlobj.h>

#include <algorithm>

#include "ui/ShellListView_win.h"

namespace ui {

namespace {

// Only a root such as "C:\" (three characters or fewer) has its icon looked up; every deeper
// folder uses the shared folder icon.
int IconOfPath(const std::wstring& path) {
    SHFILEINFOW info{};
    if (path.size() <= 3) {
        SHGetFileInfoW(path.c_str(), 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
        return info.iIcon;
    }
    return ShellListView::FolderIcon();
}

int ComputerIcon() {
    // -2 marks "not yet looked up". The folder icon stays in place when the shell gives no
    // computer location or no icon for it.
    static int icon = -2;
    if (icon == -2) {
        icon = ShellListView::FolderIcon();
        base::ScopedCoMemory<PIDLIST_ABSOLUTE> computer;
        if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, computer.Put()))) {
            SHFILEINFOW info{};
            if (SHGetFileInfoW(reinterpret_cast<LPCWSTR>(computer.Get()), 0, &info, sizeof(info),
                               SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON))
                icon = info.iIcon;
        }
    }
    return icon;
}

// Private notification codes the box posts to its parent, which hands them back.
constexpr WORD kPicked = 0x7F01;
constexpr WORD kEntered = 0x7F02;

// An empty path stays empty, so the computer keeps its empty path.
std::wstring WithBackslash(std::wstring path) {
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    return path;
}

} // namespace

bool ShellComboBox::Create(HWND parent, int id, int width) {
    // Clipping its children: erasing its background after the edit has painted wipes the text
    // (a changed text or enabled state showed an empty box until the next full repaint).
    window_ =
        CreateWindowExW(0, WC_COMBOBOXEXW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPCHILDREN | CBS_DROPDOWN, 0,
                        0, ScaleFor(parent, width), ScaleFor(parent, 300), parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    if (!window_)
        return false;
    // Lets the drop-down show up to eight items before it scrolls.
    Send(CB_SETMINVISIBLE, 8);
    return true;
}

HWND ShellComboBox::Edit() const {
    return reinterpret_cast<HWND>(Send(CBEM_GETEDITCONTROL));
}

std::wstring ShellComboBox::EditText() const {
    return WindowText(Edit());
}

void ShellComboBox::SetEditText(const std::wstring& text) const {
    SetWindowTextW(Edit(), text.c_str());
}

void ShellComboBox::AddItem(const std::wstring& path, const std::wstring& caption, int indent, int icon) {
    COMBOBOXEXITEMW item{};
    item.mask = CBEIF_TEXT | CBEIF_INDENT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_LPARAM;
    item.iItem = -1;
    item.pszText = const_cast<wchar_t*>(caption.c_str());
    item.iIndent = indent;
    item.iImage = icon;
    item.iSelectedImage = icon;
    // lParam is the item's index in paths_. Items are appended (iItem -1) in the same order their
    // paths are pushed, so the two stay aligned.
    item.lParam = static_cast<LPARAM>(paths_.size());
    paths_.push_back(path);
    Send(CBEM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

void ShellComboBox::SetPath(const std::wstring& folder) {
    path_ = WithBackslash(folder);
    stale_ = true;
    // While held, only the edit text shows the new folder; the stale items wait for EnsureItems.
    if (held_)
        SetEditText(path_.empty() ? std::wstring(L"My Computer") : path_);
    else
        MakeItems();
}

void ShellComboBox::HoldItems() {
    held_ = true;
}

void ShellComboBox::ReleaseItems() {
    held_ = false;
    EnsureItems();
}

void ShellComboBox::EnsureItems() {
    if (stale_)
        MakeItems();
}

int ShellComboBox::ItemCount() {
    EnsureItems();
    return static_cast<int>(paths_.size());
}

const std::wstring& ShellComboBox::ItemPath(int index) {
    EnsureItems();
    return paths_[static_cast<size_t>(index)];
}

void ShellComboBox::MakeItems() {
    stale_ = false;
    // The shell's icon list is made on first use, which can take a while: not before now.
    if (!imagesSet_) {
        Send(CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(SystemSmallImages()));
        imagesSet_ = true;
    }
    const std::wstring& path = path_;
    // While filling_ is set, HandleCommand ignores selection notices, so a rebuild is not taken as
    // the user's pick.
    filling_ = true;
    Send(CB_RESETCONTENT);
    paths_.clear();
    AddItem(L"", L"My Computer", 0, ComputerIcon());
    // The ancestors of path, from its drive (or share) down to the folder itself.
    std::vector<std::wstring> chain;
    if (!path.empty()) {
        // A share skips past its server and share names, and a drive path starts at index 2. For
        // "\\srv\sh\d\", the chain is "\\srv\sh\" and then "\\srv\sh\d\". For "C:\a\b\", it is
        // "C:\", "C:\a\" and then "C:\a\b\".
        size_t start = path.rfind(L"\\\\", 0) == 0 ? path.find(L'\\', path.find(L'\\', 2) + 1) : 2;
        for (size_t at = path.find(L'\\', start); at != std::wstring::npos; at = path.find(L'\\', at + 1))
            chain.push_back(path.substr(0, at + 1));
    }
    int current = 0;
    DWORD drives = GetLogicalDrives();
    bool placed = false;
    auto addChain = [&]() {
        for (size_t i = 0; i < chain.size(); ++i) {
            // The last link is the folder itself, so current becomes its item index. With an empty
            // chain, current stays 0, the computer.
            if (i == chain.size() - 1)
                current = static_cast<int>(paths_.size());
            // The first link is shown whole, such as "C:\". Each later link shows only the part it
            // adds, without its backslash: "C:\a\b\" after "C:\a\" shows "b".
            std::wstring caption = i == 0 ? chain[i] : chain[i].substr(chain[i - 1].size());
            if (i > 0 && !caption.empty())
                caption.pop_back();
            // The indent grows one level per link under the computer, which sits at 0.
            AddItem(chain[i], caption, static_cast<int>(i) + 1, IconOfPath(chain[i]));
        }
        placed = true;
    };
    for (int letter = 0; letter < 26; ++letter) {
        if (!(drives & (1u << letter)))
            continue;
        std::wstring drive = std::wstring(1, static_cast<wchar_t>(L'A' + letter)) + L":\\";
        // Only the first three characters are compared, ignoring case, so "c:\a\" matches drive
        // C:. The chain then stands in for that drive's own item.
        if (!chain.empty() &&
            CompareStringOrdinal(drive.c_str(), 3, chain[0].c_str(),
                                 static_cast<int>(std::min<size_t>(3, chain[0].size())), TRUE) == CSTR_EQUAL)
            addChain();
        else
            AddItem(drive, drive, 1, IconOfPath(drive));
    }
    // A chain that matches no drive, such as a share, is added after all the drives. An empty
    // chain adds nothing.
    if (!placed)
        addChain();
    selected_ = current;
    // The current folder's item is selected, and selected_ mirrors it for Path().
    Send(CB_SETCURSEL, static_cast<WPARAM>(current));
    SetEditText(path.empty() ? std::wstring(L"My Computer") : path);
    filling_ = false;
}

std::wstring ShellComboBox::Path() const {
    // While stale, the path given to SetPath (with its backslash) is returned without building the
    // items.
    if (stale_)
        return path_;
    if (selected_ < 0 || selected_ >= static_cast<int>(paths_.size()))
        return L"";
    return paths_[static_cast<size_t>(selected_)];
}

void ShellComboBox::PickItem(int index) {
    EnsureItems();
    if (index < 0 || index >= ItemCount())
        return;
    // Copied, because SetPath rebuilds paths_ when not held, which would leave a reference into it
    // dangling.
    std::wstring path = paths_[static_cast<size_t>(index)];
    SetPath(path);
    if (OnFolderPicked)
        OnFolderPicked(path);
}

bool ShellComboBox::HandleCommand(int code, HWND control) {
    if (!window_ || control != window_)
        return false;
    // The items are built just before the list drops down. Returning false lets the parent's own
    // handling go on.
    if (code == CBN_DROPDOWN) {
        EnsureItems();
        return false;
    }
    // The pick is only noted here; PickItem runs when the posted kPicked comes back.
    if (code == CBN_SELENDOK && !filling_) {
        int index = static_cast<int>(Send(CB_GETCURSEL));
        // Posted: the box is still busy closing its drop-down.
        if (index >= 0)
            PostMessageW(GetParent(window_), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window_), kPicked),
                         reinterpret_cast<LPARAM>(window_));
        return true;
    }
    if (code == kPicked) {
        // By now the drop-down has closed; the selection is read again rather than carried in the
        // message.
        PickItem(static_cast<int>(Send(CB_GETCURSEL)));
        return true;
    }
    if (code == kEntered) {
        if (OnKeyPress)
            OnKeyPress(VK_RETURN);
        return true;
    }
    return false;
}

bool ShellComboBox::HandleNotify(NMHDR* header, LRESULT& result) {
    if (!window_ || header->hwndFrom != window_)
        return false;
    result = 0;
    // CBEN_ENDEDITW also comes on focus loss and on opening the drop-down; only Return is handed
    // on, as kEntered.
    if (header->code == CBEN_ENDEDITW) {
        auto* edit = reinterpret_cast<NMCBEENDEDITW*>(header);
        // Posted: the box finishes its own end of editing first, which would otherwise leave
        // the new folder's text marked as typed (and shown without its icon).
        if (edit->iWhy == CBENF_RETURN)
            PostMessageW(GetParent(window_), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window_), kEntered),
                         reinterpret_cast<LPARAM>(window_));
        return true;
    }
    return false;
}

} // namespace ui
