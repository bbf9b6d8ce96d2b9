/*
 * Decides which leftover files the clean-up may delete: archiver work files by "UHA" anywhere in
 * the name in any letter case, temporary names by an exact-case "xte" prefix, and the selection
 * list file named on a two-argument adding command line. SameIgnoringCase compares with towupper,
 * character by character, both for the "UHA" scan and the folder match.
 */
#include "core/JobCleanup.h"

#include "core/FunzioniGenerali.h"

#include <cwctype>

namespace {
bool SameIgnoringCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towupper(a[i]) != std::towupper(b[i]))
            return false;
    return true;
}
} // namespace

bool IsArchiverWorkFile(std::wstring_view name) {
    // Slides a three-character window over the name, so a name shorter than three characters never
    // matches.
    for (size_t i = 0; i + 3 <= name.size(); ++i)
        if (SameIgnoringCase(name.substr(i, 3), L"UHA"))
            return true;
    return false;
}

bool HasTempPrefix(std::wstring_view name) {
    return name.substr(0, 3) == L"xte";
}

std::wstring SelectionListFileToDelete(const std::vector<std::wstring>& arguments,
                                       std::wstring_view firstArgumentFullPath, std::wstring_view tempFolder) {
    // The list file comes first and the switch second, so anything other than exactly two
    // arguments gives no file.
    if (arguments.size() != 2)
        return L"";
    const std::wstring& option = arguments[1];
    if (option != L"-AddTo" && option != L"-AddToName" && option != L"-MailTo" && option != L"-MailToName")
        return L"";
    // Only a file Dravext made: a user's own file named on the command line is never deleted.
    if (tempFolder.empty() || !SameIgnoringCase(FolderPart(firstArgumentFullPath), tempFolder) ||
        !HasTempPrefix(NamePart(firstArgumentFullPath)))
        return L"";
    return std::wstring(firstArgumentFullPath);
}
