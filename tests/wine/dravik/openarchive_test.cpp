// Dravik.exe started with an archive as its one argument opens it with our UHARC.EXE.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "core/Version.h"
#include "wine/support/WineTest.h"

using namespace winetest;

namespace {

// Reads a REG_SZ value from HKCU\Software\Dravik; on any failure, including a value too long for
// the buffer, it returns the marker "(missing)" so that a failed comparison shows what went wrong.
std::wstring StoredSetting(const wchar_t* name) {
    wchar_t text[512] = L"";
    // RegGetValueW takes the buffer size in bytes, not characters: 512 wide characters give 1024
    // bytes.
    DWORD size = sizeof(text);
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Dravik", name, RRF_RT_REG_SZ, nullptr, text, &size) !=
        ERROR_SUCCESS)
        return L"(missing)";
    return text;
}

} // namespace

TEST(OpenArchiveFromTheCommandLine, OpensTheArgumentAndAddsItToTheRecentList) {
    // Clearing first means Recent1 can only come from this run; the settings are cleared again at
    // the end.
    ClearDravikSettings();
    TempFolder temp;
    std::wstring source = temp.Path() + L"src\\";
    ASSERT_TRUE(CreateDirectoryW(source.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((source + L"Deep").c_str(), nullptr));
    for (const wchar_t* name : {L"one.txt", L"Deep\\two.txt"}) {
        HANDLE file = CreateFileW((source + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        CloseHandle(file);
    }
    // The name has an apostrophe, a percent sign and an ampersand, which must survive quoting on
    // the command line and appear unchanged in the title the test waits for.
    const std::wstring name = L"it's 100% & more.uha";
    std::wstring archive = temp.Path() + name;
    // The archive is made with src as the current folder and with -r+, so Deep\two.txt goes in
    // under its relative path.
    RunResult made = RunProgram(Quote(BinDir() + L"UHARC.EXE") + L" a -r+ -pr -y " + Quote(archive) + L" *", source);
    ASSERT_EQ(made.exitCode, 0u) << made.out;

    DravikProcess dravik(Quote(archive));
    ASSERT_TRUE(dravik.Started());
    HWND window = dravik.WaitForMainWindow(name + L" - " + kDravikTitle, 30000);
    EXPECT_NE(window, nullptr);
    if (window) {
        // The archive list: "..", the folder Deep and one.txt.
        HWND list = FindWindowExW(window, nullptr, WC_LISTVIEWW, nullptr);
        // Takes the first owner-data list view with a nonzero height and skips any other list view
        // of the window.
        for (; list; list = FindWindowExW(window, list, WC_LISTVIEWW, nullptr)) {
            RECT rect{};
            GetWindowRect(list, &rect);
            if ((GetWindowLongPtrW(list, GWL_STYLE) & LVS_OWNERDATA) && rect.bottom > rect.top)
                break;
        }
        ASSERT_NE(list, nullptr);
        // two.txt sits inside Deep, so it is not among the top-level items counted here.
        EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
        EXPECT_EQ(StoredSetting(L"Recent1"), archive);
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(dravik.WaitForExit(20000), 0);
    ClearDravikSettings();
}
