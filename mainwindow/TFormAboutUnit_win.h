#pragma once

// The about box: the banner, the version, the author, the credits and the product's web and
// mail addresses as links.
#include <windows.h>

#include "ui/Window_win.h"

class TFormAbout : public ui::Dialog {
public:
    explicit TFormAbout(HINSTANCE instance);
    ~TFormAbout() override;

    ui::Window Image1;
    ui::Window Label1;  // the version
    ui::Window Label4;  // upper web address
    ui::Window Label5;  // lower web address
    ui::Window Label14; // upper mail address
    ui::Window Label6;  // lower mail address
    ui::Window Button1;

    void FormCreate();
    void Button1Click();
    void Label4Click();
    void Label5Click();
    void Label6Click();
    void Label14Click();
    void Image1Click();

protected:
    bool OnInit() override;
    bool OnCommand(int id, int code, HWND control) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

private:
    void LayOut();
    bool IsLink(HWND control) const;

    ui::Font font_{L"Verdana", 8};
    ui::Font bold_{L"Verdana", 8, true};
    ui::Font link_{L"Verdana", 8, false, true};
    base::ScopedBitmap banner_;
    RECT panel_{4, 4, 357, 320}; // the lowered panel, drawn around the groups
};

extern TFormAbout* FormAbout;
