#pragma once

// Helpers shared by the Wine test programs: where things are, and running a program with
// its output captured.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace winetest {

// The folder holding Dravik.exe, Dravext.dll and UHARC.EXE, with a trailing backslash.
std::wstring BinDir();
// The folder holding the test programs and tools, with a trailing backslash.
std::wstring TestDir();
// A path below the source tree (forward slashes allowed), as Windows sees it.
std::wstring SourcePath(const std::wstring& relative);
// A fresh empty folder under the temporary folder, removed by the returned object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // With a trailing backslash.
    const std::wstring& Path() const { return path_; }

private:
    std::wstring path_;
};
void RemoveTree(const std::wstring& path);

// Removes Dravik's settings, the user's key HKEY_CURRENT_USER\Software\Dravik.
void ClearDravikSettings();

// Small file helpers for tests.
void WriteBytes(const std::wstring& path, const std::string& bytes);
std::string ReadBytes(const std::wstring& path);
bool Exists(const std::wstring& path);
// Names of the files in the temporary folder that begin with "xte".
std::vector<std::wstring> TempXteFiles();

// Waits until condition() holds, looking again each time a name, a size or a write time changes
// in folder (not below it), and every 250 ms; false when timeoutMs passes first.
bool WaitInFolder(const std::wstring& folder, const std::function<bool()>& condition, DWORD timeoutMs);
// The "xte" files of the temporary folder that are not in before, once none is left or timeoutMs
// has passed (a file deleted while another process still closes its handle goes a moment later).
std::vector<std::wstring> XteFilesAddedSince(const std::vector<std::wstring>& before, DWORD timeoutMs = 10000);

struct RunResult {
    bool started = false;
    DWORD startError = 0; // GetLastError of a start that failed
    bool timedOut = false;
    DWORD exitCode = 0;
    std::string out;
    std::string err;
};
struct RunOptions {
    std::wstring folder; // empty: the current one
    // The program named apart, as Dravik names the archiver; empty: the first word of the line.
    std::wstring application;
    // Standard error on the same pipe as standard output, in the order written.
    bool errorsIntoOutput = false;
    DWORD timeoutMs = 60000; // then the program is killed
};
// Runs commandLine hidden, standard input the null device, its output captured.
RunResult RunProgram(const std::wstring& commandLine, const RunOptions& options);
// Runs commandLine (the program quoted first) in folder (empty: the current one) with
// stdout and stderr captured, killing it after timeoutMs.
RunResult RunProgram(const std::wstring& commandLine, const std::wstring& folder = L"", DWORD timeoutMs = 60000);

// Dravik.exe started as a user starts it, with arguments after its quoted path; killed when still
// running at the end. program names another copy of it (empty: the one in BinDir).
class DravikProcess {
public:
    explicit DravikProcess(const std::wstring& arguments = L"", const std::wstring& program = L"");
    ~DravikProcess();
    DravikProcess(const DravikProcess&) = delete;
    DravikProcess& operator=(const DravikProcess&) = delete;
    bool Started() const { return started_; }
    DWORD Id() const { return process_.dwProcessId; }
    // Its main window once visible with that caption; nullptr when it does not show in time.
    HWND WaitForMainWindow(const std::wstring& caption, DWORD timeoutMs) const;
    // The exit code, or -1 when it did not end in time.
    long WaitForExit(DWORD timeoutMs) const;

private:
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};

// Quotes one argument by the C runtime's rules.
std::wstring Quote(const std::wstring& argument);

// Polls for a top-level window with that exact caption; nullptr when none appears in time.
HWND WaitForWindow(const std::wstring& caption, DWORD timeoutMs);

// How wide a text is in a window's own font, in pixels.
int TextWidth(HWND window, const std::wstring& text);

} // namespace winetest
