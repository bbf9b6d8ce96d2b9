/*
 * Implements the in-process COM server for the shell's context-menu handler.
 * CreateContextMenuFactory adds class factories to a process-wide list, ServerGetClassObject hands
 * one out by CLSID, and its CreateInstance builds a TCustomContextMenu through the stored creator.
 * The handler stores the selected file names in Initialize; QueryContextMenu, InvokeCommand and
 * GetCommandString then pass the work to BuildMenu, ExecuteCommand, GetVerb and GetHelpText. The
 * counters of live handlers and server locks decide ServerCanUnloadNow, and ServerRegister and
 * ServerUnregister write and delete the CLSID and ProgID keys under HKEY_CLASSES_ROOT.
 */
#include "shellext/CustomContextMenu_win.h"

#include <shellapi.h>

#include <new>

#include "shellext/CustomContextMenu.h"
#include "base/Scoped_win.h"

namespace dravext {

namespace {
HINSTANCE dllInstance = nullptr;
// liveObjects counts handlers not yet destroyed, and serverLocks counts unbalanced
// LockServer(TRUE) calls; both must be zero for ServerCanUnloadNow to give S_OK.
LONG liveObjects = 0;
LONG serverLocks = 0;

// Nothing may escape into the shell: a failure becomes a result code.
template <typename Body> HRESULT Guarded(Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

class TContextMenuFactory : public IClassFactory {
public:
    TContextMenuFactory(TContextMenuCreator creator, const CLSID& classId, const wchar_t* className)
        : creator_(creator), classId_(classId), className_(className) {}

    // Factories live as long as the DLL; they are not counted.
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts, since factories are never freed through references.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // Aggregation is not supported.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return Guarded([&]() -> HRESULT {
            // The new object starts with one reference, which ours holds until the query is done.
            base::ComPtr<TCustomContextMenu> handler(creator_());
            // A failed query leaves only our reference, so the handler goes when it is released;
            // on success the caller keeps the reference the query added.
            return handler->QueryInterface(riid, object);
        });
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock)
            InterlockedIncrement(&serverLocks);
        else
            InterlockedDecrement(&serverLocks);
        return S_OK;
    }

    const CLSID& ClassId() const { return classId_; }
    const wchar_t* ClassName() const { return className_; }

private:
    TContextMenuCreator creator_;
    CLSID classId_;
    const wchar_t* className_;
};

std::vector<TContextMenuFactory*>& Factories() {
    // A function-local static exists before its first use, whatever order the static initialisers
    // run in.
    static std::vector<TContextMenuFactory*> factories;
    return factories;
}

std::wstring ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(dllInstance, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        // A length equal to the buffer size means the name was cut, so the buffer doubles (260,
        // 520, ...) and the query repeats.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// InprocServer32 holds the short form of a path with a blank.
std::wstring ServerPath() {
    std::wstring path = ModulePath();
    if (path.find(L' ') == std::wstring::npos)
        return path;
    // The first call gives the size including the zero, and the second returns the copied length
    // without it. A length at or above the buffer means the name no longer fits, and the long path
    // is kept.
    DWORD length = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (length == 0)
        return path;
    std::wstring shortPath(length, L'\0');
    length = GetShortPathNameW(path.c_str(), shortPath.data(), length);
    if (length == 0 || length >= shortPath.size())
        return path;
    shortPath.resize(length);
    return shortPath;
}

std::wstring ClassIdText(const CLSID& classId) {
    // A GUID's braced text is 38 characters plus the zero; the returned length counts the zero,
    // hence length - 1.
    wchar_t text[40];
    int length = StringFromGUID2(classId, text, 40);
    return length > 0 ? std::wstring(text, static_cast<size_t>(length - 1)) : std::wstring();
}

// The ProgID: the DLL's file name without extension, a dot and the class name.
std::wstring ProgId(const TContextMenuFactory& factory) {
    std::wstring name = ModulePath();
    // With no backslash, npos + 1 wraps to 0 and nothing is erased; "C:\x\Ext.dll" with class
    // "Menu" gives "Ext.Menu".
    name.erase(0, name.find_last_of(L'\\') + 1);
    std::size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos)
        name.erase(dot);
    return name + L"." + factory.ClassName();
}

bool WriteKey(const std::wstring& key, const wchar_t* valueName, const std::wstring& value) {
    base::ScopedKey handle;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, handle.Put(),
                        nullptr) != ERROR_SUCCESS)
        return false;
    // The byte count includes the terminating zero of the REG_SZ data.
    return RegSetValueExW(handle.Get(), valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// A key that is already gone counts as deleted.
bool DeleteKey(const std::wstring& key) {
    // RegDeleteKeyW does not delete a key that still has subkeys, so callers delete children
    // before parents.
    LONG result = RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

bool Unregister(const TContextMenuFactory& factory) {
    std::wstring classKey = L"CLSID\\" + ClassIdText(factory.ClassId());
    std::wstring progId = ProgId(factory);
    bool ok = true;
    // ProgID and Clsid go before their parents, and InprocServer32 before the CLSID key. Each key
    // is tried even after a failure, because DeleteKey runs before "&& ok".
    for (const std::wstring& key :
         {classKey + L"\\ProgID", progId + L"\\Clsid", progId, classKey + L"\\InprocServer32", classKey})
        ok = DeleteKey(key) && ok;
    return ok;
}

bool Register(const TContextMenuFactory& factory) {
    std::wstring classId = ClassIdText(factory.ClassId());
    std::wstring classKey = L"CLSID\\" + classId;
    std::wstring progId = ProgId(factory);
    std::wstring server = ServerPath();
    if (classId.empty() || server.empty())
        return false;
    // The chain stops at the first failed write, and ServerRegister then removes what was written.
    return WriteKey(classKey, nullptr, L"") && WriteKey(classKey + L"\\InprocServer32", nullptr, server) &&
           WriteKey(classKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment") &&
           WriteKey(progId, nullptr, L"") && WriteKey(progId + L"\\Clsid", nullptr, classId) &&
           WriteKey(classKey + L"\\ProgID", nullptr, progId);
}

void CopyCommandString(const std::string& text, UINT type, CHAR* buffer, UINT size) {
    bool wide = type == GCS_VERBW || type == GCS_HELPTEXTW;
    // With a size of 0 nothing is written.
    std::string fitted = CommandStringText(text, size, wide);
    if (size == 0)
        return;
    if (wide) {
        // For the wide types the buffer holds size wchar_t. Each byte becomes the wchar_t of the
        // same unsigned value: 'A' (0x41) becomes L'A'.
        auto* target = reinterpret_cast<wchar_t*>(buffer);
        for (std::size_t i = 0; i < fitted.size(); ++i)
            target[i] = static_cast<wchar_t>(static_cast<unsigned char>(fitted[i]));
        // The fitted text is at most size - 1 characters, so the zero always fits.
        target[fitted.size()] = L'\0';
    } else {
        fitted.copy(buffer, fitted.size());
        buffer[fitted.size()] = '\0';
    }
}
} // namespace

HINSTANCE DllInstance() {
    return dllInstance;
}

void SetDllInstance(HINSTANCE instance) {
    dllInstance = instance;
}

TCustomContextMenu::TCustomContextMenu() {
    // Each handler keeps ServerCanUnloadNow at S_FALSE until its destructor runs.
    InterlockedIncrement(&liveObjects);
}

TCustomContextMenu::~TCustomContextMenu() {
    InterlockedDecrement(&liveObjects);
}

STDMETHODIMP TCustomContextMenu::QueryInterface(REFIID riid, void** object) {
    if (!object)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IShellExtInit))
        *object = static_cast<IShellExtInit*>(this);
    else if (IsEqualIID(riid, IID_IContextMenu))
        *object = static_cast<IContextMenu*>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The reference added here belongs to the caller.
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) TCustomContextMenu::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&references_));
}

STDMETHODIMP_(ULONG) TCustomContextMenu::Release() {
    LONG left = InterlockedDecrement(&references_);
    // After the last Release the object is gone; 0 is returned without touching it.
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

STDMETHODIMP TCustomContextMenu::Initialize(PCIDLIST_ABSOLUTE, IDataObject* data, HKEY) {
    if (!data)
        return E_INVALIDARG;
    FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    HRESULT result = data->GetData(&format, &medium);
    if (FAILED(result))
        return result;
    result = Guarded([&]() -> HRESULT {
        if (medium.tymed != TYMED_HGLOBAL || !medium.hGlobal)
            return DV_E_TYMED;
        auto drop = static_cast<HDROP>(medium.hGlobal);
        // 0xFFFFFFFF asks for the number of files instead of a name.
        UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        if (count == 0)
            return E_FAIL;
        // Each name at its full length, however long.
        std::vector<std::wstring> names;
        for (UINT i = 0; i < count; ++i) {
            UINT length = DragQueryFileW(drop, i, nullptr, 0);
            std::wstring name(length + 1, L'\0');
            // A name of length 0, or a copy of another length, fails the whole selection and keeps
            // FileNames as it was.
            if (length == 0 || DragQueryFileW(drop, i, name.data(), length + 1) != length)
                return E_FAIL;
            name.resize(length);
            names.push_back(std::move(name));
        }
        // A second call describes a new selection; it never adds to the old one.
        FileNames = std::move(names);
        return S_OK;
    });
    // The medium is released whether the body succeeded, failed or threw, since Guarded turns
    // exceptions into codes.
    ReleaseStgMedium(&medium);
    return result;
}

STDMETHODIMP TCustomContextMenu::QueryContextMenu(HMENU menu, UINT index, UINT first, UINT last, UINT flags) {
    return Guarded([&]() -> HRESULT {
        // Requests for a default-only or verbs-only menu get no items.
        if (!WantsFullMenu(flags))
            return E_FAIL;
        UINT used = BuildMenu(menu, index, first, last);
        if (used == 0)
            return E_FAIL;
        // Read as the last id used, "used - first + 1" is the count of ids taken: first 100 and
        // used 102 give 3.
        return MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_NULL, used - first + 1);
    });
}

STDMETHODIMP TCustomContextMenu::InvokeCommand(CMINVOKECOMMANDINFO* info) {
    if (!info)
        return E_INVALIDARG;
    // Only numeric verbs (command offsets) are run; string verbs are refused.
    if (!IS_INTRESOURCE(info->lpVerb))
        return E_FAIL;
    return Guarded([&]() -> HRESULT {
        // The low word is the offset from the first id; CMIC_MASK_FLAG_NO_UI is passed on as "no
        // UI".
        ExecuteCommand(LOWORD(reinterpret_cast<UINT_PTR>(info->lpVerb)), info->hwnd,
                       (info->fMask & CMIC_MASK_FLAG_NO_UI) != 0);
        return S_OK;
    });
}

STDMETHODIMP TCustomContextMenu::GetCommandString(UINT_PTR command, UINT type, UINT*, CHAR* buffer, UINT size) {
    return Guarded([&]() -> HRESULT {
        UINT offset = static_cast<UINT>(command);
        // A null buffer is accepted with nothing written.
        if (!buffer)
            return S_OK;
        if (type == GCS_VERBA || type == GCS_VERBW)
            CopyCommandString(GetVerb(offset), type, buffer, size);
        else if (type == GCS_HELPTEXTA || type == GCS_HELPTEXTW)
            CopyCommandString(GetHelpText(offset), type, buffer, size);
        // Other request types, such as the validate forms, succeed without writing.
        return S_OK;
    });
}

void CreateContextMenuFactory(TContextMenuCreator creator, const CLSID& classId, const wchar_t* className) {
    // Factories are allocated once and never deleted, so they live as long as the process.
    Factories().push_back(new TContextMenuFactory(creator, classId, className));
}

HRESULT ServerGetClassObject(REFCLSID classId, REFIID riid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    for (TContextMenuFactory* factory : Factories())
        if (IsEqualCLSID(classId, factory->ClassId()))
            return factory->QueryInterface(riid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ServerCanUnloadNow() {
    return liveObjects == 0 && serverLocks == 0 ? S_OK : S_FALSE;
}

HRESULT ServerRegister() {
    return Guarded([]() -> HRESULT {
        for (TContextMenuFactory* factory : Factories())
            if (!Register(*factory)) {
                Unregister(*factory);
                return E_FAIL;
            }
        return S_OK;
    });
}

HRESULT ServerUnregister() {
    return Guarded([]() -> HRESULT {
        bool ok = true;
        for (TContextMenuFactory* factory : Factories())
            ok = Unregister(*factory) && ok;
        return ok ? S_OK : E_FAIL;
    });
}

} // namespace dravext
