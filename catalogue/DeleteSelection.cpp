/*
 * Builds the question asked before deleting archive-view rows, and picks the folder the tree
 * returns to once the archive has been read again. DeleteQuestion only reads the selection and the
 * entry list given to it. NearestRemainingFolder searches the reloaded catalogue's folder table,
 * climbing one parent at a time.
 */
#include "catalogue/DeleteSelection.h"

#include <algorithm>

#include "core/FunzioniGenerali.h"

namespace {
std::wstring WithoutTrailingBackslash(std::wstring_view name) {
    while (!name.empty() && name.back() == L'\\')
        name.remove_suffix(1);
    return std::wstring(name);
}
} // namespace

std::wstring DeleteQuestion(const TListaUHA& list, const std::vector<TSelectedEntry>& selection,
                            const std::vector<std::size_t>& entries) {
    if (selection.empty() || entries.empty())
        return L"";
    // A lone entry that came from a selected folder still gets the folder wording, so a file is
    // named only when no folder was selected.
    bool folders = std::any_of(selection.begin(), selection.end(), [](const TSelectedEntry& e) { return e.folder; });
    if (entries.size() == 1 && !folders) {
        std::wstring name = std::wstring(list.Path(entries[0])) + std::wstring(list.Name(entries[0]));
        return L"Delete " + name + L" from the archive?";
    }
    std::wstring count = std::to_wstring(entries.size()) + (entries.size() == 1 ? L" file" : L" files");
    if (selection.size() == 1)
        return L"Delete the folder " + WithoutTrailingBackslash(selection[0].name) + L" and the " + count +
               L" in it from the archive?";
    return L"Delete " + count + L" from the archive?";
}

std::wstring NearestRemainingFolder(const TListaUHA& list, std::wstring_view folder) {
    std::wstring current = WithoutTrailingBackslash(folder);
    while (!current.empty()) {
        // The trailing backslash keeps "Doc" from matching a folder "Docs\"; once the climb
        // reaches "" it is returned as the root.
        std::wstring prefix = AddBackslash(current);
        for (std::uint32_t i = 0; i < list.FolderCount(); ++i)
            if (list.Folder(i).compare(0, prefix.size(), prefix) == 0)
                return current;
        current = ParentFolder(current);
    }
    return current;
}
