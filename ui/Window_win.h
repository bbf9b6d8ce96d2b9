#pragma once

// The thin window layer: a non-owning HWND holder with the few properties the forms use, a
// window made in code that dispatches its messages to a virtual handler, and a dialog made
// from a template, modal or modeless.
#include <windows.h>

#include <exception>
#include <string>
#include <initializer_list>
#include <utility>
#include <vector>

#include "base/Guarded_win.h"
#include "base/Scoped_win.h"

namespace ui {

// A font deleted with the object, made for the system's DPI and again for another on request.
class Font {
public:
    Font(const wchar_t* face, int points, bool bold = false, bool underline = false);
    HFONT Handle() const { return font_.Get(); }
    UINT Dpi() const { return dpi_; }
    // Makes the font again for dpi; the previous one is handed back, to be deleted only once
    // no window draws with it.
    base::ScopedFont Remake(UINT dpi);

private:
    void Make();
    const wchar_t* face_;
    int points_;
    bool bold_;
    bool underline_;
    UINT dpi_;
    base::ScopedFont font_;
};

class Window {
public:
    Window() = default;
    explicit Window(HWND window) : window_(window) {}

    HWND Handle() const { return window_; }
    void Attach(HWND window) { window_ = window; }
    explicit operator bool() const { return window_ != nullptr; }

    std::wstring Text() const;
    void SetText(const std::wstring& text) const;
    bool Visible() const;
    void SetVisible(bool visible) const;
    bool Enabled() const;
    void SetEnabled(bool enabled) const;
    // Button state (check boxes, radio buttons).
    bool Checked() const;
    void SetChecked(bool checked) const;
    void SetFocus() const;
    void Move(int left, int top, int width, int height) const;
    RECT ClientRect() const;
    RECT WindowRect() const;
    // Centres the window over owner when it is on screen, else over the desktop's work area.
    void CenterOver(HWND owner) const;
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

protected:
    HWND window_ = nullptr;
};

// A window class of our own, registered once per name; each instance routes its messages to
// OnMessage. The object owns its window: create forms as Owned<TFormX> (below), so the window is
// destroyed while the derived class still answers its messages. A bare Form still destroys its
// window, but quietly, without telling the derived part that is already gone.
class Form : public Window {
public:
    Form() = default;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;
    virtual ~Form();

    // instance: where the form's resources come from.
    bool CreateForm(HINSTANCE instance, const wchar_t* className, DWORD style, DWORD exStyle,
                    const std::wstring& caption, int left, int top, int width, int height, HWND parent, HMENU menu,
                    HICON icon);
    void Destroy();
    HINSTANCE Instance() const { return instance_; }
    // The DPI the form is laid out for: its monitor's.
    UINT Dpi() const { return dpi_; }
    // Design pixels (96 DPI) in the form's pixels.
    int Px(int designPixels) const;

protected:
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Called once the window has been destroyed (the handle is already gone).
    virtual void OnDestroyed() {}
    // Fonts of the form, made again at the form's DPI now and whenever it moves to a monitor of
    // another scale (its children drawn in them are given the new ones).
    void FollowDpi(std::initializer_list<Font*> fonts);
    // After a move to a monitor of another scale: the fonts are remade and the direct children
    // moved and sized already; what else is in pixels (columns, panels, images) follows here,
    // before the form takes its new size.
    virtual void OnDpiChanged(UINT /*oldDpi*/, UINT /*newDpi*/) {}

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void MoveToDpi(UINT newDpi, const RECT& suggested);
    void RemakeFont(Font& font, UINT dpi);
    HINSTANCE instance_ = nullptr;
    UINT dpi_ = 0;
    std::vector<Font*> dpiFonts_;
};

// A dialog from a template of the program's resources. Handlers return true when they handled
// the message. A modeless one is owned like a Form (use Owned<TDialogX>).
class Dialog : public Window {
public:
    Dialog(HINSTANCE instance, int templateId) : instance_(instance), templateId_(templateId) {}
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;
    virtual ~Dialog();

    // Runs the dialog modally; returns the code given to End, or -1 when it could not be made.
    INT_PTR ShowModal(HWND parent);
    // Creates it modeless and hidden (tests, or a dialog shown later with SetVisible).
    bool CreateModeless(HWND parent);
    void End(INT_PTR result);
    // Destroys a modeless dialog's window (a modal one ends through End).
    void Destroy();
    bool IsModal() const { return modal_; }
    Window Item(int id) const { return Window(GetDlgItem(window_, id)); }
    HINSTANCE Instance() const { return instance_; }

protected:
    virtual bool OnInit() { return true; }
    virtual bool OnCommand(int /*id*/, int /*code*/, HWND /*control*/) { return false; }
    virtual bool OnNotify(NMHDR* /*header*/, LRESULT& /*result*/) { return false; }
    virtual bool OnMessage(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/, INT_PTR& /*result*/) {
        return false;
    }

private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HINSTANCE instance_;
    int templateId_;
    bool modal_ = false;
};

// The most derived class of a form or dialog: destroys the window before any part of the object
// goes, so WM_DESTROY and everything after it reach the form's own handlers.
template <class T> class Owned final : public T {
public:
    using T::T;
    ~Owned() override { this->Destroy(); }
};


// The text of a window as a std::wstring.
std::wstring WindowText(HWND window);

} // namespace ui
