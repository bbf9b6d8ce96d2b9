// The main window's job commands.
#include "core/ArchiverCommands.h"
#include "core/DatiComuni.h"
#include "core/FunzioniGenerali_win.h"
#include "jobs/TFormProgressUnit_win.h"
#include "mainwindow/TFormMainUnit_win.h"
#include "ui/ShellContextMenu_win.h"

void TFormMain::ToolButton1Click() {}
void TFormMain::ToolButton2Click() {}
// Verify: the open archive tested at idle priority, its password (if it asked for one) inside
// the command line only.
void TFormMain::ToolButton3Click() {
    if (CurrentOpenUHAFile.empty())
        return;
    std::optional<ArchiverCommand> command = TestCommand(CurrentOpenUHAFile, HasPassword, CurrentPassword);
    if (!command) {
        ShowErrorBox(L"Cannot pass this archive's name to the archiver: " + CurrentOpenUHAFile);
        return;
    }
    RunArchiverJob(2, command->text, ppIdle);
}
void TFormMain::ToolButton12Click() {}
void TFormMain::mnuAddSelectedClick() {}
void TFormMain::Explorer1Click() {
    int first = ShellListView1.FirstSelected();
    if (first < 0)
        return;
    POINT at = lastMouseDown_;
    ClientToScreen(ShellListView1.Handle(), &at);
    ui::ShowShellContextMenu(window_, ShellListView1.ItemPath(first), at);
}
