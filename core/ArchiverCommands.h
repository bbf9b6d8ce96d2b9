#pragma once

// The archiver's command lines, one builder per job. Nothing else in Dravik puts an archiver
// command together.
//
// Every command text begins with a blank (the archiver's own command line then begins with an
// empty program name) and holds every path in double quotes. The archiver reads its arguments by
// the C runtime's rules, so a quoted value may not hold a double quote, and backslashes just
// before a closing quote are doubled; a builder refuses (returns nothing for) a value holding a
// double quote rather than pass a mangled one on.
#include <optional>
#include <string>
#include <vector>

struct ArchiverCommand {
    std::wstring text;               // after the program path; begins with a blank
    std::vector<std::wstring> words; // the arguments the archiver receives, in order
};

// A value the archiver can receive whole inside double quotes (no double quote in it).
bool CanQuoteForArchiver(const std::wstring& value);
// "value", with the backslashes before the closing quote doubled.
std::wstring QuoteForArchiver(const std::wstring& value);
// What to tell a user whose password holds a double quote.
inline constexpr wchar_t kPasswordWithQuoteMessage[] =
    L"A password cannot contain a double quote (\"), since the archiver could not receive it. Please type "
    L"another one.";
// -pw"password"; nothing when the password holds a double quote.
std::optional<std::wstring> PasswordSwitch(const std::wstring& password);

// For a direct start: the program in double quotes followed by the command text.
std::wstring FullCommandLine(const std::wstring& program, const ArchiverCommand& command);

// Detailed listing: l -d2 [-pw"password"] -y "archive". An empty password gives no switch.
std::optional<ArchiverCommand> ListCommand(const std::wstring& archive, const std::wstring& password);

// The option part of an add (or move) command, as the compression dialog builds it.
struct AddOptions {
    bool move = false;         // m instead of a
    bool subfolders = true;    // -r+ / -r-
    bool emptyFolders = false; // -ed+ / -ed-
    int pathMode = 1;          // 0 -p-, 1 -pr, 2 -pf
    int method = 2;            // 0-5: -m0 -m1 -m2 -m3 -mx -mz
    bool multimedia = true;    // -mm+ / -mm-
    bool dictionary = true;    // -md+ -md<size> / -md-
    std::wstring dictionarySize = L"4096";
    std::wstring password; // -pw"password" when not empty
};
// a -r+ -ed- -pr -m2 -mm+ -md+ -md4096 [-pw"password"] (no leading blank); nothing when the
// password holds a double quote.
std::optional<std::wstring> AddOptionsText(const AddOptions& options);

// Add: <options> -y "archive" @"file list". options is the option part as the compression
// dialog holds it (verb first, no leading blank).
std::optional<ArchiverCommand> AddCommand(const std::wstring& options, const std::wstring& archive,
                                          const std::wstring& fileList);

// Extract: <prefix or " x"> -y [-pw"password"] -t"destination" "archive". prefix is the verb and
// buffer part (" x -b1024", " e -b8192"), empty for " x". The destination loses a trailing
// backslash, except a drive root (C:\), which would otherwise name the drive's current folder.
std::optional<ArchiverCommand> ExtractCommand(const std::wstring& prefix, const std::wstring& destination,
                                              const std::wstring& archive, bool hasPassword,
                                              const std::wstring& password);

// Extract only what listFile names (when it is not empty), leaving existing files alone with
// skipExisting: <prefix or " x"> -y|-y- [-pw"password"] -t"destination" "archive" [@"list file"].
// With an empty list file and without skipExisting, the same as ExtractCommand.
std::optional<ArchiverCommand> ExtractSelectionCommand(const std::wstring& prefix, const std::wstring& destination,
                                                       const std::wstring& archive, bool hasPassword,
                                                       const std::wstring& password, const std::wstring& listFile,
                                                       bool skipExisting);

// Delete what the list file names: d -y [-pw"password"] "archive" @"list file". The list file
// is required: the archiver never deletes everything, and neither does an empty selection here.
std::optional<ArchiverCommand> DeleteCommand(const std::wstring& archive, bool hasPassword, const std::wstring& password,
                                             const std::wstring& listFile);

// Test: t [-pw"password"] "archive".
std::optional<ArchiverCommand> TestCommand(const std::wstring& archive, bool hasPassword, const std::wstring& password);

