// Names in any script, end to end: UHARC_UTF8=1 gives a byte order mark and UTF-8 output with the
// columns where they always were, list files say their encoding by their byte order mark, the
// capability is announced for the front-end's probe, and without the variable every byte printed
// is what it always was (a fixture recorded from the archiver before UTF-8 output existed).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <set>

#include "tests/native/uharc/Utf8Columns.h"
#include "tests/wine/uharc/UharcHarness.h"

using namespace uharctest;
using winetest::TempFolder;

namespace {

std::wstring Q(const std::wstring& path) {
    return L"\"" + path + L"\"";
}

std::string ToAnsi(const std::wstring& wide) {
    return Narrow(CP_ACP, wide);
}

std::wstring FromCodePage(UINT codePage, const std::string& bytes) {
    if (bytes.empty())
        return {};
    int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
    return out;
}

bool IsValidUtf8(const std::string& text) {
    return text.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                               static_cast<int>(text.size()), nullptr, 0) > 0;
}

using utf8columns::Characters;
// Columns counted in characters (code points), as the front-end counts them in UTF-8.
const auto CharColumns = utf8columns::Columns;

// Output split into lines (ended by CR LF) and progress lines (a lone CR), in order.
struct Piece {
    std::string text;
    bool progress = false;
};
std::vector<Piece> Pieces(const std::string& out) {
    std::vector<Piece> pieces;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\r', start);
        if (end == std::string::npos) {
            pieces.push_back({out.substr(start), false});
            break;
        }
        bool line = end + 1 < out.size() && out[end + 1] == '\n';
        pieces.push_back({out.substr(start, end - start), !line});
        start = end + (line ? 2 : 1);
    }
    return pieces;
}

void SetWriteTime(const std::wstring& path) {
    // 05-JAN-2003 10:11:12 local time, whatever the machine's zone: the listing shows local time.
    SYSTEMTIME local{2003, 1, 0, 5, 10, 11, 12, 0};
    FILETIME localTime, utc;
    SystemTimeToFileTime(&local, &localTime);
    LocalFileTimeToFileTime(&localTime, &utc);
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    SetFileTime(h, nullptr, nullptr, &utc);
    CloseHandle(h);
}

// Names of the 8-bit run: three in the code page, one outside it (taken by a mask).
const wchar_t* const kCodePageNames[] = {L"\u00c4rger \u00fcber \u00d6l.txt", L"caf\u00e9.txt", L"readme.txt"};
const wchar_t kOutsideName[] = L"\u041e\u0442\u0447\u0451\u0442.dat"; // Отчёт.dat

// The archiver's jobs over a small tree of such names, every output normalised: the temporary
// folder written <TEMP>\, progress lines left out but for the first of t and x (whose moment is
// fixed: the first file's first piece), a line before each run naming it and its exit code.
std::string EightBitRuns(const std::wstring& program, const TempFolder& temp, bool utf8Output) {
    std::wstring src = temp.Path() + L"src\\";
    CreateDirectoryW(src.c_str(), nullptr);
    int n = 0;
    for (const wchar_t* name : kCodePageNames) {
        PutFile(src + name, std::string(100 + 37 * n, static_cast<char>('a' + n)) + "\r\n");
        SetWriteTime(src + name);
        ++n;
    }
    PutFile(src + kOutsideName, "outside the code page");
    SetWriteTime(src + kOutsideName);
    // The front-end's list file in the code page: named files in this order, then a mask.
    std::string list;
    for (const wchar_t* name : kCodePageNames)
        list += "\"" + ToAnsi(name) + "\"\r\n";
    list += "\"*.dat\"\r\n";
    PutFile(temp.Path() + L"list.lst", list);
    PutFile(temp.Path() + L"K\u00e4se.txt", "not an archive");

    std::wstring archive = Q(temp.Path() + L"\u00c4rchiv.uha");
    struct Step {
        const char* title;
        std::wstring tail;
        bool keepFirstProgress;
    } steps[] = {
        {"add", L"a -r- -ed- -pr -m2 -mm- -md+ -md4096 -y " + archive + L" @" + Q(temp.Path() + L"list.lst"), false},
        {"list", L"l -d2 -y " + archive, false},
        {"test", L"t " + archive, true},
        {"extract", L"x -b1024 -y -t" + Q(temp.Path() + L"out") + L" " + archive, true},
        {"extract again", L"x -t" + Q(temp.Path() + L"out") + L" " + archive, true},
        {"not an archive", L"l -d2 -y " + Q(temp.Path() + L"K\u00e4se.txt"), false},
    };
    std::string tempShown = utf8Output ? ToUtf8(temp.Path()) : ToAnsi(temp.Path());
    std::string all;
    for (const Step& step : steps) {
        UharcRun run = RunArchiver(program, step.tail, src);
        std::string out = run.out;
        bool bom = TakeBom(out);
        all += std::string("=== ") + step.title + ", exit " + std::to_string(run.exitCode) +
               (bom ? ", byte order mark" : "") + "\r\n";
        bool progressKept = !step.keepFirstProgress;
        for (Piece& piece : Pieces(out)) {
            if (piece.progress && progressKept)
                continue;
            progressKept |= piece.progress;
            for (size_t at = piece.text.find(tempShown); at != std::string::npos;
                 at = piece.text.find(tempShown, at + 1))
                piece.text.replace(at, tempShown.size(), "<TEMP>\\");
            all += piece.text + (piece.progress ? "\r" : "\r\n");
        }
    }
    return all;
}

std::string Fixture() {
    return GetFile(winetest::SourcePath(L"tests/fixtures/uharc/eight_bit_runs.txt"));
}

// The listing's names (line 10 on, every other line, after two blanks) and line 6.
struct NamesListed {
    std::string processing;
    std::vector<std::string> names;
    bool complete = false;
};
NamesListed ListedNames(const std::string& out) {
    NamesListed listed;
    std::vector<std::string> lines;
    for (const Piece& piece : Pieces(out))
        lines.push_back(piece.text);
    if (lines.size() < 12)
        return listed;
    listed.processing = lines[5];
    size_t at = 9;
    for (; at + 1 < lines.size() && lines[at].find(std::string(52, '-')) == std::string::npos; at += 2)
        listed.names.push_back(lines[at].substr(2));
    listed.complete = at < lines.size() && lines[at] == std::string(60, '-');
    return listed;
}

// A tree of names in many scripts: surrogate pairs, combining accents, normalisation twins
// (two names that differ only in the form of é, kept apart as on NTFS), long names that
// progress lines cut.
struct ScriptTree {
    std::wstring src;
    std::vector<std::wstring> files; // relative, as stored (backslashes)
    explicit ScriptTree(const std::wstring& root) : src(root + L"\u6e90 src\\") {
        CreateDirectoryW(src.c_str(), nullptr);
        CreateDirectoryW((src + L"\U0001F4C1 \u0424\u043e\u0442\u043e").c_str(), nullptr);
        files = {
            L"\u041e\u0442\u0447\u0451\u0442.txt",                        // Отчёт.txt
            L"\u0391\u03bd\u03b1\u03c6\u03bf\u03c1\u03ac.txt",            // Αναφορά.txt
            L"\u62a5\u544a.txt",                                          // 报告.txt
            L"\u062a\u0642\u0631\u064a\u0631.txt",                        // تقرير.txt
            L"caf\u00e9.txt",                                             // é as one code point
            L"cafe\u0301.txt",                                            // e and a combining acute
            L"\U0001F4C1 \u0424\u043e\u0442\u043e\\\U0001F600 smile.png", // a folder and a file with emoji
            L"\u00c4rger.txt",
            L"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u4e2d\u6587 \u0627\u0644\u0639\u0631\u0628\u064a\u0629 "
            L"\U0001F600\U0001F4C1 a name far too long for the columns of any progress line \u62a5\u544a.txt",
        };
        for (size_t i = 0; i < files.size(); ++i)
            PutFile(src + files[i],
                    "content " + std::to_string(i) + " " + ToUtf8(files[i]) + std::string(i * 5000, 'z'));
    }
    std::set<std::string> StoredNames() const {
        std::set<std::string> names;
        for (const std::wstring& f : files)
            names.insert(ToUtf8(f));
        return names;
    }
};

} // namespace

// The front-end's probe: no command, UHARC_UTF8=1; the mark and the line of capability words.
TEST(UharcUnicode, CapabilitiesAreAnnouncedAndTheStandInHasNone) {
    UharcRun plain = RunUharc(L"", L"");
    EXPECT_EQ(plain.exitCode, 2u);
    EXPECT_FALSE(TakeBom(plain.out)) << plain.out;
    std::vector<std::string> lines = SplitLines(plain.out);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Capabilities: utf8 skip-existing delete"), 1) << plain.out;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Capabilities: utf8 skip-existing delete") << "the last line";

    std::string utf8;
    {
        Utf8Requested asked;
        UharcRun probe = RunUharc(L"", L"");
        EXPECT_EQ(probe.exitCode, 2u);
        utf8 = probe.out;
        UharcRun legacy = RunArchiver(LegacyUharc(), L"", L"");
        ASSERT_TRUE(legacy.started) << legacy.out;
        EXPECT_EQ(legacy.exitCode, 2u);
        // The stand-in ignores the variable and announces nothing: its usage is the one before.
        EXPECT_EQ(legacy.out.rfind("UHARC.EXE 1.0", 0), 0u) << legacy.out;
        EXPECT_NE(legacy.out.find("Usage:"), std::string::npos);
        EXPECT_EQ(legacy.out.find("Capabilities"), std::string::npos) << legacy.out;
        EXPECT_EQ(legacy.out.find("UHARC_UTF8"), std::string::npos);
        EXPECT_EQ(plain.out.rfind(legacy.out, 0), 0u) << "UHARC.EXE's usage only adds lines to the stand-in's";
    }
    ASSERT_TRUE(TakeBom(utf8)) << utf8;
    EXPECT_EQ(utf8, plain.out); // ASCII text: the same bytes after the mark
    EXPECT_EQ(utf8.rfind("UHARC.EXE 1.0", 0), 0u);
}

// Without UHARC_UTF8 (or with any other value) every byte is what the archiver printed before;
// the stand-in prints the same whatever the variable. With it, the same text in UTF-8 after the
// mark, the name outside the code page in full, columns unchanged.
TEST(UharcUnicode, EightBitOutputIsByteForByteAsBefore) {
    if (GetACP() != 1252)
        GTEST_SKIP() << "the fixture was recorded in code page 1252, this prefix runs " << GetACP();
    // How the fixture was made: with the archiver as it was before UTF-8 output, e.g.
    // UHARC_RECORD_PROGRAM=Z:\tmp\old\UHARC.EXE UHARC_RECORD_FIXTURE=Z:\...\eight_bit_runs.txt
    wchar_t record[1024], program[1024];
    if (GetEnvironmentVariableW(L"UHARC_RECORD_FIXTURE", record, 1024) &&
        GetEnvironmentVariableW(L"UHARC_RECORD_PROGRAM", program, 1024)) {
        TempFolder temp;
        PutFile(record, EightBitRuns(program, temp, false));
        GTEST_SKIP() << "recorded";
    }
    std::string fixture = Fixture();
    ASSERT_NE(fixture, "<missing>");
    ASSERT_NE(fixture.find("?????.dat"), std::string::npos);
    {
        TempFolder temp;
        EXPECT_EQ(EightBitRuns(winetest::BinDir() + L"UHARC.EXE", temp, false), fixture);
    }
    {
        Utf8Requested other(L"0");
        TempFolder temp;
        EXPECT_EQ(EightBitRuns(winetest::BinDir() + L"UHARC.EXE", temp, false), fixture);
    }
    {
        Utf8Requested asked;
        TempFolder temp;
        EXPECT_EQ(EightBitRuns(LegacyUharc(), temp, false), fixture);
    }

    // The same runs in UTF-8: the fixture's text in UTF-8, each run after the mark.
    std::string expected = ToUtf8(FromCodePage(1252, fixture));
    for (size_t at = expected.find(", exit "); at != std::string::npos; at = expected.find(", exit ", at + 1)) {
        size_t end = expected.find("\r\n", at);
        expected.insert(end, ", byte order mark");
    }
    size_t outside = expected.find("?????.dat");
    while (outside != std::string::npos) {
        expected.replace(outside, 9, ToUtf8(kOutsideName));
        outside = expected.find("?????.dat", outside + 1);
    }
    Utf8Requested asked;
    TempFolder temp;
    std::string got = EightBitRuns(winetest::BinDir() + L"UHARC.EXE", temp, true);
    EXPECT_TRUE(IsValidUtf8(got));
    EXPECT_EQ(got, expected);
}

TEST(UharcUnicode, NamesInEveryScriptRoundTripExactly) {
    TempFolder temp;
    ScriptTree tree(temp.Path());
    std::wstring archiveFolder = temp.Path() + L"\u0410\u0440\u0445\u0438\u0432 \u6863\u6848\\";
    CreateDirectoryW(archiveFolder.c_str(), nullptr);
    std::wstring archive = archiveFolder + L"Sammlung \u2713.uha";
    std::wstring listFile = temp.Path() + L"\u039b\u03af\u03c3\u03c4\u03b1.lst";
    // What the front-end writes when a name does not fit the code page: UTF-8 after the mark.
    std::string list = kBom;
    for (const std::wstring& f : tree.files)
        if (f.find(L'\\') == std::wstring::npos)
            list += "\"" + ToUtf8(f) + "\"\r\n";
    list += "\"" + ToUtf8(L"\U0001F4C1 \u0424\u043e\u0442\u043e") + "\\*.*\"\r\n";
    PutFile(listFile, list);
    std::wstring dest = temp.Path() + L"\u76ee\u7684\u5730 \u00f1";

    Utf8Requested asked;
    UharcRun add = RunUharc(L"a -r+ -ed- -pr -m2 -y " + Q(archive) + L" @" + Q(listFile), tree.src);
    ASSERT_EQ(add.exitCode, 0u) << add.out;
    ASSERT_TRUE(TakeBom(add.out)) << add.out;
    EXPECT_TRUE(IsValidUtf8(add.out));
    bool completed = false;
    for (const Piece& piece : Pieces(add.out)) {
        if (piece.progress) {
            // Columns count characters: a name of many bytes a character moves nothing after it.
            EXPECT_EQ(Characters(piece.text).size(), 79u) << piece.text;
            EXPECT_EQ(CharColumns(piece.text, 49, 49), "%") << piece.text;
            EXPECT_EQ(CharColumns(piece.text, 77, 77), ".") << piece.text;
            EXPECT_GE(Number(CharColumns(piece.text, 50, 60)), 0) << piece.text;
        }
        if (FirstWord(piece.text) == "Completed") {
            completed = true;
            EXPECT_EQ(Words(piece.text)[1], std::to_string(tree.files.size()));
        }
    }
    EXPECT_TRUE(completed) << add.out;

    UharcRun listed = RunUharc(L"l -d2 -y " + Q(archive), temp.Path());
    ASSERT_EQ(listed.exitCode, 0u) << listed.out;
    ASSERT_TRUE(TakeBom(listed.out)) << listed.out;
    EXPECT_TRUE(IsValidUtf8(listed.out));
    NamesListed names = ListedNames(listed.out);
    EXPECT_TRUE(names.complete) << listed.out;
    EXPECT_EQ(names.processing, "Processing archive " + ToUtf8(archive));
    EXPECT_EQ(std::set<std::string>(names.names.begin(), names.names.end()), tree.StoredNames()) << listed.out;
    EXPECT_EQ(names.names.size(), tree.files.size());

    UharcRun extract = RunUharc(L"x -y -t" + Q(dest) + L" " + Q(archive), temp.Path());
    ASSERT_EQ(extract.exitCode, 0u) << extract.out;
    ASSERT_TRUE(TakeBom(extract.out)) << extract.out;
    std::vector<std::string> lines = SplitLines(extract.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Extracting " + std::to_string(tree.files.size()) + " files (" + std::to_string([&] {
                            size_t total = 0;
                            for (const std::wstring& f : tree.files)
                                total += GetFile(tree.src + f).size();
                            return total;
                        }()) +
                            " bytes) to " + ToUtf8(dest) + "\\"),
              lines.end())
        << extract.out;
    for (const Piece& piece : Pieces(extract.out))
        if (piece.progress) {
            EXPECT_EQ(Characters(piece.text).size(), 79u) << piece.text;
            EXPECT_EQ(CharColumns(piece.text, 79, 79), "%") << piece.text;
        }
    EXPECT_EQ(FirstWord(lines.back()), "Completed") << extract.out;
    // Every name and byte back exactly, both twins among them.
    std::map<std::wstring, std::string> got = Snapshot(dest + L"\\");
    EXPECT_EQ(got, Snapshot(tree.src));
    EXPECT_EQ(got.count(L"caf\u00e9.txt") + got.count(L"cafe\u0301.txt"), 2u);
    EXPECT_NE(got[L"caf\u00e9.txt"], got[L"cafe\u0301.txt"]);

    UharcRun test = RunUharc(L"t " + Q(archive), temp.Path());
    ASSERT_TRUE(TakeBom(test.out));
    EXPECT_EQ(test.exitCode, 0u) << test.out;
    EXPECT_EQ(SplitLines(test.out).back(), "Completed " + std::to_string(tree.files.size()) + " files, " +
                                               Words(SplitLines(test.out).back())[3] + " bytes tested, all OK");

    // Names and masks on the wide command line reach the archiver whole.
    std::wstring second = temp.Path() + L"\u0394\u03b5\u03cd\u03c4\u03b5\u03c1\u03bf.uha";
    UharcRun byMask = RunUharc(L"a -r+ -y " + Q(second) + L" " + Q(tree.files[2]) + L" " +
                                   Q(L"\U0001F4C1 \u0424\u043e\u0442\u043e\\*.*") + L" *\u0301.txt",
                               tree.src);
    ASSERT_EQ(byMask.exitCode, 0u) << byMask.out;
    UharcRun listSecond = RunUharc(L"l -d2 " + Q(second), temp.Path());
    ASSERT_TRUE(TakeBom(listSecond.out));
    NamesListed secondNames = ListedNames(listSecond.out);
    EXPECT_EQ(std::set<std::string>(secondNames.names.begin(), secondNames.names.end()),
              (std::set<std::string>{ToUtf8(tree.files[2]), ToUtf8(tree.files[5]), ToUtf8(tree.files[6])}))
        << listSecond.out;

    // Errors are UTF-8 too, names whole.
    std::wstring missing = temp.Path() + L"\u041d\u0435\u0442.uha";
    UharcRun error = RunUharc(L"l " + Q(missing), temp.Path());
    EXPECT_EQ(error.exitCode, 1u);
    ASSERT_TRUE(TakeBom(error.out));
    EXPECT_NE(error.out.find("ERROR: Cannot open archive " + ToUtf8(missing) + ": "), std::string::npos) << error.out;
    UharcRun badSwitch = RunUharc(L"l -\u0451 x.uha", temp.Path());
    EXPECT_EQ(badSwitch.exitCode, 2u);
    ASSERT_TRUE(TakeBom(badSwitch.out));
    EXPECT_NE(badSwitch.out.find("ERROR: Unknown switch -" + ToUtf8(L"\u0451") + "\r\n"), std::string::npos)
        << badSwitch.out;
}

// A list file with the mark is UTF-8, one without is in the code page, whatever UHARC_UTF8 says.
TEST(UharcUnicode, ListFilesAreReadByTheirByteOrderMark) {
    if (GetACP() != 1252)
        GTEST_SKIP() << "the code-page list holds byte E9 as \u00e9 of code page 1252";
    TempFolder temp;
    ScriptTree tree(temp.Path());
    struct Case {
        const char* what;
        std::string list;
        std::set<std::string> stored; // empty: nothing found
    } cases[] = {
        {"code page", "\"caf\xE9.txt\"\r\n\"\xC4rger.txt\"\r\n", {ToUtf8(L"caf\u00e9.txt"), ToUtf8(L"\u00c4rger.txt")}},
        {"UTF-8 with the mark",
         kBom + "\"" + ToUtf8(tree.files[0]) + "\"\r\n" + ToUtf8(tree.files[2]) + "\r\n\"" + ToUtf8(tree.files[5]) +
             "\"",
         {ToUtf8(tree.files[0]), ToUtf8(tree.files[2]), ToUtf8(tree.files[5])}},
        // UTF-8 bytes without the mark are code-page text: other names, found nowhere.
        {"UTF-8 without the mark", "\"" + ToUtf8(tree.files[0]) + "\"\r\n" + ToUtf8(tree.files[2]) + "\r\n", {}},
    };
    int n = 0;
    for (const wchar_t* variable : {L"", L"1"}) {
        Utf8Requested asked(*variable ? variable : nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (*variable ? ", UHARC_UTF8=1" : ""));
            std::wstring listFile = temp.Path() + L"list" + std::to_wstring(n) + L".lst";
            std::wstring archive = temp.Path() + L"a" + std::to_wstring(n++) + L".uha";
            PutFile(listFile, c.list);
            UharcRun add = RunUharc(L"a -y " + Q(archive) + L" @" + Q(listFile), tree.src);
            if (c.stored.empty()) {
                EXPECT_EQ(add.exitCode, 1u) << add.out;
                EXPECT_NE(add.out.find("ERROR: No files found to add"), std::string::npos) << add.out;
                EXPECT_FALSE(Exists(archive));
                continue;
            }
            ASSERT_EQ(add.exitCode, 0u) << add.out;
            Utf8Requested listInUtf8;
            UharcRun listed = RunUharc(L"l " + Q(archive), temp.Path());
            ASSERT_TRUE(TakeBom(listed.out));
            NamesListed names = ListedNames(listed.out);
            EXPECT_EQ(std::set<std::string>(names.names.begin(), names.names.end()), c.stored) << listed.out;
        }
    }
}
