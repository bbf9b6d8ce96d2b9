/*
 * Windows entry point; passes instance and show command to RunDravik.
 */
#include <windows.h>

#include "app/Startup_win.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    return RunDravik(instance, showCommand);
}
