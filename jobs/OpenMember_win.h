#pragma once

// Opening one member of the open archive: extracted alone, through the progress window, into a
// private folder under the temporary folder (one folder per opened member, see core/OpenMember.h),
// then opened through the shell's default verb. Nothing from an archive is started directly.
#include <string>
#include <vector>

// Extracts entryName (as the listing names it) of archive and opens it. Every failure is said in a
// box, and its folder is removed. True when the shell took the file.
bool OpenArchiveMember(const std::wstring& archive, const std::wstring& entryName, bool hasPassword,
                       const std::wstring& password);

// A new private folder (with its trailing backslash) and its marker, remembered by this run;
// empty when none can be made.
std::wstring MakeOpenMemberFolder();
// The folders this run made, as they stand (with backslashes).
std::vector<std::wstring> OpenMemberFolders();
// Removes every folder this run made that nothing holds any more, with its marker. One still in
// use stays, remembered, for a later call.
void RemoveOpenMemberFolders();
// At the end of a run: removes what can go and lets the rest be (their markers released), for the
// next start's sweep.
void ReleaseOpenMemberFolders();
// At start-up: removes the private folders earlier runs left behind (only folders with their
// marker, and only when no running Dravik holds that marker). Returns how many went.
int SweepOpenMemberFolders();

// Opens path with the shell's default verb; false with error set to what the user is told.
bool ShellOpenFile(const std::wstring& path, std::wstring& error);
