/*
 * Turns the archive view's selected rows into catalogue entry indexes, archiver list lines and the
 * destination paths that already exist. SelectedEntriesOfRows yields the TSelectedEntry names that
 * EntriesToExtract and SelectionArchiverLines consume. ExistingTargets takes EntriesToExtract's
 * indexes and asks the probe about paths built as ExtractedPath builds them. Names are compared
 * after ASCII upper-casing.
 */
#include "catalogue/ExtractSelection.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "base/AsciiCase.h"
#include "core/SelectionList.h"

namespace {
// Adds one backslash only when folder has none at its end and name is not empty: ("A", "b") and
// ("A\", "b") both give "A\b", and ("", "b") gives "b".
std::wstring Joined(std::wstring_view folder, std::wstring_view name) {
    std::wstring path(folder);
    if (!path.empty() && path.back() != L'\\' && !name.empty())
        path += L'\\';
    path += name;
    return path;
}

std::wstring WithoutTrailingBackslash(std::wstring_view name) {
    while (!name.empty() && name.back() == L'\\')
        name.remove_suffix(1);
    return std::wstring(name);
}
} // namespace

std::vector<TSelectedEntry> SelectedEntriesOfRows(const TArchiveRows& rows, const TListaUHA& list,
                                                  std::wstring_view folder, const std::vector<std::size_t>& selected) {
    std::vector<TSelectedEntry> entries;
    for (std::size_t i : selected) {
        // Row indexes past the end add nothing.
        if (i >= rows.Count())
            continue;
        const TViewRow& row = rows.Row(i);
        if (row.kind == RowKind::File)
            entries.push_back({Joined(list.Path(row.id), list.Name(row.id)), false});
        else if (row.kind == RowKind::Folder)
            entries.push_back({Joined(WithoutTrailingBackslash(folder), rows.Caption(list, i)), true});
    }
    return entries;
}

std::vector<std::size_t> EntriesToExtract(const TListaUHA& list, const std::vector<TSelectedEntry>& selection) {
    std::vector<std::size_t> entries;
    // An empty selection stands for every entry, as indexes 0 to Count-1.
    if (selection.empty()) {
        entries.resize(list.Count());
        for (std::size_t i = 0; i < entries.size(); ++i)
            entries[i] = i;
        return entries;
    }
    std::unordered_set<std::wstring> files;
    std::vector<std::wstring> folders; // folded, with a trailing backslash
    for (const TSelectedEntry& item : selection) {
        // Folding and dropping trailing backslashes make "docs\" and "DOCS" name the same thing; a
        // name that ends up empty is ignored.
        std::wstring name = base::AsciiUpper(WithoutTrailingBackslash(item.name));
        if (name.empty())
            continue;
        if (item.folder)
            folders.push_back(name + L'\\');
        else
            files.insert(std::move(name));
    }
    // A catalogue folder is below a selected folder or not: decided once per folder.
    std::vector<signed char> folderSelected(list.FolderCount(), -1);
    for (std::size_t i = 0; i < list.Count(); ++i) {
        std::uint32_t folder = list.FolderIndex(i);
        signed char& below = folderSelected[folder];
        if (below < 0) {
            std::wstring path = base::AsciiUpper(list.Folder(folder));
            // Ensures a trailing backslash so the prefix test compares whole folder names: "A\B\"
            // starts with a selected "A\".
            if (!path.empty() && path.back() != L'\\')
                path += L'\\';
            below = std::any_of(folders.begin(), folders.end(), [&](const std::wstring& selected) {
                return path.compare(0, selected.size(), selected) == 0;
            });
        }
        // Checking files.empty first avoids building and folding the full name when only folders
        // were selected.
        if (below || (!files.empty() && files.count(base::AsciiUpper(Joined(list.Path(i), list.Name(i))))))
            entries.push_back(i);
    }
    return entries;
}

std::vector<std::wstring> SelectionArchiverLines(const std::vector<TSelectedEntry>& selection, bool foldersBare) {
    std::vector<std::wstring> lines;
    std::unordered_set<std::wstring> seen;
    for (const TSelectedEntry& item : selection) {
        std::wstring name = WithoutTrailingBackslash(item.name);
        if (name.empty())
            continue;
        std::wstring line = item.folder && !foldersBare ? FileListFolderLine(name) : FileListFileLine(name);
        // Duplicates are found on the folded line, so "a.txt" and "A.TXT" give one line and the
        // first spelling is kept.
        if (seen.insert(base::AsciiUpper(line)).second)
            lines.push_back(std::move(line));
    }
    std::sort(lines.begin(), lines.end(),
              [](const std::wstring& a, const std::wstring& b) { return FileListLineLess(a, b); });
    return lines;
}

std::wstring ExtractedPath(std::wstring_view destination, const TListaUHA& list, std::size_t index,
                           bool withPathnames) {
    std::wstring relative = withPathnames ? Joined(list.Path(index), list.Name(index)) : std::wstring(list.Name(index));
    return Joined(destination, relative);
}

std::vector<std::wstring> ExistingTargets(const TListaUHA& list, const std::vector<std::size_t>& entries,
                                          std::wstring_view destination, bool withPathnames,
                                          const TDestinationProbe& probe) {
    std::vector<std::wstring> existing;
    // When the destination folder itself is missing nothing there can be replaced, so no file is
    // probed.
    if (entries.empty() || destination.empty() || !probe.folderExists(std::wstring(destination)))
        return existing;
    // Remembers per catalogue folder whether destination\folder exists, so that probe runs once
    // per folder.
    std::unordered_map<std::uint32_t, bool> folderThere;
    std::unordered_set<std::wstring> seen;
    for (std::size_t index : entries) {
        // Root entries, and every entry when path names are not kept, go straight to the file
        // check.
        if (withPathnames && !list.Path(index).empty()) {
            std::uint32_t folder = list.FolderIndex(index);
            auto known = folderThere.find(folder);
            if (known == folderThere.end())
                known = folderThere
                            .emplace(folder, probe.folderExists(Joined(destination, WithoutTrailingBackslash(
                                                                                         list.Folder(folder)))))
                            .first;
            if (!known->second)
                continue;
        }
        std::wstring relative =
            withPathnames ? Joined(list.Path(index), list.Name(index)) : std::wstring(list.Name(index));
        // The file probe runs for each entry, but a relative path is listed once whatever its
        // letter case.
        if (probe.fileExists(Joined(destination, relative)) && seen.insert(base::AsciiUpper(relative)).second)
            existing.push_back(std::move(relative));
    }
    return existing;
}
