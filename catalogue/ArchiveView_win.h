#pragma once

// The archive list (ListView1) as an owner-data list view: its rows live in ArchiveRows, built
// from the catalogue through a folder index, and the list asks for the texts and icons of the
// rows it paints. Icons and type names come from the extension cache.
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/ArchiveView.h"
#include "catalogue/ListaUHA.h"
#include "catalogue/ArchiveViewState.h"
#include "ui/Controls_win.h"

// The catalogue of the open archive.
extern TListaUHA CurrentUHAList;
// The rows ListView1 shows, and the index of CurrentUHAList's folders.
extern TArchiveRows ArchiveRows;
extern TFolderIndex ArchiveFolders;

// Rebuilds the folder index after CurrentUHAList changed.
void IndexCatalogue(const TListaUHA& list);
// Empties the rows and the index (the catalogue was cleared).
void ClearArchiveView(HWND listView);
// The catalogue made and empty, no rows, no index and the view state as a run starts (tests run
// many cases in one process).
void ResetCatalogue();

// The shell information cached for an extension (upper-cased here); false when it is not cached.
bool FindCachedFileInfo(const std::wstring& extension, TIconCacheEntry& info);
// The cache entry for a file name's extension, asking the shell once per extension per run.
const TIconCacheEntry& CachedFileInfo(std::wstring_view name);
// Icon and type name of a folder item (those of the temporary folder).
const TIconCacheEntry& FolderShellInfo();

// The date column's text: short date, then long time unless it is midnight; the listing's own
// words when they are not a date.
std::wstring ListingDateText(std::wstring_view date, std::wstring_view time);

// Tree style: the items of one folder (no leading backslash, "" for the root), sorted by Name.
void FillTreeView(const TListaUHA& list, const std::wstring& folder, HWND listView);
// Simple style: every entry, sorted by Path.
void FillSimpleView(const TListaUHA& list, HWND listView);
// "Items : n" in the status bar's second panel.
void ShowItemCount(const ui::StatusBar& statusBar, long long count);
// Sorts by a column clicked in the header, with the arrows and flags of the sort state.
void SortArchiveList(HWND listView, int column);
// Select All and Deselect All. Over a large list every row counts as selected in our own state
// (drawn so by the list's custom draw) rather than row by row in the list view, which walks
// every row; the first change the user makes to the selection hands it back to the list view.
void SelectAllArchiveRows(HWND listView);
void DeselectAllArchiveRows(HWND listView);
// The selected rows in order, and their number; -1 when none is selected.
std::vector<std::size_t> SelectedArchiveRows(HWND listView);
std::size_t SelectedArchiveRowCount(HWND listView);
int FirstSelectedArchiveRow(HWND listView);
// The list's notifications (texts and icons of the rows, column clicks); true when handled.
bool ArchiveListNotify(HWND listView, NMHDR* header, LRESULT& result);
// The header arrows: none, except `arrow` on `column`.
void SetHeaderArrow(HWND listView, int column, HeaderArrow arrow);
// The image a column header shows (-1 for none).
int HeaderImage(HWND listView, int column);
