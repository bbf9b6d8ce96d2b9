/*
 * Registers the listed common-control classes with InitCommonControlsEx, once per process, guarded
 * by a static flag.
 */
#include "ui/XPTheme_win.h"

#include <windows.h>
#include <commctrl.h>

void InitXPTheme() {
    static bool done = false;
    if (done)
        return;
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_COOL_CLASSES | ICC_USEREX_CLASSES |
                                                        ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    done = true;
}
