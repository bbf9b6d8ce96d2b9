#pragma once

#include <windows.h>

#include <string>
#include <vector>

class TFormMain;

// Dravik's start-up routine: makes the main window, the options dialog and the about box, acts
// on the arguments and runs the message loop; returns the exit code.
int RunDravik(HINSTANCE instance, int showCommand);

// The program's arguments, without the program itself.
std::vector<std::wstring> ProgramArguments();
// In-process tests play a run with arguments: these stand for the program's until cleared.
void SetProgramArgumentsForTests(const std::vector<std::wstring>& arguments);
void ClearProgramArgumentsForTests();

// The run of a path and a switch (exactly two arguments): the switch's one job, without the main
// window. Dravik ends when it returns.
void RunSwitchDispatch(TFormMain& formMain, const std::vector<std::wstring>& arguments);

// The after-job step of the progress window's close: true when Dravik runs a switch's job and is
// now ending (the main window must not be shown again); false in the normal window.
bool CommandLineJobFinished();
