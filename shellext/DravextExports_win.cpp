// The DLL's four COM entry points. The class factory and the menu come later; until then the
// server offers no class and has nothing to register.
#include <windows.h>
#include <objbase.h>

extern "C" {

STDAPI DllGetClassObject(REFCLSID, REFIID, LPVOID* object) {
    if (object)
        *object = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() {
    return S_OK;
}

STDAPI DllRegisterServer() {
    return E_NOTIMPL;
}

STDAPI DllUnregisterServer() {
    return E_NOTIMPL;
}
}
