/*
 * Names, recognises and sweeps the temporary folders used to open archive members, and builds the
 * extraction command and paths for them. A folder is swept only when its marker file lies beside
 * it. ExtractedMemberPath refuses entry names that are rooted, hold a colon, or have empty, "." or
 * ".." parts.
 */
#include "core/OpenMember.h"

#include <set>

#include "core/SelectionList.h"

namespace {

bool IsUpperHexDigit(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F');
}

} // namespace

// Emits eight hex digits, high nibble first, so every name has a fixed length; for example 255
// gives the prefix followed by "000000FF".
std::wstring OpenMemberFolderName(std::uint32_t number) {
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring name = kOpenMemberFolderPrefix;
    for (int shift = 28; shift >= 0; shift -= 4)
        name.push_back(digits[(number >> shift) & 0xF]);
    return name;
}

bool IsOpenMemberFolderName(std::wstring_view name) {
    std::wstring_view prefix = kOpenMemberFolderPrefix;
    // Accepts only the shape OpenMemberFolderName makes: the exact prefix and eight digits, with
    // lower-case hex letters rejected.
    if (name.size() != prefix.size() + 8 || name.substr(0, prefix.size()) != prefix)
        return false;
    for (wchar_t c : name.substr(prefix.size()))
        if (!IsUpperHexDigit(c))
            return false;
    return true;
}

std::wstring OpenMemberMarkerName(std::wstring_view folderName) {
    return std::wstring(folderName) + kOpenMemberMarkerExtension;
}

std::vector<std::wstring> SweepableOpenMemberFolders(const std::vector<TempFolderItem>& items) {
    // Windows compares names in the temporary folder without regard to case; a marker made by us
    // has the case we gave it, so an exact match is enough and stays on the safe side.
    std::set<std::wstring> markers;
    // The first pass takes every non-folder name as a possible marker. A folder with a well-formed
    // name but no marker beside it is left out.
    for (const TempFolderItem& item : items)
        if (!item.folder)
            markers.insert(item.name);
    std::vector<std::wstring> folders;
    for (const TempFolderItem& item : items)
        if (item.folder && IsOpenMemberFolderName(item.name) && markers.count(OpenMemberMarkerName(item.name)))
            folders.push_back(item.name);
    return folders;
}

std::wstring MemberEntryName(std::wstring_view folder, std::wstring_view name) {
    std::wstring entry(folder);
    if (!entry.empty() && entry.back() != L'\\')
        entry.push_back(L'\\');
    entry.append(name);
    return entry;
}

std::wstring OpenMemberListLine(std::wstring_view entryName) {
    return FileListFileLine(entryName);
}

std::optional<ArchiverCommand> OpenMemberCommand(const std::wstring& archive, const std::wstring& folder,
                                                 const std::wstring& listFile, bool hasPassword,
                                                 const std::wstring& password) {
    // A list file name the archiver cannot take quoted yields no command at all.
    if (!CanQuoteForArchiver(listFile))
        return std::nullopt;
    std::optional<ArchiverCommand> command = ExtractCommand(L"", folder, archive, hasPassword, password);
    if (!command)
        return std::nullopt;
    // The display text gets the quoted name while words keeps it unquoted, both after "@".
    command->text += L" @" + QuoteForArchiver(listFile);
    command->words.push_back(L"@" + listFile);
    return command;
}

std::wstring ExtractedMemberPath(std::wstring_view folder, std::wstring_view entryName) {
    if (entryName.empty() || entryName.front() == L'\\' || entryName.find(L':') != std::wstring_view::npos)
        return L"";
    std::size_t start = 0;
    // Checks each backslash-separated part. The <= bound lets a trailing backslash make a final
    // empty part, so "a\" is rejected just like "a\\b", "a\.\b" and "a\..\b".
    while (start <= entryName.size()) {
        std::size_t end = entryName.find(L'\\', start);
        if (end == std::wstring_view::npos)
            end = entryName.size();
        std::wstring_view part = entryName.substr(start, end - start);
        if (part.empty() || part == L"." || part == L"..")
            return L"";
        start = end + 1;
    }
    std::wstring path(folder);
    if (!path.empty() && path.back() != L'\\')
        path.push_back(L'\\');
    return path + std::wstring(entryName);
}
