#pragma once

// What an extraction writes, from the catalogue: the entries a selection of the archive view
// stands for (a folder for its whole subtree), the archiver file list naming that selection, and
// which of the paths it would write exist already in the destination.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/ArchiveView.h"
#include "catalogue/ListaUHA.h"

// One selected row of the archive view: an entry's full name (Path and Name) or a folder's name
// below the archive's root, '\' between the parts, no trailing backslash.
struct TSelectedEntry {
    std::wstring name;
    bool folder = false;
};

// The selected rows of the archive view as entries: a file row by its entry's full name, a
// folder row (tree style) by the shown folder and its caption; ".." stands for nothing.
// folder: the folder the tree shows (no trailing backslash, "" at the root).
std::vector<TSelectedEntry> SelectedEntriesOfRows(const TArchiveRows& rows, const TListaUHA& list,
                                                  std::wstring_view folder, const std::vector<std::size_t>& selected);

// The catalogue entries to be extracted: every one for an empty selection; otherwise those named
// by a selected file or lying below a selected folder (names compared without regard to ASCII
// letter case, as the archiver matches them). In catalogue order, each once.
std::vector<std::size_t> EntriesToExtract(const TListaUHA& list, const std::vector<TSelectedEntry>& selection);

// The archiver file list for a selection: "name" for a file, and for a folder "folder\*.*" (what
// lies below it) or, with foldersBare, "folder" (the archiver then takes the stored folder too);
// in the order of the add list, without duplicates.
std::vector<std::wstring> SelectionArchiverLines(const std::vector<TSelectedEntry>& selection, bool foldersBare);
// The list an extraction passes: folders as "folder\*.*".
inline std::vector<std::wstring> ExtractionListLines(const std::vector<TSelectedEntry>& selection) {
    return SelectionArchiverLines(selection, false);
}

// Where entry index lands below destination: destination\Path\Name with path names, else
// destination\Name.
std::wstring ExtractedPath(std::wstring_view destination, const TListaUHA& list, std::size_t index,
                           bool withPathnames);

// The file system as the comparison sees it (the Windows half passes the real one).
struct TDestinationProbe {
    std::function<bool(const std::wstring&)> folderExists;
    std::function<bool(const std::wstring&)> fileExists;
};

// The paths below destination that extracting entries would replace, relative to destination, in
// catalogue order and each once. A folder that does not exist is asked about once and its
// entries are not looked at (an extraction into a new folder costs one question).
std::vector<std::wstring> ExistingTargets(const TListaUHA& list, const std::vector<std::size_t>& entries,
                                          std::wstring_view destination, bool withPathnames,
                                          const TDestinationProbe& probe);
