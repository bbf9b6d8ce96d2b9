/*
 * Builds and orders the rows of an archive listing. TFolderIndex::Build groups the catalogue's
 * entries by folder and derives a tree of folder nodes keyed by path prefix. Each node lists its
 * child names with the catalogue position where each child first appears. Items merges those
 * children with the node's own files in catalogue order. TArchiveRows turns the result into rows,
 * always headed by an Up row, in tree or flat mode, and Sort reorders the rows after it with keys
 * worked out once. Listing dates are parsed into a number that sorts chronologically.
 */
#include "catalogue/ArchiveView.h"

#include <algorithm>
#include <unordered_set>

#include "core/FunzioniGenerali.h"

namespace {

// Only ASCII a to z are folded; every other character compares by its code.
wchar_t FoldAZ(wchar_t c) {
    return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - (L'a' - L'A')) : c;
}

// Folder names are told apart case-insensitively, Latin-1 letters included.
wchar_t FoldLetter(wchar_t c) {
    // Latin-1 lower-case letters from 0xE0 to 0xFE map to the upper-case forms 0x20 below them.
    // 0xF7 is not a letter and stays as it is.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<wchar_t>(c - 0x20);
    return FoldAZ(c);
}

std::wstring FoldedName(std::wstring_view name) {
    std::wstring folded(name);
    for (wchar_t& c : folded)
        c = FoldLetter(c);
    return folded;
}

bool IsBlank(std::wstring_view text) {
    return TrimView(text).empty();
}

// Needs at + count to lie within text, which callers check first. It builds the decimal value and
// fails on the first non-digit.
bool Digits(std::wstring_view text, std::size_t at, std::size_t count, int& value) {
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            return false;
        value = value * 10 + (text[i] - L'0');
    }
    return true;
}

bool LeapYear(int year) {
    // A century year is a leap year only when it divides by 400.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

} // namespace

int CompareTextAZ(std::wstring_view a, std::wstring_view b) {
    // Returns the difference of the first differing folded characters. When one text is a prefix
    // of the other, the shorter one sorts first.
    std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        int difference = static_cast<int>(FoldAZ(a[i])) - static_cast<int>(FoldAZ(b[i]));
        if (difference != 0)
            return difference;
    }
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

std::int64_t TListingDateTime::Key() const {
    // Packs the fields as pairs of decimal digits, the year leading, so numeric order equals
    // chronological order.
    return ((((static_cast<std::int64_t>(Year) * 100 + Month) * 100 + Day) * 100 + Hour) * 100 + Minute) * 100 + Second;
}

bool ParseListingDateTime(std::wstring_view text, TListingDateTime& value) {
    static const wchar_t kMonths[12][4] = {L"JAN", L"FEB", L"MAR", L"APR", L"MAY", L"JUN",
                                           L"JUL", L"AUG", L"SEP", L"OCT", L"NOV", L"DEC"};
    // Accepts only the 20-character layout DD-MMM-YYYY HH:MM:SS; the separators are checked before
    // any digit is read.
    if (text.size() != 20 || text[2] != L'-' || text[6] != L'-' || text[11] != L' ' || text[14] != L':' ||
        text[17] != L':')
        return false;
    TListingDateTime parsed;
    if (!Digits(text, 0, 2, parsed.Day) || !Digits(text, 7, 4, parsed.Year) || !Digits(text, 12, 2, parsed.Hour) ||
        !Digits(text, 15, 2, parsed.Minute) || !Digits(text, 18, 2, parsed.Second))
        return false;
    // The month abbreviation is matched case-insensitively. With no match Month stays 0, which the
    // check below rejects.
    wchar_t month[3] = {FoldAZ(text[3]), FoldAZ(text[4]), FoldAZ(text[5])};
    for (int m = 0; m < 12 && parsed.Month == 0; ++m)
        if (month[0] == kMonths[m][0] && month[1] == kMonths[m][1] && month[2] == kMonths[m][2])
            parsed.Month = m + 1;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (parsed.Month == 0 || parsed.Year < 1 || parsed.Day < 1)
        return false;
    // February gets 29 days in leap years. A day beyond the month's length, or an hour, minute or
    // second out of range, fails.
    int days = kDays[parsed.Month - 1] + (parsed.Month == 2 && LeapYear(parsed.Year) ? 1 : 0);
    if (parsed.Day > days || parsed.Hour > 23 || parsed.Minute > 59 || parsed.Second > 59)
        return false;
    // value is written only on success, so a failed parse leaves the caller's value as it was.
    value = parsed;
    return true;
}

std::int64_t ListingDateKey(std::wstring_view date, std::wstring_view time) {
    wchar_t text[20];
    // The date must be 11 characters and the time 8; they are joined with a space into the
    // 20-character form. Any failure gives kInvalidDateKey.
    if (date.size() != 11 || time.size() != 8)
        return kInvalidDateKey;
    std::copy(date.begin(), date.end(), text);
    text[11] = L' ';
    std::copy(time.begin(), time.end(), text + 12);
    TListingDateTime value;
    return ParseListingDateTime(std::wstring_view(text, 20), value) ? value.Key() : kInvalidDateKey;
}

// column must lie in 0 to 4. The step uses the column's current reverse flag and then flips it, so
// repeated clicks alternate between ascending and descending.
TSortStep ColumnClickStep(int column, int& sortColumn, bool sortReverse[5]) {
    TSortStep step;
    step.column = column;
    sortColumn = column;
    step.reverse = sortReverse[column];
    step.arrow = step.reverse ? HeaderArrow::Down : HeaderArrow::Up;
    sortReverse[column] = !sortReverse[column];
    return step;
}

// Always returns an ascending step and leaves the column's flag set. A ColumnClickStep on the same
// column right after it therefore sorts in reverse.
TSortStep FillSortStep(int column, int& sortColumn, bool sortReverse[5]) {
    sortColumn = column;
    sortReverse[column] = false;
    TSortStep step{column, false, HeaderArrow::Up};
    sortReverse[column] = true;
    return step;
}

void TFolderIndex::Clear() {
    nodes_.clear();
    nodeData_.clear();
    // shrink_to_fit gives back the memory of a large earlier catalogue instead of keeping its
    // capacity.
    nodeData_.shrink_to_fit();
    folderStart_.clear();
    folderStart_.shrink_to_fit();
    folderEntries_.clear();
    folderEntries_.shrink_to_fit();
}

void TFolderIndex::Build(const TListaUHA& list) {
    // Clearing first lets Build run again on a new catalogue.
    Clear();
    std::size_t folders = list.FolderCount();
    std::size_t count = list.Count();
    // Entries grouped by folder, each group in catalogue order.
    folderStart_.assign(folders + 1, 0);
    // Counts go one slot late so that the running sum below turns them into start offsets: folder
    // f owns folderEntries_[folderStart_[f]] up to folderStart_[f + 1]. For folder indexes 1, 0, 1
    // over two folders, the counts give 0, 1, 2, the sums 0, 1, 3, and folderEntries_ ends as 1,
    // 0, 2.
    for (std::size_t i = 0; i < count; ++i)
        ++folderStart_[list.FolderIndex(i) + 1];
    for (std::size_t f = 0; f < folders; ++f)
        folderStart_[f + 1] += folderStart_[f];
    folderEntries_.resize(count);
    {
        // next holds each folder's write position. Placing entries in ascending i keeps every
        // group in catalogue order.
        std::vector<std::uint32_t> next(folderStart_.begin(), folderStart_.end() - 1);
        for (std::size_t i = 0; i < count; ++i)
            folderEntries_[next[list.FolderIndex(i)]++] = static_cast<std::uint32_t>(i);
    }
    // Folders in the order their first entry appears: a subfolder is shown where its first entry is.
    std::vector<std::uint32_t> order;
    // Folders with no entries are left out of the tree walk.
    for (std::size_t f = 0; f < folders; ++f)
        if (folderStart_[f] != folderStart_[f + 1])
            order.push_back(static_cast<std::uint32_t>(f));
    // Each group is in catalogue order, so its first element is the folder's earliest entry.
    std::sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
        return folderEntries_[folderStart_[a]] < folderEntries_[folderStart_[b]];
    });

    std::vector<std::unordered_set<std::wstring>> shown;
    // Returns the node id for a path prefix and creates the node, with its set of shown names, on
    // first use. nodeData_ and shown grow together, so one id indexes both.
    auto node = [&](std::wstring_view prefix) -> std::uint32_t {
        auto found = nodes_.find(std::wstring(prefix));
        if (found != nodes_.end())
            return found->second;
        auto id = static_cast<std::uint32_t>(nodeData_.size());
        nodeData_.emplace_back();
        shown.emplace_back();
        nodes_.emplace(std::wstring(prefix), id);
        return id;
    };
    // The root, keyed by the empty prefix, is made first and gets id 0.
    node(L"");
    std::wstring path;
    for (std::uint32_t f : order) {
        std::uint32_t first = folderEntries_[folderStart_[f]];
        const std::wstring& folder = list.Folder(f);
        // Only a Path ending in a backslash (or the root) can equal a shown folder's prefix.
        if (folder.empty() || folder.back() == L'\\')
            nodeData_[node(folder)].folder = f;
        path = AddBackslash(folder);
        for (std::size_t start = 0; start < path.size();) {
            std::size_t end = path.find(L'\\', start);
            std::wstring_view sub(path.data() + start, end - start);
            if (!IsBlank(sub)) {
                std::uint32_t parent = node(std::wstring_view(path.data(), start));
                // Names are compared folded, so a child that differs only in case is not added
                // twice, and the earliest folder's spelling and first entry are kept. Folders are
                // visited in order of their first entry, so each node's firstEntry list rises,
                // which Items relies on.
                if (shown[parent].insert(FoldedName(sub)).second) {
                    nodeData_[parent].names.emplace_back(sub);
                    nodeData_[parent].firstEntry.push_back(first);
                }
            }
            start = end + 1;
        }
    }
}

// Lookup uses the exact prefix text, case included, as Build stored it.
const TFolderIndex::Node* TFolderIndex::Find(std::wstring_view cur) const {
    auto found = nodes_.find(std::wstring(cur));
    return found == nodes_.end() ? nullptr : &nodeData_[found->second];
}

void TFolderIndex::Items(std::wstring_view folder, std::vector<Item>& items,
                         std::vector<std::wstring>& subfolders) const {
    items.clear();
    subfolders.clear();
    std::wstring cur = AddBackslash(folder);
    // A blank folder means the root, whose key is the empty prefix.
    const Node* node = Find(IsBlank(cur) ? std::wstring_view() : std::wstring_view(cur));
    if (!node)
        return;
    subfolders = node->names;
    const std::uint32_t* files = nullptr;
    std::size_t fileCount = 0;
    // A node that only stands for a prefix of deeper folders has a negative folder and no files of
    // its own.
    if (node->folder >= 0) {
        files = folderEntries_.data() + folderStart_[static_cast<std::size_t>(node->folder)];
        fileCount = folderStart_[static_cast<std::size_t>(node->folder) + 1] -
                    folderStart_[static_cast<std::size_t>(node->folder)];
    }
    items.reserve(subfolders.size() + fileCount);
    std::size_t s = 0, e = 0;
    // Merges subfolders and files by catalogue position: a subfolder goes before the first file
    // that comes later than its first entry. Subfolder items carry an index into subfolders; file
    // items carry a catalogue index.
    while (s < subfolders.size() || e < fileCount) {
        if (e == fileCount || (s < subfolders.size() && node->firstEntry[s] < files[e]))
            items.push_back(Item{true, static_cast<std::uint32_t>(s++)});
        else
            items.push_back(Item{false, files[e++]});
    }
}

void TArchiveRows::Clear() {
    rows_.clear();
    rows_.shrink_to_fit();
    subfolders_.clear();
    simple_ = false;
}

void TArchiveRows::FillTree(const TListaUHA&, const TFolderIndex& index, std::wstring_view folder) {
    simple_ = false;
    std::vector<TFolderIndex::Item> items;
    index.Items(folder, items, subfolders_);
    rows_.clear();
    rows_.reserve(items.size() + 1);
    // Row 0 is always the Up row, and Sort leaves it in place.
    rows_.push_back(TViewRow{0, RowKind::Up});
    for (const TFolderIndex::Item& item : items)
        rows_.push_back(TViewRow{item.id, item.folder ? RowKind::Folder : RowKind::File});
    // Stops a much larger earlier listing from keeping its memory, while the margin avoids
    // reallocating for small changes.
    if (rows_.capacity() > rows_.size() * 2 + 64)
        rows_.shrink_to_fit();
}

void TArchiveRows::FillSimple(const TListaUHA& list) {
    simple_ = true;
    subfolders_.clear();
    rows_.clear();
    rows_.reserve(list.Count() + 1);
    rows_.push_back(TViewRow{0, RowKind::Up});
    // The flat view lists every catalogue entry as a file, with no folder rows.
    for (std::size_t i = 0; i < list.Count(); ++i)
        rows_.push_back(TViewRow{static_cast<std::uint32_t>(i), RowKind::File});
}

std::wstring_view TArchiveRows::Caption(const TListaUHA& list, std::size_t i) const {
    const TViewRow& row = rows_[i];
    switch (row.kind) {
        case RowKind::Up:
            return L"..";
        case RowKind::Folder:
            // A folder row's id indexes subfolders_ from the last FillTree; a file row's id is a
            // catalogue index.
            return subfolders_[row.id];
        default:
            return list.Name(row.id);
    }
}

TViewItemKey TArchiveRows::Key(const TListaUHA& list, std::size_t i, TypeNameOf typeName, void* context) const {
    TViewItemKey key;
    const TViewRow& row = rows_[i];
    key.up = row.kind == RowKind::Up;
    key.folder = row.kind != RowKind::File;
    key.caption = Caption(list, i);
    // Up and folder rows carry only the caption and flags; size, date, CRC and type keep their
    // defaults.
    if (row.kind != RowKind::File)
        return key;
    key.size = list.Size(row.id);
    key.date = ListingDateKey(list.Date(row.id), list.Time(row.id));
    key.crc = list.CRC(row.id);
    // The fifth column holds the stored path in the flat view and the callback's type name in the
    // tree view.
    if (simple_)
        key.typeOrPath = list.Path(row.id);
    else if (typeName)
        key.typeOrPath = typeName(context, key.caption);
    return key;
}

namespace {

// The first characters, folded as CompareTextAZ folds them, packed so that two different
// prefixes order as the whole texts do; equal prefixes leave the decision to the whole texts.
// Narrow: eight characters of 8 bits (when every text of the sort allows it); else four of 16.
std::uint64_t TextPrefix(std::wstring_view text, bool narrow) {
    // Shorter texts are padded with zeros, so "AB" packs below "ABC", as CompareTextAZ orders
    // them; in the narrow form "ab" packs as 0x4142000000000000. A character at 0xFFFF fills its
    // slot and zeroes the rest, leaving the tie to the full comparison.
    std::uint64_t prefix = 0;
    bool saturated = false;
    const std::size_t count = narrow ? 8 : 4;
    const int bits = narrow ? 8 : 16;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t c = 0;
        if (i < text.size() && !saturated) {
            c = static_cast<std::uint64_t>(FoldAZ(text[i]));
            if (c >= 0xFFFF) {
                c = 0xFFFF;
                saturated = true;
            }
        }
        prefix = (prefix << bits) | c;
    }
    return prefix;
}

bool NarrowPrefix(std::wstring_view text) {
    // Only the characters that the narrow form packs need to fit in 8 bits.
    std::size_t count = text.size() < 8 ? text.size() : 8;
    for (std::size_t i = 0; i < count; ++i)
        if (static_cast<std::uint64_t>(FoldAZ(text[i])) > 0xFF)
            return false;
    return true;
}

std::uint64_t NumberOrder(std::int64_t value) {
    // Flipping the sign bit maps signed order onto unsigned order: -1 becomes 0x7FFFFFFFFFFFFFFF
    // and 0 becomes 0x8000000000000000.
    return static_cast<std::uint64_t>(value) ^ (std::uint64_t(1) << 63);
}

} // namespace

void TArchiveRows::Sort(const TListaUHA& list, int sortColumn, const bool sortReverse[5], TypeNameOf typeName,
                        void* context) {
    // With the Up row and at most one other there is nothing to order, and a column outside 0 to 4
    // leaves the rows as they are.
    if (rows_.size() < 3 || sortColumn < 0 || sortColumn > 4)
        return;
    // What the column compares, worked out once per row: a number (size, date, or the text's
    // first characters) that decides most comparisons, and the text for the rest. The order is
    // ListView1Compare's, folder rule and reverse flag included.
    struct SortKey {
        std::uint64_t order;
        std::wstring_view text;
        TViewRow row;
        bool folder;
    };
    std::vector<SortKey> keys;
    keys.reserve(rows_.size() - 1);
    bool narrow = true;
    // Starting at 1 keeps the Up row out of the sort.
    for (std::size_t i = 1; i < rows_.size(); ++i) {
        const TViewRow& row = rows_[i];
        SortKey key{0, {}, row, row.kind != RowKind::File};
        if (sortColumn == 1) {
            // In the size column, folders count as size 0 and mix with the files.
            key.order = NumberOrder(key.folder ? 0 : list.Size(row.id));
        } else if (sortColumn == 2 && !key.folder) {
            key.order = NumberOrder(ListingDateKey(list.Date(row.id), list.Time(row.id)));
        } else {
            if (key.folder || sortColumn == 0)
                key.text = Caption(list, i);
            else if (sortColumn == 3)
                key.text = list.CRC(row.id);
            else if (simple_)
                key.text = list.Path(row.id);
            else if (typeName)
                key.text = typeName(context, list.Name(row.id));
            // Every key must be packed at the same width for prefixes to compare, so narrow is
            // settled over all texts before any prefix is packed.
            narrow = narrow && NarrowPrefix(key.text);
        }
        keys.push_back(key);
    }
    // A second pass packs the text prefixes once narrow is final; numbers from the size and date
    // columns stay as computed.
    for (SortKey& key : keys)
        if (sortColumn == 0 || sortColumn > 2 || (sortColumn == 2 && key.folder))
            key.order = TextPrefix(key.text, narrow);
    auto compare = [sortColumn](const SortKey& a, const SortKey& b) {
        // Outside the size column, folders come before files. The reverse flag inverts the whole
        // comparison, folder placement included.
        if (sortColumn != 1 && a.folder != b.folder)
            return a.folder ? -1 : 1;
        if (a.order != b.order)
            return a.order < b.order ? -1 : 1;
        // Only text columns fall back to the full text. Equal sizes or dates compare equal, and
        // stable_sort keeps their previous order.
        bool textual = sortColumn != 1 && (sortColumn != 2 || a.folder);
        return textual ? CompareTextAZ(a.text, b.text) : 0;
    };
    if (sortReverse[sortColumn])
        std::stable_sort(keys.begin(), keys.end(),
                         [&](const SortKey& a, const SortKey& b) { return compare(a, b) > 0; });
    else
        std::stable_sort(keys.begin(), keys.end(),
                         [&](const SortKey& a, const SortKey& b) { return compare(a, b) < 0; });
    // Rows are written back from index 1, after the Up row.
    for (std::size_t i = 0; i < keys.size(); ++i)
        rows_[i + 1] = keys[i].row;
}

std::wstring_view ExtensionOf(std::wstring_view name) {
    // Only a dot after the last backslash or colon starts an extension, and the result keeps the
    // dot: "x.tar.gz" gives ".gz" and "a.b\c" gives nothing.
    std::size_t dot = name.find_last_of(L".\\:");
    if (dot == std::wstring_view::npos || name[dot] != L'.')
        return {};
    return name.substr(dot);
}

std::wstring ItemCountText(long long count) {
    return L"Items : " + std::to_wstring(count);
}

std::wstring OpenArchiveTitle(std::wstring_view archive, std::wstring_view programTitle) {
    return std::wstring(NamePart(archive)) + L" - " + std::wstring(programTitle);
}

std::wstring ArchiveSummaryLine(std::wstring_view archive, std::size_t count, std::wstring_view unpacked,
                                std::wstring_view packed, std::wstring_view ratio, std::wstring_view type) {
    // Joins the archive's name part with the count and the caller's already formatted sizes, ratio
    // and type.
    std::wstring line(NamePart(archive));
    line += L", " + std::to_wstring(count) + L" Files - ";
    line.append(unpacked);
    line += L" Packed to ";
    line.append(packed);
    line += L" Ratio : ";
    line.append(ratio);
    line += L" Compression type : ";
    line.append(type);
    return line;
}
