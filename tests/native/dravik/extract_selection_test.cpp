/*
 * Tests the catalogue side of extracting and deleting a selection. Catalogue builds a TListaUHA
 * with one fixed details line per name, and EntriesToExtract resolves TSelectedEntry values to
 * catalogue indices. ExistingTargets, DeleteQuestion and NearestRemainingFolder then work on those
 * indices, while SelectedEntriesOfRows turns rows of the archive view into selections.
 * ExtractionListLines and DeletionListLines write the quoted list-file lines that
 * ExtractSelectionCommand passes after an @. The overwrite helpers word the question asked when
 * ExistingTargets finds files already present.
 */
#include <gtest/gtest.h>

#include <set>

#include "base/CommandLine.h"
#include "catalogue/DeleteSelection.h"
#include "catalogue/ExtractSelection.h"
#include "core/ArchiverCommands.h"
#include "jobs/EstraiRules.h"

namespace {
// Init must come first, since an uninitialised list accepts AddEntry yet stores nothing; the
// details line has the five words AddEntry needs, so every name is expected to be added.
TListaUHA Catalogue(const std::vector<std::wstring>& names) {
    TListaUHA list;
    list.Init();
    for (const std::wstring& name : names)
        EXPECT_TRUE(list.AddEntry(name, L"10  05-MAR-2003  10:20:30  A  1A2B3C4D"));
    return list;
}

// Rebuilds each entry's full archive name from its folder part, which keeps its trailing
// backslash, and its name part.
std::vector<std::wstring> Names(const TListaUHA& list, const std::vector<std::size_t>& entries) {
    std::vector<std::wstring> names;
    for (std::size_t i : entries)
        names.push_back(std::wstring(list.Path(i)) + std::wstring(list.Name(i)));
    return names;
}

// Docs, Docs2 and docs let the prefix and letter-case rules be told apart: Docs2 shares a
// beginning with Docs, and docs differs from it only in case.
const std::vector<std::wstring> kArchive = {
    L"readme.txt", L"Docs\\a.txt", L"Docs\\Sub\\b.txt", L"Docs2\\c.txt", L"docs\\Late.txt", L"Pics\\x.jpg",
};

// Which entries a selection of rows stands for: a folder for its whole subtree and nothing that
// merely shares its name's beginning.
TEST(ExtractSelection, EntriesOfASelection) {
    TListaUHA list = Catalogue(kArchive);
    struct Case {
        const char* name;
        std::vector<TSelectedEntry> selection;
        std::vector<std::wstring> expected;
    };
    // In the expected lists the entries follow catalogue order, not selection order, and each
    // index appears once.
    const Case cases[] = {
        {"nothing selected: everything", {}, kArchive},
        {"two files", {{L"readme.txt", false}, {L"Pics\\x.jpg", false}}, {L"readme.txt", L"Pics\\x.jpg"}},
        {"a folder: its subtree, any case, not Docs2",
         {{L"Docs", true}},
         {L"Docs\\a.txt", L"Docs\\Sub\\b.txt", L"docs\\Late.txt"}},
        {"a subfolder with a trailing backslash", {{L"Docs\\Sub\\", true}}, {L"Docs\\Sub\\b.txt"}},
        {"a file inside a selected folder counts once",
         {{L"Docs\\SUB", true}, {L"docs\\sub\\B.TXT", false}},
         {L"Docs\\Sub\\b.txt"}},
        {"a file name is no folder", {{L"Docs\\a.txt\\", true}, {L"Docs", false}}, {}},
    };
    // A folder flag on a file's name, or a file flag on a folder's name, matches nothing, so the
    // last case yields no entries.
    for (const Case& c : cases)
        EXPECT_EQ(Names(list, EntriesToExtract(list, c.selection)), c.expected) << c.name;
}

// The rows the archive view shows, selected, as the entries the dialog offers: in a folder of the
// tree (its subfolders by their full names) and in the flat list; ".." is nothing.
TEST(ExtractSelection, SelectedRowsAsEntries) {
    TListaUHA list = Catalogue(kArchive);
    TFolderIndex index;
    // The folder index is built from the list before FillTree uses it to show one folder's rows.
    index.Build(list);
    TArchiveRows rows;
    rows.FillTree(list, index, L"Docs");
    std::vector<std::size_t> every;
    for (std::size_t i = 0; i < rows.Count(); ++i)
        every.push_back(i);
    std::vector<TSelectedEntry> entries = SelectedEntriesOfRows(rows, list, L"Docs", every);
    std::set<std::pair<std::wstring, bool>> got;
    for (const TSelectedEntry& entry : entries)
        got.insert({entry.name, entry.folder});
    // Inside Docs the rows yield exactly the file a.txt and the subfolder Sub, the latter under
    // its full name Docs\Sub with the folder flag.
    EXPECT_EQ(got, (std::set<std::pair<std::wstring, bool>>{{L"Docs\\a.txt", false}, {L"Docs\\Sub", true}}));

    rows.FillTree(list, index, L"");
    every.clear();
    for (std::size_t i = 0; i < rows.Count(); ++i)
        every.push_back(i);
    entries = SelectedEntriesOfRows(rows, list, L"", every);
    got.clear();
    for (const TSelectedEntry& entry : entries)
        got.insert({entry.name, entry.folder});
    EXPECT_TRUE(got.count({L"readme.txt", false}));
    EXPECT_TRUE(got.count({L"Pics", true}));
    // At the root no row may turn into a folder entry with an empty name.
    EXPECT_FALSE(got.count({L"", true}));

    rows.FillSimple(list);
    // Of rows 0, 3 and 99, exactly one yields an entry, a file, and 99 lies past every row;
    // resolving it gives a single catalogue index.
    entries = SelectedEntriesOfRows(rows, list, L"Docs", {0, 3, 99});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].folder);
    EXPECT_EQ(EntriesToExtract(list, entries).size(), 1u);
}

TEST(ExtractSelection, ListLinesInTheAddListForm) {
    // Folders become Name\*.* with any trailing backslash removed first, names repeated in another
    // letter case are kept once, the empty folder is dropped, and the quoted lines come out
    // sorted.
    std::vector<std::wstring> lines = ExtractionListLines(
        {{L"Pics\\x.jpg", false}, {L"Docs\\", true}, {L"readme.txt", false}, {L"DOCS", true}, {L"", true}});
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"\"Docs\\*.*\"", L"\"Pics\\x.jpg\"", L"\"readme.txt\""}));
    EXPECT_TRUE(ExtractionListLines({}).empty());
}

// The comparison with the destination: with and without path names, the folders that are not
// there asked about once and their entries never.
TEST(ExtractSelection, ExistingTargetsInTheDestination) {
    TListaUHA list = Catalogue(kArchive);
    std::set<std::wstring> folders = {L"C:\\Out", L"C:\\Out\\Docs", L"C:\\Out\\Docs\\Sub"};
    std::set<std::wstring> files = {L"C:\\Out\\readme.txt", L"C:\\Out\\Docs\\Sub\\b.txt", L"C:\\Out\\b.txt",
                                    L"C:\\Out\\x.jpg"};
    std::vector<std::wstring> folderQuestions, fileQuestions;
    // The probe's callbacks answer from the two sets and record each path asked about, so the test
    // can check which lookups happened.
    TDestinationProbe probe;
    probe.folderExists = [&](const std::wstring& path) {
        folderQuestions.push_back(path);
        return folders.count(path) > 0;
    };
    probe.fileExists = [&](const std::wstring& path) {
        fileQuestions.push_back(path);
        return files.count(path) > 0;
    };
    std::vector<std::size_t> all = EntriesToExtract(list, {});

    // With pathnames each entry is looked for under its own folder, a folder found missing such as
    // Pics rules out its entries, and results are given as archive-relative names.
    EXPECT_EQ(ExistingTargets(list, all, L"C:\\Out", true, probe),
              (std::vector<std::wstring>{L"readme.txt", L"Docs\\Sub\\b.txt"}));
    for (const std::wstring& path : fileQuestions)
        EXPECT_EQ(path.find(L"Pics"), std::wstring::npos) << "an entry of a missing folder was looked at";
    EXPECT_EQ(std::count(folderQuestions.begin(), folderQuestions.end(), L"C:\\Out\\Pics"), 1);

    // Without pathnames every file is looked for directly in the destination, so b.txt and x.jpg
    // now match and only the name part is reported.
    EXPECT_EQ(ExistingTargets(list, all, L"C:\\Out", false, probe),
              (std::vector<std::wstring>{L"readme.txt", L"b.txt", L"x.jpg"}));

    fileQuestions.clear();
    // C:\New is not among the folders, so no file is asked about at all.
    EXPECT_TRUE(ExistingTargets(list, all, L"C:\\New", true, probe).empty());
    EXPECT_TRUE(fileQuestions.empty()) << "a destination that does not exist holds nothing";
    EXPECT_TRUE(ExistingTargets(list, {}, L"C:\\Out", true, probe).empty());
    // ExtractedPath joins destination and entry with one backslash whether or not the destination
    // ends in one, and drops the stored folder when pathnames are off.
    EXPECT_EQ(ExtractedPath(L"C:\\Out\\", list, 2, true), L"C:\\Out\\Docs\\Sub\\b.txt");
    EXPECT_EQ(ExtractedPath(L"C:\\Out", list, 2, false), L"C:\\Out\\b.txt");
}

TEST(ExtractSelection, OverwriteQuestionAndAnswers) {
    // One name gives the singular wording, and the destination is shown as passed.
    EXPECT_EQ(OverwriteQuestionText({L"a.txt"}, L"C:\\Out"),
              L"1 file to be extracted already exists in C:\\Out:\n\n    a.txt\n\nReplace it?");
    std::vector<std::wstring> seven = {L"1", L"2", L"3", L"4", L"5", L"6", L"7"};
    // Only the first five names are listed, each indented by four blanks, and the remaining two
    // are counted.
    EXPECT_EQ(OverwriteQuestionText(seven, L"D:\\"),
              L"7 files to be extracted already exist in D:\\:\n\n    1\n    2\n    3\n    4\n    5\n    ... and 2 "
              L"more\n\nReplace them?");
    // The flag says whether skipping is offered; without it Skip existing is left out and the
    // order stays OverwriteAll, then Cancel.
    EXPECT_EQ(OverwriteAnswersOffered(true),
              (std::vector<OverwriteAnswer>{OverwriteAnswer::OverwriteAll, OverwriteAnswer::SkipExisting,
                                            OverwriteAnswer::Cancel}));
    EXPECT_EQ(OverwriteAnswersOffered(false),
              (std::vector<OverwriteAnswer>{OverwriteAnswer::OverwriteAll, OverwriteAnswer::Cancel}));
    EXPECT_STREQ(OverwriteAnswerCaption(OverwriteAnswer::SkipExisting), L"Skip existing");
    // An empty prefix, as the automatic modes use, counts as extracting with pathnames, as does an
    // x prefix; only e does not.
    EXPECT_TRUE(PrefixExtractsWithPathnames(L""));
    EXPECT_TRUE(PrefixExtractsWithPathnames(BuildExtractCommandLine(true, 0)));
    EXPECT_FALSE(PrefixExtractsWithPathnames(BuildExtractCommandLine(false, 0)));
}

// The command for a selection and for skipping: the list after the archive, -y- for -y, and the
// archiver receives exactly those words.
TEST(ExtractSelection, SelectionCommand) {
    struct Case {
        const char* name;
        std::wstring listFile;
        bool skip;
        const wchar_t* text;
    };
    // When skipping, -y- replaces -y, and the list file follows the archive as @ plus the quoted
    // path, which may hold blanks.
    const Case cases[] = {
        {"as ever", L"", false, L" x -b1024 -y -pw\"pw\" -t\"C:\\Out\" \"C:\\A.uha\""},
        {"skip", L"", true, L" x -b1024 -y- -pw\"pw\" -t\"C:\\Out\" \"C:\\A.uha\""},
        {"selection", L"C:\\T\\l 1.tmp", false, L" x -b1024 -y -pw\"pw\" -t\"C:\\Out\" \"C:\\A.uha\" @\"C:\\T\\l 1.tmp\""},
        {"both", L"C:\\T\\l.tmp", true, L" x -b1024 -y- -pw\"pw\" -t\"C:\\Out\" \"C:\\A.uha\" @\"C:\\T\\l.tmp\""},
    };
    for (const Case& c : cases) {
        auto command = ExtractSelectionCommand(L" x -b1024", L"C:\\Out\\", L"C:\\A.uha", true, L"pw", c.listFile, c.skip);
        ASSERT_TRUE(command) << c.name;
        EXPECT_EQ(command->text, c.text) << c.name;
        std::vector<std::wstring> words = base::SplitCommandLine(command->text);
        // Dropping the empty program slot leaves exactly the words the command carries for the
        // archiver.
        words.erase(words.begin());
        EXPECT_EQ(words, command->words) << c.name;
    }
    // With no list and no skip, the selection command is the same text ExtractCommand builds.
    EXPECT_EQ(ExtractSelectionCommand(L"", L"C:\\O", L"C:\\A.uha", false, L"", L"", false)->text,
              ExtractCommand(L"", L"C:\\O", L"C:\\A.uha", false, L"")->text);
    // A list path containing a double quote cannot be quoted, so no command is made.
    EXPECT_FALSE(ExtractSelectionCommand(L"", L"C:\\O", L"C:\\A.uha", false, L"", L"C:\\a\"b", false));
}

const std::vector<std::wstring> kDeleteArchive = {
    L"readme.txt", L"Docs\\a.txt", L"Docs\\Sub\\b.txt", L"Docs2\\c.txt", L"Pics\\x.jpg",
};

// A folder is named bare, so the archiver takes the stored folder with its subtree; a file by its
// full name; duplicates in any letter case once.
TEST(DeleteSelection, ListLinesNameFoldersBare) {
    std::vector<TSelectedEntry> selection = {
        {L"readme.txt", false}, {L"Docs\\Sub\\", true}, {L"Pics", true}, {L"README.TXT", false}};
    EXPECT_EQ(DeletionListLines(selection),
              (std::vector<std::wstring>{L"\"Docs\\Sub\"", L"\"Pics\"", L"\"readme.txt\""}));
    EXPECT_TRUE(DeletionListLines({}).empty());
}

TEST(DeleteSelection, QuestionNamesOneFileAndCountsTheRest) {
    TListaUHA list = Catalogue(kDeleteArchive);
    struct Case {
        std::vector<TSelectedEntry> selection;
        std::wstring expected;
    };
    // A lone file is named, and a lone folder is named with the count of resolved entries under
    // it, in the singular for one. A larger selection reports the resolved count, so readme.txt
    // plus the two files of Docs makes 3, and an empty selection gives an empty question.
    const Case cases[] = {
        {{{L"Docs\\Sub\\b.txt", false}}, L"Delete Docs\\Sub\\b.txt from the archive?"},
        {{{L"Docs", true}}, L"Delete the folder Docs and the 2 files in it from the archive?"},
        {{{L"Docs\\Sub", true}}, L"Delete the folder Docs\\Sub and the 1 file in it from the archive?"},
        {{{L"readme.txt", false}, {L"Pics\\x.jpg", false}}, L"Delete 2 files from the archive?"},
        {{{L"readme.txt", false}, {L"Docs", true}}, L"Delete 3 files from the archive?"},
        {{}, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeleteQuestion(list, c.selection, EntriesToExtract(list, c.selection)), c.expected)
            << c.expected.size();
}

TEST(DeleteSelection, TheViewStaysInTheNearestFolderLeft) {
    TListaUHA list = Catalogue({L"readme.txt", L"Docs\\a.txt", L"Docs2\\Deep\\c.txt"});
    struct Case {
        const wchar_t* folder;
        const wchar_t* expected;
    };
    // A folder that still holds entries is kept without its trailing backslash; otherwise its
    // parents are tried in turn, so Docs\Sub falls back to Docs. Matching here is case-sensitive
    // and by whole component: docs and Doc both end at the root, shown as empty text.
    const Case cases[] = {
        {L"Docs", L"Docs"}, {L"Docs\\", L"Docs"}, {L"Docs\\Sub", L"Docs"}, {L"Docs2\\Deep", L"Docs2\\Deep"},
        {L"Doc", L""},      {L"docs", L""},       {L"Gone\\Deeper", L""},  {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NearestRemainingFolder(list, c.folder), c.expected) << c.folder;
}

} // namespace
