#pragma once

// The main window's text rules: the typed code that shows the debug panel, the status bar's
// texts and the debug lines.
#include <cstddef>
#include <string>
#include <vector>

// The debug panel's access code; the buffer follows its letters as they are typed.
class TypedCodeBuffer {
public:
    static constexpr wchar_t kCode[] = L"BrixTalm";
    // Takes one typed character; true when the buffer then equals the code.
    bool Type(wchar_t character);
    const std::wstring& Text() const { return buffer_; }

private:
    std::wstring buffer_;
};

// "Items : " and the number.
std::wstring ItemsPanelText(long long count);
// Panel 0 while an archive is read: "Reading the archive ... 412,000 entries".
std::wstring ReadingArchiveText(std::size_t entries);
// Panel 0 with an archive open: its file name, and in tree view "\" and the folder shown.
std::wstring ArchivePanelText(const std::wstring& archivePath, bool simpleView, const std::wstring& archiveFolder);

struct DebugState {
    std::size_t iconCacheCount = 0;
    int arrowUpImage = 0;
    int arrowDownImage = 0;
    std::wstring currentFilePath;
    std::wstring currentOpenUHAFile;
    std::wstring currentUHApath;
    std::wstring fileListTemp;
    std::wstring currentPassword;
    bool hasPassword = false;
};
// The seven lines of the debug panel. The password is never shown: only as many asterisks as
// it has characters, or "(none)".
std::vector<std::wstring> DebugLines(const DebugState& state);

// Which commands can act now; the tool buttons and menu items that run them are enabled exactly
// then, so that none looks usable and does nothing.
struct CommandStates {
    bool addSelected = false; // something selected in the browser, no archive open
    bool extractTo = false;   // Extract To, Verify and Archive Information: an archive open
    bool verify = false;
    bool information = false;
    bool open = false;  // the browser's first selected item is an archive, none open
    bool close = false; // an archive open
};
CommandStates CommandStatesFor(bool archiveOpen, int selectedCount, bool firstSelectedIsArchive);

// The typed text of the folder box as a folder path: a trailing backslash added when missing.
std::wstring TypedFolder(const std::wstring& text);
