#pragma once

// Which keys an edit control keeps for its own editing before the window's shortcuts see them:
// Ctrl+A, Ctrl+C, Ctrl+V, Ctrl+X, Ctrl+Z and the clipboard's Insert/Delete forms, and the moves
// and deletions within the line (Home, End, arrows, Delete, Backspace), with Shift or Ctrl or not.
// Keys are Windows virtual-key codes.
namespace ui {

bool IsEditingKey(unsigned virtualKey, bool ctrl, bool shift);

} // namespace ui
