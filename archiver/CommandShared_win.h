#pragma once

// What the list, add and extract commands share: paths and times as Windows gives them, names as
// printed, and the archive opened with the front-end's wording.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archiver/Format.h"
#include "archiver/Options.h"
#include "archiver/Selection.h"
#include "archiver/WinFiles_win.h"

namespace uharc {

constexpr DWORD kRestorableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                        FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

std::wstring CurrentFolder();
std::wstring FullPath(const std::wstring& path);
std::wstring WithBackslash(std::wstring path);
std::wstring Lower(std::wstring text);
bool IsFolder(const std::wstring& path);
bool Exists(const std::wstring& path);
uint64_t ToU64(FILETIME t);
FILETIME ToFileTimeStruct(uint64_t v);
// A stored name as printed: in the output's encoding, controls replaced, backslashes between folders.
std::string ShownName(const std::string& utf8Name);
std::wstring MakeWorkFileName(CryptoProvider& crypto, const std::wstring& folder);

// The archive name as given, with ".uha" added when it has no extension and no such file exists.
std::wstring ArchivePath(const std::string& given);

class NullOutput : public OutStream {
public:
    bool Write(const void*, size_t) override { return true; }
};

// Opens an archive and reports why it cannot be read, in the wording the front-end expects.
bool OpenArchive(const std::wstring& path, FileInput& file, ArchiveReader& reader, const Options& o,
                 CryptoProvider& crypto, ArchiveReader::Status& status, std::string& error,
                 ArchiveReader::Directory directory = ArchiveReader::Directory::Keep);

// Reads a list file's entries (file, folder\*.*, !exclusion) onto entries.
bool ReadListFile(const std::string& name, std::vector<ListEntry>& entries, std::string& error);

// The entries x, e, t and d act on, from the words after the archive name and the list files.
struct ChosenEntries {
    bool all = true;      // no selector: every entry
    bool named = false;   // at least one name or mask (exclusions aside)
    std::vector<bool> selected; // one per entry of the archive
    std::vector<std::string> unmatched; // selectors, as given, that matched no entry
};
// False, the reason printed, when a list file cannot be read.
bool SelectEntries(const Options& o, const ArchiveReader& reader, Console& out, ChosenEntries& chosen);
// The error line for a selector that matched nothing.
std::string NothingMatches(const std::string& selector);

// The commands; each returns the process exit code.
int List(const Options& o, Console& out, CryptoProvider& crypto);
int Add(const Options& o, Console& out, CryptoProvider& crypto);
int Extract(const Options& o, Console& out, CryptoProvider& crypto);
int Delete(const Options& o, Console& out, CryptoProvider& crypto);

} // namespace uharc
