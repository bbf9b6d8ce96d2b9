/*
 * Checks the archive view's catalogue, folder index, row filling and sorting against fixed tables
 * and against the slow references in the oracle namespace. Catalogue builds a TListaUHA by turning
 * each entry into a details line of size, date, time and fixed attribute and CRC fields. A
 * TFolderIndex is built from that list, and TArchiveRows is filled from list and index. Sort then
 * orders the rows, and Captions reads them back. Two seeded random tests check TFolderIndex::Items
 * against oracle::TreeItemsByScan and TArchiveRows::Sort against a stable sort by
 * oracle::ListView1Compare, so each fast path must give exactly the plain result.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "catalogue/ArchiveView.h"
#include "native/dravik/ArchiveViewOracles.h"

namespace {

// A catalogue from (path inside the archive, size, date, time) rows.
struct Entry {
    const wchar_t* name;
    // Only name must be given; the defaults give every entry the same size, date and time, so
    // tests that leave them out get ties.
    const wchar_t* size = L"1";
    const wchar_t* date = L"01-Jan-2003";
    const wchar_t* time = L"10:00:00";
};

TListaUHA Catalogue(const std::vector<Entry>& entries) {
    TListaUHA list;
    list.Init();
    for (const Entry& entry : entries) {
        // Fields are parted by two blanks; the attribute and CRC are the same for every entry.
        std::wstring details = std::wstring(entry.size) + L"  " + entry.date + L"  " + entry.time + L"  A  0000ABCD";
        // An entry the list refuses fails the test under its own name instead of quietly missing
        // from the rows.
        EXPECT_TRUE(list.AddEntry(entry.name, details)) << entry.name;
    }
    return list;
}

// The captions of the rows, with folder items marked by a trailing "/".
std::vector<std::wstring> Captions(const TListaUHA& list, const TArchiveRows& rows) {
    std::vector<std::wstring> captions;
    for (std::size_t i = 0; i < rows.Count(); ++i)
        captions.push_back(std::wstring(rows.Caption(list, i)) + (rows.Row(i).kind == RowKind::Folder ? L"/" : L""));
    return captions;
}

std::vector<std::wstring> TreeCaptions(const TListaUHA& list, const std::wstring& folder) {
    TFolderIndex index;
    index.Build(list);
    TArchiveRows rows;
    rows.FillTree(list, index, folder);
    return Captions(list, rows);
}

using Strings = std::vector<std::wstring>;

} // namespace

TEST(ArchiveViewRules, FolderRowsOfTheThreeLevelExample) {
    TListaUHA list = Catalogue({{L"A.TXT"}, {L"DOCS\\B.TXT"}, {L"DOCS\\SUB\\C.TXT"}});
    // ".." comes first even at the root and for a folder that does not exist; the other rows keep
    // the catalogue's order, unsorted.
    EXPECT_EQ(TreeCaptions(list, L""), (Strings{L"..", L"A.TXT", L"DOCS/"}));
    EXPECT_EQ(TreeCaptions(list, L"DOCS"), (Strings{L"..", L"B.TXT", L"SUB/"}));
    EXPECT_EQ(TreeCaptions(list, L"DOCS\\SUB"), (Strings{L"..", L"C.TXT"}));
    EXPECT_EQ(TreeCaptions(list, L"NOWHERE"), (Strings{L".."}));
}

TEST(ArchiveViewRules, FolderNamesDifferingInCaseGiveOneItemAndAnExactPrefix) {
    TListaUHA list =
        Catalogue({{L"docs\\x.txt"}, {L"DOCS\\y.txt"}, {L"Docs\\Sub\\z.txt"}, {L"\xE9t\xE9\\a"}, {L"\xC9T\xC9\\b"}});
    // Shown as the first entry writes it; inside, only that exact spelling's entries.
    EXPECT_EQ(TreeCaptions(list, L""), (Strings{L"..", L"docs/", L"\xE9t\xE9/"}));
    // Case-differing spellings fold to one folder item, but opening it matches the exact prefix:
    // "docs" holds only x.txt, and "Docs" holds only Sub.
    EXPECT_EQ(TreeCaptions(list, L"docs"), (Strings{L"..", L"x.txt"}));
    EXPECT_EQ(TreeCaptions(list, L"Docs"), (Strings{L"..", L"Sub/"}));
}

TEST(ArchiveViewRules, IndexAgreesWithTheScanOnOddCatalogues) {
    // Odd paths: a drive-like colon, an empty component, blanks, names only folders hold.
    std::vector<Entry> odd = {{L"C:X.TXT"}, {L"A\\\\B\\C.TXT"}, {L" \\D.TXT"}, {L"A\\ B\\E"},    {L"a\\F"},
                              {L"A\\G"},    {L"Z\\Y\\X\\W"},    {L"Z\\H"},     {L"A\\B\\I.TXT"}, {L"J"}};
    // A fixed seed keeps the catalogue the same on every run.
    std::mt19937 random(7);
    // The empty part and the blank part make empty and blank path components, and "A"/"a" make
    // case twins.
    const wchar_t* parts[] = {L"A", L"a", L"B", L"b", L"C", L" ", L"", L"x.y"};
    std::vector<std::wstring> keep;
    // Entry keeps c_str pointers into keep; reserving all 400 up front means no reallocation moves
    // the strings under them.
    keep.reserve(400);
    for (int i = 0; i < 400; ++i) {
        std::wstring path;
        int depth = static_cast<int>(random() % 4);
        for (int d = 0; d < depth; ++d)
            path += std::wstring(parts[random() % 8]) + L"\\";
        path += L"f" + std::to_wstring(random() % 5);
        keep.push_back(path);
        odd.push_back(Entry{keep.back().c_str()});
    }
    TListaUHA list = Catalogue(odd);
    TFolderIndex index;
    index.Build(list);
    // The queries include case variants, a trailing backslash, a drive-like "C:", a blank name and
    // folders that do not exist.
    const wchar_t* folders[] = {L"",  L"A", L"a",    L"A\\B", L"A\\", L"A\\ B", L"C:",   L"Z\\Y",
                                L"B", L"b", L"A\\a", L"C",    L" ",   L"A\\A",  L"B\\b", L"a\\B\\C"};
    for (const wchar_t* folder : folders) {
        std::vector<TFolderIndex::Item> fast;
        Strings fastNames, slowNames;
        index.Items(folder, fast, fastNames);
        std::vector<TFolderIndex::Item> slow = oracle::TreeItemsByScan(list, folder, slowNames);
        ASSERT_EQ(fast.size(), slow.size()) << folder;
        for (std::size_t i = 0; i < fast.size(); ++i) {
            EXPECT_EQ(fast[i].folder, slow[i].folder) << folder << " " << i;
            // For folder items the id indexes the names list and for files the catalogue, so both
            // kinds and both lists must match.
            EXPECT_EQ(fast[i].id, slow[i].id) << folder << " " << i;
        }
        EXPECT_EQ(fastNames, slowNames) << folder;
    }
}

TEST(ArchiveViewRules, SortByNameTwiceAndByEveryColumn) {
    TListaUHA list = Catalogue({{L"b.txt", L"30", L"02-Feb-2003", L"08:00:00"},
                                {L"ZETA\\z.txt"},
                                {L"A.doc", L"5", L"01-Jan-2003", L"00:00:00"},
                                {L"alpha\\q"},
                                {L"c.bin", L"4294967296", L"31-Dec-2002", L"23:59:59"},
                                {L"bad.txt", L"7", L"xx-Foo-2003", L"08:00:00"}});
    TFolderIndex index;
    index.Build(list);
    TArchiveRows rows;
    rows.FillTree(list, index, L"");
    int sortColumn = 0;
    bool reverse[5] = {};
    auto sortBy = [&](TSortStep step) {
        bool flags[5] = {};
        // Only the clicked column's flag is set, as the view passes it to Sort.
        flags[step.column] = step.reverse;
        rows.Sort(list, step.column, flags);
        return Captions(list, rows);
    };

    // After the fill: ascending by Name, folders first; the next Name click reverses all but "..".
    EXPECT_EQ(sortBy(FillSortStep(0, sortColumn, reverse)),
              (Strings{L"..", L"alpha/", L"ZETA/", L"A.doc", L"b.txt", L"bad.txt", L"c.bin"}));
    TSortStep again = ColumnClickStep(0, sortColumn, reverse);
    EXPECT_EQ(again.arrow, HeaderArrow::Down);
    // Reversed: ".." stays first, and everything else, the folders included, turns round.
    EXPECT_EQ(sortBy(again), (Strings{L"..", L"c.bin", L"bad.txt", L"b.txt", L"A.doc", L"ZETA/", L"alpha/"}));
    // Size mixes folder items in as 0 (equal ones keep their order); 4 GB compares as a 64-bit number.
    EXPECT_EQ(sortBy(ColumnClickStep(1, sortColumn, reverse)),
              (Strings{L"..", L"ZETA/", L"alpha/", L"A.doc", L"bad.txt", L"b.txt", L"c.bin"}));
    // Date: folders first, then a date that does not parse, then by date and time.
    EXPECT_EQ(sortBy(ColumnClickStep(2, sortColumn, reverse)),
              (Strings{L"..", L"alpha/", L"ZETA/", L"bad.txt", L"c.bin", L"A.doc", L"b.txt"}));
    TSortStep down = ColumnClickStep(2, sortColumn, reverse);
    // A second click on Date reverses it, folders and the unparsed date going to the end, and the
    // sort column stays 2.
    EXPECT_EQ(sortBy(down), (Strings{L"..", L"b.txt", L"A.doc", L"c.bin", L"bad.txt", L"ZETA/", L"alpha/"}));
    EXPECT_EQ(sortColumn, 2);
}

TEST(ArchiveViewRules, SimpleViewSortsByPathAndKeepsCatalogueOrderOnTies) {
    TListaUHA list = Catalogue({{L"b\\2"}, {L"A\\1"}, {L"top"}, {L"B\\0"}, {L"a\\3"}});
    TArchiveRows rows;
    rows.FillSimple(list);
    int sortColumn = 0;
    bool reverse[5] = {};
    TSortStep step = FillSortStep(4, sortColumn, reverse);
    bool flags[5] = {false, false, false, false, step.reverse};
    rows.Sort(list, 4, flags);
    // The root entry with no folder comes first; A\1 and a\3 tie without case and keep catalogue
    // order, as do b\2 and B\0.
    EXPECT_EQ(Captions(list, rows), (Strings{L"..", L"top", L"1", L"3", L"2", L"0"}));
    EXPECT_TRUE(reverse[4]);
}

TEST(ArchiveViewRules, CompareTable) {
    TViewItemKey up{true, true, L"..", 0, 0, L"", L""};
    TViewItemKey folder{false, true, L"Docs", 0, 0, L"", L""};
    TViewItemKey file{false, false, L"docs", 10, 20030101100000, L"AB", L"txt file"};
    TViewItemKey later{false, false, L"DOCS", 9, 20030101100001, L"ab", L"Txt file"};
    TViewItemKey badDate{false, false, L"x", 0, kInvalidDateKey, L"", L""};
    struct Case {
        const TViewItemKey& a;
        const TViewItemKey& b;
        int column;
        bool reverse;
        int expected;
    };
    // Worked from the rule: "up" wins both ways even when reversed. Size compares folders and
    // files alike with results of ±1, so 10 against 9 gives 1, which reversed becomes -10. A later
    // date gives 10, reversed -10, and the invalid date key sorts before a real one.
    const Case cases[] = {
        {up, folder, 0, false, -10},   {up, folder, 0, true, -10},  {folder, up, 1, true, 10},
        {folder, file, 0, false, -10}, {folder, file, 0, true, 10}, {file, folder, 3, false, 10},
        {file, later, 0, false, 0},    {file, later, 3, false, 0},  {file, later, 4, false, 0},
        {file, later, 1, false, 1},    {file, later, 1, true, -10}, {folder, file, 1, false, -1},
        {file, later, 2, false, -10},  {later, file, 2, true, -10}, {badDate, file, 2, false, -10},
        {folder, folder, 2, false, 0},
    };
    for (const Case& c : cases) {
        bool reverse[5] = {};
        reverse[c.column] = c.reverse;
        EXPECT_EQ(oracle::ListView1Compare(c.a, c.b, c.column, reverse), c.expected)
            << std::wstring(c.a.caption) << " " << std::wstring(c.b.caption) << " column " << c.column << " reverse "
            << c.reverse;
    }
    // Only a to z fold: the difference of the first differing characters, or of the lengths.
    EXPECT_EQ(CompareTextAZ(L"abc", L"ABD"), L'C' - L'D');
    // Latin-1 letters are not folded here, unlike in FoldedForScan, so these two differ by 0x20.
    EXPECT_EQ(CompareTextAZ(L"\xE9", L"\xC9"), 0xE9 - 0xC9);
    // Equal up to the shorter one: the length difference, 2 - 4.
    EXPECT_EQ(CompareTextAZ(L"ab", L"ABCD"), -2);
    // 'a' folds up to 'A', so '_' sorts after the letters.
    EXPECT_EQ(CompareTextAZ(L"_", L"a"), L'_' - L'A');
}

TEST(ArchiveViewRules, ListingDateTimeTable) {
    struct Case {
        const wchar_t* text;
        bool ok;
        std::int64_t key;
    };
    const Case cases[] = {
        {L"02-Feb-2003 08:09:10", true, 20030202080910},
        {L"29-feb-2004 23:59:59", true, 20040229235959},
        {L"31-DEC-1999 00:00:00", true, 19991231000000},
        {L"29-Feb-2003 08:00:00", false, 0},
        {L"02-Fbr-2003 08:00:00", false, 0},
        {L"2-Feb-2003 08:00:00", false, 0},
        {L"02-Feb-2003 24:00:00", false, 0},
        {L"02-Feb-2003 08:60:00", false, 0},
        {L"0a-Feb-2003 08:00:00", false, 0},
        {L"00-Feb-2003 08:00:00", false, 0},
        {L"02-Feb-2003 08:00:0", false, 0},
        {L"02/Feb/2003 08:00:00", false, 0},
        {L"", false, 0},
    };
    for (const Case& c : cases) {
        TListingDateTime value;
        EXPECT_EQ(ParseListingDateTime(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value.Key(), c.key) << c.text;
        }
    }
    TListingDateTime midnight;
    ASSERT_TRUE(ParseListingDateTime(L"31-DEC-1999 00:00:00", midnight));
    EXPECT_TRUE(midnight.Midnight());
    EXPECT_EQ(ListingDateKey(L"02-Feb-2003", L"08:09:10"), 20030202080910);
    // A two-digit year does not parse, and the key falls back to kInvalidDateKey.
    EXPECT_EQ(ListingDateKey(L"02-Feb-03", L"08:09:10"), kInvalidDateKey);
}

TEST(ArchiveViewRules, ExtensionsTitlesAndTexts) {
    // The title is the file name alone, then " - " and the program name.
    EXPECT_EQ(OpenArchiveTitle(L"C:\\Data\\x y.uha", L"Dravik"), L"x y.uha - Dravik");
    EXPECT_EQ(ArchiveSummaryLine(L"C:\\Data\\x.uha", 3, L"12 Kb", L"4 Kb", L"33.3%", L"ALZ-2"),
              L"x.uha, 3 Files - 12 Kb Packed to 4 Kb Ratio : 33.3% Compression type : ALZ-2");
    // The extension runs from the last dot and keeps its case.
    EXPECT_EQ(ExtensionOf(L"a.b.TXT"), L".TXT");
    EXPECT_EQ(ExtensionOf(L"README"), L"");
    EXPECT_EQ(ExtensionOf(L"MAKEFILE"), ExtensionOf(L"LICENSE")); // one cache entry for both
    // A name starting with its only dot is all extension, and a trailing dot gives "." alone.
    EXPECT_EQ(ExtensionOf(L".profile"), L".profile");
    EXPECT_EQ(ExtensionOf(L"x."), L".");
    EXPECT_EQ(ItemCountText(0), L"Items : 0");
    // Counts are written without digit grouping.
    EXPECT_EQ(ItemCountText(1000000), L"Items : 1000000");
}

// The sort's fast keys must give exactly the order of the comparison itself.
TEST(ArchiveViewRules, SortMatchesTheComparisonOnRandomRows) {
    // A fixed seed keeps the rows the same on every run.
    std::mt19937 random(11);
    const wchar_t* names[] = {L"a",     L"A",     L"ab",   L"AB",          L"abc",         L"abcd",   L"abcde",
                              L"ABCDx", L"_x",    L"\xE9", L"\xC9",        L"b.txt",       L"B.TXT",  L"",
                              L"zzzz9", L"zzzz1", L"Zz",   L"file0000001", L"file0000002", L"\x3A9x", L"\x3C9x"};
    const wchar_t* dates[] = {L"01-Jan-2003", L"01-JAN-2003", L"31-Dec-1999", L"xx-Bad-2003", L"29-Feb-2003"};
    const wchar_t* folders[] = {L"", L"D\\", L"d\\", L"D\\E\\", L"F\\"};
    std::vector<std::wstring> store;
    // Each of the 600 entries pushes two strings, 1200 in all; the reserve keeps their c_str
    // pointers in entries valid.
    store.reserve(3000);
    std::vector<Entry> entries;
    for (int i = 0; i < 600; ++i) {
        store.push_back(std::wstring(folders[random() % 5]) + names[random() % 21] + std::to_wstring(random() % 3));
        const wchar_t* name = store.back().c_str();
        // About one size in four sits just above 2^32, so the 64-bit comparison is exercised.
        store.push_back(std::to_wstring(random() % 4 == 0 ? 4294967296LL + random() % 3 : random() % 5));
        const wchar_t* size = store.back().c_str();
        entries.push_back(Entry{name, size, dates[random() % 5], random() % 2 ? L"10:00:00" : L"09:59:59"});
    }
    TListaUHA list = Catalogue(entries);
    TFolderIndex index;
    index.Build(list);
    // The context pointer is ignored; the type column shows the extension.
    auto typeName = [](void*, std::wstring_view name) { return ExtensionOf(name); };
    for (int style = 0; style < 3; ++style) {
        TArchiveRows rows;
        if (style == 0)
            rows.FillSimple(list);
        else
            rows.FillTree(list, index, style == 1 ? L"" : L"D");
        ASSERT_GT(rows.Count(), 5u);
        for (int column = 0; column < 5; ++column)
            for (bool reverse : {false, true}) {
                bool flags[5] = {};
                flags[column] = reverse;
                // The expected order: a stable sort by ListView1Compare from the current order.
                std::vector<std::size_t> order(rows.Count());
                for (std::size_t i = 0; i < order.size(); ++i)
                    order[i] = i;
                // Stable from the current order, which the previous column's sort left, because
                // Sort keeps ties in the order it finds them.
                std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                    return oracle::ListView1Compare(rows.Key(list, a, typeName, nullptr), rows.Key(list, b, typeName, nullptr),
                                            column, flags) < 0;
                });
                std::vector<std::wstring> expected;
                for (std::size_t i : order)
                    expected.push_back(std::wstring(rows.Caption(list, i)) + L"|" + std::to_wstring(rows.Row(i).id) +
                                       (rows.Row(i).kind == RowKind::Folder ? L"/" : L""));
                rows.Sort(list, column, flags, typeName, nullptr);
                std::vector<std::wstring> actual;
                for (std::size_t i = 0; i < rows.Count(); ++i)
                    actual.push_back(std::wstring(rows.Caption(list, i)) + L"|" + std::to_wstring(rows.Row(i).id) +
                                     (rows.Row(i).kind == RowKind::Folder ? L"/" : L""));
                ASSERT_EQ(actual, expected) << "style " << style << " column " << column << " reverse " << reverse;
            }
    }
}
