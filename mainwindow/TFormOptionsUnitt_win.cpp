#include "mainwindow/TFormOptionsUnitt_win.h"

#include <commctrl.h>

#include "core/DatiComuni.h"
#include "resources/mainwindow_res.h"

TFormOptions* FormOptions = nullptr;

TFormOptions::TFormOptions(HINSTANCE instance) : ui::Dialog(instance, IDD_FORMOPTIONS) {
    if (!FormOptions)
        FormOptions = this;
}

TFormOptions::~TFormOptions() {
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
    GroupBox1Hint.Attach(GroupBox1.Handle());
    CenterOver(GetParent(Handle()));
    FormShow();
    return true;
}

void TFormOptions::FormShow() {
    RadioButton1.SetChecked(SimpleView);
    RadioButton2.SetChecked(!SimpleView);
    bool noArchive = CurrentOpenUHAFile.empty();
    RadioButton1.SetEnabled(noArchive);
    RadioButton2.SetEnabled(noArchive);
    GroupBox1Hint.SetText(noArchive ? L"" : L"Cannot Change Style While an Archive is Opened!");
}

void TFormOptions::Button1Click() {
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
