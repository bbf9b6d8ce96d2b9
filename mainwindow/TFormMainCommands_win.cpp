// Commands whose work arrives with the job windows; each exists so that its menu
// item, tool button and shortcut are wired already.
#include "mainwindow/TFormMainUnit_win.h"

void TFormMain::ToolButton1Click() {}
void TFormMain::ToolButton2Click() {}
void TFormMain::ToolButton3Click() {}
void TFormMain::ToolButton12Click() {}
void TFormMain::mnuAddSelectedClick() {}
void TFormMain::Explorer1Click() {}
