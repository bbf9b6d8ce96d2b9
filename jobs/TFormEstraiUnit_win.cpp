#include "jobs/TFormEstraiUnit_win.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <windowsx.h>

#include <optional>

#include "core/ArchiverCommands.h"
#include "core/DatiComuni.h"
#include "jobs/Redirect_win.h"
#include "core/FunzioniGenerali_win.h"
#include "core/SwitchDispatch.h"
#include "jobs/EstraiRules.h"
#include "jobs/JobPriority.h"
#include "jobs/TFormProgressUnit_win.h"
#include "jobs/JobHost_win.h"
#include "ui/ModalLoop_win.h"

std::wstring ExtractCommandLine;
std::unique_ptr<TFormEstrai> FormEstrai;

void ResetEstraiState() {
    FormEstrai.reset();
    ExtractCommandLine.clear();
}

namespace {

constexpr int kClientWidth = 409;
// Above the status bar, which adds its own height.
constexpr int kBodyHeight = 314;
constexpr COLORREF kGroupCaption = RGB(0, 0, 255);

enum ControlId : int {
    IDC_PAGECONTROL1 = 100,
    IDC_EDTEXTRACTTO,
    IDC_BTNSFOGLIA,
    IDC_SHELLTREEVIEW1,
    IDC_RADIOBUTTON1,
    IDC_RADIOBUTTON2,
    IDC_COMBOBOX1,
    IDC_COMBOBOX4,
    IDC_STATUSBAR1,
};

} // namespace

TFormEstrai::TFormEstrai() = default;

bool TFormEstrai::Create() {
    HWND owner = JobHostWindow();
    if (!CreateModal(L"DravikFormEstrai", L"Extract Archive to :", kClientWidth, kBodyHeight, owner, ui::ProgramIcon()))
        return false;
    MakeControls();
    // The status bar's height is known only once it exists.
    RECT frame{0, 0, kClientWidth, kBodyHeight + StatusBar1.Height()};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)));
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    SetWindowPos(window_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CenterOver(owner);
    StatusBar1.Send(WM_SIZE);
    // An error of the creation handler (an archiver that cannot be started in the automatic
    // modes) is shown and the rest of it skipped; the form stays.
    base::Guarded([&] { FormCreate(); }, [] {});
    return true;
}

void TFormEstrai::MakeControls() {
    HWND self = window_;
    HFONT font = font_.Handle();
    PageControl1.Attach(ui::MakeTabs(self, 8, 8, 393, 265, IDC_PAGECONTROL1, font, {L"Basic"}));
    SetWindowPos(PageControl1.Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    const DWORD label = SS_LEFT | SS_NOPREFIX;
    edtExtractToLabel.Attach(ui::MakeControl(self, L"STATIC", L"Extract To :", label, 16, 38, 200, 13, 0, font));
    edtExtractTo.Attach(ui::MakeControl(self, L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP, 16, 54, 294, 21,
                                    IDC_EDTEXTRACTTO, font, WS_EX_CLIENTEDGE));
    btnSfoglia.Attach(
        ui::MakeControl(self, L"BUTTON", L"Find", BS_PUSHBUTTON | WS_TABSTOP, 318, 52, 75, 25, IDC_BTNSFOGLIA, font));
    ShellTreeView1.Create(self, IDC_SHELLTREEVIEW1, 16, 84, 201, 181);
    ShellTreeView1.Send(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    ShellTreeView1.RightClickSelects = true;

    GroupBox1.Attach(ui::CreateColouredGroup(self, L"Options", 225, 80, 168, 64, font, kGroupCaption));
    RadioButton1.Attach(ui::MakeControl(self, L"BUTTON", L"Extract With Pathnames",
                                    BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 233, 98, 152, 17, IDC_RADIOBUTTON1,
                                    font));
    RadioButton2.Attach(ui::MakeControl(self, L"BUTTON", L"Extract Without Pathnames", BS_AUTORADIOBUTTON, 233, 119, 152,
                                    17, IDC_RADIOBUTTON2, font));
    GroupBox2.Attach(ui::CreateColouredGroup(self, L"File Buffer in KB", 225, 150, 168, 52, font, kGroupCaption));
    ComboBox1.Attach(ui::MakeControl(self, WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL | WS_GROUP, 233,
                                 170, 152, 160, IDC_COMBOBOX1, font));
    GroupBox3.Attach(ui::CreateColouredGroup(self, L"Priority Class", 225, 208, 168, 52, font, kGroupCaption));
    ComboBox4.Attach(ui::MakeControl(self, WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL | WS_GROUP, 233,
                                 228, 152, 120, IDC_COMBOBOX4, font));
    btnOk.Attach(
        ui::MakeControl(self, L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 245, 281, 75, 25, IDOK, font));
    btnCancel.Attach(
        ui::MakeControl(self, L"BUTTON", L"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 326, 281, 75, 25, IDCANCEL, font));
    StatusBar1.Create(self, IDC_STATUSBAR1);
    StatusBar1.Send(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    StatusBar1.SetPanelWidths({-1});

    RadioButton1.SetChecked(true);
    for (const wchar_t* size : kBufferSizes)
        ComboBox1.Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(size));
    ComboBox1.Send(CB_SETCURSEL, 0);
    for (const wchar_t* name : kPriorityNames)
        ComboBox4.Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    ComboBox4.Send(CB_SETCURSEL, 0);
}

void TFormEstrai::FormCreate() {
    PageControl1.Send(TCM_SETCURSEL, 0);
    FormActivate();
}

void TFormEstrai::FormActivate() {
    std::optional<AutomaticExtraction> job =
        AutomaticExtractionFor(ProgramSwitch(), CurrentOpenUHAFile);
    if (!job)
        return;
    SetVisible(false);
    try {
        StartExtraction(job->destination, job->priority, job->prefix);
    } catch (...) {
        Close();
        throw;
    }
    Close();
}

void TFormEstrai::AggiornaCommandLine() {
    int buffer = static_cast<int>(ComboBox1.Send(CB_GETCURSEL));
    ExtractCommandLine.clear();
    if (RadioButton1.Checked() || RadioButton2.Checked())
        ExtractCommandLine = BuildExtractCommandLine(RadioButton1.Checked(), buffer);
    StatusBar1.SetPanelText(0, EstraiStatusText(ExtractCommandLine));
}

bool TFormEstrai::StartExtraction(const std::wstring& destination, int priority, const std::wstring& prefix) {
    if (HasPassword && !PasswordSwitch(CurrentPassword)) {
        ShowErrorBox(kPasswordWithQuoteMessage);
        return false;
    }
    if (!CanQuoteForArchiver(destination)) {
        ShowErrorBox(L"Cannot pass this folder's name to the archiver: " + destination);
        return false;
    }
    std::optional<ArchiverCommand> command =
        ExtractCommand(prefix, destination, CurrentOpenUHAFile, HasPassword, CurrentPassword);
    if (!command) {
        ShowErrorBox(L"Cannot pass this archive's name to the archiver: " + CurrentOpenUHAFile);
        return false;
    }
    RunArchiverJob(1, command->text, static_cast<ProcessPriority>(priority), window_);
    return true;
}

void TFormEstrai::btnOkClick() {
    int index = static_cast<int>(ComboBox4.Send(CB_GETCURSEL));
    if (index == kRealTimeIndex && !AskOkCancel(kRealTimeQuestion))
        return;
    int priority = InitialPriorityFor(index < 0 ? 0 : index);
    SetVisible(false);
    bool ran = false;
    try {
        ran = StartExtraction(edtExtractTo.Text(), priority, ExtractCommandLine);
    } catch (...) {
        ReturnAfterFailedStart();
        throw;
    }
    if (!ran) {
        ReturnAfterFailedStart();
        return;
    }
    Close();
}

void TFormEstrai::ReturnAfterFailedStart() {
    Close();
    // Under a switch the main window stays hidden: Dravik ends once the dialog is done.
    TJobHost* host = JobHost();
    if (ProgramSwitch() != DravikSwitch::None || !host)
        return;
    host->SetHostVisible(true);
    SetForegroundWindow(host->HostWindow());
}

void TFormEstrai::ShellTreeView1Click(const std::wstring& clicked) {
    std::wstring folder = clicked.empty() ? ShellTreeView1.SelectedPath() : clicked;
    if (!folder.empty())
        edtExtractTo.SetText(folder);
}

void TFormEstrai::btnSfogliaClick() {
    ShellTreeView1.NavigateTo(edtExtractTo.Text());
}

void TFormEstrai::btnCancelClick() {
    if (TJobHost* host = JobHost())
        host->SetHostVisible(true);
    Close();
}

void TFormEstrai::Close() {
    CloseModal();
}

void TFormEstrai::ShowModal() {
    closed_ = false;
    AggiornaCommandLine();
    RunModalLoop();
}

LRESULT TFormEstrai::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT coloured = 0;
    if (ui::FaceColourMessage(message, wParam, lParam, coloured))
        return coloured;
    switch (message) {
        case WM_COMMAND: {
            int id = LOWORD(wParam);
            int code = HIWORD(wParam);
            if (code == BN_CLICKED) {
                switch (id) {
                    case IDOK:
                        btnOkClick();
                        return 0;
                    case IDCANCEL:
                        btnCancelClick();
                        return 0;
                    case IDC_BTNSFOGLIA:
                        btnSfogliaClick();
                        return 0;
                    case IDC_RADIOBUTTON1:
                    case IDC_RADIOBUTTON2:
                        AggiornaCommandLine();
                        return 0;
                    default:
                        break;
                }
            }
            if (id == IDC_COMBOBOX1 && (code == CBN_SELCHANGE || code == CBN_SELENDOK)) {
                AggiornaCommandLine();
                return 0;
            }
            break;
        }
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (header->hwndFrom == ShellTreeView1.Handle()) {
                // A click picks the folder under the mouse: the selection may move only after
                // the click is reported, and a click on the selected folder moves nothing.
                if (header->code == NM_CLICK) {
                    DWORD position = GetMessagePos();
                    std::wstring clicked = ShellTreeView1.PathAt(POINT{GET_X_LPARAM(position), GET_Y_LPARAM(position)});
                    if (!clicked.empty())
                        ShellTreeView1Click(clicked);
                    return 0;
                }
                if (header->code == TVN_SELCHANGEDW && reinterpret_cast<NMTREEVIEWW*>(header)->action == TVC_BYMOUSE)
                    ShellTreeView1Click();
            }
            LRESULT result = 0;
            if (ShellTreeView1.HandleNotify(header, result))
                return result;
            break;
        }
        case WM_CLOSE:
            Close();
            return 0;
        default:
            break;
    }
    return ui::Form::OnMessage(message, wParam, lParam);
}

void RunExtractTo() {
    if (CurrentOpenUHAFile.empty())
        return;
    ui::OpenModalForm(FormEstrai, "extraction dialog");
    if (AutomaticExtractionFor(ProgramSwitch(), CurrentOpenUHAFile)) {
        FormEstrai->SetVisible(false);
        return;
    }
    FormEstrai->edtExtractTo.SetText(std::wstring(FolderPart(CurrentOpenUHAFile)));
    FormEstrai->ShowModal();
}
