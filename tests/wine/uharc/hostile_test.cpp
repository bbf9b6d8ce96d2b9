/*
 * Checks that UHARC.EXE keeps to its rules when an archive is built to misbehave: names that leave
 * the destination, an entry that would land on the archive itself, names that meet on one file,
 * damaged bytes and containers no writer of ours makes. Archives come either from the archiver's
 * own writer (ArchiveWithNames, through the in-memory StringOut and StringIn) or from RawContainer
 * for layouts the writer never produces. Each test writes its archive into a TempFolder, runs the
 * archiver there with RunUharc, and judges the exit code, the ERROR: lines and what lies on disk,
 * taking Snapshot or State of the folder.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>

#include "archiver/Format.h"
#include "tests/native/uharc/RawContainer.h"
#include "tests/wine/uharc/UharcHarness.h"

using namespace uharctest;
using uharctest::RawContainer;
using winetest::TempFolder;

namespace {

// Collects everything the writer emits in one string; Write always reports success, so no failure
// seen by the writer comes from this stream.
class StringOut : public uharc::OutStream {
public:
    bool Write(const void* data, size_t size) override {
        bytes.append(static_cast<const char*>(data), size);
        return true;
    }
    std::string bytes;
};

// Serves the text from pos_ onward; a short count marks the end and 0 follows once all is read.
// For "abc" read two at a time: 2, then 1, then 0.
class StringIn : public uharc::InStream {
public:
    explicit StringIn(std::string text) : text_(std::move(text)) {}
    size_t Read(void* buffer, size_t size) override {
        // Clamped to what is left, so pos_ never passes the text's size and the subtraction never
        // wraps.
        size_t n = std::min(size, text_.size() - pos_);
        if (n)
            memcpy(buffer, text_.data() + pos_, n);
        pos_ += n;
        return n;
    }

private:
    std::string text_;
    size_t pos_ = 0;
};

// An archive whose entries carry the given names, each file holding its own name.
std::string ArchiveWithNames(const std::vector<std::string>& names) {
    // Begin, AddFile for each name and Finish share one error string, and the bytes gathered in
    // out are the whole archive.
    StringOut out;
    uharc::ArchiveWriter writer(out);
    std::string error;
    uharc::ArchiveSettings settings;
    writer.Begin(settings, nullptr, nullptr, error);
    for (const std::string& name : names) {
        uharc::Entry e;
        e.name = name;
        // Every entry gets the same write time.
        e.mtime = 133000000000000000ull;
        StringIn in(name);
        writer.AddFile(e, in, error);
    }
    writer.Finish(error);
    return out.bytes;
}

// Quotes a path for the command line, since temp paths may hold blanks.
std::wstring Q(const std::wstring& path) {
    return L"\"" + path + L"\"";
}

} // namespace

// Nothing is written outside the destination, whatever the archive says.
TEST(UharcHostile, EntryNamesThatLeaveTheDestinationAreRefused) {
    TempFolder temp;
    std::wstring sandbox = temp.Path() + L"sandbox\\";
    std::wstring dest = sandbox + L"dest";
    CreateDirectoryW(sandbox.c_str(), nullptr);
    // The first three characters of the temp path, as "C:\", name the drive root; driveName ("C:")
    // builds the drive-qualified hostile names.
    std::wstring driveRoot = temp.Path().substr(0, 3); // the drive the test runs on
    std::string driveName = std::string(1, static_cast<char>(driveRoot[0])) + ":";
    std::vector<std::string> hostile = {
        "../escape1.txt",
        "..\\escape2.txt",
        "dir/../../escape3.txt",
        "/escape4.txt",
        "\\escape5.txt",
        driveName + "\\escape6.txt",
        driveName + "escape7.txt",
        "\\\\?\\" + driveName + "\\escape8.txt",
        "\\\\server\\share\\escape9.txt",
        "CON",
        "dir/NUL.txt",
        "com1.log",
        "file.txt:hidden",
        "trailing.",
        "trailing ",
        "dir./inner.txt",
        "line\r\nERROR: a line of its own", // printed names never break lines
    };
    // The sound entry comes after every hostile one, so the run must go on past the refused
    // entries to make it.
    std::vector<std::string> names = hostile;
    names.push_back("good/ok.txt");
    std::wstring archive = sandbox + L"hostile.uha";
    PutFile(archive, ArchiveWithNames(names));

    // x keeps the entries' folders and e drops them, and both must refuse the same names.
    for (const wchar_t* verb : {L"x", L"e"}) {
        UharcRun run = RunUharc(std::wstring(verb) + L" -y -t" + Q(dest) + L" " + Q(archive), temp.Path());
        EXPECT_NE(run.exitCode, 0u) << run.out;
        // One ERROR: line for each hostile name and none for the sound one.
        EXPECT_EQ(Errors(run.out).size(), hostile.size()) << run.out;
        std::map<std::wstring, std::string> got = Snapshot(sandbox);
        for (const auto& [path, content] : got)
            EXPECT_TRUE(path == L"hostile.uha" || path.rfind(L"dest", 0) == 0) << "written outside: " << path.size();
        std::map<std::wstring, std::string> inside = Snapshot(dest + L"\\");
        // x writes good\ok.txt, e writes ok.txt at the top of dest.
        std::wstring okPath = std::wstring(verb) == L"x" ? L"good\\ok.txt" : L"ok.txt";
        EXPECT_EQ(inside[okPath], "good/ok.txt");
        for (const auto& [path, content] : inside)
            EXPECT_TRUE(content == "<dir>" || content == "good/ok.txt") << "refused entry written";
        // The destination is cleared so the next verb starts without the first one's files.
        RemoveDirectoryW(dest.c_str());
        winetest::RemoveTree(dest);
    }
    // The nine escape names are looked for both beside the sandbox and at the drive root.
    for (int i = 1; i <= 9; ++i) {
        std::wstring name = L"escape" + std::to_wstring(i) + L".txt";
        EXPECT_FALSE(Exists(temp.Path() + name));
        EXPECT_FALSE(Exists(driveRoot + name));
    }
    // Testing says the archive is not sound.
    UharcRun test = RunUharc(L"t " + Q(archive), temp.Path());
    EXPECT_NE(test.exitCode, 0u);
    EXPECT_EQ(Errors(test.out).size(), hostile.size());
}

// SELF.UHA differs from self.uha only in case, and Windows names ignore case, so extracting into
// the archive's own folder (no -t) would write over the archive; exactly one error is expected,
// the archive's bytes are unchanged and the other entry still comes out.
TEST(UharcHostile, AnEntryNeverReplacesTheArchiveBeingRead) {
    TempFolder temp;
    std::wstring archive = temp.Path() + L"self.uha";
    std::string bytes = ArchiveWithNames({"other.txt", "SELF.UHA"});
    PutFile(archive, bytes);
    UharcRun run = RunUharc(L"x -y " + Q(archive), temp.Path());
    EXPECT_NE(run.exitCode, 0u);
    EXPECT_EQ(Errors(run.out).size(), 1u) << run.out;
    EXPECT_EQ(GetFile(archive), bytes);
    EXPECT_EQ(GetFile(temp.Path() + L"other.txt"), "other.txt");
}

// Entries that reach one file (names that differ in case, a file where a later entry needs a
// folder) act in the archive's order, as one after another, however many files are made at once;
// their lines come in that order too.
TEST(UharcHostile, EntriesThatMeetOnOneNameActInTheArchivesOrder) {
    // For each letter the names are x.txt, filler/x.txt and X.TXT, then node, node/inner.txt and
    // last.txt: fifteen entries.
    TempFolder temp;
    std::wstring archive = temp.Path() + L"meet.uha", out = temp.Path() + L"out\\";
    std::vector<std::string> names;
    for (const char* pair : {"a", "b", "c", "d"}) {
        names.push_back(std::string(pair) + ".txt");
        names.push_back("filler/" + std::string(pair) + ".txt");
        // 'a' - 'a' + 'A' gives 'A', so "a" pairs with "A.TXT".
        names.push_back(std::string(1, static_cast<char>(pair[0] - 'a' + 'A')) + ".TXT");
    }
    names.insert(names.end(), {"node", "node/inner.txt", "last.txt"});
    PutFile(archive, ArchiveWithNames(names));
    // The destination is passed without its trailing backslash.
    std::wstring to = L"x -t" + Q(out.substr(0, out.size() - 1)) + L" ";

    // With -y a later entry replaces an earlier one on the same name, so a.txt ends up holding
    // "A.TXT"; node/inner.txt fails because the file node stands where its folder goes, giving the
    // single error.
    UharcRun y = RunUharc(to + L"-y " + Q(archive), temp.Path());
    EXPECT_NE(y.exitCode, 0u);
    std::vector<std::string> errors = Errors(y.out);
    ASSERT_EQ(errors.size(), 1u) << y.out;
    EXPECT_NE(errors[0].find("A file stands where the folder goes"), std::string::npos) << y.out;
    for (std::string later : {"A.TXT", "B.TXT", "C.TXT", "D.TXT"})
        EXPECT_EQ(GetFile(out + std::wstring(later.begin(), later.end())), later);
    EXPECT_EQ(GetFile(out + L"node"), "node");
    EXPECT_EQ(GetFile(out + L"last.txt"), "last.txt");

    // Again without -y: every file there is skipped, in the archive's order, the error in its place.
    UharcRun again = RunUharc(to + Q(archive), temp.Path());
    // Each skipped line is reduced to the name after its last backslash, each error line to
    // "ERROR", to compare order alone.
    std::vector<std::string> said;
    for (const std::string& line : SplitLines(again.out)) {
        std::string word = FirstWord(line);
        if (word == "Skipped," || word == "ERROR:")
            said.push_back(word == "ERROR:" ? "ERROR" : line.substr(line.rfind('\\') + 1));
    }
    std::vector<std::string> expected;
    for (const std::string& name : names)
        expected.push_back(name == "node/inner.txt" ? "ERROR" : name.substr(name.rfind('/') + 1));
    EXPECT_EQ(said, expected) << again.out;
    // The run without -y changed nothing: a.txt still holds what the -y run left.
    EXPECT_EQ(GetFile(out + L"a.txt"), "A.TXT");
}

// Each damaged case is tried with testing, extracting into "out" and the detailed listing.
TEST(UharcHostile, DamagedArchivesGiveErrorLines) {
    TempFolder temp;
    std::string good = ArchiveWithNames({"a.txt", "b/c.txt"});
    struct Case {
        const char* what;
        std::string bytes;
        // A change inside the data leaves the directory readable, so the listing is not expected
        // to fail for such a case.
        bool directorySound = false; // the listing reads only the directory
    } cases[] = {
        {"empty file", ""},
        {"not an archive", "PK\x03\x04 this is something else"},
        {"cut in the directory", good.substr(0, good.size() - 40)},
        {"cut in the data", good.substr(0, 120)},
        {"data changed", good.substr(0, 100) + "Z" + good.substr(101), true},
        {"huge directory size", good.substr(0, good.size() - 24) + std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 8) +
                                    good.substr(good.size() - 16)},
    };
    for (const Case& c : cases) {
        std::wstring archive = temp.Path() + L"bad.uha";
        PutFile(archive, c.bytes);
        // -tout extracts into an "out" folder of the current folder, removed after each case.
        for (std::wstring command : {L"t ", L"x -y -tout ", L"l -d2 -y "}) {
            if (c.directorySound && command[0] == L'l')
                continue;
            UharcRun run = RunUharc(command + Q(archive), temp.Path());
            // A damaged archive must end in time, not hang the archiver.
            EXPECT_FALSE(run.timedOut) << c.what;
            EXPECT_NE(run.exitCode, 0u) << c.what << ": " << run.out;
            EXPECT_FALSE(Errors(run.out).empty()) << c.what << ": " << run.out;
        }
        winetest::RemoveTree(temp.Path() + L"out");
    }
}

namespace {

std::string Text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Two stored files laid out as the writer does; edit changes the layout.
std::string TwoFiles(const std::function<void(RawContainer&)>& edit) {
    // Two stored entries, "alpha" and "bravo"; edit changes the entries or data before they are
    // turned into bytes.
    RawContainer c;
    c.entries = {c.Stored("a.txt", "alpha"), c.Stored("b.txt", "bravo")};
    edit(c);
    return Text(c.Bytes());
}

// Flips one bit of the laid-out bytes: bit 129 is byte 16, mask 1 << 1 = 2.
std::string WithHeaderBitFlipped(size_t bit) {
    std::string bytes = TwoFiles([](RawContainer&) {});
    bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (1 << (bit % 8)));
    return bytes;
}

// Everything below root with its attributes and write time: any change to what is there shows.
void State(const std::wstring& root, const std::wstring& relative, std::map<std::wstring, std::string>& out) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((root + relative + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        out[relative + name] = (folder ? std::string("<dir>") : GetFile(root + relative + name)) + " attributes " +
                               std::to_string(found.dwFileAttributes) + " time " +
                               std::to_string(found.ftLastWriteTime.dwLowDateTime) + "/" +
                               std::to_string(found.ftLastWriteTime.dwHighDateTime);
        if (folder)
            State(root, relative + name + L"\\", out);
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

std::map<std::wstring, std::string> State(const std::wstring& root) {
    std::map<std::wstring, std::string> out;
    State(root, L"", out);
    return out;
}

// Turns text into the system code page, the form the expected ERROR: lines are compared in.
std::string Ansi(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace

// Containers no writer of ours makes, each written by the test into a folder of its own. Every
// command that meets one prints exactly one ERROR: line (for l, on the line the front-end reads),
// ends with exit code 1, and leaves the folder exactly as it was.
TEST(UharcHostile, HostileContainersGiveOneErrorLineAndWriteNothing) {
    TempFolder temp;
    struct Case {
        std::string what;
        std::wstring verbs; // l, t, x, e
        // Writes the archive (and whatever the destination holds beforehand); returns the ERROR:
        // line expected, or its beginning followed by "...".
        std::function<std::string(const std::wstring& archive, const std::wstring& dest)> make;
        // When set, the destination is the case folder itself, the folder that holds the archive.
        bool extractBesideArchive = false;
        std::wstring archiveName = L"hostile.uha";
    };
    // Wraps fixed bytes and a fixed error into a make function that ignores the destination.
    auto fixed = [](std::string bytes, std::string error) {
        return [bytes, error](const std::wstring& archive, const std::wstring&) {
            PutFile(archive, bytes);
            return error;
        };
    };
    std::vector<Case> cases = {
        {"two entries on one frame run", L"ltx",
         fixed(TwoFiles([](RawContainer& c) {
                   // The second entry copies the first's offset and sizes under a new name, and
                   // the data is cut to the first entry's run, so both entries point at the same
                   // frames.
                   c.entries[1] = c.entries[0];
                   c.entries[1].name = "b.txt";
                   c.data.resize(c.entries[0].packed);
               }),
               "ERROR: Archive is damaged (entries overlap)")},
        {"out of order", L"ltx",
         fixed(TwoFiles([](RawContainer& c) { std::swap(c.entries[0], c.entries[1]); }),
               "ERROR: Archive is damaged (entry data out of order)")},
        {"data outside the data area", L"ltx",
         fixed(TwoFiles([](RawContainer& c) { c.entries[1].offset = RawContainer::kHeader + c.data.size() + 4; }),
               "ERROR: Archive is damaged (entry data outside the data area)")},
        {"a size its frames cannot carry", L"ltx",
         fixed(TwoFiles([](RawContainer& c) { c.entries[0].size = 100ull << 30; }),
               "ERROR: Archive is damaged (entry size does not fit its data)")},
        {"frames short of the size, before a sound entry", L"xe",
         fixed(TwoFiles([](RawContainer& c) { c.entries[0].size += 1; }),
               "ERROR: Archive is damaged (entry length mismatch)")},
        {"directory past the bound", L"ltx",
         [](const std::wstring& archive, const std::wstring&) {
             // Header, then a directory of 512 MiB and one byte that takes no disk space, then the trailer.
             std::string head = TwoFiles([](RawContainer&) {}).substr(0, RawContainer::kHeader);
             // 512 MiB plus one byte, just past the bound: 536,870,913.
             uint64_t directory = (512ull << 20) + 1;
             std::string trailer(32, '\0');
             // The header's length and the directory size are stored little-endian in the
             // trailer's first two eight-byte fields.
             for (int i = 0; i < 8; ++i) {
                 trailer[static_cast<size_t>(i)] = static_cast<char>(RawContainer::kHeader >> (8 * i));
                 trailer[8 + static_cast<size_t>(i)] = static_cast<char>(directory >> (8 * i));
             }
             trailer.replace(24, 8, "UHAEND\x1A\x01", 8);
             HANDLE h = CreateFileW(archive.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
             DWORD wrote = 0;
             WriteFile(h, head.data(), static_cast<DWORD>(head.size()), &wrote, nullptr);
             LARGE_INTEGER at;
             // Seeking past the written header and writing the trailer there gives a file of
             // kHeader + directory + 32 bytes without writing the gap.
             at.QuadPart = static_cast<LONGLONG>(RawContainer::kHeader + directory);
             SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
             WriteFile(h, trailer.data(), static_cast<DWORD>(trailer.size()), &wrote, nullptr);
             CloseHandle(h);
             return std::string("ERROR: Archive directory is over the 512 MiB limit");
         }},
        {"an entry named as the archive's short name", L"xe",
         [](const std::wstring& archive, const std::wstring&) {
             // A file must exist before GetShortPathNameW can give its 8.3 name.
             PutFile(archive, "placeholder");
             wchar_t shortPath[MAX_PATH] = {};
             GetShortPathNameW(archive.c_str(), shortPath, MAX_PATH);
             std::wstring shortName = shortPath;
             shortName = shortName.substr(shortName.find_last_of(L'\\') + 1);
             EXPECT_NE(shortName, L"Long archive name.uha"); // the test needs an 8.3 name that differs
             RawContainer c;
             // The entry bears the archive's short name, so extracting beside the archive would
             // reach the archive through that alias.
             c.entries = {c.Stored(Ansi(shortName), "replaced")};
             PutFile(archive, Text(c.Bytes()));
             return "ERROR: Not extracted over the archive itself: " + Ansi(shortName);
         },
         true, L"Long archive name.uha"},
        {"two thousand nested folders", L"x",
         [](const std::wstring& archive, const std::wstring&) {
             std::string name;
             // Two thousand levels, far past the 512 the archiver takes; the expected line prints
             // the name with backslashes.
             for (int i = 0; i < 2000; ++i)
                 name += "d/";
             RawContainer c;
             c.entries = {c.Stored(name + "f.txt", "deep")};
             PutFile(archive, Text(c.Bytes()));
             std::replace(name.begin(), name.end(), '/', '\\');
             return "ERROR: Name too long to extract (over 512 folders deep): " + name + "f.txt";
         }},
        {"a chain the host cannot finish", L"x",
         [](const std::wstring& archive, const std::wstring&) {
             // A name of nearly 4,096 bytes in 314 folders: Windows holds the path, Wine's host (4,096
             // bytes to a path) gives out part of the way down, and what was made is taken back.
             std::string name;
             // Each part is "folder" plus six digits and a slash, 13 bytes, so 314 parts give
             // 4,082 bytes and "f.txt" brings the name to 4,087.
             for (int i = 0; i < 314; ++i)
                 name += "folder" + std::to_string(100000 + i) + "/";
             RawContainer c;
             c.entries = {c.Stored(name + "f.txt", "deep")};
             PutFile(archive, Text(c.Bytes()));
             return std::string("ERROR: Cannot create folder ...");
         }},
        {"a folder name over 255 characters", L"x",
         [](const std::wstring& archive, const std::wstring&) {
             // One folder name of 300 characters, over the 255 a single name may have.
             std::string name = "a/" + std::string(300, 'n') + "/f.txt";
             RawContainer c;
             c.entries = {c.Stored(name, "long")};
             PutFile(archive, Text(c.Bytes()));
             std::replace(name.begin(), name.end(), '/', '\\');
             return "ERROR: Name too long to extract (a name over 255 characters): " + name;
         }},
        {"a folder entry over a file", L"x",
         [](const std::wstring& archive, const std::wstring& dest) {
             RawContainer c;
             // A hidden, read-only folder entry meets a file of the same name already in the
             // destination, which must be left as it was.
             c.entries = {RawContainer::Folder("thing", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY)};
             PutFile(archive, Text(c.Bytes()));
             CreateDirectoryW(dest.c_str(), nullptr);
             PutFile(dest + L"\\thing", "the user's file");
             return "ERROR: A file stands where the folder goes: " + Ansi(dest) + "\\thing";
         }},
    };
    // A bit of every header field: mode, dictionary, method, multimedia, reserved, key area, CRC.
    for (size_t byte : {16, 13, 17, 18, 19, 30, 85})
        cases.push_back({"header bit flipped in byte " + std::to_string(byte), L"ltx",
                         fixed(WithHeaderBitFlipped(byte * 8 + 1), "ERROR: Archive is damaged (header CRC error)")});

    int number = 0;
    for (const Case& c : cases) {
        // Each case gets its own numbered folder, case1, case2 and so on.
        std::wstring folder = temp.Path() + L"case" + std::to_wstring(++number) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        std::wstring archive = folder + c.archiveName;
        std::wstring dest = c.extractBesideArchive ? folder.substr(0, folder.size() - 1) : folder + L"dest";
        std::string expected = c.make(archive, dest);
        // Taken after make, so a file placed in the destination beforehand is part of what must
        // stay unchanged.
        std::map<std::wstring, std::string> before = State(folder);
        for (wchar_t verb : c.verbs) {
            // l lists in detail, t tests, and x or e extract into dest.
            std::wstring command = verb == L'l'   ? L"l -d2 -y "
                                   : verb == L't' ? L"t "
                                                  : std::wstring(1, verb) + L" -y -t" + Q(dest) + L" ";
            UharcRun run = RunUharc(command + Q(archive), folder);
            std::string what = c.what + " (" + Ansi(std::wstring(1, verb)) + "): ";
            EXPECT_FALSE(run.timedOut) << what;
            EXPECT_EQ(run.exitCode, 1u) << what << run.out;
            // Every verb must leave the folder, attributes and times included, exactly as make
            // left it.
            EXPECT_TRUE(State(folder) == before) << what << "something was written or changed";
            std::vector<std::string> errors = Errors(run.out);
            EXPECT_EQ(errors.size(), 1u) << what << run.out;
            if (errors.size() != 1)
                continue;
            // For "ERROR: Cannot create folder ..." only the part before the three dots is
            // compared.
            if (expected.size() > 3 && expected.compare(expected.size() - 3, 3, "...") == 0)
                EXPECT_EQ(errors[0].substr(0, expected.size() - 3), expected.substr(0, expected.size() - 3)) << what;
            else
                EXPECT_EQ(errors[0], expected) << what;
            // The listing must put its error on the sixth line, index 5.
            if (verb == L'l') {
                std::vector<std::string> lines = SplitLines(run.out);
                EXPECT_TRUE(lines.size() >= 6 && lines[5] == errors[0]) << what << run.out;
            }
        }
    }
}

// The deepest entry taken comes out whole.
TEST(UharcHostile, AnEntryAtTheDepthBoundIsExtracted) {
    // 512 folders deep is at the bound and must be taken, where 2000 levels are refused.
    TempFolder temp;
    std::string name;
    for (int i = 0; i < 512; ++i)
        name += "d/";
    RawContainer c;
    c.entries = {c.Stored(name + "f.txt", "deep")};
    std::wstring archive = temp.Path() + L"deep.uha";
    PutFile(archive, Text(c.Bytes()));
    UharcRun run = RunUharc(L"x -y -tout " + Q(archive), temp.Path());
    EXPECT_EQ(run.exitCode, 0u) << run.out;
    EXPECT_TRUE(Errors(run.out).empty()) << run.out;
    std::wstring path = L"\\\\?\\" + temp.Path() + L"out\\";
    for (int i = 0; i < 512; ++i)
        path += L"d\\";
    EXPECT_EQ(GetFile(path + L"f.txt"), "deep");
}
