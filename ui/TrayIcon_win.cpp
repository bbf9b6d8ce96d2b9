/*
 * Shows a notification-area icon through a hidden popup form of its own, made on first activation.
 * SetActive adds or deletes the icon with the shell and hides or shows the application window.
 * Every shell call names the icon by that form's window and id 1, and the shell's callback message
 * returns through OnMessage to OnDblClick.
 */
#include "ui/TrayIcon_win.h"

#include <shellapi.h>

namespace ui {

namespace {
// The shell posts this private message to the form for mouse events on the icon; WM_APP keeps it
// clear of system message numbers.
constexpr UINT kTrayMessage = WM_APP + 0x54;
}

TrayIcon::~TrayIcon() {
    // Only an added icon is deleted; the Form destructor then destroys the hidden window.
    if (active_ && Handle()) {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof(data);
        data.hWnd = Handle();
        data.uID = 1;
        Shell_NotifyIconW(NIM_DELETE, &data);
    }
}

bool TrayIcon::EnsureWindow() {
    if (Handle())
        return true;
    return CreateForm(GetModuleHandleW(nullptr), L"DravikTrayIcon", WS_POPUP, 0, L"", 0, 0, 0, 0, nullptr, nullptr,
                      nullptr);
}

void TrayIcon::SetToolTip(const std::wstring& text) {
    toolTip_ = text;
    if (!active_)
        return;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = Handle();
    data.uID = 1;
    data.uFlags = NIF_TIP;
    lstrcpynW(data.szTip, toolTip_.c_str(), ARRAYSIZE(data.szTip));
    Shell_NotifyIconW(NIM_MODIFY, &data);
}

bool TrayIcon::SetActive(bool active) {
    if (active == active_)
        return true;
    if (!EnsureWindow())
        return false;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = Handle();
    data.uID = 1;
    bool shown = true;
    if (active) {
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        data.uCallbackMessage = kTrayMessage;
        data.hIcon = icon_ ? icon_ : LoadIconW(nullptr, IDI_APPLICATION);
        lstrcpynW(data.szTip, toolTip_.c_str(), ARRAYSIZE(data.szTip));
        shown = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
        if (application_)
            ShowWindow(application_, SW_HIDE);
    } else {
        Shell_NotifyIconW(NIM_DELETE, &data);
        if (application_) {
            ShowWindow(application_, SW_SHOW);
            SetForegroundWindow(application_);
        }
    }
    // active_ changes even when NIM_ADD failed, so a later SetActive(false) still shows the
    // application window again.
    active_ = active;
    return shown;
}

LRESULT TrayIcon::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kTrayMessage) {
        if (LOWORD(lParam) == WM_LBUTTONDBLCLK && OnDblClick)
            OnDblClick();
        return 0;
    }
    return Form::OnMessage(message, wParam, lParam);
}

} // namespace ui
