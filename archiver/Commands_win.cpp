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

// Creates a folder and its missing parents.
bool MakeFolders(const std::wstring& path) {
    if (path.empty() || IsFolder(path))
        return true;
    size_t cut = path.find_last_of(L"\\/");
    if (cut != std::wstring::npos && cut > 0 && path[cut - 1] != L':' && !MakeFolders(path.substr(0, cut)))
        return false;
    return CreateDirectoryW(Long(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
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
                 CryptoProvider& crypto, ArchiveReader::Status& status, std::string& error) {
    if (!file.Open(path)) {
        error = "Cannot open archive " + ToAnsi(path) + ": " + LastErrorText();
        status = ArchiveReader::Status::NotArchive;
        return false;
    }
    status = reader.Open(file, &crypto, o.hasPassword ? &o.password : nullptr, error);
    if (status == ArchiveReader::Status::NotArchive)
        error = ToAnsi(path) + " is not a UHA archive";
    return status == ArchiveReader::Status::Ok;
}

// ---------------------------------------------------------------------------------------------
// Listing

int List(const Options& o, Console& out, CryptoProvider& crypto) {
    std::wstring path = ArchivePath(o.archive);
    FileInput file;
    ArchiveReader reader;
    ArchiveReader::Status status;
    std::string error;
    if (!OpenArchive(path, file, reader, o, crypto, status, error)) {
        if (status == ArchiveReader::Status::NeedPassword || status == ArchiveReader::Status::WrongPassword) {
            for (const std::string& line : PasswordLines(ToAnsi(path), status == ArchiveReader::Status::WrongPassword))
                out.Line(line);
        } else {
            out.Error(error);
        }
        return 1;
    }
    std::vector<ListedFile> files;
    std::set<std::string> methods;
    for (const Entry& e : reader.Entries()) {
        if (e.kind != EntryKind::File)
            continue;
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
        files.push_back(std::move(f));
    }
    std::string method = methods.size() == 1 ? *methods.begin() : methods.empty() ? "Empty" : "Mixed";
    if (reader.Encrypted())
        method += "+AES";
    const ArchiveSettings& s = reader.Settings();
    std::string description = std::string("UHA format 1, written with -m") + s.mode +
                              (s.multimedia ? " -mm+" : " -mm-") +
                              (s.dictionaryKB ? " -md" + std::to_string(s.dictionaryKB) : std::string(" -md-")) +
                              (reader.Encrypted() ? ", encrypted" : "");
    for (const std::string& line : ListingLines(ToAnsi(path), description, files, reader.ArchiveSize(), method))
        out.Line(line);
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

int Add(const Options& o, Console& out, CryptoProvider& crypto) {
    std::wstring archive = ArchivePath(o.archive);
    std::wstring workFolder = CurrentFolder();
    std::wstring work = MakeWorkFileName(crypto, workFolder);
    std::string error;

    // What to take.
    std::vector<ListEntry> patterns;
    for (const std::string& list : o.listFiles)
        if (!ReadListFile(list, patterns, error)) {
            out.Error(error);
            return 1;
        }
    for (const std::string& mask : o.masks)
        patterns.push_back({mask, false});
    Collector collector(o, {Lower(archive), Lower(work)});
    for (const ListEntry& p : patterns)
        if (p.exclude)
            collector.Exclude(p.pattern);
    for (const ListEntry& p : patterns)
        if (!p.exclude)
            collector.Include(p.pattern);
    std::vector<Source> sources;
    std::set<std::string> names;
    for (Source& s : collector.Sources()) {
        std::string key = s.stored;
        for (char& c : key)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        if (s.stored.empty() || !IsSafeEntryName(s.stored)) {
            out.Line("Skipped, no usable name: " + ToAnsi(s.path));
            continue;
        }
        if (!names.insert(key + (s.folder ? "/" : "")).second) {
            out.Line("Skipped, name already taken: " + ToAnsi(s.path));
            continue;
        }
        sources.push_back(std::move(s));
    }
    if (sources.empty()) {
        out.Error("No files found to add");
        return 1;
    }

    // An existing archive is updated: its entries are kept unless a new one takes the name.
    auto oldFile = std::make_unique<FileInput>();
    ArchiveReader oldArchive;
    bool updating = Exists(archive);
    if (updating) {
        ArchiveReader::Status status;
        if (!OpenArchive(archive, *oldFile, oldArchive, o, crypto, status, error)) {
            if (status == ArchiveReader::Status::NeedPassword || status == ArchiveReader::Status::WrongPassword)
                error = "Archive requires a password";
            out.Error(error + (status == ArchiveReader::Status::NotArchive ? "; it was left as it is" : ""));
            return 1;
        }
    }

    ArchiveSettings settings;
    settings.mode = o.mode;
    settings.level = static_cast<uint8_t>(LevelForMode(o.mode));
    settings.dictionaryKB = o.dictionary ? o.dictionaryKB : 0;
    settings.multimedia = o.multimedia;

    uint64_t totalBytes = 0;
    for (const Source& s : sources)
        totalBytes += s.size;
    out.Line(UsingText(o));
    out.Line(AddHeader(sources.size(), totalBytes));

    FileOutput output(static_cast<size_t>(o.bufferKB) * 1024);
    if (!output.Create(work, CREATE_NEW)) {
        // A working folder we may not write to: fall back on the archive's own folder.
        std::string why = LastErrorText();
        work = MakeWorkFileName(crypto, archive.substr(0, archive.find_last_of(L'\\')));
        if (!output.Create(work, CREATE_NEW)) {
            out.Error("Cannot create work file in " + ToAnsi(workFolder) + ": " + why);
            return 1;
        }
    }
    auto fail = [&](const std::string& text) {
        output.Abandon();
        DeleteFileW(Long(work).c_str());
        out.Error(text);
        return 1;
    };
    ArchiveWriter writer(output);
    if (!writer.Begin(settings, o.hasPassword ? &o.password : nullptr, &crypto, error))
        return fail(error);
    if (updating) {
        for (size_t i = 0; i < oldArchive.Entries().size(); ++i) {
            const Entry& e = oldArchive.Entries()[i];
            std::string key = e.name;
            for (char& c : key)
                c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
            if (names.count(key + (e.kind == EntryKind::Folder ? "/" : "")))
                continue;
            if (!writer.CopyEntry(oldArchive, i, error))
                return fail("Cannot copy " + AnsiName(e.name) + " from the old archive: " + error);
        }
    }
    size_t firstNew = writer.Entries().size();
    uint64_t processed = 0, packed = 0;
    ProgressThrottle throttle;
    writer.SetProgress([&](size_t entry, uint64_t raw, uint64_t pack) {
        processed += raw;
        packed += pack;
        if (throttle.Due())
            out.Progress(
                AddProgress(AnsiName(writer.Entries()[entry].name), Percent(processed, totalBytes), processed, packed));
    });
    {
        std::vector<std::wstring> toOpen;
        for (const Source& s : sources)
            toOpen.push_back(s.folder ? std::wstring() : s.path);
        ReadAhead ahead(std::move(toOpen));
        for (size_t i = 0; i < sources.size(); ++i) {
            const Source& s = sources[i];
            Entry entry;
            entry.name = s.stored;
            entry.attributes = s.attributes;
            entry.mtime = s.mtime;
            if (s.folder) {
                writer.AddFolder(entry, error);
                continue;
            }
            AheadInput file;
            if (!ahead.Take(i, file))
                return fail("Cannot open " + ToAnsi(s.path) + ": " + LastErrorText());
            if (!writer.AddFile(entry, file, error))
                return fail("Cannot add " + ToAnsi(s.path) + ": " + (error == "Read error" ? LastErrorText() : error));
        }
    } // every source is closed before the archive is finished and sources may be deleted
    if (!writer.Finish(error))
        return fail(error);
    if (!output.Close(nullptr, true))
        return fail("Cannot write work file " + ToAnsi(work) + ": " + LastErrorText());
    oldArchive = ArchiveReader();
    oldFile.reset(); // the archive is replaced next
    if (!MoveFileExW(Long(work).c_str(), Long(archive).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
        std::string why = LastErrorText();
        DeleteFileW(Long(work).c_str());
        out.Error("Cannot write archive " + ToAnsi(archive) + ": " + why);
        return 1;
    }

    int exitCode = 0;
    if (o.command == Command::Move) {
        // Sources go only once the archive in place reads back whole.
        FileInput check;
        ArchiveReader verify;
        ArchiveReader::Status status;
        if (!OpenArchive(archive, check, verify, o, crypto, status, error)) {
            out.Error("Archive written but it does not read back (" + error + "); nothing was moved");
            return 1;
        }
        NullOutput sink;
        for (size_t i = firstNew; i < verify.Entries().size(); ++i)
            if (verify.Entries()[i].kind == EntryKind::File && !verify.Extract(i, &sink, nullptr, error)) {
                out.Error("Archive written but " + AnsiName(verify.Entries()[i].name) + " does not read back (" +
                          error + "); nothing was moved");
                return 1;
            }
        int kept = 0;
        for (const Source& s : sources) {
            if (s.folder)
                continue;
            if (!SameFileState(s)) {
                out.Line("Not deleted, changed while it was archived: " + ToAnsi(s.path));
                ++kept;
                continue;
            }
            DWORD a = GetFileAttributesW(Long(s.path).c_str());
            if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
                SetFileAttributesW(Long(s.path).c_str(), a & ~FILE_ATTRIBUTE_READONLY);
            if (!DeleteFileW(Long(s.path).c_str())) {
                out.Line("Not deleted: " + ToAnsi(s.path) + ": " + LastErrorText());
                ++kept;
            }
        }
        // Folders taken whole go too when they are left empty, deepest first.
        std::vector<std::wstring> folders = collector.WalkedFolders();
        std::sort(folders.begin(), folders.end(),
                  [](const std::wstring& a, const std::wstring& b) { return a.size() > b.size(); });
        for (const std::wstring& f : folders)
            if (Lower(WithBackslash(f)) != Lower(WithBackslash(workFolder)))
                RemoveDirectoryW(f.c_str());
        if (kept > 0)
            exitCode = 1; // the archive is complete, the move is not
    }
    out.Line(AddCompleted(sources.size(), processed, packed));
    return exitCode;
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

int Extract(const Options& o, Console& out, CryptoProvider& crypto) {
    bool testing = o.command == Command::Test;
    bool flat = o.command == Command::ExtractFlat;
    std::string verb = testing ? "Testing" : "Extracting";
    std::wstring path = ArchivePath(o.archive);
    FileInput file;
    ArchiveReader reader;
    ArchiveReader::Status status;
    std::string error;
    if (!OpenArchive(path, file, reader, o, crypto, status, error)) {
        if (status == ArchiveReader::Status::WrongPassword)
            error = "Wrong password for " + ToAnsi(path);
        out.Error(error);
        return 1;
    }
    std::wstring destination;
    if (!testing) {
        destination = WithBackslash(FullPath(o.hasDestination ? Widen(o.destination) : CurrentFolder()));
        if (!MakeFolders(destination.substr(0, destination.size() - 1))) {
            out.Error("Cannot create folder " + ToAnsi(destination) + ": " + LastErrorText());
            return 1;
        }
    }
    const std::vector<Entry>& entries = reader.Entries();
    uint64_t totalBytes = 0, fileCount = 0;
    for (const Entry& e : entries)
        if (e.kind == EntryKind::File) {
            totalBytes += e.size;
            ++fileCount;
        }
    out.Line(std::string("Using ") + (reader.Encrypted() ? "AES-256-GCM, " : "") + "zlib inflate" +
             (testing ? "" : ", " + std::to_string(o.bufferKB) + " KB file buffer"));
    out.Line(JobHeader(verb, fileCount, totalBytes, testing ? ToAnsi(path) : "to " + ToAnsi(destination)));

    bool failed = false;
    uint64_t done = 0, written = 0;
    ProgressThrottle throttle;
    std::vector<std::pair<std::wstring, size_t>> folders;
    std::vector<char> writeBuffer;
    std::wstring lastFolder;
    std::string destinationLower = Utf8(Lower(destination));
    std::unique_ptr<InflateAhead> ahead;
    if (!testing) {
        std::vector<size_t> order;
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].kind == EntryKind::File && IsSafeEntryName(entries[i].name))
                order.push_back(i);
        ahead = std::make_unique<InflateAhead>(reader, std::move(order));
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        std::string shown = AnsiName(e.name);
        std::string why;
        if (!IsSafeEntryName(e.name, &why)) {
            out.Error("Unsafe name refused (" + why + "): " + shown);
            failed = true;
            done += e.size;
            continue;
        }
        auto progress = [&](uint64_t raw, uint64_t) {
            done += raw;
            if (throttle.Due())
                out.Progress(JobProgress(verb, shown, Percent(done, totalBytes)));
            return true;
        };
        if (testing) {
            NullOutput sink;
            if (e.kind == EntryKind::File && !reader.Extract(i, &sink, progress, error)) {
                out.Error(error + ": " + shown);
                failed = true;
            } else if (e.kind == EntryKind::File) {
                ++written;
            }
            continue;
        }
        std::wstring relative = Widen(flat ? BaseName(e.name) : e.name);
        std::replace(relative.begin(), relative.end(), L'/', L'\\');
        std::wstring target = destination + relative;
        // Belt and braces: the name rules already keep the target below the destination.
        if (Utf8(Lower(FullPath(target))).compare(0, destinationLower.size(), destinationLower) != 0) {
            out.Error("Unsafe name refused (outside the destination): " + shown);
            failed = true;
            continue;
        }
        if (Lower(FullPath(target)) == Lower(path)) {
            out.Error("Not extracted over the archive itself: " + shown);
            failed = true;
            continue;
        }
        if (e.kind == EntryKind::Folder) {
            if (flat)
                continue;
            if (!MakeFolders(target)) {
                out.Error("Cannot create folder " + ToAnsi(target) + ": " + LastErrorText());
                failed = true;
            } else {
                folders.emplace_back(target, i);
            }
            continue;
        }
        size_t cut = target.find_last_of(L'\\');
        std::wstring parent = target.substr(0, cut);
        // Under Wine every file call is a round trip to the server: ask about each folder once.
        if (parent != lastFolder) {
            if (!MakeFolders(parent)) {
                out.Error("Cannot create folder " + ToAnsi(parent) + ": " + LastErrorText());
                failed = true;
                continue;
            }
            lastFolder = parent;
        }
        DWORD attributes =
            (e.attributes & kRestorableAttributes) ? (e.attributes & kRestorableAttributes) : FILE_ATTRIBUTE_NORMAL;
        FileOutput output(std::move(writeBuffer), static_cast<size_t>(o.bufferKB) * 1024);
        struct GiveBack {
            FileOutput& output;
            std::vector<char>& buffer;
            ~GiveBack() { buffer = output.TakeBuffer(); }
        } giveBack{output, writeBuffer};
        // A new file is written in place, with its attributes from the start.
        std::wstring writeTo = target;
        if (!output.Create(writeTo, CREATE_NEW, attributes)) {
            DWORD code = GetLastError();
            DWORD existing = GetFileAttributesW(Long(target).c_str());
            if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY)) {
                out.Error("A folder stands where the file goes: " + ToAnsi(target));
                failed = true;
                continue;
            }
            if ((code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) || existing == INVALID_FILE_ATTRIBUTES) {
                SetLastError(code);
                out.Error("Cannot create " + ToAnsi(target) + ": " + LastErrorText());
                failed = true;
                continue;
            }
            if (!o.yes) {
                out.Line("Skipped, exists (-y overwrites): " + ToAnsi(target));
                done += e.size;
                continue;
            }
            // A file that is replaced stays whole until its new content is complete.
            writeTo = MakeWorkFileName(crypto, parent);
            if (!output.Create(writeTo, CREATE_NEW, attributes)) {
                out.Error("Cannot create " + ToAnsi(target) + ": " + LastErrorText());
                failed = true;
                continue;
            }
        }
        bool ok = ahead->Extract(i, &output, progress, error);
        FILETIME t = ToFileTimeStruct(e.mtime);
        if (ok && !output.Close(&t)) {
            ok = false;
            error = "write error: " + LastErrorText();
        }
        if (ok && writeTo != target) {
            SetFileAttributesW(Long(target).c_str(), FILE_ATTRIBUTE_NORMAL);
            if (!MoveFileExW(Long(writeTo).c_str(), Long(target).c_str(), MOVEFILE_REPLACE_EXISTING)) {
                ok = false;
                error = "cannot replace it: " + LastErrorText();
            }
        }
        if (!ok) {
            output.Abandon();
            SetFileAttributesW(Long(writeTo).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(Long(writeTo).c_str());
            out.Error(error + ": " + shown);
            failed = true;
            continue;
        }
        ++written;
    }
    // Folder times last: writing their files changed them.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        ApplyFolderState(it->first, entries[it->second]);
    if (failed)
        return 1;
    out.Line(JobCompleted(verb, written, totalBytes));
    return 0;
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
