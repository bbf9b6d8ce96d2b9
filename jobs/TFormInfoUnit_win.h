#pragma once

// The archive information dialog: the open archive's totals (entries, packed and unpacked size,
// ratio as text and as a vertical gauge, compression type) from the catalogue. Runs no archiver.
#include <windows.h>

#include <memory>

#include "ui/Controls_win.h"
#include "ui/ProgressBar3D_win.h"
#include "ui/ModalForm_win.h"
#include "ui/Window_win.h"

class TFormInfo : public ui::ModalForm {
public:
    TFormInfo();

    // Makes the window (hidden) and runs FormCreate; an error FormCreate raises is shown in the
    // general error box and the form is made all the same.
    bool Create();
    // Shows the dialog and serves messages until it has closed.
    void ShowModal();

    // Components
    ui::Window PageControl1; // one page, "Information"
    ui::Window Label1, Label2;
    ui::ProgressBar3D ProgressBar1;
    ui::Window GroupBox1; // "Standard"
    ui::Window Label3, Label4, Label5, Label6, Label7;
    ui::Window Label8, Label9, Label10, Label11, Label12;
    ui::Window Button1, Button2;

    // Events
    void FormCreate();
    void Button1Click();
    void Button2Click();

private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void MakeControls();
    void Close();

    ui::Font font_{L"Tahoma", 8};
    ui::Font bold_{L"Tahoma", 8, true};
};

extern std::unique_ptr<TFormInfo> FormInfo;

// The main window's "Archive Information" and " Info ": nothing without an open archive;
// otherwise the previous dialog is freed, a new one made (FormCreate fills it from
// CurrentUHAList) and shown modally.
void ShowArchiveInformation();
