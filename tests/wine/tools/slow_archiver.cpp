// Stands in for UHARC.EXE with a listing that takes its time: "l" prints a listing's head, then
// entries in blocks of a thousand with a pause after each, and never reaches its end (it waits to
// be ended). Anything else ends at once.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {
void Write(const std::string& text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}
} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2 || std::wstring(argv[1]) != L"l")
        return 0;
    Write("UHARC stand-in that lists slowly\r\n\r\n\r\n\r\n\r\nProcessing archive slow.uha\r\nUHA format 2\r\n"
          "Name / Size  Date  Time  Attributes  CRC  Method  Packed\r\n========================================\r\n");
    char line[160];
    for (unsigned long block = 0;; ++block) {
        std::string text;
        for (unsigned long i = block * 1000; i < (block + 1) * 1000; ++i) {
            std::snprintf(line, sizeof line,
                          "  dir%04lu\\file%07lu.txt\r\n             1 18-JUN-2022 04:26:40 ---A 00000000 Store 9\r\n",
                          i / 100, i);
            text += line;
        }
        Write(text);
        Sleep(50);
    }
}
