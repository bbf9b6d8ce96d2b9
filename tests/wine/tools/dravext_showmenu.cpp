// Shows Dravext's menu as Explorer would, so it can be looked at on a screen:
//   dravext_showmenu DLL ITEM...
// loads the DLL directly (no registration needed), builds the menu for the items and opens it
// at the top left of the desktop until it is dismissed (or for 30 seconds).
#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

namespace {
// The smallest data object that hands over a file-drop list.
class DropData final : public IDataObject {
public:
    // AddRef and Release below return a fixed count and nothing is ever deleted; the object lives
    // on wmain's stack and has to outlive every use the handler makes of it.
    explicit DropData(std::vector<std::wstring> names) : names_(std::move(names)) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        *object = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject) ? this : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (format->cfFormat != CF_HDROP)
            return DV_E_FORMATETC;
        // One character per name for its terminator, plus one for the empty entry that ends the
        // list: "a.txt" and "b" need 6 + 2 + 1 = 9.
        size_t characters = 1;
        for (const auto& name : names_)
            characters += name.size() + 1;
        // GMEM_ZEROINIT supplies every terminator, because name.copy writes only the characters.
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + characters * sizeof(wchar_t));
        auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
        // pFiles is the offset of the list from the structure's start, and the list follows the
        // structure directly.
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = TRUE;
        auto* text = reinterpret_cast<wchar_t*>(drop + 1);
        for (const auto& name : names_) {
            name.copy(text, name.size());
            text += name.size() + 1;
        }
        GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        // A null pUnkForRelease leaves the receiver to free the memory through ReleaseStgMedium.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP DUnadvise(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
    std::vector<std::wstring> names_;
};

// {F9A13ECA-6782-45F1-B89E-3BEB2DC2EFED}
const CLSID kDravikShell = {0xf9a13eca, 0x6782, 0x45f1, {0xb8, 0x9e, 0x3b, 0xeb, 0x2d, 0xc2, 0xef, 0xed}};
} // namespace

int wmain(int argc, wchar_t** argv) {
    // Needs the DLL path and at least one item.
    if (argc < 3)
        return 2;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HMODULE dll = LoadLibraryW(argv[1]);
    using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    auto getClassObject =
        dll ? reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")))
            : nullptr;
    IClassFactory* factory = nullptr;
    IShellExtInit* init = nullptr;
    IContextMenu* handler = nullptr;
    // Exit codes 3, 4 and 5 tell which step failed: getting the handler, initialising it with the
    // items, or adding its items to the menu.
    if (!getClassObject ||
        FAILED(getClassObject(kDravikShell, IID_IClassFactory, reinterpret_cast<void**>(&factory))) ||
        FAILED(factory->CreateInstance(nullptr, IID_IShellExtInit, reinterpret_cast<void**>(&init))))
        return 3;
    DropData data(std::vector<std::wstring>(argv + 2, argv + argc));
    if (FAILED(init->Initialize(nullptr, &data, nullptr)) ||
        FAILED(init->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&handler))))
        return 4;
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 1, L"&Open");
    AppendMenuW(menu, MF_STRING, 2, L"Cu&t");
    AppendMenuW(menu, MF_STRING, 3, L"&Copy");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, 4, L"P&roperties");
    // The handler's items go in at position 3, after Open, Cut and Copy and before the separator.
    // Their command IDs start at 100 and end by 0x7FFF, clear of the menu's own 1 to 4.
    if (FAILED(handler->QueryContextMenu(menu, 3, 100, 0x7FFF, CMF_NORMAL | CMF_CANRENAME)))
        return 5;
    HWND owner = CreateWindowExW(0, L"STATIC", L"Dravext menu", WS_POPUP | WS_VISIBLE, 0, 0, 1, 1, nullptr, nullptr,
                                 nullptr, nullptr);
    // TrackPopupMenu needs an owner in the foreground, or the menu won't close when the user
    // clicks elsewhere.
    SetForegroundWindow(owner);
    // Closes the menu after a while: cancelling the owner's modes ends menu tracking.
    CreateThread(
        nullptr, 0,
        [](void* window) -> DWORD {
            Sleep(30000);
            PostMessageW(static_cast<HWND>(window), WM_CANCELMODE, 0, 0);
            return 0;
        },
        owner, 0, nullptr);
    // Blocks until the menu is dismissed by the user or by the timer thread. Without TPM_RETURNCMD
    // or an InvokeCommand call, a choice never reaches the handler.
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, 40, 40, 0, owner, nullptr);
    DestroyWindow(owner);
    DestroyMenu(menu);
    handler->Release();
    init->Release();
    return 0;
}
