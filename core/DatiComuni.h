#pragma once

// Dravik's shared run-time state: process-wide, empty, zero or false until a window sets it.
// The archive view's half (catalogue, icons, sort state) lives with the catalogue; the job's
// redirector is in jobs/Redirect_win.h.
#include <cstdint>
#include <string>

// Dravik's folder followed by "UHARC.EXE".
extern std::wstring UHARCExePath;
// The working folder of every archiver job (last "Add Selected", or the folder of the archive
// closed last); opening an archive leaves it alone.
extern std::wstring CurrentFilePath;
// The archiver file list of the last add command.
extern std::wstring FileListTemp;
// The open archive's full path; empty exactly when no archive is open.
extern std::wstring CurrentOpenUHAFile;
// The folder shown inside the open archive, without leading or trailing backslash.
extern std::wstring currentUHApath;
// The open archive's password, and whether it asked for one.
extern std::wstring CurrentPassword;
extern bool HasPassword;
// The archive the last compression job writes.
extern std::wstring NewUHAFile;
// Archive preview style: true for the flat list, false for the folder tree.
extern bool SimpleView;
// The running job: 0 add, 1 extract, 2 test.
extern std::uint8_t JobKind;
// Recent-archive slots in use (0 to 4).
extern std::uint8_t RecentCount;

// Every value above as a run starts (tests run many cases in one process).
void ResetDatiComuni();
