#pragma once

// The shell's two menu interfaces reduced to four virtual operations, and the in-process
// server around them: class factories, object and lock counts, registration.
#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

namespace dravext {

// The DLL's module handle.
HINSTANCE DllInstance();
void SetDllInstance(HINSTANCE instance);

class TCustomContextMenu : public IShellExtInit, public IContextMenu {
public:
    TCustomContextMenu();
    virtual ~TCustomContextMenu();
    TCustomContextMenu(const TCustomContextMenu&) = delete;
    TCustomContextMenu& operator=(const TCustomContextMenu&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Initialize(PCIDLIST_ABSOLUTE folder, IDataObject* data, HKEY typeKey) override;

    STDMETHODIMP QueryContextMenu(HMENU menu, UINT index, UINT first, UINT last, UINT flags) override;
    STDMETHODIMP InvokeCommand(CMINVOKECOMMANDINFO* info) override;
    STDMETHODIMP GetCommandString(UINT_PTR command, UINT type, UINT* reserved, CHAR* buffer, UINT size) override;

protected:
    // Inserts the items at index with identifiers from first; returns the largest identifier
    // used, or 0 when nothing was added.
    virtual UINT BuildMenu(HMENU menu, UINT index, UINT first, UINT last) = 0;
    virtual std::string GetHelpText(UINT offset) = 0;
    virtual std::string GetVerb(UINT offset) = 0;
    // owner: the window the shell gives for any message; quiet: the shell wants none shown.
    virtual void ExecuteCommand(UINT offset, HWND owner, bool quiet) = 0;

    // The selected items' full paths, in Explorer's order.
    std::vector<std::wstring> FileNames;

private:
    LONG references_ = 1;
};

using TContextMenuCreator = TCustomContextMenu* (*)();

// Registers the class factory of a handler class with the server: empty description, a new
// object for every request, apartment threading.
void CreateContextMenuFactory(TContextMenuCreator creator, const CLSID& classId, const wchar_t* className);

// The server's halves of the DLL's exports.
HRESULT ServerGetClassObject(REFCLSID classId, REFIID riid, void** object);
HRESULT ServerCanUnloadNow();
HRESULT ServerRegister();
HRESULT ServerUnregister();

} // namespace dravext
