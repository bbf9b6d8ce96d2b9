/*
 * Support routines for the Wine tests: they find the test and binary folders, map source paths to
 * the Z: drive, make and remove scratch folders, and run programs with their output collected.
 * RunProgram connects a child's standard output and error to pipes and reads each pipe on its own
 * thread through Drain. The child is waited on, killed after the timeout, and the reader threads
 * are joined once it has ended. WaitInFolder pairs a folder change notification with a 250 ms
 * poll. XteFilesAddedSince builds on it to wait for temporary "xte" files to disappear.
 */
#include "wine/support/WineTest.h"

#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include <thread>

namespace winetest {

namespace {
// The path of the running executable, cut after its last backslash. A path with no backslash gives
// an empty string, because npos + 1 wraps to 0.
std::wstring ModuleFolder() {
    wchar_t path[MAX_PATH * 4];
    DWORD length = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    std::wstring result(path, length);
    return result.substr(0, result.find_last_of(L'\\') + 1);
}

std::wstring Widen(const char* text) {
    int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    // The count from the first call includes the terminator, so "abc" reports 4 and the string
    // gets 3 characters; an empty or unconvertible text gives an empty string.
    std::wstring result(static_cast<size_t>(length > 0 ? length - 1 : 0), L'\0');
    if (length > 1)
        MultiByteToWideChar(CP_UTF8, 0, text, -1, result.data(), length);
    return result;
}

// Drains one pipe on a thread of its own, so a child that fills the other pipe can't block; until
// the child has ended and the pipe is empty, not until the pipe closes: a program the child started
// may keep the child's end open long after (Wine's desktop, which the first program with a window
// starts, inherits it).
void Drain(HANDLE pipe, HANDLE process, std::string* into) {
    char buffer[4096];
    for (bool ended = false;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
            return; // every writer has gone
        if (available == 0) {
            if (ended)
                return;
            // Once it has ended, one more look takes what it wrote last.
            ended = WaitForSingleObject(process, 10) == WAIT_OBJECT_0;
            continue;
        }
        DWORD got = 0;
        // Reading no more than PeekNamedPipe reported keeps ReadFile from blocking while the child
        // is still alive but silent.
        if (!ReadFile(pipe, buffer, std::min<DWORD>(sizeof(buffer), available), &got, nullptr) || got == 0)
            return;
        into->append(buffer, got);
    }
}
} // namespace

std::wstring TestDir() {
    return ModuleFolder();
}

std::wstring BinDir() {
    return ModuleFolder() + L"..\\bin\\";
}

std::wstring SourcePath(const std::wstring& relative) {
    // Wine maps the Linux root to Z:.
    std::wstring path = L"Z:" + Widen(DRAVIK_SOURCE_DIR) + L"/" + relative;
    for (auto& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

TempFolder::TempFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // Shared by every TempFolder in the process, so two folders made in the same second still get
    // different names.
    static LONG counter = 0;
    for (;;) {
        // For example, process 1234's first folder is "<temp>dravik-test-1234-1\"; a name that
        // already exists makes the loop try the next number.
        path_ = std::wstring(temp) + L"dravik-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(InterlockedIncrement(&counter)) + L"\\";
        if (CreateDirectoryW(path_.c_str(), nullptr))
            break;
    }
}

TempFolder::~TempFolder() {
    RemoveTree(path_);
}

void RemoveTree(const std::wstring& path) {
    std::wstring folder = path;
    // The trailing backslash is removed so that the search pattern becomes "folder\*" rather than
    // "folder\\*".
    if (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring child = folder + L"\\" + name;
            // Clearing the read-only and other attributes first lets DeleteFileW and
            // RemoveDirectoryW succeed on files the tests marked that way.
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    // Runs only after every child has been deleted, because RemoveDirectoryW removes empty folders
    // only.
    RemoveDirectoryW(folder.c_str());
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // ASSERT_NE returns from this void function and fails the test when the file can't be created;
    // CREATE_ALWAYS truncates any existing file.
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path.c_str();
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

std::string ReadBytes(const std::wstring& path) {
    std::ifstream file(path.c_str(), std::ios::binary);
    // A missing or unreadable file gives an empty string, because a failed stream's iterator
    // compares equal to the end iterator.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool Exists(const std::wstring& path) {
    // True for folders as well as files.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::wstring> TempXteFiles() {
    std::vector<std::wstring> names;
    wchar_t temp[MAX_PATH + 1];
    if (!GetTempPathW(MAX_PATH + 1, temp))
        return names;
    WIN32_FIND_DATAW data;
    // Gives bare names, not paths, so they can be compared against an earlier list.
    HANDLE search = FindFirstFileW((std::wstring(temp) + L"xte*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do
        names.emplace_back(data.cFileName);
    while (FindNextFileW(search, &data));
    FindClose(search);
    return names;
}

bool WaitInFolder(const std::wstring& folder, const std::function<bool()>& condition, DWORD timeoutMs) {
    // Watched before the first look, so a change between a look and the wait still wakes it.
    HANDLE change = FindFirstChangeNotificationW(
        folder.c_str(), FALSE,
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_SIZE |
            FILE_NOTIFY_CHANGE_LAST_WRITE);
    EXPECT_NE(change, INVALID_HANDLE_VALUE) << "cannot watch " << std::string(folder.begin(), folder.end());
    // Without a notification handle the condition is checked just once.
    if (change == INVALID_HANDLE_VALUE)
        return condition();
    DWORD start = GetTickCount();
    bool held = false;
    for (;;) {
        if ((held = condition()))
            break;
        // Unsigned subtraction keeps this right across a GetTickCount wraparound.
        DWORD spent = GetTickCount() - start;
        if (spent >= timeoutMs)
            break;
        // Wine now and then loses a change (seen with a file renamed into the folder): the
        // condition is looked at again after a while even without one.
        if (WaitForSingleObject(change, std::min<DWORD>(timeoutMs - spent, 250)) == WAIT_OBJECT_0)
            FindNextChangeNotification(change);
    }
    FindCloseChangeNotification(change);
    return held;
}

std::vector<std::wstring> XteFilesAddedSince(const std::vector<std::wstring>& before, DWORD timeoutMs) {
    std::vector<std::wstring> added;
    // Refills added on every check, so after the wait it holds the new files seen by the last
    // check. That is an empty list once they have all gone, or the ones still present at the
    // timeout.
    auto noneAdded = [&] {
        added.clear();
        for (const std::wstring& name : TempXteFiles())
            if (std::find(before.begin(), before.end(), name) == before.end())
                added.push_back(name);
        return added.empty();
    };
    wchar_t temp[MAX_PATH + 1];
    if (!GetTempPathW(MAX_PATH + 1, temp)) {
        noneAdded();
        return added;
    }
    WaitInFolder(temp, noneAdded, timeoutMs);
    return added;
}

void ClearDravikSettings() {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Dravik");
}

RunResult RunProgram(const std::wstring& commandLine, const RunOptions& options) {
    RunResult result;
    // Both pipes and the NUL handle are created inheritable, because STARTF_USESTDHANDLES passes
    // them to the child only through inheritance.
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE outRead, outWrite, errRead = nullptr, errWrite = nullptr;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0))
        return result;
    if (!options.errorsIntoOutput && !CreatePipe(&errRead, &errWrite, &inherit, 0)) {
        CloseHandle(outRead);
        CloseHandle(outWrite);
        return result;
    }
    // Only the write ends should reach the child; the read ends stay with this process.
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    if (errRead)
        SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    HANDLE nul =
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite ? errWrite : outWrite;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into its command-line buffer, so it receives a modifiable copy.
    std::wstring line = commandLine;
    result.started = CreateProcessW(options.application.empty() ? nullptr : options.application.c_str(), line.data(),
                                    nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                    options.folder.empty() ? nullptr : options.folder.c_str(), &startup, &process);
    if (!result.started)
        result.startError = GetLastError();
    // This process's copies of the write ends are closed, so that once the child and any program
    // it started close theirs, PeekNamedPipe fails and Drain stops.
    CloseHandle(outWrite);
    if (errWrite)
        CloseHandle(errWrite);
    if (nul != INVALID_HANDLE_VALUE)
        CloseHandle(nul);
    if (!result.started) {
        CloseHandle(outRead);
        if (errRead)
            CloseHandle(errRead);
        return result;
    }
    // The readers start before the wait so that a child writing more than a pipe holds never
    // blocks on a full pipe.
    std::thread outReader(Drain, outRead, process.hProcess, &result.out);
    std::thread errReader;
    if (errRead)
        errReader = std::thread(Drain, errRead, process.hProcess, &result.err);
    if (WaitForSingleObject(process.hProcess, options.timeoutMs) == WAIT_TIMEOUT) {
        result.timedOut = true;
        // A killed child reports exit code 255. The second wait makes sure it has really ended
        // before its exit code is read and the readers are joined.
        TerminateProcess(process.hProcess, 255);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    GetExitCodeProcess(process.hProcess, &result.exitCode);
    // The readers finish once the process has ended and their pipe is empty, so these joins come
    // after the process has ended.
    outReader.join();
    if (errReader.joinable())
        errReader.join();
    CloseHandle(outRead);
    if (errRead)
        CloseHandle(errRead);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

RunResult RunProgram(const std::wstring& commandLine, const std::wstring& folder, DWORD timeoutMs) {
    RunOptions options;
    options.folder = folder;
    options.timeoutMs = timeoutMs;
    return RunProgram(commandLine, options);
}

DravikProcess::DravikProcess(const std::wstring& arguments, const std::wstring& program) {
    // The exe path goes both as the application name and, quoted, as the first word of the line,
    // the way a launched program normally sees its own command line.
    std::wstring exe = program.empty() ? BinDir() + L"Dravik.exe" : program;
    std::wstring line = Quote(exe) + (arguments.empty() ? L"" : L" " + arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // No handle inheritance and no redirected standard handles, so the program starts with a
    // console and windows of its own.
    started_ =
        CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_) !=
        FALSE;
}

DravikProcess::~DravikProcess() {
    if (!started_)
        return;
    // A process that is still running is killed with code 99 so that it doesn't outlive the test.
    if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0)
        TerminateProcess(process_.hProcess, 99);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

HWND DravikProcess::WaitForMainWindow(const std::wstring& caption, DWORD timeoutMs) const {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        HWND window = FindWindowW(L"TFormMain", caption.c_str());
        DWORD owner = 0;
        if (window)
            GetWindowThreadProcessId(window, &owner);
        // The owner check ignores a window with the same class and caption that belongs to another
        // Dravik process.
        if (window && owner == process_.dwProcessId && IsWindowVisible(window))
            return window;
        // Polled: the window belongs to another process.
        Sleep(50);
    }
    return nullptr;
}

long DravikProcess::WaitForExit(DWORD timeoutMs) const {
    // A timeout or a failed wait both give -1.
    if (WaitForSingleObject(process_.hProcess, timeoutMs) != WAIT_OBJECT_0)
        return -1;
    // 99 stays as the result if GetExitCodeProcess fails.
    DWORD code = 99;
    GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<long>(code);
}

std::wstring Quote(const std::wstring& argument) {
    // Arguments without spaces, tabs, newlines or quotes go through unchanged; an empty argument
    // becomes "".
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote. Before a quote they are doubled and one more
        // escapes the quote itself, so a\"b becomes "a\\\"b". Elsewhere they are copied as they
        // are.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

HWND WaitForWindow(const std::wstring& caption, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        if (HWND window = FindWindowW(nullptr, caption.c_str()))
            return window;
        if (GetTickCount() - start > timeoutMs)
            return nullptr;
        Sleep(50);
    }
}

int TextWidth(HWND window, const std::wstring& text) {
    HDC dc = GetDC(window);
    // The DC starts with the system font, so the window's own font is selected in to measure as
    // the window draws. The old object is restored before the DC is released.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return size.cx;
}

} // namespace winetest
