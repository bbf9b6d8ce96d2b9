#pragma once

// Pixels for the screen a window is on. Windows made in code are laid out in pixels of a 96-DPI
// screen (the design); these turn them into the pixels of the window's monitor, and carry a
// window's children over when it moves to a monitor of another scale.
#include <windows.h>

namespace ui {

constexpr UINT kDesignDpi = 96;

// The DPI the program was started with (that of the main monitor).
UINT SystemDpi();
// The DPI of the monitor the window is on, as the system gives it to a per-monitor aware
// program; the system's DPI where the system has no per-monitor DPI (or for no window).
UINT DpiOf(HWND window);

inline int Scale(int designPixels, UINT dpi) {
    return MulDiv(designPixels, static_cast<int>(dpi), static_cast<int>(kDesignDpi));
}
inline int ScaleFor(HWND window, int designPixels) {
    return Scale(designPixels, DpiOf(window));
}
// Size of a system metric (SM_CXSMICON, SM_CXVSCROLL...) at a DPI.
int MetricAt(int index, UINT dpi);

// The outer rectangle of a window with the given client rectangle, its frame measured at dpi.
void AdjustFrame(RECT& rect, DWORD style, DWORD exStyle, bool menu, UINT dpi);

// After a move to a monitor of another scale: every direct child of parent is moved and sized by
// newDpi / oldDpi.
void RescaleChildren(HWND parent, UINT oldDpi, UINT newDpi);
// Hands newFont to every direct child of parent drawn in oldFont.
void ReplaceChildFont(HWND parent, HFONT oldFont, HFONT newFont);

} // namespace ui
