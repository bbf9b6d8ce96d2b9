// The DLL's four COM entry points, exported by name through Dravext.def.
#include <windows.h>

#include "shellext/CustomContextMenu_win.h"

extern "C" {

// On process attach, stores the module handle so later resource lookups search this DLL, and stops
// thread attach and detach calls, which this function ignores anyway.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        dravext::SetDllInstance(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

// Each export only forwards to its server half.
STDAPI DllGetClassObject(REFCLSID classId, REFIID riid, LPVOID* object) {
    return dravext::ServerGetClassObject(classId, riid, object);
}

STDAPI DllCanUnloadNow() {
    return dravext::ServerCanUnloadNow();
}

STDAPI DllRegisterServer() {
    return dravext::ServerRegister();
}

STDAPI DllUnregisterServer() {
    return dravext::ServerUnregister();
}
}
