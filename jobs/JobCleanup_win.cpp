/*
 * Ends a running archiver job and deletes the temporary files left at the end of a run.
 * StopJobAndCleanUp works through the shared CurrentRedirector and CurrentFilePath. It terminates
 * the child first and waits for it before deleting work files, so the child no longer holds them.
 * DeleteTempFilesFor gathers every path to delete into one list and deletes them in a single pass.
 * It releases the open-member folders before it gathers anything.
 */
#include "jobs/JobCleanup_win.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "core/DatiComuni.h"
#include "jobs/OpenMember_win.h"
#include "jobs/Redirect_win.h"
#include "core/FunzioniGenerali_win.h"
#include "core/SwitchDispatch.h"
#include "base/Win32_win.h"

namespace {

std::wstring LongPath(const std::wstring& path) {
    // The first call, with no buffer, returns the size needed including the terminator.
    DWORD length = GetLongPathNameW(path.c_str(), nullptr, 0);
    // When the name cannot be resolved, for example because the file is missing, the path is
    // returned as given.
    if (length == 0)
        return path;
    std::wstring result(length, L'\0');
    length = GetLongPathNameW(path.c_str(), result.data(), length);
    // The second call returns the length without the terminator, so the resize drops the trailing
    // null.
    result.resize(length);
    return result;
}

// Made or last written more than a day ago.
bool OlderThanADay(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // When the times cannot be read, the file counts as recent and is kept.
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    auto ticks = [](const FILETIME& time) {
        return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    unsigned long long newest = std::max(ticks(data.ftCreationTime), ticks(data.ftLastWriteTime));
    FILETIME nowTime;
    GetSystemTimeAsFileTime(&nowTime);
    // One day in 100-nanosecond file-time units: 24 * 60 * 60 * 10,000,000 = 864,000,000,000.
    const unsigned long long day = 24ULL * 60 * 60 * 10000000ULL;
    return newest + day < ticks(nowTime);
}

} // namespace

void StopJobAndCleanUp() {
    if (!CurrentRedirector || !CurrentRedirector->Active())
        return;
    HANDLE process = CurrentRedirector->ProcessHandle();
    CurrentRedirector->Terminate(0);
    if (!base::IsFolder(CurrentFilePath))
        return;
    // Waits with no time limit, so a work file is no longer held open by the child when it is
    // deleted.
    WaitForSingleObject(process, INFINITE);
    std::wstring folder = AddBackslash(CurrentFilePath);
    for (const std::wstring& name : ListFilesWithExtension(CurrentFilePath, L".$$$"))
        if (IsArchiverWorkFile(name))
            DeleteFileW((folder + name).c_str());
}

void DeleteTempFiles() {
    DeleteTempFilesFor(ProgramArguments());
}

void DeleteTempFilesFor(const std::vector<std::wstring>& arguments) {
    // The folders of opened members: those still held are left to the next start's sweep.
    ReleaseOpenMemberFolders();
    std::vector<std::wstring> doomed = TakeRunTempFiles();
    if (!FileListTemp.empty())
        doomed.push_back(FileListTemp);

    std::wstring folder = GetTempFolder();
    if (!folder.empty()) {
        if (!arguments.empty()) {
            // Both the first argument and the temporary folder are made full and long, so a
            // short-name form on either side still matches.
            std::wstring selection = SelectionListFileToDelete(arguments, LongPath(base::FullPathName(arguments[0])),
                                                               AddBackslash(LongPath(folder)));
            if (!selection.empty())
                doomed.push_back(selection);
        }
        // Left over by runs that ended without cleaning up; a day is far longer than any run
        // that may still need its files.
        for (const std::wstring& name : ListFilesWithExtension(folder, L".*"))
            if (HasTempPrefix(name) && OlderThanADay(folder + name))
                doomed.push_back(folder + name);
    }
    // Failures are ignored, and a file still in use simply stays.
    for (const std::wstring& path : doomed)
        DeleteFileW(path.c_str());
}
