// Small window helper for scripts running beside Wine programs:
//   wintool wait TEXT SECONDS   exits 0 once a visible top-level window whose caption contains TEXT exists
//   wintool close TEXT          posts WM_CLOSE to every such window
#include <windows.h>

#include <cwchar>
#include <string>

namespace {
struct Search {
    const wchar_t* text;
    bool close;
    int found;
};

BOOL CALLBACK Visit(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<Search*>(parameter);
    wchar_t caption[512];
    if (!IsWindowVisible(window) || !GetWindowTextW(window, caption, 512) || !std::wcsstr(caption, search->text))
        return TRUE;
    ++search->found;
    if (search->close)
        PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

int Find(const wchar_t* text, bool close) {
    Search search{text, close, 0};
    EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}
} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3)
        return 2;
    std::wstring command = argv[1];
    if (command == L"wait") {
        DWORD limit = (argc > 3 ? static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)) : 30) * 1000;
        DWORD start = GetTickCount();
        while (!Find(argv[2], false)) {
            if (GetTickCount() - start > limit)
                return 1;
            Sleep(100);
        }
        return 0;
    }
    if (command == L"close") {
        return Find(argv[2], true) ? 0 : 1;
    }
    return 2;
}
