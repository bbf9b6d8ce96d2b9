#pragma once

// The extraction dialog: where and how the open archive is extracted (with or without path
// names, the archiver's file buffer, the priority), and StartExtraction, which hands the job to a
// new progress window. Under -ExtractHere and -ExtractDirName its creation extracts at once
// without ever showing it.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "catalogue/ExtractSelection.h"
#include "ui/Controls_win.h"
#include "ui/ShellTreeView_win.h"
#include "ui/ModalForm_win.h"
#include "ui/Window_win.h"

class TFormEstrai : public ui::ModalForm {
public:
    TFormEstrai();

    // Makes the window (hidden) and runs FormCreate, which under -ExtractHere and -ExtractDirName
    // runs the whole job. An error FormCreate raises is shown in the general error box and the
    // form is made all the same.
    bool Create();
    // Shows the dialog (AggiornaCommandLine first) and serves messages until it has closed.
    void ShowModal();

    // Components
    ui::Window PageControl1; // one page, "Basic"
    ui::Window edtExtractTo, edtExtractToLabel;
    ui::Window btnSfoglia;
    ui::Window GroupBox1, GroupBox2, GroupBox3; // "Options", "File Buffer in KB", "Priority Class"
    ui::Window RadioButton1, RadioButton2;
    ui::ShellTreeView ShellTreeView1;
    ui::Window ComboBox1, ComboBox4;
    ui::Window btnOk, btnCancel;
    ui::StatusBar StatusBar1;
    // Only with rows selected in the archive view (OfferSelection): group "Files",
    // "Selected files" (chosen) and "All files".
    ui::Window GroupBox4, RadioButton3, RadioButton4;

    // The rows selected in the archive view. With any, the dialog grows a band offering
    // "Selected files" (chosen) and "All files"; with none it stays as it is.
    void OfferSelection(std::vector<TSelectedEntry> selection);
    const std::vector<TSelectedEntry>& Selection() const { return selection_; }

    // Events
    void FormCreate();
    void FormActivate();
    void AggiornaCommandLine();
    // The tree's click: the folder clicked, or the selected one when none is given.
    void ShellTreeView1Click(const std::wstring& clicked = L"");
    void btnSfogliaClick();
    void btnOkClick();
    void btnCancelClick();

    // Extracts the open archive into destination (its trailing backslash dropped) with the
    // initial priority (1 idle .. 4 realtime) and the verb and buffer prefix (empty: " x");
    // returns when the progress window has closed. Before anything starts, the files it would
    // replace in the destination are counted and, when there are any, the user is asked whether
    // to overwrite them, skip them (when the archiver can) or cancel. False when the user
    // cancelled (CancelledByUser) or, after a box saying why, when a path, the password or the
    // selection's list cannot be passed to the archiver; an archiver that cannot be started raises
    // ERedirector.
    bool StartExtraction(const std::wstring& destination, int priority, const std::wstring& prefix);

    bool CancelledByUser() const { return cancelledByUser_; }

private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void MakeControls();
    void Close();
    // After a job that could not start from OK: the user is never left without a window.
    void ReturnAfterFailedStart();

    // The extraction asked for in the dialog covers only the selection.
    bool ExtractsSelection() const;
    // The overwrite question when the entries would replace files; false when cancelled.
    bool AskBeforeOverwriting(const std::vector<std::size_t>& entries, const std::wstring& destination,
                              bool withPathnames, bool& skipExisting);

    ui::Font font_{L"Tahoma", 8};
    std::vector<TSelectedEntry> selection_;
    bool cancelledByUser_ = false;
};

// The verb and buffer part OK passes on (" x -b1024"); lives for the whole run.
extern std::wstring ExtractCommandLine;
extern std::unique_ptr<TFormEstrai> FormEstrai;
// Both as a run starts (tests run many cases in one process).
void ResetEstraiState();

// The main window's Extract To (also under -ExtractTo, -ExtractHere and -ExtractDirName):
// nothing without an open archive; otherwise the previous dialog is freed and a new one made.
// Under -ExtractHere and -ExtractDirName that creation has run the job and the dialog is only
// hidden; otherwise "Extract To :" gets the archive's folder (with its trailing backslash) and
// the dialog is shown modally. Returns when the dialog (and any job it started) is done.
// With rows selected in the archive view (selection) the dialog offers to extract only them.
void RunExtractTo(std::vector<TSelectedEntry> selection = {});
