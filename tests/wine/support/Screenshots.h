#pragma once

// Pictures of real windows for a person to look at: written only when the environment names a
// folder (DRAVIK_SHOT_DIR), as 24-bit BMP files of what the screen shows of the window.
#include <windows.h>

namespace winetest {

void SaveWindowShot(HWND window, const wchar_t* name);

} // namespace winetest
