#include "ui/ModalLoop_win.h"

#include <algorithm>
#include <vector>

namespace ui {

namespace {

// The windows RunModal is showing on this thread, innermost last.
thread_local std::vector<HWND> modalWindows;

class ModalEntry {
public:
    explicit ModalEntry(HWND window) : window_(window) { modalWindows.push_back(window); }
    ~ModalEntry() {
        auto found = std::find(modalWindows.rbegin(), modalWindows.rend(), window_);
        if (found != modalWindows.rend())
            modalWindows.erase(std::next(found).base());
    }
    ModalEntry(const ModalEntry&) = delete;
    ModalEntry& operator=(const ModalEntry&) = delete;

private:
    HWND window_;
};

// A box or dialog: a captioned window, not a tip, a drop-down list or a menu.
bool IsBoxOrDialog(HWND window) {
    LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    return (style & WS_CAPTION) == WS_CAPTION && !(exStyle & WS_EX_TOOLWINDOW);
}

struct OwnedSearch {
    HWND owner;
    HWND found;
};

// A callback of the system's calling convention (a lambda has another on 32-bit Windows).
BOOL CALLBACK FindEnabledOwned(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<OwnedSearch*>(data);
    if (window == search->owner || GetWindow(window, GW_OWNER) != search->owner || !IsWindowVisible(window) ||
        !IsWindowEnabled(window) || !IsBoxOrDialog(window))
        return TRUE;
    search->found = window;
    return FALSE;
}

// An enabled, visible box or dialog of this thread that owner owns; null when none.
HWND EnabledOwnedWindow(HWND owner) {
    OwnedSearch search{owner, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), FindEnabledOwned, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace

HWND TopModalWindow(HWND base) {
    HWND top = nullptr;
    for (auto window = modalWindows.rbegin(); window != modalWindows.rend() && !top; ++window)
        if (IsWindow(*window))
            top = *window;
    if (!top)
        top = base && IsWindow(base) ? base : nullptr;
    if (!top)
        return nullptr;
    // Each step goes to a window owned by the one before: a chain, never a cycle, and short.
    for (int depth = 0; depth < 16; ++depth) {
        HWND above = EnabledOwnedWindow(top);
        if (!above)
            break;
        top = above;
    }
    return top;
}

void RunModal(HWND window, HWND owner, const std::function<bool()>& done, DWORD showAfter) {
    if (!window || !IsWindow(window))
        return;
    ModalEntry entry(window);
    bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (owner)
        EnableWindow(owner, FALSE);
    const DWORD started = GetTickCount();
    bool pending = showAfter != 0; // still to be shown
    // A thread timer: its message wakes the loop when the window is due.
    UINT_PTR due = pending ? SetTimer(nullptr, 0, showAfter, nullptr) : 0;
    if (!due)
        pending = false;
    if (!pending) {
        ShowWindow(window, SW_SHOW);
        SetForegroundWindow(window);
    }
    MSG message;
    while (!done() && IsWindow(window)) {
        if (pending && GetTickCount() - started >= showAfter) {
            pending = false;
            KillTimer(nullptr, due);
            due = 0;
            if (!IsWindowVisible(window)) {
                ShowWindow(window, SW_SHOW);
                SetForegroundWindow(window);
            }
        }
        int got = GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0)
                PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (IsWindow(window) && IsDialogMessageW(window, &message)) {
        } else {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // A box owned by the owner enables it again as it ends, and activates it.
        if (owner && IsWindow(owner) && IsWindowEnabled(owner) && !done() && IsWindow(window)) {
            EnableWindow(owner, FALSE);
            HWND active = GetActiveWindow();
            if ((active == owner || !active) && IsWindowVisible(window))
                SetForegroundWindow(window);
        }
    }
    if (due)
        KillTimer(nullptr, due);
    if (owner && ownerWasEnabled && IsWindow(owner))
        EnableWindow(owner, TRUE);
}

} // namespace ui
