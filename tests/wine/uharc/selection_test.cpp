// Entries chosen by name for x, e and t; -y-; the command d.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

#include "tests/wine/uharc/UharcHarness.h"

using namespace uharctest;
using winetest::TempFolder;

namespace {

std::wstring Q(const std::wstring& path) {
    return L"\"" + path + L"\"";
}

// Bytes that pack but not to nothing, different for each seed.
std::string Noise(size_t size, uint32_t seed) {
    std::string data;
    uint32_t state = seed;
    while (data.size() < size) {
        state = state * 1103515245u + 12345u;
        data += (state >> 20) % 3 == 0 ? std::string("words again, ") : std::string(1, static_cast<char>(state >> 24));
    }
    data.resize(size);
    return data;
}

// A tree with folders, an empty one, and an archive of all of it (solid, -ed+).
struct Packed {
    TempFolder temp;
    std::wstring src = temp.Path() + L"src\\";
    std::wstring out = temp.Path() + L"out\\";
    std::wstring archive = temp.Path() + L"arc.uha";

    explicit Packed(const std::wstring& switches = L"") {
        CreateDirectoryW(src.c_str(), nullptr);
        for (const wchar_t* folder : {L"Docs", L"Docs\\sub", L"Music", L"Music\\Live", L"Empty"})
            CreateDirectoryW((src + folder).c_str(), nullptr);
        PutFile(src + L"a.txt", "alpha\r\n");
        PutFile(src + L"b.txt", "beta\r\n");
        PutFile(src + L"big.bin", Noise(1500000, 3));
        PutFile(src + L"Docs\\letter.txt", "Dear reader");
        PutFile(src + L"Docs\\other.txt", Noise(70000, 4));
        PutFile(src + L"Docs\\sub\\deep.txt", std::string(5000, 'x'));
        PutFile(src + L"Music\\song.txt", Noise(90000, 5));
        PutFile(src + L"Music\\Live\\one.txt", "live");
        UharcRun add = RunUharc(L"a -r+ -ed+ -m2 -md4096 " + switches + L" " + Q(archive) + L" *.*", src);
        EXPECT_EQ(add.exitCode, 0u) << add.out;
    }

    // The source files and folders for which keep says yes, by relative path.
    std::map<std::wstring, std::string> Expected(const std::function<bool(const std::wstring&)>& keep) const {
        std::map<std::wstring, std::string> all = Snapshot(src), kept;
        for (const auto& [name, content] : all)
            if (keep(name))
                kept[name] = content;
        return kept;
    }
};

bool Below(const std::wstring& name, const std::wstring& folder) {
    return name == folder || name.rfind(folder + L"\\", 0) == 0;
}

int Count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

} // namespace

// Two names (one in a folder, its case changed, '/' for '\') and a folder: exactly those, with
// their paths, the folder whole with its subfolders; nothing else is written. t takes the same.
TEST(UharcSelection, ExtractsExactlyTheEntriesNamed) {
    Packed p;
    UharcRun x = RunUharc(L"x -t" + Q(p.out.substr(0, p.out.size() - 1)) + L" " + Q(p.archive) +
                              L" a.txt docs/LETTER.TXT Music",
                          p.temp.Path());
    ASSERT_EQ(x.exitCode, 0u) << x.out;
    EXPECT_TRUE(Errors(x.out).empty()) << x.out;
    std::map<std::wstring, std::string> expected = p.Expected([](const std::wstring& n) {
        return n == L"a.txt" || n == L"Docs" || n == L"Docs\\letter.txt" || Below(n, L"Music");
    });
    EXPECT_EQ(expected.size(), 7u);
    EXPECT_EQ(Snapshot(p.out), expected);
    // Only the selected files are counted: a.txt, letter.txt, song.txt and one.txt.
    bool header = false;
    for (const std::string& line : SplitLines(x.out))
        if (FirstWord(line) == "Extracting" && line.find(" to ") != std::string::npos) {
            header = true;
            EXPECT_EQ(Words(line)[1], "4") << line;
        }
    EXPECT_TRUE(header) << x.out;

    // e puts the same files in one folder; t tests them.
    UharcRun e = RunUharc(L"e -t" + Q(p.temp.Path() + L"flat") + L" " + Q(p.archive) + L" Music\\Live\\*.*",
                          p.temp.Path());
    ASSERT_EQ(e.exitCode, 0u) << e.out;
    EXPECT_EQ(Snapshot(p.temp.Path() + L"flat\\"), (std::map<std::wstring, std::string>{{L"one.txt", "live"}}));
    UharcRun t = RunUharc(L"t " + Q(p.archive) + L" Docs", p.temp.Path());
    ASSERT_EQ(t.exitCode, 0u) << t.out;
    EXPECT_NE(t.out.find("Testing 3 files (75011 bytes)"), std::string::npos) << t.out;
}

// A selector that matches nothing: its error line after the rest is done, and a failing exit.
TEST(UharcSelection, ASelectorMatchingNothingIsAnErrorAfterTheRest) {
    Packed p;
    UharcRun x =
        RunUharc(L"x -t" + Q(p.out.substr(0, p.out.size() - 1)) + L" " + Q(p.archive) + L" b.txt nothere.txt Doc",
                 p.temp.Path());
    EXPECT_NE(x.exitCode, 0u) << x.out;
    EXPECT_EQ(Errors(x.out),
              (std::vector<std::string>{"ERROR: No entry matches nothere.txt", "ERROR: No entry matches Doc"}))
        << x.out;
    EXPECT_EQ(Snapshot(p.out), (std::map<std::wstring, std::string>{{L"b.txt", "beta\r\n"}}));
    UharcRun t = RunUharc(L"t " + Q(p.archive) + L" *.doc", p.temp.Path());
    EXPECT_NE(t.exitCode, 0u) << t.out;
    EXPECT_EQ(Errors(t.out), std::vector<std::string>{"ERROR: No entry matches *.doc"}) << t.out;
}

// Entries late in a solid group, with unselected ones before and between them: their group is
// decoded from its start, and what comes out is exact, for x and t alike.
TEST(UharcSelection, EntriesLateInASolidGroupComeOutWhole) {
    TempFolder temp;
    std::wstring src = temp.Path() + L"src\\", archive = temp.Path() + L"solid.uha";
    CreateDirectoryW(src.c_str(), nullptr);
    for (int i = 0; i < 8; ++i)
        PutFile(src + L"part" + std::to_wstring(i) + L".bin", Noise(200000 + 1000 * i, 10 + i));
    for (const wchar_t* mode : {L"-m2", L"-mx", L"-mz"}) {
        SCOPED_TRACE(std::string(mode, mode + 3));
        DeleteFileW(archive.c_str());
        UharcRun add = RunUharc(std::wstring(L"a ") + mode + L" -md8192 " + Q(archive) + L" *.bin", src);
        ASSERT_EQ(add.exitCode, 0u) << add.out;
        std::wstring out = temp.Path() + L"out" + mode + L"\\";
        UharcRun x = RunUharc(L"x -t" + Q(out.substr(0, out.size() - 1)) + L" " + Q(archive) +
                                  L" part7.bin part4.bin part5.bin",
                              temp.Path());
        ASSERT_EQ(x.exitCode, 0u) << x.out;
        std::map<std::wstring, std::string> expected;
        for (int i : {4, 5, 7})
            expected[L"part" + std::to_wstring(i) + L".bin"] = GetFile(src + L"part" + std::to_wstring(i) + L".bin");
        EXPECT_EQ(Snapshot(out), expected);
        UharcRun t = RunUharc(L"t " + Q(archive) + L" part6.bin part2.bin", temp.Path());
        EXPECT_EQ(t.exitCode, 0u) << t.out;
        // part2.bin and part6.bin
        EXPECT_NE(t.out.find("Testing 2 files (408000 bytes)"), std::string::npos) << t.out;
    }
}

// A list file in UTF-8 with its mark, Cyrillic names in another case than stored, a folder\*.*.
TEST(UharcSelection, ListFileInUtf8SelectsCyrillicNames) {
    TempFolder temp;
    std::wstring src = temp.Path() + L"src\\", out = temp.Path() + L"out\\", archive = temp.Path() + L"cyr.uha";
    const std::wstring letters = L"\u041f\u0438\u0441\u044c\u043c\u0430"; // Письма
    const std::wstring hedgehog = L"\u0401\u0436.txt";                     // Ёж.txt
    const std::wstring docs = L"\u0414\u043e\u043a\u0438";                 // Доки
    CreateDirectoryW(src.c_str(), nullptr);
    CreateDirectoryW((src + letters).c_str(), nullptr);
    CreateDirectoryW((src + docs).c_str(), nullptr);
    PutFile(src + letters + L"\\" + hedgehog, "hedgehog");
    PutFile(src + letters + L"\\\u0434\u0440\u0443\u0433\u043e\u0435.txt", "other"); // другое.txt
    PutFile(src + docs + L"\\one.txt", "one");
    PutFile(src + docs + L"\\\u0434\u0432\u0430.txt", "two"); // два.txt
    PutFile(src + L"top.txt", "top");
    UharcRun add = RunUharc(L"a -r+ " + Q(archive) + L" *.*", src);
    ASSERT_EQ(add.exitCode, 0u) << add.out;

    // письма\ёж.txt and "ДОКИ\*.*", lower and upper case.
    std::wstring list = temp.Path() + L"sel.lst";
    PutFile(list, kBom + ToUtf8(L"\u043f\u0438\u0441\u044c\u043c\u0430\\\u0451\u0436.txt\r\n\"\u0414\u041e\u041a\u0418\\*.*\"\r\n"));
    Utf8Requested utf8;
    UharcRun x = RunUharc(L"x -t" + Q(out.substr(0, out.size() - 1)) + L" " + Q(archive) + L" @" + Q(list),
                          temp.Path());
    ASSERT_EQ(x.exitCode, 0u) << x.out;
    EXPECT_EQ(Snapshot(out), (std::map<std::wstring, std::string>{{letters, "<dir>"},
                                                                 {letters + L"\\" + hedgehog, "hedgehog"},
                                                                 {docs, "<dir>"},
                                                                 {docs + L"\\one.txt", "one"},
                                                                 {docs + L"\\\u0434\u0432\u0430.txt", "two"}}));
}

// -y- never overwrites: every existing file is skipped and left as it was; the last of -y and -y- wins.
TEST(UharcSelection, SkipExistingLeavesFilesAsTheyAre) {
    Packed p;
    CreateDirectoryW(p.out.c_str(), nullptr);
    CreateDirectoryW((p.out + L"Docs").c_str(), nullptr);
    PutFile(p.out + L"a.txt", "mine");
    PutFile(p.out + L"Docs\\letter.txt", "my letter");
    std::wstring to = L"x -t" + Q(p.out.substr(0, p.out.size() - 1)) + L" ";
    UharcRun x = RunUharc(to + L"-y -y- " + Q(p.archive), p.temp.Path());
    EXPECT_EQ(x.exitCode, 0u) << x.out;
    std::vector<std::string> lines = SplitLines(x.out);
    EXPECT_EQ(Count(lines, "Skipped, exists (-y overwrites): " + ToUtf8(p.out) + "a.txt"), 1) << x.out;
    EXPECT_EQ(Count(lines, "Skipped, exists (-y overwrites): " + ToUtf8(p.out) + "Docs\\letter.txt"), 1) << x.out;
    std::map<std::wstring, std::string> expected = p.Expected([](const std::wstring&) { return true; });
    expected[L"a.txt"] = "mine";
    expected[L"Docs\\letter.txt"] = "my letter";
    EXPECT_EQ(Snapshot(p.out), expected);

    UharcRun y = RunUharc(to + L"-y- -y " + Q(p.archive) + L" a.txt", p.temp.Path());
    EXPECT_EQ(y.exitCode, 0u) << y.out;
    EXPECT_EQ(GetFile(p.out + L"a.txt"), "alpha\r\n");
}

// d of a file and of a folder: their lines, then what is left lists, tests and extracts exactly.
TEST(UharcSelection, DeleteTakesFilesAndWholeFolders) {
    Packed p;
    UharcRun d = RunUharc(L"d " + Q(p.archive) + L" A.TXT Docs", p.temp.Path());
    ASSERT_EQ(d.exitCode, 0u) << d.out;
    EXPECT_TRUE(Errors(d.out).empty()) << d.out;
    std::vector<std::string> lines = SplitLines(d.out);
    auto header = std::find(lines.begin(), lines.end(), "Deleting 6 items");
    ASSERT_NE(header, lines.end()) << d.out;
    std::vector<std::string> deleted(header + 1, lines.end());
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, (std::vector<std::string>{"Completed deleting 6 items", "Deleting Docs", "Deleting Docs\\letter.txt",
                                                 "Deleting Docs\\other.txt", "Deleting Docs\\sub",
                                                 "Deleting Docs\\sub\\deep.txt", "Deleting a.txt"}));
    EXPECT_EQ(lines.back(), "Completed deleting 6 items");
    EXPECT_TRUE(NoWorkFiles(p.temp.Path()));

    UharcRun l = RunUharc(L"l -d2 " + Q(p.archive), p.temp.Path());
    ASSERT_EQ(l.exitCode, 0u) << l.out;
    EXPECT_EQ(l.out.find("Docs"), std::string::npos) << l.out;
    EXPECT_NE(l.out.find("  b.txt\r\n"), std::string::npos) << l.out;
    EXPECT_NE(l.out.find("  Music\\Live\\one.txt\r\n"), std::string::npos) << l.out;
    EXPECT_NE(l.out.find("4 files,"), std::string::npos) << l.out;
    UharcRun t = RunUharc(L"t " + Q(p.archive), p.temp.Path());
    EXPECT_EQ(t.exitCode, 0u) << t.out;
    UharcRun x = RunUharc(L"x -t" + Q(p.out.substr(0, p.out.size() - 1)) + L" " + Q(p.archive), p.temp.Path());
    ASSERT_EQ(x.exitCode, 0u) << x.out;
    EXPECT_EQ(Snapshot(p.out),
              p.Expected([](const std::wstring& n) { return n != L"a.txt" && !Below(n, L"Docs"); }));
}

// What d refuses leaves the archive byte for byte as it was, and no work file.
TEST(UharcSelection, DeleteRefusedLeavesTheArchiveUntouched) {
    Packed p(L"-pw\"secret\"");
    std::string before = GetFile(p.archive);
    ASSERT_GT(before.size(), 1000u);
    struct Case {
        std::wstring args;
        std::vector<std::string> errors;
    } cases[] = {
        {L"d " + Q(p.archive) + L" b.txt", {"ERROR: Archive requires a password"}},
        {L"d -pw\"wrong\" " + Q(p.archive) + L" b.txt", {"ERROR: Wrong password for " + ToUtf8(p.archive)}},
        {L"d -pw\"secret\" " + Q(p.archive) + L" b.txt nothing.txt Music\\Live\\two.txt",
         {"ERROR: No entry matches nothing.txt", "ERROR: No entry matches Music\\Live\\two.txt"}},
        {L"d -pw\"secret\" " + Q(p.archive), {"ERROR: No entries to delete given"}},
    };
    for (const Case& c : cases) {
        UharcRun d = RunUharc(c.args, p.temp.Path());
        EXPECT_NE(d.exitCode, 0u) << d.out;
        EXPECT_EQ(Errors(d.out), c.errors) << d.out;
        EXPECT_EQ(d.out.find("Deleting"), std::string::npos) << d.out;
        EXPECT_TRUE(GetFile(p.archive) == before);
        EXPECT_TRUE(NoWorkFiles(p.temp.Path()));
    }

    // With its password: the entries go, the rest stays encrypted and whole.
    UharcRun d = RunUharc(L"d -pw\"secret\" " + Q(p.archive) + L" b.txt big.bin", p.temp.Path());
    ASSERT_EQ(d.exitCode, 0u) << d.out;
    EXPECT_NE(d.out.find("Completed deleting 2 items"), std::string::npos) << d.out;
    UharcRun locked = RunUharc(L"t " + Q(p.archive), p.temp.Path());
    EXPECT_NE(locked.exitCode, 0u) << locked.out;
    UharcRun x = RunUharc(L"x -pw\"secret\" -t" + Q(p.out.substr(0, p.out.size() - 1)) + L" " + Q(p.archive),
                          p.temp.Path());
    ASSERT_EQ(x.exitCode, 0u) << x.out;
    EXPECT_EQ(Snapshot(p.out), p.Expected([](const std::wstring& n) { return n != L"b.txt" && n != L"big.bin"; }));
}
