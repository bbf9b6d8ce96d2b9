#include "archiver/Commands_win.h"

#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "archiver/ConsoleText.h"
#include "archiver/Format.h"
#include "archiver/PathRules.h"
#include "archiver/ReadAhead_win.h"
#include "archiver/WinFiles_win.h"

namespace uharc {

namespace {

constexpr DWORD kRestorableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                        FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

std::wstring CurrentFolder() {
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    std::wstring folder(n, L'\0');
    folder.resize(GetCurrentDirectoryW(n, folder.data()));
    return folder;
}

std::wstring FullPath(const std::wstring& path) {
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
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
    DWORD a = GetFileAttributesW(Long(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(Long(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Creates a folder and its missing parents; created, when given, receives those it made.
bool MakeFolders(const std::wstring& path, std::vector<std::wstring>* created = nullptr) {
    if (path.empty() || IsFolder(path))
        return true;
    size_t cut = path.find_last_of(L"\\/");
    if (cut != std::wstring::npos && cut > 0 && path[cut - 1] != L':' && !MakeFolders(path.substr(0, cut), created))
        return false;
    if (CreateDirectoryW(Long(path).c_str(), nullptr)) {
        if (created)
            created->push_back(path);
        return true;
    }
    DWORD code = GetLastError();
    bool folder = code == ERROR_ALREADY_EXISTS && IsFolder(path);
    SetLastError(code);
    return folder;
}

uint64_t ToU64(FILETIME t) {
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

FILETIME ToFileTimeStruct(uint64_t v) {
    FILETIME t;
    t.dwLowDateTime = static_cast<DWORD>(v);
    t.dwHighDateTime = static_cast<DWORD>(v >> 32);
    return t;
}

std::string AnsiName(const std::string& utf8Name) {
    std::string name = PrintableName(Utf8ToAnsi(utf8Name));
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

std::wstring MakeWorkFileName(CryptoProvider& crypto, const std::wstring& folder) {
    uint8_t bytes[4] = {};
    crypto.Random(bytes, sizeof bytes);
    wchar_t name[32];
    wsprintfW(name, L"UHA%02X%02X%02X%02X.$$$", bytes[0], bytes[1], bytes[2], bytes[3]);
    return WithBackslash(folder) + name;
}

// The archive name as given, with ".uha" added when it has no extension and no such file exists.
std::wstring ArchivePath(const std::string& given) {
    std::wstring path = FullPath(Widen(given));
    size_t slash = path.find_last_of(L"\\/");
    size_t dot = path.find_last_of(L'.');
    if ((dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) && !Exists(path))
        path += L".uha";
    return path;
}

class NullOutput : public OutStream {
public:
    bool Write(const void*, size_t) override { return true; }
};

// Opens an archive and reports why it cannot be read, in the wording the front-end expects.
bool OpenArchive(const std::wstring& path, FileInput& file, ArchiveReader& reader, const Options& o,
                 CryptoProvider& crypto, ArchiveReader::Status& status, std::string& error,
                 ArchiveReader::Directory directory = ArchiveReader::Directory::Keep) {
    if (!file.Open(path)) {
        error = "Cannot open archive " + ToAnsi(path) + ": " + LastErrorText();
        status = ArchiveReader::Status::NotArchive;
        return false;
    }
    status = reader.Open(file, &crypto, o.hasPassword ? &o.password : nullptr, error, directory);
    if (status == ArchiveReader::Status::NotArchive)
        error = ToAnsi(path) + " is not a UHA archive";
    return status == ArchiveReader::Status::Ok;
}

// ---------------------------------------------------------------------------------------------
// Listing

void PrintLines(Console& out, const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        out.Line(line);
}

// The directory is printed as it is read: memory stays the same whatever the number of entries.
int List(const Options& o, Console& out, CryptoProvider& crypto) {
    std::wstring path = ArchivePath(o.archive);
    FileInput file;
    ArchiveReader reader;
    ArchiveReader::Status status;
    std::string error;
    if (!OpenArchive(path, file, reader, o, crypto, status, error, ArchiveReader::Directory::Stream)) {
        if (status == ArchiveReader::Status::NeedPassword || status == ArchiveReader::Status::WrongPassword)
            PrintLines(out, PasswordLines(ToAnsi(path), status == ArchiveReader::Status::WrongPassword));
        else
            out.Error(error);
        return 1;
    }
    const ArchiveSettings& s = reader.Settings();
    std::string description = "UHA format " + std::to_string(reader.Version()) + ", written with -m" + s.mode +
                              (s.multimedia ? " -mm+" : " -mm-") +
                              (s.dictionaryKB ? " -md" + std::to_string(s.dictionaryKB) : std::string(" -md-")) +
                              (reader.Encrypted() ? ", encrypted" : "");
    out.Hold(true);
    PrintLines(out, ListingHead(ToAnsi(path), description));
    std::set<std::string> methods;
    uint64_t files = 0, totalBytes = 0;
    bool read = reader.ForEachEntry(
        [&](const Entry& e) {
            if (e.kind != EntryKind::File)
                return true;
            ListedFile f;
            f.name = AnsiName(e.name);
            f.size = e.size;
            FILETIME utc = ToFileTimeStruct(e.mtime), local;
            f.time = FromFileTime(FileTimeToLocalFileTime(&utc, &local) ? ToU64(local) : e.mtime);
            f.attributes = e.attributes;
            f.crc = e.crc;
            f.method = MethodName(e);
            f.packed = e.packed;
            methods.insert(f.method);
            PrintLines(out, ListingEntry(f));
            ++files;
            totalBytes += e.size;
            return true;
        },
        error);
    if (!read) {
        out.Error(error);
        out.Hold(false);
        return 1;
    }
    std::string method = methods.size() == 1 ? *methods.begin() : methods.empty() ? "Empty" : "Mixed";
    if (reader.Encrypted())
        method += "+AES";
    PrintLines(out, ListingTotals(files, totalBytes, reader.ArchiveSize(), method));
    out.Hold(false);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Adding

struct Source {
    std::wstring path;  // full path
    std::string stored; // UTF-8 name inside the archive
    bool folder = false;
    uint64_t size = 0;
    uint64_t mtime = 0;
    uint32_t attributes = 0;
};

struct Exclusion {
    std::wstring folder; // full path with a trailing backslash, lower case
    std::string mask;
};

class Collector {
public:
    Collector(const Options& o, std::vector<std::wstring> skip) : o_(o), skip_(std::move(skip)) {}

    void Exclude(const std::string& pattern) {
        std::wstring p = Widen(pattern);
        std::replace(p.begin(), p.end(), L'/', L'\\');
        Exclusion x;
        size_t cut = p.find_last_of(L'\\');
        std::wstring folder = cut == std::wstring::npos ? L"." : p.substr(0, cut);
        x.mask = Utf8(cut == std::wstring::npos ? p : p.substr(cut + 1));
        if (!HasWildcard(x.mask) && IsFolder(p)) {
            folder = p;
            x.mask = "*";
        }
        x.folder = Lower(WithBackslash(FullPath(folder.empty() ? L"\\" : folder)));
        exclusions_.push_back(x);
    }

    void Include(const std::string& pattern) {
        std::wstring p = Widen(pattern);
        std::replace(p.begin(), p.end(), L'/', L'\\');
        bool wholeFolder = false;
        if (!HasWildcard(pattern) && IsFolder(p)) {
            p = WithBackslash(p) + L"*";
            wholeFolder = true;
        }
        size_t cut = p.find_last_of(L'\\');
        std::wstring written = cut == std::wstring::npos ? L"" : p.substr(0, cut);
        std::string mask = Utf8(cut == std::wstring::npos ? p : p.substr(cut + 1));
        if (mask == "*.*" || mask == "*")
            wholeFolder = true;
        std::wstring folder = FullPath(written.empty() ? L"." : (cut == 0 ? L"\\" : written));
        if (!IsFolder(folder))
            return;
        if (wholeFolder && o_.emptyFolders && !written.empty())
            AddFolder(folder, Utf8(written));
        Walk(WithBackslash(folder), Utf8(written), mask, wholeFolder);
    }

    std::vector<Source>& Sources() { return sources_; }
    std::vector<std::wstring>& WalkedFolders() { return walked_; }

private:
    bool Excluded(const std::wstring& fullPath, const std::string& name) const {
        std::wstring lower = Lower(fullPath);
        for (const Exclusion& x : exclusions_)
            if (lower.compare(0, x.folder.size(), x.folder) == 0 && MatchMask(x.mask, name))
                return true;
        return false;
    }

    std::string StoredName(const std::wstring& full, const std::string& written) const {
        switch (o_.pathMode) {
            case PathMode::None:
                return BaseName(Utf8(full));
            case PathMode::Full:
                return StripRoot(Utf8(full));
            default:
                return NormalizeRelative(written);
        }
    }

    void AddFolder(const std::wstring& full, const std::string& written) {
        if (o_.pathMode == PathMode::None || Excluded(WithBackslash(full), "*"))
            return;
        Source s;
        s.path = full;
        s.folder = true;
        s.stored = StoredName(full, written);
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExW(Long(full).c_str(), GetFileExInfoStandard, &data)) {
            s.mtime = ToU64(data.ftLastWriteTime);
            s.attributes = data.dwFileAttributes & kRestorableAttributes;
        }
        if (!s.stored.empty() && seen_.insert(Lower(full) + L"\\").second)
            sources_.push_back(s);
    }

    void Walk(const std::wstring& folder, const std::string& written, const std::string& mask, bool wholeFolder) {
        if (wholeFolder)
            walked_.push_back(folder);
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileExW(Long(folder + L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                       nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (find == INVALID_HANDLE_VALUE)
            return;
        std::vector<std::pair<std::wstring, std::string>> subfolders;
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring full = folder + name;
            std::string utf8Name = Utf8(name);
            std::string childWritten = written.empty() ? utf8Name : written + "\\" + utf8Name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                // Junctions and symbolic links are not followed: they may point anywhere.
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && o_.recurse)
                    subfolders.emplace_back(full, childWritten);
                continue;
            }
            if (!MatchMask(mask, utf8Name) || Excluded(full, utf8Name))
                continue;
            std::wstring key = Lower(full);
            if (std::find(skip_.begin(), skip_.end(), key) != skip_.end() || !seen_.insert(key).second)
                continue;
            Source s;
            s.path = full;
            s.stored = StoredName(full, childWritten);
            s.size = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
            s.mtime = ToU64(found.ftLastWriteTime);
            s.attributes = found.dwFileAttributes & kRestorableAttributes;
            sources_.push_back(s);
        } while (FindNextFileW(find, &found));
        FindClose(find);
        for (const auto& [full, childWritten] : subfolders) {
            if (Excluded(WithBackslash(full), "*") && wholeFolder)
                continue;
            if (wholeFolder && o_.emptyFolders)
                AddFolder(full, childWritten);
            Walk(WithBackslash(full), childWritten, mask, wholeFolder);
        }
    }

    const Options& o_;
    std::vector<std::wstring> skip_;
    std::vector<Exclusion> exclusions_;
    std::vector<Source> sources_;
    std::vector<std::wstring> walked_;
    std::set<std::wstring> seen_;
};

bool ReadListFile(const std::string& name, std::vector<ListEntry>& entries, std::string& error) {
    FileInput file;
    std::wstring path = Widen(name);
    if (!file.Open(path)) {
        error = "Cannot open list file " + ToAnsi(path) + ": " + LastErrorText();
        return false;
    }
    if (file.Size() > (64u << 20)) {
        error = "List file " + ToAnsi(path) + " is too large";
        return false;
    }
    std::string bytes(static_cast<size_t>(file.Size()), '\0');
    if (!bytes.empty() && !file.ReadAt(0, bytes.data(), bytes.size())) {
        error = "Cannot read list file " + ToAnsi(path);
        return false;
    }
    bool utf8 = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    if (utf8)
        bytes.erase(0, 3);
    size_t start = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        ListEntry entry;
        if (ParseListLine(utf8 ? line : Utf8(FromAnsi(line)), entry))
            entries.push_back(entry);
        start = end + 1;
    }
    return true;
}

bool SameFileState(const Source& s) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Long(s.path).c_str(), GetFileExInfoStandard, &data))
        return false;
    uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return size == s.size && ToU64(data.ftLastWriteTime) == s.mtime;
}

std::string LowerAscii(std::string text) {
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// One run of a or m: what to take, the old archive's entries to keep, the new archive written
// into a work file that then takes the archive's name, and for m the sources deleted.
class AddJob {
public:
    AddJob(const Options& o, Console& out, CryptoProvider& crypto)
        : o_(o), out_(out), crypto_(crypto), archive_(ArchivePath(o.archive)), workFolder_(CurrentFolder()),
          work_(MakeWorkFileName(crypto, workFolder_)), collector_(o, {Lower(archive_), Lower(work_)}),
          output_(static_cast<size_t>(o.bufferKB) * 1024) {}

    int Run() {
        if (!ChooseSources() || !OpenOldArchive())
            return 1;
        out_.Line(UsingText(o_));
        out_.Line(AddHeader(sources_.size(), TotalBytes()));
        if (!CreateWorkFile())
            return 1;
        ArchiveWriter writer(output_);
        writer.SetExpectedBytes(TotalBytes());
        if (!writer.Begin(Settings(), o_.hasPassword ? &o_.password : nullptr, &crypto_, error_))
            return Fail(error_);
        if (!CopyKeptEntries(writer))
            return 1;
        size_t firstNew = writer.Entries().size();
        if (!AddSources(writer))
            return 1;
        if (!writer.Finish(error_))
            return Fail(error_);
        if (!output_.Close(nullptr, true))
            return Fail("Cannot write work file " + ToAnsi(work_) + ": " + LastErrorText());
        if (!ReplaceArchive())
            return 1;
        int exitCode = 0;
        if (o_.command == Command::Move && !DeleteMovedSources(firstNew, exitCode))
            return 1;
        out_.Line(AddCompleted(sources_.size(), processed_, packed_));
        return exitCode;
    }

private:
    // The list files and masks, walked; each stored name taken once.
    bool ChooseSources() {
        std::vector<ListEntry> patterns;
        for (const std::string& list : o_.listFiles)
            if (!ReadListFile(list, patterns, error_)) {
                out_.Error(error_);
                return false;
            }
        for (const std::string& mask : o_.masks)
            patterns.push_back({mask, false});
        for (const ListEntry& p : patterns)
            if (p.exclude)
                collector_.Exclude(p.pattern);
        for (const ListEntry& p : patterns)
            if (!p.exclude)
                collector_.Include(p.pattern);
        for (Source& s : collector_.Sources()) {
            std::string key = LowerAscii(s.stored);
            if (s.stored.empty() || !IsSafeEntryName(s.stored)) {
                out_.Line("Skipped, no usable name: " + ToAnsi(s.path));
                continue;
            }
            if (!names_.insert(key + (s.folder ? "/" : "")).second) {
                out_.Line("Skipped, name already taken: " + ToAnsi(s.path));
                continue;
            }
            sources_.push_back(std::move(s));
        }
        if (sources_.empty()) {
            out_.Error("No files found to add");
            return false;
        }
        return true;
    }

    // An existing archive is updated: its entries are kept unless a new one takes the name.
    bool OpenOldArchive() {
        updating_ = Exists(archive_);
        if (!updating_)
            return true;
        ArchiveReader::Status status;
        if (!OpenArchive(archive_, *oldFile_, oldArchive_, o_, crypto_, status, error_)) {
            if (status == ArchiveReader::Status::NeedPassword || status == ArchiveReader::Status::WrongPassword)
                error_ = "Archive requires a password";
            out_.Error(error_ + (status == ArchiveReader::Status::NotArchive ? "; it was left as it is" : ""));
            return false;
        }
        return true;
    }

    ArchiveSettings Settings() const {
        ArchiveSettings settings;
        settings.mode = o_.mode;
        settings.level = static_cast<uint8_t>(LevelForMode(o_.mode));
        settings.dictionaryKB = o_.dictionary ? o_.dictionaryKB : 0;
        settings.multimedia = o_.multimedia;
        return settings;
    }

    uint64_t TotalBytes() const {
        uint64_t total = 0;
        for (const Source& s : sources_)
            total += s.size;
        return total;
    }

    bool CreateWorkFile() {
        if (output_.Create(work_, CREATE_NEW))
            return true;
        // A working folder we may not write to: fall back on the archive's own folder.
        std::string why = LastErrorText();
        work_ = MakeWorkFileName(crypto_, archive_.substr(0, archive_.find_last_of(L'\\')));
        if (output_.Create(work_, CREATE_NEW))
            return true;
        out_.Error("Cannot create work file in " + ToAnsi(workFolder_) + ": " + why);
        return false;
    }

    int Fail(const std::string& text) {
        output_.Abandon();
        DeleteFileW(Long(work_).c_str());
        out_.Error(text);
        return 1;
    }

    bool CopyKeptEntries(ArchiveWriter& writer) {
        if (!updating_)
            return true;
        for (size_t i = 0; i < oldArchive_.EntryCount(); ++i) {
            Entry e = oldArchive_.EntryAt(i);
            if (names_.count(LowerAscii(e.name) + (e.kind == EntryKind::Folder ? "/" : "")))
                continue;
            if (!writer.CopyEntry(oldArchive_, i, error_)) {
                Fail("Cannot copy " + AnsiName(e.name) + " from the old archive: " + error_);
                return false;
            }
        }
        return true;
    }

    bool AddSources(ArchiveWriter& writer) {
        // Also called by Finish, for the frames still in flight.
        writer.SetProgress([this, &writer, totalBytes = TotalBytes()](size_t entry, uint64_t raw, uint64_t pack) {
            processed_ += raw;
            packed_ += pack;
            if (throttle_.Due())
                out_.Progress(AddProgress(AnsiName(writer.Entries()[entry].name), Percent(processed_, totalBytes),
                                          processed_, packed_));
        });
        std::vector<std::wstring> toOpen;
        for (const Source& s : sources_)
            toOpen.push_back(s.folder ? std::wstring() : s.path);
        // Every source is closed when this returns, before the archive is finished and sources may be deleted.
        ReadAhead ahead(std::move(toOpen));
        for (size_t i = 0; i < sources_.size(); ++i) {
            const Source& s = sources_[i];
            Entry entry;
            entry.name = s.stored;
            entry.attributes = s.attributes;
            entry.mtime = s.mtime;
            if (s.folder) {
                writer.AddFolder(entry, error_);
                continue;
            }
            AheadInput file;
            if (!ahead.Take(i, file)) {
                Fail("Cannot open " + ToAnsi(s.path) + ": " + LastErrorText());
                return false;
            }
            if (!writer.AddFile(entry, file, error_)) {
                Fail("Cannot add " + ToAnsi(s.path) + ": " + (error_ == "Read error" ? LastErrorText() : error_));
                return false;
            }
        }
        return true;
    }

    bool ReplaceArchive() {
        oldArchive_ = ArchiveReader();
        oldFile_.reset(); // the archive is replaced next
        if (MoveFileExW(Long(work_).c_str(), Long(archive_).c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH))
            return true;
        std::string why = LastErrorText();
        DeleteFileW(Long(work_).c_str());
        out_.Error("Cannot write archive " + ToAnsi(archive_) + ": " + why);
        return false;
    }

    // Sources go only once the archive in place reads back whole; false when nothing may go.
    bool DeleteMovedSources(size_t firstNew, int& exitCode) {
        FileInput check;
        ArchiveReader verify;
        ArchiveReader::Status status;
        if (!OpenArchive(archive_, check, verify, o_, crypto_, status, error_)) {
            out_.Error("Archive written but it does not read back (" + error_ + "); nothing was moved");
            return false;
        }
        NullOutput sink;
        for (size_t i = firstNew; i < verify.EntryCount(); ++i) {
            Entry e = verify.EntryAt(i);
            if (e.kind == EntryKind::File && !verify.Extract(i, &sink, nullptr, error_)) {
                out_.Error("Archive written but " + AnsiName(e.name) + " does not read back (" + error_ +
                           "); nothing was moved");
                return false;
            }
        }
        int kept = 0;
        for (const Source& s : sources_) {
            if (s.folder)
                continue;
            if (!SameFileState(s)) {
                out_.Line("Not deleted, changed while it was archived: " + ToAnsi(s.path));
                ++kept;
                continue;
            }
            DWORD a = GetFileAttributesW(Long(s.path).c_str());
            if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
                SetFileAttributesW(Long(s.path).c_str(), a & ~FILE_ATTRIBUTE_READONLY);
            if (!DeleteFileW(Long(s.path).c_str())) {
                out_.Line("Not deleted: " + ToAnsi(s.path) + ": " + LastErrorText());
                ++kept;
            }
        }
        // Folders taken whole go too when they are left empty, deepest first.
        std::vector<std::wstring> folders = collector_.WalkedFolders();
        std::sort(folders.begin(), folders.end(),
                  [](const std::wstring& a, const std::wstring& b) { return a.size() > b.size(); });
        for (const std::wstring& f : folders)
            if (Lower(WithBackslash(f)) != Lower(WithBackslash(workFolder_)))
                RemoveDirectoryW(f.c_str());
        if (kept > 0)
            exitCode = 1; // the archive is complete, the move is not
        return true;
    }

    const Options& o_;
    Console& out_;
    CryptoProvider& crypto_;
    std::wstring archive_;
    std::wstring workFolder_;
    std::wstring work_;
    Collector collector_;
    FileOutput output_;
    std::string error_;
    std::vector<Source> sources_;
    std::set<std::string> names_; // stored names taken, lower case, folders with a trailing '/'
    bool updating_ = false;
    std::unique_ptr<FileInput> oldFile_ = std::make_unique<FileInput>();
    ArchiveReader oldArchive_;
    uint64_t processed_ = 0, packed_ = 0;
    ProgressThrottle throttle_;
};

int Add(const Options& o, Console& out, CryptoProvider& crypto) {
    return AddJob(o, out, crypto).Run();
}

// ---------------------------------------------------------------------------------------------
// Extracting and testing

// Decompresses the files to extract on a thread of its own, a bounded number of bytes ahead of
// the one being written: under Wine the time of extraction goes to creating files, and the
// inflating need not wait for it. Entries the writer passes over are decompressed and dropped.
class InflateAhead {
public:
    InflateAhead(ArchiveReader& reader, std::vector<size_t> order) : reader_(reader), order_(std::move(order)) {
        thread_ = std::thread([this] { Work(); });
    }
    ~InflateAhead() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        room_.notify_all();
        thread_.join();
    }
    InflateAhead(const InflateAhead&) = delete;
    InflateAhead& operator=(const InflateAhead&) = delete;

    // As ArchiveReader::Extract, for entries taken in the order given.
    bool Extract(size_t index, OutStream* out, const ProgressFn& progress, std::string& error) {
        for (;;) {
            Piece piece;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [this] { return !queue_.empty(); });
                if (queue_.front().entry > index) {
                    // Not in the order given: cannot happen, but never hang on it.
                    error = "Stopped";
                    return false;
                }
                piece = std::move(queue_.front());
                queue_.pop_front();
                queued_ -= piece.data.capacity();
            }
            room_.notify_all();
            bool mine = piece.entry == index;
            if (mine && piece.end) {
                error = piece.error;
                return piece.ok;
            }
            bool written = true;
            if (mine && out && !out->Write(piece.data.data(), piece.data.size())) {
                error = "Write error";
                written = false;
            } else if (mine && progress && !progress(piece.data.size(), 0)) {
                error = "Stopped";
                written = false;
            }
            Recycle(std::move(piece.data));
            if (!written) {
                // The rest of this entry is dropped when the next one is asked for.
                return false;
            }
        }
    }

private:
    struct Piece {
        size_t entry = 0;
        bool end = false;
        bool ok = false;
        std::string error;
        std::vector<uint8_t> data;
    };

    class Sink : public OutStream {
    public:
        Sink(InflateAhead& owner, size_t entry) : owner_(owner), entry_(entry) {}
        bool Write(const void* data, size_t size) override { return owner_.Push(entry_, data, size); }

    private:
        InflateAhead& owner_;
        size_t entry_;
    };

    void Recycle(std::vector<uint8_t>&& data) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (spare_.size() < 4)
            spare_.push_back(std::move(data));
    }

    bool Push(size_t entry, const void* data, size_t size) {
        Piece piece;
        piece.entry = entry;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            room_.wait(lock, [this] { return stop_ || queue_.empty() || queued_ < kMaxQueued; });
            if (stop_)
                return false;
            if (!spare_.empty()) {
                piece.data = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        const uint8_t* p = static_cast<const uint8_t*>(data);
        piece.data.assign(p, p + size);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queued_ += piece.data.capacity(); // a reused block may be larger than its data
            queue_.push_back(std::move(piece));
        }
        ready_.notify_all();
        return true;
    }

    void Work() {
        for (size_t index : order_) {
            Sink sink(*this, index);
            Piece end;
            end.entry = index;
            end.end = true;
            end.ok = reader_.Extract(index, &sink, nullptr, end.error);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stop_)
                    return;
                queue_.push_back(std::move(end));
            }
            ready_.notify_all();
        }
        // Past the last entry: a request for anything else ends instead of waiting for ever.
        Piece last;
        last.entry = SIZE_MAX;
        last.end = true;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(std::move(last));
        }
        ready_.notify_all();
    }

    static constexpr size_t kMaxQueued = 8u << 20;
    ArchiveReader& reader_;
    std::vector<size_t> order_;
    std::deque<Piece> queue_;
    std::vector<std::vector<uint8_t>> spare_;
    size_t queued_ = 0;
    bool stop_ = false;
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::thread thread_;
};

void ApplyFolderState(const std::wstring& path, const Entry& e) {
    HANDLE h = CreateFileW(Long(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        FILETIME t = ToFileTimeStruct(e.mtime);
        SetFileTime(h, nullptr, nullptr, &t);
        CloseHandle(h);
    }
    if (e.attributes & kRestorableAttributes)
        SetFileAttributesW(Long(path).c_str(), e.attributes & kRestorableAttributes);
}

// What is not extracted: what Windows cannot open, a path over 32,767 characters in full
// (counting the \\?\ prefix that long paths take) or a name over 255 in one of its components;
// and a path more than 512 folders deep. Windows would take deeper ones, but a folder call costs
// time that grows with the depth (under Wine a chain of 500 takes seconds, of 2,000 minutes), and
// real trees stay far below. Empty when the path is taken.
constexpr size_t kMaxExtractDepth = 512;

std::string TooLongToExtract(const std::wstring& target, const std::wstring& relative) {
    constexpr size_t kMaxPath = 32767, kMaxComponent = 255, kLongPrefix = 4;
    if (target.size() + kLongPrefix > kMaxPath)
        return "over 32,767 characters in full";
    size_t components = 0;
    for (size_t start = 0; start <= relative.size(); ++components) {
        size_t end = std::min(relative.find(L'\\', start), relative.size());
        if (end - start > kMaxComponent)
            return "a name over 255 characters";
        start = end + 1;
    }
    if (components - 1 > kMaxExtractDepth) // the folders above the last name
        return "over " + std::to_string(kMaxExtractDepth) + " folders deep";
    return {};
}

// Volume and file index: the same file whatever name reaches it (long, short 8.3, a hard link).
struct FileIdentity {
    DWORD volume = 0, high = 0, low = 0;
};

bool IdentityOf(HANDLE file, FileIdentity& id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info))
        return false;
    id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

bool IsFile(const std::wstring& path, const FileIdentity& id) {
    HANDLE h =
        CreateFileW(Long(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FileIdentity other;
    bool same = IdentityOf(h, other) && other.volume == id.volume && other.high == id.high && other.low == id.low;
    CloseHandle(h);
    return same;
}

// Makes the folders that entries go into, below a root that exists. The chain made last is
// remembered, so the files of one folder and of its subfolders cost no call for the folders there
// already, and each new folder one call (under Wine a call walks its whole path, so calls on deep
// paths are dear). A chain that cannot be completed is taken back: a refused entry leaves no
// folder behind.
class FolderMaker {
public:
    explicit FolderMaker(std::wstring root) : root_(std::move(root)) {}

    // relative: components joined by '\' (empty: the root itself). error says why not.
    bool Make(const std::wstring& relative, std::string& error) {
        size_t made = MadeAlready(relative);
        if (made == relative.size())
            return true;
        std::vector<size_t> created;
        for (size_t end = made; end < relative.size();) {
            end = std::min(relative.find(L'\\', end + 1), relative.size());
            std::wstring path = root_ + L'\\' + relative.substr(0, end);
            if (CreateDirectoryW(Long(path).c_str(), nullptr)) {
                created.push_back(end);
                continue;
            }
            DWORD code = GetLastError();
            DWORD existing = GetFileAttributesW(Long(path).c_str());
            if (code == ERROR_ALREADY_EXISTS && existing != INVALID_FILE_ATTRIBUTES &&
                (existing & FILE_ATTRIBUTE_DIRECTORY))
                continue;
            if (code == ERROR_ALREADY_EXISTS && existing != INVALID_FILE_ATTRIBUTES) {
                error = "A file stands where the folder goes: " + ToAnsi(path);
            } else {
                SetLastError(code);
                error = "Cannot create folder " + ToAnsi(path) + ": " + LastErrorText();
            }
            for (auto it = created.rbegin(); it != created.rend(); ++it)
                RemoveDirectoryW(Long(root_ + L'\\' + relative.substr(0, *it)).c_str());
            made_ = relative.substr(0, made);
            return false;
        }
        made_ = relative;
        return true;
    }

private:
    // Length of the longest run of whole components that relative shares with the chain made last.
    size_t MadeAlready(const std::wstring& relative) const {
        size_t shared = 0;
        while (shared < relative.size()) {
            size_t end = std::min(relative.find(L'\\', shared + 1), relative.size());
            bool whole = end == made_.size() || (end < made_.size() && made_[end] == L'\\');
            if (!whole || relative.compare(shared, end - shared, made_, shared, end - shared) != 0)
                break;
            shared = end;
        }
        return shared;
    }

    std::wstring root_;
    std::wstring made_;
};

// One run of x, e or t: the archive opened and checked, then every entry in directory order.
class ExtractJob {
public:
    ExtractJob(const Options& o, Console& out, CryptoProvider& crypto)
        : o_(o), out_(out), crypto_(crypto), testing_(o.command == Command::Test),
          flat_(o.command == Command::ExtractFlat), verb_(testing_ ? "Testing" : "Extracting"),
          path_(ArchivePath(o.archive)) {}

    int Run() {
        if (!OpenAndCheck() || !PrepareDestination())
            return 1;
        Announce();
        if (!testing_)
            StartInflating();
        for (size_t i = 0; i < reader_.EntryCount(); ++i)
            ProcessEntry(i, reader_.EntryAt(i));
        ApplyFolderStates();
        if (failed_) {
            // A destination made for this run goes again when nothing came into it.
            for (auto it = madeDestination_.rbegin(); it != madeDestination_.rend(); ++it)
                RemoveDirectoryW(Long(*it).c_str());
            return 1;
        }
        out_.Line(JobCompleted(verb_, written_, totalBytes_));
        return 0;
    }

private:
    enum class Created { Ready, Skipped, Failed };

    // For x and e the frames are checked against the directory before anything is written.
    bool OpenAndCheck() {
        ArchiveReader::Status status;
        if (!OpenArchive(path_, file_, reader_, o_, crypto_, status, error_)) {
            if (status == ArchiveReader::Status::WrongPassword)
                error_ = "Wrong password for " + ToAnsi(path_);
            out_.Error(error_);
            return false;
        }
        if (!testing_ && !reader_.CheckFrames(error_)) {
            out_.Error(error_);
            return false;
        }
        archiveKnown_ = IdentityOf(file_.Handle(), archive_);
        return true;
    }

    bool PrepareDestination() {
        if (testing_)
            return true;
        destination_ = WithBackslash(FullPath(o_.hasDestination ? Widen(o_.destination) : CurrentFolder()));
        if (!MakeFolders(destination_.substr(0, destination_.size() - 1), &madeDestination_)) {
            out_.Error("Cannot create folder " + ToAnsi(destination_) + ": " + LastErrorText());
            return false;
        }
        destinationLower_ = Utf8(Lower(destination_));
        folders_ = std::make_unique<FolderMaker>(destination_.substr(0, destination_.size() - 1));
        return true;
    }

    void Announce() {
        uint64_t fileCount = 0;
        std::vector<uint8_t> methods;
        for (size_t i = 0; i < reader_.EntryCount(); ++i) {
            Entry e = reader_.EntryAt(i);
            if (e.kind == EntryKind::File) {
                totalBytes_ += e.size;
                ++fileCount;
                if (std::find(methods.begin(), methods.end(), e.level) == methods.end())
                    methods.push_back(e.level);
            }
        }
        std::string decoders = DecoderNames(methods);
        out_.Line(std::string("Using ") + (reader_.Encrypted() ? "AES-256-GCM, " : "") + decoders +
                  (testing_ ? "" : ", " + std::to_string(o_.bufferKB) + " KB file buffer"));
        out_.Line(JobHeader(verb_, fileCount, totalBytes_, testing_ ? ToAnsi(path_) : "to " + ToAnsi(destination_)));
    }

    void StartInflating() {
        std::vector<size_t> order;
        for (size_t i = 0; i < reader_.EntryCount(); ++i) {
            Entry e = reader_.EntryAt(i);
            if (e.kind == EntryKind::File && IsSafeEntryName(e.name))
                order.push_back(i);
        }
        ahead_ = std::make_unique<InflateAhead>(reader_, std::move(order));
    }

    void ProcessEntry(size_t i, const Entry& e) {
        std::string shown = AnsiName(e.name);
        std::string why;
        if (!IsSafeEntryName(e.name, &why)) {
            out_.Error("Unsafe name refused (" + why + "): " + shown);
            failed_ = true;
            done_ += e.size;
            return;
        }
        ProgressFn progress = [this, &shown](uint64_t raw, uint64_t) {
            done_ += raw;
            if (throttle_.Due())
                out_.Progress(JobProgress(verb_, shown, Percent(done_, totalBytes_)));
            return true;
        };
        if (testing_) {
            TestEntry(i, e, shown, progress);
            return;
        }
        std::wstring relative = Widen(flat_ ? BaseName(e.name) : e.name);
        std::replace(relative.begin(), relative.end(), L'/', L'\\');
        std::wstring target = destination_ + relative;
        // Belt and braces: the name rules already keep the target below the destination.
        if (Utf8(Lower(FullPath(target))).compare(0, destinationLower_.size(), destinationLower_) != 0) {
            out_.Error("Unsafe name refused (outside the destination): " + shown);
            failed_ = true;
            return;
        }
        if (e.kind == EntryKind::Folder && flat_)
            return;
        std::string tooLong = TooLongToExtract(target, relative);
        if (!tooLong.empty()) {
            out_.Error("Name too long to extract (" + tooLong + "): " + shown);
            failed_ = true;
            return;
        }
        if (e.kind == EntryKind::Folder) {
            if (!folders_->Make(relative, error_)) {
                out_.Error(error_);
                failed_ = true;
            } else {
                folderEntries_.push_back(i);
            }
            return;
        }
        ExtractFile(i, e, relative, target, shown, progress);
    }

    void TestEntry(size_t i, const Entry& e, const std::string& shown, const ProgressFn& progress) {
        if (e.kind != EntryKind::File)
            return;
        NullOutput sink;
        if (!reader_.Extract(i, &sink, progress, error_)) {
            out_.Error(error_ + ": " + shown);
            failed_ = true;
        } else {
            ++written_;
        }
    }

    void ExtractFile(size_t i, const Entry& e, const std::wstring& relative, const std::wstring& target,
                     const std::string& shown, const ProgressFn& progress) {
        size_t cut = relative.find_last_of(L'\\');
        if (!folders_->Make(cut == std::wstring::npos ? std::wstring() : relative.substr(0, cut), error_)) {
            out_.Error(error_);
            failed_ = true;
            return;
        }
        FileOutput output(std::move(writeBuffer_), static_cast<size_t>(o_.bufferKB) * 1024);
        struct GiveBack {
            FileOutput& output;
            std::vector<char>& buffer;
            ~GiveBack() { buffer = output.TakeBuffer(); }
        } giveBack{output, writeBuffer_};
        std::wstring writeTo = target;
        Created created = CreateOutput(output, e, target, shown, writeTo);
        if (created == Created::Skipped) {
            done_ += e.size;
            return;
        }
        if (created == Created::Failed) {
            failed_ = true;
            return;
        }
        bool ok = ahead_->Extract(i, &output, progress, error_);
        FILETIME t = ToFileTimeStruct(e.mtime);
        if (ok && !output.Close(&t)) {
            ok = false;
            error_ = "write error: " + LastErrorText();
        }
        if (ok && writeTo != target) {
            SetFileAttributesW(Long(target).c_str(), FILE_ATTRIBUTE_NORMAL);
            if (!MoveFileExW(Long(writeTo).c_str(), Long(target).c_str(), MOVEFILE_REPLACE_EXISTING)) {
                ok = false;
                error_ = "cannot replace it: " + LastErrorText();
            }
        }
        if (!ok) {
            output.Abandon();
            SetFileAttributesW(Long(writeTo).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(Long(writeTo).c_str());
            out_.Error(error_ + ": " + shown);
            failed_ = true;
            return;
        }
        ++written_;
    }

    // A new file is written in place, with its attributes from the start; a file that is
    // replaced (-y) stays whole until its new content is complete, in a work file beside it.
    Created CreateOutput(FileOutput& output, const Entry& e, const std::wstring& target, const std::string& shown,
                         std::wstring& writeTo) {
        DWORD attributes =
            (e.attributes & kRestorableAttributes) ? (e.attributes & kRestorableAttributes) : FILE_ATTRIBUTE_NORMAL;
        if (output.Create(writeTo, CREATE_NEW, attributes))
            return Created::Ready;
        DWORD code = GetLastError();
        DWORD existing = GetFileAttributesW(Long(target).c_str());
        if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY)) {
            out_.Error("A folder stands where the file goes: " + ToAnsi(target));
            return Created::Failed;
        }
        if ((code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) || existing == INVALID_FILE_ATTRIBUTES) {
            SetLastError(code);
            out_.Error("Cannot create " + ToAnsi(target) + ": " + LastErrorText());
            return Created::Failed;
        }
        // Compared as files, not names: a short 8.3 name or a link reaches the archive too.
        // When the archive's identity is unknown no file is taken for another.
        if (!archiveKnown_ || IsFile(target, archive_)) {
            out_.Error("Not extracted over the archive itself: " + shown);
            return Created::Failed;
        }
        if (!o_.yes) {
            out_.Line("Skipped, exists (-y overwrites): " + ToAnsi(target));
            return Created::Skipped;
        }
        writeTo = MakeWorkFileName(crypto_, target.substr(0, target.find_last_of(L'\\')));
        if (!output.Create(writeTo, CREATE_NEW, attributes)) {
            out_.Error("Cannot create " + ToAnsi(target) + ": " + LastErrorText());
            return Created::Failed;
        }
        return Created::Ready;
    }

    // Folder times last, deepest first: writing their files changed them.
    void ApplyFolderStates() {
        for (auto it = folderEntries_.rbegin(); it != folderEntries_.rend(); ++it) {
            Entry e = reader_.EntryAt(*it);
            std::wstring relative = Widen(e.name);
            std::replace(relative.begin(), relative.end(), L'/', L'\\');
            ApplyFolderState(destination_ + relative, e);
        }
    }

    const Options& o_;
    Console& out_;
    CryptoProvider& crypto_;
    bool testing_, flat_;
    std::string verb_;
    std::wstring path_;
    FileInput file_;
    ArchiveReader reader_;
    FileIdentity archive_;
    bool archiveKnown_ = false;
    std::wstring destination_; // with a trailing backslash
    std::vector<std::wstring> madeDestination_;
    std::string destinationLower_;
    std::unique_ptr<FolderMaker> folders_;
    std::unique_ptr<InflateAhead> ahead_; // after reader_: stopped before it goes
    std::vector<size_t> folderEntries_;   // folder entries made, by index: their state is set last
    std::vector<char> writeBuffer_;
    std::string error_;
    bool failed_ = false;
    uint64_t totalBytes_ = 0, done_ = 0, written_ = 0;
    ProgressThrottle throttle_;
};

int Extract(const Options& o, Console& out, CryptoProvider& crypto) {
    return ExtractJob(o, out, crypto).Run();
}

} // namespace

int RunCommand(const Options& options) {
    Console out;
    for (const std::string& line : BannerLines())
        out.Line(line);
    std::unique_ptr<CryptoProvider> crypto = MakeSystemCrypto();
    switch (options.command) {
        case Command::List:
            return List(options, out, *crypto);
        case Command::Add:
        case Command::Move:
            return Add(options, out, *crypto);
        case Command::Extract:
        case Command::ExtractFlat:
        case Command::Test:
            return Extract(options, out, *crypto);
        default:
            out.Error("No command");
            return 2;
    }
}

} // namespace uharc
