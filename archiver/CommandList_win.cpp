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
    bool read = reader.ForEachEntry(
        [&](const Entry& e) {
            if (e.kind != EntryKind::File)
                return true;
            ListedFile f;
            f.name = ShownName(e.name);
            f.size = e.size;
            FILETIME utc = ToFileTimeStruct(e.mtime), local;
            f.time = FromFileTime(FileTimeToLocalFileTime(&utc, &local) ? ToU64(local) : e.mtime);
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
