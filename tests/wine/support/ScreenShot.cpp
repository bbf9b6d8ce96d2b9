/*
 * Captures a screen rectangle into a top-down 32-bit buffer by copying the screen DC into a
 * compatible bitmap and reading it back with GetDIBits; Pixel, the counts and SaveIfAsked then use
 * only that buffer. DravikControls activates the manifest in Dravik.exe's resource 1 for the
 * object's lifetime.
 */
#include "wine/support/ScreenShot.h"

#include "wine/support/WineTest.h"

namespace winetest {

ScreenShot::ScreenShot(const RECT& area) {
    // An inverted or empty area gives zero width or height, and the shot then never reads the
    // screen.
    width_ = area.right > area.left ? area.right - area.left : 0;
    height_ = area.bottom > area.top ? area.bottom - area.top : 0;
    pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
    if (!width_ || !height_)
        return;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width_, height_);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width_, height_, screen, area.left, area.top, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFO info{};
    // The negative height asks for top-down rows, so row 0 is the top of the area, one DWORD per
    // pixel.
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width_, -height_, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(height_), pixels_.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

ScreenShot ScreenShot::OfWindow(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return ScreenShot(rect);
}

ScreenShot ScreenShot::OfClient(HWND window) {
    RECT rect{};
    GetClientRect(window, &rect);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return ScreenShot(rect);
}

// The buffer holds 0x00RRGGBB while COLORREF is 0x00BBGGRR, so bytes are swapped: 0x00FF8000
// becomes RGB(255,128,0). Outside the shot gives CLR_INVALID.
COLORREF ScreenShot::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return CLR_INVALID;
    DWORD value = pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
    return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

int ScreenShot::CountNot(COLORREF colour) const {
    int count = 0;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            if (Pixel(x, y) != colour)
                ++count;
    return count;
}

// Different sizes count as every pixel differing: a 100×50 shot against any other size gives 5000.
// The top byte is masked off.
int ScreenShot::CountDifferent(const ScreenShot& other) const {
    if (other.width_ != width_ || other.height_ != height_)
        return width_ * height_;
    int count = 0;
    for (std::size_t i = 0; i < pixels_.size(); ++i)
        if ((pixels_[i] & 0xFFFFFF) != (other.pixels_[i] & 0xFFFFFF))
            ++count;
    return count;
}

void ScreenShot::SaveIfAsked(const std::wstring& name) const {
    wchar_t folder[MAX_PATH];
    if (!GetEnvironmentVariableW(L"DRAVIK_SHOT_DIR", folder, MAX_PATH) || !width_ || !height_)
        return;
    // Same top-down 32-bit layout as the capture, so the buffer is written unchanged; file size
    // and pixel offset both count the two headers.
    BITMAPINFOHEADER header{sizeof(header), width_, -height_, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    DWORD bytes = static_cast<DWORD>(pixels_.size() * sizeof(DWORD));
    BITMAPFILEHEADER file{0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(header) + bytes), 0, 0,
                          sizeof(BITMAPFILEHEADER) + sizeof(header)};
    HANDLE out = CreateFileW((std::wstring(folder) + L"\\" + name + L".bmp").c_str(), GENERIC_WRITE, 0, nullptr,
                             CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(out, &file, sizeof(file), &written, nullptr);
    WriteFile(out, &header, sizeof(header), &written, nullptr);
    WriteFile(out, pixels_.data(), bytes, &written, nullptr);
    CloseHandle(out);
}

DravikControls::DravikControls() {
    std::wstring program = BinDir() + L"Dravik.exe";
    ACTCTXW request{};
    request.cbSize = sizeof(request);
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = program.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);
    context_ = CreateActCtxW(&request);
    // A failed activation leaves cookie_ 0, so Active reports false and the destructor deactivates
    // nothing.
    if (context_ != INVALID_HANDLE_VALUE && !ActivateActCtx(context_, &cookie_))
        cookie_ = 0;
}

DravikControls::~DravikControls() {
    if (cookie_)
        DeactivateActCtx(0, cookie_);
    if (context_ != INVALID_HANDLE_VALUE)
        ReleaseActCtx(context_);
}

} // namespace winetest
