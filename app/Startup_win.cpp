#include "app/Startup_win.h"

#include <shellapi.h>

#include <optional>

#include "core/DatiComuni.h"
#include "core/FunzioniGenerali_win.h"
#include "core/SwitchDispatch.h"
#include "jobs/TFormProgressUnit_win.h"
#include "mainwindow/TFormAboutUnit_win.h"
#include "mainwindow/TFormMainUnit_win.h"
#include "mainwindow/TFormOptionsUnitt_win.h"
#include "ui/XPTheme_win.h"

namespace {
std::optional<std::vector<std::wstring>> g_testArguments;
}

void SetProgramArgumentsForTests(const std::vector<std::wstring>& arguments) {
    g_testArguments = arguments;
}

void ClearProgramArgumentsForTests() {
    g_testArguments.reset();
}

std::vector<std::wstring> ProgramArguments() {
    if (g_testArguments)
        return *g_testArguments;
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

// The main window stays hidden throughout: an extracting switch opens the archive and runs Extract
// To, an adding switch runs Add Selected over the selection list file; anything else does nothing.
void RunSwitchDispatch(TFormMain& formMain, const std::vector<std::wstring>& arguments) {
    DravikSwitch mode = SwitchOf(arguments);
    if (IsExtractingSwitch(mode)) {
        formMain.SetVisible(false);
        formMain.OpenFileUHA(arguments[0]);
        formMain.ToolButton2Click();
    }
    if (IsAddingSwitch(mode)) {
        formMain.SetVisible(false);
        formMain.mnuAddSelectedClick();
    }
}

bool CommandLineJobFinished() {
    DravikSwitch mode = SwitchOf(ProgramArguments());
    bool completed = FormProgress && FormProgress->JobCompleted();
    DWORD attributes = NewUHAFile.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(NewUHAFile.c_str());
    bool archiveExists = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    JobFinishedAction action = CommandLineJobFinishedAction(mode, completed, archiveExists);
    if (action.sendMail)
        SendMail(ApplicationWindow(), L"", L"", NewUHAFile, L"", L"", L"", L"");
    // Closing the main window stops any job, saves the settings and ends the message loops.
    if (action.closeDravik && FormMain && FormMain->Handle())
        FormMain->Send(WM_CLOSE);
    return action.closeDravik;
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
