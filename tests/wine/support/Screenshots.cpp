/*
 * Returns at once without DRAVIK_SHOT_DIR, before waiting on painting; otherwise a trailing ".bmp"
 * is stripped because SaveIfAsked adds it, so "main.bmp" and "main" give one file.
 */
#include "wine/support/Screenshots.h"

#include <string>

#include "wine/support/ScreenShot.h"
#include "wine/support/Waits.h"

namespace winetest {

void SaveWindowShot(HWND window, const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    if (!GetEnvironmentVariableW(L"DRAVIK_SHOT_DIR", folder, MAX_PATH))
        return;
    SettlePainting(window);
    std::wstring base = name;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, L".bmp") == 0)
        base.resize(base.size() - 4);
    ScreenShot::OfWindow(window).SaveIfAsked(base);
}

} // namespace winetest
