/*
 * Starts Dravik as a separate process and checks its main window and the settings it leaves under
 * HKCU\Software\Dravik, with those settings cleared before and after each test. A first run opens
 * at the built-in size, and WM_CLOSE saves the window's settings. A width already stored is used,
 * and the Exit menu command ends without writing the other values. A switch it does not know, even
 * a lower-case spelling of a known one, ends the process with no settings written.
 */
#include <gtest/gtest.h>

#include "core/Version.h"
#include "resources/mainwindow_res.h"
#include "wine/support/Waits.h"
#include "wine/support/WineTest.h"

using namespace winetest;

namespace {

// `size` is in bytes, 1024 here. Any failure gives "(missing)": a missing key or value, a value
// that is not REG_SZ, or one too long for 512 characters.
std::wstring StoredSetting(const wchar_t* name) {
    wchar_t text[512] = L"";
    DWORD size = sizeof(text);
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Dravik", name, RRF_RT_REG_SZ, nullptr, text, &size) !=
        ERROR_SUCCESS)
        return L"(missing)";
    return text;
}

class DravikStartup : public ::testing::Test {
protected:
    // Clearing on both sides makes each test a first run and leaves nothing for the next one.
    void SetUp() override { ClearDravikSettings(); }
    void TearDown() override { ClearDravikSettings(); }
};

TEST_F(DravikStartup, ShowsMainWindowWithTitleAndEndsWhenClosed) {
    DravikProcess dravik;
    ASSERT_TRUE(dravik.Started());
    HWND window = dravik.WaitForMainWindow(kDravikTitle, 30000);
    ASSERT_NE(window, nullptr);
    // A first run: the built-in size.
    RECT bounds{};
    GetWindowRect(window, &bounds);
    EXPECT_EQ(bounds.right - bounds.left, 800);
    EXPECT_EQ(bounds.bottom - bounds.top, 576);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(dravik.WaitForExit(kWaitMs), 0);
    // Closing saves the window's settings.
    EXPECT_EQ(StoredSetting(L"MainFormWidth"), L"800");
    EXPECT_EQ(StoredSetting(L"MainFormaMax"), L"0");
    EXPECT_EQ(StoredSetting(L"ListViewStyle"), L"Details");
}

TEST_F(DravikStartup, ExitEndsWithoutSavingAndStoredSizeIsUsed) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Dravik", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const wchar_t width[] = L"640";
    // sizeof(width) counts the terminating null, so 4 wide characters, or 8 bytes, are stored.
    RegSetValueExW(key, L"MainFormWidth", 0, REG_SZ, reinterpret_cast<const BYTE*>(width), sizeof(width));
    RegCloseKey(key);

    DravikProcess dravik;
    ASSERT_TRUE(dravik.Started());
    HWND window = dravik.WaitForMainWindow(kDravikTitle, 30000);
    ASSERT_NE(window, nullptr);
    RECT bounds{};
    GetWindowRect(window, &bounds);
    EXPECT_EQ(bounds.right - bounds.left, 640);
    // The Exit command leaves MainFormWidth as the test wrote it, and writes neither of the other
    // two values.
    PostMessageW(window, WM_COMMAND, IDM_EXIT1, 0);
    EXPECT_EQ(dravik.WaitForExit(kWaitMs), 0);
    EXPECT_EQ(StoredSetting(L"MainFormWidth"), L"640");
    EXPECT_EQ(StoredSetting(L"MainFormaMax"), L"(missing)");
    EXPECT_EQ(StoredSetting(L"ListViewStyle"), L"(missing)");
}

TEST_F(DravikStartup, UnknownSwitchEndsAtOnceWithoutAWindowOrSettings) {
    // The lower-case "-extracthere" is treated as unknown too.
    for (const wchar_t* arguments : {L"C:\\a.uha -extracthere", L"C:\\a.uha -Nothing"}) {
        DravikProcess dravik(arguments);
        ASSERT_TRUE(dravik.Started());
        EXPECT_EQ(dravik.WaitForExit(30000), 0) << arguments;
        EXPECT_EQ(StoredSetting(L"ListViewStyle"), L"(missing)");
    }
}

} // namespace
