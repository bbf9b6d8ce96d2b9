/*
 * Checks the extraction rules. It covers how the dialog's pathname choice and buffer item become
 * the ExtractCommandLine prefix, and how the two automatic switches pick a destination without the
 * dialog. It also covers how ExtractCommand joins the prefix, -y, an optional -pw switch, -t with
 * the destination and the quoted archive into the redirector's text. The table test runs each case
 * through ExtractCommand and checks both the text and its split words. The other tests pin down
 * the destination naming and the progress window's priority mapping.
 */
#include <gtest/gtest.h>

#include "base/CommandLine.h"

#include "core/ArchiverCommands.h"
#include "jobs/EstraiRules.h"

namespace {
// The dialog's choices through to the command StartExtraction hands the redirector.
TEST(EstraiRules, CommandsForTheDialogAndTheAutomaticModes) {
    // Each case holds exactly what ExtractCommand takes; the automatic rows take prefix and
    // destination from AutomaticExtractionFor, so they follow that function's output instead of
    // repeating it.
    struct Case {
        const char* name;
        std::wstring prefix; // ExtractCommandLine, or empty in the automatic modes
        std::wstring destination;
        std::wstring archive;
        bool hasPassword;
        std::wstring password;
        const wchar_t* status; // the dialog's panel; nullptr in the automatic modes
        const wchar_t* command;
    };
    const Case cases[] = {
        {"defaults", BuildExtractCommandLine(true, 0), L"C:\\Arc\\", L"C:\\Arc\\Docs.uha", false, L"",
         L"Command Line :  x -b1024", L" x -b1024 -y -t\"C:\\Arc\" \"C:\\Arc\\Docs.uha\""},
        {"without pathnames and 8192", BuildExtractCommandLine(false, 3), L"D:\\Out", L"C:\\Arc\\Docs.uha", false, L"",
         L"Command Line :  e -b8192", L" e -b8192 -y -t\"D:\\Out\" \"C:\\Arc\\Docs.uha\""},
        {"the password switch between -y and -t", BuildExtractCommandLine(true, 5), L"D:\\My Out\\",
         L"C:\\Arc\\Docs.uha", true, L"s3cret", L"Command Line :  x -b32768",
         L" x -b32768 -y -pw\"s3cret\" -t\"D:\\My Out\" \"C:\\Arc\\Docs.uha\""},
        {"a password known but not asked for is not passed", BuildExtractCommandLine(true, 1), L"D:\\Out",
         L"C:\\Arc\\Docs.uha", false, L"unused", L"Command Line :  x -b2048",
         L" x -b2048 -y -t\"D:\\Out\" \"C:\\Arc\\Docs.uha\""},
        {"-ExtractHere", AutomaticExtractionFor(DravikSwitch::ExtractHere, L"C:\\Arc\\Docs.uha")->prefix,
         AutomaticExtractionFor(DravikSwitch::ExtractHere, L"C:\\Arc\\Docs.uha")->destination, L"C:\\Arc\\Docs.uha",
         false, L"", nullptr, L" x -y -t\"C:\\Arc\" \"C:\\Arc\\Docs.uha\""},
        {"-ExtractDirName", AutomaticExtractionFor(DravikSwitch::ExtractDirName, L"C:\\Data\\Photos.uha")->prefix,
         AutomaticExtractionFor(DravikSwitch::ExtractDirName, L"C:\\Data\\Photos.uha")->destination,
         L"C:\\Data\\Photos.uha", true, L"pw", nullptr,
         L" x -y -pw\"pw\" -t\"C:\\Data\\Photos\" \"C:\\Data\\Photos.uha\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The panel text is "Command Line : " followed by the prefix, which itself starts with a
        // blank, hence the two blanks in the expected texts.
        if (c.status) {
            EXPECT_EQ(EstraiStatusText(c.prefix), c.status);
        }
        // The password switch appears only when hasPassword is true; a known password alone is not
        // enough, as the fourth case shows.
        std::optional<ArchiverCommand> command =
            ExtractCommand(c.prefix, c.destination, c.archive, c.hasPassword, c.password);
        ASSERT_TRUE(command);
        EXPECT_EQ(command->text, c.command);
        // The archiver gets -t and the destination as one word, the archive last.
        std::vector<std::wstring> words = base::SplitCommandLine(command->text);
        // The text starts with a blank, so the first split word, the program slot, is empty, and
        // the last word must be the archive path without its quotes.
        EXPECT_EQ(words.front(), L"");
        EXPECT_EQ(words.back(), c.archive);
    }
}

// ExtractHere targets the archive's own folder with its trailing backslash and has an empty
// prefix, for which ExtractCommand writes x with no -b switch; both modes run at priority 1.
TEST(EstraiRules, AutomaticModes) {
    auto here = AutomaticExtractionFor(DravikSwitch::ExtractHere, L"C:\\Arc\\Docs.uha");
    ASSERT_TRUE(here);
    EXPECT_EQ(here->destination, L"C:\\Arc\\");
    EXPECT_EQ(here->priority, 1);
    EXPECT_EQ(here->prefix, L"");
    auto dirName = AutomaticExtractionFor(DravikSwitch::ExtractDirName, L"C:\\Arc\\Docs.uha");
    ASSERT_TRUE(dirName);
    EXPECT_EQ(dirName->destination, L"C:\\Arc\\Docs");
    EXPECT_EQ(dirName->priority, 1);
    // Only those two run without the dialog.
    for (DravikSwitch mode : {DravikSwitch::None, DravikSwitch::ExtractTo, DravikSwitch::AddTo, DravikSwitch::AddToName,
                              DravikSwitch::MailTo, DravikSwitch::MailToName})
        EXPECT_FALSE(AutomaticExtractionFor(mode, L"C:\\Arc\\Docs.uha"));

    // The folder is the archive's name less its extension, whatever the extension's case or
    // length, and never cuts into the name or reaches the archive's own folder.
    EXPECT_EQ(ExtractDirNameDestination(L"C:\\Arc\\Docs.UHA"), L"C:\\Arc\\Docs");
    EXPECT_EQ(ExtractDirNameDestination(L"C:\\Arc\\my.docs.uha"), L"C:\\Arc\\my.docs");
    EXPECT_EQ(ExtractDirNameDestination(L"C:\\a.u"), L"C:\\a");
    // A name without a dot gets " files" appended so the new folder never equals the archive's own
    // path; the same holds when the only dot is in a parent folder (Arc.d) or starts the name
    // (.uha).
    EXPECT_EQ(ExtractDirNameDestination(L"C:\\Arc\\backup"), L"C:\\Arc\\backup files");
    EXPECT_EQ(ExtractDirNameDestination(L"C:\\Arc.d\\backup"), L"C:\\Arc.d\\backup files");
    EXPECT_EQ(ExtractDirNameDestination(L"C:\\Arc\\.uha"), L"C:\\Arc\\.uha files");
}

// Priority levels 1 to 4 map to list rows 0 to 3; any other value, 0 or 5 here, falls back to row
// 1.
TEST(EstraiRules, PriorityListOfTheProgressWindow) {
    EXPECT_EQ(ProgressPriorityIndexFor(1), 0);
    EXPECT_EQ(ProgressPriorityIndexFor(2), 1);
    EXPECT_EQ(ProgressPriorityIndexFor(3), 2);
    EXPECT_EQ(ProgressPriorityIndexFor(4), 3);
    EXPECT_EQ(ProgressPriorityIndexFor(0), 1);
    EXPECT_EQ(ProgressPriorityIndexFor(5), 1);
    // ExtractCommandLine for every buffer item.
    const wchar_t* sizes[] = {L"1024", L"2048", L"4096", L"8192", L"16384", L"32768"};
    // Item n selects a buffer of 1024 shifted left n times, so item 3 gives -b8192; even items
    // pass true for pathnames (x) and odd ones false (e).
    for (int item = 0; item < 6; ++item)
        EXPECT_EQ(BuildExtractCommandLine(item % 2 == 0, item),
                  std::wstring(item % 2 == 0 ? L" x -b" : L" e -b") + sizes[item]);
}
} // namespace
