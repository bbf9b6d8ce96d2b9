#pragma once

// The shell file browser: a list view over one folder of the file system (or, at the top, the
// computer's drives) with the shell's small icons and type names, folders first. The folder is
// read on a worker thread and shown as a virtual list, so big folders neither block the
// window nor slow the list down.
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ui/Window_win.h"

namespace ui {

struct ShellEntry {
    std::wstring name;   // the file's or folder's name; a drive's root ("C:\") at the top
    bool folder = false; // a folder or a drive
    bool drive = false;
    uint64_t size = 0;
    FILETIME modified{};
    DWORD attributes = 0;
    int icon = -2; // system image list index, -2 until asked for
};

// Case-insensitive, digits compared as numbers, folders before files: the browser's order.
bool ShellEntryBefore(const ShellEntry& a, const ShellEntry& b);

class ShellListView : public Window {
public:
    ShellListView() = default;
    ~ShellListView();
    ShellListView(const ShellListView&) = delete;
    ShellListView& operator=(const ShellListView&) = delete;

    bool Create(HWND parent, int id);

    // The folder shown, with a trailing backslash; empty for the computer (the drives).
    const std::wstring& Root() const { return root_; }
    // Shows another folder; the items arrive a moment later (Loading() until then).
    void SetRoot(const std::wstring& folder);
    // Reads the folder again, keeping the selection by name.
    void Refresh();
    // Shows the parent folder; false at the top.
    bool GoUp();
    bool Loading() const { return loading_; }
    // Pumps messages until the folder has been read; false on timeout.
    bool WaitLoaded(DWORD timeoutMs);

    int ItemCount() const { return static_cast<int>(items_.size()); }
    const ShellEntry& Item(int index) const { return items_[static_cast<size_t>(index)]; }
    std::wstring ItemPath(int index) const;
    bool ItemSelected(int index) const;
    int SelectedCount() const;
    std::vector<int> SelectedIndexes() const;
    std::vector<std::wstring> SelectedPaths() const;
    // The first selected item in the list's order, or -1.
    int FirstSelected() const;
    void SelectAll(bool select) const;
    void SelectItem(int index, bool select) const;

    // Report style (columns) or list style (names only).
    void SetReportStyle(bool report);
    bool ReportStyle() const { return report_; }

    // With navigation on, a double click (or Enter) on a folder enters it and on a file opens
    // it through the shell; with it off, OnDblClick runs instead.
    void SetAutoNavigate(bool on) { autoNavigate_ = on; }
    bool AutoNavigate() const { return autoNavigate_; }

    std::function<void()> OnDblClick;
    std::function<void()> OnClick; // also on gaining the focus
    std::function<void(UINT key)> OnKeyDown;
    std::function<void(wchar_t character)> OnKeyPress;
    std::function<void(int x, int y)> OnMouseDown; // client coordinates
    std::function<void()> OnRootChanged;
    // The folder has been read and its items are shown (after SetRoot and Refresh alike).
    std::function<void()> OnLoaded;
    // The selection changed, or the items it was made of were replaced.
    std::function<void()> OnSelectionChanged;
    std::function<void(const std::wstring& from, const std::wstring& to, DWORD error)> OnRenameFailed;

    // The parent forwards its WM_NOTIFY messages; true when this control handled it.
    bool HandleNotify(NMHDR* header, LRESULT& result);

    // Icon and type name the shell gives a path (by its extension for plain files).
    static int FolderIcon();

private:
    struct LoadResult;
    static LRESULT CALLBACK Subclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR data);
    LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void StartLoading(bool keepSelection);
    void Loaded(unsigned generation);
    void Activate(int index);
    void GetDisplayInfo(NMLVDISPINFOW* info);
    const std::wstring& TypeName(const ShellEntry& entry);
    int IconOf(ShellEntry& entry);
    void StopWorker();

    std::wstring root_;
    std::vector<ShellEntry> items_;
    bool loading_ = false;
    bool report_ = true;
    bool autoNavigate_ = true;
    unsigned generation_ = 0;
    std::shared_ptr<std::atomic<bool>> cancel_;
    struct PendingLoad {
        std::mutex lock;
        std::unique_ptr<LoadResult> result;
    };
    std::shared_ptr<PendingLoad> pending_;
    std::thread worker_;
    std::vector<std::wstring> keepSelected_;
    std::wstring textBuffer_;
    struct ShellInfo {
        int icon;
        std::wstring type;
    };
    std::unordered_map<std::wstring, ShellInfo> byExtension_;
    std::wstring folderType_;
};

// The system's small-icon image list (shared; never destroy it).
HIMAGELIST SystemSmallImages();

} // namespace ui
