#pragma once

// A vertical gauge drawn with a sunken frame and a shaded bar that fills from the bottom.
// A position outside the range is ignored.
#include <windows.h>
#include <commctrl.h>

#include "ui/Window_win.h"

namespace ui {

class ProgressBar3D : public Window {
public:
    bool Create(HWND parent, int id, int left, int top, int width, int height);
    // Takes over an existing control (for example a static placeholder of a dialog template).
    bool Replace(HWND placeholder);

    void SetRange(int minimum, int maximum);
    int Min() const { return min_; }
    int Max() const { return max_; }
    // Ignored when outside Min..Max.
    void SetPosition(int position);
    int Position() const { return position_; }
    void SetColours(COLORREF bar, COLORREF background);
    COLORREF BarColour() const { return bar_; }
    // A one-pixel frame inside the edge, in that colour (CLR_NONE: none, the default).
    void SetBorderColour(COLORREF border);

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Paint(HDC dc) const;

    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    COLORREF bar_ = RGB(0, 0, 255);
    COLORREF background_ = RGB(255, 255, 255);
    COLORREF border_ = CLR_NONE;
};

} // namespace ui
