#pragma once

// Temporary files, shared by Dravik and Dravext (both compile this source).
#include <string>

// The system's temporary folder as the system gives it, with a trailing backslash.
std::wstring GetTempFolder();
// Creates a new empty file "xte<hex>.tmp" in the temporary folder and returns its full path
// (empty when the system could not make one).
std::wstring NewTempFileName();
