// l: the listing.
#include <set>

#include "archiver/CommandShared_win.h"
#include "archiver/ConsoleText.h"

namespace uharc {

namespace {

void PrintLines(Console& out, const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        out.Line(line);
}

// UTC to local file time as FileTimeToLocalFileTime gives it: by the bias in force now, whatever
// the date. Asked once per listing, not once per entry (a system call each under Wine).
class LocalTimes {
public:
    LocalTimes() {
        FILETIME now{}, local{};
        GetSystemTimeAsFileTime(&now);
        known_ = FileTimeToLocalFileTime(&now, &local) != 0;
        bias_ = static_cast<int64_t>(ToU64(local)) - static_cast<int64_t>(ToU64(now));
    }
    uint64_t Local(uint64_t utc) const {
        // Far from both ends of the range, where the sum cannot wrap; elsewhere the system decides.
        constexpr uint64_t kMargin = uint64_t(1) << 50;
        if (known_ && utc > kMargin && utc < (uint64_t(1) << 63) - kMargin)
            return static_cast<uint64_t>(static_cast<int64_t>(utc) + bias_);
        FILETIME u = ToFileTimeStruct(utc), local;
        return FileTimeToLocalFileTime(&u, &local) ? ToU64(local) : utc;
    }

private:
    bool known_ = false;
    int64_t bias_ = 0;
};

} // namespace

// The directory is printed as it is read: memory stays the same whatever the number of entries.
int List(const Options& o, Console& out, CryptoProvider& crypto) {
    std::wstring path = ArchivePath(o.archive);
    FileInput file;
    ArchiveReader reader;
    ArchiveReader::Status status;
    std::string error;
    if (!OpenArchive(path, file, reader, o, crypto, status, error, ArchiveReader::Directory::Stream)) {
        if (status == ArchiveReader::Status::NeedPassword || status == ArchiveReader::Status::WrongPassword)
            PrintLines(out, PasswordLines(Shown(path), status == ArchiveReader::Status::WrongPassword));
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
    PrintLines(out, ListingHead(Shown(path), description));
    std::set<std::string> methods;
    std::string lastMethod;
    std::string block; // entries' lines, handed to the console a block at a time
    uint64_t files = 0, totalBytes = 0;
    const LocalTimes times;
    bool read = reader.ForEachEntry(
        [&](const Entry& e) {
            if (e.kind != EntryKind::File)
                return true;
            ListedFile f;
            f.name = ShownName(e.name);
            f.size = e.size;
            f.time = FromFileTime(times.Local(e.mtime));
            f.attributes = e.attributes;
            f.crc = e.crc;
            f.method = MethodName(e);
            f.packed = e.packed;
            if (f.method != lastMethod) {
                methods.insert(f.method);
                lastMethod = f.method;
            }
            AppendListingEntry(block, f);
            if (block.size() >= (32u << 10)) {
                out.Lines(block);
                block.clear();
            }
            ++files;
            totalBytes += e.size;
            return true;
        },
        error);
    out.Lines(block);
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

} // namespace uharc
