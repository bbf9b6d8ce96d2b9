// Dravik.exe started with an archive as its one argument opens it with our UHARC.EXE.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "core/Version.h"
#include "wine/support/WineTest.h"

using namespace winetest;

namespace {

std::wstring StoredSetting(const wchar_t* name) {
    wchar_t text[512] = L"";
    DWORD size = sizeof(text);
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Dravik", name, RRF_RT_REG_SZ, nullptr, text, &size) !=
        ERROR_SUCCESS)
        return L"(missing)";
    return text;
}

// The visible main window of that process with that caption; nullptr when none shows in time.
HWND WaitForMainWindow(DWORD processId, const std::wstring& caption, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        HWND window = FindWindowW(L"TFormMain", caption.c_str());
        DWORD owner = 0;
        if (window)
            GetWindowThreadProcessId(window, &owner);
        if (window && owner == processId && IsWindowVisible(window))
            return window;
        Sleep(50);
    }
    return nullptr;
}

} // namespace

TEST(OpenArchiveFromTheCommandLine, OpensTheArgumentAndAddsItToTheRecentList) {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Dravik");
    TempFolder temp;
    std::wstring source = temp.Path() + L"src\\";
    ASSERT_TRUE(CreateDirectoryW(source.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((source + L"Deep").c_str(), nullptr));
    for (const wchar_t* name : {L"one.txt", L"Deep\\two.txt"}) {
        HANDLE file = CreateFileW((source + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        CloseHandle(file);
    }
    const std::wstring name = L"it's 100% & more.uha";
    std::wstring archive = temp.Path() + name;
    RunResult made = RunProgram(Quote(BinDir() + L"UHARC.EXE") + L" a -r+ -pr -y " + Quote(archive) + L" *", source);
    ASSERT_EQ(made.exitCode, 0u) << made.out;

    std::wstring exe = BinDir() + L"Dravik.exe";
    std::wstring line = Quote(exe) + L" " + Quote(archive);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(
        CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    HWND window = WaitForMainWindow(process.dwProcessId, name + L" - " + kDravikTitle, 30000);
    EXPECT_NE(window, nullptr);
    if (window) {
        // The archive list: "..", the folder Deep and one.txt.
        HWND list = FindWindowExW(window, nullptr, WC_LISTVIEWW, nullptr);
        for (; list; list = FindWindowExW(window, list, WC_LISTVIEWW, nullptr)) {
            RECT rect{};
            GetWindowRect(list, &rect);
            if ((GetWindowLongPtrW(list, GWL_STYLE) & LVS_OWNERDATA) && rect.bottom > rect.top)
                break;
        }
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
        EXPECT_EQ(StoredSetting(L"Recent1"), archive);
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 99);
    DWORD code = 99;
    GetExitCodeProcess(process.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Dravik");
}
