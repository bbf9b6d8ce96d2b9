#pragma once

// The shell's own context menu of a file or folder: built by the shell, popped up where asked,
// and the command picked carried out by the shell.
#include <windows.h>

#include <string>

namespace ui {

// The menu of path at screen point at, owned by owner. False when the shell gave no menu for
// the path; true otherwise, whether or not a command was picked.
bool ShowShellContextMenu(HWND owner, const std::wstring& path, POINT at);

} // namespace ui
