#pragma once

// The options dialog: the archive preview style, changeable only while no archive is open.
#include <windows.h>

#include "ui/Controls_win.h"
#include "ui/Window_win.h"

class TFormOptions : public ui::Dialog {
public:
    explicit TFormOptions(HINSTANCE instance);
    ~TFormOptions() override;

    // Controls, valid while the dialog exists.
    ui::Window PageControl1;
    ui::Window GroupBox1;
    ui::Window RadioButton1; // "Simple View"
    ui::Window RadioButton2; // "Tree View"
    ui::Window Button1;      // "OK"
    ui::Window Button2;      // "Cancel"
    ui::Hint GroupBox1Hint;

    void FormShow();
    void Button1Click();
    void Button2Click();

protected:
    bool OnInit() override;
    bool OnCommand(int id, int code, HWND control) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

private:
    void MakePageBrush();
    void ReleasePageBrush();
    // The tab page's look (themed), under the controls that lie on it; none in the classic look.
    RECT page_{};
    base::ScopedBitmap pageBitmap_;
    base::ScopedBrush pageBrush_;
};

extern TFormOptions* FormOptions;
