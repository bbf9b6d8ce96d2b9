// Which keys an edit control keeps from the main window's shortcuts.
#include <gtest/gtest.h>

#include "ui/EditingKeys.h"

namespace {

struct KeyCase {
    unsigned key;
    bool ctrl;
    bool shift;
    bool editing;
};

// Virtual-key codes as windows.h gives them.
constexpr unsigned kBack = 0x08, kEnd = 0x23, kHome = 0x24, kLeft = 0x25, kRight = 0x27, kInsert = 0x2D,
                   kDelete = 0x2E, kF1 = 0x70, kF4 = 0x73, kF5 = 0x74;

TEST(EditingKeys, TheEditKeepsItsOwnKeysAndLeavesTheShortcuts) {
    const KeyCase cases[] = {
        // The edit's own commands.
        {'A', true, false, true},
        {'C', true, false, true},
        {'V', true, false, true},
        {'X', true, false, true},
        {'Z', true, false, true},
        {'Z', true, true, true},
        {kInsert, true, false, true},
        {kInsert, false, true, true},
        {kDelete, false, true, true},
        // Moves and deletions in the line, with or without Shift and Ctrl.
        {kHome, false, false, true},
        {kEnd, false, false, true},
        {kHome, false, true, true},
        {kEnd, true, true, true},
        {kLeft, true, false, true},
        {kRight, false, true, true},
        {kBack, false, false, true},
        {kDelete, false, false, true},
        // Letters without Ctrl are typed, not shortcuts of either side.
        {'A', false, false, false},
        {'A', true, true, false},
        {kInsert, false, false, false},
        // The window's shortcuts that are no editing key.
        {'5', true, false, false},
        {'4', true, false, false},
        {kF4, false, false, false},
        {kF5, false, false, false},
        {kF1, false, false, false},
        {'O', true, false, false},
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(ui::IsEditingKey(c.key, c.ctrl, c.shift), c.editing)
            << "key 0x" << std::hex << c.key << " ctrl " << c.ctrl << " shift " << c.shift;
}

} // namespace
