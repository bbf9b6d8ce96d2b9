/*
 * End-to-end tests that run the archiver through the harness's RunUharc on real folder trees and
 * check that adding, listing, testing, moving and extracting give back every byte, name, time and
 * attribute. The helpers build the fixtures: Mixed makes deterministic half-compressible data,
 * Wave a PCM sound file, and Tree a source folder with hidden, read-only, empty, non-ASCII and
 * excluded entries plus a quoted list file. ReadListing and the column checks parse console output
 * the way a front-end would, so a change to the archiver's output layout shows up here. Each test
 * makes its own TempFolder, so tests share no files.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "tests/wine/uharc/UharcHarness.h"

using namespace uharctest;
using winetest::TempFolder;

namespace {

// Deterministic data that compresses only in part: a linear congruential state seeded with 7
// picks, about one step in three, the 21-character phrase, and otherwise one byte from the state's
// top bits. Equal sizes give equal bytes on every run.
std::string Mixed(size_t size) {
    std::string data;
    data.reserve(size);
    uint32_t state = 7;
    while (data.size() < size) {
        // 32-bit unsigned arithmetic wraps, which keeps the generator's period and output the same
        // on every platform.
        state = state * 1103515245u + 12345u;
        if ((state >> 20) % 3 == 0)
            data += "some repeated words, ";
        else
            data += static_cast<char>(state >> 24);
    }
    // A phrase can overshoot the requested size by up to 20 bytes, so the result is cut back to
    // exactly size.
    data.resize(size);
    return data;
}

// 16-bit stereo PCM: what the multimedia filter is for.
std::string Wave() {
    // The explicit length of 44 keeps the header's embedded NUL bytes, which would end a plain C
    // string.
    std::string d("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xAC\0\0\x10\xB1\x02\0\x04\0\x10\0data\0\0\0\0", 44);
    // Each of the 200000 frames writes the same sample to both channels, low byte first, giving
    // 800000 bytes after the header.
    for (int i = 0; i < 200000; ++i) {
        // Samples sweep from -10000 up to 9999 in steps of 37 and wrap. For example, i = 1 gives
        // 37 - 10000 = -9963.
        int v = (i * 37) % 20000 - 10000;
        for (int channel = 0; channel < 2; ++channel) {
            d += static_cast<char>(v & 0xFF);
            d += static_cast<char>((v >> 8) & 0xFF);
        }
    }
    return d;
}

// Builds the source tree under base and the list file next to it. root is the base folder, src the
// folder the archiver runs in, and list the list file's path.
struct Tree {
    std::wstring root, src, list;
    explicit Tree(const std::wstring& base) : root(base), src(base + L"src\\"), list(base + L"list.tmp") {
        // Folders come first, so that every PutFile below has its parent folder.
        CreateDirectoryW(src.c_str(), nullptr);
        for (const wchar_t* folder : {L"Docs", L"Docs\\sub", L"Docs\\EmptyInside", L"Music"})
            CreateDirectoryW((src + folder).c_str(), nullptr);
        PutFile(src + L"a.txt", "hello\r\n");
        PutFile(src + L"zero.bin", "");
        PutFile(src + L"hidden.txt", "not shown");
        // The attribute is set after writing, so the archive must carry it and extraction must
        // restore it.
        SetFileAttributesW((src + L"hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
        PutFile(src + L"readonly.txt", "keep");
        SetFileAttributesW((src + L"readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY);
        // Large enough to span many buffers. The odd 17 bytes keep the size off any power-of-two
        // boundary.
        PutFile(src + L"big.bin", Mixed(3 * 1024 * 1024 + 17));
        PutFile(src + L"Docs\\letter.txt", "Dear reader");
        // Names outside the system code page are kept exactly (the listing shows them as it can).
        PutFile(src + L"Docs\\caf\u00e9.txt", "latin");
        PutFile(src + L"Docs\\\u65e5\u672c\u8a9e.txt", "cjk");
        PutFile(src + L"Docs\\sub\\deep.txt", std::string(5000, 'x'));
        PutFile(src + L"Music\\a.txt", "excluded");
        // Expected(true) keeps the folder Docs\EmptyInside, so an archive made with -ed+ has to
        // store empty folders.
        PutFile(src + L"sound.wav", Wave());
        // The front-end's file list: system code page, CR LF, quoted forms, an excluded folder.
        PutFile(list, "\"a.txt\"\r\n\"big.bin\"\r\n\"Docs\\*.*\"\r\n\"hidden.txt\"\r\n!\"Music\\*.*\"\r\n"
                      "\"readonly.txt\"\r\n\"sound.wav\"\r\n\"zero.bin\"\r\n");
    }
    // What extraction must give back.
    std::map<std::wstring, std::string> Expected(bool emptyFolders) const {
        // Snapshot maps each relative path to the file's content, and folders carry the "<dir>"
        // marker. The Music folder and its file are removed because the list excludes them.
        std::map<std::wstring, std::string> expected = Snapshot(src);
        for (auto it = expected.begin(); it != expected.end();)
            it = it->first.rfind(L"Music", 0) == 0 ? expected.erase(it) : std::next(it);
        if (!emptyFolders)
            expected.erase(L"Docs\\EmptyInside");
        return expected;
    }
};

// Joins the two 32-bit halves of the last-write FILETIME into one number, so two files' times
// compare with a single ==.
uint64_t WriteTime(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

// The detailed listing as the front-end reads it: names and sizes from line 10, the totals after the dashes.
struct Listing {
    // True only once the totals line after the dashes has been parsed.
    bool ok = false;
    // Each entry is the stored name and the size read from the first word of its detail line.
    std::vector<std::pair<std::string, long long>> entries;
    // -1 until the totals line is read.
    long long packed = -1;
    std::string ratio;
};

// Skips the header lines and reads two lines per entry from index 9, until a line holding 52
// dashes. The totals are two lines below the dashes. For example, dashes at index 13 give entries
// at 9/10 and 11/12, and totals at index 15.
Listing ReadListing(const std::string& out) {
    Listing listing;
    std::vector<std::string> lines;
    // The listing is a file of lines: split at line ends only.
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find("\r\n", start);
        if (end == std::string::npos)
            end = out.size();
        lines.push_back(out.substr(start, end - start));
        // The step of 2 skips the CR LF pair. A last piece without CR LF still becomes a line.
        start = end + 2;
    }
    // A listing of fewer than 12 lines, with no "Processing" at index 5, or with an error at index
    // 7 is returned with ok false and no entries.
    if (lines.size() < 12 || FirstWord(lines[5]) != "Processing" || FirstWord(lines[7]) == "ERROR:")
        return listing;
    size_t at = 9;
    while (at + 1 < lines.size() && lines[at].find(std::string(52, '-')) == std::string::npos) {
        std::vector<std::string> w = Words(lines[at + 1]);
        // A detail line needs at least five words. A shorter one means the layout is not the
        // expected one, and ok stays false.
        if (w.size() < 5)
            return listing;
        listing.entries.emplace_back(Words(lines[at])[0], Number(w[0]));
        at += 2;
    }
    // Totals must exist two lines below the dashes, or the listing stays not ok.
    if (at + 2 >= lines.size())
        return listing;
    std::vector<std::string> totals = Words(lines[at + 2]);
    listing.packed = Number(totals[0]);
    listing.ratio = totals.back();
    listing.ok = true;
    return listing;
}

// Quotes a path so the archiver's command line keeps a path with spaces as one argument.
std::wstring Q(const std::wstring& path) {
    return L"\"" + path + L"\"";
}

} // namespace

// For each method switch, one archive goes through adding, listing, extracting twice and testing,
// checking progress lines, the listing layout, content, write times and attributes.
TEST(UharcRoundTrip, EveryModeGivesBackTheTreeByteForByte) {
    for (const wchar_t* mode : {L"-m0", L"-m1", L"-m2", L"-m3", L"-mx", L"-mz"}) {
        SCOPED_TRACE(std::string(mode, mode + 4));
        TempFolder temp;
        // The tree is rebuilt inside a fresh temporary folder for each mode, so no archive or
        // output from an earlier mode is reused.
        Tree tree(temp.Path());
        std::wstring archive = temp.Path() + L"arc.uha";
        UharcRun add = RunUharc(std::wstring(L"a -r+ -ed+ -pr ") + mode + L" -mm+ -md+ -md4096 -y " + Q(archive) +
                                    L" @" + Q(tree.list),
                                tree.src);
        ASSERT_EQ(add.exitCode, 0u) << add.out;
        EXPECT_TRUE(Errors(add.out).empty()) << add.out;
        EXPECT_TRUE(NoWorkFiles(tree.src));

        // Progress as the front-end reads it.
        long long total = 0;
        // The byte total the progress header and the Completed line must report: all expected
        // files, without folders and without the excluded Music entries.
        for (const auto& [name, content] : tree.Expected(true))
            if (content != "<dir>")
                total += static_cast<long long>(content.size());
        bool header = false, completed = false, usingLine = false;
        for (const std::string& line : SplitLines(add.out)) {
            std::string word = FirstWord(line);
            usingLine |= word == "Using";
            // The header line is told apart from per-file lines by the word "ratio" at fixed
            // columns. The fourth word, after its first character is dropped, must equal the byte
            // total.
            if (word == "Adding" && Columns(line, 75, 79) == "ratio") {
                header = true;
                EXPECT_GT(Number(Words(line)[1]), 0);
                EXPECT_EQ(Number(Words(line)[3].substr(1)), total) << line;
            } else if (word == "Adding") {
                // Per-file progress fields sit at fixed columns, which is where a front-end reads
                // them.
                EXPECT_GE(Number(Columns(line, 46, 48)), 0) << line;
                EXPECT_GE(Number(Columns(line, 50, 60)), 0) << line;
                EXPECT_GE(Number(Columns(line, 62, 72)), 0) << line;
                EXPECT_EQ(Columns(line, 77, 77), ".") << line;
            } else if (word == "Completed") {
                completed = true;
                EXPECT_EQ(Number(Columns(line, 50, 60)), total) << line;
                EXPECT_GT(Number(Columns(line, 62, 72)), 0) << line;
                EXPECT_EQ(Columns(line, 77, 77), ".") << line;
            }
        }
        EXPECT_TRUE(header && completed && usingLine) << add.out;
        // Only -m1 to -m3 print the "Using ALZ-" line. Other modes must not print it.
        bool alzMode = std::wstring(mode) == L"-m1" || std::wstring(mode) == L"-m2" || std::wstring(mode) == L"-m3";
        EXPECT_EQ(add.out.find("Using ALZ-") != std::string::npos, alzMode) << add.out;
        // Progress lines end with a lone carriage return.
        size_t progress = add.out.find("\nAdding a.txt");
        ASSERT_NE(progress, std::string::npos) << add.out;
        // The search starts one past the newline found, so it finds the end of the "Adding a.txt"
        // line and not the newline before it.
        size_t end = add.out.find_first_of("\r\n", progress + 1);
        EXPECT_EQ(add.out[end], '\r');
        EXPECT_NE(add.out[end + 1], '\n');

        UharcRun list = RunUharc(L"l -d2 -y " + Q(archive), temp.Path());
        ASSERT_EQ(list.exitCode, 0u) << list.out;
        Listing listing = ReadListing(list.out);
        ASSERT_TRUE(listing.ok) << list.out;
        // The 10 entries are the 10 files, counting the non-ASCII names and not counting
        // Music\a.txt. Folders do not appear as entries.
        EXPECT_EQ(listing.entries.size(), 10u) << list.out; // files only, the excluded folder left out
        // -m1 to -m3 use ALZ, -mx PPM, -mz LZP; the multimedia filter runs in front of each.
        std::wstring m = mode;
        // -m0 falls through to "Delta+PPM". filtered is then expected to be false, so -m0 output
        // must carry none of these names.
        const char* method = m == L"-m1"   ? "Delta+ALZ-1"
                             : m == L"-m2" ? "Delta+ALZ-2"
                             : m == L"-m3" ? "Delta+ALZ-3"
                             : m == L"-mz" ? "Delta+LZP"
                                           : "Delta+PPM";
        bool filtered = list.out.find(method) != std::string::npos;
        EXPECT_EQ(filtered, m != L"-m0") << list.out;
        // The packed total in the listing must equal the archive's size on disk.
        EXPECT_EQ(listing.packed, static_cast<long long>(GetFile(archive).size()));
        bool sawDeep = false;
        for (const auto& [name, size] : listing.entries)
            sawDeep |= name == "Docs\\sub\\deep.txt" && size == 5000;
        EXPECT_TRUE(sawDeep) << list.out;

        std::wstring dest = temp.Path() + L"out\\new"; // created when missing
        // The destination out\new does not exist yet, and extraction must create both levels.
        UharcRun extract = RunUharc(L"x -b1024 -y -t" + Q(dest) + L" " + Q(archive), tree.src);
        ASSERT_EQ(extract.exitCode, 0u) << extract.out;
        std::vector<std::string> lines = SplitLines(extract.out);
        auto header2 =
            std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return FirstWord(l) == "Extracting"; });
        ASSERT_NE(header2, lines.end());
        // The extraction header reports the same byte total as the add header.
        EXPECT_EQ(Number(Words(*header2)[3].substr(1)), total);
        EXPECT_EQ(FirstWord(lines.back()), "Completed") << extract.out;
        EXPECT_EQ(Snapshot(dest + L"\\"), tree.Expected(true));
        // A file's last-write time must survive storing and extraction.
        EXPECT_EQ(WriteTime(dest + L"\\Docs\\letter.txt"), WriteTime(tree.src + L"Docs\\letter.txt"));
        EXPECT_TRUE(GetFileAttributesW((dest + L"\\hidden.txt").c_str()) & FILE_ATTRIBUTE_HIDDEN);
        EXPECT_TRUE(GetFileAttributesW((dest + L"\\readonly.txt").c_str()) & FILE_ATTRIBUTE_READONLY);

        // Again over the files just written: -y replaces them, read-only ones too.
        UharcRun again = RunUharc(L"x -y -t" + Q(dest) + L" " + Q(archive), tree.src);
        EXPECT_EQ(again.exitCode, 0u) << again.out;
        EXPECT_TRUE(NoWorkFiles(dest + L"\\"));

        // The t verb tests the archive. Output ending in "Completed" means every entry passed.
        UharcRun test = RunUharc(L"t " + Q(archive), tree.src);
        EXPECT_EQ(test.exitCode, 0u) << test.out;
        EXPECT_EQ(FirstWord(SplitLines(test.out).back()), "Completed") << test.out;
    }
}

// -mx codes a program (the archiver itself) with ALZ-3 after the x86 filter and text with PPM; the
// listing names each entry's method and calls the whole "Mixed", and both come back byte for byte.
TEST(UharcRoundTrip, PpmModePacksProgramsWithAlz) {
    // letter.txt is repetitive text of at least 200000 bytes, and tool.exe is a copy of the
    // archiver's own executable, so -mx has to pick a different method for each file.
    TempFolder temp;
    std::wstring src = temp.Path() + L"src\\";
    CreateDirectoryW(src.c_str(), nullptr);
    std::string text;
    for (int i = 0; text.size() < 200000; ++i)
        text += "line " + std::to_string(i) + " of a letter that says the same thing again and again\r\n";
    PutFile(src + L"letter.txt", text);
    PutFile(src + L"tool.exe", GetFile(winetest::BinDir() + L"UHARC.EXE"));
    std::wstring archive = temp.Path() + L"arc.uha";
    UharcRun add = RunUharc(L"a -r- -mx -md4096 -y " + Q(archive) + L" *.*", src);
    ASSERT_EQ(add.exitCode, 0u) << add.out;
    UharcRun list = RunUharc(L"l -d2 -y " + Q(archive), src);
    ASSERT_EQ(list.exitCode, 0u) << list.out;
    std::vector<std::string> lines = SplitLines(list.out);
    // Finds the entry line whose first word is the name and returns the sixth word of the detail
    // line below it, or an empty string when that line is shorter or the name is missing.
    auto methodOf = [&](const std::string& name) {
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            if (FirstWord(lines[i]) == name)
                return Words(lines[i + 1]).size() > 5 ? Words(lines[i + 1])[5] : std::string();
        return std::string();
    };
    EXPECT_EQ(methodOf("letter.txt"), "PPM") << list.out;
    EXPECT_EQ(methodOf("tool.exe"), "x86+ALZ-3") << list.out;
    EXPECT_NE(list.out.find("(Mixed)"), std::string::npos) << list.out;
    std::wstring dest = temp.Path() + L"out";
    UharcRun extract = RunUharc(L"x -y -t" + Q(dest) + L" " + Q(archive), src);
    ASSERT_EQ(extract.exitCode, 0u) << extract.out;
    // The extractor names both decoders when the archive mixes methods.
    EXPECT_NE(extract.out.find("ALZ decoder and PPM decoder"), std::string::npos) << extract.out;
    EXPECT_EQ(Snapshot(dest + L"\\"), Snapshot(src));
}

// A test of an archive large enough for two groups at once: each group's verdict reaches its own
// entry, in the archive's order, whichever core decoded it.
TEST(UharcRoundTrip, TestingLargeArchivesReportsEachFileOfEachGroup) {
    TempFolder temp;
    std::wstring src = temp.Path() + L"src\\";
    CreateDirectoryW(src.c_str(), nullptr);
    const char* names[] = {"one.bin", "two.bin", "three.bin", "four.bin"};
    for (const char* name : names) {
        // Four 5 MiB files (5 << 20 = 5242880 bytes each). Mixed gives each one the same bytes, so
        // the marker in the middle is what tells them apart.
        std::string data = Mixed(5u << 20);
        std::string marker = std::string("<marker of ") + name + ">";
        data.replace(data.size() / 2, marker.size(), marker);
        PutFile(src + std::wstring(name, name + std::strlen(name)), data);
    }
    for (const wchar_t* mode : {L"-m0", L"-m1 -md1024"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(mode)));
        std::wstring archive = temp.Path() + L"big.uha";
        // The archive is deleted first, so each mode builds a new archive instead of updating the
        // last one.
        DeleteFileW(archive.c_str());
        UharcRun add = RunUharc(L"a -r- -y " + std::wstring(mode) + L" " + Q(archive) + L" *.bin", src);
        ASSERT_EQ(add.exitCode, 0u) << add.out;
        UharcRun intact = RunUharc(L"t -y " + Q(archive), src);
        EXPECT_EQ(intact.exitCode, 0u) << intact.out;
        EXPECT_EQ(Errors(intact.out), std::vector<std::string>{}) << intact.out;
        // All four entries must be reported, however the groups were split for decoding.
        EXPECT_NE(intact.out.find("Completed 4 "), std::string::npos) << intact.out;
        if (std::wstring(mode) != L"-m0")
            continue;
        // Stored, each file's bytes stand as they are: one changed in the third file.
        std::string bytes = GetFile(archive);
        // With -m0 the marker is stored as plain bytes, so it can be found in the archive file.
        size_t at = bytes.find("<marker of three.bin>");
        ASSERT_NE(at, std::string::npos);
        // The bit 0x20 switches the case of the letter 'a' in "marker", changing one byte of
        // three.bin's data and nothing else.
        bytes[at + 3] ^= 0x20;
        PutFile(archive, bytes);
        UharcRun damaged = RunUharc(L"t -y " + Q(archive), src);
        // Exactly one error line must appear, it must name three.bin, and the other entries must
        // not be blamed.
        EXPECT_EQ(damaged.exitCode, 1u) << damaged.out;
        std::vector<std::string> errors = Errors(damaged.out);
        ASSERT_EQ(errors.size(), 1u) << damaged.out;
        EXPECT_NE(errors[0].find("three.bin"), std::string::npos) << damaged.out;
    }
}

TEST(UharcRoundTrip, PathModesAndExtractionWithoutPaths) {
    TempFolder temp;
    Tree tree(temp.Path());
    // Each case gives add switches, the extraction verb, and where deep.txt should land. An empty
    // expectDeep means deep.txt must not be archived at all.
    struct Case {
        const wchar_t* switches;
        const wchar_t* verb;
        std::wstring expectDeep;
    } cases[] = {
        {L"-r+ -ed- -p-", L"x", L"deep.txt"},
        {L"-r+ -ed- -pr", L"x", L"Docs\\sub\\deep.txt"},
        {L"-r+ -ed- -pr", L"e", L"deep.txt"},
        {L"-r- -ed- -pr", L"x", L""},
    };
    // n gives each case its own archive and output folder, so cases do not see each other's files.
    int n = 0;
    for (const Case& c : cases) {
        std::wstring archive = temp.Path() + L"p" + std::to_wstring(n) + L".uha";
        std::wstring dest = temp.Path() + L"out" + std::to_wstring(n++);
        UharcRun add =
            RunUharc(std::wstring(L"a ") + c.switches + L" -m1 -y " + Q(archive) + L" @" + Q(tree.list), tree.src);
        ASSERT_EQ(add.exitCode, 0u) << add.out;
        UharcRun extract = RunUharc(std::wstring(c.verb) + L" -y -t" + Q(dest) + L" " + Q(archive), tree.src);
        ASSERT_EQ(extract.exitCode, 0u) << extract.out;
        std::map<std::wstring, std::string> got = Snapshot(dest + L"\\");
        if (c.expectDeep.empty()) {
            // With -r- the pattern Docs\*.* takes only the files directly in Docs, so deep.txt is
            // absent and letter.txt is present.
            EXPECT_EQ(got.count(L"Docs\\sub\\deep.txt") + got.count(L"deep.txt"), 0u);
            EXPECT_EQ(got.count(L"Docs\\letter.txt"), 1u);
        } else {
            // operator[] inserts an empty string for a missing name, so a missing file fails this
            // comparison instead of crashing.
            EXPECT_EQ(got[c.expectDeep], std::string(5000, 'x')) << c.switches;
        }
        // Every case uses -ed-, so the empty folder must never come back.
        EXPECT_EQ(got.count(L"Docs\\EmptyInside"), 0u);
    }

    // Full names are stored without their drive and come back below the destination.
    std::wstring archive = temp.Path() + L"full.uha";
    // -pf stores the full source path of letter.txt.
    ASSERT_EQ(RunUharc(L"a -r+ -pf -y " + Q(archive) + L" " + Q(tree.src + L"Docs\\letter.txt"), tree.src).exitCode,
              0u);
    UharcRun list = RunUharc(L"l -d2 -y " + Q(archive), tree.src);
    Listing listing = ReadListing(list.out);
    ASSERT_EQ(listing.entries.size(), 1u) << list.out;
    std::string stored = listing.entries[0].first;
    // The stored name must carry no drive colon, or extraction could not place it below the
    // destination.
    EXPECT_EQ(stored.find(':'), std::string::npos) << stored;
    EXPECT_NE(stored.find("src\\Docs\\letter.txt"), std::string::npos) << stored;
    std::wstring dest = temp.Path() + L"fullout";
    ASSERT_EQ(RunUharc(L"x -y -t" + Q(dest) + L" " + Q(archive), tree.src).exitCode, 0u);
    std::map<std::wstring, std::string> got = Snapshot(dest + L"\\");
    bool found = false;
    // The exact path below fullout depends on the stored full path, so the test only checks that
    // the content came back somewhere.
    for (const auto& [name, content] : got)
        found |= content == "Dear reader";
    EXPECT_TRUE(found);
}

TEST(UharcRoundTrip, MoveDeletesSourcesOnlyOnSuccess) {
    TempFolder temp;
    Tree tree(temp.Path());
    // A failed move (the archive's folder does not exist) keeps every source and leaves no work file.
    UharcRun failed =
        RunUharc(L"m -r+ -ed+ -pr -m2 -y " + Q(temp.Path() + L"nowhere\\a.uha") + L" @" + Q(tree.list), tree.src);
    EXPECT_NE(failed.exitCode, 0u);
    EXPECT_FALSE(Errors(failed.out).empty()) << failed.out;
    EXPECT_TRUE(NoWorkFiles(tree.src));
    // Taken after the failed move, this snapshot is also the baseline that the restored files are
    // compared with.
    std::map<std::wstring, std::string> before = Snapshot(tree.src);
    EXPECT_EQ(before.count(L"big.bin"), 1u);

    std::wstring archive = temp.Path() + L"moved.uha";
    UharcRun moved = RunUharc(L"m -r+ -ed+ -pr -m2 -y " + Q(archive) + L" @" + Q(tree.list), tree.src);
    ASSERT_EQ(moved.exitCode, 0u) << moved.out;
    std::map<std::wstring, std::string> after = Snapshot(tree.src);
    // What was listed is gone, the folder taken whole too; the excluded folder stays.
    EXPECT_EQ(after.count(L"big.bin") + after.count(L"readonly.txt") + after.count(L"Docs"), 0u);
    EXPECT_EQ(after.count(L"Music\\a.txt"), 1u);
    std::wstring dest = temp.Path() + L"back";
    // Extraction runs from the temporary root, so the restored tree comes only from the archive.
    ASSERT_EQ(RunUharc(L"x -y -t" + Q(dest) + L" " + Q(archive), temp.Path()).exitCode, 0u);
    std::map<std::wstring, std::string> restored = Snapshot(dest + L"\\");
    EXPECT_EQ(restored[L"big.bin"], before[L"big.bin"]);
    EXPECT_EQ(restored[L"Docs\\sub\\deep.txt"], before[L"Docs\\sub\\deep.txt"]);
}

TEST(UharcRoundTrip, PasswordProtectsNamesAndData) {
    TempFolder temp;
    Tree tree(temp.Path());
    std::wstring archive = temp.Path() + L"secret.uha";
    UharcRun add = RunUharc(
        L"a -r+ -ed- -pr -m2 -mm+ -md+ -md4096 -pw\"open sesame\" -y " + Q(archive) + L" @" + Q(tree.list), tree.src);
    ASSERT_EQ(add.exitCode, 0u) << add.out;
    std::string bytes = GetFile(archive);
    // Neither a stored name ("letter") nor file content ("Dear reader") may appear as plain bytes
    // in the protected archive.
    EXPECT_EQ(bytes.find("letter"), std::string::npos);
    EXPECT_EQ(bytes.find("Dear reader"), std::string::npos);

    // The first pass gives no password, the second a wrong one. Both must fail at index 7 of the
    // listing without showing any stored name.
    for (const wchar_t* password : {L"", L"-pw\"wrong\" "}) {
        UharcRun list = RunUharc(L"l -d2 " + std::wstring(password) + L"-y " + Q(archive), temp.Path());
        std::vector<std::string> lines = SplitLines(list.out);
        ASSERT_GE(lines.size(), 8u) << list.out;
        EXPECT_EQ(FirstWord(lines[5]), "Processing");
        EXPECT_NE(lines[7].find("ERROR: Archive requires a password"), std::string::npos) << list.out;
        EXPECT_EQ(list.out.find("letter"), std::string::npos);
        EXPECT_NE(list.exitCode, 0u);
    }

    std::wstring dest = temp.Path() + L"out";
    UharcRun wrong = RunUharc(L"x -y -pw\"wrong\" -t" + Q(dest) + L" " + Q(archive), temp.Path());
    EXPECT_NE(wrong.exitCode, 0u);
    ASSERT_FALSE(Errors(wrong.out).empty()) << wrong.out;
    // A wrong password must stop extraction before the destination folder is even created.
    EXPECT_FALSE(Exists(dest)); // nothing written, not even the folder
    UharcRun wrongTest = RunUharc(L"t -pw\"wrong\" " + Q(archive), temp.Path());
    EXPECT_NE(wrongTest.exitCode, 0u);
    EXPECT_FALSE(Errors(wrongTest.out).empty());

    UharcRun right = RunUharc(L"x -y -pw\"open sesame\" -t" + Q(dest) + L" " + Q(archive), temp.Path());
    ASSERT_EQ(right.exitCode, 0u) << right.out;
    // The archive was made with -ed-, so the empty folder is left out of what is expected.
    std::map<std::wstring, std::string> expected = tree.Expected(false);
    expected.erase(L"Docs\\EmptyInside");
    std::map<std::wstring, std::string> got = Snapshot(dest + L"\\");
    EXPECT_EQ(got, expected);
    UharcRun list = RunUharc(L"l -d2 -pw\"open sesame\" -y " + Q(archive), temp.Path());
    EXPECT_EQ(ReadListing(list.out).entries.size(), 10u) << list.out;
}

TEST(UharcRoundTrip, UpdatingKeepsOldEntriesAndReplacesSameNames) {
    TempFolder temp;
    std::wstring archive = temp.Path() + L"u.uha";
    PutFile(temp.Path() + L"one.txt", "first");
    PutFile(temp.Path() + L"two.txt", "second");
    // The second add below updates this archive with a different method, -m3.
    ASSERT_EQ(RunUharc(L"a -y " + Q(archive) + L" one.txt two.txt", temp.Path()).exitCode, 0u);
    PutFile(temp.Path() + L"two.txt", "second, changed");
    PutFile(temp.Path() + L"three.txt", "third");
    // two.txt is replaced by its newer content, three.txt is added, and one.txt from the first add
    // must remain.
    ASSERT_EQ(RunUharc(L"a -m3 -y " + Q(archive) + L" two.txt three.txt", temp.Path()).exitCode, 0u);
    std::wstring dest = temp.Path() + L"out";
    ASSERT_EQ(RunUharc(L"x -y -t" + Q(dest) + L" " + Q(archive), temp.Path()).exitCode, 0u);
    std::map<std::wstring, std::string> got = Snapshot(dest + L"\\");
    std::map<std::wstring, std::string> expected = {
        {L"one.txt", "first"}, {L"two.txt", "second, changed"}, {L"three.txt", "third"}};
    EXPECT_EQ(got, expected);

    // A file that is not an archive is never overwritten.
    std::wstring other = temp.Path() + L"notes.uha";
    PutFile(other, "my notes");
    // notes.uha exists but is not an archive, so adding must fail and leave its bytes unchanged.
    UharcRun refused = RunUharc(L"a -y " + Q(other) + L" one.txt", temp.Path());
    EXPECT_NE(refused.exitCode, 0u);
    EXPECT_FALSE(Errors(refused.out).empty());
    EXPECT_EQ(GetFile(other), "my notes");
    EXPECT_TRUE(NoWorkFiles(temp.Path()));
}

TEST(UharcRoundTrip, BadCommandLinesAndMissingArchivesAreErrorLines) {
    TempFolder temp;
    struct Case {
        const wchar_t* tail;
    } cases[] = {
        {L"a -q -y x.uha a.txt"}, {L"a -m9 -y x.uha a.txt"},    {L"x -b -y x.uha"}, {L"q x.uha"},
        {L"t missing.uha"},       {L"a -y x.uha nothing*.txt"},
    };
    for (const Case& c : cases) {
        UharcRun run = RunUharc(c.tail, temp.Path());
        EXPECT_NE(run.exitCode, 0u) << run.out;
        EXPECT_EQ(Errors(run.out).size(), 1u) << run.out;
    }
    // A listing that fails says so on line 6.
    UharcRun list = RunUharc(L"l -d2 -y missing.uha", temp.Path());
    std::vector<std::string> lines = SplitLines(list.out);
    ASSERT_GE(lines.size(), 6u);
    // The error must appear at index 5, where a successful listing has "Processing".
    EXPECT_NE(lines[5].find("ERROR:"), std::string::npos) << list.out;
    EXPECT_TRUE(NoWorkFiles(temp.Path()));
}

TEST(UharcRoundTrip, PathsLongerThan260Characters) {
    TempFolder temp;
    std::wstring folder = temp.Path() + L"deep";
    std::wstring relative = L"deep";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    for (int i = 0; i < 6; ++i) {
        std::wstring part = L"\\" + std::wstring(50, static_cast<wchar_t>(L'a' + i));
        folder += part;
        relative += part;
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr));
    }
    ASSERT_GT(folder.size(), 300u);
    PutFile(L"\\\\?\\" + folder + L"\\file.txt", "far down");
    std::wstring archive = temp.Path() + L"deep.uha";
    // -pr stores names relative to the temporary folder, starting at "deep".
    UharcRun add = RunUharc(L"a -r+ -pr -y " + Q(archive) + L" \"deep\\*.*\"", temp.Path());
    ASSERT_EQ(add.exitCode, 0u) << add.out;
    std::wstring dest = temp.Path() + L"out";
    UharcRun extract = RunUharc(L"x -y -t" + Q(dest) + L" " + Q(archive), temp.Path());
    ASSERT_EQ(extract.exitCode, 0u) << extract.out;
    EXPECT_EQ(GetFile(L"\\\\?\\" + dest + L"\\" + relative + L"\\file.txt"), "far down");
}
