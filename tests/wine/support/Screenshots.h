#pragma once

// A picture of a real window for a person to look at, written only when the environment names a
// folder (DRAVIK_SHOT_DIR): ScreenShot's SaveIfAsked once the window has painted (SettlePainting),
// from its own thread or another one.
#include <windows.h>

namespace winetest {

// name: the file's name in that folder (".bmp" added when missing).
void SaveWindowShot(HWND window, const wchar_t* name);

} // namespace winetest
