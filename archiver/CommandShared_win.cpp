/*
 * Windows helpers shared by the commands: path and folder queries through Win32 calls, FILETIME
 * packing, names made printable for output, work file names, and the steps that open an archive
 * and pick its entries. SelectEntries reads every list file through ReadListFile and joins their
 * patterns with the command-line masks. It then marks each entry of the reader passed to it using
 * a Selection that compares names after FoldCase.
 */
#include "archiver/CommandShared_win.h"

#include <algorithm>

#include "archiver/ConsoleText.h"

namespace uharc {

std::wstring CurrentFolder() {
    // The first call, with no buffer, returns the length including the null; the second returns it
    // without, so the resize drops the null. A failing second call returns 0 and leaves an empty
    // string.
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    std::wstring folder(n, L'\0');
    folder.resize(GetCurrentDirectoryW(n, folder.data()));
    return folder;
}

std::wstring FullPath(const std::wstring& path) {
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    // Same two-call sizing as CurrentFolder; when the size query fails the path comes back as
    // given.
    if (n == 0)
        return path;
    std::wstring full(n, L'\0');
    full.resize(GetFullPathNameW(path.c_str(), n, full.data(), nullptr));
    return full;
}

std::wstring WithBackslash(std::wstring path) {
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/')
        path += L'\\';
    return path;
}

std::wstring Lower(std::wstring text) {
    if (!text.empty())
        CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

bool IsFolder(const std::wstring& path) {
    // Any failure to read attributes counts as absent, so an unreadable path is neither a folder
    // nor existing.
    DWORD a = GetFileAttributesW(Long(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(Long(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

uint64_t ToU64(FILETIME t) {
    // Joins the two 32-bit halves into one count of 100-nanosecond ticks; ToFileTimeStruct splits
    // it again, so the pair round-trips.
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

FILETIME ToFileTimeStruct(uint64_t v) {
    FILETIME t;
    t.dwLowDateTime = static_cast<DWORD>(v);
    t.dwHighDateTime = static_cast<DWORD>(v >> 32);
    return t;
}

std::string ShownName(const std::string& utf8Name) {
    // Printable ASCII reads the same in every encoding and needs no care: most names of a listing.
    bool plain = std::all_of(utf8Name.begin(), utf8Name.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    // Other names are converted for the output's encoding; either way, slashes then become
    // backslashes.
    std::string name = plain ? utf8Name : PrintableName(ShownUtf8(utf8Name), OutputEncoding());
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

std::wstring MakeWorkFileName(CryptoProvider& crypto, const std::wstring& folder) {
    uint8_t bytes[4] = {};
    crypto.Random(bytes, sizeof bytes);
    wchar_t name[32];
    // Four random bytes as eight uppercase hex digits: bytes 0A FF 01 20 give UHA0AFF0120.$$$, 15
    // characters within the 32-wide buffer.
    wsprintfW(name, L"UHA%02X%02X%02X%02X.$$$", bytes[0], bytes[1], bytes[2], bytes[3]);
    return WithBackslash(folder) + name;
}

std::wstring ArchivePath(const std::string& given) {
    std::wstring path = FullPath(Widen(given));
    size_t slash = path.find_last_of(L"\\/");
    size_t dot = path.find_last_of(L'.');
    // An extension counts only when the last dot follows the last slash: for C:\x.d\data the dot
    // is in a folder name, so .uha is added unless C:\x.d\data exists.
    if ((dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) && !Exists(path))
        path += L".uha";
    return path;
}

bool OpenArchive(const std::wstring& path, FileInput& file, ArchiveReader& reader, const Options& o,
                 CryptoProvider& crypto, ArchiveReader::Status& status, std::string& error,
                 ArchiveReader::Directory directory) {
    if (!file.Open(path)) {
        error = "Cannot open archive " + Shown(path) + ": " + LastErrorText();
        // An unopenable file is reported as NotArchive, so callers that check only the password
        // statuses print this error.
        status = ArchiveReader::Status::NotArchive;
        return false;
    }
    status = reader.Open(file, &crypto, o.hasPassword ? &o.password : nullptr, error, directory);
    // The reader's text for NotArchive is replaced by one naming the path; other failures keep the
    // reader's text.
    if (status == ArchiveReader::Status::NotArchive)
        error = Shown(path) + " is not a UHA archive";
    return status == ArchiveReader::Status::Ok;
}

bool ReadListFile(const std::string& name, std::vector<ListEntry>& entries, std::string& error) {
    FileInput file;
    std::wstring path = Widen(name);
    if (!file.Open(path)) {
        error = "Cannot open list file " + Shown(path) + ": " + LastErrorText();
        return false;
    }
    // Files over 64 MiB are refused before any memory is taken for them.
    if (file.Size() > (64u << 20)) {
        error = "List file " + Shown(path) + " is too large";
        return false;
    }
    std::string bytes(static_cast<size_t>(file.Size()), '\0');
    if (!bytes.empty() && !file.ReadAt(0, bytes.data(), bytes.size())) {
        error = "Cannot read list file " + Shown(path);
        return false;
    }
    // Each line is read as ANSI and converted to UTF-8; entries are appended, so several list
    // files accumulate in one vector.
    for (ListEntry& entry :
         ParseListFile(std::move(bytes), [](const std::string& line) { return Utf8(FromAnsi(line)); }))
        entries.push_back(std::move(entry));
    return true;
}

std::string FoldCase(const std::string& utf8) {
    std::wstring wide = Widen(utf8);
    if (!wide.empty())
        LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()), wide.data(),
                     static_cast<int>(wide.size()));
    return Utf8(wide);
}

bool SelectEntries(const Options& o, const ArchiveReader& reader, Console& out, ChosenEntries& chosen) {
    std::vector<ListEntry> lines;
    std::string error;
    // The first unreadable list file stops the selection with its error printed; later list files
    // are not read.
    for (const std::string& list : o.listFiles)
        if (!ReadListFile(list, lines, error)) {
            out.Error(error);
            return false;
        }
    // Command-line masks come first; each list file line then goes to exclusions when marked so,
    // otherwise to selectors.
    std::vector<std::string> selectors = o.masks, exclusions;
    for (const ListEntry& line : lines)
        (line.exclude ? exclusions : selectors).push_back(line.pattern);
    Selection selection(selectors, exclusions, FoldCase);
    chosen.all = selection.All();
    chosen.named = !selectors.empty();
    // One flag per archive entry, in the reader's order.
    chosen.selected.assign(reader.EntryCount(), false);
    for (size_t i = 0; i < reader.EntryCount(); ++i)
        chosen.selected[i] = selection.Selects(reader.EntryAt(i).name);
    chosen.unmatched = selection.Unmatched();
    return true;
}

std::string NothingMatches(const std::string& selector) {
    return "No entry matches " + ShownName(selector);
}

} // namespace uharc
