#pragma once

// Portable rules of the shell's menu protocol: which requests get our items and how a command
// string is fitted into the caller's buffer.
#include <cstddef>
#include <cstdint>
#include <string>

namespace dravext {

// True when QueryContextMenu's flags ask for the full menu.
bool WantsFullMenu(std::uint32_t flags);

// The characters of text that GetCommandString copies into a buffer of bufferSize characters
// (a terminating zero follows them); nothing at all is written when bufferSize is 0.
// The wide forms carry at most 254 characters.
std::string CommandStringText(const std::string& text, std::size_t bufferSize, bool wide);

} // namespace dravext
