#pragma once

// The question box with buttons of its own (AskChoice) while this thread shows it.
#include <windows.h>

#include "resources/core_res.h"

namespace winetest {

inline BOOL CALLBACK FindChoiceBox(HWND window, LPARAM found) {
    if (IsWindowVisible(window) && GetDlgItem(window, IDC_ASKCHOICE_TEXT)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

inline HWND VisibleChoiceBox() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindChoiceBox, reinterpret_cast<LPARAM>(&found));
    return found;
}

} // namespace winetest
