#include "core/Startup_win.h"

#include <shellapi.h>

#include "mainwindow/TFormAboutUnit_win.h"
#include "mainwindow/TFormMainUnit_win.h"
#include "mainwindow/TFormOptionsUnitt_win.h"
#include "mainwindow/XPTheme_win.h"

std::vector<std::wstring> ProgramArguments() {
    std::vector<std::wstring> arguments;
    int count = 0;
    LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!list)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.emplace_back(list[i]);
    LocalFree(list);
    return arguments;
}

// The switches' jobs arrive with the commands that run them; until then a switch does nothing and
// Dravik ends, as it does for a switch it does not know.
void RunSwitchDispatch(TFormMain&, const std::vector<std::wstring>&) {}

bool CommandLineJobFinished() {
    return false;
}

int RunDravik(HINSTANCE instance, int) {
    InitXPTheme();
    ui::Owned<TFormMain> formMain(instance);
    if (!formMain.Create())
        return 1;
    ui::Owned<TFormOptions> formOptions(instance);
    ui::Owned<TFormAbout> formAbout(instance);

    std::vector<std::wstring> arguments = ProgramArguments();
    if (arguments.size() == 1)
        formMain.OpenFileUHA(arguments[0]);
    else if (arguments.size() == 2)
        RunSwitchDispatch(formMain, arguments);
    if (arguments.size() == 2) {
        // Destroyed without the close step: no settings are saved.
        formMain.Destroy();
        return 0;
    }

    formMain.Show();
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (formMain.TranslateShortcut(&message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    formMain.Destroy();
    return 0;
}
