/*
 * Gives the installer tests shared helpers. They locate and run setup and the registered
 * uninstaller, describe the per-user and all-users scopes, and turn registry trees and file
 * listings into sorted, comparable text lines. WalkTree is the single registry walker: DumpTree
 * renders its visits as text, TakeSnapshot adds a listing of drive C:, and CleanSlate stores the
 * visits as raw data so its destructor can rebuild keys exactly. CleanSlate must outlive the setup
 * runs it guards. RunningDravik owns a process handle and closes the program through its main
 * windows.
 */
#include "wine/installer/InstallerHarness.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <iterator>

#include "core/Version.h"

using namespace winetest;

namespace installertest {

namespace {
const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Dravik";
const wchar_t kSessionManager[] = L"System\\CurrentControlSet\\Control\\Session Manager";

// Returns the known folder's path, creating the folder if it is missing, or an empty string on
// failure. The path buffer is freed in either case.
std::wstring KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path)))
        result = path;
    CoTaskMemFree(path);
    return result;
}

// Case-insensitive ordinal prefix test. TakeSnapshot appends a backslash to both sides, so
// C:\Windows matches C:\Windows\System32 but not C:\WindowsApps.
bool StartsWithPath(const std::wstring& path, const std::wstring& prefix) {
    return path.size() >= prefix.size() &&
           CompareStringOrdinal(path.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                                static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}

// The first call learns the size and the second reads the data, which is then cut to the size the
// read reported. RRF_NOEXPAND keeps expandable strings as stored, so a saved value can be written
// back unchanged. A missing value or any failure gives nullopt.
std::optional<std::pair<DWORD, std::string>> ReadRaw(HKEY root, const std::wstring& key, const wchar_t* value) {
    DWORD type = 0, bytes = 0;
    if (RegGetValueW(root, key.c_str(), value, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    std::string data(bytes, '\0');
    if (RegGetValueW(root, key.c_str(), value, RRF_RT_ANY | RRF_NOEXPAND, &type, data.data(), &bytes) !=
        ERROR_SUCCESS)
        return std::nullopt;
    data.resize(bytes);
    return std::make_pair(type, data);
}

// Creates the key if it is absent and writes the raw bytes. An empty name writes the key's default
// value. Failures are ignored.
void WriteRaw(HKEY root, const std::wstring& key, const std::wstring& value, DWORD type, const std::string& data) {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExW(handle, value.empty() ? nullptr : value.c_str(), 0, type,
                   reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
    RegCloseKey(handle);
}

// Calls visit(relative key, value name, type, data) for every value, and with an empty name and
// type REG_NONE once for every key (so empty keys show too).
template <typename Visit> void WalkTree(HKEY root, const std::wstring& key, const std::wstring& relative, Visit& visit) {
    // A key that cannot be opened contributes nothing, not even its own line.
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return;
    // The key itself is visited before any of its values, with a null name pointer. CleanSlate
    // relies on this order to attach values to the last key seen.
    visit(relative, nullptr, REG_NONE, std::string());
    DWORD subkeys = 0, longestSubkey = 0, values = 0, longestName = 0, longestData = 0;
    RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, &subkeys, &longestSubkey, nullptr, &values, &longestName,
                     &longestData, nullptr, nullptr);
    // The buffers get two spare characters beyond the longest name and data the key reported. A
    // value that fails to enumerate, for instance one that no longer fits, is skipped.
    std::wstring name(longestName + 2, L'\0');
    std::string data(longestData + 2, '\0');
    for (DWORD i = 0; i < values; ++i) {
        DWORD nameLength = static_cast<DWORD>(name.size()), type = 0, dataLength = static_cast<DWORD>(data.size());
        if (RegEnumValueW(handle, i, name.data(), &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                          &dataLength) != ERROR_SUCCESS)
            continue;
        std::wstring valueName(name.c_str(), nameLength);
        visit(relative, &valueName, type, std::string(data.data(), dataLength));
    }
    // Child names are collected first and the handle is closed before descending, so no handle
    // stays open during the recursion. Relative paths grow as "shell", then "shell\open".
    std::vector<std::wstring> children;
    std::wstring child(longestSubkey + 2, L'\0');
    for (DWORD i = 0; i < subkeys; ++i) {
        DWORD length = static_cast<DWORD>(child.size());
        if (RegEnumKeyExW(handle, i, child.data(), &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
            children.emplace_back(child.c_str(), length);
    }
    RegCloseKey(handle);
    for (const std::wstring& name : children)
        WalkTree(root, key + L"\\" + name, relative.empty() ? name : relative + L"\\" + name, visit);
}

std::wstring DataText(DWORD type, const std::string& data) {
    // String data usually includes its terminator and is cut at the first null. For example,
    // "Dravik" stored as 14 bytes becomes 7 characters, which are trimmed to 6. An odd trailing
    // byte is dropped by the division.
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
        text.resize(wcsnlen(text.c_str(), text.size()));
        return type == REG_SZ ? text : L"expand:" + text;
    }
    // A DWORD of any other size falls through to the generic form, as does binary data, for
    // example "type 3, 16 bytes".
    if (type == REG_DWORD && data.size() == sizeof(DWORD)) {
        DWORD number = 0;
        memcpy(&number, data.data(), sizeof(number));
        return L"dword:" + std::to_wstring(number);
    }
    return L"type " + std::to_wstring(type) + L", " + std::to_wstring(data.size()) + L" bytes";
}

// Appends the path of every file and folder below the given folder. All entries of a folder are
// listed before its subfolders are searched, and each search handle is closed before recursing.
void ListFiles(const std::wstring& folder, const std::wstring& ignored, std::vector<std::wstring>& into) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::wstring> folders;
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        std::wstring path = folder + L"\\" + name;
        // An entry whose path plus a backslash starts with ignored is skipped along with
        // everything it contains. An ignored prefix that ends in a backslash therefore hides that
        // folder itself as well.
        if (!ignored.empty() && StartsWithPath(path + L"\\", ignored))
            continue;
        into.push_back(path);
        // Reparse points are listed but not entered, so linked folders are not followed.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            folders.push_back(path);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    for (const std::wstring& path : folders)
        ListFiles(path, ignored, into);
}

// The keys setup writes in a scope, and the parents it may make on the way.
const std::vector<std::wstring>& WrittenKeys() {
    // These are the keys CleanSlate saves, deletes and later restores in each root.
    static const std::vector<std::wstring> keys = {
        std::wstring(L"Software\\Classes\\CLSID\\") + dravexttest::kClassIdText,
        L"Software\\Classes\\Dravext.DravikShell",
        L"Software\\Classes\\*\\shellex\\ContextMenuHandlers\\DravikShell",
        L"Software\\Classes\\Directory\\shellex\\ContextMenuHandlers\\DravikShell",
        L"Software\\Classes\\Dravik",
        L"Software\\Classes\\.uha",
        L"Software\\Dravik",
        kUninstallKey,
    };
    return keys;
}
const std::vector<std::wstring>& ParentKeys() {
    // Listed deepest first, so in CleanSlate's destructor a child is tried before its parent.
    // RegDeleteKeyW does not remove a key that still has subkeys, so a parent still in use
    // survives.
    static const std::vector<std::wstring> keys = {
        L"Software\\Classes\\*\\shellex\\ContextMenuHandlers",
        L"Software\\Classes\\*\\shellex",
        L"Software\\Classes\\*",
        L"Software\\Classes\\Directory\\shellex\\ContextMenuHandlers",
        L"Software\\Classes\\Directory\\shellex",
        L"Software\\Classes\\Directory",
        L"Software\\Classes\\CLSID",
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    };
    return keys;
}
} // namespace

std::wstring SetupPath() {
    // The version macro is a narrow literal joined to the wide ones, naming the setup program in
    // the parent of the test folder.
    return TestDir() + L"..\\Dravik-" DRAVIK_VERSION_TEXT L"-setup.exe";
}

RunResult RunSetup(const std::wstring& arguments) {
    // An empty argument string adds no trailing space to the command.
    return RunProgram(Quote(SetupPath()) + (arguments.empty() ? L"" : L" " + arguments), L"", 60000);
}

RunResult RunCommandLine(const std::wstring& commandLine) {
    return RunProgram(commandLine, L"", 60000);
}

Scope UserScope() {
    // The per-user scope is HKCU, a folder under local application data, the user's Start menu
    // programs and the /CurrentUser switch. MachineScope mirrors it with HKLM, Program Files, the
    // common programs folder and /AllUsers.
    return {HKEY_CURRENT_USER, KnownFolder(FOLDERID_LocalAppData) + L"\\Programs\\Dravik",
            KnownFolder(FOLDERID_Programs), L"/CurrentUser"};
}

Scope MachineScope() {
    return {HKEY_LOCAL_MACHINE, KnownFolder(FOLDERID_ProgramFiles) + L"\\Dravik", KnownFolder(FOLDERID_CommonPrograms),
            L"/AllUsers"};
}

const std::vector<std::wstring>& ShippedFiles() {
    static const std::vector<std::wstring> files = {L"Dravext.dll", L"Dravik.exe", L"RunUHArc.bat", L"UHARC.DOC",
                                                    L"UHARC.EXE"};
    return files;
}

// Returns names only, without "." and "..", not recursive and sorted. A missing folder yields an
// empty list.
std::vector<std::wstring> FolderEntries(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::wstring> DumpTree(HKEY root, const std::wstring& key) {
    std::vector<std::wstring> lines;
    // A key line is the bare path. A value line adds " | name = data", using "@" for the default
    // value, e.g. "Software\Classes\.uha | @ = Dravik".
    auto visit = [&](const std::wstring& relative, const std::wstring* name, DWORD type, const std::string& data) {
        std::wstring path = relative.empty() ? key : key + L"\\" + relative;
        if (!name)
            lines.push_back(path);
        else
            lines.push_back(path + L" | " + (name->empty() ? L"@" : *name) + L" = " + DataText(type, data));
    };
    WalkTree(root, key, L"", visit);
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::wstring> Added(const std::vector<std::wstring>& before, const std::vector<std::wstring>& after) {
    std::vector<std::wstring> added;
    // std::set_difference needs both inputs sorted the same way, and the callers here pass lists
    // sorted by DumpTree, TakeSnapshot or FolderEntries. Repeated lines are matched by count.
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    return added;
}

Snapshot TakeSnapshot(const std::wstring& ignoredFolder) {
    Snapshot snapshot;
    // Only the Software branch of each root is captured, prefixed HKCU or HKLM so the two trees
    // stay apart after sorting.
    for (const std::wstring& line : DumpTree(HKEY_CURRENT_USER, L"Software"))
        snapshot.registry.push_back(L"HKCU\\" + line);
    for (const std::wstring& line : DumpTree(HKEY_LOCAL_MACHINE, L"Software"))
        snapshot.registry.push_back(L"HKLM\\" + line);
    std::sort(snapshot.registry.begin(), snapshot.registry.end());
    wchar_t windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    std::vector<std::wstring> files;
    // The whole of drive C: is listed, except the ignored folder and the Windows folder.
    ListFiles(L"C:", ignoredFolder, files);
    for (const std::wstring& path : files)
        if (!StartsWithPath(path + L"\\", std::wstring(windows) + L"\\"))
            snapshot.files.push_back(path);
    std::sort(snapshot.files.begin(), snapshot.files.end());
    return snapshot;
}

std::wstring UninstallCommand(const Scope& scope, const wchar_t* value) {
    // A missing value gives an empty command.
    return dravexttest::ReadString(scope.root, kUninstallKey, value).value_or(L"");
}

std::vector<std::wstring> UninstallerCopies() {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    std::vector<std::wstring> copies;
    // Matches entries in the temporary folder whose names start with ~nsu. GetTempPathW's result
    // ends in a backslash, so the name is appended directly.
    for (const std::wstring& name : FolderEntries(std::wstring(temp)))
        if (name.rfind(L"~nsu", 0) == 0)
            copies.push_back(std::wstring(temp) + name);
    return copies;
}

RunResult UninstallQuietly(const Scope& scope, const std::wstring& extraSwitches) {
    std::wstring command = UninstallCommand(scope, L"QuietUninstallString");
    // Copies already present before the run are not waited for.
    std::vector<std::wstring> before = UninstallerCopies();
    RunResult result = RunCommandLine(command + (extraSwitches.empty() ? L"" : L" " + extraSwitches));
    // The registered uninstaller copies itself to the temporary folder, starts the copy and ends;
    // the copy cannot be deleted while it runs, so its folder going away says it has finished.
    for (const std::wstring& copy : Added(before, UninstallerCopies())) {
        DWORD start = GetTickCount();
        // Removal is retried every 100 ms for up to a minute, and the unsigned tick difference
        // stays correct across a wrap of the tick counter. A copy still present afterwards marks
        // the whole run as timed out.
        while (Exists(copy) && GetTickCount() - start < 60000) {
            RemoveTree(copy);
            if (Exists(copy))
                Sleep(100);
        }
        if (Exists(copy))
            result.timedOut = true;
    }
    return result;
}

std::wstring ShortcutTarget(const std::wstring& shortcut) {
    // Reads the shortcut's stored target through the shell link object. SLGP_RAWPATH returns the
    // target without expanding environment strings. Any failure gives an empty string, and COM
    // must already be initialised on the thread.
    dravexttest::Ref<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(link.Out()))))
        return L"";
    dravexttest::Ref<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.Out()))) ||
        FAILED(file->Load(shortcut.c_str(), STGM_READ)))
        return L"";
    wchar_t target[MAX_PATH * 2] = L"";
    if (FAILED(link->GetPath(target, MAX_PATH * 2, nullptr, SLGP_RAWPATH)))
        return L"";
    return target;
}

std::vector<std::wstring> MenuTextsFromRegisteredServer(const std::wstring& archive, std::wstring* serverPath) {
    std::vector<std::wstring> texts;
    std::wstring serverKey = std::wstring(L"Software\\Classes\\CLSID\\") + dravexttest::kClassIdText + L"\\InprocServer32";
    // User registration is tried before the machine's, which is the order in which the merged
    // classes view prefers them. serverPath is set only when a server is found.
    std::optional<std::wstring> server = dravexttest::ReadString(HKEY_CURRENT_USER, serverKey, nullptr);
    if (!server)
        server = dravexttest::ReadString(HKEY_LOCAL_MACHINE, serverKey, nullptr);
    if (!server)
        return texts;
    *serverPath = *server;
    // The server is loaded into this process, and the menu is built the way the shell would for a
    // selection holding only the archive.
    HMODULE dll = LoadLibraryW(server->c_str());
    if (!dll)
        return texts;
    {
        using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
        auto getClassObject =
            reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
        // These references live in the inner block, so they are all released before FreeLibrary
        // unloads the code behind them.
        dravexttest::Ref<IClassFactory> factory;
        dravexttest::Ref<IShellExtInit> init;
        dravexttest::Ref<IContextMenu> menu;
        dravexttest::Ref<IDataObject> data(dravexttest::NewDropData({archive}));
        if (getClassObject &&
            SUCCEEDED(getClassObject(dravexttest::kDravikShell, IID_IClassFactory,
                                     reinterpret_cast<void**>(factory.Out()))) &&
            SUCCEEDED(factory->CreateInstance(nullptr, IID_IShellExtInit, reinterpret_cast<void**>(init.Out()))) &&
            SUCCEEDED(init->Initialize(nullptr, data.Get(), nullptr)) &&
            SUCCEEDED(init->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(menu.Out())))) {
            HMENU popup = CreatePopupMenu();
            // Uses command ids 1 to 0x7FFF at position 0. Only the texts of non-separator items
            // are kept, in menu order.
            if (SUCCEEDED(menu->QueryContextMenu(popup, 0, 1, 0x7FFF, CMF_NORMAL | CMF_CANRENAME)))
                for (const dravexttest::MenuEntry& entry : dravexttest::ReadMenu(popup))
                    if (!entry.separator)
                        texts.push_back(entry.text);
            DestroyMenu(popup);
        }
    }
    FreeLibrary(dll);
    return texts;
}

RunningDravik::~RunningDravik() {
    // Asks the program to close for up to ten seconds and forces exit code 1 if it does not. It
    // then waits briefly before releasing the handle.
    if (!process_)
        return;
    if (!Close(10000))
        TerminateProcess(process_, 1);
    WaitForSingleObject(process_, 5000);
    CloseHandle(process_);
}

std::wstring RunningDravik::ImagePath() const {
    wchar_t path[MAX_PATH * 2];
    // length goes in as the buffer size and comes back as the number of characters written.
    DWORD length = MAX_PATH * 2;
    if (!process_ || !QueryFullProcessImageNameW(process_, 0, path, &length))
        return L"";
    return std::wstring(path, length);
}

HWND RunningDravik::WaitForMainWindow(const std::wstring& caption, DWORD timeoutMs) const {
    DWORD processId = GetProcessId(process_);
    DWORD start = GetTickCount();
    // Polls for a visible TFormMain window with the given caption that belongs to this process.
    // The 50 ms wait is also the pause between polls, and it returns nullptr at once if the
    // process has exited.
    while (GetTickCount() - start < timeoutMs) {
        HWND window = FindWindowW(L"TFormMain", caption.c_str());
        DWORD owner = 0;
        if (window)
            GetWindowThreadProcessId(window, &owner);
        if (window && owner == processId && IsWindowVisible(window))
            return window;
        if (WaitForSingleObject(process_, 50) == WAIT_OBJECT_0)
            return nullptr;
    }
    return nullptr;
}

bool RunningDravik::Close(DWORD timeoutMs) {
    // No process, or one that has already ended, counts as closed.
    if (!process_)
        return true;
    if (WaitForSingleObject(process_, 0) == WAIT_OBJECT_0)
        return true;
    DWORD processId = GetProcessId(process_);
    // Posts WM_CLOSE to every TFormMain window of this process, then gives the process timeoutMs
    // to exit.
    for (HWND window = FindWindowW(L"TFormMain", nullptr); window;
         window = FindWindowExW(nullptr, window, L"TFormMain", nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == processId)
            PostMessageW(window, WM_CLOSE, 0, 0);
    }
    return WaitForSingleObject(process_, timeoutMs) == WAIT_OBJECT_0;
}

CleanSlate::CleanSlate() {
    // For both roots, each written key is recorded together with whether it existed, and then
    // removed. Parent keys record only whether they existed, so the destructor can decide whether
    // to delete them.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        for (const std::wstring& key : WrittenKeys()) {
            SavedTree tree{root, key, dravexttest::KeyExists(root, key), false, {}};
            auto visit = [&](const std::wstring& relative, const std::wstring* name, DWORD type,
                             const std::string& data) {
                // A key line opens a new entry and the value lines after it attach to that entry,
                // which relies on WalkTree visiting each key before its values.
                if (!name)
                    tree.keys.push_back({relative, {}});
                else
                    tree.keys.back().second.push_back({*name, {type, data}});
            };
            WalkTree(root, key, L"", visit);
            trees_.push_back(std::move(tree));
            RegDeleteTreeW(root, key.c_str());
            RegDeleteKeyW(root, key.c_str());
        }
        for (const std::wstring& key : ParentKeys())
            trees_.push_back({root, key, dravexttest::KeyExists(root, key), true, {}});
    }
    // Saves the pending rename value, present or absent, and the uninstaller copies already in the
    // temporary folder. The destructor can then restore the one and remove only new copies.
    pendingRenames_ = ReadRaw(HKEY_LOCAL_MACHINE, kSessionManager, L"PendingFileRenameOperations");
    tempBefore_ = UninstallerCopies();
    RemoveInstalls();
}

void CleanSlate::AddFolder(const std::wstring& folder) {
    // RemoveInstalls already ran in the constructor, so a folder added here is removed only on
    // destruction.
    folders_.push_back(folder);
}

void CleanSlate::RemoveInstalls() {
    for (const Scope& scope : {UserScope(), MachineScope()}) {
        RemoveTree(scope.folder);
        DeleteFileW((scope.startMenu + L"\\Dravik.lnk").c_str());
    }
    for (const std::wstring& folder : folders_)
        RemoveTree(folder);
}

CleanSlate::~CleanSlate() {
    RemoveInstalls();
    for (const SavedTree& tree : trees_) {
        if (tree.parent) {
            // A parent setup may have made goes again, unless something else now lives in it.
            if (!tree.existed)
                RegDeleteKeyW(tree.root, tree.key.c_str());
            continue;
        }
        // Whatever the runs left is wiped, and a key that did not exist before stays gone.
        RegDeleteTreeW(tree.root, tree.key.c_str());
        RegDeleteKeyW(tree.root, tree.key.c_str());
        if (!tree.existed)
            continue;
        // Each saved key is recreated even if it has no values, so empty keys come back, and then
        // its values are written back raw with their original types.
        for (const auto& [relative, values] : tree.keys) {
            std::wstring key = relative.empty() ? tree.key : tree.key + L"\\" + relative;
            HKEY handle = nullptr;
            if (RegCreateKeyExW(tree.root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) ==
                ERROR_SUCCESS)
                RegCloseKey(handle);
            for (const auto& [name, typed] : values)
                WriteRaw(tree.root, key, name, typed.first, typed.second);
        }
    }
    // Removes only the uninstaller copies that appeared since construction.
    for (const std::wstring& copy : Added(tempBefore_, UninstallerCopies()))
        RemoveTree(copy);
    // The pending rename value is put back exactly as saved, or deleted if there was none before.
    if (pendingRenames_)
        WriteRaw(HKEY_LOCAL_MACHINE, kSessionManager, L"PendingFileRenameOperations", pendingRenames_->first,
                 pendingRenames_->second);
    else if (HKEY handle = nullptr; RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &handle) ==
                                    ERROR_SUCCESS) {
        RegDeleteValueW(handle, L"PendingFileRenameOperations");
        RegCloseKey(handle);
    }
}

} // namespace installertest
