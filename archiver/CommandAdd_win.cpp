// a and m: sources chosen, the old archive's entries kept, the new archive written.
#include <algorithm>
#include <set>

#include "archiver/CommandShared_win.h"
#include "archiver/ConsoleText.h"
#include "archiver/PathRules.h"
#include "archiver/ReadAhead_win.h"
#include "base/Scoped_win.h"

namespace uharc {

namespace {

// One file or folder the collector found, with its state as found. Folders keep size 0. Size and
// mtime are compared again by SameFileState before m deletes the file. Attributes keep only the
// kRestorableAttributes bits.
struct Source {
    std::wstring path;  // full path
    std::string stored; // UTF-8 name inside the archive
    bool folder = false;
    uint64_t size = 0;
    uint64_t mtime = 0;
    uint32_t attributes = 0;
};

// The folder is matched as a prefix of the lower-cased full path, and the mask against the bare
// name, so an exclusion covers that folder and everything below it.
struct Exclusion {
    std::wstring folder; // full path with a trailing backslash, lower case
    std::string mask;
};

// Turns include patterns into sources. ChooseSources registers every exclusion before any include,
// so an exclusion anywhere in the list applies to all includes. skip_ holds lower-cased full paths
// that are never taken. seen_ keeps a path that two patterns reach to one source.
class Collector {
public:
    Collector(const Options& o, std::vector<std::wstring> skip) : o_(o), skip_(std::move(skip)) {}

    // Splits at the last backslash into folder and mask; without a backslash the folder is ".".
    // Example: "logs\*.tmp" gives folder "<full path of logs>\" in lower case and mask "*.tmp". A
    // plain name that is a folder excludes that whole folder with mask "*".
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
        // An empty folder part comes from a leading backslash, as in "\x", and stands for the
        // root.
        x.folder = Lower(WithBackslash(FullPath(folder.empty() ? L"\\" : folder)));
        exclusions_.push_back(x);
    }

    // A folder named without wildcards is taken whole as "folder\*". written is the folder part as
    // typed, from which relative stored names grow. Example: "src\*.cpp" walks "<full>\src\" and
    // stores "src\a.cpp". Whole-folder walks also add empty folders (with -e style option) and are
    // remembered for m to remove.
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
        // "*" and "*.*" take a folder whole as well, so they too record folders and add empty
        // ones.
        if (mask == "*.*" || mask == "*")
            wholeFolder = true;
        // cut == 0 means a pattern like "\*.txt", whose folder is the root.
        std::wstring folder = FullPath(written.empty() ? L"." : (cut == 0 ? L"\\" : written));
        // A folder part that does not exist adds nothing and reports nothing here; only an empty
        // result overall is an error.
        if (!IsFolder(folder))
            return;
        // The named folder itself becomes an entry only when it was written out; a bare "*" adds
        // no entry for the current folder.
        if (wholeFolder && o_.emptyFolders && !written.empty())
            AddFolder(folder, Utf8(written));
        Walk(WithBackslash(folder), Utf8(written), mask, wholeFolder);
    }

    std::vector<Source>& Sources() { return sources_; }
    std::vector<std::wstring>& WalkedFolders() { return walked_; }

private:
    // Folder callers pass the path with a trailing backslash and the name "*", so the folder
    // itself falls under an exclusion rooted at it.
    bool Excluded(const std::wstring& fullPath, const std::string& name) const {
        std::wstring lower = Lower(fullPath);
        for (const Exclusion& x : exclusions_)
            if (lower.compare(0, x.folder.size(), x.folder) == 0 && MatchMask(x.mask, name))
                return true;
        return false;
    }

    // Example for "C:\data\src\a.cpp" written as "src\a.cpp": None stores "a.cpp", Full stores the
    // full path without its root, other modes store the normalized "src\a.cpp".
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

    // No folder entries under PathMode::None, whose names carry no folders. Time and attributes
    // stay 0 when the folder cannot be read. The seen_ key ends in a backslash, so a folder never
    // collides with a file key.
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

    // Files of a folder come first; subfolders are gathered, and walked only after the search
    // handle closes, so a deep tree holds one search open at a time. Recursion needs o_.recurse.
    // The mask applies to file names only and is passed down unchanged.
    void Walk(const std::wstring& folder, const std::string& written, const std::string& mask, bool wholeFolder) {
        if (wholeFolder)
            walked_.push_back(folder);
        WIN32_FIND_DATAW found;
        // FindExInfoBasic leaves out short 8.3 names; FIND_FIRST_EX_LARGE_FETCH asks for larger
        // batches per call.
        base::ScopedFind find(FindFirstFileExW(Long(folder + L"*").c_str(), FindExInfoBasic, &found,
                                               FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
        // A folder that cannot be searched yields nothing and no error.
        if (!find)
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
            // skip_ keeps the archive and the work file out of their own archive; seen_ drops a
            // path an earlier pattern took.
            if (std::find(skip_.begin(), skip_.end(), key) != skip_.end() || !seen_.insert(key).second)
                continue;
            Source s;
            s.path = full;
            s.stored = StoredName(full, childWritten);
            // The 64-bit size joined from its two 32-bit halves.
            s.size = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
            s.mtime = ToU64(found.ftLastWriteTime);
            s.attributes = found.dwFileAttributes & kRestorableAttributes;
            sources_.push_back(s);
        } while (FindNextFileW(find.Get(), &found));
        find.Reset(); // before the subfolders are walked: one search open at a time
        for (const auto& [full, childWritten] : subfolders) {
            // Excluded subfolders are skipped only in whole-folder walks; a masked walk still
            // searches them and drops their excluded files one by one.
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

// False when the file can no longer be read, so a vanished file counts as changed. Only size and
// last write time are compared, not the content.
bool SameFileState(const Source& s) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Long(s.path).c_str(), GetFileExInfoStandard, &data))
        return false;
    uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return size == s.size && ToU64(data.ftLastWriteTime) == s.mtime;
}

// Each byte goes through tolower, so names_ keys collide for names differing only in letter case.
std::string LowerAscii(std::string text) {
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// One run of a or m: what to take, the old archive's entries to keep, the new archive written
// into a work file that then takes the archive's name, and for m the sources deleted.
class AddJob {
public:
    // Members are made in declaration order: archive_, workFolder_ and work_ come before
    // collector_, so its skip list gets both paths already set. The buffer is bufferKB times 1024
    // bytes.
    AddJob(const Options& o, Console& out, CryptoProvider& crypto)
        : o_(o), out_(out), crypto_(crypto), archive_(ArchivePath(o.archive)), workFolder_(CurrentFolder()),
          work_(MakeWorkFileName(crypto, workFolder_)), collector_(o, {Lower(archive_), Lower(work_)}),
          output_(static_cast<size_t>(o.bufferKB) * 1024) {}
    // A run that an exception ends (memory for a model) leaves no work file behind either.
    ~AddJob() {
        // workFileMade_ is true only while work_ is a file this job must delete.
        if (workFileMade_) {
            output_.Abandon();
            DeleteFileW(Long(work_).c_str());
        }
    }
    AddJob(const AddJob&) = delete;
    AddJob& operator=(const AddJob&) = delete;

    // Order matters: nothing is opened until sources exist, the old archive is open before the
    // work file is made, kept entries are copied before new ones, and sources are deleted only
    // after the archive is in place. Every failure returns 1.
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
        // Kept entries come first, so the new entries start at this index; DeleteMovedSources
        // checks only those.
        size_t firstNew = writer.Entries().size();
        if (!AddSources(writer))
            return 1;
        if (!writer.Finish(error_))
            return Fail(error_);
        if (!output_.Close(nullptr, true))
            return Fail("Cannot write work file " + Shown(work_) + ": " + LastErrorText());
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
        // Lines from list files come first, then masks from the command line; each list entry says
        // whether it excludes.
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
            // Taken names are tracked case-insensitively, with a "/" on folders, so a folder and a
            // file of one name both fit but two files "A.txt" and "a.txt" do not.
            std::string key = LowerAscii(s.stored);
            // A source without a usable name is reported and skipped, not an error.
            if (s.stored.empty() || !IsSafeEntryName(s.stored)) {
                out_.Line("Skipped, no usable name: " + Shown(s.path));
                continue;
            }
            if (!names_.insert(key + (s.folder ? "/" : "")).second) {
                out_.Line("Skipped, name already taken: " + Shown(s.path));
                continue;
            }
            sources_.push_back(std::move(s));
        }
        // Only when every source was skipped or none matched does the run fail.
        if (sources_.empty()) {
            out_.Error("No files found to add");
            return false;
        }
        return true;
    }

    // An existing archive is updated: its entries are kept unless a new one takes the name.
    bool OpenOldArchive() {
        // No archive yet means a new archive; nothing is opened.
        updating_ = Exists(archive_);
        if (!updating_)
            return true;
        ArchiveReader::Status status;
        // The file stays open through oldFile_ until ReplaceArchive, since kept entries are copied
        // from it.
        if (!OpenArchive(archive_, *oldFile_, oldArchive_, o_, crypto_, status, error_)) {
            if (status == ArchiveReader::Status::NeedPassword || status == ArchiveReader::Status::WrongPassword)
                error_ = "Archive requires a password";
            out_.Error(error_ + (status == ArchiveReader::Status::NotArchive ? "; it was left as it is" : ""));
            return false;
        }
        return true;
    }

    // dictionaryKB stays 0 unless o_.dictionary is set.
    ArchiveSettings Settings() const {
        ArchiveSettings settings;
        settings.mode = o_.mode;
        settings.method = static_cast<uint8_t>(MethodForMode(o_.mode));
        settings.dictionaryKB = o_.dictionary ? o_.dictionaryKB : 0;
        settings.multimedia = o_.multimedia;
        return settings;
    }

    // Folders add 0, so this is the bytes of files only.
    uint64_t TotalBytes() const {
        uint64_t total = 0;
        for (const Source& s : sources_)
            total += s.size;
        return total;
    }

    // CREATE_NEW never overwrites an existing file. The error names the working folder and the
    // first failure's reason, not the second's.
    bool CreateWorkFile() {
        workFileMade_ = output_.Create(work_, CREATE_NEW);
        if (workFileMade_)
            return true;
        // A working folder we may not write to: fall back on the archive's own folder.
        std::string why = LastErrorText();
        work_ = MakeWorkFileName(crypto_, archive_.substr(0, archive_.find_last_of(L'\\')));
        workFileMade_ = output_.Create(work_, CREATE_NEW);
        if (workFileMade_)
            return true;
        out_.Error("Cannot create work file in " + Shown(workFolder_) + ": " + why);
        return false;
    }

    // Returns 1 so Run can return it directly; clearing workFileMade_ keeps the destructor from
    // deleting again.
    int Fail(const std::string& text) {
        output_.Abandon();
        DeleteFileW(Long(work_).c_str());
        workFileMade_ = false;
        out_.Error(text);
        return 1;
    }

    // An old entry is dropped when a new source has its name and kind, so the new one replaces it;
    // the rest keep their order.
    bool CopyKeptEntries(ArchiveWriter& writer) {
        if (!updating_)
            return true;
        for (size_t i = 0; i < oldArchive_.EntryCount(); ++i) {
            Entry e = oldArchive_.EntryAt(i);
            if (names_.count(LowerAscii(e.name) + (e.kind == EntryKind::Folder ? "/" : "")))
                continue;
            if (!writer.CopyEntry(oldArchive_, i, error_)) {
                Fail("Cannot copy " + ShownName(e.name) + " from the old archive: " + error_);
                return false;
            }
        }
        return true;
    }

    // The callback's entry index points into writer.Entries(), which includes the kept entries, so
    // names shown during progress are right for both.
    bool AddSources(ArchiveWriter& writer) {
        // Also called by Finish, for the frames still in flight.
        writer.SetProgress([this, &writer, totalBytes = TotalBytes()](size_t entry, uint64_t raw, uint64_t pack) {
            processed_ += raw;
            packed_ += pack;
            if (throttle_.Due())
                out_.Progress(AddProgress(ShownName(writer.Entries()[entry].name), Percent(processed_, totalBytes),
                                          processed_, packed_, OutputEncoding()));
        });
        // One slot per source, empty for folders, so ReadAhead's indices match sources_ and
        // Take(i) hands over source i.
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
                Fail("Cannot open " + Shown(s.path) + ": " + LastErrorText());
                return false;
            }
            if (!writer.AddFile(entry, file, error_)) {
                // A bare "Read error" from the writer is replaced by the system's error text.
                Fail("Cannot add " + Shown(s.path) + ": " + (error_ == "Read error" ? LastErrorText() : error_));
                return false;
            }
        }
        return true;
    }

    bool ReplaceArchive() {
        // The old reader and its file are closed first, since the archive file is about to be
        // replaced.
        oldArchive_ = ArchiveReader();
        oldFile_.reset(); // the archive is replaced next
        // Cleared before the move: on failure the work file is deleted right here, on success it
        // is the archive.
        workFileMade_ = false; // from here it is the archive, or deleted below
        // MOVEFILE_COPY_ALLOWED lets the work file cross volumes when it was made in the working
        // folder; MOVEFILE_WRITE_THROUGH returns only once the move is on disk.
        if (MoveFileExW(Long(work_).c_str(), Long(archive_).c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH))
            return true;
        std::string why = LastErrorText();
        DeleteFileW(Long(work_).c_str());
        out_.Error("Cannot write archive " + Shown(archive_) + ": " + why);
        return false;
    }

    // Sources go only once the archive in place reads back whole; false when nothing may go.
    bool DeleteMovedSources(size_t firstNew, int& exitCode) {
        FileInput check;
        ArchiveReader verify;
        ArchiveReader::Status status;
        // The archive is opened afresh and each new file entry decoded into a null sink; any
        // failure returns false, so Run returns 1 and every source stays.
        if (!OpenArchive(archive_, check, verify, o_, crypto_, status, error_)) {
            out_.Error("Archive written but it does not read back (" + error_ + "); nothing was moved");
            return false;
        }
        NullOutput sink;
        for (size_t i = firstNew; i < verify.EntryCount(); ++i) {
            Entry e = verify.EntryAt(i);
            if (e.kind == EntryKind::File && !verify.Extract(i, &sink, nullptr, error_)) {
                out_.Error("Archive written but " + ShownName(e.name) + " does not read back (" + error_ +
                           "); nothing was moved");
                return false;
            }
        }
        int kept = 0;
        for (const Source& s : sources_) {
            if (s.folder)
                continue;
            // A file that changed since it was found is kept, counted in kept.
            if (!SameFileState(s)) {
                out_.Line("Not deleted, changed while it was archived: " + Shown(s.path));
                ++kept;
                continue;
            }
            DWORD a = GetFileAttributesW(Long(s.path).c_str());
            // Read-only files lose that attribute first, since DeleteFileW refuses them.
            if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
                SetFileAttributesW(Long(s.path).c_str(), a & ~FILE_ATTRIBUTE_READONLY);
            if (!DeleteFileW(Long(s.path).c_str())) {
                out_.Line("Not deleted: " + Shown(s.path) + ": " + LastErrorText());
                ++kept;
            }
        }
        // Folders taken whole go too when they are left empty, deepest first.
        std::vector<std::wstring> folders = collector_.WalkedFolders();
        // Longest paths first, so subfolders go before their parents; RemoveDirectoryW removes
        // only empty folders, and the working folder is never tried.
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
    bool workFileMade_ = false; // work_ is ours to delete
    Collector collector_;
    FileOutput output_;
    std::string error_;
    std::vector<Source> sources_;
    std::set<std::string> names_; // stored names taken, lower case, folders with a trailing '/'
    bool updating_ = false;
    // Held by pointer so ReplaceArchive can close it with reset() before the move.
    std::unique_ptr<FileInput> oldFile_ = std::make_unique<FileInput>();
    ArchiveReader oldArchive_;
    // Summed from the writer's progress callback; reported in the final line.
    uint64_t processed_ = 0, packed_ = 0;
    ProgressThrottle throttle_;
};

} // namespace

// The a and m commands: one AddJob per run, returning its exit code.
int Add(const Options& o, Console& out, CryptoProvider& crypto) {
    return AddJob(o, out, crypto).Run();
}

} // namespace uharc
