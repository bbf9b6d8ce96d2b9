/*
 * Loads Dravext.dll directly, without the registry, and drives its COM exports. The test checks
 * that the four exports exist, that DllGetClassObject failures clear the out pointer, and that the
 * factory refuses aggregation and interfaces the object lacks. It then follows DllCanUnloadNow as
 * objects are created and released and as LockServer counts go up and down.
 */
#include <gtest/gtest.h>

#include "wine/dravext/DravextClient.h"
#include "wine/support/WineTest.h"

using namespace dravexttest;
using namespace winetest;

namespace {
// GetProcAddress returns FARPROC; going through void* turns it into the typed function pointer.
template <typename Function> Function Export(HMODULE dll, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}
using GetClassObjectFunction = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
using CanUnloadFunction = HRESULT(WINAPI*)();
} // namespace

TEST(DravextExports, ClassObjectsAndUnloadFollowObjectsAndLocks) {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    HMODULE dll = LoadLibraryW((BinDir() + L"Dravext.dll").c_str());
    ASSERT_NE(dll, nullptr) << GetLastError();
    for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"})
        EXPECT_NE(GetProcAddress(dll, name), nullptr) << name;
    auto getClassObject = Export<GetClassObjectFunction>(dll, "DllGetClassObject");
    auto canUnload = Export<CanUnloadFunction>(dll, "DllCanUnloadNow");
    ASSERT_TRUE(getClassObject && canUnload);
    // With no objects yet, the server may unload.
    EXPECT_EQ(canUnload(), S_OK);

    // Preset to a non-null value so the test can see failure reset it to nullptr.
    void* object = reinterpret_cast<void*>(1);
    // An interface id passed as the class id names no class this server offers.
    EXPECT_EQ(getClassObject(IID_IContextMenu, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    object = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject(kDravikShell, IID_IContextMenu, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject(kDravikShell, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    ASSERT_NE(factory, nullptr);
    // A non-null outer unknown asks for aggregation, which the factory refuses.
    IUnknown* outer = factory;
    object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
    // The factory itself is still held here, yet unloading is allowed: only objects and locks
    // count.
    EXPECT_EQ(canUnload(), S_OK) << "a refused creation leaves no object behind";

    // Every request makes a new object; each one keeps the server loaded.
    IContextMenu* first = nullptr;
    IContextMenu* second = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IContextMenu, reinterpret_cast<void**>(&first)), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IContextMenu, reinterpret_cast<void**>(&second)), S_OK);
    EXPECT_NE(first, second);
    IShellExtInit* init = nullptr;
    ASSERT_EQ(first->QueryInterface(IID_IShellExtInit, reinterpret_cast<void**>(&init)), S_OK);
    IUnknown* viaMenu = nullptr;
    IUnknown* viaInit = nullptr;
    first->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaMenu));
    init->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaInit));
    // COM identity: QueryInterface for IUnknown from either interface must return the same
    // pointer.
    EXPECT_EQ(viaMenu, viaInit) << "one identity for both interfaces";
    viaMenu->Release();
    viaInit->Release();
    EXPECT_EQ(canUnload(), S_FALSE);
    first->Release();
    // first and init are the same object, so init's reference still keeps the server loaded.
    EXPECT_EQ(canUnload(), S_FALSE);
    init->Release();
    EXPECT_EQ(canUnload(), S_FALSE);
    second->Release();
    // Unloading is allowed only once the last reference to both objects is gone.
    EXPECT_EQ(canUnload(), S_OK);

    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    // A lock alone keeps the server loaded, with no objects alive.
    EXPECT_EQ(canUnload(), S_FALSE);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(canUnload(), S_OK);
    factory->Release();
    FreeLibrary(dll);
    CoUninitialize();
}
