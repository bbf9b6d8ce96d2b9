// The archiver's manual and console beside the programs: there, readable in Notepad, and in step
// with what UHARC.EXE itself accepts and prints.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "wine/support/WineTest.h"

using namespace winetest;

namespace {
std::string Manual() {
    return ReadBytes(BinDir() + L"UHARC.DOC");
}

std::string Section(const std::string& text, const std::string& title, const std::string& next) {
    size_t start = text.find(title);
    size_t end = text.find(next, start);
    if (start == std::string::npos || end == std::string::npos)
        return {};
    return text.substr(start, end - start);
}

// The words of a text that begin with a dash, less the punctuation after them and cut before a value placeholder
// ("-pw\"pass\"" gives -pw, "-b<KB>" gives -b).
std::set<std::string> SwitchNames(const std::string& text) {
    std::set<std::string> names;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        while (!word.empty() && std::string(".,;:)").find(word.back()) != std::string::npos)
            word.pop_back();
        if (word.size() < 2 || word[0] != '-' || word[1] == '-')
            continue;
        names.insert(word.substr(0, word.find_first_of("\"<")));
    }
    return names;
}

TEST(ShippedFiles, ManualAndConsoleLieBesideThePrograms) {
    for (const wchar_t* name : {L"UHARC.DOC", L"RunUHArc.bat"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        ASSERT_TRUE(Exists(BinDir() + name));
        EXPECT_EQ(ReadBytes(BinDir() + name), ReadBytes(SourcePath(std::wstring(L"resources/") + name)));
        // Plain text for Notepad: printable ASCII, every line ended by CR LF.
        std::string text = ReadBytes(BinDir() + name);
        ASSERT_FALSE(text.empty());
        for (size_t i = 0; i < text.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == '\n') {
                ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at byte " << i;
            } else if (c == '\r') {
                ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare carriage return at byte " << i;
            } else {
                ASSERT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << int(c) << " at " << i;
            }
        }
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    }
}

// Every command and switch that UHARC's own help lists is described in the manual.
TEST(ShippedFiles, ManualDescribesEverythingTheHelpLists) {
    RunResult help = RunProgram(Quote(BinDir() + L"UHARC.EXE"));
    ASSERT_TRUE(help.started);
    std::string commands = Section(help.out, "Commands:", "Switches:");
    std::string switches = Section(help.out, "Switches:", "List files");
    ASSERT_FALSE(commands.empty()) << help.out;
    ASSERT_FALSE(switches.empty()) << help.out;

    std::string manual = Manual();
    std::string manualCommands = Section(manual, "2. COMMANDS", "3. SWITCHES");
    std::string manualSwitches = Section(manual, "3. SWITCHES", "4. FILES TO ADD");
    ASSERT_FALSE(manualCommands.empty());
    ASSERT_FALSE(manualSwitches.empty());

    // "  a  add files to archive          m  move files to archive": single letters before two blanks.
    int commandCount = 0;
    for (size_t i = 1; i + 2 < commands.size(); ++i) {
        if (commands[i - 1] == ' ' && std::isalpha(static_cast<unsigned char>(commands[i])) &&
            commands.compare(i + 1, 2, "  ") == 0) {
            ++commandCount;
            EXPECT_NE(manualCommands.find(std::string("\r\n  ") + commands[i] + "   "), std::string::npos)
                << "command " << commands[i];
        }
    }
    EXPECT_EQ(commandCount, 6);

    std::set<std::string> listed = SwitchNames(switches);
    std::set<std::string> described = SwitchNames(manualSwitches);
    EXPECT_GE(listed.size(), 20u);
    for (const std::string& name : listed)
        EXPECT_TRUE(described.count(name)) << name << " is in UHARC's help but not in UHARC.DOC";
    EXPECT_NE(manual.find("@listfile"), std::string::npos);
}

// Every switch the manual describes is one UHARC accepts: given with a value where the manual
// shows one, it gets past the command line and fails only on the missing archive (exit 1).
TEST(ShippedFiles, UharcAcceptsEverySwitchTheManualDescribes) {
    std::set<std::string> described = SwitchNames(Section(Manual(), "3. SWITCHES", "4. FILES TO ADD"));
    ASSERT_GE(described.size(), 20u);
    TempFolder folder;
    for (const std::string& name : described) {
        std::wstring word(name.begin(), name.end());
        if (word == L"-pw" || word == L"-t")
            word += L"x";
        else if (word == L"-b" || word == L"-md")
            word += L"64";
        for (const wchar_t* verb : {L"l", L"x"}) {
            RunResult run =
                RunProgram(Quote(BinDir() + L"UHARC.EXE") + L" " + verb + L" " + word + L" missing.uha", folder.Path());
            ASSERT_TRUE(run.started);
            EXPECT_EQ(run.exitCode, 1u) << name << ": " << run.out;
            EXPECT_NE(run.out.find("Cannot open archive"), std::string::npos) << name << ": " << run.out;
        }
    }
    // And one UHARC does not know is refused as the manual says.
    RunResult bad = RunProgram(Quote(BinDir() + L"UHARC.EXE") + L" l -q missing.uha", folder.Path());
    EXPECT_EQ(bad.exitCode, 2u);
    EXPECT_NE(bad.out.find("ERROR: "), std::string::npos);
}

// The console opens in the programs' folder whatever folder it is started from, and shows the
// usage line.
TEST(ShippedFiles, ConsoleOpensInItsOwnFolder) {
    TempFolder elsewhere;
    RunResult run = RunProgram(L"cmd.exe /c " + Quote(BinDir() + L"RunUHArc.bat"), elsewhere.Path(), 30000);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_NE(run.out.find("UHARC <command> [switches] <archive>"), std::string::npos) << run.out;
    // The command prompt's prompt names the folder it runs in.
    wchar_t full[MAX_PATH];
    ASSERT_NE(GetFullPathNameW(BinDir().c_str(), MAX_PATH, full, nullptr), 0u);
    std::wstring bin = full;
    std::string prompt(bin.begin(), bin.end() - 1);
    EXPECT_NE(run.out.find("\r\n" + prompt + ">"), std::string::npos) << prompt << "\n" << run.out;
}
} // namespace
