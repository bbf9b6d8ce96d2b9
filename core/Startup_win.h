#pragma once

#include <windows.h>

// Dravik's start-up routine: creates the windows, runs the message loop, returns the exit code.
int RunDravik(HINSTANCE instance, int showCommand);
