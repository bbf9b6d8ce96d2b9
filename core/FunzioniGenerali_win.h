#pragma once

// The Windows half of the general helpers: folders, processes, the shell, mail, and the modal
// boxes. Every box and the mail hand-off go through the modal seam (core/ModalSeam_win.h).
#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "core/FunzioniGenerali.h"
#include "base/TempFileName_win.h"

// The window that owns Dravik's boxes and dialogs (the main window once it exists).
void SetApplicationWindow(HWND window);
HWND ApplicationWindow();
// The window a box or dialog opened now is owned by: the one the user is looking at (the
// innermost modal window, or a box or dialog open over it), else the application window.
HWND BoxOwner();
// The module holding Dravik's dialog templates (the program itself unless set).
void SetResourceModule(HMODULE module);
HMODULE ResourceModule();

// The user's decimal separator, and the text helpers that use it.
wchar_t UserDecimalSeparator();
std::wstring TruncDecimals(double value, int decimals);
std::wstring SizeToText(std::int64_t bytes);

// Names of the subfolders (hidden and system ones too), sorted case-insensitively; empty when the
// folder does not exist or is empty.
std::vector<std::wstring> ListSubfolders(const std::wstring& folder);
// Names of the files with that extension (".$$$" or "$$$"), sorted case-insensitively.
std::vector<std::wstring> ListFilesWithExtension(const std::wstring& folder, const std::wstring& extension);

// Starts commandLine (show state as for ShowWindow, no standard handles) and waits for it to end.
// False when it could not be started.
bool RunAndWait(const std::wstring& title, const std::wstring& commandLine, int showState);
// Starts program directly with commandLine (program quoted first), hidden, its standard output
// written into outputFile (made anew), no input; waits for it to end. False when it could not be
// started; exitCode receives its exit code. environment: a UTF-16 block, or null for ours. A child
// still running after timeLimit milliseconds is ended (and counts as run).
// Starts program hidden, without a window, its standard output into output (an inheritable
// handle) and its input and errors on NUL; the environment block is wide when given.
bool StartHiddenWithOutput(const std::wstring& program, const std::wstring& commandLine, const wchar_t* environment,
                           HANDLE output, PROCESS_INFORMATION& process);
bool RunAndWaitToFile(const std::wstring& program, const std::wstring& commandLine, const std::wstring& outputFile,
                      DWORD* exitCode = nullptr, const wchar_t* environment = nullptr, DWORD timeLimit = INFINITE);

// Makes folder and every missing folder above it. On failure nothing it made is left, and error
// receives the system's code.
bool CreateFolderTree(const std::wstring& folder, DWORD& error);
// Whether a new file can be made in folder: a probe file with a name of its own is made and
// deleted at once. error receives the system's code when it cannot.
bool CanCreateFileIn(const std::wstring& folder, DWORD& error);
// Whether the existing file can be written: not read-only, and opened for writing (and closed,
// nothing written).
bool CanWriteFile(const std::wstring& path, DWORD& error);

// Opens a document, folder, web or "mailto:" address with the shell's default verb; failures are silent.
void ShellOpen(const std::wstring& target, HWND owner = nullptr);

// Hands a mail to the system mail client (Simple MAPI, MAPI32.DLL from the system folder, loaded
// for this call only) with the compose window shown. Returns 0 when handed over; otherwise shows
// "Error sending mail (code)." and returns the code (-1 no library, 1 no entry point or cancelled).
int SendMail(HWND parent, const std::wstring& subject, const std::wstring& body, const std::wstring& attachment,
             const std::wstring& fromName, const std::wstring& fromAddress, const std::wstring& toName,
             const std::wstring& toAddress);
// The same with the library given by its full path, bypassing the seam's answer for the hand-off
// itself (the error box still goes through the seam). For tests of a real load.
int SendMailWithLibrary(const std::wstring& libraryPath, HWND parent, const std::wstring& subject,
                        const std::wstring& body, const std::wstring& attachment, const std::wstring& fromName,
                        const std::wstring& fromAddress, const std::wstring& toName, const std::wstring& toAddress);
// Full path of the system folder's MAPI32.DLL.
std::wstring MailLibraryPath();

// This run's temporary files. Dravik makes every temporary file of its own with NewRunTempFileName
// (or remembers a name derived from one), and deletes it with DeleteRunTempFile as soon as it is
// done with it; DeleteTempFiles (jobs/JobCleanup_win.h) deletes, at the end of the run, whatever
// is still remembered. A name deleted is forgotten: the system may give it to another process.
std::wstring NewRunTempFileName();
void RememberRunTempFile(const std::wstring& path);
// Deletes a remembered file and forgets it; one that cannot be deleted yet (still open) stays
// remembered. A file the run did not make is left alone.
void DeleteRunTempFile(const std::wstring& path);
// The files still remembered; the list is emptied.
std::vector<std::wstring> TakeRunTempFiles();

// The shell's information (system small-icon index, type name, ...) for an existing file or folder;
// all zero when the shell has none.
void GetShellFileInfo(const std::wstring& path, bool largeIcon, bool openIcon, SHFILEINFOW& info);
// The same for an extension (".txt"), through an empty temporary file of that extension.
void GetExtensionShellInfo(const std::wstring& extension, SHFILEINFOW& info);
// Gives the list view the system's small-icon image list.
void UseSystemSmallIcons(HWND listView);

// The shell's folder browser. root may be empty (the desktop). folder: in, the folder to open on
// (ignored unless it exists); out, the chosen folder. True when the user chose one; on cancel
// folder is as after the existence check. Dravik's other windows are disabled while it runs.
bool BrowseForFolder(const std::wstring& title, const std::wstring& root, std::wstring& folder);

// The four standard boxes, captioned with the application title.
bool AskYesNo(const std::wstring& message);
bool ShowErrorBox(const std::wstring& message);
bool ShowInfoBox(const std::wstring& message);
bool AskOkCancel(const std::wstring& message);
// A question with its own buttons (two or three, the last one the cancelling answer), captioned
// with the application title, question icon: the index of the button pressed; the last index when
// the box is closed.
int AskChoice(const std::wstring& message, const std::vector<std::wstring>& buttons);
// The general error box for errors no command caught: error icon, OK, the application title,
// a full stop appended by the rule of WithFullStop.
void ShowApplicationError(const std::wstring& message);
// The general error handler: an exception that reached a window procedure, shown by its message
// (ShowApplicationError's box).
void ShowUncaughtError(std::exception_ptr error);

// A box with a title, a prompt, an edit field holding defaultText, OK and Cancel. The typed text;
// Cancel gives the empty text. A masked field shows a mark for each character (passwords).
std::wstring InputBox(const std::wstring& title, const std::wstring& prompt, const std::wstring& defaultText,
                      bool masked = false);
