/*
 * Asks where to extract the open archive, with the folder chosen through the edit, a shell folder
 * tree or "Find". The other options are pathnames, buffer size, priority and, when a selection is
 * offered, selected or all files. The option line lives in the global ExtractCommandLine;
 * AggiornaCommandLine rebuilds it and btnOkClick passes it to StartExtraction as the prefix.
 * StartExtraction checks the password and the folder's quoting, asks about files that would be
 * overwritten, writes a temporary list for a selection, and runs the archiver through the progress
 * window. When the program switch asks for an automatic extraction, creation runs it at once with
 * the form hidden (FormCreate, then FormActivate), and RunExtractTo shows nothing.
 */
#include "jobs/TFormEstraiUnit_win.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <windowsx.h>

#include <optional>

#include "catalogue/ArchiveView_win.h"
#include "core/ArchiverCapabilities_win.h"
#include "core/ArchiverCommands.h"
#include "core/DatiComuni.h"
#include "jobs/Redirect_win.h"
#include "core/FunzioniGenerali_win.h"
#include "core/SelectionList_win.h"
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
// The band that holds the choice of the selection, under the other controls.
constexpr int kSelectionBand = 48;
// Blue captions for all four groups.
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
    IDC_RADIOBUTTON3,
    IDC_RADIOBUTTON4,
};

// GetWindowRect gives screen coordinates, and MapWindowPoints turns them into the parent's client
// coordinates that SetWindowPos needs for a child. by is in pixels, so callers pass Px values.
void MoveDown(const ui::Window& control, HWND parent, int by) {
    RECT box{};
    GetWindowRect(control.Handle(), &box);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&box), 2);
    SetWindowPos(control.Handle(), nullptr, box.left, box.top + by, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

TFormEstrai::TFormEstrai() = default;

bool TFormEstrai::Create() {
    HWND owner = JobHostWindow();
    if (!CreateModal(L"DravikFormEstrai", L"Extract Archive to :", kClientWidth, kBodyHeight, owner, ui::ProgramIcon()))
        return false;
    FollowDpi({&font_});
    MakeControls();
    // The status bar's height is known only once it exists.
    SetClientSize(Px(kClientWidth), Px(kBodyHeight) + StatusBar1.Height());
    CenterOver(owner);
    // WM_SIZE makes the status bar move to the bottom of the resized client area.
    StatusBar1.Send(WM_SIZE);
    // An error of the creation handler (an archiver that cannot be started in the automatic
    // modes) is shown and the rest of it skipped; the form stays.
    base::Guarded([&] { FormCreate(); }, [] {});
    return true;
}

void TFormEstrai::MakeControls() {
    HWND self = window_;
    HFONT font = font_.Handle();
    // Placed at the bottom so the controls that lie over it stay visible.
    PageControl1.Attach(ui::MakeTabs(self, 8, 8, 393, 265, IDC_PAGECONTROL1, font, {L"Basic"}));
    SetWindowPos(PageControl1.Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    // SS_NOPREFIX shows an "&" as it is instead of as an underline.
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

    // Extracting with pathnames is the initial choice, and index 0 is selected in both lists.
    RadioButton1.SetChecked(true);
    for (const wchar_t* size : kBufferSizes)
        ComboBox1.Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(size));
    ComboBox1.Send(CB_SETCURSEL, 0);
    for (const wchar_t* name : kPriorityNames)
        ComboBox4.Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    ComboBox4.Send(CB_SETCURSEL, 0);
}

// The selection is stored on every call. The band's controls are made only once, and only for a
// non-empty selection; GroupBox4's handle shows they exist.
void TFormEstrai::OfferSelection(std::vector<TSelectedEntry> selection) {
    selection_ = std::move(selection);
    if (selection_.empty() || GroupBox4.Handle())
        return;
    HWND self = window_;
    HFONT font = font_.Handle();
    // The tab control grows by the band's 48 units, and OK and Cancel move down by the same
    // amount.
    SetWindowPos(PageControl1.Handle(), nullptr, 0, 0, Px(393), Px(265 + kSelectionBand),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    MoveDown(btnOk, self, Px(kSelectionBand));
    MoveDown(btnCancel, self, Px(kSelectionBand));
    GroupBox4.Attach(ui::CreateColouredGroup(self, L"Files", 16, 268, 377, 44, font, kGroupCaption));
    RadioButton3.Attach(ui::MakeControl(self, L"BUTTON", L"Selected files", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP,
                                        24, 287, 170, 17, IDC_RADIOBUTTON3, font));
    RadioButton4.Attach(
        ui::MakeControl(self, L"BUTTON", L"All files", BS_AUTORADIOBUTTON, 225, 287, 160, 17, IDC_RADIOBUTTON4, font));
    // In the tab order after the other choices, before OK.
    SetWindowPos(GroupBox4.Handle(), ComboBox4.Handle(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(RadioButton3.Handle(), GroupBox4.Handle(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(RadioButton4.Handle(), RadioButton3.Handle(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RadioButton3.SetChecked(true);
    // The body is 314 + 48 = 362 units, plus the status bar.
    SetClientSize(Px(kClientWidth), Px(kBodyHeight + kSelectionBand) + StatusBar1.Height());
    // The size has changed, so the form is centred again.
    CenterOver(JobHostWindow());
    StatusBar1.Send(WM_SIZE);
}

// False with no selection, before the band exists, or when "All files" is chosen.
bool TFormEstrai::ExtractsSelection() const {
    return !selection_.empty() && RadioButton3.Handle() && RadioButton3.Checked();
}

// True means go on. skipExisting becomes true only when the user chooses to skip existing files.
bool TFormEstrai::AskBeforeOverwriting(const std::vector<std::size_t>& entries, const std::wstring& destination,
                                       bool withPathnames, bool& skipExisting) {
    skipExisting = false;
    TDestinationProbe probe;
    // A path counts as a folder only when its attributes can be read and include the directory
    // bit.
    probe.folderExists = [](const std::wstring& path) {
        DWORD attributes = GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    };
    // Any existing path counts, folders included.
    probe.fileExists = [](const std::wstring& path) {
        return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    std::vector<std::wstring> existing = ExistingTargets(CurrentUHAList, entries, destination, withPathnames, probe);
    // When nothing would be overwritten, no question is asked.
    if (existing.empty())
        return true;
    // Which answers are offered depends on the archiver's reported skipExisting capability.
    std::vector<OverwriteAnswer> offered =
        OverwriteAnswersOffered(CapabilitiesOfArchiver(UHARCExePath).skipExisting);
    std::vector<std::wstring> captions;
    for (OverwriteAnswer answer : offered)
        captions.push_back(OverwriteAnswerCaption(answer));
    std::wstring shown = destination;
    // A root keeps its backslash: "C:\" stays, "C:\Out\" is shown as "C:\Out".
    if (shown.size() > 3 && shown.back() == L'\\')
        shown.pop_back();
    // AskChoice returns an index into captions, which were built in the same order as offered.
    OverwriteAnswer answer = offered[static_cast<std::size_t>(AskChoice(OverwriteQuestionText(existing, shown), captions))];
    skipExisting = answer == OverwriteAnswer::SkipExisting;
    return answer != OverwriteAnswer::Cancel;
}

void TFormEstrai::FormCreate() {
    PageControl1.Send(TCM_SETCURSEL, 0);
    FormActivate();
}

// With no automatic extraction the form stays as it is for the dialog. Otherwise the job starts
// hidden, and the form is closed whether the job succeeds or throws.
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
        // Closes before passing the exception on, so Create's Guarded reports it to a form already
        // closed.
        throw;
    }
    Close();
}

// With neither radio checked the line stays empty, and the status bar shows that empty line.
void TFormEstrai::AggiornaCommandLine() {
    int buffer = static_cast<int>(ComboBox1.Send(CB_GETCURSEL));
    ExtractCommandLine.clear();
    if (RadioButton1.Checked() || RadioButton2.Checked())
        ExtractCommandLine = BuildExtractCommandLine(RadioButton1.Checked(), buffer);
    StatusBar1.SetPanelText(0, EstraiStatusText(ExtractCommandLine));
}

// Returns false after showing why, except for a user cancel, which shows nothing and sets
// cancelledByUser_ so that btnOkClick reopens the dialog.
bool TFormEstrai::StartExtraction(const std::wstring& destination, int priority, const std::wstring& prefix) {
    cancelledByUser_ = false;
    if (HasPassword && !PasswordSwitch(CurrentPassword)) {
        ShowErrorBox(kPasswordWithQuoteMessage);
        return false;
    }
    if (!CanQuoteForArchiver(destination)) {
        ShowErrorBox(L"Cannot pass this folder's name to the archiver: " + destination);
        return false;
    }
    std::vector<TSelectedEntry> none;
    // An empty list stands for the whole archive.
    const std::vector<TSelectedEntry>& chosen = ExtractsSelection() ? selection_ : none;
    bool skipExisting = false;
    if (!AskBeforeOverwriting(EntriesToExtract(CurrentUHAList, chosen), destination,
                              PrefixExtractsWithPathnames(prefix), skipExisting)) {
        cancelledByUser_ = true;
        return false;
    }
    // The selection's list lives until the job has ended.
    struct ListFile {
        std::wstring path;
        ~ListFile() {
            if (!path.empty())
                DeleteRunTempFile(path);
        }
    } list;
    if (!chosen.empty()) {
        // An empty name means no temporary file could be named, and that is reported below.
        list.path = NewRunTempFileName();
        std::wstring error;
        // The archiver's capabilities are queried only if the list writer asks for them.
        auto archiverTakesUtf8 = [] { return CapabilitiesOfArchiver(UHARCExePath).utf8; };
        if (list.path.empty() ||
            !WriteArchiverFileList(list.path, ExtractionListLines(chosen), error, archiverTakesUtf8)) {
            ShowErrorBox(error.empty() ? L"Cannot make a temporary file for the archiver file list" : error);
            return false;
        }
    }
    std::optional<ArchiverCommand> command = ExtractSelectionCommand(
        prefix, destination, CurrentOpenUHAFile, HasPassword, CurrentPassword, list.path, skipExisting);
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
    // A -1 "nothing selected" becomes index 0 before mapping to a priority.
    int priority = InitialPriorityFor(index < 0 ? 0 : index);
    // Hidden before starting, so the dialog is out of sight while the job runs.
    SetVisible(false);
    bool ran = false;
    try {
        // ExtractCommandLine was built by AggiornaCommandLine, which ran in ShowModal and on each
        // option change.
        ran = StartExtraction(edtExtractTo.Text(), priority, ExtractCommandLine);
    } catch (...) {
        ReturnAfterFailedStart();
        throw;
    }
    if (!ran && cancelledByUser_) {
        // Nothing started: the dialog again, to choose another folder or leave.
        SetVisible(true);
        SetForegroundWindow(window_);
        return;
    }
    // Errors already shown: the dialog closes and the main window comes back.
    if (!ran) {
        ReturnAfterFailedStart();
        return;
    }
    Close();
}

// Used after errors, both reported ones and exceptions.
void TFormEstrai::ReturnAfterFailedStart() {
    Close();
    // Under a switch the main window stays hidden: Dravik ends once the dialog is done.
    TJobHost* host = JobHost();
    if (ProgramSwitch() != DravikSwitch::None || !host)
        return;
    host->SetHostVisible(true);
    SetForegroundWindow(host->HostWindow());
}

// An empty clicked path falls back to the tree's selected folder; an empty folder leaves the edit
// unchanged.
void TFormEstrai::ShellTreeView1Click(const std::wstring& clicked) {
    std::wstring folder = clicked.empty() ? ShellTreeView1.SelectedPath() : clicked;
    if (!folder.empty())
        edtExtractTo.SetText(folder);
}

// Moves the tree to the typed path; the edit itself is not changed here.
void TFormEstrai::btnSfogliaClick() {
    ShellTreeView1.NavigateTo(edtExtractTo.Text());
}

// Shows the host whatever the program switch, unlike ReturnAfterFailedStart.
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
    // The status bar shows the command before the dialog appears.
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
                    case IDC_RADIOBUTTON3:
                    case IDC_RADIOBUTTON4:
                        // A group of its own, whatever the tab order's grouping makes of it.
                        RadioButton3.SetChecked(id == IDC_RADIOBUTTON3);
                        RadioButton4.SetChecked(id == IDC_RADIOBUTTON4);
                        return 0;
                    default:
                        break;
                }
            }
            // The priority is read only at OK, so ComboBox4 needs no refresh.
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
                    // The cursor position, in screen coordinates, of the message that reported the
                    // click.
                    DWORD position = GetMessagePos();
                    std::wstring clicked = ShellTreeView1.PathAt(POINT{GET_X_LPARAM(position), GET_Y_LPARAM(position)});
                    if (!clicked.empty())
                        ShellTreeView1Click(clicked);
                    return 0;
                }
                // Only mouse selections update the edit; keyboard moves in the tree leave it
                // alone.
                if (header->code == TVN_SELCHANGEDW && reinterpret_cast<NMTREEVIEWW*>(header)->action == TVC_BYMOUSE)
                    ShellTreeView1Click();
            }
            LRESULT result = 0;
            // Other tree notifications go to the tree's own handler.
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

void RunExtractTo(std::vector<TSelectedEntry> selection) {
    // With no archive open, nothing is made.
    if (CurrentOpenUHAFile.empty())
        return;
    ui::OpenModalForm(FormEstrai, "extraction dialog");
    // The form's creation has already handled the automatic job (FormCreate, then FormActivate);
    // here the form is only kept hidden.
    if (AutomaticExtractionFor(ProgramSwitch(), CurrentOpenUHAFile)) {
        FormEstrai->SetVisible(false);
        return;
    }
    // The destination starts as the archive's own folder.
    FormEstrai->edtExtractTo.SetText(std::wstring(FolderPart(CurrentOpenUHAFile)));
    FormEstrai->OfferSelection(std::move(selection));
    FormEstrai->ShowModal();
}
