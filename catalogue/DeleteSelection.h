#pragma once

// Deleting rows of the archive view: the archiver file list that names them, the one question
// asked before, and the folder the view goes back to once the archive has been read again.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/ExtractSelection.h"
#include "catalogue/ListaUHA.h"

// The archiver file list for a deletion: SelectionArchiverLines with folders bare, so the stored
// folder goes with its subtree.
inline std::vector<std::wstring> DeletionListLines(const std::vector<TSelectedEntry>& selection) {
    return SelectionArchiverLines(selection, true);
}

// The question before a deletion, or nothing when the selection stands for no entry. entries:
// what EntriesToExtract gives for the selection (folders with their whole subtree). One file is
// named; anything else is counted.
std::wstring DeleteQuestion(const TListaUHA& list, const std::vector<TSelectedEntry>& selection,
                            const std::vector<std::size_t>& entries);

// The folder the tree shows after the archive was read again: folder itself while some entry
// still lies below it, else its nearest parent that has one, else the root (""). Paths are
// compared as the tree compares them (letter case counts).
std::wstring NearestRemainingFolder(const TListaUHA& list, std::wstring_view folder);
