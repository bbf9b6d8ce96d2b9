#pragma once

// The two list files around an adding job.
//
// Selection list file (Dravext writes it, the adding switches read it): 8-bit text in the system
// code page, CR LF after every line; every line but the last the full path of a selected file or
// folder, all in one folder; the last line the name of the archive to make.
//
// Archiver file list (the archiver reads it through "@"): 8-bit text in the system code page, CR LF
// after every line, one entry per line, names relative to the job's folder:
//   "a.txt"          a file
//   "Docs\*.*"       a folder
//   !"Music\*.*"     an unselected subfolder of the job's folder, left out
// Both files may instead be UTF-8 after a byte-order mark, when a name does not fit the code page
// (the selection list always may; the file list only for an archiver that takes UTF-8). The
// reading and writing with code-page conversion are in SelectionList_win.h.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

std::wstring FileListFileLine(std::wstring_view name);
std::wstring FileListFolderLine(std::wstring_view name);
std::wstring FileListExcludedFolderLine(std::wstring_view name);
// The file or folder name a file list line stands for (quotes, "!" and "\*.*" taken off).
std::wstring FileListLineName(std::wstring_view line);

// Lines of a selection list file's text, split at CR, LF or CR LF; empty lines are dropped, since
// they name nothing.
std::vector<std::wstring> SelectionListLines(std::wstring_view text);

// What BuildSelectionFileList needs from the file system (the Windows half passes the real one).
struct SelectionFileSystem {
    std::function<bool(const std::wstring&)> isFolder;
    std::function<bool(const std::wstring&)> isFile;
    std::function<std::vector<std::wstring>(const std::wstring&)> listSubfolders; // names, folder with backslash
    // The name in one letter case, for comparisons; the default folds ASCII letters only.
    std::function<std::wstring(std::wstring_view)> foldCase;
};

// Turns the lines of a selection list file into archiver file list lines. list: in, the lines;
// out, the file list lines sorted case-insensitively without duplicates. archiveName := the last
// line. folder := the items' folder (with backslash); unchanged when only the archive line is
// there. hasFolders := an existing folder was listed. Items that exist as neither file nor folder
// give no line; each subfolder of folder that was not listed gives an excluded-folder line.
void BuildSelectionFileList(std::vector<std::wstring>& list, std::wstring& archiveName, std::wstring& folder,
                            bool& hasFolders, const SelectionFileSystem& fileSystem);

// What the user is told when names cannot be carried to the archiver: every one of them, by
// name. shownAsQuestionMarks: the names came with "?" where their writer lost characters.
std::wstring NamesNotCarriedMessage(const std::vector<std::wstring>& names, bool shownAsQuestionMarks);

// Case-insensitive order for file list lines: letters and digits first, so that
// "Docs\*.*" sorts before !"Music\*.*"; lines equal that way are ordered ordinally.
bool FileListLineLess(std::wstring_view a, std::wstring_view b);
