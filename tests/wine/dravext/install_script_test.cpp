/*
 * Runs resources/dravext_register.cmd through cmd, first with the bin folder and a language to
 * install, then with /u to uninstall. It checks the registry values the script writes and then
 * removes. SavedValue guards put the handler keys, the icon and Lingua back when the test ends.
 * The class registration is brought back by calling DllRegisterServer if it existed before.
 */
#include <gtest/gtest.h>

#include <memory>

#include "wine/dravext/DravextClient.h"
#include "wine/support/WineTest.h"

using namespace dravexttest;
using namespace winetest;

namespace {
const wchar_t kFileHandler[] = L"*\\shellex\\ContextMenuHandlers\\DravikShell";
const wchar_t kFolderHandler[] = L"Directory\\shellex\\ContextMenuHandlers\\DravikShell";

RunResult RunScript(const std::wstring& arguments) {
    // cmd /c takes the whole line in one more pair of quotes.
    return RunProgram(L"cmd /c \"" + Quote(SourcePath(L"resources/dravext_register.cmd")) + L" " + arguments + L"\"");
}
} // namespace

TEST(DravextInstallScript, AttachesTheMenuAndRemovesWhatItWrote) {
    // Everything the script touches is put back as it was.
    bool wasRegistered = ClassRegistered();
    SavedValue files(HKEY_CLASSES_ROOT, kFileHandler, nullptr);
    SavedValue folders(HKEY_CLASSES_ROOT, kFolderHandler, nullptr);
    SavedValue icon(HKEY_CLASSES_ROOT, L"Dravik\\DefaultIcon", nullptr);
    SavedValue lingua(HKEY_LOCAL_MACHINE, L"Software\\Dravik", L"Lingua");
    // FullPath of BinDir ends in a backslash, since file names are appended to it directly.
    std::wstring folder = FullPath(BinDir());

    RunResult installed = RunScript(Quote(folder) + L" ITALIANO");
    ASSERT_TRUE(installed.started);
    EXPECT_EQ(installed.exitCode, 0u) << installed.out << installed.err;
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, kFileHandler, nullptr), kClassIdText);
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, kFolderHandler, nullptr), kClassIdText);
    // The icon value is the program path followed by icon index 0.
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, L"Dravik\\DefaultIcon", nullptr), folder + L"Dravik.exe,0");
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, L"Software\\Dravik", L"Lingua"), L"ITALIANO");
    // The identifier the script attaches is the one the DLL registers.
    std::wstring server =
        ReadString(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + kClassIdText + L"\\InprocServer32", nullptr)
            .value_or(L"");
    // Compared without regard to case, since the registered server path need not match the
    // folder's case exactly.
    EXPECT_EQ(CompareStringOrdinal(server.c_str(), -1, (folder + L"Dravext.dll").c_str(), -1, TRUE), CSTR_EQUAL);

    RunResult removed = RunScript(L"/u " + Quote(folder));
    ASSERT_TRUE(removed.started);
    EXPECT_EQ(removed.exitCode, 0u) << removed.out << removed.err;
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kFileHandler));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kFolderHandler));
    // An absent value reads as an empty optional.
    EXPECT_FALSE(ReadString(HKEY_CLASSES_ROOT, L"Dravik\\DefaultIcon", nullptr));
    EXPECT_FALSE(ReadString(HKEY_LOCAL_MACHINE, L"Software\\Dravik", L"Lingua"));
    EXPECT_FALSE(ClassRegistered());

    // The resources folder holds no Dravext.dll, so the script must stop with exit code 1.
    RunResult wrongFolder = RunScript(Quote(SourcePath(L"resources")));
    EXPECT_EQ(wrongFolder.exitCode, 1u) << "no Dravext.dll there";
    // The uninstall above removed the class registration; this puts it back for later tests.
    if (wasRegistered)
        CallDllExport(BinDir() + L"Dravext.dll", "DllRegisterServer");
}
