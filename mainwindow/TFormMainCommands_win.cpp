// The main window's job commands.
#include "catalogue/ArchiveView_win.h"
#include "catalogue/DeleteSelection.h"
#include "catalogue/ExtractSelection.h"
#include "core/ArchiverCapabilities_win.h"
#include "core/ArchiverCommands.h"
#include "core/DatiComuni.h"
#include "core/FunzioniGenerali_win.h"
#include "core/SelectionList_win.h"
#include "core/SwitchDispatch.h"
#include "jobs/Redirect_win.h"
#include "jobs/TFormComprimiUnit_win.h"
#include "jobs/TFormEstraiUnit_win.h"
#include "jobs/TFormInfoUnit_win.h"
#include "jobs/TFormProgressUnit_win.h"
#include "mainwindow/MainCommandsRules.h"
#include "mainwindow/TFormMainUnit_win.h"
#include "ui/ShellContextMenu_win.h"
#include "base/Win32_win.h"

void TFormMain::ToolButton1Click() {
    if (!CurrentOpenUHAFile.empty() || ShellListView1.FirstSelected() < 0)
        return;
    mnuAddSelectedClick();
}

// Add Selected: the archiver file list from the browser's selection (or from the selection list
// file of an adding switch), then the compression dialog with the proposed name.
void TFormMain::mnuAddSelectedClick() {
    std::vector<BrowserItem> items;
    items.reserve(static_cast<std::size_t>(ShellListView1.ItemCount()));
    for (int i = 0; i < ShellListView1.ItemCount(); ++i)
        items.push_back(BrowserItem{ShellListView1.ItemPath(i), ShellListView1.ItemSelected(i),
                                    ShellListView1.Item(i).folder});
    AddSelectedList selection = AddSelectedFileList(items, base::IsFile);
    CurrentFilePath = ShellComboBox1.Path();

    DravikSwitch mode = ProgramSwitch();
    if (IsAddingSwitch(mode)) {
        std::wstring error;
        if (!ReadSelectionListFile(ProgramArguments()[0], selection.lines, error)) {
            ShowErrorBox(error);
            return;
        }
        BuildSelectionFileList(selection.lines, selection.proposedName, CurrentFilePath, selection.hasFolders);
    }

    // The last command's list served a job that has ended.
    DeleteRunTempFile(FileListTemp);
    FileListTemp = NewRunTempFileName();
    std::wstring error;
    // Asked only when a name does not fit the code page: the archiver then runs once, to say.
    auto archiverTakesUtf8 = [] { return CapabilitiesOfArchiver(UHARCExePath).utf8; };
    if (FileListTemp.empty() || !WriteArchiverFileList(FileListTemp, selection.lines, error, archiverTakesUtf8)) {
        // As the platform's file error would be: the general error box, and no dialog.
        ShowApplicationError(error.empty() ? L"Cannot make a temporary file for the archiver file list" : error);
        return;
    }
    ComprimiRequest request;
    request.proposedName = selection.proposedName;
    request.hasFolders = selection.hasFolders;
    request.runWithoutDialog = RunsWithoutDialog(mode);
    OpenFormComprimi(request);
}
std::vector<TSelectedEntry> TFormMain::SelectedArchiveEntries() const {
    std::vector<std::size_t> rows;
    if (!CurrentOpenUHAFile.empty())
        rows = SelectedArchiveRows(ListView1.Handle());
    return SelectedEntriesOfRows(ArchiveRows, CurrentUHAList, SimpleView ? L"" : currentUHApath, rows);
}

// Extract To: with rows selected in the archive view, the dialog offers to extract only them.
void TFormMain::ToolButton2Click() {
    RunExtractTo(SelectedArchiveEntries());
}

bool TFormMain::DeleteFromArchiveOffered() {
    if (CurrentOpenUHAFile.empty() || RunningJobWindow() || SelectedArchiveEntries().empty())
        return false;
    return CapabilitiesOfArchiver(UHARCExePath).deleteEntries;
}

// The archiver rewrites the archive through a work file and replaces it only once complete, so a
// job cancelled or failed leaves the archive as it was; the view is read again either way.
void TFormMain::DeleteFromArchive1Click() {
    if (!DeleteFromArchiveOffered())
        return;
    std::vector<TSelectedEntry> selection = SelectedArchiveEntries();
    std::wstring question = DeleteQuestion(CurrentUHAList, selection, EntriesToExtract(CurrentUHAList, selection));
    if (question.empty() || AskChoice(question, {L"Delete", L"Cancel"}) != 0)
        return;
    if (HasPassword && !PasswordSwitch(CurrentPassword)) {
        ShowErrorBox(kPasswordWithQuoteMessage);
        return;
    }
    std::wstring listFile = NewRunTempFileName();
    std::wstring error;
    auto archiverTakesUtf8 = [] { return CapabilitiesOfArchiver(UHARCExePath).utf8; };
    std::optional<ArchiverCommand> command;
    if (listFile.empty())
        error = L"Cannot make a temporary file for the archiver file list";
    else if (!WriteArchiverFileList(listFile, DeletionListLines(selection), error, archiverTakesUtf8))
        ;
    else if (!(command = DeleteCommand(CurrentOpenUHAFile, HasPassword, CurrentPassword, listFile)))
        error = L"Cannot pass this archive's name to the archiver: " + CurrentOpenUHAFile;
    bool started = false;
    if (error.empty()) {
        // The job runs in the archive's folder, where d writes its work file: a job cancelled
        // there has that file removed with it.
        CurrentFilePath = std::wstring(FolderPart(CurrentOpenUHAFile));
        try {
            RunArchiverJob(static_cast<std::uint8_t>(TJobKind::Deleting), command->text, ppNormal);
            started = true;
        } catch (const ERedirector& failure) {
            error = failure.Message();
        }
    }
    DeleteRunTempFile(listFile);
    if (!error.empty())
        ShowErrorBox(error);
    if (started)
        ReopenArchive();
}

// The dropped names are read as an adding switch reads its selection list (their folder the job's,
// its other subfolders left out), the archive being the open one.
void TFormMain::ListView1DropFiles(const std::vector<std::wstring>& paths) {
    if (CurrentOpenUHAFile.empty() || RunningJobWindow() || paths.empty())
        return;
    if (!DroppedItemsFolder(paths)) {
        ShowErrorBox(kDroppedFromSeveralFolders);
        return;
    }
    std::vector<std::wstring> lines = paths;
    lines.push_back(CurrentOpenUHAFile);
    std::wstring archiveName;
    bool hasFolders = false;
    BuildSelectionFileList(lines, archiveName, CurrentFilePath, hasFolders);

    DeleteRunTempFile(FileListTemp);
    FileListTemp = NewRunTempFileName();
    std::wstring error;
    auto archiverTakesUtf8 = [] { return CapabilitiesOfArchiver(UHARCExePath).utf8; };
    if (FileListTemp.empty() || !WriteArchiverFileList(FileListTemp, lines, error, archiverTakesUtf8)) {
        ShowErrorBox(error.empty() ? L"Cannot make a temporary file for the archiver file list" : error);
        return;
    }
    ComprimiRequest request;
    request.proposedName = CurrentOpenUHAFile;
    request.hasFolders = hasFolders;
    request.updateArchive = true;
    request.archivePassword = HasPassword ? CurrentPassword : L"";
    if (OpenFormComprimi(request))
        ReopenArchive();
}
// Verify: the open archive tested at idle priority, its password (if it asked for one) inside
// the command line only.
void TFormMain::ToolButton3Click() {
    if (CurrentOpenUHAFile.empty())
        return;
    std::optional<ArchiverCommand> command = TestCommand(CurrentOpenUHAFile, HasPassword, CurrentPassword);
    if (!command) {
        ShowErrorBox(L"Cannot pass this archive's name to the archiver: " + CurrentOpenUHAFile);
        return;
    }
    RunArchiverJob(2, command->text, ppIdle);
}
void TFormMain::ToolButton12Click() {
    if (CurrentOpenUHAFile.empty())
        return;
    ShowArchiveInformation();
}
void TFormMain::Explorer1Click() {
    int first = ShellListView1.FirstSelected();
    if (first < 0)
        return;
    POINT at = lastMouseDown_;
    ClientToScreen(ShellListView1.Handle(), &at);
    ui::ShowShellContextMenu(window_, ShellListView1.ItemPath(first), at);
}
