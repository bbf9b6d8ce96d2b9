#pragma once

// The archive view's rules: which items a folder of the archive shows, how two items compare
// for each column, the listing's date and time, and the sort state of the column headers.
// The Windows half (catalogue/ArchiveView_win.h) feeds an owner-data list view from TArchiveRows.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalogue/ListaUHA.h"

// Compares by character code after folding only a to z to upper case: the difference of the
// first differing characters, or of the lengths.
int CompareTextAZ(std::wstring_view a, std::wstring_view b);

// A listing's date and time, "DD-MMM-YYYY HH:MM:SS" (month in any letter case).
struct TListingDateTime {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
    bool Midnight() const { return Hour == 0 && Minute == 0 && Second == 0; }
    // Orders like the date and time itself.
    std::int64_t Key() const;
};
// False when the text is not in that form or names no real date or time of day.
bool ParseListingDateTime(std::wstring_view text, TListingDateTime& value);
// The sort key of a listing's Date and Time words: a row whose date does not parse sorts before
// every valid date (it keeps showing the listing's own text).
constexpr std::int64_t kInvalidDateKey = INT64_MIN;
std::int64_t ListingDateKey(std::wstring_view date, std::wstring_view time);

// What the comparison needs of one item of the list.
struct TViewItemKey {
    bool up = false;              // the ".." item
    bool folder = false;          // a folder item or ".." (size, date and CRC empty)
    std::wstring_view caption;    // the Name column
    std::int64_t size = 0;        // the size as a number, 0 for folder items
    std::int64_t date = 0;        // ListingDateKey
    std::wstring_view crc;        // column 3
    std::wstring_view typeOrPath; // column 4: the type name (tree style) or the Path (simple style)
};

// The header arrows after a sort.
enum class HeaderArrow { None, Up, Down };
struct TSortStep {
    int column = 0;
    bool reverse = false; // the flag the sort runs with
    HeaderArrow arrow = HeaderArrow::Up;
};
// A click on a column header: sort by it with its flag, up arrow when ascending, then toggle.
TSortStep ColumnClickStep(int column, int& sortColumn, bool sortReverse[5]);
// After a fill by `column`: ascending with the up arrow, and the next click on it descends.
TSortStep FillSortStep(int column, int& sortColumn, bool sortReverse[5]);

// The items of one folder of the catalogue in tree style, found without a rescan: built once per
// load, then each folder's subfolders and files are at hand.
//
// A folder is named by its prefix cur (the shown folder with a trailing backslash, "" for the
// root). Entries lie below cur when their Path begins with cur (case-sensitive); each gives its
// first folder name after cur as a folder item, shown once (names compared case-insensitively)
// and written as the first entry in catalogue order writes it; the entries whose Path is cur are
// its files.
class TFolderIndex {
public:
    void Build(const TListaUHA& list);
    void Clear();

    struct Item {
        bool folder = false;
        std::uint32_t id = 0; // a subfolder's place in Subfolders(), or the entry's index
    };
    // The folder's items in catalogue order (each subfolder where it first appears) and the
    // subfolders' names.
    void Items(std::wstring_view folder, std::vector<Item>& items, std::vector<std::wstring>& subfolders) const;

private:
    struct Node {
        std::vector<std::wstring> names;       // subfolders as shown
        std::vector<std::uint32_t> firstEntry; // the entry that made each appear
        std::int64_t folder = -1;              // the catalogue folder whose Path is this prefix
    };
    const Node* Find(std::wstring_view cur) const;

    std::unordered_map<std::wstring, std::uint32_t> nodes_; // prefix -> place in nodeData_
    std::vector<Node> nodeData_;
    std::vector<std::uint32_t> folderStart_; // entries grouped by catalogue folder, in catalogue order
    std::vector<std::uint32_t> folderEntries_;
};

// The rows of the list: what each shows, in the order of the sort rules (folders first, ".." on top).
enum class RowKind : std::uint8_t { Up, Folder, File };
struct TViewRow {
    std::uint32_t id = 0; // entry index (File) or subfolder place (Folder)
    RowKind kind = RowKind::Up;
};

class TArchiveRows {
public:
    // Tree style: "..", then the folder's items in catalogue order.
    void FillTree(const TListaUHA& list, const TFolderIndex& index, std::wstring_view folder);
    // Simple style: "..", then every entry.
    void FillSimple(const TListaUHA& list);
    void Clear();

    bool Simple() const { return simple_; }
    std::size_t Count() const { return rows_.size(); }
    const TViewRow& Row(std::size_t i) const { return rows_[i]; }
    // The caption of row i (the entry's Name, the subfolder's name, or "..").
    std::wstring_view Caption(const TListaUHA& list, std::size_t i) const;
    // Column 4 of a file row in tree style comes from the caller (the shell's type name).
    using TypeNameOf = std::wstring_view (*)(void* context, std::wstring_view name);
    // Sorts every row but ".." (which stays first) by the comparison; stable.
    void Sort(const TListaUHA& list, int sortColumn, const bool sortReverse[5], TypeNameOf typeName = nullptr,
              void* context = nullptr);
    TViewItemKey Key(const TListaUHA& list, std::size_t i, TypeNameOf typeName, void* context) const;

private:
    std::vector<TViewRow> rows_;
    std::vector<std::wstring> subfolders_;
    bool simple_ = false;
};

// A name's extension with its dot (from the last dot), empty when it has none.
std::wstring_view ExtensionOf(std::wstring_view name);
// The titles with an archive open: its file name, " - ", the program's title.
std::wstring OpenArchiveTitle(std::wstring_view archive, std::wstring_view programTitle);
// The address box's line: "NAME.UHA, 3 Files - 12 Kb Packed to 4 Kb Ratio : 33.3% Compression type : ALZ-2".
std::wstring ArchiveSummaryLine(std::wstring_view archive, std::size_t count, std::wstring_view unpacked,
                                std::wstring_view packed, std::wstring_view ratio, std::wstring_view type);
// "Items : n"
std::wstring ItemCountText(long long count);
