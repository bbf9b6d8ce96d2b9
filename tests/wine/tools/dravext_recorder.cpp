// Stands in for Dravik when Dravext starts it: writes its command line and its arguments,
// one per line in UTF-8, to the file named by DRAVEXT_RECORD, then exits.
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {
std::string Utf8(const wchar_t* text) {
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(length > 0 ? length : 1), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), length, nullptr, nullptr);
    result.pop_back();
    return result;
}
} // namespace

int wmain() {
    wchar_t target[MAX_PATH * 2];
    DWORD length = GetEnvironmentVariableW(L"DRAVEXT_RECORD", target, MAX_PATH * 2);
    if (length == 0 || length >= MAX_PATH * 2)
        return 2;
    const wchar_t* commandLine = GetCommandLineW();
    std::string record = Utf8(commandLine) + "\n";
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(commandLine, &count);
    for (int i = 1; arguments && i < count; ++i)
        record += Utf8(arguments[i]) + "\n";
    LocalFree(arguments);
    // Written aside and renamed, so a reader never sees half a record.
    std::wstring part = std::wstring(target) + L".part";
    HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 3;
    DWORD written = 0;
    WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
    return MoveFileExW(part.c_str(), target, MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
