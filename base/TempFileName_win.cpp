/*
 * Finds the system's temporary folder and reserves a new, uniquely named empty file in it.
 */
#include "base/TempFileName_win.h"

#include <windows.h>

std::wstring GetTempFolder() {
    wchar_t buffer[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    // GetTempPathW returns 0 on failure and the size it needs when the buffer is too small; both
    // give an empty folder.
    if (length == 0 || length > MAX_PATH)
        return L"";
    return std::wstring(buffer, length);
}

std::wstring NewTempFileName() {
    std::wstring folder = GetTempFolder();
    wchar_t name[MAX_PATH];
    // A zero third argument makes the system choose the number and create the file, so the name is
    // taken on return.
    if (folder.empty() || !GetTempFileNameW(folder.c_str(), L"xte", 0, name))
        return L"";
    return name;
}
