#pragma once

// The main window: a cool bar with the tool bar and the folder box, the shell file browser,
// the archive list below it (height 0 while no archive is open), the hidden debug panel and
// the status bar; the main menu and the browser's context menu.
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "catalogue/ExtractSelection.h"
#include "core/Settings_win.h"
#include "jobs/JobHost_win.h"
#include "mainwindow/MainWindowRules.h"
#include "ui/Controls_win.h"
#include "ui/FlatMenu_win.h"
#include "ui/ShellComboBox_win.h"
#include "ui/ShellListView_win.h"
#include "ui/TrayIcon_win.h"
#include "ui/Window_win.h"

class TListingRun;

class TFormMain : public ui::Form, public TSettingsWindow, public TJobHost {
public:
    explicit TFormMain(HINSTANCE instance);
    ~TFormMain() override;

    // Makes the window (hidden) and runs FormCreate.
    bool Create();
    // The first showing: centred on the desktop, or maximised when the settings say so.
    void Show();
    // The first showing with an archive to open: the archive's list in the window's place, and
    // the open once the shown window has been served (back to the file browser if it fails).
    void ShowAndOpen(const std::wstring& path);
    // The main window's shortcuts, for the message loop; true when the message was used. An edit
    // control's own editing keys come first (Ctrl+A selects its text).
    bool TranslateShortcut(MSG* message);
    // True once "Exit" ended the run (the close step, and so the saving, skipped).
    bool ExitRequested() const { return exitRequested_; }

    // Components
    ui::Window CoolBar1;
    ui::Window ToolBar1;
    ui::ShellComboBox ShellComboBox1;
    ui::ShellListView ShellListView1;
    ui::Window ListView1;
    ui::Memo MemoDebug;
    ui::StatusBar StatusBar1;
    ui::Timer TimerDebugInfo{1, 500};
    HMENU MainMenu1 = nullptr;
    HMENU PopupMenu1 = nullptr;
    HMENU PopupMenu2 = nullptr;
    ui::FlatMenu XPMenu1;
    ui::TrayIcon TrayIcon1;
    ui::ImageList ImageList2;
    ui::ImageList PopUpMenuImages;
    ui::ImageList barra16;

    // Form events
    void FormCreate();
    void FormShow();
    void FormResize();
    void FormClose();
    void FormDestroy();
    void StatusBar1Resize();
    void TimerDebugInfoEvent();

    // Component events
    void ShellListView1Enter();
    void ShellListView1MouseDown(int x, int y);
    void ShellListView1KeyDown(UINT key);
    void ShellListView1KeyPress(wchar_t& key);
    void ShellComboBox1KeyPress(wchar_t& key);
    void ListView1KeyPress(wchar_t& key);
    void PopupMenu1Popup();

    // Commands of the menus and the tool bar
    void OpenanArchive1Click();
    void ToolButton1Click();
    void ToolButton2Click();
    void ToolButton3Click();
    void ToolButton4Click();
    void ToolButton5Click() override;
    void ToolButton6Click();
    void ToolButton8Click();
    void ToolButton12Click();
    void mnuAddSelectedClick();
    void SelectAll1Click();
    void DeselectAll1Click();
    void Exit1Click();
    void N11Click(int slot);
    void Directory1Click();
    void SimpleListClick();
    void DetailsListClick();
    void Refresh1Click();
    void Options1Click();
    void CleanRecentList1Click();
    void UHARCConsole1Click();
    void Help1Click();
    void UharcHelp1Click();
    void Dravikcom1Click();
    void ReportBugs1Click();
    void About1Click();
    void Explorer1Click();
    // Delete from Archive (the Commands menu, Del in the archive list): the selected rows, after
    // one question, through the archiver's d; offered only by an archiver that announces it.
    void DeleteFromArchive1Click();
    // Whether Delete from Archive can act now: an archive open, rows selected, and an archiver that
    // says "delete" (asked once per run, and only then).
    bool DeleteFromArchiveOffered();
    // Files and folders dropped onto the archive list: added into the open archive through the
    // compression dialog, its name fixed.
    void ListView1DropFiles(const std::vector<std::wstring>& paths);
    // Reads the open archive again after a job changed it, with its password, staying in the
    // folder shown (or the nearest one left).
    void ReopenArchive();
    void ListView1DblClick();
    void ListView1ColumnClick(int column);
    // The archive list's notifications (row texts and icons, column clicks); true when handled.
    bool ListView1Notify(NMHDR* header, LRESULT& result);
    void OpenFileUHA(const std::wstring& path) override;

    // Enables the tool buttons and menu items of the commands that can act now (CommandStatesFor):
    // called when an archive opens or closes and when the browser's selection changes.
    void UpdateCommandStates();
    // The status bar's folder or archive panel and its item count, as the timer writes them.
    void ShowStatusPanels();

    // Tool-bar button state
    bool ToolButtonEnabled(int id) const;
    void SetToolButtonEnabled(int id, bool enabled) const;
    bool ToolButtonVisible(int id) const;
    std::wstring ToolButtonCaption(int id) const;
    // Menu item state
    bool MenuItemChecked(UINT id) const;
    bool MenuItemEnabled(HMENU menu, UINT id) const;
    // The recent item of a slot (1 to 4): whether it is shown, and its caption.
    bool RecentItemVisible(int slot) const;
    std::wstring RecentItemCaption(int slot) const;
    // Height of the archive list (0 while no archive is open); "fill" gives it the browser's room.
    int ListView1Height() const;
    void SetListView1FillsClient(bool fill);
    // The point of the last mouse press in the browser, in its client coordinates.
    POINT LastMouseDown() const { return lastMouseDown_; }
    // The typed-code buffer of the browser.
    const TypedCodeBuffer& TypedCode() const { return typedCode_; }

    // TSettingsWindow
    int Left() const override;
    int Top() const override;
    int Width() const override;
    int Height() const override;
    bool Maximized() const override;
    void SetLeft(int left) override;
    void SetTop(int top) override;
    void SetWidth(int width) override;
    void SetHeight(int height) override;
    void SetMaximized() override;
    void ShowRecentItem(int slot, const std::wstring& caption) override;
    void HideRecentItems() override;

    // TJobHost
    HWND HostWindow() const override { return Handle(); }
    void SetHostVisible(bool visible) override { SetVisible(visible); }
    ui::TrayIcon& HostTrayIcon() override { return TrayIcon1; }
    void SetStatusTimerEnabled(bool enabled) override { TimerDebugInfo.SetEnabled(enabled); }
    void RefreshAfterJob() override;
    void CloseHost() override;

private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDpiChanged(UINT oldDpi, UINT newDpi) override;
    void LoadImagesForDpi();
    // The start's work that waits for the first paint (posted at creation; run at once by
    // anything that needs it sooner).
    void FinishStart();
    void FitToolBands();
    void CreateComponents();
    void CreateToolBar();
    void CreateMenus();
    void Layout();
    void RebuildRecentItems();
    bool Command(UINT id);
    // The open: fresh (password asked, the root shown) or again (the known password, the folder kept).
    void LoadArchive(const std::wstring& path, bool again);
    // The archive view's selected rows as entries.
    std::vector<TSelectedEntry> SelectedArchiveEntries() const;
    bool Notify(NMHDR* header, LRESULT& result);
    void SetViewStyle(bool simple);
    bool WaitForListing(TListingRun& run);
    WINDOWPLACEMENT Placement() const;
    void SetPlacement(const RECT& bounds);
    // The smallest frame that still shows the whole tool bar and the status bar's panels.
    SIZE MinimumFrameSize() const;

    HACCEL accelerators_ = nullptr;
    base::ScopedMenu popupMenu1Bar_;
    base::ScopedMenu popupMenu2Bar_;
    TypedCodeBuffer typedCode_;
    POINT lastMouseDown_{0, 0};
    bool listFillsClient_ = false;
    bool maximizeOnShow_ = false;
    bool startFinished_ = false;
    std::wstring openWhenShown_;
    bool positionFromSettings_ = false;
    bool exitRequested_ = false;
    bool destroyed_ = false;
    struct RecentItem {
        bool visible = false;
        std::wstring caption;
    };
    RecentItem recent_[4];
    ui::Font font_{L"Tahoma", 8};
};

// The one main window, set while it exists.
extern TFormMain* FormMain;
