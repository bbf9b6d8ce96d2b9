// Silent installs per user and per machine, checked file by file and key by key; the installed
// menu through the registry, the .uha association opening an archive in the installed Dravik,
// and a silent uninstall that leaves nothing of setup's behind.
#include "wine/installer/InstallerChecks.h"

#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "core/Version.h"

using namespace installertest;
using namespace winetest;

namespace {
std::wstring Joined(const std::vector<std::wstring>& lines) {
    std::wstring text;
    for (const std::wstring& line : lines)
        text += line + L"\n";
    return text;
}

std::string Narrow(const std::wstring& text) {
    int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                     nullptr);
    std::string result(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), result.data(), length, nullptr,
                        nullptr);
    return result;
}

// The command the association holds, with the archive in place of %1.
std::wstring OpenCommandFor(HKEY root, const std::wstring& archive) {
    std::wstring type = dravexttest::ReadString(root, L"Software\\Classes\\.uha", nullptr).value_or(L"");
    std::wstring command =
        dravexttest::ReadString(root, L"Software\\Classes\\" + type + L"\\shell\\open\\command", nullptr)
            .value_or(L"");
    size_t at = command.find(L"%1");
    return at == std::wstring::npos ? command : command.replace(at, 2, archive);
}

HANDLE Start(const std::wstring& commandLine) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    std::wstring line = commandLine;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return nullptr;
    CloseHandle(process.hThread);
    return process.hProcess;
}

// The menu of the class that COM creates, on a thread of its own so that COM lets the DLL go
// when the thread ends; serverPath is the module that served it.
std::vector<std::wstring> MenuTextsThroughCom(const std::wstring& archive, std::wstring* serverPath) {
    std::vector<std::wstring> texts;
    std::thread client([&] {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        {
            dravexttest::Ref<IContextMenu> handler = dravexttest::NewMenuHandler({archive});
            if (handler) {
                HMENU menu = CreatePopupMenu();
                if (SUCCEEDED(handler->QueryContextMenu(menu, 0, 1, 0x7FFF, CMF_NORMAL | CMF_CANRENAME)))
                    for (const dravexttest::MenuEntry& entry : dravexttest::ReadMenu(menu))
                        if (!entry.separator)
                            texts.push_back(entry.text);
                DestroyMenu(menu);
                wchar_t path[MAX_PATH * 2] = L"";
                GetModuleFileNameW(GetModuleHandleW(L"Dravext.dll"), path, MAX_PATH * 2);
                *serverPath = path;
            }
        }
        CoUninitialize();
    });
    client.join();
    return texts;
}

using SetupInstall = SetupTest;
} // namespace

TEST_F(SetupInstall, PerUserSilentInstallThenUninstallLeavesOnlyTheUsersSettings) {
    const Scope scope = UserScope();
    RunResult setup = RunSetup(L"/S /Language=ITALIANO");
    ASSERT_EQ(setup.exitCode, 0u);
    ExpectInstalled(scope, LinguaLines(L"ITALIANO"));

    // The menu, from the DLL the user's classes name, in the language of the user's key.
    std::wstring server;
    EXPECT_EQ(MenuTextsFromRegisteredServer(archive_, &server), kItalianExtractItems);
    EXPECT_EQ(server, scope.folder + L"\\Dravext.dll");

    // The association's command starts the installed Dravik on the archive. (Wine 8 does not merge
    // the user's classes into HKEY_CLASSES_ROOT, so its ShellExecute cannot follow a per-user
    // association: the command is run as the shell runs it.)
    std::wstring command = OpenCommandFor(HKEY_CURRENT_USER, archive_);
    EXPECT_EQ(command, L"\"" + scope.folder + L"\\Dravik.exe\" \"" + archive_ + L"\"");
    {
        RunningDravik dravik(Start(command));
        ASSERT_NE(dravik.Process(), nullptr);
        EXPECT_EQ(dravik.ImagePath(), scope.folder + L"\\Dravik.exe");
        EXPECT_NE(dravik.WaitForMainWindow(L"Docs 1.uha - " + std::wstring(kDravikTitle), 30000), nullptr);

        // Neither setup nor the uninstaller touches a folder whose Dravik is running.
        EXPECT_EQ(RunSetup(L"/S").exitCode, 3u);
        RunResult refused = RunCommandLine(Quote(scope.folder + L"\\uninst.exe") + L" /S _?=" + scope.folder);
        EXPECT_EQ(refused.exitCode, 3u);
        // Dravik has saved settings of its own by now.
        std::vector<std::wstring> settings = DumpTree(HKEY_CURRENT_USER, L"Software\\Dravik");
        EXPECT_NE(std::find(settings.begin(), settings.end(), LinguaLines(L"ITALIANO")[1]), settings.end());
        ExpectInstalled(scope, settings);
        EXPECT_TRUE(dravik.Close(15000));
    }

    RunResult removed = UninstallQuietly(scope);
    EXPECT_EQ(removed.exitCode, 0u);
    EXPECT_FALSE(removed.timedOut);
    // Dravik saved its settings when it closed; they stay, since removing them was not asked for.
    std::vector<std::wstring> left = LeftBehind();
    EXPECT_TRUE(std::find(left.begin(), left.end(), L"added HKCU\\Software\\Dravik | Recent1 = " + archive_) !=
                left.end())
        << Narrow(Joined(left));
    for (const std::wstring& line : left) {
        EXPECT_EQ(line.rfind(L"added HKCU\\Software\\Dravik", 0), 0u) << "left behind: " << Narrow(line);
        EXPECT_EQ(line.find(L"Lingua"), std::wstring::npos) << "left behind: " << Narrow(line);
    }
}

TEST_F(SetupInstall, PerMachineSilentInstallThenUninstallLeavesNothing) {
    const Scope scope = MachineScope();
    RunResult setup = RunSetup(L"/S /AllUsers");
    ASSERT_EQ(setup.exitCode, 0u);
    ExpectInstalled(scope, LinguaLines(L"ENGLISH"));

    std::wstring server;
    EXPECT_EQ(MenuTextsThroughCom(archive_, &server), kEnglishExtractItems);
    EXPECT_EQ(server, scope.folder + L"\\Dravext.dll");

    // A double-click: the shell's default verb on the archive.
    SHELLEXECUTEINFOW execute{};
    execute.cbSize = sizeof(execute);
    execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    execute.lpFile = archive_.c_str();
    execute.nShow = SW_SHOWNORMAL;
    ASSERT_TRUE(ShellExecuteExW(&execute));
    {
        RunningDravik dravik(execute.hProcess);
        ASSERT_NE(dravik.Process(), nullptr);
        EXPECT_EQ(dravik.ImagePath(), scope.folder + L"\\Dravik.exe");
        EXPECT_NE(dravik.WaitForMainWindow(L"Docs 1.uha - " + std::wstring(kDravikTitle), 30000), nullptr);
        EXPECT_TRUE(dravik.Close(15000));
    }

    RunResult removed = UninstallQuietly(scope, L"/RemoveSettings");
    EXPECT_EQ(removed.exitCode, 0u);
    EXPECT_FALSE(removed.timedOut);
    std::vector<std::wstring> left = LeftBehind();
    EXPECT_TRUE(left.empty()) << "left behind:\n" << Narrow(Joined(left));
}

TEST_F(SetupInstall, WrongSwitchesChangeNothing) {
    for (const wchar_t* switches : {L"/S /Language=KLINGON", L"/S /AllUsers /CurrentUser", L"/S /Language="}) {
        EXPECT_EQ(RunSetup(switches).exitCode, 2u) << Narrow(switches);
        std::vector<std::wstring> left = LeftBehind();
        EXPECT_TRUE(left.empty()) << Narrow(switches) << " left:\n" << Narrow(Joined(left));
    }
}

TEST(SetupVersion, SetupAndProgramsCarryTheVersionOfVersionH) {
    auto productVersion = [](const std::wstring& path, std::wstring* text) {
        DWORD ignored = 0;
        DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        std::string block(size, '\0');
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        if (!size || !GetFileVersionInfoW(path.c_str(), 0, size, block.data()) ||
            !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length))
            return std::pair<DWORD, DWORD>{0, 0};
        wchar_t* value = nullptr;
        if (text && VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                                   reinterpret_cast<void**>(&value), &length) &&
            value)
            *text = value;
        return std::pair<DWORD, DWORD>{fixed->dwProductVersionMS, fixed->dwProductVersionLS};
    };
    const std::pair<DWORD, DWORD> expected{MAKELONG(DRAVIK_VERSION_MINOR, DRAVIK_VERSION_MAJOR),
                                           MAKELONG(DRAVIK_VERSION_REVISION, DRAVIK_VERSION_BUILD)};
    std::wstring setupText, dravikText;
    EXPECT_EQ(productVersion(SetupPath(), &setupText), expected) << "no setup program, or another version";
    EXPECT_EQ(productVersion(BinDir() + L"Dravik.exe", &dravikText), expected);
    EXPECT_EQ(productVersion(BinDir() + L"Dravext.dll", nullptr), expected);
    EXPECT_EQ(setupText, L"" DRAVIK_VERSION_TEXT);
    EXPECT_EQ(dravikText, L"" DRAVIK_VERSION_TEXT);
}
