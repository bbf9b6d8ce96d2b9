#include "app/Startup_win.h"

#include "base/CommandLine.h"
#include "core/SwitchDispatch.h"
#include "jobs/JobCleanup_win.h"
#include "jobs/OpenMember_win.h"
#include "mainwindow/TFormAboutUnit_win.h"
#include "mainwindow/TFormMainUnit_win.h"
#include "mainwindow/TFormOptionsUnitt_win.h"
#include "ui/XPTheme_win.h"


namespace {
// The process's arguments without the program name, read the way the C runtime reads them.
std::vector<std::wstring> CommandLineArguments() {
    std::vector<std::wstring> words = base::SplitCommandLine(std::wstring(GetCommandLineW()));
    if (!words.empty())
        words.erase(words.begin());
    return words;
}
} // namespace

// The main window stays hidden throughout: an extracting switch opens the archive and runs Extract
// To, an adding switch runs Add Selected over the selection list file; anything else does nothing.
void RunSwitchDispatch(TFormMain& formMain, const std::vector<std::wstring>& arguments) {
    switch (StartupJobFor(arguments)) {
        case StartupJob::ExtractArchive:
            formMain.SetVisible(false);
            formMain.OpenFileUHA(arguments[0]);
            formMain.ToolButton2Click();
            break;
        case StartupJob::AddItems:
            formMain.SetVisible(false);
            formMain.mnuAddSelectedClick();
            break;
        default:
            break;
    }
}

int RunDravik(HINSTANCE instance, int) {
    SetProgramArguments(CommandLineArguments());
    const std::vector<std::wstring>& arguments = ProgramArguments();
    // Members an earlier run opened and could not remove, their program closed since.
    SweepOpenMemberFolders();
    InitXPTheme();
    ui::Owned<TFormMain> formMain(instance);
    if (!formMain.Create()) {
        DeleteTempFiles();
        return 1;
    }
    ui::Owned<TFormOptions> formOptions(instance);
    ui::Owned<TFormAbout> formAbout(instance);

    if (EndsAfterDispatch(arguments)) {
        RunSwitchDispatch(formMain, arguments);
        // Destroyed without the close step: no settings are saved.
        formMain.Destroy();
        return 0;
    }

    // Shown first: the archive named on the command line comes into a window already on screen,
    // whose status bar counts a long listing.
    if (StartupJobFor(arguments) == StartupJob::OpenArchive)
        formMain.ShowAndOpen(arguments[0]);
    else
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
