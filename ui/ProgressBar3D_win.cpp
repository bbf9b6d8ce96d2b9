/*
 * Draws a vertical gauge in a window class of its own. Create registers the class on first use and
 * makes the child, passing this as the creation parameter. Procedure stores that pointer in the
 * window's user data so paint messages can reach Paint. The setters change the range, position or
 * colours and invalidate the window. Paint fills the background, an optional one-pixel border, and
 * a bar whose height is the position's share of the range, shaded column by column.
 */
#include "ui/ProgressBar3D_win.h"

#include "ui/Dpi_win.h"

#include "base/Scoped_win.h"

namespace ui {

namespace {
constexpr wchar_t kClassName[] = L"DravikProgressBar3D";

// Scales each channel by percent and clips it at 255. For example, Shade(RGB(0,0,200), 130) gives
// RGB(0,0,255), and a percent below 100 darkens the colour.
COLORREF Shade(COLORREF colour, int percent) {
    auto scale = [&](int value) {
        int scaled = value * percent / 100;
        return scaled > 255 ? 255 : scaled;
    };
    return RGB(scale(GetRValue(colour)), scale(GetGValue(colour)), scale(GetBValue(colour)));
}
} // namespace

bool ProgressBar3D::Create(HWND parent, int id, int left, int top, int width, int height) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    // The class is registered once per process; later bars find it and skip registration.
    if (!GetClassInfoExW(instance, kClassName, &windowClass)) {
        windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kClassName;
        if (!RegisterClassExW(&windowClass))
            return false;
    }
    UINT dpi = DpiOf(parent);
    // this travels as the creation parameter, which Procedure stores at WM_NCCREATE. Position and
    // size go through Scale with the parent's DPI.
    window_ = CreateWindowExW(WS_EX_STATICEDGE, kClassName, L"", WS_CHILD | WS_VISIBLE, Scale(left, dpi), Scale(top, dpi),
                              Scale(width, dpi), Scale(height, dpi), parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, this);
    return window_ != nullptr;
}

bool ProgressBar3D::Replace(HWND placeholder) {
    HWND parent = GetParent(placeholder);
    RECT area{};
    GetWindowRect(placeholder, &area);
    // GetWindowRect gives screen coordinates; mapping its two corners converts them to the
    // parent's client coordinates that Create takes.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&area), 2);
    int id = GetDlgCtrlID(placeholder);
    bool visible = IsWindowVisible(placeholder) != FALSE;
    // The placeholder is destroyed before the bar is made with its id, so the two never share that
    // id. A failed Create leaves neither window.
    DestroyWindow(placeholder);
    if (!Create(parent, id, area.left, area.top, area.right - area.left, area.bottom - area.top))
        return false;
    SetVisible(visible);
    return true;
}

void ProgressBar3D::SetRange(int minimum, int maximum) {
    // An inverted range is ignored. An equal minimum and maximum is accepted and paints no bar,
    // because Paint's span is then zero.
    if (maximum < minimum)
        return;
    min_ = minimum;
    max_ = maximum;
    // A position outside the new range snaps to the minimum, so Paint's share stays between zero
    // and the full height.
    if (position_ < min_ || position_ > max_)
        position_ = min_;
    if (window_)
        InvalidateRect(window_, nullptr, FALSE);
}

void ProgressBar3D::SetPosition(int position) {
    // An unchanged position returns early to skip a repaint. Out-of-range positions are dropped,
    // not clamped.
    if (position < min_ || position > max_ || position == position_)
        return;
    position_ = position;
    if (window_)
        InvalidateRect(window_, nullptr, FALSE);
}

void ProgressBar3D::SetColours(COLORREF bar, COLORREF background) {
    bar_ = bar;
    background_ = background;
    if (window_)
        InvalidateRect(window_, nullptr, FALSE);
}

void ProgressBar3D::SetBorderColour(COLORREF border) {
    border_ = border;
    if (window_)
        InvalidateRect(window_, nullptr, FALSE);
}

void ProgressBar3D::Paint(HDC dc) const {
    RECT client = ClientRect();
    FillRect(dc, &client, base::ScopedBrush(CreateSolidBrush(background_)).Get());
    // With a border, the bar is drawn inside it: the client rectangle shrinks by one pixel on each
    // side.
    if (border_ != CLR_NONE) {
        FrameRect(dc, &client, base::ScopedBrush(CreateSolidBrush(border_)).Get());
        InflateRect(&client, -1, -1);
    }
    int height = client.bottom - client.top;
    int span = max_ - min_;
    // Widened to long long so the product cannot overflow. For example, position 30 in 0..100 on
    // an 80-pixel client gives 30 * 80 / 100 = 24 pixels, filled up from the bottom.
    int filled = span > 0 ? static_cast<int>(static_cast<long long>(position_ - min_) * height / span) : 0;
    if (filled <= 0)
        return;
    RECT bar{client.left, client.bottom - filled, client.right, client.bottom};
    // Shaded across the width, light in the middle, for the raised look.
    int width = bar.right - bar.left;
    for (int x = 0; x < width; ++x) {
        int distance = x * 2 - width;
        // distance runs from -width to width - 2, so percent is 130 at the centre and 70 at the
        // left edge. For a 20-pixel bar, x = 0 gives 130 - 20 * 60 / 20 = 70, and x = 10 gives
        // 130.
        int percent = 130 - (distance < 0 ? -distance : distance) * 60 / (width > 0 ? width : 1);
        RECT strip{bar.left + x, bar.top, bar.left + x + 1, bar.bottom};
        FillRect(dc, &strip, base::ScopedBrush(CreateSolidBrush(Shade(bar_, percent))).Get());
    }
}

LRESULT CALLBACK ProgressBar3D::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Until WM_NCCREATE has stored the pointer, self is null and messages go straight to
    // DefWindowProcW.
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* self = reinterpret_cast<ProgressBar3D*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case WM_ERASEBKGND:
            // Claiming the erase leaves all background drawing to Paint.
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            if (self)
                base::Guarded([&] { self->Paint(dc); }, [] {});
            EndPaint(window, &paint);
            return 0;
        }
        // Draws into the device context given in wParam, as when the bar is printed into another
        // surface.
        case WM_PRINTCLIENT:
            if (self)
                base::Guarded([&] { self->Paint(reinterpret_cast<HDC>(wParam)); }, [] {});
            return 0;
        case WM_NCDESTROY:
            // Clearing window_ stops the setters from invalidating a destroyed window. Zeroing the
            // user data keeps later messages from reaching the object.
            if (self)
                self->window_ = nullptr;
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace ui
