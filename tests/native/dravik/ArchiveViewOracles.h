#pragma once

// Plain, slow references the archive view's fast paths are checked against.
#include <string>
#include <vector>

#include "catalogue/ArchiveView.h"
#include "core/FunzioniGenerali.h"

namespace oracle {

// The sort rule as a comparison of two items. Negative when item1 sorts first. ".." first both
// ways; by Name the folder items before the files; by Size everything mixed as numbers; by Date,
// CRC and column 4 folders first by name; a set reverse flag turns a positive result into -10
// and a negative one into 10.
inline int ListView1Compare(const TViewItemKey& item1, const TViewItemKey& item2, int sortColumn, const bool sortReverse[5]) {
    if (item1.up)
        return -10;
    if (item2.up)
        return 10;
    int result = 0;
    if (sortColumn == 1) {
        result = item1.size > item2.size ? 1 : item1.size == item2.size ? 0 : -1;
    } else if (item1.folder || item2.folder) {
        if (item1.folder && item2.folder)
            result = CompareTextAZ(item1.caption, item2.caption);
        else
            result = item1.folder ? -10 : 10;
    } else {
        switch (sortColumn) {
            case 0:
                result = CompareTextAZ(item1.caption, item2.caption);
                break;
            case 2:
                result = item1.date < item2.date ? -10 : item1.date == item2.date ? 0 : 10;
                break;
            case 3:
                result = CompareTextAZ(item1.crc, item2.crc);
                break;
            default:
                result = CompareTextAZ(item1.typeOrPath, item2.typeOrPath);
                break;
        }
    }
    if (sortColumn >= 0 && sortColumn < 5 && sortReverse[sortColumn])
        result = result > 0 ? -10 : result < 0 ? 10 : 0;
    return result;
}

// Folder names told apart without case, Latin-1 letters included, written out independently.
inline std::wstring FoldedForScan(std::wstring_view name) {
    std::wstring folded(name);
    for (wchar_t& c : folded) {
        if ((c >= L'a' && c <= L'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
            c = static_cast<wchar_t>(c - 0x20);
    }
    return folded;
}

// A folder's items found by one pass over the whole catalogue.
inline std::vector<TFolderIndex::Item> TreeItemsByScan(const TListaUHA& list, std::wstring_view folder,
                                                std::vector<std::wstring>& subfolders) {
    std::vector<TFolderIndex::Item> items;
    subfolders.clear();
    std::wstring cur = AddBackslash(folder);
    bool root = TrimView(cur).empty();
    for (std::size_t i = 0; i < list.Count(); ++i) {
        std::wstring_view path = list.Path(i);
        if (!(path.substr(0, cur.size()) == cur || root))
            continue;
        std::wstring sub = FirstComponentBelow(path, cur);
        if (!TrimView(sub).empty()) {
            bool seen = false;
            for (const std::wstring& name : subfolders)
                seen = seen || FoldedForScan(name) == FoldedForScan(sub);
            if (!seen) {
                items.push_back(TFolderIndex::Item{true, static_cast<std::uint32_t>(subfolders.size())});
                subfolders.push_back(sub);
            }
        }
        if (TrimView(path) == TrimView(cur))
            items.push_back(TFolderIndex::Item{false, static_cast<std::uint32_t>(i)});
    }
    return items;
}

} // namespace oracle
