// A child for the core's process tests:
//   core_child write PATH TEXT      waits 300 ms, then writes TEXT into PATH (proves the caller waited)
//   core_child print TEXT... EXIT   writes each TEXT as a line on stdout, reads stdin to its end, exits EXIT
//   core_child                      started without arguments (the shell's open verb): writes "opened"
//                                   into the file named by %CORE_CHILD_MARKER%
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {
// Written aside and renamed, so a reader never sees half the text or a file still open.
void WriteText(const wchar_t* path, const std::wstring& text) {
    std::wstring part = std::wstring(path) + L".part";
    HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    std::string bytes(text.begin(), text.end());
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    MoveFileExW(part.c_str(), path, MOVEFILE_REPLACE_EXISTING);
}
} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 1) {
        wchar_t marker[MAX_PATH];
        if (GetEnvironmentVariableW(L"CORE_CHILD_MARKER", marker, MAX_PATH))
            WriteText(marker, L"opened");
        return 0;
    }
    std::wstring mode = argv[1];
    if (mode == L"write" && argc == 4) {
        Sleep(300);
        WriteText(argv[2], argv[3]);
        return 0;
    }
    if (mode == L"print" && argc >= 3) {
        for (int i = 2; i + 1 < argc; ++i)
            std::printf("%ls\n", argv[i]);
        std::fflush(stdout);
        char buffer[256];
        DWORD read = 0;
        DWORD total = 0;
        HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
        while (input && input != INVALID_HANDLE_VALUE && ReadFile(input, buffer, sizeof buffer, &read, nullptr) &&
               read > 0)
            total += read;
        return _wtoi(argv[argc - 1]) + static_cast<int>(total);
    }
    return 2;
}
