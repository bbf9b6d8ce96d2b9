/*
 * Provides helpers for tests of the shell extension. COM data objects hand out file names as
 * CF_HDROP, and the extension's context menu handler is created through CoCreateInstance and
 * IShellExtInit::Initialize. Further helpers read back a menu's items and read, write and
 * enumerate registry values. SavedValue and Registration record registry state on construction and
 * put it back on destruction, so a test can change values or register the DLL without leaving
 * traces. The file helpers read whole files, list temporary entries starting with xte and expand
 * paths.
 */
#include "wine/dravext/DravextClient.h"

#include <shellapi.h>

#include <algorithm>

#include "wine/support/WineTest.h"

namespace dravexttest {

// This is the class identifier NewMenuHandler asks CoCreateInstance for.
const CLSID kDravikShell = {0xf9a13eca, 0x6782, 0x45f1, {0xb8, 0x9e, 0x3b, 0xeb, 0x2d, 0xc2, 0xef, 0xed}};

namespace {
// Frees the medium's memory and counts the release.
class MediumOwner final : public IUnknown {
public:
    MediumOwner(HGLOBAL memory, LONG* counter) : memory_(memory), counter_(counter) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (IsEqualIID(riid, IID_IUnknown)) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
    // A medium whose pUnkForRelease is set is released by calling Release on that object, so the
    // last Release frees the memory here and counts it. This lets a test see that the receiver
    // released the medium.
    STDMETHODIMP_(ULONG) Release() override {
        LONG left = InterlockedDecrement(&references_);
        if (left == 0) {
            InterlockedIncrement(counter_);
            GlobalFree(memory_);
            delete this;
        }
        return static_cast<ULONG>(left);
    }

private:
    // Starts at 1, the reference handed out through pUnkForRelease.
    LONG references_ = 1;
    HGLOBAL memory_;
    LONG* counter_;
};

// Offers only CF_HDROP in global memory. A failure code given at construction makes GetData and
// QueryGetData refuse every request.
class DropData final : public IDataObject {
public:
    DropData(std::vector<std::wstring> names, LONG* released, HRESULT failure)
        : names_(std::move(names)), released_(released), failure_(failure) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG left = InterlockedDecrement(&references_);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override {
        // The failure code comes back before the format is looked at, so a failing object refuses
        // even CF_HDROP.
        if (FAILED(failure_))
            return failure_;
        if (format->cfFormat != CF_HDROP || !(format->tymed & TYMED_HGLOBAL))
            return DV_E_FORMATETC;
        // Counts one character for each name's terminator plus one for the empty string ending the
        // list. For example, names a and bc need 1 + 2 + 3 = 6 characters: a, NUL, bc, NUL, NUL.
        size_t characters = 1;
        for (const auto& name : names_)
            characters += name.size() + 1;
        // GMEM_ZEROINIT supplies every terminator, since the loop below only copies each name's
        // characters and steps over one place after it.
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + characters * sizeof(wchar_t));
        auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
        // pFiles is the offset of the name list from the header's start, and the list directly
        // follows the header; fWide marks the names as UTF-16.
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = TRUE;
        auto* text = reinterpret_cast<wchar_t*>(drop + 1);
        for (const auto& name : names_) {
            std::copy(name.begin(), name.end(), text);
            text += name.size() + 1;
        }
        GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        // Without a counter, pUnkForRelease is null and the receiver frees hGlobal itself.
        medium->pUnkForRelease = released_ ? new MediumOwner(memory, released_) : nullptr;
        return S_OK;
    }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC* format) override {
        return format->cfFormat == CF_HDROP && SUCCEEDED(failure_) ? S_OK : DV_E_FORMATETC;
    }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    LONG references_ = 1;
    std::vector<std::wstring> names_;
    LONG* released_;
    HRESULT failure_;
};

// Returns null on any failure, so callers test the handle instead of an error code.
HKEY OpenKey(HKEY root, const std::wstring& key, REGSAM access) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, access, &handle) != ERROR_SUCCESS)
        return nullptr;
    return handle;
}
} // namespace

IDataObject* NewDropData(const std::vector<std::wstring>& names, LONG* releasedMedia) {
    return new DropData(names, releasedMedia, S_OK);
}

IDataObject* NewFailingData(HRESULT code) {
    return new DropData({}, nullptr, code);
}

// Returns an empty Ref when the class cannot be created or Initialize fails.
Ref<IContextMenu> NewMenuHandler(const std::vector<std::wstring>& names) {
    Ref<IShellExtInit> init;
    Ref<IContextMenu> menu;
    if (FAILED(CoCreateInstance(kDravikShell, nullptr, CLSCTX_INPROC_SERVER, IID_IShellExtInit,
                                reinterpret_cast<void**>(init.Out()))))
        return menu;
    Ref<IDataObject> data(NewDropData(names));
    if (FAILED(init->Initialize(nullptr, data.Get(), nullptr)))
        return menu;
    init->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(menu.Out()));
    return menu;
}

// An item whose information cannot be read is still added as a default MenuEntry, so index i of
// the result matches position i in the menu.
std::vector<MenuEntry> ReadMenu(HMENU menu) {
    std::vector<MenuEntry> entries;
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[1024] = {};
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STRING | MIIM_CHECKMARKS;
        info.dwTypeData = text;
        info.cch = 1024;
        MenuEntry entry;
        if (GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) {
            entry.id = info.wID;
            entry.separator = (info.fType & MFT_SEPARATOR) != 0;
            entry.text = text;
            entry.checked = info.hbmpChecked;
            entry.unchecked = info.hbmpUnchecked;
        }
        entries.push_back(entry);
    }
    return entries;
}

// Makes two calls: the first only asks for the size in bytes, and the second reads into a buffer
// one character longer. The text is then cut at its first NUL. For ab the size is 6 bytes, the
// buffer 4 characters and the result 2. A missing key or value, or a value that is not REG_SZ,
// gives nullopt.
std::optional<std::wstring> ReadString(HKEY root, const std::wstring& key, const wchar_t* value) {
    DWORD bytes = 0;
    if (RegGetValueW(root, key.c_str(), value, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegGetValueW(root, key.c_str(), value, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    text.resize(wcsnlen(text.c_str(), text.size()));
    return text;
}

// Creates any missing keys on the path, and the size passed includes the terminating NUL. Failures
// are ignored.
void WriteString(HKEY root, const std::wstring& key, const wchar_t* value, const std::wstring& text) {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExW(handle, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
}

void DeleteValue(HKEY root, const std::wstring& key, const wchar_t* value) {
    if (HKEY handle = OpenKey(root, key, KEY_SET_VALUE)) {
        RegDeleteValueW(handle, value);
        RegCloseKey(handle);
    }
}

bool KeyExists(HKEY root, const std::wstring& key) {
    HKEY handle = OpenKey(root, key, KEY_READ);
    if (handle)
        RegCloseKey(handle);
    return handle != nullptr;
}

// Enumerates by index until RegEnumKeyExW stops succeeding; length comes back without the
// terminator. Names are sorted, so enumeration order does not matter, and a missing key gives an
// empty list.
std::vector<std::wstring> SubkeyNames(HKEY root, const std::wstring& key) {
    std::vector<std::wstring> names;
    if (HKEY handle = OpenKey(root, key, KEY_READ)) {
        wchar_t name[256];
        for (DWORD i = 0;; ++i) {
            DWORD length = 256;
            if (RegEnumKeyExW(handle, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            names.emplace_back(name, length);
        }
        RegCloseKey(handle);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::wstring> ValueNames(HKEY root, const std::wstring& key) {
    std::vector<std::wstring> names;
    if (HKEY handle = OpenKey(root, key, KEY_READ)) {
        wchar_t name[256];
        for (DWORD i = 0;; ++i) {
            DWORD length = 256;
            if (RegEnumValueW(handle, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            names.emplace_back(name, length);
        }
        RegCloseKey(handle);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A null value name stands for the key's default value. value_ cannot hold null, so defaultValue_
// remembers that case. The old value is read before anything is changed.
SavedValue::SavedValue(HKEY root, std::wstring key, const wchar_t* value)
    : root_(root), key_(std::move(key)), value_(value ? value : L""), defaultValue_(value == nullptr) {
    old_ = ReadString(root_, key_, value);
    // The first missing key on the way down is removed again, with all below it.
    for (size_t end = 0; end != std::wstring::npos;) {
        end = key_.find(L'\\', end + 1);
        std::wstring prefix = key_.substr(0, end);
        if (!KeyExists(root_, prefix)) {
            firstMissingKey_ = prefix;
            break;
        }
    }
}

// A key that was missing at construction is deleted with its whole subtree, which takes the value
// too. Otherwise the old text is written back, or the value is deleted when there was none.
SavedValue::~SavedValue() {
    const wchar_t* value = defaultValue_ ? nullptr : value_.c_str();
    if (!firstMissingKey_.empty())
        RegDeleteTreeW(root_, firstMissingKey_.c_str());
    else if (old_)
        WriteString(root_, key_, value, *old_);
    else
        DeleteValue(root_, key_, value);
}

bool ClassRegistered() {
    return KeyExists(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + kClassIdText + L"\\InprocServer32");
}

// Loads the DLL, calls an export that takes no arguments and unloads the DLL again. A missing
// export gives E_NOTIMPL, and a DLL that will not load gives the HRESULT of the load error.
HRESULT CallDllExport(const std::wstring& dllPath, const char* name) {
    HMODULE dll = LoadLibraryW(dllPath.c_str());
    if (!dll)
        return HRESULT_FROM_WIN32(GetLastError());
    using Export = HRESULT(WINAPI*)();
    auto function = reinterpret_cast<Export>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
    HRESULT result = function ? function() : E_NOTIMPL;
    FreeLibrary(dll);
    return result;
}

// Always registers, but records whether the class was registered before, so the destructor only
// removes a registration this object added. The results of both calls go unchecked.
Registration::Registration() : wasRegistered_(ClassRegistered()) {
    CallDllExport(winetest::BinDir() + L"Dravext.dll", "DllRegisterServer");
}

Registration::~Registration() {
    if (!wasRegistered_)
        CallDllExport(winetest::BinDir() + L"Dravext.dll", "DllUnregisterServer");
}

// Opens with every share mode, so a file that another process still holds open for writing or
// deletion can be read. Returns an empty string when the file cannot be opened, and stops at the
// first failed or empty read.
std::string ReadFileBytes(const std::wstring& path) {
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

// Returns full paths of the temporary folder's entries whose names start with xte, sorted so
// search order does not matter.
std::vector<std::wstring> TempListFiles() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((std::wstring(temp) + L"xte*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do
            names.push_back(std::wstring(temp) + found.cFileName);
        while (FindNextFileW(search, &found));
        FindClose(search);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Resolves a relative path against the current directory, into a buffer of four times MAX_PATH
// characters.
std::wstring FullPath(const std::wstring& path) {
    wchar_t buffer[MAX_PATH * 4];
    DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH * 4, buffer, nullptr);
    return std::wstring(buffer, length);
}

} // namespace dravexttest
