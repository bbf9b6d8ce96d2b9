#include "ui/EditingKeys.h"

namespace ui {

namespace {
// The virtual-key codes the rule names (windows.h values).
constexpr unsigned kBack = 0x08, kEnd = 0x23, kHome = 0x24, kLeft = 0x25, kRight = 0x27, kInsert = 0x2D,
                   kDelete = 0x2E;
} // namespace

bool IsEditingKey(unsigned virtualKey, bool ctrl, bool shift) {
    switch (virtualKey) {
        case 'A': // select all
        case 'C':
        case 'V':
        case 'X':
            return ctrl && !shift;
        case 'Z': // undo, and redo with Shift
            return ctrl;
        case kInsert: // Ctrl+Insert copies, Shift+Insert pastes
            return ctrl || shift;
        case kHome:
        case kEnd:
        case kLeft:
        case kRight:
        case kBack:
        case kDelete:
            return true;
        default:
            return false;
    }
}

} // namespace ui
