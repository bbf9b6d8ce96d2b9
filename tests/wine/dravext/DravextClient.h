#pragma once

// An Explorer-like client for Dravext: a data object holding a file-drop list, the registry
// helpers the tests need, and reading a built menu back.
#include <windows.h>
#include <shlobj.h>

#include <optional>
#include <string>
#include <vector>

namespace dravexttest {

extern const CLSID kDravikShell;
constexpr wchar_t kClassIdText[] = L"{F9A13ECA-6782-45F1-B89E-3BEB2DC2EFED}";

// Owns one COM reference.
template <typename T> class Ref {
public:
    Ref() = default;
    explicit Ref(T* pointer) : pointer_(pointer) {}
    ~Ref() { Reset(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : pointer_(other.pointer_) { other.pointer_ = nullptr; }
    void Reset() {
        if (pointer_)
            pointer_->Release();
        pointer_ = nullptr;
    }
    T** Out() {
        Reset();
        return &pointer_;
    }
    T* Get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

private:
    T* pointer_ = nullptr;
};

// A data object offering CF_HDROP with these names; releasedMedia, when given, counts the
// media the receiver released.
IDataObject* NewDropData(const std::vector<std::wstring>& names, LONG* releasedMedia = nullptr);
// A data object whose GetData fails with code.
IDataObject* NewFailingData(HRESULT code);

// Creates the handler through COM and initialises it with names.
Ref<IContextMenu> NewMenuHandler(const std::vector<std::wstring>& names);

struct MenuEntry {
    UINT id = 0;
    bool separator = false;
    std::wstring text;
    HBITMAP checked = nullptr;
    HBITMAP unchecked = nullptr;
};
std::vector<MenuEntry> ReadMenu(HMENU menu);

std::optional<std::wstring> ReadString(HKEY root, const std::wstring& key, const wchar_t* value);
void WriteString(HKEY root, const std::wstring& key, const wchar_t* value, const std::wstring& text);
void DeleteValue(HKEY root, const std::wstring& key, const wchar_t* value);
bool KeyExists(HKEY root, const std::wstring& key);
std::vector<std::wstring> SubkeyNames(HKEY root, const std::wstring& key);
std::vector<std::wstring> ValueNames(HKEY root, const std::wstring& key);

// Puts a registry value (or its absence, and keys that were missing) back as it was.
class SavedValue {
public:
    SavedValue(HKEY root, std::wstring key, const wchar_t* value);
    ~SavedValue();
    SavedValue(const SavedValue&) = delete;
    SavedValue& operator=(const SavedValue&) = delete;

private:
    HKEY root_;
    std::wstring key_;
    std::wstring value_;
    bool defaultValue_;
    std::optional<std::wstring> old_;
    std::wstring firstMissingKey_;
};

// Keeps Dravext registered for a test; leaves the registration as it found it.
class Registration {
public:
    Registration();
    ~Registration();
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

private:
    bool wasRegistered_;
};
bool ClassRegistered();
// Calls an export of the DLL at path (DllRegisterServer, DllUnregisterServer).
HRESULT CallDllExport(const std::wstring& dllPath, const char* name);

std::string ReadFileBytes(const std::wstring& path);
// Names of the "xte" files in the temporary folder.
std::vector<std::wstring> TempListFiles();
std::wstring FullPath(const std::wstring& path);

} // namespace dravexttest
