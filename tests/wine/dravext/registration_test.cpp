/*
 * Checks the COM registration the DLL writes through regsvr32 and its own exports: the class key
 * with its in-process server path, apartment threading and ProgID, a ProgID key that points back
 * to the class, and removal that deletes both keys and nothing else. Each test holds a
 * KeepRegistration, which re-registers the built DLL on exit if the class was registered at the
 * start.
 */
#include <gtest/gtest.h>

#include "wine/dravext/DravextClient.h"
#include "wine/support/WineTest.h"

using namespace dravexttest;
using namespace winetest;

namespace {
const std::wstring kClassKey = std::wstring(L"CLSID\\") + kClassIdText;

// Puts back a registration that was there before the test.
class KeepRegistration {
public:
    // was_ is captured before the test changes anything; if the class was not registered then, the
    // destructor leaves the registry as the test left it.
    KeepRegistration() : was_(ClassRegistered()) {}
    ~KeepRegistration() {
        if (was_)
            CallDllExport(BinDir() + L"Dravext.dll", "DllRegisterServer");
    }

private:
    bool was_;
};

void ExpectRegisteredAs(const std::wstring& serverPath, const std::wstring& progId) {
    // The comparison is against an exact vector, so any extra subkey fails, and so does a
    // different order from SubkeyNames.
    EXPECT_EQ(SubkeyNames(HKEY_CLASSES_ROOT, kClassKey), (std::vector<std::wstring>{L"InprocServer32", L"ProgID"}));
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, kClassKey, nullptr), L"");
    EXPECT_EQ(ValueNames(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32"),
              (std::vector<std::wstring>{L"", L"ThreadingModel"}));
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32", nullptr), serverPath);
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, kClassKey + L"\\ProgID", nullptr), progId);
    EXPECT_EQ(SubkeyNames(HKEY_CLASSES_ROOT, progId), (std::vector<std::wstring>{L"Clsid"}));
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, progId, nullptr), L"");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, progId + L"\\Clsid", nullptr), kClassIdText);
}

void ExpectUnregistered(const std::wstring& progId) {
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, progId));
}
} // namespace

TEST(DravextRegistration, Regsvr32WritesTheClassAndUnregisterRemovesExactlyIt) {
    KeepRegistration keep;
    std::wstring dll = FullPath(BinDir() + L"Dravext.dll");
    // Only a start is required: the class may not have been registered, so this first removal's
    // exit code is not checked.
    RunResult removed = RunProgram(L"regsvr32 /s /u " + Quote(dll));
    ASSERT_TRUE(removed.started);
    ExpectUnregistered(L"Dravext.DravikShell");
    // A neighbour under CLSID must survive our removal.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID"));

    RunResult added = RunProgram(L"regsvr32 /s " + Quote(dll));
    ASSERT_TRUE(added.started);
    EXPECT_EQ(added.exitCode, 0u);
    std::wstring server = ReadString(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32", nullptr).value_or(L"");
    // Compared ordinally and ignoring case; the streamed length helps when the two paths differ in
    // something not visible in the output.
    EXPECT_EQ(CompareStringOrdinal(server.c_str(), -1, dll.c_str(), -1, TRUE), CSTR_EQUAL) << server.size();
    ExpectRegisteredAs(server, L"Dravext.DravikShell");
    // The DLL attaches itself to no file type: that is the installation's part.
    for (const wchar_t* handlers : {L"*\\shellex\\ContextMenuHandlers", L"Directory\\shellex\\ContextMenuHandlers"})
        for (const std::wstring& name : SubkeyNames(HKEY_CLASSES_ROOT, handlers))
            EXPECT_NE(ReadString(HKEY_CLASSES_ROOT, std::wstring(handlers) + L"\\" + name, nullptr), kClassIdText);

    CLSID fromProgId = {};
    EXPECT_EQ(CLSIDFromProgID(L"Dravext.DravikShell", &fromProgId), S_OK);
    EXPECT_TRUE(IsEqualCLSID(fromProgId, kDravikShell));

    RunResult unregistered = RunProgram(L"regsvr32 /s /u " + Quote(dll));
    ASSERT_TRUE(unregistered.started);
    EXPECT_EQ(unregistered.exitCode, 0u);
    ExpectUnregistered(L"Dravext.DravikShell");
    // Removing what is not there is no failure.
    EXPECT_EQ(CallDllExport(dll, "DllUnregisterServer"), S_OK);
}

TEST(DravextRegistration, PathWithABlankIsShortAndTheProgIdFollowsTheFileName) {
    KeepRegistration keep;
    TempFolder temp;
    std::wstring folder = temp.Path() + L"Program Files Dravik\\";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    std::wstring dll = folder + L"My Menu.dll";
    ASSERT_TRUE(CopyFileW((BinDir() + L"Dravext.dll").c_str(), dll.c_str(), FALSE));

    ASSERT_EQ(CallDllExport(dll, "DllRegisterServer"), S_OK);
    std::wstring server = ReadString(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32", nullptr).value_or(L"");
    EXPECT_EQ(server.find(L' '), std::wstring::npos);
    wchar_t longForm[MAX_PATH] = {};
    GetLongPathNameW(server.c_str(), longForm, MAX_PATH);
    EXPECT_EQ(CompareStringOrdinal(longForm, -1, dll.c_str(), -1, TRUE), CSTR_EQUAL);
    // The ProgID is the DLL's file name without ".dll", blank kept, followed by ".DravikShell".
    ExpectRegisteredAs(server, L"My Menu.DravikShell");

    ASSERT_EQ(CallDllExport(dll, "DllUnregisterServer"), S_OK);
    ExpectUnregistered(L"My Menu.DravikShell");
}
