/*
 * Gives the system's DPI and a window's DPI, system metrics and frame sizes at a given DPI, and
 * carries a window's direct children over to a new DPI. Each per-monitor call is looked up in
 * user32 once and kept in a function-local static. When a call is absent or answers zero, the code
 * falls back to the system-DPI call and scales its result.
 */
#include "ui/Dpi_win.h"

#include "base/Scoped_win.h"

namespace ui {

namespace {

// Looked up at run time: the per-monitor calls exist from Windows 10 (1607) on.
template <class Function> Function User32Function(const char* name) {
    // Returns null when user32 is not loaded or lacks the export, and each caller then takes its
    // older fallback.
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

using DpiForWindowFn = UINT(WINAPI*)(HWND);
using DpiForSystemFn = UINT(WINAPI*)();
using MetricForDpiFn = int(WINAPI*)(int, UINT);
using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

} // namespace

UINT SystemDpi() {
    // Worked out once, on the first call. A zero from GetDpiForSystem falls through to the
    // screen's LOGPIXELSY, and a failed query gives kDesignDpi.
    static const UINT dpi = [] {
        if (auto forSystem = User32Function<DpiForSystemFn>("GetDpiForSystem"))
            if (UINT value = forSystem())
                return value;
        int value = GetDeviceCaps(base::ScreenDC().Get(), LOGPIXELSY);
        return value > 0 ? static_cast<UINT>(value) : kDesignDpi;
    }();
    return dpi;
}

UINT DpiOf(HWND window) {
    static const DpiForWindowFn forWindow = User32Function<DpiForWindowFn>("GetDpiForWindow");
    // A null window or a zero answer gives the system DPI.
    if (window && forWindow)
        if (UINT value = forWindow(window))
            return value;
    return SystemDpi();
}

int MetricAt(int index, UINT dpi) {
    static const MetricForDpiFn forDpi = User32Function<MetricForDpiFn>("GetSystemMetricsForDpi");
    if (forDpi)
        return forDpi(index, dpi);
    // GetSystemMetrics answers at the system DPI, so its value is scaled by dpi / system DPI: 17
    // pixels at a system DPI of 96 and dpi 144 gives MulDiv(17, 144, 96) = 26, rounded from 25.5.
    return MulDiv(GetSystemMetrics(index), static_cast<int>(dpi), static_cast<int>(SystemDpi()));
}

void AdjustFrame(RECT& rect, DWORD style, DWORD exStyle, bool menu, UINT dpi) {
    static const AdjustForDpiFn forDpi = User32Function<AdjustForDpiFn>("AdjustWindowRectExForDpi");
    // When the DPI-aware call is absent or fails, the frame is measured at the system DPI and dpi
    // goes unused.
    if (!forDpi || !forDpi(&rect, style, menu ? TRUE : FALSE, exStyle, dpi))
        AdjustWindowRectEx(&rect, style, menu ? TRUE : FALSE, exStyle);
}

void ReplaceChildFont(HWND parent, HFONT oldFont, HFONT newFont) {
    // Nothing is done without both fonts or when they are the same. FALSE in WM_SETFONT leaves
    // each child to repaint later.
    if (!oldFont || !newFont || oldFont == newFont)
        return;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)) == oldFont)
            SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(newFont), FALSE);
}

void RescaleChildren(HWND parent, UINT oldDpi, UINT newDpi) {
    // A zero or unchanged DPI leaves the children where they are, and it also keeps the MulDiv
    // below from dividing by zero.
    if (oldDpi == 0 || newDpi == 0 || oldDpi == newDpi)
        return;
    auto scale = [&](LONG value) {
        return MulDiv(static_cast<int>(value), static_cast<int>(newDpi), static_cast<int>(oldDpi));
    };
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT box{};
        GetWindowRect(child, &box);
        // Window rectangles are in screen coordinates; mapping both corners into the parent's
        // client area gives the position SetWindowPos expects.
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&box), 2);
        // A combo box's height includes its dropped list, which the window rectangle leaves out.
        int height = box.bottom - box.top;
        wchar_t className[16] = L"";
        // A class name longer than the buffer is cut short, so it never matches ComboBox.
        GetClassNameW(child, className, 16);
        RECT dropped{};
        if (lstrcmpiW(className, L"ComboBox") == 0 &&
            SendMessageW(child, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped)) &&
            dropped.bottom > dropped.top)
            height = dropped.bottom - dropped.top;
        // Each value is scaled on its own: a child at (10, 20), 100 x 23 going from 96 to 144 DPI
        // lands at (15, 30), 150 x 35.
        SetWindowPos(child, nullptr, scale(box.left), scale(box.top), scale(box.right - box.left), scale(height),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Erasing the whole parent clears what the children left at their old places.
    InvalidateRect(parent, nullptr, TRUE);
}

} // namespace ui
