#pragma once

// What the display really shows of a window, read back from the screen (not re-rendered), for
// tests of painting; and a picture of it to look at.
#include <windows.h>

#include <string>
#include <vector>

namespace winetest {

class ScreenShot {
public:
    // The area in screen coordinates, as the display shows it now.
    explicit ScreenShot(const RECT& area);
    static ScreenShot OfWindow(HWND window);
    static ScreenShot OfClient(HWND window);

    int Width() const { return width_; }
    int Height() const { return height_; }
    COLORREF Pixel(int x, int y) const;
    // How many pixels differ from colour; from the pixels of another shot of the same size.
    int CountNot(COLORREF colour) const;
    int CountDifferent(const ScreenShot& other) const;
    // With DRAVIK_SHOT_DIR set (a Windows folder), writes the picture there as name.bmp.
    void SaveIfAsked(const std::wstring& name) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<DWORD> pixels_; // top-down rows, 0x00RRGGBB
};

// Dravik.exe's manifest made active on this thread while the object lives: windows created
// meanwhile get the version 6 controls Dravik gets (a test program carries no manifest, and
// the older edit and combo boxes paint differently).
class DravikControls {
public:
    DravikControls();
    ~DravikControls();
    DravikControls(const DravikControls&) = delete;
    DravikControls& operator=(const DravikControls&) = delete;
    bool Active() const { return cookie_ != 0; }

private:
    HANDLE context_ = INVALID_HANDLE_VALUE;
    ULONG_PTR cookie_ = 0;
};

} // namespace winetest
