// Small window helper for scripts running beside Wine programs:
//   wintool wait TEXT SECONDS [N]  exits 0 once more than N (default 0) visible top-level windows
//                                  whose caption contains TEXT exist
//   wintool count TEXT             prints how many such windows exist
//   wintool close TEXT             posts WM_CLOSE to every such window
#include <windows.h>

#include <cstdio>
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
        int more = argc > 4 ? static_cast<int>(std::wcstoul(argv[4], nullptr, 10)) : 0;
        DWORD start = GetTickCount();
        while (Find(argv[2], false) <= more) {
            if (GetTickCount() - start > limit)
                return 1;
            Sleep(100);
        }
        return 0;
    }
    if (command == L"count") {
        std::printf("%d\n", Find(argv[2], false));
        return 0;
    }
    if (command == L"close") {
        return Find(argv[2], true) ? 0 : 1;
    }
    return 2;
}
