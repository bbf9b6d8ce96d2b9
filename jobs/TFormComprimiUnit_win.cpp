/*
 * Builds the "Archive Selected Files" dialog on two tabs and keeps the global AddCommandLine
 * matching its controls, rebuilding it on every option change. On OK it checks the archive name
 * and its destination before handing the command to the progress window. Widget state passes
 * through ComprimiControls: Controls() reads every option widget into it and SetControls() writes
 * it back, so the default, saved-default and command-building rules work on the struct, never on
 * the widgets. FixArchive turns the form into an update of an existing archive: the name is
 * locked, "Save Settings" is off, and the archive's own password is forced back in after every
 * SetControls by ApplyArchivePassword. OpenFormComprimi makes the form, fills it from a
 * ComprimiRequest, and then either shows it modally or runs its OK at once.
 */
#include "jobs/TFormComprimiUnit_win.h"

#include <commctrl.h>
#include <commdlg.h>
#include <uxtheme.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "core/ArchiverCommands.h"
#include "core/DatiComuni.h"
#include "jobs/Redirect_win.h"
#include "core/FunzioniGenerali_win.h"
#include "core/ModalSeam_win.h"
#include "core/Settings_win.h"
#include "jobs/JobPriority.h"
#include "jobs/TFormProgressUnit_win.h"
#include "jobs/JobHost_win.h"
#include "ui/ModalLoop_win.h"
#include "base/Win32_win.h"

// Left empty when the controls yield no command; btnOkClick takes an empty line as a refusal and
// starts nothing.
std::wstring AddCommandLine;
std::unique_ptr<TFormComprimi> FormComprimi;

// Called between runs so that neither a previous form nor its last command line carries over.
void ResetComprimiState() {
    FormComprimi.reset();
    AddCommandLine.clear();
}

namespace {

// Client size in the same unscaled units as the coordinates given to MakeControl below.
constexpr int kClientWidth = 361;
constexpr int kClientHeight = 363;
// Group captions are blue on the "Basic" tab and black on the "Advanced" tab.
constexpr COLORREF kBlueCaption = RGB(0, 0, 255);
constexpr COLORREF kBlackCaption = RGB(0, 0, 0);

constexpr wchar_t kSaveDialogTitle[] = L"Save Archive To ...";
constexpr wchar_t kSaveDialogFilter[] = L"UHA Archives|*.uha";
constexpr wchar_t kSavedMessage[] = L"Command Line Saved! Now It is the Default One!";
constexpr wchar_t kOverwriteQuestion[] = L"File Already Exists! Overwrite?";

// Consecutive ids from 100. OK and Cancel use the system IDOK and IDCANCEL instead, so OnCommand
// matches those two directly.
enum ControlId : int {
    IDC_PAGECONTROL1 = 100,
    IDC_EDTSAVEFILENAME,
    IDC_BTNSFOGLIA,
    IDC_RADIOBUTTON1,
    IDC_RADIOBUTTON2,
    IDC_CHECKBOX3,
    IDC_CHECKBOX4,
    IDC_COMBOBOX3,
    IDC_COMBOBOX2,
    IDC_CHECKBOX1,
    IDC_CHECKBOX2,
    IDC_COMBOBOX1,
    IDC_BTNDEFAULT,
    IDC_BUTTON1,
    IDC_COMBOBOX4,
    IDC_CHECKBOX6,
    IDC_MASKEDIT1,
    IDC_CHECKBOX5,
    IDC_STATUSBAR1,
};

// Appends the items in array order, and the lists have no CBS_SORT, so a combo index equals the
// array index; Controls and SetControls store exactly these indices.
template <std::size_t N> void FillList(const ui::Window& list, const wchar_t* const (&items)[N]) {
    for (const wchar_t* item : items)
        list.Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
}

// CB_ERR (-1) when nothing is selected; btnOkClick maps a -1 priority to 0.
int Selected(const ui::Window& list) {
    return static_cast<int>(list.Send(CB_GETCURSEL));
}

// An index of -1 clears the selection. Being programmatic, CB_SETCURSEL sends no CBN_SELCHANGE, so
// this never triggers a command refresh.
void Select(const ui::Window& list, int item) {
    if (Selected(list) != item)
        list.Send(CB_SETCURSEL, static_cast<WPARAM>(item));
}

// The save dialog "Save Archive To ...": initialPath is the initial folder and file name joined.
std::optional<std::wstring> AskArchiveToSave(HWND owner, const std::wstring& folder, const std::wstring& fileName) {
    // The seam is asked first; when it gives an answer, its ok flag and text decide the result and
    // no native dialog opens.
    ModalRequest request{ModalKind::SaveDialog, kSaveDialogTitle, kSaveDialogFilter, AddBackslash(folder) + fileName};
    if (std::optional<ModalAnswer> answer = AnswerThroughSeam(request))
        return answer->ok ? std::optional<std::wstring>(answer->text) : std::nullopt;
    // MAX_PATH is 260, so the buffer holds 1040 zeroed characters; copying at most 1039 of them
    // keeps the NUL terminator that GetSaveFileNameW expects.
    std::vector<wchar_t> file(MAX_PATH * 4, L'\0');
    fileName.copy(file.data(), std::min(fileName.size(), file.size() - 1));
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrTitle = kSaveDialogTitle;
    // Name and pattern separated by NUL; the literal's own terminator supplies the second NUL that
    // ends the list.
    dialog.lpstrFilter = L"UHA Archives\0*.uha\0";
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    // An empty folder lets the system choose where the dialog starts.
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    // Appends ".uha" when the user types a name without an extension.
    dialog.lpstrDefExt = L"uha";
    dialog.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_EXPLORER;
    // Cancel or failure returns nullopt, and btnSfogliaClick then leaves the edit as it was.
    if (!GetSaveFileNameW(&dialog))
        return std::nullopt;
    return std::wstring(file.data());
}

// The system's words for an error, or its number when it has none.
std::wstring ErrorPhrase(DWORD code) {
    std::wstring phrase = base::SystemErrorPhrase(code);
    // For example, code 5 with no system phrase gives "error 5".
    return phrase.empty() ? L"error " + std::to_wstring(code) : phrase;
}

// The archive's folder exists (made with its parents when the user agrees), takes a new file, and
// an archive already there can be written. The archiver would find out only once it had packed
// everything: this is found at OK. Says what is wrong; false returns to the dialog.
bool ArchiveDestinationReady(const std::wstring& target) {
    // The checks work on the full path, so a bare name still gives a folder to test.
    const std::wstring archive = base::FullPathName(target);
    std::wstring folder(FolderPart(archive));
    // A root keeps its backslash while other folders lose theirs: "C:\" (size 3) stays as it is,
    // "C:\Data\" becomes "C:\Data".
    if (folder.size() > 3 && folder.back() == L'\\')
        folder.pop_back();
    DWORD error = 0;
    // When the user answers No, nothing is created and the dialog stays open.
    if (!base::IsFolder(folder)) {
        if (!AskYesNo(L"The folder " + folder + L" does not exist. Create it?"))
            return false;
        // CreateFolderTree fills error with the system code, and ErrorPhrase turns that code into
        // text.
        if (!CreateFolderTree(folder, error)) {
            ShowErrorBox(L"Cannot create the folder " + folder + L": " + ErrorPhrase(error) + L".");
            return false;
        }
    }
    // An existing folder with the archive's name would pass the folder checks, so it is refused
    // here.
    if (base::IsFolder(archive)) {
        ShowErrorBox(archive + L" is a folder, not an archive. Please choose another name.");
        return false;
    }
    // The folder is checked even when the archive already exists.
    if (!CanCreateFileIn(folder, error)) {
        ShowErrorBox(L"Cannot write into the folder " + folder + L": " + ErrorPhrase(error) + L".");
        return false;
    }
    // A new archive needs only the folder check; an existing one must also be writable itself.
    if (base::IsFile(archive) && !CanWriteFile(archive, error)) {
        ShowErrorBox(L"Cannot write to the archive " + archive + L": " + ErrorPhrase(error) + L".");
        return false;
    }
    return true;
}

} // namespace

TFormComprimi::TFormComprimi() = default;
TFormComprimi::~TFormComprimi() = default;

// FormCreate runs last because it reads and sets controls that MakeControls creates. A false
// return means no window exists, and ShowModal then returns at once.
bool TFormComprimi::Create() {
    if (!CreateModal(L"DravikFormComprimi", L"Archive Selected Files", kClientWidth, kClientHeight, JobHostWindow(),
                     nullptr))
        return false;
    FollowDpi({&font_});
    MakeControls();
    CenterOver(nullptr);
    FormCreate();
    return true;
}

void TFormComprimi::MakeControls() {
    HWND self = window_;
    HFONT font = font_.Handle();
    const DWORD check = BS_AUTOCHECKBOX | WS_TABSTOP;
    const DWORD list = CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL;
    const DWORD push = BS_PUSHBUTTON | WS_TABSTOP;

    // The tab control's pages hold no children: every control is a sibling, and SetActivePage
    // shows or hides each one.
    PageControl1.Attach(
        ui::MakeTabs(self, 8, 8, 345, 294, IDC_PAGECONTROL1, font, {L"Basic", L"Advanced"}, WS_TABSTOP));

    // Tab "Basic". Each group's contents are made before the group, so they lie above its frame.
    Label1.Attach(ui::MakeControl(self, L"STATIC", L"Save Archive To :", SS_LEFT, 16, 38, 120, 13, 0, font));
    edtSaveFileName.Attach(ui::MakeControl(self, L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, 16, 54, 249, 21,
                                       IDC_EDTSAVEFILENAME, font, WS_EX_CLIENTEDGE));
    btnSfoglia.Attach(ui::MakeControl(self, L"BUTTON", L"Browse", push, 270, 52, 75, 25, IDC_BTNSFOGLIA, font));
    // WS_GROUP on RadioButton1 starts the radio group; RadioButton2 joins it, and CheckBox3's
    // WS_GROUP ends it.
    RadioButton1.Attach(ui::MakeControl(self, L"BUTTON", L"Create Archive and Add Files",
                                    BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 28, 101, 180, 17, IDC_RADIOBUTTON1,
                                    font));
    RadioButton2.Attach(ui::MakeControl(self, L"BUTTON", L"Create Archive and Move Files", BS_AUTORADIOBUTTON, 28, 121, 180,
                                    17, IDC_RADIOBUTTON2, font));
    CheckBox3.Attach(ui::MakeControl(self, L"BUTTON", L"Include Subdirectories", check | WS_GROUP, 28, 145, 180, 17,
                                 IDC_CHECKBOX3, font));
    CheckBox4.Attach(
        ui::MakeControl(self, L"BUTTON", L"Store Empty Directories", check, 216, 145, 121, 17, IDC_CHECKBOX4, font));
    // Hidden at all times, but its state is still read and written through Controls and
    // SetControls.
    CheckBox4.SetVisible(false);
    ComboBox3.Attach(ui::MakeControl(self, WC_COMBOBOXW, L"", list, 216, 100, 121, 120, IDC_COMBOBOX3, font));
    GroupBox1.Attach(ui::CreateColouredGroup(self, L"Options", 16, 84, 329, 89, font, kBlueCaption));

    ComboBox2.Attach(ui::MakeControl(self, WC_COMBOBOXW, L"", list, 28, 198, 181, 160, IDC_COMBOBOX2, font));
    CheckBox2.Attach(ui::MakeControl(self, L"BUTTON", L"Dictionary", check, 216, 200, 121, 17, IDC_CHECKBOX2, font));
    CheckBox1.Attach(
        ui::MakeControl(self, L"BUTTON", L"Multimedia Compression", check, 28, 230, 181, 17, IDC_CHECKBOX1, font));
    ComboBox1.Attach(ui::MakeControl(self, WC_COMBOBOXW, L"", list, 216, 228, 121, 160, IDC_COMBOBOX1, font));
    GroupBox2.Attach(ui::CreateColouredGroup(self, L"Compression", 16, 180, 329, 81, font, kBlueCaption));

    btnDefault.Attach(ui::MakeControl(self, L"BUTTON", L"Default", push, 16, 268, 75, 25, IDC_BTNDEFAULT, font));
    Button1.Attach(ui::MakeControl(self, L"BUTTON", L"Save Settings", push, 97, 268, 85, 25, IDC_BUTTON1, font));

    // Tab "Advanced". The password box sits on its group's frame, where the caption's six blanks
    // leave room; the group does not paint over it.
    ComboBox4.Attach(ui::MakeControl(self, WC_COMBOBOXW, L"", list, 28, 58, 145, 120, IDC_COMBOBOX4, font));
    GroupBox3.Attach(ui::CreateColouredGroup(self, L"Priority Class", 16, 38, 329, 53, font, kBlackCaption));
    CheckBox6.Attach(ui::MakeControl(self, L"BUTTON", L"", check, 25, 100, 13, 13, IDC_CHECKBOX6, font));
    MaskEdit1.Attach(ui::MakeControl(self, L"EDIT", L"", ES_PASSWORD | ES_AUTOHSCROLL | WS_TABSTOP, 28, 122, 181, 21,
                                 IDC_MASKEDIT1, font, WS_EX_CLIENTEDGE));
    CheckBox5.Attach(ui::MakeControl(self, L"BUTTON", L"Show Password", check, 28, 154, 121, 17, IDC_CHECKBOX5, font));
    GroupBox4.Attach(ui::CreateColouredGroup(self, L"      Password", 16, 100, 329, 83, font, kBlackCaption));
    SetWindowLongPtrW(GroupBox4.Handle(), GWL_STYLE,
                      GetWindowLongPtrW(GroupBox4.Handle(), GWL_STYLE) | WS_CLIPSIBLINGS);

    btnOk.Attach(ui::MakeControl(self, L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 196, 310, 75, 25, IDOK, font));
    btnCancel.Attach(ui::MakeControl(self, L"BUTTON", L"Cancel", push, 278, 310, 75, 25, IDCANCEL, font));
    // A single panel whose width of -1 reaches the status bar's right edge.
    StatusBar1.Create(self, IDC_STATUSBAR1);
    StatusBar1.Send(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    StatusBar1.SetPanelWidths({-1});

    // The pages' controls lie over the tab control: keep it below them.
    SetWindowPos(PageControl1.Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    // The four lists are filled from the shared name tables; their indices are what
    // ComprimiControls holds.
    FillList(ComboBox3, kComprimiPathNames);
    FillList(ComboBox2, kComprimiModes);
    FillList(ComboBox1, kDictionarySizes);
    FillList(ComboBox4, kPriorityNames);
    // Only ComboBox3's drop-down is fitted to its items; the other lists keep the heights given
    // when they were made.
    ui::FitDropDownToItems(ComboBox3.Handle());
    // Masked from the start; CheckBox5Click switches between masked and plain text.
    MaskEdit1.Send(EM_SETPASSWORDCHAR, L'*');
    // Gives every control the struct's default state before FormCreate applies any saved default.
    SetControls(ComprimiControls{});
    // Hides the "Advanced" controls, which were all created visible.
    SetActivePage(0);
}

// -1 when no tab is selected.
int TFormComprimi::ActivePage() const {
    return static_cast<int>(PageControl1.Send(TCM_GETCURSEL));
}

// Any page other than 0 or 1 hides both sets of controls.
void TFormComprimi::SetActivePage(int page) {
    if (ActivePage() != page)
        PageControl1.Send(TCM_SETCURSEL, static_cast<WPARAM>(page));
    const ui::Window* basic[] = {&Label1,       &edtSaveFileName, &btnSfoglia, &GroupBox1,  &RadioButton1,
                                 &RadioButton2, &CheckBox3,       &ComboBox3,  &GroupBox2,  &ComboBox2,
                                 &CheckBox1,    &CheckBox2,       &ComboBox1,  &btnDefault, &Button1};
    const ui::Window* advanced[] = {&GroupBox3, &ComboBox4, &GroupBox4, &CheckBox6, &MaskEdit1, &CheckBox5};
    for (const ui::Window* control : basic)
        control->SetVisible(page == 0);
    for (const ui::Window* control : advanced)
        control->SetVisible(page == 1);
    // "Store Empty Directories" stays hidden on either page.
    CheckBox4.SetVisible(false);
    // Repaints the page area so that controls just hidden leave no trace.
    InvalidateRect(PageControl1.Handle(), nullptr, TRUE);
}

// The combo fields are -1 when nothing is selected. addFiles is false only when RadioButton2 is
// checked, and the enabled flag is read from CheckBox3 alone.
ComprimiControls TFormComprimi::Controls() const {
    ComprimiControls controls;
    controls.addFiles = !RadioButton2.Checked();
    controls.includeSubdirectories = CheckBox3.Checked();
    controls.storeEmptyDirectories = CheckBox4.Checked();
    controls.subdirectoryBoxesEnabled = CheckBox3.Enabled();
    controls.pathNames = Selected(ComboBox3);
    controls.mode = Selected(ComboBox2);
    controls.multimedia = CheckBox1.Checked();
    controls.dictionary = CheckBox2.Checked();
    controls.dictionarySize = Selected(ComboBox1);
    controls.priority = Selected(ComboBox4);
    controls.password = CheckBox6.Checked();
    controls.passwordText = MaskEdit1.Text();
    controls.showPassword = CheckBox5.Checked();
    return controls;
}

// Sets only the widgets; callers refresh the command afterwards. The enabled states follow the
// same rules as the click handlers: ComboBox1 follows dictionary, MaskEdit1 follows password.
void TFormComprimi::SetControls(const ComprimiControls& controls) {
    RadioButton1.SetChecked(controls.addFiles);
    RadioButton2.SetChecked(!controls.addFiles);
    CheckBox3.SetChecked(controls.includeSubdirectories);
    CheckBox4.SetChecked(controls.storeEmptyDirectories);
    CheckBox3.SetEnabled(controls.subdirectoryBoxesEnabled);
    CheckBox4.SetEnabled(controls.subdirectoryBoxesEnabled);
    Select(ComboBox3, controls.pathNames);
    Select(ComboBox2, controls.mode);
    CheckBox1.SetChecked(controls.multimedia);
    CheckBox2.SetChecked(controls.dictionary);
    ComboBox1.SetEnabled(controls.dictionary);
    Select(ComboBox1, controls.dictionarySize);
    Select(ComboBox4, controls.priority);
    CheckBox6.SetChecked(controls.password);
    MaskEdit1.SetEnabled(controls.password);
    // Setting an edit's text sends EN_CHANGE, which OnCommand turns into a command refresh, so a
    // text that has not changed is not set again.
    if (MaskEdit1.Text() != controls.passwordText)
        MaskEdit1.SetText(controls.passwordText);
    CheckBox5.SetChecked(controls.showPassword);
    // BM_SETCHECK sends no BN_CLICKED, so the password character for showPassword is applied here
    // explicitly.
    CheckBox5Click();
}

// With no saved line, the defaults from MakeControls remain.
void TFormComprimi::FormCreate() {
    SetActivePage(0);
    try {
        SavedCommandLine saved = LoadDefaultCommandLine();
        if (saved.commandLine.empty())
            return;
        // The current controls go in as the base that the saved line is read onto.
        SetControls(ReadSavedDefault(saved.commandLine, saved.password, Controls()));
    } catch (...) {
        // The dialog is still made, with what was applied so far.
        ShowUncaughtError(std::current_exception());
    }
}

void TFormComprimi::AggiornaCommandLine() {
    ComprimiControls controls = Controls();
    // A password the archiver cannot receive leaves no command; OK and the panel say why.
    AddCommandLine = BuildAddCommandLine(controls).value_or(L"");
    // The panel text is built from the controls, not from AddCommandLine.
    StatusBar1.SetPanelText(0, ComprimiStatusText(controls));
}

// Keeps the dictionary-size list usable only while "Dictionary" is checked, the same rule
// SetControls applies.
void TFormComprimi::CheckBox2Click() {
    ComboBox1.SetEnabled(CheckBox2.Checked());
    AggiornaCommandLine();
}

void TFormComprimi::CheckBox6Click() {
    MaskEdit1.SetEnabled(CheckBox6.Checked());
    AggiornaCommandLine();
}

// Character 0 shows the password as typed. No command refresh is needed, because showing the
// password changes no option.
void TFormComprimi::CheckBox5Click() {
    MaskEdit1.Send(EM_SETPASSWORDCHAR, CheckBox5.Checked() ? 0 : L'*');
    InvalidateRect(MaskEdit1.Handle(), nullptr, TRUE);
}

// A folder typed in the edit wins and is remembered for later browses; a bare name keeps the last
// folder. For example, "D:\Out\a.uha" opens in D:\Out with the name a.uha.
void TFormComprimi::btnSfogliaClick() {
    std::wstring text = edtSaveFileName.Text();
    std::wstring folder(FolderPart(text));
    if (!folder.empty())
        SaveDialog1InitialDir = folder;
    if (std::optional<std::wstring> chosen =
            AskArchiveToSave(window_, SaveDialog1InitialDir, std::wstring(NamePart(text))))
        edtSaveFileName.SetText(*chosen);
}

void TFormComprimi::btnCancelClick() {
    Close();
}

// ApplyArchivePassword runs after the defaults, so an update keeps the archive's password rather
// than the default's.
void TFormComprimi::btnDefaultClick() {
    SetControls(DefaultControls(Controls()));
    ApplyArchivePassword();
    AggiornaCommandLine();
}

// updating_ is never cleared, so the form stays in update mode for its whole life.
void TFormComprimi::FixArchive(const std::wstring& password) {
    updating_ = true;
    archivePassword_ = password;
    edtSaveFileName.Send(EM_SETREADONLY, TRUE);
    btnSfoglia.SetEnabled(false);
    // The archive's password is not to become the saved default.
    Button1.SetEnabled(false);
    ApplyArchivePassword();
    AggiornaCommandLine();
}

// An update writes the whole archive again: with another password, or none, the archiver refuses
// it, and a password where the archive has none would lock every entry already in it.
void TFormComprimi::ApplyArchivePassword() {
    if (!updating_)
        return;
    ComprimiControls controls = Controls();
    controls.password = !archivePassword_.empty();
    controls.passwordText = archivePassword_;
    SetControls(controls);
    CheckBox6.SetEnabled(false);
    MaskEdit1.SetEnabled(false);
}

// No saved default can be built for these controls; the same message is shown as when OK cannot
// build a command.
void TFormComprimi::Button1Click() {
    std::optional<SavedCommandLine> saved = SavedDefaultFor(Controls());
    if (!saved) {
        ShowErrorBox(kPasswordWithQuoteMessage);
        return;
    }
    // The option line goes to "CommandLine", the password apart into its protected value.
    SaveDefaultCommandLine(*saved);
    ShowInfoBox(kSavedMessage);
}

// The checks run in order and each failure returns with the dialog still open: the command line,
// the name, the destination, overwriting, a large dictionary, real-time priority, and then the
// command.
void TFormComprimi::btnOkClick() {
    AggiornaCommandLine();
    if (AddCommandLine.empty()) {
        ShowErrorBox(kPasswordWithQuoteMessage);
        return;
    }
    ComprimiControls controls = Controls();
    const std::wstring archive = edtSaveFileName.Text();
    if (std::optional<std::wstring> problem = ArchiveNameProblem(archive)) {
        ShowErrorBox(*problem);
        return;
    }
    // The job runs in CurrentFilePath: a relative name is written there, a full path where it says.
    const std::wstring target = ArchivePathInFolder(archive, CurrentFilePath);
    if (!ArchiveDestinationReady(target))
        return;
    // In update mode the existing archive is the one being added to, so nothing asks about
    // overwriting it.
    if (!updating_ && base::IsFile(target) && !AskYesNo(kOverwriteQuestion))
        return;
    if (IsLargeDictionary(controls) && !AskOkCancel(kLargeDictionaryQuestion))
        return;
    if (controls.priority == kRealTimeIndex && !AskOkCancel(kRealTimeQuestion))
        return;
    // Gets the name as typed, not target; since the job runs in CurrentFilePath, both name the
    // same file.
    std::optional<ArchiverCommand> command = AddCommand(AddCommandLine, archive, FileListTemp);
    if (!command) {
        ShowErrorBox(kArchiveNameWithQuote);
        return;
    }
    // The full path, not the typed name.
    NewUHAFile = target;
    // A -1 "nothing selected" priority becomes index 0.
    int priorityIndex = controls.priority >= 0 ? controls.priority : 0;
    // Hands over to the progress window, which hides this dialog and the main window and runs
    // modally until the job has ended.
    RunArchiverJob(0, command->text, static_cast<ProcessPriority>(InitialPriorityFor(priorityIndex)), window_);
    // Set only after RunArchiverJob returns; an exception from it leaves jobStarted_ false.
    jobStarted_ = true;
    Close();
}

// ShowModal clears closed_, so each modal run closes only once.
void TFormComprimi::Close() {
    if (!closed_)
        CloseModal();
}

// Without a window there is no loop, and JobStarted stays false.
void TFormComprimi::ShowModal() {
    if (!window_)
        return;
    closed_ = false;
    // The status bar shows the command as soon as the dialog appears.
    AggiornaCommandLine();
    RunModalLoop();
}

// True means the notification was handled and OnMessage returns 0.
bool TFormComprimi::OnCommand(int id, int code) {
    if (code == BN_CLICKED) {
        switch (id) {
            case IDOK:
                btnOkClick();
                return true;
            case IDCANCEL:
                btnCancelClick();
                return true;
            case IDC_BTNSFOGLIA:
                btnSfogliaClick();
                return true;
            case IDC_BTNDEFAULT:
                btnDefaultClick();
                return true;
            case IDC_BUTTON1:
                Button1Click();
                return true;
            case IDC_CHECKBOX2:
                CheckBox2Click();
                return true;
            case IDC_CHECKBOX5:
                CheckBox5Click();
                return true;
            case IDC_CHECKBOX6:
                CheckBox6Click();
                return true;
            // These controls have no handler of their own; they change options only.
            case IDC_RADIOBUTTON1:
            case IDC_RADIOBUTTON2:
            case IDC_CHECKBOX1:
            case IDC_CHECKBOX3:
            case IDC_CHECKBOX4:
                AggiornaCommandLine();
                return true;
            default:
                return false;
        }
    }
    // Only user changes arrive here, because programmatic selections through Select send no
    // CBN_SELCHANGE.
    if (code == CBN_SELCHANGE &&
        (id == IDC_COMBOBOX1 || id == IDC_COMBOBOX2 || id == IDC_COMBOBOX3 || id == IDC_COMBOBOX4)) {
        AggiornaCommandLine();
        return true;
    }
    // Typing in the password edit can make the command valid or invalid, so the command is rebuilt
    // on each change.
    if (code == EN_CHANGE && id == IDC_MASKEDIT1) {
        AggiornaCommandLine();
        return true;
    }
    return false;
}

LRESULT TFormComprimi::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT coloured = 0;
    // Colour messages are answered before any other handling.
    if (ui::FaceColourMessage(message, wParam, lParam, coloured))
        return coloured;
    switch (message) {
        case WM_COMMAND:
            if (OnCommand(LOWORD(wParam), HIWORD(wParam)))
                return 0;
            break;
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            // The tab control has already switched, so SetActivePage only updates which controls
            // are visible.
            if (header->idFrom == IDC_PAGECONTROL1 && header->code == TCN_SELCHANGE) {
                SetActivePage(ActivePage());
                return 0;
            }
            break;
        }
        case WM_ACTIVATE:
            // Remembers which child had the focus when the dialog lost activation, for WM_SETFOCUS
            // to restore it.
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                if (focus && IsChild(window_, focus))
                    lastFocus_ = focus;
            }
            break;
        case WM_SETFOCUS: {
            // As in a dialog: the focus goes to the control that had it, first the file name.
            HWND target = lastFocus_ && IsChild(window_, lastFocus_) && IsWindowVisible(lastFocus_)
                              ? lastFocus_
                              : edtSaveFileName.Handle();
            // On the "Advanced" tab the file-name edit is hidden, and then no focus is set.
            if (IsWindowVisible(target))
                ::SetFocus(target);
            return 0;
        }
        // Handled here rather than passed to ui::Form::OnMessage, so closing ends the modal loop.
        case WM_CLOSE:
            Close();
            return 0;
        default:
            break;
    }
    return ui::Form::OnMessage(message, wParam, lParam);
}

bool OpenFormComprimi(const ComprimiRequest& request) {
    // Replaces any previous dialog held in FormComprimi.
    TFormComprimi& form = ui::OpenModalForm(FormComprimi, "compression dialog");
    form.edtSaveFileName.SetText(request.proposedName);
    form.SaveDialog1InitialDir = CurrentFilePath;
    // Without folders in the selection, the subdirectory boxes are cleared and disabled.
    if (!request.hasFolders) {
        ComprimiControls controls = form.Controls();
        DisableSubdirectoryBoxes(controls);
        form.SetControls(controls);
    }
    // Applied after the other request settings, so the archive's password overrides them.
    if (request.updateArchive)
        form.FixArchive(request.archivePassword);
    form.AggiornaCommandLine();
    // The window is never shown; any problem is reported in a message box and nothing runs.
    if (request.runWithoutDialog)
        form.btnOkClick();
    else
        form.ShowModal();
    // The dialog may be gone: a job's end can replace it (a test's next command, say).
    return FormComprimi.get() == &form && form.JobStarted();
}
