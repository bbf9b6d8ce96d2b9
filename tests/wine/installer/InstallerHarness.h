#pragma once

// Running the setup program and its uninstaller in the test prefix, and reading back what they
// left: files, registry trees, shortcuts, the menu and the association. The prefix is shared with
// the other Wine tests, so everything setup can touch is saved first and put back at the end.
#include <windows.h>
#include <shlobj.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "wine/dravext/DravextClient.h"
#include "wine/support/WineTest.h"

namespace installertest {

// The setup program the build made, named after the version in core/Version.h.
std::wstring SetupPath();
winetest::RunResult RunSetup(const std::wstring& arguments);
// Runs a command line as written in the registry (the program quoted first).
winetest::RunResult RunCommandLine(const std::wstring& commandLine);

// Where one scope puts things.
struct Scope {
    HKEY root;
    std::wstring folder;        // default install folder, no trailing backslash
    std::wstring startMenu;     // the Start menu's programs folder
    std::wstring switchText;    // "/CurrentUser" or "/AllUsers"
};
Scope UserScope();
Scope MachineScope();

// The files Dravik ships, beside the programs in the build's output folder.
const std::vector<std::wstring>& ShippedFiles();
// Names of the files and folders directly in folder, sorted.
std::vector<std::wstring> FolderEntries(const std::wstring& folder);

// One line per key and per value below root\key ("key" or "key | name = data"), sorted.
// REG_SZ shows as its text, REG_DWORD as "dword:N"; other types as "type T, N bytes".
std::vector<std::wstring> DumpTree(HKEY root, const std::wstring& key);
// Lines in after that are not in before, and lines of before that are gone.
std::vector<std::wstring> Added(const std::vector<std::wstring>& before, const std::vector<std::wstring>& after);

// The registry and disk as a test of the suite sees them: HKCU\Software, HKLM\Software and every
// file and folder of drive C: outside the Windows folder (less the test's own temporary folder).
struct Snapshot {
    std::vector<std::wstring> registry;
    std::vector<std::wstring> files;
};
Snapshot TakeSnapshot(const std::wstring& ignoredFolder);

// The registered uninstall command of a scope, or empty.
std::wstring UninstallCommand(const Scope& scope, const wchar_t* value);
// Runs the scope's quiet uninstall command (with extra switches) and waits until the
// uninstaller's own temporary copy has finished; then removes that copy.
winetest::RunResult UninstallQuietly(const Scope& scope, const std::wstring& extraSwitches = L"");

// The path a shortcut points at; empty when it cannot be read.
std::wstring ShortcutTarget(const std::wstring& shortcut);

// The Dravext menu's item texts for one archive, from a class factory found the way COM
// finds a class on Windows: the user's classes first, then the machine's.
std::vector<std::wstring> MenuTextsFromRegisteredServer(const std::wstring& archive, std::wstring* serverPath);

// A Dravik process started by a test; closed (and, if need be, ended) with the object.
class RunningDravik {
public:
    explicit RunningDravik(HANDLE process) : process_(process) {}
    ~RunningDravik();
    RunningDravik(const RunningDravik&) = delete;
    RunningDravik& operator=(const RunningDravik&) = delete;
    HANDLE Process() const { return process_; }
    std::wstring ImagePath() const;
    // The visible main window with that caption; nullptr when it does not show in time.
    HWND WaitForMainWindow(const std::wstring& caption, DWORD timeoutMs) const;
    // Asks the main window to close and waits for the process to end.
    bool Close(DWORD timeoutMs);

private:
    HANDLE process_;
};

// Everything setup can write, saved and cleared before a test and put back after it.
class CleanSlate {
public:
    CleanSlate();
    ~CleanSlate();
    CleanSlate(const CleanSlate&) = delete;
    CleanSlate& operator=(const CleanSlate&) = delete;

    // Also saved and restored: a folder the test makes setup install into.
    void AddFolder(const std::wstring& folder);

private:
    using Value = std::pair<std::wstring, std::pair<DWORD, std::string>>; // name, type and data
    struct SavedTree {
        HKEY root;
        std::wstring key;
        bool existed;
        bool parent;                                                // only its existence matters
        std::vector<std::pair<std::wstring, std::vector<Value>>> keys; // relative path, values
    };
    void RemoveInstalls();
    std::vector<SavedTree> trees_;
    std::optional<std::pair<DWORD, std::string>> pendingRenames_;
    std::vector<std::wstring> folders_;
    std::vector<std::wstring> tempBefore_;
};

// Temporary copies the uninstaller made (~nsu*.tmp in the temporary folder).
std::vector<std::wstring> UninstallerCopies();

} // namespace installertest
