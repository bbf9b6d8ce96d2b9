#include "ui/ModalLoop_win.h"

namespace ui {

void RunModal(HWND window, HWND owner, const std::function<bool()>& done) {
    if (!window || !IsWindow(window))
        return;
    bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (owner)
        EnableWindow(owner, FALSE);
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    MSG message;
    while (!done() && IsWindow(window)) {
        int got = GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0)
                PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (IsWindow(window) && IsDialogMessageW(window, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (owner && ownerWasEnabled && IsWindow(owner))
        EnableWindow(owner, TRUE);
}

} // namespace ui
