/*
 * Lists one folder, or the drives when the root is empty, in an owner-data list view whose rows
 * are drawn from items_ on request. StartLoading stops any earlier worker and starts a thread that
 * reads and sorts the folder, leaves the result in a shared PendingLoad, and posts kLoadedMessage
 * with a generation number. The subclass passes that number to Loaded, which takes the result only
 * when the generation is still current, then sets the row count and restores kept selections. Type
 * names and icons are looked up lazily and cached per extension.
 */
#include "ui/ShellListView_win.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <cwctype>

#include "ui/Controls_win.h"
#include "base/Scoped_win.h"

namespace ui {

namespace {

// Posted by the worker to the list view when a load ends; wParam carries that load's generation.
constexpr UINT kLoadedMessage = WM_APP + 0x51;
constexpr UINT_PTR kSubclassId = 0x5348;

std::wstring LowerExtension(const std::wstring& name) {
    size_t dot = name.find_last_of(L'.');
    if (dot == std::wstring::npos)
        return L"";
    // The extension includes the dot: "Photo.JPG" gives ".jpg", and a name without a dot gives
    // empty.
    std::wstring extension = name.substr(dot);
    for (wchar_t& c : extension)
        c = static_cast<wchar_t>(std::towlower(c));
    return extension;
}

std::wstring Lower(std::wstring text) {
    CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// Files whose icon is their own rather than their type's.
bool HasOwnIcon(const std::wstring& extension) {
    return extension == L".exe" || extension == L".ico" || extension == L".lnk" || extension == L".cur" ||
           extension == L".ani";
}

std::wstring ParentOf(const std::wstring& folder) {
    std::wstring path = folder;
    // Trailing backslashes are dropped so the last remaining one splits off the final name. For
    // example, "C:\a\b\" gives "C:\a\".
    while (!path.empty() && path.back() == L'\\')
        path.pop_back();
    size_t slash = path.find_last_of(L'\\');
    // A drive such as "C:" has no parent; the empty result stands for the drive list.
    if (path.size() <= 2 || slash == std::wstring::npos)
        return L"";
    // For "\\srv\sh\", the parent would be "\\srv\" with only three backslashes, so the empty top
    // is returned instead.
    std::wstring parent = path.substr(0, slash + 1);
    // "\\server\" is no folder of its own: above a share comes the top.
    if (parent.size() > 2 && parent[0] == L'\\' && parent[1] == L'\\' &&
        std::count(parent.begin(), parent.end(), L'\\') < 4)
        return L"";
    return parent;
}

std::wstring DateText(const FILETIME& time) {
    // An all-zero time shows as blank.
    if (time.dwLowDateTime == 0 && time.dwHighDateTime == 0)
        return L"";
    FILETIME local{};
    SYSTEMTIME when{};
    if (!FileTimeToLocalFileTime(&time, &local) || !FileTimeToSystemTime(&local, &when))
        return L"";
    wchar_t date[64] = L"";
    wchar_t clock[64] = L"";
    // Short date and time without seconds in the user's locale, joined by a space.
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &when, nullptr, date, 64);
    GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &when, nullptr, clock, 64);
    return std::wstring(date) + L" " + clock;
}

} // namespace

// Carries the entries from the worker to the UI thread; generation tells Loaded which load they
// belong to.
struct ShellListView::LoadResult {
    unsigned generation = 0;
    std::vector<ShellEntry> entries;
};

bool ShellEntryBefore(const ShellEntry& a, const ShellEntry& b) {
    // Folders sort before files. Names then compare in logical order, with digits taken as
    // numbers, so "file2" comes before "file10". A plain comparison breaks ties between names that
    // compare equal.
    if (a.folder != b.folder)
        return a.folder;
    int order = StrCmpLogicalW(a.name.c_str(), b.name.c_str());
    if (order != 0)
        return order < 0;
    return a.name < b.name;
}

HIMAGELIST SystemSmallImages() {
    SHFILEINFOW info{};
    // SHGFI_USEFILEATTRIBUTES needs no real file. The return value is the system small image list
    // itself.
    return reinterpret_cast<HIMAGELIST>(SHGetFileInfoW(L"C:\\", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof(info),
                                                       SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES));
}

int ShellListView::FolderIcon() {
    // -1 marks "not yet looked up"; afterwards every call reuses the index. The name "folder" is
    // never read from disk.
    static int icon = -1;
    if (icon < 0) {
        SHFILEINFOW info{};
        SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof(info),
                       SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES);
        icon = info.iIcon;
    }
    return icon;
}

ShellListView::~ShellListView() {
    // A std::thread still joinable at destruction ends the program, so the worker is stopped and
    // joined first.
    StopWorker();
}

bool ShellListView::Create(HWND parent, int id) {
    window_ = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS |
                                  LVS_EDITLABELS | LVS_SHAREIMAGELISTS,
                              0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    if (!window_)
        return false;
    // Double buffering keeps redraws from flickering; label tips show names that the column cuts
    // off.
    ListView_SetExtendedListViewStyle(window_, LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP);
    InsertListColumns(window_, {{L"Name", 240, LVCFMT_LEFT},
                                {L"Size", 90, LVCFMT_RIGHT},
                                {L"Type", 140, LVCFMT_LEFT},
                                {L"Modified", 130, LVCFMT_LEFT}});
    // The subclass gets this as its reference data, which Subclass uses to reach OnMessage.
    SetWindowSubclass(window_, Subclass, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    return true;
}

void ShellListView::StopWorker() {
    // The flag lets the worker leave its file loop early; join then waits for it, so at most one
    // worker runs at a time.
    if (cancel_)
        cancel_->store(true);
    if (worker_.joinable())
        worker_.join();
}

void ShellListView::SetRoot(const std::wstring& folder) {
    std::wstring path = folder;
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    root_ = path;
    items_.clear();
    if (window_) {
        ListView_SetItemCountEx(window_, 0, 0);
        // The old rows and selection go at once, so no stale name is shown while the new load
        // runs.
        ListView_SetItemState(window_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    }
    // SetRoot drops the selection, unlike Refresh, which carries it over by name.
    StartLoading(false);
    if (OnRootChanged)
        OnRootChanged();
    if (OnSelectionChanged)
        OnSelectionChanged();
}

void ShellListView::Refresh() {
    StartLoading(true);
}

bool ShellListView::GoUp() {
    if (root_.empty())
        return false;
    // Goes to the root's parent, which is empty (the drive list) above a drive or a share. From
    // the drive list itself, GoUp does nothing and returns false.
    SetRoot(ParentOf(root_));
    return true;
}

void ShellListView::StartLoading(bool keepSelection) {
    StopWorker();
    keepSelected_.clear();
    if (keepSelection)
        for (int index : SelectedIndexes())
            keepSelected_.push_back(Lower(items_[static_cast<size_t>(index)].name));
    loading_ = true;
    // Each load gets a new number; notices from earlier loads fail Loaded's check.
    unsigned generation = ++generation_;
    // Each load gets a fresh flag: the stopped worker keeps its own flag set, while the new one
    // starts clear.
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> cancel = cancel_;
    HWND target = window_;
    std::wstring root = root_;
    // The result waits in a slot that the control and the worker share, so it is freed even when
    // the window goes before the notice arrives (a posted message to a dead window is dropped).
    pending_ = std::make_shared<PendingLoad>();
    std::shared_ptr<PendingLoad> pending = pending_;
    // The lambda captures only copies and shared pointers, never this, so it touches nothing the
    // control may change or free.
    worker_ = std::thread([target, root, generation, cancel, pending]() {
        auto result = std::make_unique<LoadResult>();
        result->generation = generation;
        if (root.empty()) {
            DWORD drives = GetLogicalDrives();
            for (int letter = 0; letter < 26; ++letter) {
                // Bit 0 of the mask is A: and bit 25 is Z:. Each present drive becomes a folder
                // entry named like "C:\".
                if (!(drives & (1u << letter)))
                    continue;
                ShellEntry entry;
                entry.name = std::wstring(1, static_cast<wchar_t>(L'A' + letter)) + L":\\";
                entry.folder = true;
                entry.drive = true;
                entry.attributes = FILE_ATTRIBUTE_DIRECTORY;
                result->entries.push_back(entry);
            }
        } else {
            WIN32_FIND_DATAW found{};
            // FindExInfoBasic skips short names, and the large-fetch flag asks for bigger batches
            // per call.
            base::ScopedFind search(FindFirstFileExW((root + L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                               nullptr, FIND_FIRST_EX_LARGE_FETCH));
            if (search) {
                do {
                    // Checked for each entry, so a big folder stops soon after a newer load or a
                    // destruction.
                    if (cancel->load())
                        break;
                    if (wcscmp(found.cFileName, L".") == 0 || wcscmp(found.cFileName, L"..") == 0)
                        continue;
                    ShellEntry entry;
                    entry.name = found.cFileName;
                    entry.attributes = found.dwFileAttributes;
                    entry.folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
                    entry.size = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
                    entry.modified = found.ftLastWriteTime;
                    result->entries.push_back(std::move(entry));
                } while (FindNextFileW(search.Get(), &found));
            }
            // Sorted on the worker so the UI thread only moves the vector in; drives already come
            // in letter order.
            std::sort(result->entries.begin(), result->entries.end(), ShellEntryBefore);
        }
        // A cancelled load leaves the slot empty and posts nothing.
        if (cancel->load())
            return;
        {
            std::lock_guard<std::mutex> hold(pending->lock);
            // Stored under the lock because Loaded takes the result from the same slot.
            pending->result = std::move(result);
        }
        // If the window is already gone, the post fails, and the result is freed with the last
        // owner of pending.
        PostMessageW(target, kLoadedMessage, generation, 0);
    });
}

void ShellListView::Loaded(unsigned generation) {
    // Stale generations and a missing slot are dropped, so only the latest load's notice gets
    // through.
    if (generation != generation_ || !pending_)
        return;
    std::unique_ptr<LoadResult> result;
    {
        std::lock_guard<std::mutex> hold(pending_->lock);
        result = std::move(pending_->result);
    }
    // Empty when this load's result has already been taken.
    if (!result)
        return;
    // The worker has already stored its result and is ending, so this join is short.
    if (worker_.joinable())
        worker_.join();
    items_ = std::move(result->entries);
    loading_ = false;
    // The shell's icon list is made on first use, which can take a while: set when there is
    // something to draw, not in the window's first paint.
    if (!ListView_GetImageList(window_, LVSIL_SMALL))
        ListView_SetImageList(window_, SystemSmallImages(), LVSIL_SMALL);
    // Redraw is off while the count and selection change, so the list paints once at the end.
    SendMessageW(window_, WM_SETREDRAW, FALSE, 0);
    ListView_SetItemState(window_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    // Setting the count replaces all the old rows at once; rows are then drawn from items_ through
    // GetDisplayInfo.
    ListView_SetItemCountEx(window_, static_cast<int>(items_.size()), 0);
    if (!keepSelected_.empty()) {
        std::unordered_map<std::wstring, int> byName;
        for (size_t i = 0; i < items_.size(); ++i)
            byName.emplace(Lower(items_[i].name), static_cast<int>(i));
        for (const std::wstring& name : keepSelected_) {
            auto found = byName.find(name);
            if (found != byName.end())
                ListView_SetItemState(window_, found->second, LVIS_SELECTED, LVIS_SELECTED);
        }
        keepSelected_.clear();
    }
    SendMessageW(window_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(window_, nullptr, TRUE);
    if (OnSelectionChanged)
        OnSelectionChanged();
    if (OnLoaded)
        OnLoaded();
}

bool ShellListView::WaitLoaded(DWORD timeoutMs) {
    DWORD start = GetTickCount();
    // Messages are pumped here because Loaded runs from a posted message; waiting without pumping
    // would never see it.
    while (loading_) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (!loading_)
            break;
        // Unsigned subtraction keeps the elapsed time right across a wrap of the tick counter.
        if (GetTickCount() - start > timeoutMs)
            return false;
        // Sleeps up to 20 ms or until input arrives, then pumps again.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

std::wstring ShellListView::ItemPath(int index) const {
    const ShellEntry& entry = Item(index);
    // Drive entries already hold a full path like "C:\". Other entries are joined to root_, which
    // ends in a backslash.
    return entry.drive ? entry.name : root_ + entry.name;
}

bool ShellListView::ItemSelected(int index) const {
    return (ListView_GetItemState(window_, index, LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

int ShellListView::SelectedCount() const {
    return ListView_GetSelectedCount(window_);
}

std::vector<int> ShellListView::SelectedIndexes() const {
    std::vector<int> indexes;
    if (!window_)
        return indexes;
    int index = -1;
    // The loop stops at the first selected index past items_, so every returned index can be used
    // on items_.
    while ((index = ListView_GetNextItem(window_, index, LVNI_SELECTED)) >= 0 &&
           index < static_cast<int>(items_.size()))
        indexes.push_back(index);
    return indexes;
}

std::vector<std::wstring> ShellListView::SelectedPaths() const {
    std::vector<std::wstring> paths;
    for (int index : SelectedIndexes())
        paths.push_back(ItemPath(index));
    return paths;
}

int ShellListView::FirstSelected() const {
    int index = ListView_GetNextItem(window_, -1, LVNI_SELECTED);
    // An index past items_ becomes -1, as does the list's own -1 for no selection.
    return index < static_cast<int>(items_.size()) ? index : -1;
}

void ShellListView::SelectAll(bool select) const {
    // With redraw on, Wine repaints item by item: seconds on a big folder.
    SendMessageW(window_, WM_SETREDRAW, FALSE, 0);
    // Index -1 applies the state to every row at once.
    ListView_SetItemState(window_, -1, select ? LVIS_SELECTED : 0, LVIS_SELECTED);
    SendMessageW(window_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(window_, nullptr, FALSE);
}

void ShellListView::SelectItem(int index, bool select) const {
    ListView_SetItemState(window_, index, select ? LVIS_SELECTED : 0, LVIS_SELECTED);
}

void ShellListView::SetReportStyle(bool report) {
    report_ = report;
    SendMessageW(window_, LVM_SETVIEW, report ? LV_VIEW_DETAILS : LV_VIEW_LIST, 0);
}

const std::wstring& ShellListView::TypeName(const ShellEntry& entry) {
    // Drives have no type text; returning a static empty string gives a reference that stays
    // valid.
    static const std::wstring none;
    if (entry.drive)
        return none;
    if (entry.folder) {
        // The folder type text is asked for once per control and then reused.
        if (folderType_.empty()) {
            SHFILEINFOW info{};
            SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof(info),
                           SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES);
            folderType_ = info.szTypeName;
        }
        return folderType_;
    }
    std::wstring extension = LowerExtension(entry.name);
    auto found = byExtension_.find(extension);
    if (found == byExtension_.end()) {
        SHFILEINFOW info{};
        // A made-up name, "file" plus the extension, read with SHGFI_USEFILEATTRIBUTES, gives the
        // type's name and icon without touching the disk. Both are cached in byExtension_, keyed
        // by the lower-case extension.
        SHGetFileInfoW((L"file" + extension).c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
                       SHGFI_TYPENAME | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES);
        found = byExtension_.emplace(extension, ShellInfo{info.iIcon, info.szTypeName}).first;
    }
    return found->second.type;
}

int ShellListView::IconOf(ShellEntry& entry) {
    // -2 marks an icon not yet looked up; once set, it is reused.
    if (entry.icon != -2)
        return entry.icon;
    if (entry.drive) {
        SHFILEINFOW info{};
        SHGetFileInfoW(entry.name.c_str(), 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
        entry.icon = info.iIcon;
    } else if (entry.folder) {
        entry.icon = FolderIcon();
    } else if (HasOwnIcon(LowerExtension(entry.name))) {
        SHFILEINFOW info{};
        // Files with their own icon are read from disk. When that fails, they fall back to their
        // type's icon.
        if (SHGetFileInfoW((root_ + entry.name).c_str(), 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON))
            entry.icon = info.iIcon;
        else {
            // Called for its side effect of filling byExtension_ for this extension, which the
            // next step then reads.
            TypeName(entry);
            entry.icon = byExtension_[LowerExtension(entry.name)].icon;
        }
    } else {
        TypeName(entry);
        entry.icon = byExtension_[LowerExtension(entry.name)].icon;
    }
    return entry.icon;
}

void ShellListView::GetDisplayInfo(NMLVDISPINFOW* info) {
    LVITEMW& item = info->item;
    if (item.iItem < 0 || item.iItem >= static_cast<int>(items_.size()))
        return;
    ShellEntry& entry = items_[static_cast<size_t>(item.iItem)];
    if (item.mask & LVIF_IMAGE)
        item.iImage = IconOf(entry);
    // An image can be asked for without text; text is written only into a buffer the list
    // supplies.
    if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0)
        return;
    switch (item.iSubItem) {
        case 0:
            // Each column fills textBuffer_, and lstrcpynW then copies it into the list's buffer,
            // cut at cchTextMax.
            textBuffer_ = entry.name;
            break;
        case 1:
            textBuffer_.clear();
            if (!entry.folder) {
                wchar_t size[64] = L"";
                // Files show their size as the shell formats it in KB; folders show nothing.
                StrFormatKBSizeW(static_cast<LONGLONG>(entry.size), size, 64);
                textBuffer_ = size;
            }
            break;
        case 2:
            textBuffer_ = TypeName(entry);
            break;
        case 3:
            textBuffer_ = DateText(entry.modified);
            break;
        default:
            textBuffer_.clear();
    }
    lstrcpynW(item.pszText, textBuffer_.c_str(), item.cchTextMax);
}

void ShellListView::Activate(int index) {
    // Without auto-navigation, activation is only reported through OnDblClick, whatever the index.
    if (!autoNavigate_) {
        if (OnDblClick)
            OnDblClick();
        return;
    }
    if (index < 0 || index >= ItemCount())
        return;
    std::wstring path = ItemPath(index);
    // A folder becomes the new root. A file is opened with its default verb, with root_ as its
    // working folder.
    if (Item(index).folder)
        SetRoot(path);
    else
        ShellExecuteW(nullptr, nullptr, path.c_str(), nullptr, root_.c_str(), SW_SHOWNORMAL);
}

bool ShellListView::HandleNotify(NMHDR* header, LRESULT& result) {
    if (!window_ || header->hwndFrom != window_)
        return false;
    result = 0;
    switch (header->code) {
        case LVN_GETDISPINFOW:
            GetDisplayInfo(reinterpret_cast<NMLVDISPINFOW*>(header));
            return true;
        case LVN_ODFINDITEMW: {
            // Typing the start of a name selects the next item with that start.
            auto* find = reinterpret_cast<NMLVFINDITEMW*>(header);
            // -1 tells the list that no row matched.
            result = -1;
            if (!(find->lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) || !find->lvfi.psz || items_.empty())
                return true;
            std::wstring prefix = find->lvfi.psz;
            int count = ItemCount();
            for (int step = 0; step < count; ++step) {
                // The search wraps round from iStart. With 10 items and iStart 8, rows 8, 9, 0, 1
                // and so on are tried.
                int index = (find->iStart + step) % count;
                const std::wstring& name = items_[static_cast<size_t>(index)].name;
                // Only the name's first prefix.size() characters are compared, ignoring case.
                if (name.size() >= prefix.size() &&
                    CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, name.c_str(), static_cast<int>(prefix.size()),
                                   prefix.c_str(), static_cast<int>(prefix.size())) == CSTR_EQUAL) {
                    result = index;
                    break;
                }
            }
            return true;
        }
        case NM_CLICK:
        case NM_SETFOCUS:
            if (OnClick)
                OnClick();
            return true;
        case LVN_ITEMCHANGED: {
            auto* change = reinterpret_cast<NMLISTVIEW*>(header);
            // Only a change in the selected bit is reported; focus and other state changes are
            // not.
            if ((change->uChanged & LVIF_STATE) && ((change->uNewState ^ change->uOldState) & LVIS_SELECTED) &&
                OnSelectionChanged)
                OnSelectionChanged();
            return true;
        }
        case LVN_ODSTATECHANGED:
            // A range of owner-data rows changed state at once, as in a shift-click.
            if (OnSelectionChanged)
                OnSelectionChanged();
            return true;
        case NM_DBLCLK:
            Activate(reinterpret_cast<NMITEMACTIVATE*>(header)->iItem);
            return true;
        case LVN_KEYDOWN: {
            UINT key = reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey;
            if (OnKeyDown)
                OnKeyDown(key);
            // Enter opens the first selected row, and Backspace goes to the parent folder.
            if (key == VK_RETURN && SelectedCount() > 0)
                Activate(FirstSelected());
            else if (key == VK_BACK)
                GoUp();
            return true;
        }
        case LVN_BEGINLABELEDITW: {
            auto* edit = reinterpret_cast<NMLVDISPINFOW*>(header);
            // A non-zero result cancels the edit, so rows out of range and drives cannot be
            // renamed.
            result = edit->item.iItem < 0 || edit->item.iItem >= ItemCount() || Item(edit->item.iItem).drive;
            return true;
        }
        case LVN_ENDLABELEDITW: {
            auto* edit = reinterpret_cast<NMLVDISPINFOW*>(header);
            // FALSE rejects the typed label unless the rename succeeds.
            result = FALSE;
            int index = edit->item.iItem;
            if (!edit->item.pszText || index < 0 || index >= ItemCount())
                return true;
            std::wstring name = edit->item.pszText;
            ShellEntry& entry = items_[static_cast<size_t>(index)];
            if (name == entry.name)
                return true;
            std::wstring from = root_ + entry.name;
            std::wstring to = root_ + name;
            DWORD error = ERROR_INVALID_NAME;
            // Names with characters that file names cannot hold are refused before any move, and
            // the refusal is reported as ERROR_INVALID_NAME.
            bool valid = !name.empty() && name.find_first_of(L"\\/:*?\"<>|") == std::wstring::npos;
            if (valid && MoveFileW(from.c_str(), to.c_str())) {
                // The entry is renamed in place and keeps its row. Its icon is looked up again,
                // since the extension may have changed.
                entry.name = name;
                entry.icon = -2;
                result = TRUE;
                return true;
            }
            if (valid)
                error = GetLastError();
            if (OnRenameFailed)
                OnRenameFailed(from, to, error);
            return true;
        }
        default:
            return false;
    }
}

LRESULT CALLBACK ShellListView::Subclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                         DWORD_PTR data) {
    // Message handling runs through base::Guarded, with DefSubclassProc as its second handler.
    return base::Guarded([&] { return reinterpret_cast<ShellListView*>(data)->OnMessage(window, message, wParam, lParam); },
                   [&] { return DefSubclassProc(window, message, wParam, lParam); });
}

LRESULT ShellListView::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ShellListView* self = this;
    switch (message) {
        case kLoadedMessage:
            // This runs on the UI thread, so Loaded changes items_ without locking.
            self->Loaded(static_cast<unsigned>(wParam));
            return 0;
        case WM_CHAR:
            if (self->OnKeyPress)
                self->OnKeyPress(static_cast<wchar_t>(wParam));
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            if (self->OnMouseDown)
                self->OnMouseDown(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
            break;
        case WM_NCDESTROY:
            // The worker is stopped and joined before the window goes, and the subclass is removed
            // with the window's last message.
            self->StopWorker();
            RemoveWindowSubclass(window, Subclass, kSubclassId);
            self->window_ = nullptr;
            break;
        default:
            break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

} // namespace ui
