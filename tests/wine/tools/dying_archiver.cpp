// Stands in for UHARC.EXE and dies half-way: it prints the archiver's banner and the start of its
// work, holds the list file of an add ("@file") open as the archiver reads it, and then ends as a
// crash does, with an access violation's code and nothing more said.
#include <windows.h>

#include <string>

namespace {
void Write(const std::string& text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}
} // namespace

int wmain(int argc, wchar_t** argv) {
    Write("UHARC 0.4 stand-in that dies\r\n\r\n");
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == L'@')
            CreateFileW(argv[i] + 1, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    std::wstring verb = argc > 1 ? argv[1] : L"";
    if (verb == L"l")
        Write("Processing archive\r\n\r\nListing archive\r\n");
    else
        Write("Adding one.txt          10%\r");
    Sleep(200);
    TerminateProcess(GetCurrentProcess(), EXCEPTION_ACCESS_VIOLATION);
    return 0;
}
