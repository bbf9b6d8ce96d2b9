// x, e and t: the archive checked, then every entry extracted or tested in directory order.
#include <algorithm>

#include "archiver/CommandShared_win.h"
#include "archiver/ConsoleText.h"
#include "archiver/ExtractPlan.h"
#include "archiver/InflateAhead.h"
#include "archiver/PathRules.h"
#include "base/Scoped_win.h"

namespace uharc {

namespace {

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

void ApplyFolderState(const std::wstring& path, const Entry& e) {
    base::ScopedHandle h(CreateFileW(Long(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (h) {
        FILETIME t = ToFileTimeStruct(e.mtime);
        SetFileTime(h.Get(), nullptr, nullptr, &t);
        h.Reset(); // closed before the attributes are set, which open the folder again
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
    base::ScopedHandle h(
        CreateFileW(Long(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h)
        return false;
    FileIdentity other;
    return IdentityOf(h.Get(), other) && other.volume == id.volume && other.high == id.high && other.low == id.low;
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
                error = "A file stands where the folder goes: " + Shown(path);
            } else {
                SetLastError(code);
                error = "Cannot create folder " + Shown(path) + ": " + LastErrorText();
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
        if (!OpenAndCheck() || !SelectEntries(o_, reader_, out_, chosen_) || !PrepareDestination())
            return 1;
        Announce();
        PlanDecoding();
        for (size_t i = 0; i < reader_.EntryCount(); ++i) {
            if (chosen_.selected[i])
                ProcessEntry(i, reader_.EntryAt(i));
            else if (testing_ && history_[i])
                DecodeAndDrop(i);
        }
        ApplyFolderStates();
        // A selector that matched nothing is reported once the rest is done.
        for (const std::string& selector : chosen_.unmatched)
            out_.Error(NothingMatches(selector));
        if (failed_) {
            // A destination made for this run goes again when nothing came into it.
            for (auto it = madeDestination_.rbegin(); it != madeDestination_.rend(); ++it)
                RemoveDirectoryW(Long(*it).c_str());
            return 1;
        }
        if (!chosen_.unmatched.empty())
            return 1;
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
                error_ = "Wrong password for " + Shown(path_);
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
            out_.Error("Cannot create folder " + Shown(destination_) + ": " + LastErrorText());
            return false;
        }
        destinationLower_ = Utf8(Lower(destination_));
        folders_ = std::make_unique<FolderMaker>(destination_.substr(0, destination_.size() - 1));
        return true;
    }

    void Announce() {
        std::vector<uint8_t> methods;
        for (size_t i = 0; i < reader_.EntryCount(); ++i) {
            Entry e = reader_.EntryAt(i);
            if (e.kind == EntryKind::File && chosen_.selected[i]) {
                totalBytes_ += e.size;
                ++files_;
                if (std::find(methods.begin(), methods.end(), e.method) == methods.end())
                    methods.push_back(e.method);
            }
        }
        std::string decoders = DecoderNames(methods);
        out_.Line(std::string("Using ") + (reader_.Encrypted() ? "AES-256-GCM, " : "") + decoders +
                  (testing_ ? "" : ", " + std::to_string(o_.bufferKB) + " KB file buffer"));
        out_.Line(JobHeader(verb_, files_, totalBytes_, testing_ ? Shown(path_) : "to " + Shown(destination_)));
    }

    // Without a selection every entry is decoded as it always was; with one, the selected entries
    // and the earlier entries of their solid groups, which a test decodes and drops itself.
    void PlanDecoding() {
        auto refused = [](const Entry& e) { return !IsSafeEntryName(e.name); };
        std::vector<size_t> order;
        if (chosen_.all) {
            if (testing_) {
                // Two solid groups tested on two cores at once. The order of work costs 8 bytes a
                // file: not for directories of tiny files, whose test is quick anyway.
                if (totalBytes_ >= kMinBytesForTestLanes && totalBytes_ >= kMinBytesPerFileForTestLanes * files_)
                    ahead_ = std::make_unique<InflateAhead>(reader_, DecodeOrder(reader_, refused), 2);
                return;
            }
            order = DecodeOrder(reader_, refused);
        } else {
            order = DecodeOrder(reader_, refused, chosen_.selected);
        }
        history_.assign(reader_.EntryCount(), false);
        for (size_t i : order)
            history_[i] = !chosen_.selected[i];
        if (!testing_)
            ahead_ = std::make_unique<InflateAhead>(reader_, std::move(order));
    }

    void DecodeAndDrop(size_t i) {
        std::string ignored;
        reader_.Extract(i, nullptr, nullptr, ignored);
    }

    void ProcessEntry(size_t i, const Entry& e) {
        std::string shown = ShownName(e.name);
        std::string why;
        if (!IsSafeEntryName(e.name, &why)) {
            out_.Error("Unsafe name refused (" + why + "): " + shown);
            failed_ = true;
            done_ += e.size;
            // Its bytes are the history of the entries after it: a test decodes and drops them
            // here (an extraction's read-ahead does so itself).
            if (testing_ && !ahead_ && DecodedThoughRefused(e))
                DecodeAndDrop(i);
            return;
        }
        ProgressFn progress = [this, &shown](uint64_t raw, uint64_t) {
            done_ += raw;
            if (throttle_.Due())
                out_.Progress(JobProgress(verb_, shown, Percent(done_, totalBytes_), OutputEncoding()));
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
        bool ok = ahead_ ? ahead_->Extract(i, &sink, progress, error_) : reader_.Extract(i, &sink, progress, error_);
        if (!ok) {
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
        // Until it is whole the file goes again, however the extraction ends: an error, or an
        // exception (the memory for a decoder) on its way to the program's boundary.
        struct Unfinished {
            FileOutput& output;
            const std::wstring& path;
            bool whole = false;
            ~Unfinished() {
                if (whole)
                    return;
                output.Abandon();
                SetFileAttributesW(Long(path).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(Long(path).c_str());
            }
        } unfinished{output, writeTo};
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
            out_.Error(error_ + ": " + shown);
            failed_ = true;
            return;
        }
        unfinished.whole = true;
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
            out_.Error("A folder stands where the file goes: " + Shown(target));
            return Created::Failed;
        }
        if ((code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) || existing == INVALID_FILE_ATTRIBUTES) {
            SetLastError(code);
            out_.Error("Cannot create " + Shown(target) + ": " + LastErrorText());
            return Created::Failed;
        }
        // Compared as files, not names: a short 8.3 name or a link reaches the archive too.
        // When the archive's identity is unknown no file is taken for another.
        if (!archiveKnown_ || IsFile(target, archive_)) {
            out_.Error("Not extracted over the archive itself: " + shown);
            return Created::Failed;
        }
        if (!o_.yes) {
            out_.Line("Skipped, exists (-y overwrites): " + Shown(target));
            return Created::Skipped;
        }
        writeTo = MakeWorkFileName(crypto_, target.substr(0, target.find_last_of(L'\\')));
        if (!output.Create(writeTo, CREATE_NEW, attributes)) {
            out_.Error("Cannot create " + Shown(target) + ": " + LastErrorText());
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
    uint64_t files_ = 0; // files chosen (totalBytes_: their bytes)
    static constexpr uint64_t kMinBytesForTestLanes = 8u << 20;
    static constexpr uint64_t kMinBytesPerFileForTestLanes = 4u << 10;
    ChosenEntries chosen_;
    std::vector<bool> history_; // unselected entries decoded and dropped for those after them
    std::vector<size_t> folderEntries_;   // folder entries made, by index: their state is set last
    std::vector<char> writeBuffer_;
    std::string error_;
    bool failed_ = false;
    uint64_t totalBytes_ = 0, done_ = 0, written_ = 0;
    ProgressThrottle throttle_;
};

} // namespace

int Extract(const Options& o, Console& out, CryptoProvider& crypto) {
    return ExtractJob(o, out, crypto).Run();
}

} // namespace uharc
