/*
 * Builds and runs the main window. It creates the menus, the tool bar, the folder box, the file
 * browser, the archive list, the debug memo and the status bar, lays them out, and routes window
 * messages, command ids and notifications to the form's handlers. The global FormMain and the job
 * host point at this form while it lives. Layout gives the client area to either the file browser
 * or the archive list, as listFillsClient_ says, and a timer refreshes the status panels. Work
 * that needs the shell's icon list is posted to run after the first paint, or is done by an open
 * that is waiting.
 */
#include "mainwindow/TFormMainUnit_win.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "core/DatiComuni.h"
#include "jobs/JobCleanup_win.h"
#include "jobs/TFormProgressUnit_win.h"
#include "core/FunzioniGenerali_win.h"
#include "core/ModalSeam_win.h"
#include "core/Version.h"
#include "catalogue/ArchiveViewState.h"
#include "catalogue/ArchiveView_win.h"
#include "mainwindow/ProductInfo.h"
#include "mainwindow/TFormAboutUnit_win.h"
#include "mainwindow/TFormOptionsUnitt_win.h"
#include "resources/mainwindow_res.h"
#include "resources/resource.h"
#include "base/Win32_win.h"
#include "ui/EditingKeys.h"
#include "ui/ModalLoop_win.h"
#include "ui/Dpi_win.h"

// The one main form. The constructor sets it, and the destructor clears it only if it still points
// at that form; it is null before and after.
TFormMain* FormMain = nullptr;

namespace {

// Window class name passed to CreateForm.
constexpr wchar_t kClassName[] = L"TFormMain";
// Size the window is created with, in design pixels that ui::Scale scales to the system DPI.
// FormCreate then limits it to 800 by 576 design pixels and to the screen's work area.
constexpr int kDesignWidth = 836;
constexpr int kDesignHeight = 602;
// Height of the debug memo in design pixels. Layout takes it from the lists' room only while the
// memo is visible.
constexpr int kDebugPanelHeight = 130;
// The least room the window keeps for the folder or archive panel of the status bar and for the
// lists.
constexpr int kMinimumPathPanelWidth = 120;
// Used by MinimumFrameSize: the least client height is the rebar's height, plus this many scaled
// pixels, plus the status bar's height.
constexpr int kMinimumListHeight = 120;
// The fixed panels of the status bar: the item count, the archiver, the credit.
constexpr int kItemsPanelWidth = 90;
// Widths of status panels 1 to 3. FormResize keeps these fixed and gives panel 0 whatever the
// bar's width leaves, never less than zero.
constexpr int kUsingPanelWidth = 140;
// OnDpiChanged rescales these three panels with Px and keeps panel 0's width as it was.
constexpr int kCreditPanelWidth = 150;
// Subclass id given to both SetWindowSubclass and RemoveWindowSubclass; the callback and id pair
// must match for the removal to find the subclass.
constexpr UINT_PTR kListView1Subclass = 0x4C56;
// Posted to itself: activation reached the hidden main window during a job.
constexpr UINT kHandOnActivation = WM_APP + 40;
// Posted by FormCreate so the shell's icon list is loaded after the first paint; OnMessage handles
// it.
constexpr UINT kFinishStart = WM_APP + 41;
// Posted by ShowAndOpen; its handler takes the path out of openWhenShown_ and opens it.
constexpr UINT kOpenWhenShown = WM_APP + 42;
// Never posted: looked for only to find the queue without it.
constexpr UINT kNeverPosted = WM_APP + 43;

// Places of our images in the tool-bar strip.
enum ToolImage {
    // Each value is an index, counted from zero, into the image strips that LoadImagesForDpi
    // loads, so kImageAdd is image 1.
    kImageBack,
    kImageAdd,
    kImageExtract,
    kImageVerify,
    kImageOpen,
    kImageClose,
    kImageInfo,
    kImageSfx,
    kImageView
};

// One tool-bar button, both as CreateToolBar adds it and as the customise dialog is offered it
// through TBN_GETBUTTONINFOW.
struct ToolButtonSpec {
    int id;
    const wchar_t* caption; // null for a separator
    int image;
    BYTE style;
    BYTE state;
};

// Buttons in left-to-right order. An index into this array is also the index the customise dialog
// asks about. The SFX button starts hidden, and the view button carries a drop-down arrow whose
// TBN_DROPDOWN shows PopupMenu2.
const ToolButtonSpec kToolButtons[] = {
    {IDC_TOOLBUTTON6, L"Back", kImageBack, BTNS_AUTOSIZE, TBSTATE_ENABLED},
    {0, nullptr, 0, BTNS_SEP, 0}, // ToolButton7, divider
    {IDC_TOOLBUTTON1, L"Add Selected", kImageAdd, BTNS_AUTOSIZE, TBSTATE_ENABLED},
    {IDC_TOOLBUTTON2, L"Extract To", kImageExtract, BTNS_AUTOSIZE, TBSTATE_ENABLED},
    {IDC_TOOLBUTTON3, L"Verify", kImageVerify, BTNS_AUTOSIZE, TBSTATE_ENABLED},
    {0, nullptr, 0, BTNS_SEP, 0}, // ToolButton11
    {IDC_TOOLBUTTON4, L"Open", kImageOpen, BTNS_AUTOSIZE, TBSTATE_ENABLED},
    {IDC_TOOLBUTTON5, L"Close", kImageClose, BTNS_AUTOSIZE, TBSTATE_ENABLED},
    {0, nullptr, 0, BTNS_SEP, 0}, // ToolButton10
    {IDC_TOOLBUTTON12, L" Info ", kImageInfo, BTNS_AUTOSIZE, TBSTATE_ENABLED},
    {IDC_TOOLBUTTON9, L" SFX ", kImageSfx, BTNS_AUTOSIZE, TBSTATE_ENABLED | TBSTATE_HIDDEN},
    {0, nullptr, 0, BTNS_SEP, 0}, // ToolButton13
    {IDC_TOOLBUTTON8, L"", kImageView, BTNS_AUTOSIZE | BTNS_DROPDOWN, TBSTATE_ENABLED},
};

// Folder of the running executable with its trailing separator, so callers append a file name
// directly. Gives empty text when the path has no separator.
std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH * 4] = L"";
    // GetModuleFileNameW returns the number of characters copied, or 0 on failure, which leaves
    // both full and the result empty.
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    std::wstring full(path, length);
    size_t slash = full.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : full.substr(0, slash + 1);
}


// Upper-case extension with its dot. For example, 'C:\a.b\file.uha' gives '.UHA', while
// 'C:\a.b\file' gives empty text because its last dot lies before the last backslash.
std::wstring UpperExtension(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\:");
    size_t dot = path.find_last_of(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return L"";
    std::wstring extension = path.substr(dot);
    CharUpperBuffW(extension.data(), static_cast<DWORD>(extension.size()));
    return extension;
}

// The system's text for an error code, without its line end.
std::wstring SystemErrorText(DWORD error) {
    // Falls back to 'error N' when the system has no text for the code, so a message never ends
    // with an empty reason.
    std::wstring message = base::SystemErrorText(error);
    return message.empty() ? L"error " + std::to_wstring(error) : message;
}

// Opens a file, or runs a program with its parameters, as the shell does on a double click;
// ERROR_SUCCESS, or why not (ERROR_NO_ASSOCIATION when no program is registered for the file).
DWORD OpenThroughShell(const std::wstring& file, const std::wstring& parameters) {
    SHELLEXECUTEINFOW request{};
    request.cbSize = sizeof(request);
    // Without the shell's own error box: the caller tells the user, or tries another way.
    request.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    request.lpFile = file.c_str();
    request.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    request.nShow = SW_SHOWNORMAL;
    // SEE_MASK_NOASYNC makes the call finish its launch before returning, so the result is final
    // here.
    if (ShellExecuteExW(&request))
        return ERROR_SUCCESS;
    // Read at once, before any other call can change the thread's last error.
    DWORD error = GetLastError();
    // The shell's own code tells a missing program apart: Wine then reports the document as a bad
    // program in the last error.
    auto code = reinterpret_cast<INT_PTR>(request.hInstApp);
    // On failure hInstApp holds an SE_ERR_ code. Both 'no association' codes become
    // ERROR_NO_ASSOCIATION, so UharcHelp1Click can try a text viewer instead.
    if (code == SE_ERR_NOASSOC || code == SE_ERR_ASSOCINCOMPLETE)
        return ERROR_NO_ASSOCIATION;
    // A failure that left the last error at zero still returns a non-success code, so a caller
    // never takes it for success.
    return error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE;
}

// Runs a form handler; an error it raises goes to the general error box and ends the handler.
template <typename Handler> void Guarded(Handler handler) {
    // The second argument is an empty callable: nothing extra is done after a failure.
    base::Guarded(handler, [] {});
}

// Subclass procedure for the archive list; data is the form that CreateComponents passed in. It
// handles typed characters, dropped files, the dialog key code and its own removal. A character
// the handler cleared, a drop and WM_GETDLGCODE stop here; everything else goes on to
// DefSubclassProc.
LRESULT CALLBACK ListView1Subclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto* form = reinterpret_cast<TFormMain*>(data);
    if (message == WM_CHAR) {
        wchar_t key = static_cast<wchar_t>(wParam);
        // ListView1KeyPress sets key to 0 after handling Enter. The character is then swallowed so
        // the list does not act on it as well.
        Guarded([&] { form->ListView1KeyPress(key); });
        if (key == 0)
            return 0;
    } else if (message == WM_DROPFILES) {
        auto drop = reinterpret_cast<HDROP>(wParam);
        std::vector<std::wstring> paths;
        // An index of 0xFFFFFFFF asks DragQueryFileW for the number of dropped names.
        UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            // The first call gives the name's length without the terminator, and the buffer gets
            // one more for it. The resize then trims the string to the length actually copied.
            std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
            path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
            if (!path.empty())
                paths.push_back(std::move(path));
        }
        // Released before the dialog: the drop's source is not kept waiting on it.
        DragFinish(drop);
        // Only non-empty names reach the handler, which does nothing when there are none.
        Guarded([&] { form->ListView1DropFiles(paths); });
        return 0;
    } else if (message == WM_GETDLGCODE) {
        // The list asks for every key, so a dialog-message loop hands keys such as Enter and Esc
        // to the list instead of acting on them itself.
        return DLGC_WANTALLKEYS;
    } else if (message == WM_NCDESTROY) {
        // Removed as the list window is destroyed, so the subclass does not outlive it.
        RemoveWindowSubclass(window, ListView1Subclass, kListView1Subclass);
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

} // namespace

// The instance argument is not used; Create finds its own module. FormMain and the job host point
// at this form even before its window exists.
TFormMain::TFormMain(HINSTANCE instance) {
    (void)instance;
    FormMain = this;
    SetJobHost(this);
}

// Each global is cleared only if it still names this form, so a form registered since then is left
// alone.
TFormMain::~TFormMain() {
    if (FormMain == this)
        FormMain = nullptr;
    if (JobHost() == this)
        SetJobHost(nullptr);
}

// Sent, not posted. The WM_CLOSE handler has run before this returns: with a job running, the
// job's cancel step is run; otherwise the window is closed and destroyed.
void TFormMain::CloseHost() {
    if (Handle())
        Send(WM_CLOSE);
}

// Loads the menus and accelerators from the resource module, or from the executable when there is
// none. It then creates the window, sets up the tray icon and runs FormCreate. Returns false if a
// menu could not be loaded or the window was not made; a missing accelerator table only turns
// TranslateShortcut off.
bool TFormMain::Create() {
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(ResourceModule());
    if (!instance)
        instance = GetModuleHandleW(nullptr);
    MainMenu1 = LoadMenuW(instance, MAKEINTRESOURCEW(IDR_MAINMENU1));
    popupMenu1Bar_.Reset(LoadMenuW(instance, MAKEINTRESOURCEW(IDR_POPUPMENU1)));
    popupMenu2Bar_.Reset(LoadMenuW(instance, MAKEINTRESOURCEW(IDR_POPUPMENU2)));
    // A table loaded from resources is freed by the system, never destroyed by its user.
    accelerators_ = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_MAINACCELERATORS));
    if (!MainMenu1 || !popupMenu1Bar_ || !popupMenu2Bar_)
        return false;
    // Each pop-up menu is the first submenu of its loaded bar; the bars themselves are kept in
    // popupMenu1Bar_ and popupMenu2Bar_.
    PopupMenu1 = GetSubMenu(popupMenu1Bar_.Get(), 0);
    PopupMenu2 = GetSubMenu(popupMenu2Bar_.Get(), 0);
    HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_DRAVIK));
    // WM_CREATE arrives during this call and runs CreateComponents, so the child controls exist by
    // the time FormCreate runs below.
    if (!CreateForm(instance, kClassName, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, kDravikTitle, CW_USEDEFAULT,
                    CW_USEDEFAULT, ui::Scale(kDesignWidth, ui::SystemDpi()), ui::Scale(kDesignHeight, ui::SystemDpi()),
                    nullptr, MainMenu1, icon))
        return false;
    TrayIcon1.SetIcon(icon);
    TrayIcon1.SetToolTip(kDravikTitle);
    TrayIcon1.SetApplicationWindow(window_);
    // Guarded: an error in FormCreate is shown, and Create still reports the window as made.
    Guarded([this] { FormCreate(); });
    return true;
}

// Runs from WM_CREATE. It builds the rebar and its two bands, the file browser, the owner-data
// archive list with its five columns and its subclass, the debug memo and the status bar, then
// wires the controls' callbacks and builds the menus. The order matters: the tool bar must exist
// before its band is inserted, and CreateMenus uses the image lists that CreateToolBar loads.
void TFormMain::CreateComponents() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // font_ is handed to FollowDpi to follow DPI changes; OnDpiChanged then sends it again to the
    // children inside the bands.
    FollowDpi({&font_});
    CoolBar1.Attach(CreateWindowExW(0, REBARCLASSNAMEW, L"",
                                    WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | RBS_VARHEIGHT |
                                        RBS_BANDBORDERS | RBS_DBLCLKTOGGLE | CCS_NODIVIDER | CCS_TOP,
                                    0, 0, 0, 0, window_, reinterpret_cast<HMENU>(IDC_COOLBAR1), instance, nullptr));
    CreateToolBar();
    ShellComboBox1.Create(CoolBar1.Handle(), IDC_SHELLCOMBOBOX1, 400);
    SendMessageW(ShellComboBox1.Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.Handle()), TRUE);

    REBARBANDINFOW band{};
    band.cbSize = sizeof(band);
    band.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_SIZE;
    band.fStyle = RBBS_CHILDEDGE | RBBS_GRIPPERALWAYS;
    band.hwndChild = ToolBar1.Handle();
    band.cxMinChild = 0;
    band.cx = 2000;
    CoolBar1.Send(RB_INSERTBANDW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&band));
    // RBBS_BREAK puts the folder-box band on its own row below the tool-bar band.
    band.fStyle = RBBS_CHILDEDGE | RBBS_GRIPPERALWAYS | RBBS_BREAK;
    band.hwndChild = ShellComboBox1.Handle();
    band.cx = 2000;
    CoolBar1.Send(RB_INSERTBANDW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&band));
    // Sets each band's least height from its child, now that both bands are in place.
    FitToolBands();

    ShellListView1.Create(window_, IDC_SHELLLISTVIEW1);
    SendMessageW(ShellListView1.Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.Handle()), TRUE);

    // LVS_OWNERDATA: the list keeps no items of its own, and its rows are supplied through its
    // notifications, which reach ListView1Notify.
    ListView1.Attach(CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                                     WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS |
                                         LVS_SHAREIMAGELISTS | LVS_OWNERDATA,
                                     0, 0, 0, 0, window_, reinterpret_cast<HMENU>(IDC_LISTVIEW1), instance, nullptr));
    SendMessageW(ListView1.Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.Handle()), TRUE);
    ListView_SetExtendedListViewStyle(ListView1.Handle(), LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    ui::InsertListColumns(ListView1.Handle(), {{L"Name", 180, LVCFMT_LEFT},
                                               {L"Size (bytes)", 100, LVCFMT_RIGHT},
                                               {L"Date", 120, LVCFMT_LEFT},
                                               {L"CRC", 80, LVCFMT_LEFT},
                                               {L"Path", 180, LVCFMT_LEFT}});
    // The form pointer travels as the subclass data, and ListView1Subclass reads it back.
    SetWindowSubclass(ListView1.Handle(), ListView1Subclass, kListView1Subclass, reinterpret_cast<DWORD_PTR>(this));
    // Files dropped from Explorer onto the archive are added into it; the browser keeps the
    // shell's own drop.
    DragAcceptFiles(ListView1.Handle(), TRUE);

    MemoDebug.Create(window_, IDC_MEMODEBUG);
    SendMessageW(MemoDebug.Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.Handle()), TRUE);
    StatusBar1.Create(window_, IDC_STATUSBAR1);
    SendMessageW(StatusBar1.Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.Handle()), TRUE);
    // Panel 0 starts at 400 design pixels; FormResize gives it the rest of the bar on each
    // WM_SIZE.
    StatusBar1.SetPanelWidths({Px(400), Px(kItemsPanelWidth), Px(kUsingPanelWidth), Px(kCreditPanelWidth)});
    StatusBar1.SetPanelText(1, L" Items :", true);
    StatusBar1.SetPanelText(3, kStatusCredit, true);
    // Timer messages go to the main window, and OnMessage passes those carrying this timer's id to
    // TimerDebugInfoEvent.
    TimerDebugInfo.SetOwner(window_);

    // The browser and the folder box follow each other.
    ShellComboBox1.OnFolderPicked = [this](const std::wstring& folder) { ShellListView1.SetRoot(folder); };
    ShellComboBox1.OnKeyPress = [this](wchar_t key) { ShellComboBox1KeyPress(key); };
    ShellListView1.OnRootChanged = [this] { ShellComboBox1.SetPath(ShellListView1.Root()); };
    // A click decides, through ShellListView1Enter, whether the browser's own double-click
    // navigation is on. For a .UHA item it is off, so the double click reaches ToolButton4Click
    // instead.
    ShellListView1.OnClick = [this] { ShellListView1Enter(); };
    ShellListView1.OnKeyDown = [this](UINT key) { ShellListView1KeyDown(key); };
    ShellListView1.OnKeyPress = [this](wchar_t key) { ShellListView1KeyPress(key); };
    ShellListView1.OnMouseDown = [this](int x, int y) { ShellListView1MouseDown(x, y); };
    ShellListView1.OnDblClick = [this] { ToolButton4Click(); };
    ShellListView1.OnSelectionChanged = [this] { UpdateCommandStates(); };
    // Each time the browser finishes reading a folder, the item count and path panels are written
    // again.
    ShellListView1.OnLoaded = [this] { ShowStatusPanels(); };
    ShellListView1.OnRenameFailed = [](const std::wstring& from, const std::wstring& to, DWORD error) {
        ShowErrorBox(L"Cannot rename " + from + L" to " + to + L" : " + SystemErrorText(error));
    };
    CreateMenus();
}

// Creates the tool bar as a child of the rebar and adds the buttons of kToolButtons one at a time.
// CCS_NORESIZE and CCS_NOPARENTALIGN leave its size and place to the rebar band.
void TFormMain::CreateToolBar() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    ToolBar1.Attach(
        CreateWindowExW(0, TOOLBARCLASSNAMEW, L"",
                        WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_TRANSPARENT |
                            TBSTYLE_TOOLTIPS | CCS_NODIVIDER | CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_ADJUSTABLE,
                        0, 0, 0, 0, CoolBar1.Handle(), reinterpret_cast<HMENU>(IDC_TOOLBAR1), instance, nullptr));
    // Must come before any button is added, so the control knows which TBBUTTON layout it
    // receives.
    ToolBar1.Send(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
    ToolBar1.Send(WM_SETFONT, reinterpret_cast<WPARAM>(font_.Handle()), FALSE);
    // Draws the view button's arrow as a separate part, so a click on the arrow sends TBN_DROPDOWN
    // and a click on the button sends a command.
    ToolBar1.Send(TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
    // The image list is set before any button refers to an image by index.
    LoadImagesForDpi();
    for (const ToolButtonSpec& spec : kToolButtons) {
        TBBUTTON button{};
        button.idCommand = spec.id;
        button.fsStyle = spec.style;
        button.fsState = spec.state;
        if (spec.caption) {
            button.iBitmap = spec.image;
            button.iString = reinterpret_cast<INT_PTR>(spec.caption);
        } else {
            // For a separator, the tool bar reads iBitmap as its width in pixels, not as an image
            // index.
            button.iBitmap = 6;
        }
        ToolBar1.Send(TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button));
    }
    // Only the height is fixed here; the BTNS_AUTOSIZE buttons fit their widths to their captions.
    ToolBar1.Send(TB_SETBUTTONSIZE, 0, MAKELPARAM(0, Px(30)));
    ToolBar1.Send(TB_AUTOSIZE);
}

// Attaches the owner-drawn menu helper to the main menu and to both pop-ups, gives the commands
// the same images as the tool bar, and starts both view menus on Details.
void TFormMain::CreateMenus() {
    XPMenu1.Attach(MainMenu1, true);
    XPMenu1.Attach(PopupMenu1, false);
    XPMenu1.Attach(PopupMenu2, false);
    XPMenu1.SetImage(IDM_ADDSELECTED1, barra16.Handle(), kImageAdd);
    XPMenu1.SetImage(IDM_EXTRACTTO1, barra16.Handle(), kImageExtract);
    XPMenu1.SetImage(IDM_VERIFIYARCHIVE1, barra16.Handle(), kImageVerify);
    XPMenu1.SetImage(IDM_VIEWFILEINFORMATION1, barra16.Handle(), kImageInfo);
    XPMenu1.SetImage(IDM_OPENANARCHIVE1, PopUpMenuImages.Handle(), kImageOpen);
    XPMenu1.SetImage(IDM_CLOSEARCHIVE1, PopUpMenuImages.Handle(), kImageClose);
    XPMenu1.SetImage(IDM_MNUADDSELECTED, PopUpMenuImages.Handle(), kImageAdd);
    // The Simple/Details pair forms a radio group in each menu; SetViewStyle later keeps the two
    // groups in step.
    CheckMenuRadioItem(MainMenu1, IDM_SIMPLE1, IDM_DETAILS1, IDM_DETAILS1, MF_BYCOMMAND);
    CheckMenuRadioItem(PopupMenu2, IDM_SIMPLELIST, IDM_DETAILSLIST, IDM_DETAILSLIST, MF_BYCOMMAND);
    DrawMenuBar(window_);
}

// Runs once, after the child controls exist. It sets the titles, the archiver's path beside the
// executable, the panels and sort flags, a window size clipped to the work area, and the browser's
// root at the desktop folder when that exists. The settings are loaded last, after these defaults.
void TFormMain::FormCreate() {
    SetApplicationTitle(kDravikTitle);
    SetText(kDravikTitle);
    SetApplicationWindow(window_);
    // The archiver is looked for next to the executable; the open and job commands run this path.
    UHARCExePath = ProgramFolder() + L"UHARC.EXE";
    listFillsClient_ = false;
    UpdateCommandStates();
    StatusBar1.SetPanelText(2, L"Using : UHARC 0.4 beta", true);
    IconCache.clear();
    // No column starts with a reversed sort.
    for (bool& reverse : SortReverse)
        reverse = false;
    // No larger than the screen it opens on, whatever its scale.
    MONITORINFO screen{};
    screen.cbSize = sizeof(screen);
    // The monitor the window was created on; MONITOR_DEFAULTTOPRIMARY picks the primary one when
    // the window is on none.
    GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &screen);
    // Width and height are 800 by 576 design pixels unless the work area is smaller. For example,
    // where Px(800) is 1200 and the work area is 1024 wide, the window is 1024 wide.
    SetPlacement(RECT{Left(), Top(), Left() + std::min<int>(Px(800), screen.rcWork.right - screen.rcWork.left),
                      Top() + std::min<int>(Px(576), screen.rcWork.bottom - screen.rcWork.top)});
    TimerDebugInfo.SetEnabled(true);

    wchar_t desktop[MAX_PATH] = L"";
    // Stays empty when the desktop folder is unknown or missing, and SetRoot then gets empty text.
    std::wstring start;
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, desktop)) &&
        base::IsFolder(desktop))
        start = desktop;
    // What needs the shell's icon list waits until the window has first been painted.
    PostMessageW(window_, kFinishStart, 0, 0);
    // The folder box's items are held back until FinishStart releases them, after the first paint.
    ShellComboBox1.HoldItems();
    ShellListView1.SetRoot(start);
    Layout();
    LoadSettings(*this);
}

// Does the start-up work that needs the system's small icon list: gives the archive list the
// system icons, appends the two arrow images and releases the folder box's items. startFinished_
// makes it run only once, from kFinishStart or from the first archive open, which calls it while
// the archiver starts.
void TFormMain::FinishStart() {
    if (startFinished_)
        return;
    startFinished_ = true;
    UseSystemSmallIcons(ListView1.Handle());
    // first is the index of the first appended image, or negative when the strip was not added;
    // the arrow indices then keep their old values.
    int first = ui::AppendStrip(ui::SystemSmallImages(), Instance(), IDB_FRECCIE, 16);
    if (first >= 0) {
        ArrowDownImage = first;
        ArrowUpImage = first + 1;
    }
    ShellComboBox1.ReleaseItems();
}

// Places and shows the window. A window that is not to be maximised is centred on the work area
// when its place did not come from the settings, or when no monitor shows it. Focus then goes to
// the list that fills the client area.
void TFormMain::Show() {
    if (!maximizeOnShow_) {
        RECT bounds = WindowRect();
        // A stored place that no screen shows any more gives way to the centre of the desktop.
        if (!positionFromSettings_ || !MonitorFromRect(&bounds, MONITOR_DEFAULTTONULL)) {
            RECT area{};
            SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
            // For example, a 1000 by 700 window on a 1920 by 1040 work area at (0,0) goes to (460,
            // 170).
            int width = bounds.right - bounds.left;
            int height = bounds.bottom - bounds.top;
            SetWindowPos(window_, nullptr, area.left + (area.right - area.left - width) / 2,
                         area.top + (area.bottom - area.top - height) / 2, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    ShowWindow(window_, maximizeOnShow_ ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    // Cleared once used, so from here on Maximized reports the window's real state.
    maximizeOnShow_ = false;
    UpdateWindow(window_);
    if (CurrentOpenUHAFile.empty())
        ShellListView1.SetFocus();
    else
        ListView1.SetFocus();
}

// Opens an archive named before the window first shows. The archive list takes the client area at
// once, the window is shown, and the open runs from a posted message after showing. The
// kFinishStart message that FormCreate posted earlier is handled first; finding openWhenShown_
// set, it leaves FinishStart to the open.
void TFormMain::ShowAndOpen(const std::wstring& path) {
    SetListView1FillsClient(true);
    Show();
    // Wine puts what was painted on the screen when the thread finds nothing in its queue, and
    // the open follows without a pause: a look for a message that never comes does so first.
    MSG none;
    PeekMessageW(&none, window_, kNeverPosted, kNeverPosted, PM_NOREMOVE);
    // Set before posting, so the kFinishStart handler ahead of it in the queue already sees it.
    openWhenShown_ = path;
    PostMessageW(window_, kOpenWhenShown, 0, 0);
}

// Returns true when the message was used as a shortcut and must not be dispatched. Only messages
// for this window or its children are translated, and in an edit control the keys that edit text
// are left to the control.
bool TFormMain::TranslateShortcut(MSG* message) {
    if (!accelerators_ || !window_)
        return false;
    HWND target = message->hwnd;
    if (target != window_ && !IsChild(window_, target))
        return false;
    // An edit control (the address box's among them) edits with its own keys first.
    if (message->message == WM_KEYDOWN) {
        wchar_t className[16] = L"";
        // A class name longer than the buffer is cut short, and a cut name cannot equal 'Edit'.
        GetClassNameW(target, className, 16);
        // GetKeyState is negative when the key was down as this message was queued.
        bool ctrl = GetKeyState(VK_CONTROL) < 0;
        bool shift = GetKeyState(VK_SHIFT) < 0;
        auto key = static_cast<unsigned>(message->wParam);
        // An ordinal comparison that ignores case.
        if (CompareStringOrdinal(className, -1, L"Edit", -1, TRUE) == CSTR_EQUAL &&
            ui::IsEditingKey(key, ctrl, shift)) {
            // Not every edit control selects all on Ctrl+A by itself.
            if (key == 'A' && ctrl && !shift) {
                SendMessageW(target, EM_SETSEL, 0, -1);
                return true;
            }
            return false;
        }
    }
    return TranslateAcceleratorW(window_, accelerators_, message) != 0;
}

// Places the children. The rebar goes at the top and the status bar at the bottom, with the debug
// memo above the status bar when it is visible. Between them goes either the archive list or the
// file browser, and the other list gets height zero. Does nothing until the window and the status
// bar exist, since WM_SIZE can arrive during creation.
void TFormMain::Layout() {
    if (!window_ || !StatusBar1.Handle())
        return;
    RECT client = ClientRect();
    // The rebar and the status bar size themselves on WM_SIZE; the rebar's resulting height is
    // read back as the top edge of the lists.
    CoolBar1.Send(WM_SIZE, 0, MAKELPARAM(client.right, client.bottom));
    StatusBar1.Send(WM_SIZE, 0, 0);
    RECT coolRect = CoolBar1.WindowRect();
    int top = coolRect.bottom - coolRect.top;
    int bottom = client.bottom - StatusBar1.Height();
    int width = client.right;
    if (MemoDebug.Visible()) {
        MemoDebug.Move(0, bottom - Px(kDebugPanelHeight), width, Px(kDebugPanelHeight));
        bottom -= Px(kDebugPanelHeight);
    }
    if (listFillsClient_) {
        // The height is clamped to zero when nothing is left: for example, a top of 60 and a
        // bottom of 40 give 0.
        ListView1.Move(0, top, width, bottom > top ? bottom - top : 0);
        ShellListView1.Move(0, top, width, 0);
    } else {
        ListView1.Move(0, bottom, width, 0);
        ShellListView1.Move(0, top, width, bottom > top ? bottom - top : 0);
    }
}

// The tool-bar and menu images at the window's scale (each list keeps its handle when loaded again).
void TFormMain::LoadImagesForDpi() {
    // The tool bar's images are 24 pixels wide at design scale and the menus' 16; both menu lists
    // load the same strip.
    ImageList2.LoadStrip(Instance(), IDB_TOOLBAR24, 24, Dpi());
    ToolBar1.Send(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(ImageList2.Handle()));
    XPMenu1.SetDpi(Dpi());
    PopUpMenuImages.LoadStrip(Instance(), IDB_MENU16, 16, Dpi());
    barra16.LoadStrip(Instance(), IDB_MENU16, 16, Dpi());
}

// The two bands of the tool bar at least as high as their children and the design heights.
void TFormMain::FitToolBands() {
    SIZE toolSize{};
    ToolBar1.Send(TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&toolSize));
    RECT comboRect = ShellComboBox1.WindowRect();
    // For example, a tool bar 26 high where Px(30) is 30 gives the first band 30, and a combo box
    // 24 high where Px(22) is 22 gives the second band 24.
    const int minimum[] = {std::max<int>(toolSize.cy, Px(30)), std::max<int>(comboRect.bottom - comboRect.top, Px(22))};
    for (UINT band = 0; band < 2; ++band) {
        REBARBANDINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = RBBIM_CHILDSIZE;
        info.cyMinChild = static_cast<UINT>(minimum[band]);
        CoolBar1.Send(RB_SETBANDINFOW, band, reinterpret_cast<LPARAM>(&info));
    }
}

// Redoes what does not follow the new DPI on its own: the font of the children inside the bands,
// the image lists, the button size, the lists' column widths, the band heights, the fixed status
// panels and the menu bar.
void TFormMain::OnDpiChanged(UINT oldDpi, UINT newDpi) {
    // Children of the tool band and what is kept in pixels: not moved with the direct children.
    for (HWND banded : {ToolBar1.Handle(), ShellComboBox1.Handle()})
        SendMessageW(banded, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Handle()), FALSE);
    LoadImagesForDpi();
    ToolBar1.Send(TB_SETBUTTONSIZE, 0, MAKELPARAM(0, Px(30)));
    ToolBar1.Send(TB_AUTOSIZE);
    for (HWND list : {ListView1.Handle(), ShellListView1.Handle()}) {
        HWND header = ListView_GetHeader(list);
        int columns = header ? Header_GetItemCount(header) : 0;
        // Each column is scaled by newDpi/oldDpi through MulDiv, which rounds: a column 180 wide
        // at 96 becomes 270 at 144.
        for (int i = 0; i < columns; ++i)
            ListView_SetColumnWidth(list, i,
                                    MulDiv(ListView_GetColumnWidth(list, i), static_cast<int>(newDpi),
                                           static_cast<int>(oldDpi)));
    }
    FitToolBands();
    // Panel 0 keeps its width here; FormResize sets it from the bar's width on each WM_SIZE.
    std::vector<int> widths = StatusBar1.PanelWidths();
    if (widths.size() == 4)
        StatusBar1.SetPanelWidths({widths[0], Px(kItemsPanelWidth), Px(kUsingPanelWidth), Px(kCreditPanelWidth)});
    DrawMenuBar(window_);
}

// Runs on each WM_SHOWWINDOW that shows the window, and starts the status timer again.
void TFormMain::FormShow() {
    TimerDebugInfo.SetEnabled(true);
}

// Gives panel 0 what the bar's width leaves after the three fixed panels. For example, a bar 900
// wide with panels of 90, 140 and 150 leaves 520.
void TFormMain::FormResize() {
    const std::vector<int>& widths = StatusBar1.PanelWidths();
    if (widths.size() != 4)
        return;
    RECT bar = StatusBar1.ClientRect();
    int rest = bar.right - widths[1] - widths[2] - widths[3];
    StatusBar1.SetPanelWidths({rest > 0 ? rest : 0, widths[1], widths[2], widths[3]});
}

// Repaints the whole bar, so the panel texts are drawn again at their new widths.
void TFormMain::StatusBar1Resize() {
    if (StatusBar1.Handle())
        InvalidateRect(StatusBar1.Handle(), nullptr, TRUE);
}

// Without an archive, panel 1 counts the browser's items and panel 0 shows its folder. With one,
// panel 1 counts the archive list's rows and panel 0 gets text built from the archive, the view
// style and the folder within it.
void TFormMain::ShowStatusPanels() {
    if (CurrentOpenUHAFile.empty()) {
        StatusBar1.SetPanelText(1, ItemsPanelText(ShellListView1.ItemCount()), true);
        StatusBar1.SetPanelText(0, ShellComboBox1.Path());
    } else {
        // One less than the rows, since the archive view puts a '..' row first: 13 rows show as 12
        // items.
        StatusBar1.SetPanelText(1, ItemsPanelText(ListView_GetItemCount(ListView1.Handle()) - 1), true);
        StatusBar1.SetPanelText(0, ArchivePanelText(CurrentOpenUHAFile, SimpleView, currentUHApath));
    }
}

// Runs on each tick of TimerDebugInfo: refreshes the panels and copies the form's state into the
// debug memo's lines.
void TFormMain::TimerDebugInfoEvent() {
    ShowStatusPanels();
    DebugState state;
    state.iconCacheCount = IconCache.size();
    state.arrowUpImage = ArrowUpImage;
    state.arrowDownImage = ArrowDownImage;
    state.currentFilePath = CurrentFilePath;
    state.currentOpenUHAFile = CurrentOpenUHAFile;
    state.currentUHApath = currentUHApath;
    state.fileListTemp = FileListTemp;
    state.currentPassword = CurrentPassword;
    state.hasPassword = HasPassword;
    MemoDebug.SetLines(DebugLines(state));
}

// Runs on WM_CLOSE when no job is running. It stops any job, cleans up and saves the settings, all
// before DestroyWindow.
void TFormMain::FormClose() {
    StopJobAndCleanUp();
    SaveSettings(*this);
}

// Reached through WM_DESTROY, also when the window is destroyed without a close; in that case the
// settings are not saved.
void TFormMain::FormDestroy() {
    StopJobAndCleanUp();
    DeleteTempFiles();
}

void TFormMain::ShellListView1Enter() {
    int first = ShellListView1.FirstSelected();
    if (first < 0)
        return;
    // Judged only by the first selected item's extension, whether that item is a file or a folder.
    bool archive = UpperExtension(ShellListView1.ItemPath(first)) == L".UHA";
    // Off: a double click runs ToolButton4Click (open in Dravik); on: the browser navigates.
    ShellListView1.SetAutoNavigate(!archive);
}

// Enables the commands from CommandStatesFor, in the tool bar and the main menu alike. It runs on
// selection changes and after loads and jobs, and does nothing until the tool bar exists.
void TFormMain::UpdateCommandStates() {
    if (!ToolBar1.Handle())
        return;
    // -1 when the browser does not exist yet or nothing is selected; both count as no selection.
    int first = ShellListView1.Handle() ? ShellListView1.FirstSelected() : -1;
    bool firstIsArchive = first >= 0 && UpperExtension(ShellListView1.ItemPath(first)) == L".UHA";
    int selected = first >= 0 ? ShellListView1.SelectedCount() : 0;
    CommandStates states = CommandStatesFor(!CurrentOpenUHAFile.empty(), selected, firstIsArchive);
    struct Command {
        int button;
        UINT menuItem; // 0: the button alone
        bool enabled;
    };
    const Command commands[] = {
        {IDC_TOOLBUTTON1, IDM_ADDSELECTED1, states.addSelected},
        {IDC_TOOLBUTTON2, IDM_EXTRACTTO1, states.extractTo},
        {IDC_TOOLBUTTON3, IDM_VERIFIYARCHIVE1, states.verify},
        {IDC_TOOLBUTTON12, IDM_VIEWFILEINFORMATION1, states.information},
        {IDC_TOOLBUTTON4, 0, states.open},
        {IDC_TOOLBUTTON5, IDM_CLOSEARCHIVE1, states.close},
    };
    for (const Command& command : commands) {
        // Only what changes: a button set to its own state repaints all the same.
        if (ToolButtonEnabled(command.button) != command.enabled)
            SetToolButtonEnabled(command.button, command.enabled);
        if (command.menuItem)
            EnableMenuItem(MainMenu1, command.menuItem, MF_BYCOMMAND | (command.enabled ? MF_ENABLED : MF_GRAYED));
    }
}

void TFormMain::RefreshAfterJob() {
    // The count is right once the browser has read its folder again (OnLoaded); until then the
    // panels show the window's state as the job left it.
    ShellListView1.Refresh();
    ShowStatusPanels();
    UpdateCommandStates();
}

// Kept in the browser's client coordinates; Explorer1Click and the keyboard context menu convert
// it to the screen.
void TFormMain::ShellListView1MouseDown(int x, int y) {
    lastMouseDown_ = POINT{x, y};
}

void TFormMain::ShellListView1KeyDown(UINT) {
    ShellListView1Enter();
}

// typedCode_ follows the typed characters; on a match the debug memo is shown or hidden, and the
// layout is redone to give or take its room.
void TFormMain::ShellListView1KeyPress(wchar_t& key) {
    if (typedCode_.Type(key)) {
        MemoDebug.SetVisible(!MemoDebug.Visible());
        Layout();
    }
}

// Enter in the folder box goes to the typed folder if it exists. Any other key, or a folder that
// is not there, leaves the box and the browser as they are.
void TFormMain::ShellComboBox1KeyPress(wchar_t& key) {
    if (key != VK_RETURN)
        return;
    std::wstring folder = TypedFolder(Trim(ShellComboBox1.EditText()));
    if (folder.empty() || !base::IsFolder(folder))
        return;
    ShellComboBox1.SetPath(folder);
    ShellListView1.SetRoot(folder);
}

// Enter opens the selected row as a double click does; setting key to 0 tells the subclass to
// swallow the character.
void TFormMain::ListView1KeyPress(wchar_t& key) {
    if (key == VK_RETURN) {
        ListView1DblClick();
        key = 0;
    }
}

// The browser menu's Add Selected is enabled only while something is selected.
void TFormMain::PopupMenu1Popup() {
    EnableMenuItem(PopupMenu1, IDM_MNUADDSELECTED,
                   MF_BYCOMMAND | (ShellListView1.SelectedCount() > 0 ? MF_ENABLED : MF_GRAYED));
}

// Keeps both radio groups, the browser's style and the archive list's view in step: simple gives
// the list view, otherwise details.
void TFormMain::SetViewStyle(bool simple) {
    CheckMenuRadioItem(MainMenu1, IDM_SIMPLE1, IDM_DETAILS1, simple ? IDM_SIMPLE1 : IDM_DETAILS1, MF_BYCOMMAND);
    CheckMenuRadioItem(PopupMenu2, IDM_SIMPLELIST, IDM_DETAILSLIST, simple ? IDM_SIMPLELIST : IDM_DETAILSLIST,
                       MF_BYCOMMAND);
    ShellListView1.SetReportStyle(!simple);
    ListView1.Send(LVM_SETVIEW, simple ? LV_VIEW_LIST : LV_VIEW_DETAILS);
}

void TFormMain::SimpleListClick() {
    SetViewStyle(true);
}
void TFormMain::DetailsListClick() {
    SetViewStyle(false);
}

// Switches to the other style from the pop-up's checked item; with neither checked, nothing
// happens.
void TFormMain::ToolButton8Click() {
    if (MenuItemChecked(IDM_SIMPLELIST))
        DetailsListClick();
    else if (MenuItemChecked(IDM_DETAILSLIST))
        SimpleListClick();
}

// Acts on the list in sight: the archive list when an archive is open, else the browser. Redraw is
// off while the rows are selected, and the list is then repainted once.
void TFormMain::SelectAll1Click() {
    if (!CurrentOpenUHAFile.empty()) {
        ListView1.SetFocus();
        ListView1.Send(WM_SETREDRAW, FALSE);
        SelectAllArchiveRows(ListView1.Handle());
        ListView1.Send(WM_SETREDRAW, TRUE);
        InvalidateRect(ListView1.Handle(), nullptr, FALSE);
    } else {
        ShellListView1.SetFocus();
        ShellListView1.SelectAll(true);
    }
}

void TFormMain::DeselectAll1Click() {
    if (!CurrentOpenUHAFile.empty()) {
        ListView1.SetFocus();
        ListView1.Send(WM_SETREDRAW, FALSE);
        DeselectAllArchiveRows(ListView1.Handle());
        ListView1.Send(WM_SETREDRAW, TRUE);
        InvalidateRect(ListView1.Handle(), nullptr, FALSE);
    } else {
        ShellListView1.SetFocus();
        ShellListView1.SelectAll(false);
    }
}

// With a job running, Exit acts as the job window's Cancel, and the program carries on.
void TFormMain::Exit1Click() {
    if (TFormProgress* job = RunningJobWindow()) {
        job->Button2Click();
        return;
    }
    // Ends the run without the close step: the settings are not saved.
    exitRequested_ = true;
    PostQuitMessage(0);
}

void TFormMain::N11Click(int slot) {
    ::N11Click(*this, slot);
}
void TFormMain::CleanRecentList1Click() {
    ::CleanRecentList1Click(*this);
}

// Only while no archive is open; a cancelled or empty choice leaves the root as it was.
void TFormMain::Directory1Click() {
    if (!CurrentOpenUHAFile.empty())
        return;
    std::wstring folder;
    if (BrowseForFolder(L"Select Path", L"", folder) && !folder.empty())
        ShellListView1.SetRoot(folder);
}

void TFormMain::Refresh1Click() {
    if (CurrentOpenUHAFile.empty())
        ShellListView1.Refresh();
}

// Does nothing when the options form does not exist.
void TFormMain::Options1Click() {
    if (FormOptions)
        FormOptions->ShowModal(window_);
}

void TFormMain::About1Click() {
    if (FormAbout)
        FormAbout->ShowModal(window_);
}

void TFormMain::Help1Click() {
    ShowInfoBox(L"Help to do ......");
}
// The manual is looked for beside the executable and opened through the shell. When no program is
// registered for it, a text viewer is run with the path in quotes.
void TFormMain::UharcHelp1Click() {
    std::wstring manual = ProgramFolder() + L"UHARC.DOC";
    if (!base::IsFile(manual)) {
        ShowErrorBox(L"The UHARC manual is missing: " + manual);
        return;
    }
    DWORD error = OpenThroughShell(manual, L"");
    // No program for .DOC (as under Wine): the manual is plain text, which Notepad shows.
    if (error == ERROR_NO_ASSOCIATION)
        error = OpenThroughShell(L"notepad.exe", L"\"" + manual + L"\"");
    if (error != ERROR_SUCCESS)
        ShowErrorBox(L"Cannot open the UHARC manual " + manual + L" : " + SystemErrorText(error));
}
void TFormMain::Dravikcom1Click() {
    ShellOpen(kProductWebPage);
}

void TFormMain::ReportBugs1Click() {
    ShellOpen(std::wstring(L"mailto:") + kProductBugsMail + L"?subject=" + kDravikTitle + L" : Bugs Report");
}

// The current directory is set to the program's folder before the batch file is opened.
void TFormMain::UHARCConsole1Click() {
    std::wstring folder = ProgramFolder();
    SetCurrentDirectoryW(folder.c_str());
    ShellOpen(folder + L"RunUHArc.bat");
}

// TB_ISBUTTONENABLED answers non-zero for an enabled button.
bool TFormMain::ToolButtonEnabled(int id) const {
    return ToolBar1.Send(TB_ISBUTTONENABLED, id) != 0;
}

void TFormMain::SetToolButtonEnabled(int id, bool enabled) const {
    ToolBar1.Send(TB_ENABLEBUTTON, id, MAKELPARAM(enabled ? TRUE : FALSE, 0));
}

// TB_ISBUTTONHIDDEN answers zero for a shown button.
bool TFormMain::ToolButtonVisible(int id) const {
    return ToolBar1.Send(TB_ISBUTTONHIDDEN, id) == 0;
}

// The text buffer holds 128 characters, terminator included.
std::wstring TFormMain::ToolButtonCaption(int id) const {
    TBBUTTONINFOW info{};
    wchar_t text[128] = L"";
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_TEXT;
    info.pszText = text;
    info.cchText = 128;
    ToolBar1.Send(TB_GETBUTTONINFOW, id, reinterpret_cast<LPARAM>(&info));
    return text;
}

// The Simple/Details pair of the pop-up is read from PopupMenu2, and every other id from the main
// menu.
bool TFormMain::MenuItemChecked(UINT id) const {
    HMENU menu = (id == IDM_SIMPLELIST || id == IDM_DETAILSLIST) ? PopupMenu2 : MainMenu1;
    return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

// GetMenuState gives -1 for an id the menu lacks, which reads as not enabled.
bool TFormMain::MenuItemEnabled(HMENU menu, UINT id) const {
    UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
    return state != static_cast<UINT>(-1) && !(state & (MF_GRAYED | MF_DISABLED));
}

// A slot counts as visible while its item is in the main menu, since RebuildRecentItems deletes
// the hidden ones. Slots count from 1 to 4.
bool TFormMain::RecentItemVisible(int slot) const {
    return slot >= 1 && slot <= 4 && GetMenuState(MainMenu1, IDM_N11 + slot - 1, MF_BYCOMMAND) != static_cast<UINT>(-1);
}

// Gives the caption stored for the slot even while it is hidden; a slot out of range gives empty
// text.
std::wstring TFormMain::RecentItemCaption(int slot) const {
    if (slot < 1 || slot > 4)
        return L"";
    return recent_[slot - 1].caption;
}

int TFormMain::ListView1Height() const {
    RECT rect = ListView1.WindowRect();
    return rect.bottom - rect.top;
}

// Switches which list fills the client area and lays the window out again at once.
void TFormMain::SetListView1FillsClient(bool fill) {
    listFillsClient_ = fill;
    Layout();
}

// Smallest frame the window can be dragged to. The width fits the tool bar's buttons with their
// band borders and the rebar's edges, or the status bar's fixed panels plus 120 design pixels of
// path, whichever is wider. The height fits the rebar, 120 design pixels of list and the status
// bar. The client size is then turned into a frame size for the window's styles and DPI.
SIZE TFormMain::MinimumFrameSize() const {
    // The tool bar's band: the buttons, and the band's gripper and edges.
    SIZE tools{};
    ToolBar1.Send(TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&tools));
    RECT band{};
    CoolBar1.Send(RB_GETBANDBORDERS, 0, reinterpret_cast<LPARAM>(&band));
    RECT coolFrame = CoolBar1.WindowRect();
    RECT coolClient = CoolBar1.ClientRect();
    // The rebar's borders, both sides together, as its frame width minus its client width.
    int coolEdges = (coolFrame.right - coolFrame.left) - (coolClient.right - coolClient.left);
    int toolBarWidth = tools.cx + band.left + band.right + coolEdges;
    // The status bar: its three fixed panels and room for the path.
    const std::vector<int>& panels = StatusBar1.PanelWidths();
    int statusWidth = Px(kMinimumPathPanelWidth);
    // For example, panels of 90, 140 and 150 plus a Px(120) of 120 make the status bar need 500.
    for (size_t i = 1; i < panels.size(); ++i)
        statusWidth += panels[i];
    RECT client{0, 0, toolBarWidth > statusWidth ? toolBarWidth : statusWidth,
                (coolFrame.bottom - coolFrame.top) + Px(kMinimumListHeight) + StatusBar1.Height()};
    ui::AdjustFrame(client, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)),
                    static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)), true, Dpi());
    return SIZE{client.right - client.left, client.bottom - client.top};
}

WINDOWPLACEMENT TFormMain::Placement() const {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    GetWindowPlacement(window_, &placement);
    return placement;
}

// While the window is maximised or minimised, Left, Top, Width and Height give the restored place,
// so the settings keep the normal position.
int TFormMain::Left() const {
    if (IsZoomed(window_) || IsIconic(window_))
        return Placement().rcNormalPosition.left;
    return WindowRect().left;
}

int TFormMain::Top() const {
    if (IsZoomed(window_) || IsIconic(window_))
        return Placement().rcNormalPosition.top;
    return WindowRect().top;
}

int TFormMain::Width() const {
    RECT rect = IsZoomed(window_) || IsIconic(window_) ? Placement().rcNormalPosition : WindowRect();
    return rect.right - rect.left;
}

int TFormMain::Height() const {
    RECT rect = IsZoomed(window_) || IsIconic(window_) ? Placement().rcNormalPosition : WindowRect();
    return rect.bottom - rect.top;
}

// Also true before the first showing when SetMaximized asked for it, so a save made then keeps
// that choice.
bool TFormMain::Maximized() const {
    return IsZoomed(window_) || (!IsWindowVisible(window_) && maximizeOnShow_);
}

// While the window is maximised or minimised, the bounds become its restored place without
// changing what is shown; otherwise the window moves at once.
void TFormMain::SetPlacement(const RECT& bounds) {
    if (IsZoomed(window_) || IsIconic(window_)) {
        WINDOWPLACEMENT placement = Placement();
        placement.rcNormalPosition = bounds;
        SetWindowPlacement(window_, &placement);
    } else {
        SetWindowPos(window_, nullptr, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Setting the left or the top marks the place as coming from the settings, so Show does not centre
// it unless no monitor shows it.
void TFormMain::SetLeft(int left) {
    RECT bounds{left, Top(), left + Width(), Top() + Height()};
    SetPlacement(bounds);
    positionFromSettings_ = true;
}

void TFormMain::SetTop(int top) {
    RECT bounds{Left(), top, Left() + Width(), top + Height()};
    SetPlacement(bounds);
    positionFromSettings_ = true;
}

// Width and height do not mark the place, so Show still centres a window whose size alone was set.
void TFormMain::SetWidth(int width) {
    RECT bounds{Left(), Top(), Left() + width, Top() + Height()};
    SetPlacement(bounds);
}

void TFormMain::SetHeight(int height) {
    RECT bounds{Left(), Top(), Left() + Width(), Top() + height};
    SetPlacement(bounds);
}

// Before the window is visible the request is kept for Show, which then shows the window
// maximised.
void TFormMain::SetMaximized() {
    if (IsWindowVisible(window_))
        ShowWindow(window_, SW_MAXIMIZE);
    else
        maximizeOnShow_ = true;
}

// Slots run from 1 to 4, and others are ignored; each change rebuilds all four items.
void TFormMain::ShowRecentItem(int slot, const std::wstring& caption) {
    if (slot < 1 || slot > 4)
        return;
    recent_[slot - 1] = RecentItem{true, caption};
    RebuildRecentItems();
}

void TFormMain::HideRecentItems() {
    for (RecentItem& item : recent_)
        item.visible = false;
    RebuildRecentItems();
}

void TFormMain::RebuildRecentItems() {
    // A menu item cannot be hidden: the shown ones are put back after the separator N8.
    HMENU file = GetSubMenu(MainMenu1, 0);
    // Deleting all four first keeps the shown items in slot order at the menu's end, whatever was
    // shown before.
    for (int slot = 0; slot < 4; ++slot)
        DeleteMenu(file, IDM_N11 + slot, MF_BYCOMMAND);
    for (int slot = 0; slot < 4; ++slot)
        if (recent_[slot].visible)
            XPMenu1.InsertItem(file, -1, IDM_N11 + slot, recent_[slot].caption);
    DrawMenuBar(window_);
}

// Routes a command id to its handler: first the recent items, where IDM_N11 + 2 runs slot 3, then
// the table. Returns false when the id matches nothing, so OnMessage passes it on.
bool TFormMain::Command(UINT id) {
    if (id >= IDM_N11 && id <= IDM_N41) {
        N11Click(static_cast<int>(id - IDM_N11) + 1);
        return true;
    }
    // Menu items and tool buttons that do the same share a handler.
    struct Entry {
        UINT id;
        void (TFormMain::*handler)();
    };
    static const Entry kCommands[] = {
        {IDM_OPENANARCHIVE1, &TFormMain::OpenanArchive1Click},
        {IDM_CLOSEARCHIVE1, &TFormMain::ToolButton5Click},
        {IDM_SELECTALL1, &TFormMain::SelectAll1Click},
        {IDM_SELECTALL2, &TFormMain::SelectAll1Click},
        {IDM_DESELECTALL1, &TFormMain::DeselectAll1Click},
        {IDM_DESELECTALL2, &TFormMain::DeselectAll1Click},
        {IDM_EXIT1, &TFormMain::Exit1Click},
        {IDM_DIRECTORY1, &TFormMain::Directory1Click},
        {IDM_SIMPLE1, &TFormMain::SimpleListClick},
        {IDM_SIMPLELIST, &TFormMain::SimpleListClick},
        {IDM_DETAILS1, &TFormMain::DetailsListClick},
        {IDM_DETAILSLIST, &TFormMain::DetailsListClick},
        {IDM_REFRESH1, &TFormMain::Refresh1Click},
        {IDM_REFRESH2, &TFormMain::Refresh1Click},
        {IDM_ADDSELECTED1, &TFormMain::ToolButton1Click},
        {IDC_TOOLBUTTON1, &TFormMain::ToolButton1Click},
        {IDM_MNUADDSELECTED, &TFormMain::mnuAddSelectedClick},
        {IDM_EXTRACTTO1, &TFormMain::ToolButton2Click},
        {IDC_TOOLBUTTON2, &TFormMain::ToolButton2Click},
        {IDM_VERIFIYARCHIVE1, &TFormMain::ToolButton3Click},
        {IDC_TOOLBUTTON3, &TFormMain::ToolButton3Click},
        {IDM_VIEWFILEINFORMATION1, &TFormMain::ToolButton12Click},
        {IDC_TOOLBUTTON12, &TFormMain::ToolButton12Click},
        {IDC_TOOLBUTTON4, &TFormMain::ToolButton4Click},
        {IDC_TOOLBUTTON5, &TFormMain::ToolButton5Click},
        {IDC_TOOLBUTTON6, &TFormMain::ToolButton6Click},
        {IDC_TOOLBUTTON8, &TFormMain::ToolButton8Click},
        {IDM_OPTIONS1, &TFormMain::Options1Click},
        {IDM_CLEANRECENTLIST1, &TFormMain::CleanRecentList1Click},
        {IDM_UHARCCONSOLE1, &TFormMain::UHARCConsole1Click},
        {IDM_HELP1, &TFormMain::Help1Click},
        {IDM_UHARCHELP1, &TFormMain::UharcHelp1Click},
        {IDM_DRAVIKCOM2, &TFormMain::Dravikcom1Click},
        {IDM_REPORTBUGS1, &TFormMain::ReportBugs1Click},
        {IDM_ABOUT2, &TFormMain::About1Click},
        {IDM_EXPLORER1, &TFormMain::Explorer1Click},
        {IDM_DELETEFROMARCHIVE1, &TFormMain::DeleteFromArchive1Click},
    };
    // A linear search; the first matching entry runs.
    for (const Entry& entry : kCommands) {
        if (entry.id == id) {
            (this->*entry.handler)();
            return true;
        }
    }
    return false;
}

// Handles notifications from the browser, the folder box, the tool bar, the rebar and the archive
// list. Returns true, with result set, when one was handled.
bool TFormMain::Notify(NMHDR* header, LRESULT& result) {
    if (ShellListView1.HandleNotify(header, result) || ShellComboBox1.HandleNotify(header, result))
        return true;
    if (header->hwndFrom == ToolBar1.Handle() && header->code == TBN_DROPDOWN) {
        auto* dropDown = reinterpret_cast<NMTOOLBARW*>(header);
        RECT button{};
        ToolBar1.Send(TB_GETRECT, dropDown->iItem, reinterpret_cast<LPARAM>(&button));
        MapWindowPoints(ToolBar1.Handle(), nullptr, reinterpret_cast<POINT*>(&button), 2);
        // The view button's arrow shows the Simple/Details pop-up just below the button, in screen
        // coordinates.
        TrackPopupMenu(PopupMenu2, TPM_LEFTALIGN | TPM_TOPALIGN, button.left, button.bottom, 0, window_, nullptr);
        result = TBDDRET_DEFAULT;
        return true;
    }
    if (header->hwndFrom == ToolBar1.Handle() && header->code == TBN_GETBUTTONINFOW) {
        // The buttons the customise dialog offers: all of them, in their first order.
        auto* info = reinterpret_cast<NMTOOLBARW*>(header);
        // Separators are offered as separators; an index past the table ends the dialog's list
        // with FALSE.
        int index = info->iItem;
        int count = static_cast<int>(sizeof(kToolButtons) / sizeof(kToolButtons[0]));
        result = FALSE;
        if (index >= 0 && index < count && kToolButtons[index].caption) {
            const ToolButtonSpec& spec = kToolButtons[index];
            info->tbButton = TBBUTTON{};
            info->tbButton.iBitmap = spec.image;
            info->tbButton.idCommand = spec.id;
            info->tbButton.fsState = TBSTATE_ENABLED;
            info->tbButton.fsStyle = spec.style;
            if (info->pszText && info->cchText > 0)
                lstrcpynW(info->pszText, spec.caption, info->cchText);
            result = TRUE;
        } else if (index >= 0 && index < count) {
            info->tbButton = TBBUTTON{};
            info->tbButton.fsStyle = BTNS_SEP;
            result = TRUE;
        }
        return true;
    }
    // The customise dialog accepts an insert at any place and lets any button be removed.
    if (header->hwndFrom == ToolBar1.Handle() && header->code == TBN_QUERYINSERT) {
        result = TRUE;
        return true;
    }
    if (header->hwndFrom == ToolBar1.Handle() && header->code == TBN_QUERYDELETE) {
        result = TRUE;
        return true;
    }
    // A change in the rebar's height moves the lists' top edge.
    if (header->hwndFrom == CoolBar1.Handle() && header->code == RBN_HEIGHTCHANGE) {
        Layout();
        return true;
    }
    if (header->hwndFrom == ListView1.Handle()) {
        // Backspace goes up a folder, as in the browser: the Back button's step.
        if (header->code == LVN_KEYDOWN && reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey == VK_BACK) {
            Guarded([this] { ToolButton6Click(); });
            return true;
        }
        if (header->code == LVN_KEYDOWN && reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey == VK_DELETE) {
            Guarded([this] { DeleteFromArchive1Click(); });
            return true;
        }
        if (ListView1Notify(header, result))
            return true;
        // Tried after ListView1Notify, which sees the double click first.
        if (header->code == NM_DBLCLK) {
            ListView1DblClick();
            return true;
        }
    }
    return false;
}

// Window procedure: the owner-drawn menu helper sees each message first, and messages the cases
// below do not handle go to ui::Form::OnMessage.
LRESULT TFormMain::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (XPMenu1.HandleMessage(window_, message, wParam, lParam, result))
        return result;
    switch (message) {
        case WM_CREATE:
            CreateComponents();
            return 0;
        // Not before the status bar exists, since the least size is measured from the children.
        case WM_GETMINMAXINFO:
            if (StatusBar1.Handle()) {
                SIZE minimum = MinimumFrameSize();
                auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
                limits->ptMinTrackSize.x = minimum.cx;
                limits->ptMinTrackSize.y = minimum.cy;
                return 0;
            }
            break;
        case WM_SIZE:
            Layout();
            // Layout runs first, so FormResize reads the status bar's new client width.
            FormResize();
            StatusBar1Resize();
            return 0;
        case WM_SHOWWINDOW:
            if (wParam)
                FormShow();
            break;
        case WM_TIMER:
            if (wParam == static_cast<WPARAM>(TimerDebugInfo.Id())) {
                TimerDebugInfoEvent();
                return 0;
            }
            break;
        case WM_COMMAND:
            // Commands from the combo box carry its handle in lParam; menu and accelerator
            // commands have none.
            if (lParam && ShellComboBox1.HandleCommand(HIWORD(wParam), reinterpret_cast<HWND>(lParam)))
                return 0;
            if (Command(LOWORD(wParam)))
                return 0;
            break;
        case WM_NOTIFY:
            if (Notify(reinterpret_cast<NMHDR*>(lParam), result))
                return result;
            break;
        case WM_INITMENUPOPUP:
            // Asked as the menu opens: the archiver is run to learn what it can do only then.
            if (GetMenuState(reinterpret_cast<HMENU>(wParam), IDM_DELETEFROMARCHIVE1, MF_BYCOMMAND) !=
                static_cast<UINT>(-1)) {
                bool offered = false;
                Guarded([&] { offered = DeleteFromArchiveOffered(); });
                EnableMenuItem(reinterpret_cast<HMENU>(wParam), IDM_DELETEFROMARCHIVE1,
                               MF_BYCOMMAND | (offered ? MF_ENABLED : MF_GRAYED));
            }
            break;
        case WM_CONTEXTMENU:
            if (reinterpret_cast<HWND>(wParam) == ShellListView1.Handle()) {
                // Signed, so a monitor left of or above the primary gives negative values; (-1,-1)
                // marks a menu asked for from the keyboard.
                POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
                if (at.x == -1 && at.y == -1) {
                    // From the keyboard: under the focused item, or at the last mouse press.
                    at = lastMouseDown_;
                    int focused = ListView_GetNextItem(ShellListView1.Handle(), -1, LVNI_FOCUSED);
                    RECT item{};
                    if (focused >= 0 && ListView_GetItemRect(ShellListView1.Handle(), focused, &item, LVIR_LABEL))
                        at = POINT{item.left, item.bottom};
                    ClientToScreen(ShellListView1.Handle(), &at);
                }
                PopupMenu1Popup();
                TrackPopupMenu(PopupMenu1, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, window_, nullptr);
                return 0;
            }
            break;
        case WM_ACTIVATE:
            // Hidden during a job, the window hands the activation on to what the user looks at.
            if (LOWORD(wParam) != WA_INACTIVE && RunningJobWindow())
                PostMessageW(window_, kHandOnActivation, 0, 0);
            break;
        case kFinishStart:
            // An open waiting behind it does this while its archiver starts.
            if (openWhenShown_.empty())
                FinishStart();
            return 0;
        case kOpenWhenShown: {
            // Taken and cleared in one step, so a second such message finds nothing to open.
            std::wstring path = std::exchange(openWhenShown_, std::wstring());
            if (path.empty())
                return 0;
            OpenFileUHA(path);
            // Not opened: the file browser takes the place again.
            if (CurrentOpenUHAFile.empty() && window_) {
                SetListView1FillsClient(false);
                ShellListView1.SetFocus();
            }
            return 0;
        }
        case kHandOnActivation:
            if (RunningJobWindow()) {
                HWND top = ui::TopModalWindow(window_);
                if (top && top != window_ && IsWindowVisible(top))
                    SetForegroundWindow(top);
            }
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits of a system command are the system's own, so they are masked off
            // before comparing.
            if ((wParam & 0xFFF0) == SC_CLOSE && RunningJobWindow()) {
                RunningJobWindow()->Button2Click();
                return 0;
            }
            break;
        case WM_SETFOCUS:
            // While a job runs, the form does not pass focus to either list.
            if (RunningJobWindow())
                return 0;
            // To the list in sight: with an archive open the browser has no height.
            if (CurrentOpenUHAFile.empty())
                ShellListView1.SetFocus();
            else
                ListView1.SetFocus();
            return 0;
        case WM_CLOSE:
            // During a job closing asks as the progress window's Cancel does.
            if (TFormProgress* job = RunningJobWindow()) {
                Guarded([job] { job->Button2Click(); });
                return 0;
            }
            Guarded([this] { FormClose(); });
            // FormClose has saved the settings by now; DestroyWindow then brings WM_DESTROY.
            DestroyWindow(window_);
            return 0;
        case WM_DESTROY:
            TimerDebugInfo.SetEnabled(false);
            // destroyed_ keeps FormDestroy to a single run, even if WM_DESTROY comes again.
            if (!destroyed_) {
                destroyed_ = true;
                Guarded([this] { FormDestroy(); });
            }
            TrayIcon1.SetActive(false);
            // Ending the main window ends the thread's message loop.
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return ui::Form::OnMessage(message, wParam, lParam);
}
