/*
 * Holds the menu protocol's decisions, free of Windows types: whether QueryContextMenu's flags
 * call for the full menu, and how much of a command string fits a GetCommandString buffer.
 */
#include "shellext/CustomContextMenu.h"

#include <algorithm>

namespace dravext {

namespace {
constexpr std::uint32_t kDefaultOnly = 0x1;
constexpr std::uint32_t kExplore = 0x4;
constexpr std::uint32_t kLowBits = 0xF; // default-only, verbs-only, explore, no-verbs
constexpr std::size_t kWideLimit = 254;
} // namespace

bool WantsFullMenu(std::uint32_t flags) {
    if (flags & kExplore)
        return true;
    // A zero flag word, or any low flag but explore (e.g. default-only 0x1), gets no items.
    return flags != 0 && flags != kDefaultOnly && (flags & kLowBits) == 0;
}

std::string CommandStringText(const std::string& text, std::size_t bufferSize, bool wide) {
    if (bufferSize == 0)
        return {};
    // One character is kept back for the terminating zero: a size of 10 holds at most 9.
    std::size_t count = std::min(text.size(), bufferSize - 1);
    if (wide)
        count = std::min(count, kWideLimit);
    return text.substr(0, count);
}

} // namespace dravext
