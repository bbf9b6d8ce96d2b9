#pragma once

// Which files the job clean-up and the end-of-run clean-up may delete.
#include <string>
#include <string_view>
#include <vector>

// A leftover work file of the archiver: a name (already known to end in ".$$$") holding "UHA" in
// any letter case.
bool IsArchiverWorkFile(std::wstring_view name);
// A temporary file name of Dravik's and Dravext's: it begins with "xte", in that letter case.
bool HasTempPrefix(std::wstring_view name);
// The selection list file this run read and may delete: the first argument under an adding switch
// ("-AddTo", "-AddToName", "-MailTo", "-MailToName"), when it is a temporary file of the temporary
// folder. arguments excludes the program; firstArgumentFullPath is the first one made absolute;
// tempFolder ends with a backslash. Empty when there is none.
std::wstring SelectionListFileToDelete(const std::vector<std::wstring>& arguments,
                                       std::wstring_view firstArgumentFullPath, std::wstring_view tempFolder);
