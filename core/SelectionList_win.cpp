/*
 * Reads the selection list file and writes the archiver file list through Win32, with base's
 * list-file helpers doing the decoding and encoding and the system code page as the 8-bit form.
 * Reading gathers the whole file, splits it with SelectionListLines, and refuses the whole list if
 * any line holds "?" or U+FFFD. Writing tries the code page first, then UTF-8 when something does
 * not fit and the archiver takes it, and otherwise names the lines neither form carries. The
 * Windows BuildSelectionFileList fills SelectionFileSystem with attribute tests, ListSubfolders
 * and CharUpperBuffW folding.
 */
#include "core/SelectionList_win.h"

#include <windows.h>

#include "base/CodePage_win.h"
#include "base/ListFileText.h"
#include "core/FunzioniGenerali_win.h"
#include "base/Scoped_win.h"
#include "base/Win32_win.h"

namespace {
std::wstring SystemMessage(DWORD code) {
    std::wstring message = base::SystemErrorPhrase(code);
    // When the system has no phrase for the code, the message falls back to "Error " and the
    // number, so it is never blank.
    return message.empty() ? L"Error " + std::to_wstring(code) : message;
}

std::wstring FoldCase(std::wstring_view name) {
    std::wstring folded(name);
    // CharUpperBuffW upper-cases by the system's rules, beyond ASCII, so names that differ only in
    // the case of non-ASCII letters fold together. The empty check skips the call for an empty
    // buffer.
    if (!folded.empty())
        CharUpperBuffW(folded.data(), static_cast<DWORD>(folded.size()));
    return folded;
}
} // namespace

bool ReadSelectionListFile(const std::wstring& path, std::vector<std::wstring>& lines, std::wstring& error) {
    // Clearing first means that every false return leaves lines empty.
    lines.clear();
    // Sharing read, write and delete lets the list be read while its writer still holds it open.
    base::ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            error = L"The selection list file \"" + path + L"\" does not exist";
        else
            error = L"The selection list file \"" + path + L"\" cannot be read: " + SystemMessage(code);
        return false;
    }
    std::string bytes;
    // The file is read in 64 KiB chunks and appended until ReadFile reports zero bytes, which
    // marks end of file on this synchronous handle.
    char buffer[65536];
    DWORD read = 0;
    for (;;) {
        if (!ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr)) {
            error = L"The selection list file \"" + path + L"\" cannot be read: " + SystemMessage(GetLastError());
            return false;
        }
        if (read == 0)
            break;
        bytes.append(buffer, read);
    }
    lines =
        SelectionListLines(base::DecodeListFile(bytes, [](std::string_view text) { return FromSystemCodePage(text); }));
    // A file that holds only empty lines also counts as empty, because SelectionListLines drops
    // them.
    if (lines.empty()) {
        error = L"The selection list file \"" + path + L"\" is empty";
        return false;
    }
    // No file name holds a question mark: it stands for a character that the code page could not
    // hold when the list was written; U+FFFD stands for bytes that were no UTF-8. Such an item
    // would be missed without a word.
    std::vector<std::wstring> lost;
    for (const std::wstring& line : lines)
        if (line.find_first_of(L"?\uFFFD") != std::wstring::npos)
            lost.push_back(line);
    // Every affected line is named in one message, and lines is cleared so no partial list goes
    // on.
    if (!lost.empty()) {
        error = NamesNotCarriedMessage(lost, true);
        lines.clear();
        return false;
    }
    return true;
}

bool WriteArchiverFileList(const std::wstring& path, const std::vector<std::wstring>& lines, std::wstring& error,
                           const std::function<bool()>& archiverTakesUtf8) {
    auto toCodePage = [](std::wstring_view text, std::string& bytes) { return ToSystemCodePage(text, bytes); };
    // The first pass does not allow UTF-8. notCarried then holds the indexes of the lines the code
    // page cannot hold.
    base::ListFileBytes encoded = base::EncodeListFile(lines, toCodePage, false);
    // archiverTakesUtf8 is asked only when something did not fit, and an empty function counts as
    // no.
    if (!encoded.notCarried.empty() && archiverTakesUtf8 && archiverTakesUtf8())
        encoded = base::EncodeListFile(lines, toCodePage, true);
    if (!encoded.notCarried.empty()) {
        std::vector<std::wstring> names;
        for (std::size_t index : encoded.notCarried)
            names.push_back(FileListLineName(lines[index]));
        error = NamesNotCarriedMessage(names, false);
        return false;
    }
    const std::string& bytes = encoded.bytes;
    base::ScopedHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        error = L"The file list \"" + path + L"\" cannot be written: " + SystemMessage(GetLastError());
        return false;
    }
    DWORD written = 0;
    // Empty bytes skip WriteFile and leave an empty file. A write shorter than the bytes counts as
    // a failure.
    if (!bytes.empty() && (!WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
                           written != bytes.size())) {
        error = L"The file list \"" + path + L"\" cannot be written: " + SystemMessage(GetLastError());
        return false;
    }
    return true;
}

void BuildSelectionFileList(std::vector<std::wstring>& list, std::wstring& archiveName, std::wstring& folder,
                            bool& hasFolders) {
    SelectionFileSystem fileSystem;
    fileSystem.isFolder = [](const std::wstring& path) {
        // A missing path gives INVALID_FILE_ATTRIBUTES and fails both this test and isFile, so
        // such an item produces no line.
        DWORD attributes = GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    };
    fileSystem.isFile = [](const std::wstring& path) {
        DWORD attributes = GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    };
    fileSystem.listSubfolders = [](const std::wstring& path) { return ListSubfolders(path); };
    fileSystem.foldCase = FoldCase;
    BuildSelectionFileList(list, archiveName, folder, hasFolders, fileSystem);
}
