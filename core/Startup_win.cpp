#include "core/Startup_win.h"

#include "mainwindow/TFormMainUnit_win.h"
#include "mainwindow/XPTheme_win.h"

int RunDravik(HINSTANCE instance, int showCommand) {
    InitXPTheme();
    TFormMain formMain(instance);
    if (!formMain.Create())
        return 1;
    formMain.Show(showCommand);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
