#pragma once

// Opening one member of the open archive: the archiver extracts that entry alone into a private
// folder of its own under the temporary folder, and the shell opens the file there.
//
// Each opened member gets its own folder ("Dravik-" and eight hexadecimal digits), so a member
// opened twice, or two members of one name from two archives, never meet, and one held open by an
// editor keeps only its own folder alive. Beside each folder lies its marker, the same name with
// ".open": the start-up sweep removes only folders that have one, so nothing Dravik did not make
// is touched; the run that made a folder keeps the marker open, so another Dravik leaves it alone.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ArchiverCommands.h"

inline constexpr wchar_t kOpenMemberFolderPrefix[] = L"Dravik-";
inline constexpr wchar_t kOpenMemberMarkerExtension[] = L".open";

// "Dravik-" and the number as eight upper-case hexadecimal digits.
std::wstring OpenMemberFolderName(std::uint32_t number);
// A name OpenMemberFolderName makes (exactly; letter case of the digits as made).
bool IsOpenMemberFolderName(std::wstring_view name);
// The marker's name beside the folder of that name.
std::wstring OpenMemberMarkerName(std::wstring_view folderName);

// The folders the start-up sweep may remove, given the names in the temporary folder: those named
// as OpenMemberFolderName makes them, being folders, whose marker file is there too.
struct TempFolderItem {
    std::wstring name;
    bool folder = false;
};
std::vector<std::wstring> SweepableOpenMemberFolders(const std::vector<TempFolderItem>& items);

// The entry's name as the archiver lists it: its folder (with a trailing backslash, or empty) and
// its name.
std::wstring MemberEntryName(std::wstring_view folder, std::wstring_view name);
// The one line of the selector list file that names the entry.
std::wstring OpenMemberListLine(std::wstring_view entryName);

// x -y [-pw"password"] -t"folder" "archive" @"list file"; nothing when a value holds a double
// quote.
std::optional<ArchiverCommand> OpenMemberCommand(const std::wstring& archive, const std::wstring& folder,
                                                 const std::wstring& listFile, bool hasPassword,
                                                 const std::wstring& password);

// Where the extracted member lies: the folder (with or without its backslash) and the entry's
// name, its folders kept as the archiver's x keeps them. Empty for a name that would leave the
// folder (absolute, a drive, "..").
std::wstring ExtractedMemberPath(std::wstring_view folder, std::wstring_view entryName);
