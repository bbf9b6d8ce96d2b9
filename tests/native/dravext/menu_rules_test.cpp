/*
 * Checks the rules behind the shell context menu: which request flags get the full menu, and how a
 * help string is cut to its buffer. It also checks how a seven-line language text replaces the
 * built-in menu texts, and how the menu for one archive or for any other selection is laid out.
 * Then come the switch each item offset maps to, the program path taken from an icon entry, and
 * the command line and selection list that are built. The texts from BuiltInMenuTexts or
 * ApplyLanguageText feed MenuItems, and the item offsets it gives are what CommandSwitch takes.
 */
#include <gtest/gtest.h>

#include "shellext/CustomContextMenu.h"
#include "shellext/DravextMain.h"

using namespace dravext;

TEST(DravextFlags, FullMenuOnlyForTheRequestsThatShowOne) {
    struct Case {
        std::uint32_t flags;
        bool full;
    } cases[] = {
        {0, false},    {1, false},    {2, false},    {8, false},    {3, false},    {0x9, false},
        {4, true},     {5, true},     {0xC, true},   {0xF, true},   {0x10, true},  {0x14, true},
        {0x100, true}, {0x11, false}, {0x18, false}, {0x410, true}, {0x12, false}, {0x80000010, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WantsFullMenu(c.flags), c.full) << "flags " << c.flags;
}

TEST(DravextCommandString, FitsTheBufferAndTheWideLimit) {
    const std::string text = "Dravik Shell Extensions";
    // The size counts a terminator, so 0 and 1 leave no room for text, and 10 keeps 9 characters.
    EXPECT_EQ(CommandStringText(text, 0, false), "");
    EXPECT_EQ(CommandStringText(text, 1, false), "");
    EXPECT_EQ(CommandStringText(text, 10, false), "Dravik Sh");
    EXPECT_EQ(CommandStringText(text, 10, true), "Dravik Sh");
    EXPECT_EQ(CommandStringText(text, 24, false), text);
    EXPECT_EQ(CommandStringText(text, 1000, true), text);
    const std::string longText(400, 'x');
    EXPECT_EQ(CommandStringText(longText, 1000, false).size(), 400u);
    // With the wide flag the length is also capped at 254 characters; a 100-character buffer stays
    // the tighter limit at 99.
    EXPECT_EQ(CommandStringText(longText, 1000, true).size(), 254u);
    EXPECT_EQ(CommandStringText(longText, 100, true).size(), 99u);
}

TEST(DravextTexts, LanguageTextNeedsExactlySevenLines) {
    TMenuTexts texts = BuiltInMenuTexts();
    EXPECT_EQ(texts[2], L"Dravik: Extract To %s");
    EXPECT_EQ(texts[6], L"Dravik: Add To %s and Send via Email");

    const std::wstring italian = L"Estrai In ...\r\nEstrai Qui\r\nEstrai In %s\r\nComprimi in ...\r\nComprimi in "
                                 L"%s\r\nComprimi e manda via Email ...\r\nComprimi in %s e manda via Email";
    // Empty text, two lines, eight lines and six lines all fail, and each leaves the texts exactly
    // as built in.
    for (const std::wstring& wrong : {std::wstring(), std::wstring(L"a\r\nb"), italian + L"\r\nextra",
                                      std::wstring(L"1\r\n2\r\n3\r\n4\r\n5\r\n6")}) {
        EXPECT_FALSE(ApplyLanguageText(wrong, texts));
        EXPECT_EQ(texts, BuiltInMenuTexts());
    }
    ASSERT_TRUE(ApplyLanguageText(italian, texts));
    // Each loaded line gets the same fixed prefix the built-in texts carry.
    EXPECT_EQ(texts[0], L"Dravik: Estrai In ...");
    EXPECT_EQ(texts[1], L"Dravik: Estrai Qui");
    EXPECT_EQ(texts[6], L"Dravik: Comprimi in %s e manda via Email");
    // A failed load afterwards leaves the loaded texts.
    EXPECT_FALSE(ApplyLanguageText(L"only one line", texts));
    EXPECT_EQ(texts[1], L"Dravik: Estrai Qui");
    // Zero padding after the text is not a line.
    std::wstring padded = L"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7";
    padded += std::wstring(3, L'\0');
    ASSERT_TRUE(ApplyLanguageText(padded, texts));
    // The seventh line is taken without the trailing zeros.
    EXPECT_EQ(texts[6], L"Dravik: 7");
}

TEST(DravextTexts, FormatTakesOneArgumentAndNothingElse) {
    EXPECT_EQ(FormatMenuText(L"Extract To %s", L"\"Docs\\\""), L"Extract To \"Docs\\\"");
    // "%%" gives one percent, and only the first %s takes the argument. The argument's own "%s" is
    // not expanded again, and the later %s and %d stay as written.
    EXPECT_EQ(FormatMenuText(L"100%% %s %s %d", L"x%sy"), L"100% x%sy %s %d");
    // A percent sign at the very end is kept as it is.
    EXPECT_EQ(FormatMenuText(L"no argument%", L"x"), L"no argument%");
}

TEST(DravextMenu, ExtractMenuForOneArchiveInAnyCase) {
    struct Case {
        std::vector<std::wstring> names;
        bool firstIsFolder;
        TMenuMode mode;
    } cases[] = {
        {{L"C:\\Work\\Docs.uha"}, false, TMenuMode::Extract},
        {{L"C:\\Work\\Docs.UHA"}, false, TMenuMode::Extract},
        {{L"C:\\Work\\Docs.Uha"}, false, TMenuMode::Extract},
        {{L"C:\\Work\\Docs.uha"}, true, TMenuMode::Add},
        {{L"C:\\Work\\a.uha", L"C:\\Work\\b.uha"}, false, TMenuMode::Add},
        {{L"C:\\Work\\Docs.uhax"}, false, TMenuMode::Add},
        {{L"C:\\Work\\uha"}, false, TMenuMode::Add},
        {{}, false, TMenuMode::Add},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MenuModeFor(c.names, c.firstIsFolder), c.mode) << (c.names.empty() ? L"" : c.names[0]).size();

    // The Extract menu is a separator, three commands and a separator; the archive's base name
    // appears quoted, with a trailing backslash, in the third command.
    auto items = MenuItems(TMenuMode::Extract, BuiltInMenuTexts(), ArchiveBaseName(L"C:\\Work\\Docs.UHA"));
    ASSERT_EQ(items.size(), 5u);
    EXPECT_TRUE(items[0].separator);
    EXPECT_EQ(items[1].text, L"Dravik: Extract To ...");
    EXPECT_EQ(items[2].text, L"Dravik: Extract Here");
    EXPECT_EQ(items[3].text, L"Dravik: Extract To \"Docs\\\"");
    EXPECT_TRUE(items[4].separator);
    // Offsets count separators too, so the commands sit at offsets 1 to 3, the numbers
    // CommandSwitch expects.
    for (unsigned i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i].offset, i);
}

TEST(DravextMenu, AddMenuQuotesTheProposedName) {
    // The Add menu has four commands between separators; the proposed name is quoted in the second
    // and fourth.
    auto items = MenuItems(TMenuMode::Add, BuiltInMenuTexts(), L"Work.uha");
    ASSERT_EQ(items.size(), 6u);
    EXPECT_TRUE(items[0].separator);
    EXPECT_EQ(items[1].text, L"Dravik: Add To Archive ...");
    EXPECT_EQ(items[2].text, L"Dravik: Add To Archive \"Work.uha\"");
    EXPECT_EQ(items[3].text, L"Dravik: Add and Send via Email ...");
    EXPECT_EQ(items[4].text, L"Dravik: Add To \"Work.uha\" and Send via Email");
    EXPECT_TRUE(items[5].separator);
    EXPECT_EQ(items[5].offset, 5u);
}

TEST(DravextMenu, ProposedArchiveNames) {
    struct Case {
        std::vector<std::wstring> names;
        bool firstIsFolder;
        const wchar_t* proposed;
    } cases[] = {
        {{L"C:\\Work\\Docs"}, true, L"Docs.uha"},
        {{L"C:\\Work\\Docs.old"}, true, L"Docs.old.uha"},
        {{L"C:\\Work\\a.txt"}, false, L"a.uha"},
        {{L"C:\\Work\\README"}, false, L"README.uha"},
        {{L"C:\\Work\\archive.tar.gz"}, false, L"archive.tar.uha"},
        {{L"C:\\Work\\.profile"}, false, L".profile.uha"},
        {{L"C:\\Work\\a.txt", L"C:\\Work\\b.txt"}, false, L"Work.uha"},
        {{L"C:\\Work\\Docs", L"C:\\Work\\b.txt"}, true, L"Work.uha"},
        {{L"C:\\Work\\a.uha", L"C:\\Work\\b.uha"}, false, L"Work.uha"},
        {{L"C:\\a.txt", L"C:\\b.txt"}, false, L"a.uha"},
        {{L"C:\\Docs", L"C:\\b.txt"}, true, L"Docs.uha"},
        {{L"\\\\server\\share\\a.txt", L"\\\\server\\share\\b"}, false, L"share.uha"},
        {{}, false, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProposedArchiveName(c.names, c.firstIsFolder), c.proposed) << c.proposed;
}

TEST(DravextCommands, SwitchesByMenuAndOffset) {
    // Separator offsets and any offset past the menu give no switch.
    EXPECT_EQ(CommandSwitch(TMenuMode::Extract, 0), nullptr);
    EXPECT_STREQ(CommandSwitch(TMenuMode::Extract, 1), L"-ExtractTo");
    EXPECT_STREQ(CommandSwitch(TMenuMode::Extract, 2), L"-ExtractHere");
    EXPECT_STREQ(CommandSwitch(TMenuMode::Extract, 3), L"-ExtractDirName");
    EXPECT_EQ(CommandSwitch(TMenuMode::Extract, 4), nullptr);
    EXPECT_EQ(CommandSwitch(TMenuMode::Add, 0), nullptr);
    EXPECT_STREQ(CommandSwitch(TMenuMode::Add, 1), L"-AddTo");
    EXPECT_STREQ(CommandSwitch(TMenuMode::Add, 2), L"-AddToName");
    EXPECT_STREQ(CommandSwitch(TMenuMode::Add, 3), L"-MailTo");
    EXPECT_STREQ(CommandSwitch(TMenuMode::Add, 4), L"-MailToName");
    EXPECT_EQ(CommandSwitch(TMenuMode::Add, 5), nullptr);
    EXPECT_EQ(CommandSwitch(TMenuMode::Add, 0xFFFF), nullptr);
}

TEST(DravextCommands, CommandLineQuotesProgramAndFile) {
    // Program and file are each quoted, and the switch follows unquoted; characters such as % and
    // & pass through unchanged.
    EXPECT_EQ(BuildCommandLine(L"C:\\Programs\\Dravik\\Dravik.exe", L"C:\\Work\\Docs.uha", L"-ExtractHere"),
              L"\"C:\\Programs\\Dravik\\Dravik.exe\" \"C:\\Work\\Docs.uha\" -ExtractHere");
    EXPECT_EQ(BuildCommandLine(L"C:\\Program Files\\D.exe", L"C:\\a b\\%x%&y.uha", L"-AddTo"),
              L"\"C:\\Program Files\\D.exe\" \"C:\\a b\\%x%&y.uha\" -AddTo");
    // An empty program gives no command line.
    EXPECT_EQ(BuildCommandLine(L"", L"C:\\a.uha", L"-AddTo"), L"");
    // A quote inside the file name would close its quoting early and let " -x " stand as its own
    // word, so the whole line is refused.
    EXPECT_EQ(BuildCommandLine(L"C:\\D.exe", L"C:\\a\" -x \".uha", L"-AddTo"), L"");
    // A program or file path ending in a backslash is refused as well.
    EXPECT_EQ(BuildCommandLine(L"C:\\Dravik\\", L"C:\\a.uha", L"-AddTo"), L"");
    EXPECT_EQ(BuildCommandLine(L"C:\\D.exe", L"C:\\folder\\", L"-AddTo"), L"");
}

TEST(DravextCommands, ProgramPathFromTheIconEntry) {
    struct Case {
        const wchar_t* entry;
        const wchar_t* path;
    } cases[] = {
        {L"C:\\Programs\\Dravik\\Dravik.exe,0", L"C:\\Programs\\Dravik\\Dravik.exe"},
        {L"C:\\Program Files\\Dravik\\Dravik.exe,1", L"C:\\Program Files\\Dravik\\Dravik.exe"},
        {L"\"C:\\Program Files\\Dravik\\Dravik.exe\",0", L"C:\\Program Files\\Dravik\\Dravik.exe"},
        {L"C:\\Dravik\\Dravik.exe,-101", L"C:\\Dravik\\Dravik.exe"},
        {L"C:\\Dravik\\Dravik.exe,12 ", L"C:\\Dravik\\Dravik.exe"},
        {L"C:\\Dravik\\Dravik.exe", L"C:\\Dravik\\Dravik.exe"},
        {L"C:\\a,b\\Dravik.exe", L"C:\\a,b\\Dravik.exe"},
        {L"", L""},
        {L",0", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgramPathFromIconEntry(c.entry), c.path) << c.path;
}

TEST(DravextCommands, SelectionListBytes) {
    // Each selected path, then the proposed archive name, each followed by CR LF.
    EXPECT_EQ(SelectionListBytes({"C:\\Work\\a.txt", "C:\\Work\\b.txt"}, "Work.uha"),
              "C:\\Work\\a.txt\r\nC:\\Work\\b.txt\r\nWork.uha\r\n");
    // Bytes above 0x7F pass through as they are.
    EXPECT_EQ(SelectionListBytes({"C:\\Work\\\xE8t\xE9.txt"}, "\xE8t\xE9.uha"),
              "C:\\Work\\\xE8t\xE9.txt\r\n\xE8t\xE9.uha\r\n");
    const std::string longName = "C:\\" + std::string(300, 'n') + "\\x.txt";
    // A name longer than 300 characters is not cut.
    EXPECT_EQ(SelectionListBytes({longName}, "x.uha"), longName + "\r\nx.uha\r\n");
}
