/*
 * The about box: on init it picks up its controls, hides the panel control, lays everything out
 * for the monitor's DPI, sets the title text and centres itself. LayOut measures the link texts in
 * the link font, widens the box when the mail column would not fit, places each control from
 * 96-DPI design numbers and loads the banner and icons at scaled size. Clicks on the four link
 * labels or the banner go through ShellOpen, the mail ones with a mailto: prefix; OnMessage
 * colours the links blue, gives them the hand cursor and paints the sunken frame at panel_.
 */
#include "mainwindow/TFormAboutUnit_win.h"

#include <algorithm>

#include "core/FunzioniGenerali_win.h"
#include "core/Version.h"
#include "mainwindow/ProductInfo.h"
#include "resources/mainwindow_res.h"
#include "ui/Dpi_win.h"

// Set by the constructor only when empty and cleared by the destructor only for its own instance,
// so a second box leaves it on the first.
TFormAbout* FormAbout = nullptr;

namespace {
// The designed client width, and the client height at every width, in 96-DPI pixels.
constexpr int kClientSize = 361;

int TextWidth(HWND window, HFONT font, const wchar_t* text) {
    base::WindowDC dc(window);
    base::SelectedObject withFont(dc.Get(), font);
    SIZE size{};
    GetTextExtentPoint32W(dc.Get(), text, lstrlenW(text), &size);
    return size.cx;
}
} // namespace

TFormAbout::TFormAbout(HINSTANCE instance) : ui::Dialog(instance, IDD_FORMABOUT) {
    if (!FormAbout)
        FormAbout = this;
}

TFormAbout::~TFormAbout() {
    if (FormAbout == this)
        FormAbout = nullptr;
}

bool TFormAbout::OnInit() {
    Image1 = Item(IDC_IMAGE1);
    Label1 = Item(IDC_LABEL1);
    Label4 = Item(IDC_LABEL4);
    Label5 = Item(IDC_LABEL5);
    Label14 = Item(IDC_LABEL14);
    Label6 = Item(IDC_LABEL6);
    Button1 = Item(IDOK);
    // The panel control stays hidden; WM_PAINT draws its frame from panel_ instead.
    Item(IDC_PANEL1).SetVisible(false);
    LayOut();
    FormCreate();
    CenterOver(nullptr);
    return true;
}

void TFormAbout::LayOut() {
    // The links as wide as their text: the web pair after its icon, the mail pair's icon after
    // the longer web address. Where that row needs more room than the designed width, the box
    // grows to it and the rest stays centred.
    // Laid out in pixels of a 96-DPI screen, shown in the monitor's.
    UINT dpi = ui::DpiOf(Handle());
    // Fonts are remade only when their DPI differs, so a layout at an unchanged DPI keeps the same
    // font handles.
    for (ui::Font* font : {&font_, &bold_, &link_})
        if (font->Dpi() != dpi)
            font->Remake(dpi);
    auto px = [dpi](int design) { return ui::Scale(design, dpi); };
    // Measured screen pixels back to 96-DPI units, plus one so that rounding down never leaves a
    // label short: at 144 DPI a 150-pixel text gives 100 + 1 = 101.
    auto design = [dpi](int pixels) { return MulDiv(pixels, static_cast<int>(ui::kDesignDpi), static_cast<int>(dpi)) + 1; };
    HFONT link = link_.Handle();
    int web = design(
        std::max(TextWidth(Handle(), link, kProductWebPage), TextWidth(Handle(), link, kProductDownloadPage)));
    int mail = design(std::max(TextWidth(Handle(), link, kProductMail), TextWidth(Handle(), link, kProductBugsMail)));
    // The mail icon sits at 194, or 8 past the web labels (which start at 50) when they are wider:
    // web 120 gives 178, so 194; web 160 gives 218.
    int mailIcon = std::max(194, 50 + web + 8);
    // Mail labels start 36 past the icon and need a 14 margin: mailIcon 218 with mail 130 needs
    // 398, so the box grows from 361 to 398.
    int width = std::max(kClientSize, mailIcon + 36 + mail + 14);
    int inner = width - 32; // labels between the groups' margins
    panel_ = RECT{px(4), px(4), px(width - 4), px(320)};

    // The height stays kClientSize; AdjustFrame turns the client rectangle into the window size
    // for these styles at this DPI.
    RECT frame{0, 0, px(width), px(kClientSize)};
    ui::AdjustFrame(frame, static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_STYLE)),
                    static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_EXSTYLE)), false, dpi);
    SetWindowPos(Handle(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    struct Place {
        int id;
        int left, top, width, height;
        HFONT font;
    };
    // Design coordinates, scaled by px below; the banner and the OK button are centred on the
    // final width.
    const Place places[] = {
        {IDC_IMAGE1, (width - 345) / 2, 8, 345, 64, nullptr},
        {IDC_GROUPINFO, 8, 78, width - 16, 76, font_.Handle()},
        {IDC_LABEL1, 16, 96, inner, 16, bold_.Handle()},
        {IDC_LABELWRITTENBY, 16, 114, inner, 16, font_.Handle()},
        {IDC_LABELAUTHOR, 16, 132, inner, 16, bold_.Handle()},
        {IDC_GROUPCREDITS, 8, 158, width - 16, 88, font_.Handle()},
        {IDC_CREDIT1, 16, 176, inner, 16, font_.Handle()},
        {IDC_CREDIT2, 16, 192, inner, 16, font_.Handle()},
        {IDC_CREDIT3, 16, 208, inner, 16, font_.Handle()},
        {IDC_CREDIT4, 16, 224, inner, 16, bold_.Handle()},
        {IDC_GROUPINTERNET, 8, 250, width - 16, 64, font_.Handle()},
        {IDC_ICONWEB, 14, 268, 32, 32, nullptr},
        {IDC_LABEL4, 50, 268, web, 16, link_.Handle()},
        {IDC_LABEL5, 50, 288, web, 16, link_.Handle()},
        {IDC_ICONMAIL, mailIcon, 268, 32, 32, nullptr},
        {IDC_LABEL14, mailIcon + 36, 268, mail, 16, link_.Handle()},
        {IDC_LABEL6, mailIcon + 36, 288, mail, 16, link_.Handle()},
        {IDOK, (width - 75) / 2, 328, 75, 25, font_.Handle()},
    };
    for (const Place& place : places) {
        HWND control = GetDlgItem(Handle(), place.id);
        // FALSE: no repaint while each control is moved.
        MoveWindow(control, px(place.left), px(place.top), px(place.width), px(place.height), FALSE);
        if (place.font)
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(place.font), FALSE);
    }
    // At 96 DPI the bitmap loads at its own size (0, 0); otherwise it is stretched to the scaled
    // 345 by 64 of its place.
    banner_.Reset(static_cast<HBITMAP>(LoadImageW(Instance(), MAKEINTRESOURCEW(IDB_BANNER), IMAGE_BITMAP,
                                                  dpi == ui::kDesignDpi ? 0 : px(345), dpi == ui::kDesignDpi ? 0 : px(64),
                                                  LR_CREATEDIBSECTION)));
    for (auto [id, icon] : {std::pair{IDC_ICONWEB, IDI_WEB}, std::pair{IDC_ICONMAIL, IDI_MAIL}}) {
        HICON large = static_cast<HICON>(
            LoadImageW(Instance(), MAKEINTRESOURCEW(icon), IMAGE_ICON, px(32), px(32), LR_DEFAULTCOLOR | LR_SHARED));
        // A failed icon load leaves the control's icon as it was.
        if (large)
            SendMessageW(GetDlgItem(Handle(), id), STM_SETICON, reinterpret_cast<WPARAM>(large), 0);
    }
    Image1.Send(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(banner_.Get()));
    Item(IDC_LABELAUTHOR).SetText(kProductAuthor);
    Item(IDC_CREDIT1).SetText(kCreditRights);
    Item(IDC_CREDIT2).SetText(kCreditOwnership);
    Item(IDC_CREDIT3).SetText(kCreditArchiver);
    Item(IDC_CREDIT4).SetText(kCreditTerms);
    Label4.SetText(kProductWebPage);
    Label5.SetText(kProductDownloadPage);
    Label14.SetText(kProductMail);
    Label6.SetText(kProductBugsMail);
}

void TFormAbout::FormCreate() {
    Label1.SetText(kDravikTitle);
}

void TFormAbout::Button1Click() {
    // OnCommand routes both IDOK and IDCANCEL here, so every way of closing the box ends it with
    // IDOK.
    End(IDOK);
}
void TFormAbout::Label4Click() {
    ShellOpen(Label4.Text());
}
void TFormAbout::Label5Click() {
    ShellOpen(Label5.Text());
}
void TFormAbout::Image1Click() {
    // A click on the banner opens the upper web address.
    Label4Click();
}
void TFormAbout::Label14Click() {
    ShellOpen(L"mailto:" + Label14.Text());
}
void TFormAbout::Label6Click() {
    ShellOpen(L"mailto:" + Label6.Text());
}

// The four address labels and the banner are the links for colour, cursor and clicks.
bool TFormAbout::IsLink(HWND control) const {
    return control == Label4.Handle() || control == Label5.Handle() || control == Label14.Handle() ||
           control == Label6.Handle() || control == Image1.Handle();
}

bool TFormAbout::OnCommand(int id, int code, HWND) {
    if (id == IDOK || id == IDCANCEL) {
        Button1Click();
        return true;
    }
    // Anything other than a click notification is left to the dialog's default handling.
    if (code != STN_CLICKED)
        return false;
    switch (id) {
        case IDC_LABEL4:
            Label4Click();
            return true;
        case IDC_LABEL5:
            Label5Click();
            return true;
        case IDC_LABEL14:
            Label14Click();
            return true;
        case IDC_LABEL6:
            Label6Click();
            return true;
        case IDC_IMAGE1:
            Image1Click();
            return true;
        default:
            return false;
    }
}

bool TFormAbout::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
    switch (message) {
        case WM_CTLCOLORSTATIC: {
            auto control = reinterpret_cast<HWND>(lParam);
            auto dc = reinterpret_cast<HDC>(wParam);
            // Links blue, other static text black, drawn over the button-face brush so the labels
            // match the dialog.
            SetTextColor(dc, IsLink(control) ? RGB(0, 0, 255) : RGB(0, 0, 0));
            SetBkMode(dc, TRANSPARENT);
            result = reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
            return true;
        }
        case WM_SETCURSOR:
            if (IsLink(reinterpret_cast<HWND>(wParam))) {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                // The TRUE result tells the dialog manager the cursor is set, so the default
                // handling does not put the arrow back.
                SetWindowLongPtrW(Handle(), DWLP_MSGRESULT, TRUE);
                result = TRUE;
                return true;
            }
            return false;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(Handle(), &paint);
            // DrawEdge takes a modifiable rectangle, so it gets a copy and panel_ stays as laid
            // out.
            RECT panel = panel_;
            DrawEdge(dc, &panel, BDR_SUNKENOUTER, BF_RECT);
            EndPaint(Handle(), &paint);
            result = TRUE;
            return true;
        }
        default:
            return false;
    }
}
