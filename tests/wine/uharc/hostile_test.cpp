#include <gtest/gtest.h>

#include <windows.h>

#include "archiver/Format.h"
#include "tests/wine/uharc/UharcHarness.h"

using namespace uharctest;
using winetest::TempFolder;

namespace {

class StringOut : public uharc::OutStream {
public:
    bool Write(const void* data, size_t size) override {
        bytes.append(static_cast<const char*>(data), size);
        return true;
    }
    std::string bytes;
};

class StringIn : public uharc::InStream {
public:
    explicit StringIn(std::string text) : text_(std::move(text)) {}
    size_t Read(void* buffer, size_t size) override {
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
    StringOut out;
    uharc::ArchiveWriter writer(out);
    std::string error;
    uharc::ArchiveSettings settings;
    writer.Begin(settings, nullptr, nullptr, error);
    for (const std::string& name : names) {
        uharc::Entry e;
        e.name = name;
        e.mtime = 133000000000000000ull;
        StringIn in(name);
        writer.AddFile(e, in, error);
    }
    writer.Finish(error);
    return out.bytes;
}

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
    std::vector<std::string> names = hostile;
    names.push_back("good/ok.txt");
    std::wstring archive = sandbox + L"hostile.uha";
    PutFile(archive, ArchiveWithNames(names));

    for (const wchar_t* verb : {L"x", L"e"}) {
        UharcRun run = RunUharc(std::wstring(verb) + L" -y -t" + Q(dest) + L" " + Q(archive), temp.Path());
        EXPECT_NE(run.exitCode, 0u) << run.out;
        EXPECT_EQ(Errors(run.out).size(), hostile.size()) << run.out;
        std::map<std::wstring, std::string> got = Snapshot(sandbox);
        for (const auto& [path, content] : got)
            EXPECT_TRUE(path == L"hostile.uha" || path.rfind(L"dest", 0) == 0) << "written outside: " << path.size();
        std::map<std::wstring, std::string> inside = Snapshot(dest + L"\\");
        std::wstring okPath = std::wstring(verb) == L"x" ? L"good\\ok.txt" : L"ok.txt";
        EXPECT_EQ(inside[okPath], "good/ok.txt");
        for (const auto& [path, content] : inside)
            EXPECT_TRUE(content == "<dir>" || content == "good/ok.txt") << "refused entry written";
        RemoveDirectoryW(dest.c_str());
        winetest::RemoveTree(dest);
    }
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

TEST(UharcHostile, DamagedArchivesGiveErrorLines) {
    TempFolder temp;
    std::string good = ArchiveWithNames({"a.txt", "b/c.txt"});
    struct Case {
        const char* what;
        std::string bytes;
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
        for (std::wstring command : {L"t ", L"x -y -tout ", L"l -d2 -y "}) {
            if (c.directorySound && command[0] == L'l')
                continue;
            UharcRun run = RunUharc(command + Q(archive), temp.Path());
            EXPECT_FALSE(run.timedOut) << c.what;
            EXPECT_NE(run.exitCode, 0u) << c.what << ": " << run.out;
            EXPECT_FALSE(Errors(run.out).empty()) << c.what << ": " << run.out;
        }
        winetest::RemoveTree(temp.Path() + L"out");
    }
}
