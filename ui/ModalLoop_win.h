#pragma once

// The modal showing of a window made in code: its owner is disabled while it runs, and the
// dialog keys (Tab, Enter, Escape) work as in a dialog.
#include <windows.h>

#include <functional>

namespace ui {

// Shows window and serves messages until done() holds or the window is gone. owner (may be
// null) is disabled meanwhile, again after anything (a box ending) enabled it, and enabled again
// afterwards if it was enabled before. A quit message seen here is posted again for the outer loop.
// With showAfter (milliseconds), the window is shown only once that time has passed: what ends
// sooner is never seen.
void RunModal(HWND window, HWND owner, const std::function<bool()>& done, DWORD showAfter = 0);

// The window the user is looking at, for a box or dialog to be owned by: the innermost modal
// window RunModal shows on this thread (base when none), followed down through the enabled,
// visible windows it owns (a box or dialog open over it). Null when there is none of either.
HWND TopModalWindow(HWND base = nullptr);

} // namespace ui
