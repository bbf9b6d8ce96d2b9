#pragma once

// Reading the selection list file and writing the archiver file list, in the system code page.
#include <string>
#include <vector>

#include "core/SelectionList.h"

// The lines of the selection list file. False, with error set to a message naming the file, when
// it is missing, unreadable or holds no line, or naming the item when a line holds a question mark
// (a character its writer's code page could not hold).
bool ReadSelectionListFile(const std::wstring& path, std::vector<std::wstring>& lines, std::wstring& error);

// Writes the file list lines, CR LF after each, in the system code page. A name the code page
// cannot hold is refused: false, error names it, and nothing is written. False with the system's
// message when the file cannot be written.
bool WriteArchiverFileList(const std::wstring& path, const std::vector<std::wstring>& lines, std::wstring& error);

// BuildSelectionFileList over the real file system.
void BuildSelectionFileList(std::vector<std::wstring>& list, std::wstring& archiveName, std::wstring& folder,
                            bool& hasFolders);

