/*
 * Builds and shows the archive information dialog. Create makes the hidden modal window, owned by
 * the job host window, and lays out its controls in design pixels. FormCreate then collects the
 * totals of CurrentUHAList into an ArchiveTotals and writes the captions and gauge position that
 * InfoDisplayFor derives from them. When that display carries an error, the error is shown and the
 * value labels and gauge keep their design values. OK, Cancel and the close box all end the modal
 * loop through CloseModal.
 */
#include "jobs/TFormInfoUnit_win.h"

#include "ui/Dpi_win.h"

#include <commctrl.h>
#include <uxtheme.h>

#include "catalogue/ArchiveView_win.h"
#include "core/DatiComuni.h"
#include "core/FunzioniGenerali_win.h"
#include "jobs/InfoRules.h"
#include "jobs/JobHost_win.h"
#include "ui/ModalLoop_win.h"

// The dialog of the latest opening; ShowArchiveInformation replaces it each time.
std::unique_ptr<TFormInfo> FormInfo;

namespace {

constexpr int kClientWidth = 377;
constexpr int kClientHeight = 279;
constexpr COLORREF kGroupCaption = RGB(0, 0, 255);
constexpr COLORREF kMoneyGreen = RGB(192, 220, 192);

// Control ids start at 100; the OK and Cancel buttons use IDOK and IDCANCEL instead.
enum ControlId : int {
    IDC_PAGECONTROL1 = 100,
    IDC_PROGRESSBAR1,
};

} // namespace

TFormInfo::TFormInfo() = default;

bool TFormInfo::Create() {
    HWND owner = JobHostWindow();
    if (!CreateModal(L"DravikFormInfo", L"FormInfo", kClientWidth, kClientHeight, owner, ui::ProgramIcon()))
        return false;
    FollowDpi({&font_, &bold_});
    MakeControls();
    CenterOver(owner);
    // An error of the creation handler is shown and the rest of it skipped; the form stays.
    base::Guarded([&] { FormCreate(); }, [] {});
    return true;
}

void TFormInfo::MakeControls() {
    HWND self = window_;
    HFONT font = font_.Handle();
    PageControl1.Attach(ui::MakeTabs(self, 8, 8, 361, 233, IDC_PAGECONTROL1, font, {L"Information"}));
    // The labels, gauge and group below are siblings of the tab control, not its children, so the
    // tab control is sent to the bottom of the z-order to keep it from painting over them.
    SetWindowPos(PageControl1.Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The page's controls are placed from the page's origin: the tab control's display area.
    RECT page{0, 0, Px(361), Px(233)};
    // With FALSE, the whole control's rectangle in device pixels becomes its display area, so
    // page.left and page.top become the display area's inset from the control's corner.
    TabCtrl_AdjustRect(PageControl1.Handle(), FALSE, &page);
    // Back in design pixels, as every place below.
    const int x = 8 + MulDiv(page.left, static_cast<int>(ui::kDesignDpi), static_cast<int>(Dpi()));
    const int y = 8 + MulDiv(page.top, static_cast<int>(ui::kDesignDpi), static_cast<int>(Dpi()));

    const DWORD label = SS_NOPREFIX;
    Label1.Attach(ui::MakeControl(self, L"STATIC", L"", label | SS_CENTER, x + 8, y + 8, 49, 13, 0, bold_.Handle()));
    Label2.Attach(ui::MakeControl(self, L"STATIC", L"", label | SS_CENTER, x + 56, y + 8, 273, 13, 0, bold_.Handle()));
    // Thirty-three wide and 165 high: the vertical gauge of the ratio, on a 0..100 scale.
    ProgressBar1.Create(self, IDC_PROGRESSBAR1, x + 8, y + 28, 33, 165);
    ProgressBar1.SetRange(0, 100);
    ProgressBar1.SetColours(kMoneyGreen, GetSysColor(COLOR_SCROLLBAR));
    ProgressBar1.SetBorderColour(GetSysColor(COLOR_SCROLLBAR));
    // A design position that stays when FormCreate stops on an error.
    ProgressBar1.SetPosition(kInfoGaugeDesignValue);

    const int gx = x + 72;
    const int gy = y + 24;
    GroupBox1.Attach(ui::CreateColouredGroup(self, L"Standard", gx, gy, 273, 113, font, kGroupCaption));
    struct Row {
        ui::Window* caption;
        const wchar_t* text;
        ui::Window* value;
    };
    const Row rows[] = {
        {&Label3, L"Files : ", &Label8},
        {&Label5, L"Packed Size : ", &Label10},
        {&Label4, L"Unpacked Size : ", &Label11},
        {&Label6, L"Compression Ratio :", &Label9},
        {&Label7, L"Compression Type :", &Label12},
    };
    // Rows are 16 apart starting 24 below the group's top, so the fifth row ends at gy + 24 + 64 +
    // 13 = gy + 101, inside the group's 113.
    int top = gy + 24;
    for (const Row& row : rows) {
        row.caption->Attach(ui::MakeControl(self, L"STATIC", row.text, label, gx + 16, top, 140, 13, 0, font));
        row.value->Attach(
            ui::MakeControl(self, L"STATIC", kInfoDesignCaption, label | SS_RIGHT, gx + 160, top, 97, 13, 0, font));
        top += 16;
    }
    // The ids IDOK and IDCANCEL are what OnMessage routes to Button1Click and Button2Click.
    Button1.Attach(ui::MakeControl(self, L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 200, 248, 75, 25, IDOK, font));
    Button2.Attach(
        ui::MakeControl(self, L"BUTTON", L"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 280, 248, 75, 25, IDCANCEL, font));
}

void TFormInfo::FormCreate() {
    ArchiveTotals totals;
    totals.archive = CurrentOpenUHAFile;
    totals.count = CurrentUHAList.Count();
    totals.packedSize = CurrentUHAList.PackedSize();
    totals.unpackedSize = CurrentUHAList.UnpackedSize();
    totals.ratio = CurrentUHAList.Ratio();
    totals.compressionType = CurrentUHAList.CompressionType();
    TInfoDisplay display = InfoDisplayFor(totals);
    SetText(display.Caption);
    Label1.SetText(display.Label1);
    Label2.SetText(display.Label2);
    // Returning here leaves the gauge and the five value labels as MakeControls set them; only the
    // caption and the two top labels have been filled.
    if (display.Error) {
        // The conversion error of the gauge's reading, as the general error box shows it.
        ShowApplicationError(*display.Error);
        return;
    }
    ProgressBar1.SetPosition(display.Gauge);
    Label8.SetText(display.Label8);
    Label10.SetText(display.Label10);
    Label11.SetText(display.Label11);
    Label9.SetText(display.Label9);
    Label12.SetText(display.Label12);
}

void TFormInfo::Button1Click() {
    Close();
}

void TFormInfo::Button2Click() {
    Close();
}

void TFormInfo::Close() {
    CloseModal();
}

void TFormInfo::ShowModal() {
    // Cleared before the loop, which serves messages until Close has ended the form through
    // CloseModal.
    closed_ = false;
    RunModalLoop();
}

LRESULT TFormInfo::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT coloured = 0;
    // Colouring messages are answered by FaceColourMessage with its own result before any other
    // handling.
    if (ui::FaceColourMessage(message, wParam, lParam, coloured))
        return coloured;
    switch (message) {
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDOK) {
                Button1Click();
                return 0;
            }
            if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDCANCEL) {
                Button2Click();
                return 0;
            }
            break;
        // The close box ends the dialog the same way as the buttons.
        case WM_CLOSE:
            Close();
            return 0;
        default:
            break;
    }
    return ui::Form::OnMessage(message, wParam, lParam);
}

void ShowArchiveInformation() {
    if (CurrentOpenUHAFile.empty())
        return;
    ui::OpenModalForm(FormInfo, "information window").ShowModal();
}
