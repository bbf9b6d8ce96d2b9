// Small window helper for scripts running beside Wine programs:
//   wintool wait TEXT SECONDS [N]  exits 0 once more than N (default 0) visible top-level windows
//                                  whose caption contains TEXT exist
//   wintool count TEXT             prints how many such windows exist
//   wintool close TEXT             posts WM_CLOSE to every such window
//   wintool starttime PROGRAM [ARGUMENTS]
//                                  starts the program, prints the milliseconds until its first
//                                  visible top-level window is on screen and painted, then closes it
//   wintool starttime --caption TEXT PROGRAM [ARGUMENTS]
//                                  the same, until that window's caption also contains TEXT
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

struct Owned {
    DWORD process;
    HWND window;
};

BOOL CALLBACK VisitOwned(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<Owned*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != search->process || !IsWindowVisible(window) || GetWindow(window, GW_OWNER))
        return TRUE;
    search->window = window;
    return FALSE;
}

// True while the window or one of its children still waits to be painted.
BOOL CALLBACK PendingPaint(HWND window, LPARAM parameter) {
    if (IsWindowVisible(window) && GetUpdateRect(window, nullptr, FALSE)) {
        *reinterpret_cast<bool*>(parameter) = true;
        return FALSE;
    }
    return TRUE;
}

int StartTime(int argc, wchar_t** argv) {
    int first = 2;
    const wchar_t* caption = nullptr;
    if (argc > 4 && std::wstring(argv[2]) == L"--caption") {
        caption = argv[3];
        first = 4;
    }
    std::wstring line = L"\"" + std::wstring(argv[first]) + L"\"";
    for (int i = first + 1; i < argc; ++i)
        line += L" \"" + std::wstring(argv[i]) + L"\"";
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    QueryPerformanceCounter(&start);
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
        return 3;
    Owned search{started.dwProcessId, nullptr};
    double elapsed = -1;
    for (;;) {
        QueryPerformanceCounter(&now);
        double ms = 1000.0 * static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
        if (ms > 30000 || WaitForSingleObject(started.hProcess, 0) == WAIT_OBJECT_0)
            break;
        search.window = nullptr;
        EnumWindows(VisitOwned, reinterpret_cast<LPARAM>(&search));
        wchar_t shown[512] = L"";
        if (search.window && caption &&
            (!GetWindowTextW(search.window, shown, 512) || !std::wcsstr(shown, caption)))
            search.window = nullptr;
        if (search.window) {
            // Its thread has served what was sent before, and nothing of it is left to paint.
            DWORD_PTR ignored = 0;
            SendMessageTimeoutW(search.window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
            bool pending = false;
            PendingPaint(search.window, reinterpret_cast<LPARAM>(&pending));
            if (!pending)
                EnumChildWindows(search.window, PendingPaint, reinterpret_cast<LPARAM>(&pending));
            if (!pending) {
                QueryPerformanceCounter(&now);
                elapsed = 1000.0 * static_cast<double>(now.QuadPart - start.QuadPart) /
                          static_cast<double>(frequency.QuadPart);
                break;
            }
        }
        Sleep(1);
    }
    if (search.window)
        PostMessageW(search.window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(started.hProcess, 10000) != WAIT_OBJECT_0)
        TerminateProcess(started.hProcess, 1);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    if (elapsed < 0)
        return 1;
    std::printf("%.1f\n", elapsed);
    return 0;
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
    if (command == L"starttime")
        return StartTime(argc, argv);
    if (command == L"close") {
        return Find(argv[2], true) ? 0 : 1;
    }
    return 2;
}
