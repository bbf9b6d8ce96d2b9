#include <gtest/gtest.h>

#include "wine/support/WineTest.h"

using namespace winetest;

TEST(DravextExports, LoadsAndExportsTheFourEntryPointsByName) {
    HMODULE dll = LoadLibraryW((BinDir() + L"Dravext.dll").c_str());
    ASSERT_NE(dll, nullptr) << GetLastError();
    for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"})
        EXPECT_NE(GetProcAddress(dll, name), nullptr) << name;
    using CanUnload = HRESULT(WINAPI*)();
    auto canUnload = reinterpret_cast<CanUnload>(reinterpret_cast<void*>(GetProcAddress(dll, "DllCanUnloadNow")));
    ASSERT_NE(canUnload, nullptr);
    EXPECT_EQ(canUnload(), S_OK);
    FreeLibrary(dll);
}
