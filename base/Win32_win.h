#pragma once

// Small Win32 helpers every program needs: what a path is, and the system's words for an error.
#include <windows.h>

#include <string>

namespace base {

// An existing file that is not a folder.
bool IsFile(const std::wstring& path);
bool IsFolder(const std::wstring& path);
// Anything at path, file or folder.
bool PathExists(const std::wstring& path);
// path made absolute against the current folder, "." and ".." resolved (as it stands when the
// system cannot).
std::wstring FullPathName(const std::wstring& path);

// The system's text for an error code without its line end; empty when the system has none.
std::wstring SystemErrorText(DWORD code);
// The same without a closing full stop, for a message that goes on after it.
std::wstring SystemErrorPhrase(DWORD code);

} // namespace base
