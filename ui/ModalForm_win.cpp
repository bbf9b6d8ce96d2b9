/*
 * Builds the fixed modal pop-up that the job windows derive from. CreateModal makes the window
 * hidden and sizes it for its monitor. RunModalLoop shows the window and serves messages until
 * CloseModal sets closed_ or window_ becomes null. Two free helpers supply the program icon and an
 * unthemed tab control.
 */
#include "ui/ModalForm_win.h"

#include <commctrl.h>
#include <uxtheme.h>

#include "ui/Controls_win.h"
#include "ui/Dpi_win.h"
#include "ui/ModalLoop_win.h"

namespace ui {

bool ModalForm::CreateModal(const wchar_t* className, const wchar_t* caption, int clientWidth, int clientHeight,
                            HWND owner, HICON icon) {
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    // Not WS_CLIPCHILDREN: a group box leaves its inside to the parent's painting.
    const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
    // Reset before creation, so a form closed earlier does not end its next modal loop at once.
    closed_ = false;
    if (!CreateForm(GetModuleHandleW(nullptr), className, style, exStyle, caption, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0,
                    owner, nullptr, icon))
        return false;
    // Sized once made: the size is for the monitor it is on.
    RECT frame{0, 0, Px(clientWidth), Px(clientHeight)};
    // AdjustFrame turns the client rectangle into the outer window size for this style and exStyle
    // at the window's own Dpi(), so the requested size goes to the client area rather than to the
    // frame.
    AdjustFrame(frame, style, exStyle, false, Dpi());
    SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

void ModalForm::SetClientSize(int width, int height) {
    RECT frame{0, 0, width, height};
    // Reads the live styles instead of assuming CreateModal's, and takes width and height
    // unscaled.
    AdjustFrame(frame, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)),
                static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)), false, Dpi());
    SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ModalForm::RunModalLoop(DWORD showAfter) {
    if (!window_)
        return;
    // The owner passed on is the window's GW_OWNER, the one given at creation. done() is tested
    // after each message, so the loop ends once closed_ is set or window_ is null.
    RunModal(window_, GetWindow(window_, GW_OWNER), [this] { return closed_ || !window_; }, showAfter);
}

void ModalForm::CloseModal() {
    // The flag is what ends RunModalLoop; hiding the window alone would leave the loop running.
    closed_ = true;
    SetVisible(false);
}

HICON ProgramIcon() {
    // Icon resource 1 of the executable's own module; LoadIconW gives null when there is none.
    return LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
}

HWND MakeTabs(HWND parent, int left, int top, int width, int height, int id, HFONT font,
              std::initializer_list<const wchar_t*> pages, DWORD extraStyle) {
    HWND tabs = MakeControl(parent, WC_TABCONTROLW, L"", WS_CLIPSIBLINGS | extraStyle, left, top, width, height, id, font);
    // A single-space theme name matches no visual style, which keeps the control in the classic
    // look.
    SetWindowTheme(tabs, L" ", L" ");
    int index = 0;
    for (const wchar_t* caption : pages) {
        TCITEMW tab{};
        tab.mask = TCIF_TEXT;
        tab.pszText = const_cast<wchar_t*>(caption);
        // Each page is inserted at the next index, so the tabs keep the order of the list.
        SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(index++), reinterpret_cast<LPARAM>(&tab));
    }
    return tabs;
}

} // namespace ui
