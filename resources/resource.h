#pragma once

// Resource identifiers of Dravik.exe. Each subsystem keeps its own range:
//   1-99 icons and general, 100-999 main window, 1000-1999 core dialogs,
//   2000-2999 catalogue, 3000-3999 jobs dialogs.
#define IDI_DRAVIK 1
