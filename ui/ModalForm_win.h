#pragma once

// The skeleton the job windows share: a fixed pop-up with a caption and the system menu, owned by
// the window it is opened over, shown modally over it until it closes, and opened through one
// function that reports a failed creation one way.
#include <windows.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "ui/Window_win.h"

namespace ui {

class ModalForm : public Form {
public:
    bool Closed() const { return closed_; }

protected:
    // Makes the window, hidden, with a client area of clientWidth x clientHeight design pixels.
    bool CreateModal(const wchar_t* className, const wchar_t* caption, int clientWidth, int clientHeight, HWND owner,
                     HICON icon);
    // Gives the client area that size, in the form's own pixels.
    void SetClientSize(int width, int height);
    // Serves messages until the form is closed or destroyed; its owner is disabled meanwhile.
    // showAfter: shown only once that many milliseconds have passed (0: at once).
    void RunModalLoop(DWORD showAfter = 0);
    // Hides the form and ends RunModalLoop.
    void CloseModal();

    bool closed_ = false;
};

// The program's icon, shown in the job windows' captions.
HICON ProgramIcon();

// An unthemed tab control with the given pages: its pages then have the face colour the labels
// and group boxes paint on.
HWND MakeTabs(HWND parent, int left, int top, int width, int height, int id, HFONT font,
              std::initializer_list<const wchar_t*> pages, DWORD extraStyle = 0);

// Replaces the form in slot with a new one and makes its window; a window that cannot be made is
// an error, raised with what names it.
template <class FormClass> FormClass& OpenModalForm(std::unique_ptr<FormClass>& slot, const char* what) {
    slot.reset();
    slot = std::make_unique<Owned<FormClass>>();
    if (!slot->Create())
        throw std::runtime_error(std::string("Cannot create the ") + what);
    return *slot;
}

} // namespace ui
