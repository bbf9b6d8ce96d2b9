#pragma once

// The modal showing of a window made in code: its owner is disabled while it runs, and the
// dialog keys (Tab, Enter, Escape) work as in a dialog.
#include <windows.h>

#include <functional>

namespace ui {

// Shows window and serves messages until done() holds or the window is gone. owner (may be
// null) is disabled meanwhile and enabled again afterwards if it was enabled before. A quit
// message seen here is posted again for the outer loop.
void RunModal(HWND window, HWND owner, const std::function<bool()>& done);

} // namespace ui
