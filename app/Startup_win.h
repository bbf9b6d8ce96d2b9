#pragma once

#include <windows.h>

#include <string>
#include <vector>

class TFormMain;

// Dravik's start-up routine: reads the arguments once, makes the main window, the options dialog
// and the about box, acts on the arguments and runs the message loop; returns the exit code.
int RunDravik(HINSTANCE instance, int showCommand);

// The run of a path and a switch (exactly two arguments): the switch's one job, without the main
// window. Dravik ends when it returns.
void RunSwitchDispatch(TFormMain& formMain, const std::vector<std::wstring>& arguments);
