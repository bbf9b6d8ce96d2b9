#include <gtest/gtest.h>

#include "core/Version.h"
#include "wine/support/WineTest.h"

using namespace winetest;

TEST(DravikStartup, ShowsMainWindowWithTitleAndEndsWhenClosed) {
    std::wstring exe = BinDir() + L"Dravik.exe";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    std::wstring line = Quote(exe);
    ASSERT_TRUE(
        CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    HWND window = WaitForWindow(kDravikTitle, 30000);
    EXPECT_NE(window, nullptr);
    if (window) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        EXPECT_EQ(owner, process.dwProcessId);
        EXPECT_TRUE(IsWindowVisible(window));
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    bool ended = WaitForSingleObject(process.hProcess, 15000) == WAIT_OBJECT_0;
    if (!ended)
        TerminateProcess(process.hProcess, 99);
    EXPECT_TRUE(ended);
    DWORD code = 99;
    GetExitCodeProcess(process.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}
