/*
 * Makes, tracks and removes private folders under the temporary folder, and extracts a single
 * archive member into one of them to open it through the shell. Each folder is paired with a
 * marker file. The marker is created first with CREATE_NEW and held open for the run, shared for
 * reading only. A sweep in another process opens the marker with no sharing, so a held marker
 * keeps its folder alive. The Owned list is this run's shared state: MakeOpenMemberFolder adds to
 * it, RemoveOwned drops an entry only once its tree is gone, and ReleaseOpenMemberFolders empties
 * it. OpenArchiveMember writes a file list, runs the archiver through the progress window, checks
 * the extracted file and passes it to ShellOpenFile, removing the folder on any failure.
 */
#include "jobs/OpenMember_win.h"

#include <windows.h>
#include <shellapi.h>

#include <optional>
#include <utility>
#include <vector>

#include "base/TempFileName_win.h"
#include "base/Win32_win.h"
#include "core/ArchiverCapabilities_win.h"
#include "core/DatiComuni.h"
#include "core/FunzioniGenerali_win.h"
#include "core/OpenMember.h"
#include "core/SelectionList_win.h"
#include "jobs/Redirect_win.h"
#include "jobs/TFormProgressUnit_win.h"

namespace {

struct OwnedFolder {
    std::wstring path;   // with backslash
    std::wstring marker; // beside it
    HANDLE markerHandle; // held open: another Dravik's sweep leaves the folder alone
};

// A function-local static, constructed on first call, so the list exists whenever any of these
// functions first runs.
std::vector<OwnedFolder>& Owned() {
    static std::vector<OwnedFolder> folders;
    return folders;
}

// Mixes the performance counter and the process id into a running state, then scrambles the bits.
// Numbers therefore differ between calls and between processes. A clash is still possible, and
// MakeOpenMemberFolder's CREATE_NEW retry catches it.
std::uint32_t NextNumber() {
    static std::uint64_t state = 0;
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    state += 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint64_t>(counter.QuadPart) ^
             (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32);
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return static_cast<std::uint32_t>(z ^ (z >> 31));
}

// Deletes the folder and everything in it; a link inside is removed as a link, never followed.
// True when the folder is gone.
bool RemoveTree(const std::wstring& folder) {
    std::wstring base = AddBackslash(folder);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((base + L"*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring path = base + name;
            // The read-only bit would make the delete or remove below fail.
            if (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                SetFileAttributesW(path.c_str(), data.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
            // A directory that is a reparse point takes the RemoveDirectoryW branch, which removes
            // only the link and leaves its target untouched.
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                RemoveTree(path);
            else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveDirectoryW(path.c_str());
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    // The folder's own path without the trailing backslash.
    std::wstring bare = base.substr(0, base.size() - 1);
    // A folder that is already missing also counts as gone.
    return RemoveDirectoryW(bare.c_str()) || GetFileAttributesW(bare.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// Removes the folder at index when nothing holds it; true when it went.
bool RemoveOwned(std::size_t index) {
    OwnedFolder& folder = Owned()[index];
    // The tree is removed first. While it cannot go, the marker stays open and other runs' sweeps
    // leave the folder alone.
    if (!RemoveTree(folder.path))
        return false;
    CloseHandle(folder.markerHandle);
    DeleteFileW(folder.marker.c_str());
    // Erasing shifts every later index down by one. For this reason RemoveOpenMemberFolders walks
    // from the end.
    Owned().erase(Owned().begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

// Matches the exact path, trailing backslash included, as MakeOpenMemberFolder returned it. A
// folder still in use stays in the list.
void RemoveOwnedFolder(const std::wstring& path) {
    for (std::size_t i = 0; i < Owned().size(); ++i)
        if (Owned()[i].path == path) {
            RemoveOwned(i);
            return;
        }
}

} // namespace

std::wstring MakeOpenMemberFolder() {
    std::wstring temp = GetTempFolder();
    if (temp.empty())
        return L"";
    temp = AddBackslash(temp);
    // Tries up to 64 numbers. Only a name clash moves on to the next number; any other error gives
    // up with an empty result.
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::wstring name = OpenMemberFolderName(NextNumber());
        std::wstring marker = temp + OpenMemberMarkerName(name);
        // The marker first, made new: its name is then ours alone, and so is the folder's.
        HANDLE handle = CreateFileW(marker.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)
                continue;
            return L"";
        }
        // If the folder name is already taken, the fresh marker is closed and deleted before the
        // next try.
        if (!CreateDirectoryW((temp + name).c_str(), nullptr)) {
            CloseHandle(handle);
            DeleteFileW(marker.c_str());
            if (GetLastError() == ERROR_ALREADY_EXISTS)
                continue;
            return L"";
        }
        // The stored path and the returned path are the same string, which is what
        // RemoveOwnedFolder compares against.
        Owned().push_back(OwnedFolder{temp + name + L"\\", marker, handle});
        return temp + name + L"\\";
    }
    return L"";
}

std::vector<std::wstring> OpenMemberFolders() {
    std::vector<std::wstring> paths;
    for (const OwnedFolder& folder : Owned())
        paths.push_back(folder.path);
    return paths;
}

void RemoveOpenMemberFolders() {
    // Walks backwards so that each erase leaves the indices still to be visited valid.
    for (std::size_t i = Owned().size(); i-- > 0;)
        RemoveOwned(i);
}

void ReleaseOpenMemberFolders() {
    // After this, the entries left are the folders still held. Their markers are closed but not
    // deleted, so the next start's sweep can open them and remove both.
    RemoveOpenMemberFolders();
    for (const OwnedFolder& folder : Owned())
        CloseHandle(folder.markerHandle);
    Owned().clear();
}

int SweepOpenMemberFolders() {
    std::wstring temp = GetTempFolder();
    if (temp.empty())
        return 0;
    temp = AddBackslash(temp);
    std::vector<TempFolderItem> items;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((temp + kOpenMemberFolderPrefix + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    do {
        // Only a real directory is flagged as one; a linked directory is not.
        items.push_back(TempFolderItem{data.cFileName, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                                           !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)});
    } while (FindNextFileW(find, &data));
    FindClose(find);

    int removed = 0;
    for (const std::wstring& name : SweepableOpenMemberFolders(items)) {
        bool ours = false;
        for (const OwnedFolder& folder : Owned())
            ours = ours || folder.path == temp + name + L"\\";
        if (ours)
            continue;
        std::wstring marker = temp + OpenMemberMarkerName(name);
        // A run that still lives holds its marker open, and this open then fails.
        HANDLE handle = CreateFileW(marker.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            continue;
        // Closed before removal, so the marker itself can be deleted afterwards.
        CloseHandle(handle);
        // A file still held keeps the folder and its marker for another start.
        if (RemoveTree(temp + name)) {
            DeleteFileW(marker.c_str());
            ++removed;
        }
    }
    return removed;
}

bool ShellOpenFile(const std::wstring& path, std::wstring& error) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // NOASYNC makes the call finish its launch before returning. FLAG_NO_UI keeps the shell from
    // showing its own error box, so the message comes from error instead.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.hwnd = ApplicationWindow();
    info.lpVerb = L"open";
    info.lpFile = path.c_str();
    // Not the private folder: a program working there would keep it from being removed.
    std::wstring folder = GetTempFolder();
    info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info))
        return true;
    DWORD code = GetLastError();
    // A missing association is recognised either from the last error or from the value the shell
    // leaves in hInstApp.
    if (code == ERROR_NO_ASSOCIATION || reinterpret_cast<INT_PTR>(info.hInstApp) == SE_ERR_NOASSOC)
        error = L"No program is set to open files of this type: " + std::wstring(NamePart(path));
    else
        error = L"Cannot open " + std::wstring(NamePart(path)) + L": " + base::SystemErrorText(code);
    return false;
}

bool OpenArchiveMember(const std::wstring& archive, const std::wstring& entryName, bool hasPassword,
                       const std::wstring& password) {
    // The password is checked before anything is made, so this failure leaves nothing behind.
    if (hasPassword && !PasswordSwitch(password)) {
        ShowErrorBox(kPasswordWithQuoteMessage);
        return false;
    }
    std::wstring folder = MakeOpenMemberFolder();
    if (folder.empty()) {
        ShowErrorBox(L"Cannot make a temporary folder to open " + entryName + L": " +
                     base::SystemErrorText(GetLastError()));
        return false;
    }
    std::wstring target = ExtractedMemberPath(folder, entryName);
    std::wstring listFile = NewRunTempFileName();
    std::wstring error;
    // Asked only when the name does not fit the code page: the archiver then runs once, to say.
    auto archiverTakesUtf8 = [] { return CapabilitiesOfArchiver(UHARCExePath).utf8; };
    std::optional<ArchiverCommand> command;
    // The chain stops at the first failure. WriteArchiverFileList sets error itself, hence its
    // empty branch. The last branch also fills command, which the job below relies on.
    if (target.empty())
        error = L"Cannot open this entry, its name leads out of its folder: " + entryName;
    else if (listFile.empty())
        error = L"Cannot make a temporary file for the archiver file list";
    else if (!WriteArchiverFileList(listFile, {OpenMemberListLine(entryName)}, error, archiverTakesUtf8))
        ;
    else if (!(command = OpenMemberCommand(archive, folder, listFile, hasPassword, password)))
        error = L"Cannot pass this archive's name to the archiver: " + archive;
    bool completed = false;
    if (error.empty()) {
        try {
            RunArchiverJob(1, command->text, ppNormal, nullptr, JobWindow::WhenSlow);
            // Counts as completed only when the progress window exists and reports the job
            // completed.
            completed = FormProgress && FormProgress->JobCompleted();
        } catch (const ERedirector& failure) {
            error = failure.Message();
        }
    }
    // The list file is deleted whether or not the job ran.
    DeleteRunTempFile(listFile);
    // The progress window has said why a job that did not complete failed.
    if (error.empty() && completed && !base::IsFile(target))
        error = L"The archiver did not extract " + entryName + L".";
    // On success the folder stays in Owned. It is removed later, once the opened program lets it
    // go.
    if (error.empty() && completed && ShellOpenFile(target, error))
        return true;
    // Every other path removes the folder. A job that did not complete and set no error shows no
    // box here.
    RemoveOwnedFolder(folder);
    if (!error.empty())
        ShowErrorBox(error);
    return false;
}
