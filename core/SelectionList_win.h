#pragma once

// Reading the selection list file and writing the archiver file list, in the system code page or,
// where a name needs it and the reader takes it, in UTF-8 after a byte-order mark.
#include <functional>
#include <string>
#include <vector>

#include "core/SelectionList.h"

// The lines of the selection list file, in either form. False, with error set to a message naming
// the file, when it is missing, unreadable or holds no line, or naming every item whose line holds
// a question mark (a character its writer's code page could not hold) or ill-formed UTF-8.
bool ReadSelectionListFile(const std::wstring& path, std::vector<std::wstring>& lines, std::wstring& error);

// Writes the file list lines, CR LF after each: in the system code page, byte for byte as ever,
// when every name fits it; otherwise in UTF-8 after a byte-order mark when archiverTakesUtf8 says
// so (asked only then). Else the names the code page cannot hold are refused: false, error names
// every one, and nothing is written. False with the system's message when the file cannot be
// written.
bool WriteArchiverFileList(const std::wstring& path, const std::vector<std::wstring>& lines, std::wstring& error,
                           const std::function<bool()>& archiverTakesUtf8 = {});

// BuildSelectionFileList over the real file system.
void BuildSelectionFileList(std::vector<std::wstring>& list, std::wstring& archiveName, std::wstring& folder,
                            bool& hasFolders);

