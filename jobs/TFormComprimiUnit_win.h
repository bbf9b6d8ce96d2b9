#pragma once

// The compression dialog "Archive Selected Files": the options of an add (or move) command on two
// tabs, the command shown live in the status bar, saved as the user's default, and started on OK
// through the progress window. The option line itself is built and read by jobs/ComprimiRules.
#include <windows.h>

#include <memory>
#include <string>

#include "jobs/ComprimiRules.h"
#include "ui/Controls_win.h"
#include "ui/ModalForm_win.h"
#include "ui/Window_win.h"

class TFormComprimi : public ui::ModalForm {
public:
    TFormComprimi();
    ~TFormComprimi() override;

    // Makes the window (hidden, centred on the desktop) and runs FormCreate.
    bool Create();
    // Shows the dialog and serves messages until it is closed (OK or Cancel).
    void ShowModal();

    // Components. Tab "Basic":
    ui::Window PageControl1; // tabs "Basic" and "Advanced"
    ui::Window Label1;       // edtSaveFileName's label "Save Archive To :"
    ui::Window edtSaveFileName;
    ui::Window btnSfoglia;
    ui::Window GroupBox1; // "Options"
    ui::Window RadioButton1, RadioButton2;
    ui::Window CheckBox3, CheckBox4;
    ui::Window ComboBox3;
    ui::Window GroupBox2; // "Compression"
    ui::Window ComboBox2;
    ui::Window CheckBox1, CheckBox2;
    ui::Window ComboBox1;
    ui::Window btnDefault, Button1;
    // Tab "Advanced":
    ui::Window GroupBox3; // "Priority Class"
    ui::Window ComboBox4;
    ui::Window GroupBox4; // "      Password", with CheckBox6 on its frame
    ui::Window CheckBox6;
    ui::Window MaskEdit1;
    ui::Window CheckBox5;
    // Below the tabs:
    ui::Window btnOk, btnCancel;
    ui::StatusBar StatusBar1;
    // The save dialog's initial folder (the caller sets it to CurrentFilePath).
    std::wstring SaveDialog1InitialDir;

    // Events
    void FormCreate();
    void AggiornaCommandLine();
    void CheckBox2Click();
    void CheckBox5Click();
    void CheckBox6Click();
    void btnSfogliaClick();
    void btnOkClick();
    void btnCancelClick();
    void btnDefaultClick();
    void Button1Click();

    // The tab shown: 0 "Basic", 1 "Advanced".
    int ActivePage() const;
    void SetActivePage(int page);
    // The option controls as the rules see them, and back.
    ComprimiControls Controls() const;
    void SetControls(const ComprimiControls& controls);
    // Adding into the existing archive named in "Save Archive To :", with its own password.
    void FixArchive(const std::wstring& password);
    bool JobStarted() const { return jobStarted_; }

private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool OnCommand(int id, int code);
    void MakeControls();
    void Close();

    ui::Font font_{L"Tahoma", 8};
    HWND lastFocus_ = nullptr; // the control with the focus when the dialog was last deactivated
    bool updating_ = false;    // FixArchive
    std::wstring archivePassword_;
    bool jobStarted_ = false;
    void ApplyArchivePassword();
};

// The option part of the add command (verb first, no leading blank), rebuilt by every
// AggiornaCommandLine; it outlives each dialog.
extern std::wstring AddCommandLine;
// The current compression dialog; the last one stays until the next add command replaces it.
extern std::unique_ptr<TFormComprimi> FormComprimi;
// Both as a run starts (tests run many cases in one process).
void ResetComprimiState();

// What Add Selected hands the dialog once it has written FileListTemp and set CurrentFilePath.
struct ComprimiRequest {
    std::wstring proposedName;     // "Save Archive To :"
    bool hasFolders = true;        // false: "Include Subdirectories" and "Store Empty Directories" off and disabled
    bool runWithoutDialog = false; // "-AddToName", "-MailToName": OK at once, the dialog never shown
    // Adding into an existing archive (proposedName, its full path): the name cannot be changed,
    // nothing asks about overwriting it, and the password is the archive's own (none when empty),
    // which the archiver needs to update it, and which "Save Settings" must not store (it is off).
    bool updateArchive = false;
    std::wstring archivePassword{};
};
// Replaces FormComprimi with a new dialog (its creation applies the saved default), fills it from
// the request with the save dialog opening in CurrentFilePath, refreshes the command, then shows it
// modally or runs its OK. Returns when the dialog (and any job it started) has ended: true when a
// job was started. An archiver that cannot be started raises ERedirector to the caller when the
// dialog is not shown.
bool OpenFormComprimi(const ComprimiRequest& request);
