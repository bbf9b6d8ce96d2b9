/*
 * Checks the archiver's command-line parsing. Each line is split with base::SplitCommandLine, its
 * first word is dropped, and the rest goes to ParseArguments, which fills an Options and describes
 * any refusal in an error string. The later tests cover ParseListLine on list-file lines,
 * UsingText and MethodForMode for each compression mode, and DecoderNames for the method bytes an
 * archive holds.
 */
#include <gtest/gtest.h>

#include "archiver/Format.h"
#include "archiver/Options.h"
#include "base/CommandLine.h"

using namespace uharc;

namespace {

// The words main hands on: the program name dropped.
std::vector<std::string> Arguments(const std::string& commandLine) {
    std::vector<std::string> words = base::SplitCommandLine(commandLine);
    // Drops the program name, which is an empty word when a line starts with a blank.
    words.erase(words.begin());
    return words;
}

Options Parse(const std::string& commandLine) {
    Options o;
    std::string error;
    // EXPECT rather than ASSERT, so a refused line is reported with its error text and the test
    // still goes on with whatever was filled in.
    EXPECT_TRUE(ParseArguments(Arguments(commandLine), o, error)) << commandLine << ": " << error;
    return o;
}

} // namespace

// The lines a front-end builds start with a blank: an empty program name.
TEST(UharcOptions, ReadsTheFrontEndCommandLines) {
    // A later -md4096 sets the size while -md+ turns the dictionary on. A quoted -pw value keeps
    // its inner space, and a word starting with @ names a list file rather than a mask.
    Options add = Parse(" a -r+ -ed- -pr -m2 -mm+ -md+ -md4096 -pw\"se cret\" -y \"C:\\Arc\\new.uha\" "
                        "@\"C:\\users\\root\\Temp\\xte1bd6.tmp\"");
    EXPECT_EQ(add.command, Command::Add);
    EXPECT_TRUE(add.recurse);
    EXPECT_FALSE(add.emptyFolders);
    EXPECT_EQ(add.pathMode, PathMode::Relative);
    EXPECT_EQ(add.mode, '2');
    EXPECT_TRUE(add.multimedia);
    EXPECT_TRUE(add.dictionary);
    EXPECT_EQ(add.dictionaryKB, 4096u);
    EXPECT_TRUE(add.hasPassword);
    EXPECT_EQ(add.password, "se cret");
    EXPECT_TRUE(add.yes);
    EXPECT_EQ(add.archive, "C:\\Arc\\new.uha");
    // ASSERT, so the index below cannot read past an empty vector.
    ASSERT_EQ(add.listFiles.size(), 1u);
    EXPECT_EQ(add.listFiles[0], "C:\\users\\root\\Temp\\xte1bd6.tmp");

    // A trailing minus turns a switch off and a trailing plus turns it on; -pf selects full paths.
    Options move = Parse(" m -r- -ed+ -pf -mz -mm- -md- -y \"a.uha\" @\"l.tmp\"");
    EXPECT_EQ(move.command, Command::Move);
    EXPECT_FALSE(move.recurse);
    EXPECT_TRUE(move.emptyFolders);
    EXPECT_EQ(move.pathMode, PathMode::Full);
    EXPECT_EQ(move.mode, 'z');
    EXPECT_FALSE(move.multimedia);
    EXPECT_FALSE(move.dictionary);

    Options extract = Parse(" x -b8192 -y -pw\"p\" -t\"C:\\Arc\" \"C:\\Arc\\Docs.uha\"");
    EXPECT_EQ(extract.command, Command::Extract);
    EXPECT_EQ(extract.bufferKB, 8192u);
    EXPECT_EQ(extract.destination, "C:\\Arc");
    EXPECT_EQ(extract.archive, "C:\\Arc\\Docs.uha");

    Options flat = Parse(" e -y -t\"D:\\Out\" \"x.uha\"");
    EXPECT_EQ(flat.command, Command::ExtractFlat);
    EXPECT_EQ(Parse(" t -pw\"p\" \"C:\\a b\\x.uha\"").archive, "C:\\a b\\x.uha");
    // A quoted program path containing spaces still counts as one word, so dropping it leaves the
    // command first.
    Options list = Parse("\"C:\\Program Files\\Dravik\\UHARC.EXE\" l -d2 -pw\"p w\" -y \"C:\\x.uha\"");
    EXPECT_EQ(list.command, Command::List);
    EXPECT_EQ(list.password, "p w");
}

TEST(UharcOptions, RefusesUnknownAndMalformedSwitches) {
    // Refusals covered: an unknown switch or command, a mode or suffix outside the set, a number
    // missing, zero or followed by a unit, an empty quoted value, add with no files, list with
    // zero or two archives, a bare @, and delete with no selector.
    for (const char* line : {" a -q x.uha f", " a -m4 x.uha f", " a -mq x.uha f", " x -b x.uha", " x -b12k x.uha",
                             " a -md0 x.uha f", " a -r* x.uha f", " a -pw\"\" x.uha f", " x -t\"\" x.uha",
                             " a -ed? x.uha f", " z x.uha", " a x.uha", " l", " l a.uha b.uha", " a x.uha @", " d x.uha",
                             " d -y -pw\"p\" x.uha"}) {
        Options o;
        std::string error;
        EXPECT_FALSE(ParseArguments(Arguments(line), o, error)) << line;
        // Every refusal must come with a message.
        EXPECT_FALSE(error.empty()) << line;
    }
}

// x, e, t and d take the words after the archive as selectors; -y and -y- the last one given.
TEST(UharcOptions, SelectorsAndSkippingExistingFiles) {
    // Switches after the archive are still read, and @ words go to listFiles, never to masks.
    Options x = Parse(" x -y \"a.uha\" \"Docs\\a b.txt\" Music *.mp3 @\"sel.lst\" -y-");
    EXPECT_EQ(x.masks, (std::vector<std::string>{"Docs\\a b.txt", "Music", "*.mp3"}));
    EXPECT_EQ(x.listFiles, (std::vector<std::string>{"sel.lst"}));
    EXPECT_FALSE(x.yes);
    // Switch and command letters are case-insensitive, and the later -y wins over -Y-.
    EXPECT_TRUE(Parse(" e -Y- -y a.uha").yes);
    EXPECT_FALSE(Parse(" x -y- a.uha").yes);
    EXPECT_TRUE(Parse(" x a.uha").masks.empty());
    EXPECT_EQ(Parse(" t a.uha b").masks, std::vector<std::string>{"b"});

    Options d = Parse(" D -pw\"p\" a.uha Docs");
    EXPECT_EQ(d.command, Command::Delete);
    EXPECT_EQ(d.masks, std::vector<std::string>{"Docs"});
    EXPECT_EQ(Parse(" d a.uha @l.lst").listFiles, std::vector<std::string>{"l.lst"});
    // Without a selector d deletes nothing: an error, never every entry.
    Options none;
    std::string error;
    EXPECT_FALSE(ParseArguments(Arguments(" d -y a.uha"), none, error));
    // The exact text is checked because the front-end shows it.
    EXPECT_EQ(error, "No entries to delete given");
}

TEST(UharcOptions, ListLinesTakeEveryForm) {
    struct Case {
        const char* line;
        bool present;
        const char* pattern;
        bool exclude;
    } cases[] = {
        {"\"a.txt\"\r", true, "a.txt", false},
        {"\"Docs\\*.*\"", true, "Docs\\*.*", false},
        {"!\"Music\\*.*\"\r", true, "Music\\*.*", true},
        {"plain name.txt", true, "plain name.txt", false},
        {"   \r", false, "", false},
    };
    for (const Case& c : cases) {
        // A fresh entry per case, so the blank line proves nothing was written into it.
        ListEntry entry;
        EXPECT_EQ(ParseListLine(c.line, entry), c.present) << c.line;
        EXPECT_EQ(entry.pattern, c.pattern);
        EXPECT_EQ(entry.exclude, c.exclude);
    }
}

// The reported model size does not follow dictionaryKB: 4096 and 32768 both give 32768 KB, and
// only turning the dictionary off gives 16384 KB.
TEST(UharcOptions, UsingLineSaysWhatTheModeDoes) {
    Options o;
    o.mode = 'x';
    EXPECT_NE(UsingText(o).find("Using PPM"), std::string::npos);
    // The model has a size of its own, not the window's.
    EXPECT_NE(UsingText(o).find("model 32768 KB"), std::string::npos);
    o.dictionaryKB = 32768;
    EXPECT_NE(UsingText(o).find("model 32768 KB"), std::string::npos);
    o.dictionary = false;
    EXPECT_NE(UsingText(o).find("model 16384 KB"), std::string::npos);
    o.dictionary = true;
    // Restores the settings that the later modes read.
    o.dictionaryKB = 4096;
    EXPECT_EQ(MethodForMode('x'), kMethodPpm2);
    o.mode = '0';
    // Mode 0 names no size.
    EXPECT_EQ(UsingText(o).find("KB"), std::string::npos);
    EXPECT_EQ(UsingText(o).rfind("Using ", 0), 0u);
    o.mode = '3';
    o.dictionary = false;
    // Mode 3 without a dictionary is still reported as ALZ-3.
    EXPECT_EQ(UsingText(o).find("Deflate"), std::string::npos);
    EXPECT_NE(UsingText(o).find("ALZ-3"), std::string::npos);
    EXPECT_EQ(MethodForMode('1'), kMethodAlz + 1);
    EXPECT_EQ(MethodForMode('2'), kMethodAlz + 2);
    EXPECT_EQ(MethodForMode('3'), kMethodAlz + 3);
    EXPECT_EQ(MethodForMode('z'), kMethodLzp);
    o.mode = 'z';
    o.dictionary = true;
    o.dictionaryKB = 3000; // not a power of two: the window is the one below
    EXPECT_NE(UsingText(o).find("LZP"), std::string::npos);
    // 3000 KB lies between 2048 and 4096, so the window is 2048 KB.
    EXPECT_NE(UsingText(o).find("window 2048 KB"), std::string::npos);
}

TEST(UharcOptions, DecodersNamedAreThoseTheArchiveNeeds) {
    // Small method bytes such as 0, 1, 6 and 9 need zlib, and so does an empty list. Names are
    // deduplicated, both PPM methods share one name, and the order is always ALZ, PPM, LZP, zlib
    // whatever the input order, joined with commas and a final "and".
    const std::pair<std::vector<uint8_t>, const char*> cases[] = {
        {{}, "zlib inflate"},
        {{0}, "zlib inflate"},
        {{0, 6}, "zlib inflate"},
        {{kMethodAlz + 2}, "ALZ decoder"},
        {{kMethodAlz + 1, 0, 9}, "ALZ decoder and zlib inflate"},
        {{kMethodLzp, kMethodPpm, kMethodAlz + 3, 1}, "ALZ decoder, PPM decoder, LZP decoder and zlib inflate"},
        {{kMethodPpm2, kMethodPpm}, "PPM decoder"},
    };
    for (const auto& [methods, text] : cases)
        EXPECT_EQ(DecoderNames(methods), text);
}
