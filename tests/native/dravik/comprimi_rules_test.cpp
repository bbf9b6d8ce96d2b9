#include <gtest/gtest.h>

#include <functional>

#include "base/CommandLine.h"
#include "core/ArchiverCommands.h"
#include "jobs/ComprimiRules.h"

namespace {
std::string Show(const std::wstring& text) {
    return testing::PrintToString(text);
}

// Control states, the option line each gives, and what a new dialog reads back from the saved
// default (the priority, "Store Empty Directories" and "Show Password" are never saved).
TEST(ComprimiRules, OptionLinesFromControlsAndReadBack) {
    struct Case {
        const char* name;
        std::function<void(ComprimiControls&)> set;
        const wchar_t* line;
        const wchar_t* savedLine;
        const wchar_t* savedPassword;
        std::function<void(ComprimiControls&)> readBackDiffers; // from the controls that were saved
    };
    auto same = [](ComprimiControls&) {};
    const Case cases[] = {
        {"defaults", same, L"a -r+ -ed- -pr -m2 -mm+ -md+ -md4096", L"a -r+ -ed- -pr -m2 -mm+ -md+ -md4096", L"", same},
        {"move, no subfolders, no paths, store, no multimedia, no dictionary",
         [](ComprimiControls& c) {
             c.addFiles = false;
             c.includeSubdirectories = false;
             c.pathNames = 0;
             c.mode = 0;
             c.multimedia = false;
             c.dictionary = false;
         },
         L"m -r- -ed- -p- -m0 -mm- -md-", L"m -r- -ed- -p- -m0 -mm- -md-", L"", same},
        {"full paths, LZP, 1024",
         [](ComprimiControls& c) {
             c.pathNames = 2;
             c.mode = 5;
             c.dictionarySize = 0;
         },
         L"a -r+ -ed- -pf -mz -mm+ -md+ -md1024", L"a -r+ -ed- -pf -mz -mm+ -md+ -md1024", L"", same},
        {"PPM and 16384",
         [](ComprimiControls& c) {
             c.mode = 4;
             c.dictionarySize = 4;
         },
         L"a -r+ -ed- -pr -mx -mm+ -md+ -md16384", L"a -r+ -ed- -pr -mx -mm+ -md+ -md16384", L"", same},
        {"a password",
         [](ComprimiControls& c) {
             c.password = true;
             c.passwordText = L"open sesame";
         },
         L"a -r+ -ed- -pr -m2 -mm+ -md+ -md4096 -pw\"open sesame\"", L"a -r+ -ed- -pr -m2 -mm+ -md+ -md4096",
         L"open sesame", same},
        {"an empty password adds no switch", [](ComprimiControls& c) { c.password = true; },
         L"a -r+ -ed- -pr -m2 -mm+ -md+ -md4096", L"a -r+ -ed- -pr -m2 -mm+ -md+ -md4096", L"",
         [](ComprimiControls& c) { c.password = false; }},
        {"32768 with the dictionary off",
         [](ComprimiControls& c) {
             c.dictionary = false;
             c.dictionarySize = 5;
         },
         L"a -r+ -ed- -pr -m2 -mm+ -md-", L"a -r+ -ed- -pr -m2 -mm+ -md-", L"",
         // the size is not in the line: the list stays at 4096
         [](ComprimiControls& c) { c.dictionarySize = 2; }},
        {"priority, empty folders and show password are not saved",
         [](ComprimiControls& c) {
             c.priority = 3;
             c.storeEmptyDirectories = true;
             c.showPassword = true;
         },
         L"a -r+ -ed+ -pr -m2 -mm+ -md+ -md4096", L"a -r+ -ed+ -pr -m2 -mm+ -md+ -md4096", L"",
         [](ComprimiControls& c) {
             c.priority = 0;
             c.storeEmptyDirectories = false;
             c.showPassword = false;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComprimiControls controls;
        c.set(controls);
        EXPECT_EQ(BuildAddCommandLine(controls), c.line);

        std::optional<SavedCommandLine> saved = SavedDefaultFor(controls);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->commandLine, c.savedLine);
        EXPECT_EQ(saved->password, c.savedPassword);

        // Read into a dialog whose controls are not at their defaults, so that every test counts.
        ComprimiControls fresh;
        ComprimiControls expected = controls;
        c.readBackDiffers(expected);
        EXPECT_EQ(ReadSavedDefault(saved->commandLine, saved->password, fresh), expected);
        ComprimiControls odd;
        odd.addFiles = !expected.addFiles;
        odd.includeSubdirectories = !expected.includeSubdirectories;
        odd.multimedia = !expected.multimedia;
        odd.dictionary = !expected.dictionary;
        ComprimiControls readOverOdd = ReadSavedDefault(saved->commandLine, saved->password, odd);
        EXPECT_EQ(readOverOdd.addFiles, expected.addFiles);
        EXPECT_EQ(readOverOdd.includeSubdirectories, expected.includeSubdirectories);
        EXPECT_EQ(readOverOdd.multimedia, expected.multimedia);
        EXPECT_EQ(readOverOdd.dictionary, expected.dictionary);
    }
}

TEST(ComprimiRules, StatusPanel) {
    ComprimiControls controls;
    EXPECT_EQ(ComprimiStatusText(controls), L"CommandLine : a -r+ -ed- -pr -m2 -mm+ -md+ -md4096");

    // The password box checked hides the line, also while the password is still empty.
    controls.password = true;
    EXPECT_EQ(ComprimiStatusText(controls), L"Unable To Show CommandLine Due To PASSWORD!");
    controls.passwordText = L"pw";
    EXPECT_EQ(ComprimiStatusText(controls), L"Unable To Show CommandLine Due To PASSWORD!");
    // "Show Password" shows it in its box, never in the status text.
    controls.showPassword = true;
    EXPECT_EQ(ComprimiStatusText(controls), L"Unable To Show CommandLine Due To PASSWORD!");

    // A password the archiver could not receive: no line, nothing saved, and the panel says why.
    controls.passwordText = L"say \"hi\"";
    EXPECT_FALSE(BuildAddCommandLine(controls));
    EXPECT_FALSE(SavedDefaultFor(controls));
    EXPECT_EQ(ComprimiStatusText(controls), kPasswordWithQuoteMessage);
    controls.showPassword = false;
    EXPECT_EQ(ComprimiStatusText(controls), kPasswordWithQuoteMessage);
    // ... unless the box is unchecked: the password is then not used at all.
    controls.password = false;
    EXPECT_TRUE(SavedDefaultFor(controls));
    EXPECT_EQ(ComprimiStatusText(controls), L"CommandLine : a -r+ -ed- -pr -m2 -mm+ -md+ -md4096");
}

// Saved and restored any number of times, a password comes back exactly as typed; so does one
// read from a line that still holds it in clear (saved so by an older version), its quoting undone.
TEST(ComprimiRules, AwkwardPasswordsSurviveSaveAndRestoreRounds) {
    const std::wstring passwords[] = {L"ends\\",
                                      L"two\\\\",
                                      L"\\",
                                      L"mid\\dle\\",
                                      L"  blanks  ",
                                      L"100% %PATH%",
                                      L"a&b|c>d^",
                                      L"r\u00e9sum\u00e9 \u6587\u4ef6",
                                      L"x -pf -m0 -mm- -md32768 -r- m",
                                      L"-pw",
                                      L"'single'"};
    for (const std::wstring& password : passwords) {
        SCOPED_TRACE(Show(password));
        ComprimiControls controls;
        controls.mode = 3;
        controls.password = true;
        controls.passwordText = password;
        ComprimiControls current = controls;
        for (int round = 0; round < 3; ++round) {
            std::optional<SavedCommandLine> saved = SavedDefaultFor(current);
            ASSERT_TRUE(saved);
            EXPECT_EQ(saved->commandLine.find(password), std::wstring::npos) << "password in the saved line";
            current = ReadSavedDefault(saved->commandLine, saved->password);
            EXPECT_EQ(current, controls) << "round " << round;
        }

        // The whole line in the settings value, no protected password: read back through its quoting.
        std::optional<std::wstring> clearLine = BuildAddCommandLine(controls);
        ASSERT_TRUE(clearLine);
        ComprimiControls fromClear = ReadSavedDefault(*clearLine, L"");
        EXPECT_EQ(fromClear, controls);
        // The password switch must not pass for options: the mode stays -m3.
        EXPECT_EQ(fromClear.mode, 3);
        // And the archiver receives the password exactly.
        std::optional<ArchiverCommand> command = AddCommand(*clearLine, L"a.uha", L"l.tmp");
        ASSERT_TRUE(command);
        std::vector<std::wstring> words = base::SplitCommandLine(command->text);
        ASSERT_GE(words.size(), 10u);
        EXPECT_EQ(words[9], L"-pw" + password);
    }
}

TEST(ComprimiRules, ReadingTheSavedLineFollowsTheFixedSubstrings) {
    // An empty saved default leaves the dialog as it is.
    ComprimiControls odd;
    odd.mode = 5;
    odd.password = true;
    EXPECT_EQ(ReadSavedDefault(L"", L"ignored", odd), odd);
    // A later path switch overrides an earlier one; -r+ is searched without its blank.
    ComprimiControls read = ReadSavedDefault(L"a -p- -pf-r+ -m1", L"");
    EXPECT_EQ(read.pathNames, 2);
    EXPECT_TRUE(read.includeSubdirectories);
    EXPECT_EQ(read.mode, 1);
    EXPECT_FALSE(read.multimedia);
    EXPECT_FALSE(read.dictionary);
    // A first character other than a or m leaves the verb alone.
    ComprimiControls moving;
    moving.addFiles = false;
    EXPECT_FALSE(ReadSavedDefault(L"x -r+", L"", moving).addFiles);
    // A password switch without its closing quote runs to the end of the line.
    ComprimiControls open = ReadSavedDefault(L"a -m2 -pw\"half", L"");
    EXPECT_TRUE(open.password);
    EXPECT_EQ(open.passwordText, L"half");
    // The protected password wins over one left in the line.
    EXPECT_EQ(ReadSavedDefault(L"a -m2 -pw\"old\"", L"new").passwordText, L"new");
    // A line that is nothing but a password switch reads without harm.
    EXPECT_EQ(ReadSavedDefault(L" -pw\"x\"", L"").passwordText, L"x");
}

TEST(ComprimiRules, DefaultButtonSubfolderBoxesAndQuestions) {
    ComprimiControls changed;
    changed.addFiles = false;
    changed.mode = 0;
    changed.priority = 2;
    changed.password = true;
    changed.passwordText = L"x";
    changed.showPassword = true;
    EXPECT_EQ(DefaultControls(changed), ComprimiControls{});

    // A selection without folders: both boxes unchecked and disabled, also after "Default".
    ComprimiControls filesOnly;
    DisableSubdirectoryBoxes(filesOnly);
    EXPECT_FALSE(filesOnly.includeSubdirectories);
    EXPECT_FALSE(filesOnly.subdirectoryBoxesEnabled);
    EXPECT_EQ(BuildAddCommandLine(filesOnly), L"a -r- -ed- -pr -m2 -mm+ -md+ -md4096");
    EXPECT_EQ(DefaultControls(filesOnly), filesOnly);

    for (int item = 0; item < 4; ++item)
        EXPECT_EQ(InitialPriorityFor(item), item + 1);
    ComprimiControls large;
    large.dictionarySize = 5;
    large.dictionary = false;
    EXPECT_TRUE(IsLargeDictionary(large));
    large.dictionarySize = 4;
    EXPECT_TRUE(IsLargeDictionary(large));
    large.dictionarySize = 3;
    EXPECT_FALSE(IsLargeDictionary(large));
}

// The archive's place: the job runs in the working folder, so a relative name lands there, while a
// full path chosen in the save dialog is never put below it.
TEST(ComprimiRules, ArchivePathInTheWorkingFolder) {
    struct Case {
        const wchar_t* name;
        const wchar_t* folder;
        const wchar_t* path;
    };
    const Case cases[] = {
        {L"Photos.uha", L"C:\\work", L"C:\\work\\Photos.uha"},
        {L"Photos.uha", L"C:\\work\\", L"C:\\work\\Photos.uha"},
        {L"sub\\a.uha", L"C:\\work", L"C:\\work\\sub\\a.uha"},
        {L"..\\a.uha", L"C:\\work", L"C:\\work\\..\\a.uha"},
        {L"D:\\Saves\\a.uha", L"C:\\work", L"D:\\Saves\\a.uha"},
        {L"D:a.uha", L"C:\\work", L"D:a.uha"},
        {L"\\\\server\\share\\a.uha", L"C:\\work", L"\\\\server\\share\\a.uha"},
        {L"\\a.uha", L"C:\\work", L"\\a.uha"},
        {L"", L"C:\\work", L"C:\\work\\"},
        {L"a.uha", L"", L"a.uha"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArchivePathInFolder(c.name, c.folder), c.path) << Show(c.name) << " in " << Show(c.folder);
}
} // namespace

namespace {
// Names the archiver would only fail on at the end of the job are refused at OK, each with a
// message naming what is wrong; names Windows can make pass.
TEST(ComprimiRules, ArchiveNamesRefusedBeforeAnythingRuns) {
    const std::wstring quote = kArchiveNameWithQuote;
    auto character = [](const wchar_t* words, const wchar_t* c) {
        return L"An archive name cannot contain " + std::wstring(words) + L" (" + c + L"). Please choose another one.";
    };
    auto device = [](const wchar_t* part, const wchar_t* name) {
        return std::wstring(part) + L" cannot be used: Windows keeps the name " + name +
               L" for a device. Please choose another one.";
    };
    auto folder = [](const wchar_t* name) {
        return std::wstring(name) + L" names a folder, not an archive. Please add the archive's name.";
    };
    const std::wstring empty = L"Please enter a name for the archive.";
    struct Case {
        const wchar_t* name;
        std::optional<std::wstring> problem;
    };
    const Case cases[] = {
        // Names that can be made.
        {L"Photos.uha", std::nullopt},
        {L"my photos (2024) - copy #1.uha", std::nullopt},
        {L"sub\\..\\a.uha", std::nullopt},
        {L"C:\\Saves\\a.uha", std::nullopt},
        {L"D:a.uha", std::nullopt},
        {L"C:/Saves/a.uha", std::nullopt},
        {L"\\\\server\\share\\a.uha", std::nullopt},
        {L"\\\\?\\C:\\Saves\\a.uha", std::nullopt},
        {L"CONSOLE.uha", std::nullopt},
        {L"ACON.uha", std::nullopt},
        {L"COM10.uha", std::nullopt},
        {L"LPT0.uha", std::nullopt},
        {L"NULL.uha", std::nullopt},
        {L"a.con", std::nullopt},
        {L"\u00e8t\u00e9.uha", std::nullopt},
        // Characters no name may hold, in the name or in a folder on the way.
        {L"a<b.uha", character(L"a less-than sign", L"<")},
        {L"a>b.uha", character(L"a greater-than sign", L">")},
        {L"a|b.uha", character(L"a vertical bar", L"|")},
        {L"a?b.uha", character(L"a question mark", L"?")},
        {L"a*b.uha", character(L"an asterisk", L"*")},
        {L"a\"b.uha", quote},
        {L"\"Photos.uha\"", quote},
        {L"a.uha:stream", character(L"a colon", L":")},
        {L"C:\\Sa:ves\\a.uha", character(L"a colon", L":")},
        {L"1:a.uha", character(L"a colon", L":")},
        {L"C:\\b*d\\a.uha", character(L"an asterisk", L"*")},
        {L"a\tb.uha", L"An archive name cannot contain a control character. Please choose another one."},
        // Device names: any extension, any case, trailing dots and blanks, any part of the path.
        {L"CON.uha", device(L"CON.uha", L"CON")},
        {L"con", device(L"con", L"CON")},
        {L"Prn.uha", device(L"Prn.uha", L"PRN")},
        {L"aux.tar.gz", device(L"aux.tar.gz", L"AUX")},
        {L"NUL.", device(L"NUL.", L"NUL")},
        {L"nul  ", device(L"nul  ", L"NUL")},
        {L"NUL .uha", device(L"NUL .uha", L"NUL")},
        {L"COM1.uha", device(L"COM1.uha", L"COM1")},
        {L"com9", device(L"com9", L"COM9")},
        {L"LPT1.uha", device(L"LPT1.uha", L"LPT1")},
        {L"lpt9.UHA", device(L"lpt9.UHA", L"LPT9")},
        {L"COM\u00b9.uha", device(L"COM\u00b9.uha", L"COM\u00b9")},
        {L"C:\\Saves\\AUX\\a.uha", device(L"AUX", L"AUX")},
        {L"C:/con/a.uha", device(L"con", L"CON")},
        {L"\\\\.\\CON", L"\\\\.\\CON names a device, not a file. Please choose another name."},
        // No name at all, or only a folder's.
        {L"", empty},
        {L"   ", empty},
        {L"Saves\\", folder(L"Saves\\")},
        {L"C:\\Saves/", folder(L"C:\\Saves/")},
        {L"C:", folder(L"C:")},
        {L"..", folder(L"..")},
        {L"sub\\. .", folder(L"sub\\. .")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArchiveNameProblem(c.name), c.problem) << Show(c.name);
}
} // namespace
