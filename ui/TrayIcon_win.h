#pragma once

// A notification-area icon. In minimise-application mode, switching it on hides the
// application's window (and so its task-bar button); switching it off shows the window again
// and brings it to the foreground.
#include <windows.h>

#include <functional>
#include <string>

#include "ui/Window_win.h"

namespace ui {

class TrayIcon : private Form {
public:
    TrayIcon() = default;
    ~TrayIcon() override;

    void SetIcon(HICON icon) { icon_ = icon; }
    void SetToolTip(const std::wstring& text);
    const std::wstring& ToolTip() const { return toolTip_; }
    // The window hidden and shown in minimise-application mode (null: no such mode).
    void SetApplicationWindow(HWND window) { application_ = window; }
    bool Active() const { return active_; }
    // False when the shell refused the icon (the window is still hidden or shown).
    bool SetActive(bool active);

    std::function<void()> OnDblClick;

private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool EnsureWindow();

    HICON icon_ = nullptr;
    HWND application_ = nullptr;
    std::wstring toolTip_;
    bool active_ = false;
};

} // namespace ui
