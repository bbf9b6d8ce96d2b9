/*
 * Checks the builders of archiver command lines. Each returns an optional ArchiverCommand holding
 * the text and the words that splitting that text by the runtime rules must give. ExpectRoundTrip
 * is the shared check: it splits the text with base::SplitCommandLine and expects an empty program
 * name first, then exactly the command's words. The builders return an empty optional when a
 * password or path holds a double quote. Backslashes before a closing quote are doubled, so they
 * arrive unchanged.
 */
#include <gtest/gtest.h>

#include "base/CommandLine.h"
#include "core/ArchiverCommands.h"

namespace {
using Words = std::vector<std::wstring>;

// The archiver must receive exactly the intended words: split the text as it does.
void ExpectRoundTrip(const ArchiverCommand& command) {
    Words split = base::SplitCommandLine(command.text);
    ASSERT_FALSE(split.empty());
    // The leading blank makes the program-name word empty; FullCommandLine puts the quoted program
    // path in front of that blank.
    EXPECT_EQ(split[0], L"") << "the command text must begin with a blank";
    EXPECT_EQ(Words(split.begin() + 1, split.end()), command.words) << command.text.c_str();
}

TEST(ArchiverCommands, ListingWithAndWithoutPassword) {
    auto plain = ListCommand(L"C:\\Data\\My Docs.uha", L"");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->text, L" l -d2 -y \"C:\\Data\\My Docs.uha\"");
    ExpectRoundTrip(*plain);
    EXPECT_EQ(FullCommandLine(L"C:\\Program Files\\Dravik\\UHARC.EXE", *plain),
              L"\"C:\\Program Files\\Dravik\\UHARC.EXE\" l -d2 -y \"C:\\Data\\My Docs.uha\"");

    auto secret = ListCommand(L"C:\\a.uha", L"open sesame");
    ASSERT_TRUE(secret);
    // The password goes after -d2 and before -y, quoted; the split joins -pw and the quoted part
    // into one word.
    EXPECT_EQ(secret->text, L" l -d2 -pw\"open sesame\" -y \"C:\\a.uha\"");
    EXPECT_EQ(secret->words, (Words{L"l", L"-d2", L"-pwopen sesame", L"-y", L"C:\\a.uha"}));
    ExpectRoundTrip(*secret);
}

TEST(ArchiverCommands, AddFromTheDialogsOptions) {
    auto options = AddOptionsText(AddOptions{});
    ASSERT_TRUE(options);
    // The defaults: add, with subfolders, path mode -pr, method -m2, multimedia on and a
    // dictionary of 4096.
    EXPECT_EQ(*options, L"a -r+ -ed- -pr -m2 -mm+ -md+ -md4096");

    AddOptions custom;
    custom.move = true;
    custom.subfolders = false;
    custom.pathMode = 2;
    custom.method = 5;
    custom.multimedia = false;
    custom.dictionary = false;
    custom.password = L"p w";
    // Move gives "m", no subfolders "-r-", path mode 2 "-pf", method 5 "-mz"; a dictionary turned
    // off drops the size switch, and the password comes last.
    EXPECT_EQ(AddOptionsText(custom), L"m -r- -ed- -pf -mz -mm- -md- -pw\"p w\"");
    custom.password = L"say \"hi\"";
    EXPECT_FALSE(AddOptionsText(custom));

    auto add = AddCommand(*options, L"Docs.uha", L"C:\\Temp\\xte1A.tmp");
    ASSERT_TRUE(add);
    // AddCommand adds -y, the quoted archive name and the list file as @ plus a quoted path; the
    // split makes "@C:\Temp\xte1A.tmp" one word.
    EXPECT_EQ(add->text, L" a -r+ -ed- -pr -m2 -mm+ -md+ -md4096 -y \"Docs.uha\" @\"C:\\Temp\\xte1A.tmp\"");
    ExpectRoundTrip(*add);
    EXPECT_EQ(add->words.back(), L"@C:\\Temp\\xte1A.tmp");

    auto withPassword = AddCommand(L"a -r+ -pw\"x y\"", L"C:\\Out\\N.uha", L"C:\\T\\l.tmp");
    ASSERT_TRUE(withPassword);
    EXPECT_EQ(withPassword->words, (Words{L"a", L"-r+", L"-pwx y", L"-y", L"C:\\Out\\N.uha", L"@C:\\T\\l.tmp"}));
    ExpectRoundTrip(*withPassword);
}

TEST(ArchiverCommands, ExtractDestinationAndPassword) {
    auto defaults = ExtractCommand(L" x -b1024", L"C:\\Arc\\", L"C:\\Arc\\Docs.uha", false, L"");
    ASSERT_TRUE(defaults);
    // The destination loses its trailing backslash, and -y comes between the prefix and -t.
    EXPECT_EQ(defaults->text, L" x -b1024 -y -t\"C:\\Arc\" \"C:\\Arc\\Docs.uha\"");
    ExpectRoundTrip(*defaults);

    auto noPrefix = ExtractCommand(L"", L"C:\\Data\\Photos", L"C:\\Data\\Photos.uha", true, L"s3cret");
    ASSERT_TRUE(noPrefix);
    // An empty prefix starts the command with " x", and the password goes after -y.
    EXPECT_EQ(noPrefix->text, L" x -y -pw\"s3cret\" -t\"C:\\Data\\Photos\" \"C:\\Data\\Photos.uha\"");
    ExpectRoundTrip(*noPrefix);

    auto without = ExtractCommand(L" e -b8192", L"D:\\Out", L"D:\\a.uha", false, L"ignored");
    ASSERT_TRUE(without);
    // With the password flag false the given password is not used.
    EXPECT_EQ(without->text, L" e -b8192 -y -t\"D:\\Out\" \"D:\\a.uha\"");

    // An empty destination reaches the archiver as it is.
    auto empty = ExtractCommand(L" x -b1024", L"", L"D:\\a.uha", false, L"");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text, L" x -b1024 -y -t\"\" \"D:\\a.uha\"");
    EXPECT_EQ(empty->words[3], L"-t");

    // A drive root keeps its backslash (C: alone is the drive's current folder), doubled before the quote.
    auto root = ExtractCommand(L" x -b1024", L"C:\\", L"D:\\a.uha", false, L"");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->text, L" x -b1024 -y -t\"C:\\\\\" \"D:\\a.uha\"");
    // The split undoes the doubling, so the archiver gets "-tC:\" with its single backslash.
    EXPECT_EQ(root->words[3], L"-tC:\\");
    ExpectRoundTrip(*root);
}

TEST(ArchiverCommands, TestWithAndWithoutPassword) {
    auto plain = TestCommand(L"C:\\a b.uha", false, L"x");
    ASSERT_TRUE(plain);
    // Flag false: no password switch, even though one is given.
    EXPECT_EQ(plain->text, L" t \"C:\\a b.uha\"");
    auto secret = TestCommand(L"C:\\a b.uha", true, L"pw");
    ASSERT_TRUE(secret);
    EXPECT_EQ(secret->text, L" t -pw\"pw\" \"C:\\a b.uha\"");
    ExpectRoundTrip(*secret);
}

TEST(ArchiverCommands, DeleteNamesItsListAndPassword) {
    auto plain = DeleteCommand(L"C:\\My Docs\\a.uha", false, L"ignored", L"C:\\Temp\\xte1.tmp");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->text, L" d -y \"C:\\My Docs\\a.uha\" @\"C:\\Temp\\xte1.tmp\"");
    ExpectRoundTrip(*plain);
    auto secret = DeleteCommand(L"C:\\a.uha", true, L"open sesame\\", L"C:\\l.tmp");
    ASSERT_TRUE(secret);
    // The password's trailing backslash is doubled in the text so that it survives the split, as
    // the round trip shows.
    EXPECT_EQ(secret->words, (Words{L"d", L"-y", L"-pwopen sesame\\", L"C:\\a.uha", L"@C:\\l.tmp"}));
    ExpectRoundTrip(*secret);
    // Without a list there is nothing to name: no command, rather than one the archiver refuses.
    EXPECT_FALSE(DeleteCommand(L"C:\\a.uha", false, L"", L""));
    // A quote in the password or in the archive path refuses the command, even with a list given.
    EXPECT_FALSE(DeleteCommand(L"C:\\a.uha", true, L"q\"q", L"C:\\l.tmp"));
    EXPECT_FALSE(DeleteCommand(L"C:\\a\".uha", false, L"", L"C:\\l.tmp"));
}

TEST(ArchiverCommands, AwkwardValuesArriveWholeOrAreRefused) {
    // Values the archiver must receive unchanged: no command interpreter is involved, and
    // backslashes before the closing quote are doubled.
    const wchar_t* passwords[] = {L"a&b|c>d",    L"100%",     L"^caret",           L"ends\\",       L"two\\\\",
                                  L"  blanks  ", L"mid\\dle", L"r\u00e9sum\u00e9", L"\u6587\u4ef6", L"tab\there"};
    for (const wchar_t* password : passwords) {
        auto command = TestCommand(L"C:\\a.uha", true, password);
        ASSERT_TRUE(command) << password;
        ExpectRoundTrip(*command);
        // The second word must be the password exactly as given, blanks, tabs and shell characters
        // included.
        EXPECT_EQ(command->words[1], std::wstring(L"-pw") + password);
    }
    EXPECT_FALSE(TestCommand(L"C:\\a.uha", true, L"say \"hi\""));
    EXPECT_FALSE(ListCommand(L"C:\\a.uha", L"\""));
    EXPECT_FALSE(ExtractCommand(L"", L"C:\\out", L"C:\\a.uha", true, L"q\"q"));
    EXPECT_FALSE(ListCommand(L"C:\\bad\".uha", L""));
    EXPECT_FALSE(PasswordSwitch(L"\""));
    // The trailing backslash is doubled before the closing quote: "x\" becomes -pw"x\\".
    EXPECT_EQ(PasswordSwitch(L"x\\"), L"-pw\"x\\\\\"");
}

} // namespace
