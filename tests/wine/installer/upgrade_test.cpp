// Setup over an install: in place, keeping the user's language and settings; into another folder,
// moving the install; and a .uha type that another program had comes back after Dravik goes.
#include <gtest/gtest.h>

#include "wine/installer/InstallerChecks.h"

using namespace installertest;
using namespace winetest;
using dravexttest::ReadString;
using dravexttest::WriteString;

namespace {
const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Dravik";

std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

using SetupUpgrade = SetupTest;
} // namespace

TEST_F(SetupUpgrade, OverAnOlderInstallInPlaceThenIntoAnotherFolder) {
    Scope scope = UserScope();
    ASSERT_EQ(RunSetup(L"/S /Language=ITALIANO").exitCode, 0u);

    // Make it an older install: another version, an old manual, a file it did not ship, a stale
    // icon entry; and a setting of the user's.
    WriteString(HKEY_CURRENT_USER, kUninstallKey, L"DisplayVersion", L"1.9");
    WriteBytes(scope.folder + L"\\UHARC.DOC", "the old manual");
    ASSERT_TRUE(DeleteFileW((scope.folder + L"\\RunUHArc.bat").c_str()));
    WriteString(HKEY_CURRENT_USER, L"Software\\Classes\\Dravik\\DefaultIcon", nullptr, L"C:\\Old\\Dravik.exe,0");
    WriteString(HKEY_CURRENT_USER, L"Software\\Dravik", L"Recent1", L"C:\\kept.uha");

    // No switch but /S: the same scope, folder and menu language as before.
    ASSERT_EQ(RunSetup(L"/S").exitCode, 0u);
    std::vector<std::wstring> settings = LinguaLines(L"ITALIANO");
    settings.push_back(L"Software\\Dravik | Recent1 = C:\\kept.uha");
    ExpectInstalled(scope, settings);

    // Into another folder: the install moves, the old folder goes.
    std::wstring oldFolder = scope.folder;
    wchar_t localAppData[MAX_PATH];
    ASSERT_TRUE(GetEnvironmentVariableW(L"LOCALAPPDATA", localAppData, MAX_PATH));
    std::wstring movedParent = std::wstring(localAppData) + L"\\Dravik moved";
    slate_->AddFolder(movedParent);
    scope.folder = movedParent + L"\\Dravik";
    ASSERT_EQ(RunSetup(L"/S /D=" + scope.folder).exitCode, 0u);
    ExpectInstalled(scope, settings);
    EXPECT_FALSE(Exists(oldFolder)) << Narrow(oldFolder);

    // The settings go only when asked; the folder setup made for the install goes with it.
    RunResult removed = UninstallQuietly(scope, L"/RemoveSettings");
    EXPECT_EQ(removed.exitCode, 0u);
    EXPECT_FALSE(removed.timedOut);
    EXPECT_FALSE(Exists(movedParent));
    std::vector<std::wstring> left = LeftBehind();
    std::wstring listed;
    for (const std::wstring& line : left)
        listed += line + L"\n";
    EXPECT_TRUE(left.empty()) << "left behind:\n" << Narrow(listed);
}

TEST_F(SetupUpgrade, TheTypeAnotherProgramHadComesBack) {
    WriteString(HKEY_CURRENT_USER, L"Software\\Classes\\.uha", nullptr, L"OtherArchiver.uha");
    ASSERT_EQ(RunSetup(L"/S").exitCode, 0u);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, L"Software\\Classes\\.uha", nullptr), L"Dravik");
    ASSERT_EQ(UninstallQuietly(UserScope()).exitCode, 0u);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, L"Software\\Classes\\.uha", nullptr), L"OtherArchiver.uha");
    EXPECT_EQ(dravexttest::ValueNames(HKEY_CURRENT_USER, L"Software\\Classes\\.uha"), std::vector<std::wstring>{L""});
}
