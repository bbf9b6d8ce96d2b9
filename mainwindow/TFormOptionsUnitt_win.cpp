/*
 * Runs the options dialog. OnInit binds the controls, adds the single "General" tab, builds the
 * page brush and calls FormShow. FormShow loads SimpleView into the two radio buttons and locks
 * them while CurrentOpenUHAFile is non-empty. OK writes the checked button back to SimpleView
 * before ending, and Cancel ends without writing. OnMessage paints the tab's themed body behind
 * the page controls with the brush MakePageBrush made, and adds nothing while no brush exists.
 */
#include "mainwindow/TFormOptionsUnitt_win.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <vsstyle.h>

#include "core/DatiComuni.h"
#include "resources/mainwindow_res.h"

TFormOptions* FormOptions = nullptr;

// Only the first dialog alive becomes FormOptions; a second one leaves the global pointing at the
// first.
TFormOptions::TFormOptions(HINSTANCE instance) : ui::Dialog(instance, IDD_FORMOPTIONS) {
    if (!FormOptions)
        FormOptions = this;
}

TFormOptions::~TFormOptions() {
    ReleasePageBrush();
    // The global is cleared only by the instance it points at, so a second dialog's destruction
    // leaves the first one's pointer in place.
    if (FormOptions == this)
        FormOptions = nullptr;
}

bool TFormOptions::OnInit() {
    PageControl1 = Item(IDC_PAGECONTROL1);
    GroupBox1 = Item(IDC_GROUPBOX1);
    RadioButton1 = Item(IDC_RADIOBUTTON1);
    RadioButton2 = Item(IDC_RADIOBUTTON2);
    Button1 = Item(IDOK);
    Button2 = Item(IDCANCEL);
    TCITEMW tab{};
    tab.mask = TCIF_TEXT;
    tab.pszText = const_cast<wchar_t*>(L"General");
    PageControl1.Send(TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&tab));
    // The page's controls lie over the tab control: keep it below them.
    SetWindowPos(PageControl1.Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // The texture is made before the first paint, so WM_ERASEBKGND and the control-colour messages
    // already find it.
    MakePageBrush();
    GroupBox1Hint.Attach(GroupBox1.Handle());
    CenterOver(GetParent(Handle()));
    FormShow();
    return true;
}

void TFormOptions::FormShow() {
    RadioButton1.SetChecked(SimpleView);
    RadioButton2.SetChecked(!SimpleView);
    // A non-empty CurrentOpenUHAFile disables both buttons and shows the hint; an empty one
    // enables them and clears the hint.
    bool noArchive = CurrentOpenUHAFile.empty();
    RadioButton1.SetEnabled(noArchive);
    RadioButton2.SetEnabled(noArchive);
    GroupBox1Hint.SetText(noArchive ? L"" : L"Cannot Change Style While an Archive is Opened!");
}

void TFormOptions::Button1Click() {
    // With neither button checked, SimpleView keeps its old value.
    if (RadioButton1.Checked())
        SimpleView = true;
    else if (RadioButton2.Checked())
        SimpleView = false;
    End(IDOK);
}

void TFormOptions::Button2Click() {
    End(IDCANCEL);
}

bool TFormOptions::OnCommand(int id, int code, HWND) {
    // Only BN_CLICKED from OK or Cancel is handled here; anything else returns false and is left
    // unhandled.
    if (code != BN_CLICKED)
        return false;
    if (id == IDOK) {
        Button1Click();
        return true;
    }
    if (id == IDCANCEL) {
        Button2Click();
        return true;
    }
    return false;
}

// The tab control leaves out (clips) the siblings lying on its page, so the dialog paints the
// page's themed body there itself, and hands the same texture to those controls as their
// background: otherwise the group box shows the dialog's grey on the page.
void TFormOptions::MakePageBrush() {
    ReleasePageBrush();
    HWND tab = PageControl1.Handle();
    ui::ScopedTheme theme(OpenThemeData(tab, L"TAB"));
    // Without a theme (the classic look) no brush is made, so OnMessage leaves all painting to the
    // default.
    if (!theme)
        return;
    // The tab's screen rectangle is mapped into dialog client coordinates, then AdjustRect(FALSE)
    // shrinks it to the display area, so page_ ends as the page body in client coordinates.
    GetWindowRect(tab, &page_);
    MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&page_), 2);
    TabCtrl_AdjustRect(tab, FALSE, &page_);
    RECT body{0, 0, page_.right - page_.left, page_.bottom - page_.top};
    // A zero or negative size makes no bitmap and so no brush.
    if (body.right > 0 && body.bottom > 0) {
        base::WindowDC screen(Handle());
        base::MemoryDC memory(screen.Get());
        pageBitmap_.Reset(CreateCompatibleBitmap(screen.Get(), body.right, body.bottom));
        {
            base::SelectedObject withBitmap(memory.Get(), pageBitmap_.Get());
            // The button-face fill under the themed draw covers any part the theme leaves
            // transparent.
            FillRect(memory.Get(), &body, GetSysColorBrush(COLOR_BTNFACE));
            DrawThemeBackground(theme.Get(), memory.Get(), TABP_BODY, 0, &body, nullptr);
        }
        pageBrush_.Reset(CreatePatternBrush(pageBitmap_.Get()));
    }
}

void TFormOptions::ReleasePageBrush() {
    pageBrush_.Reset();
    pageBitmap_.Reset();
}

bool TFormOptions::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
    if (!pageBrush_)
        return false;
    auto dc = reinterpret_cast<HDC>(wParam);
    switch (message) {
        case WM_ERASEBKGND: {
            RECT client = ClientRect();
            FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
            // A brush origin is in device units: the page's corner as this DC maps it.
            POINT origin{page_.left, page_.top};
            LPtoDP(dc, &origin, 1);
            SetBrushOrgEx(dc, origin.x, origin.y, nullptr);
            FillRect(dc, &page_, pageBrush_.Get());
            // A dialog procedure reports a message's result through DWLP_MSGRESULT; TRUE says the
            // background is erased.
            SetWindowLongPtrW(Handle(), DWLP_MSGRESULT, TRUE);
            result = TRUE;
            return true;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            auto control = reinterpret_cast<HWND>(lParam);
            // Only the three controls on the page get the texture; other controls keep the default
            // colours.
            if (control != GroupBox1.Handle() && control != RadioButton1.Handle() && control != RadioButton2.Handle())
                return false;
            RECT place{};
            GetWindowRect(control, &place);
            MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&place), 2);
            // The brush origin is the page's corner relative to the control. With the page at
            // (10,30) and the control at (20,50) it is (-10,-20), so the control's background
            // lines up with the texture around it.
            SetBrushOrgEx(dc, page_.left - place.left, page_.top - place.top, nullptr);
            SetBkMode(dc, TRANSPARENT);
            result = reinterpret_cast<INT_PTR>(pageBrush_.Get());
            return true;
        }
        default:
            return false;
    }
}
