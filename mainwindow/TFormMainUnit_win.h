#pragma once

#include <windows.h>

// The main window. For now an empty frame with the product's caption.
class TFormMain {
public:
    explicit TFormMain(HINSTANCE instance) : instance_(instance) {}
    TFormMain(const TFormMain&) = delete;
    TFormMain& operator=(const TFormMain&) = delete;

    bool Create();
    void Show(int showCommand);
    HWND Handle() const { return window_; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HINSTANCE instance_;
    HWND window_ = nullptr;
};
