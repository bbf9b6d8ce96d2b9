#pragma once

// Dravik's settings: string values under HKEY_CURRENT_USER "Software\Dravik", with values an
// installation wrote under HKEY_LOCAL_MACHINE "Software\Dravik" read where the user has none.
// Loading and saving the window's settings, and the recent-archive list of the File menu.
#include <string>

#include "core/Settings.h"

// What the settings and the recent list need from the main window. The main window implements
// it; tests use a fake.
class TSettingsWindow {
public:
    virtual ~TSettingsWindow() = default;

    // The window's bounds in screen pixels as it stands when not maximised or minimised
    // (the restored placement), and its maximised state.
    virtual int Left() const = 0;
    virtual int Top() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool Maximized() const = 0;
    virtual void SetLeft(int left) = 0;
    virtual void SetTop(int top) = 0;
    virtual void SetWidth(int width) = 0;
    virtual void SetHeight(int height) = 0;
    virtual void SetMaximized() = 0;

    // The File menu's recent items "1." to "4." (slot 1 to 4): give one its caption and show it;
    // hide all four (the separator above them stays).
    virtual void ShowRecentItem(int slot, const std::wstring& caption) = 0;
    virtual void HideRecentItems() = 0;

    // What opening a recent archive does: close the open archive, open one by path.
    virtual void ToolButton5Click() = 0;
    virtual void OpenFileUHA(const std::wstring& path) = 0;
};

// One value per call, each opening and closing the key. Missing value: empty text. A value that
// is not text counts as missing. Nothing is reported when the key cannot be opened.
std::wstring ReadSetting(const std::wstring& name);
// False when the key cannot be opened or the value not written.
bool WriteSetting(const std::wstring& name, const std::wstring& text);

// Last step of the main window's creation: preview style (SimpleView), size, position, maximised
// state, RecentCount and the recent items. A value that does not convert is shown in the general
// error box and the rest is skipped.
void LoadSettings(TSettingsWindow& window);
// At the main window's close: the preview style, then the maximised state, or the bounds.
void SaveSettings(TSettingsWindow& window);

// After an archive was opened that is not yet in the list (IsRecentArchive).
void AddRecentArchive(TSettingsWindow& window, const std::wstring& path);
// Whether the path equals, exactly and with regard to case, one of "Recent1" to "Recent4".
bool IsRecentArchive(const std::wstring& path);
// The click on recent item slot (1 to 4): closes an open archive, then opens the path the slot
// holds at this moment.
void N11Click(TSettingsWindow& window, int slot);
// "Clean Recent List".
void CleanRecentList1Click(TSettingsWindow& window);

// The compression dialog's saved default: the option line in "CommandLine" and the password in
// "CommandLinePassword", protected for the current user (DPAPI); an empty password removes it.
// A password switch in the option line is never stored. Loading gives an empty password when the
// option line is empty (no default saved) or the protected value cannot be opened.
void SaveDefaultCommandLine(const SavedCommandLine& saved);
SavedCommandLine LoadDefaultCommandLine();
