/*
 * A Form binds each window it creates to its object through GWLP_USERDATA at WM_NCCREATE, and a
 * Dialog binds through DWLP_USER at WM_INITDIALOG. Both procedures run the object's handlers
 * inside base::Guarded and unbind at WM_NCDESTROY. A Form also follows its monitor's DPI, remaking
 * its followed fonts and rescaling its children on WM_DPICHANGED.
 */
#include "ui/Window_win.h"

#include "ui/Dpi_win.h"

namespace ui {

namespace {
// Takes the window from its object before destroying it: called from a base destructor, the
// derived part that would answer the messages no longer exists.
void DestroyDetached(HWND window, int slot) {
    // With the pointer cleared, messages sent during DestroyWindow find no object and get only
    // default handling.
    if (window && IsWindow(window)) {
        SetWindowLongPtrW(window, slot, 0);
        DestroyWindow(window);
    }
}
} // namespace

std::wstring WindowText(HWND window) {
    int length = GetWindowTextLengthW(window);
    // The buffer leaves room for the terminating null. The string is then cut to what
    // GetWindowTextW copied, and to empty when it copied nothing.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    int copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}

std::wstring Window::Text() const {
    return WindowText(window_);
}
void Window::SetText(const std::wstring& text) const {
    SetWindowTextW(window_, text.c_str());
}
bool Window::Visible() const {
    return (GetWindowLongPtrW(window_, GWL_STYLE) & WS_VISIBLE) != 0;
}
void Window::SetVisible(bool visible) const {
    ShowWindow(window_, visible ? SW_SHOW : SW_HIDE);
}
bool Window::Enabled() const {
    return IsWindowEnabled(window_) != FALSE;
}
void Window::SetEnabled(bool enabled) const {
    EnableWindow(window_, enabled ? TRUE : FALSE);
}
bool Window::Checked() const {
    return Send(BM_GETCHECK) == BST_CHECKED;
}
void Window::SetChecked(bool checked) const {
    Send(BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED);
}
void Window::SetFocus() const {
    ::SetFocus(window_);
}
void Window::Move(int left, int top, int width, int height) const {
    MoveWindow(window_, left, top, width, height, TRUE);
}
RECT Window::ClientRect() const {
    RECT rect{};
    GetClientRect(window_, &rect);
    return rect;
}
RECT Window::WindowRect() const {
    RECT rect{};
    GetWindowRect(window_, &rect);
    return rect;
}
LRESULT Window::Send(UINT message, WPARAM wParam, LPARAM lParam) const {
    return SendMessageW(window_, message, wParam, lParam);
}

// Without Owned this runs after the derived part is gone, so the window is detached before it is
// destroyed.
Form::~Form() {
    DestroyDetached(window_, GWLP_USERDATA);
    window_ = nullptr;
}

// Unlike the destructor, this keeps the binding, so WM_DESTROY and WM_NCDESTROY still reach
// OnMessage and OnDestroyed.
void Form::Destroy() {
    if (window_ && IsWindow(window_))
        DestroyWindow(window_);
    window_ = nullptr;
}

bool Form::CreateForm(HINSTANCE instance, const wchar_t* className, DWORD style, DWORD exStyle,
                      const std::wstring& caption, int left, int top, int width, int height, HWND parent, HMENU menu,
                      HICON icon) {
    instance_ = instance;
    // The class and the window belong to the program; instance only supplies resources (it may
    // be a module loaded as data).
    HINSTANCE program = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    if (!GetClassInfoExW(program, className, &windowClass)) {
        windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = program;
        windowClass.hIcon = icon;
        windowClass.hIconSm = icon;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = className;
        if (!RegisterClassExW(&windowClass))
            return false;
    }
    // this goes as the creation parameter. By the time CreateWindowExW returns, Procedure has
    // already set window_.
    HWND made = CreateWindowExW(exStyle, className, caption.c_str(), style, left, top, width, height, parent, menu,
                                program, this);
    return made != nullptr;
}

int Form::Px(int designPixels) const {
    // dpi_ stays 0 until WM_NCCREATE, so until then the window's own DPI is used.
    return Scale(designPixels, dpi_ ? dpi_ : DpiOf(window_));
}

// The old font goes only once no child draws with it.
void Form::RemakeFont(Font& font, UINT dpi) {
    if (font.Dpi() == dpi)
        return;
    HFONT before = font.Handle();
    // old keeps the previous font alive until this method returns, after the children have been
    // switched to the new handle.
    base::ScopedFont old = font.Remake(dpi);
    ReplaceChildFont(window_, before, font.Handle());
}

void Form::FollowDpi(std::initializer_list<Font*> fonts) {
    for (Font* font : fonts) {
        dpiFonts_.push_back(font);
        // The pointers are kept but not owned, so each font must stay alive as long as the form
        // can change DPI. A font listed twice is stored twice, but the second remake does nothing.
        RemakeFont(*font, Dpi());
    }
}

void Form::MoveToDpi(UINT newDpi, const RECT& suggested) {
    // Fonts are remade first, then the children, then dpi_. OnDpiChanged therefore sees all of
    // them at the new DPI before the form takes the suggested rectangle.
    UINT oldDpi = dpi_;
    for (Font* font : dpiFonts_)
        RemakeFont(*font, newDpi);
    RescaleChildren(window_, oldDpi, newDpi);
    dpi_ = newDpi;
    OnDpiChanged(oldDpi, newDpi);
    SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT Form::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT CALLBACK Form::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Form* self = nullptr;
    // WM_NCCREATE carries the object passed to CreateWindowExW. Storing it lets each later message
    // find it, while earlier messages get default handling.
    if (message == WM_NCCREATE) {
        self = static_cast<Form*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    }
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCCREATE)
        self->dpi_ = DpiOf(window);
    // When a rectangle is given, the change is handled here and never reaches OnMessage. A zero
    // DPI, or a DPI equal to the current one, returns 0 without moving anything.
    if (message == WM_DPICHANGED && lParam) {
        UINT newDpi = HIWORD(wParam);
        RECT suggested = *reinterpret_cast<const RECT*>(lParam);
        if (newDpi && newDpi != self->dpi_)
            base::Guarded([&] { self->MoveToDpi(newDpi, suggested); }, [] {});
        return 0;
    }
    LRESULT result = base::Guarded([&] { return self->OnMessage(message, wParam, lParam); },
                             [&]() -> LRESULT {
                                 // Creation goes on: the form exists, as after a failed create handler.
                                 if (message == WM_NCCREATE || message == WM_CREATE)
                                     return DefWindowProcW(window, message, wParam, lParam);
                                 return 0;
                             });
    // Unbinding after the handler lets OnMessage see WM_NCDESTROY itself. OnDestroyed runs with
    // window_ already null, and self is not used after it.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->window_ = nullptr;
        base::Guarded([&] { self->OnDestroyed(); }, [] {});
    }
    return result;
}

// A modal window lives only inside ShowModal, so only a modeless one is destroyed here.
Dialog::~Dialog() {
    if (!modal_)
        DestroyDetached(window_, DWLP_USER);
    window_ = nullptr;
}

void Dialog::Destroy() {
    if (!modal_ && window_ && IsWindow(window_))
        DestroyWindow(window_);
    if (!modal_)
        window_ = nullptr;
}

INT_PTR Dialog::ShowModal(HWND parent) {
    if (window_ && IsWindow(window_) && !modal_) {
        DestroyWindow(window_);
        window_ = nullptr;
    }
    // modal_ is set before the loop so that End, called from handlers, uses EndDialog. Once the
    // loop returns, the window is gone, so both fields are reset.
    modal_ = true;
    INT_PTR result =
        DialogBoxParamW(instance_, MAKEINTRESOURCEW(templateId_), parent, Procedure, reinterpret_cast<LPARAM>(this));
    modal_ = false;
    window_ = nullptr;
    return result;
}

bool Dialog::CreateModeless(HWND parent) {
    modal_ = false;
    return CreateDialogParamW(instance_, MAKEINTRESOURCEW(templateId_), parent, Procedure,
                              reinterpret_cast<LPARAM>(this)) != nullptr;
}

void Dialog::End(INT_PTR result) {
    if (!window_)
        return;
    // A modeless dialog is only hidden, so it can be shown again; Destroy or the destructor
    // removes it.
    if (modal_)
        EndDialog(window_, result);
    else
        ShowWindow(window_, SW_HIDE);
}

void Window::CenterOver(HWND owner) const {
    RECT area{};
    if (owner && IsWindowVisible(owner))
        GetWindowRect(owner, &area);
    else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    RECT own = WindowRect();
    int width = own.right - own.left;
    int height = own.bottom - own.top;
    // Half the spare room goes on each side. For example, a 400-wide window over an area from 0 to
    // 1000 gets left = (1000-400)/2 = 300.
    SetWindowPos(window_, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK Dialog::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR result =
        base::Guarded([&] { return Dispatch(window, message, wParam, lParam); }, []() -> INT_PTR { return FALSE; });
    // Unbinding after dispatch lets handlers see WM_NCDESTROY. Clearing window_ makes End and
    // Destroy do nothing for the vanished window.
    if (message == WM_NCDESTROY) {
        if (auto* self = reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, DWLP_USER)))
            self->window_ = nullptr;
        SetWindowLongPtrW(window, DWLP_USER, 0);
    }
    return result;
}

INT_PTR Dialog::Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Dialog* self = nullptr;
    // lParam is the object passed to DialogBoxParamW or CreateDialogParamW. TRUE from OnInit lets
    // the dialog manager set the default focus.
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<Dialog*>(lParam);
        self->window_ = window;
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        return self->OnInit() ? TRUE : FALSE;
    }
    self = reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, DWLP_USER));
    if (!self)
        return FALSE;
    INT_PTR result = 0;
    if (self->OnMessage(message, wParam, lParam, result))
        return result;
    switch (message) {
        case WM_COMMAND:
            if (self->OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)))
                return TRUE;
            // Esc and the close box also arrive as IDCANCEL. Unless OnCommand took them, they end
            // the dialog.
            if (LOWORD(wParam) == IDCANCEL) {
                self->End(IDCANCEL);
                return TRUE;
            }
            return FALSE;
        case WM_NOTIFY: {
            LRESULT notifyResult = 0;
            if (self->OnNotify(reinterpret_cast<NMHDR*>(lParam), notifyResult)) {
                // A dialog procedure returns only TRUE or FALSE, so a notification's own result
                // goes through DWLP_MSGRESULT.
                SetWindowLongPtrW(window, DWLP_MSGRESULT, notifyResult);
                return TRUE;
            }
            return FALSE;
        }
        default:
            return FALSE;
    }
}

Font::Font(const wchar_t* face, int points, bool bold, bool underline)
    : face_(face), points_(points), bold_(bold), underline_(underline), dpi_(SystemDpi()) {
    Make();
}

base::ScopedFont Font::Remake(UINT dpi) {
    base::ScopedFont before(font_.Detach());
    dpi_ = dpi;
    Make();
    return before;
}

void Font::Make() {
    // A negative height asks for the character height in pixels. For example, 9 points at 96 DPI
    // gives -MulDiv(9, 96, 72) = -12, and at 144 DPI gives -18.
    int height = -MulDiv(points_, static_cast<int>(dpi_), 72);
    font_.Reset(CreateFontW(height, 0, 0, 0, bold_ ? FW_BOLD : FW_NORMAL, FALSE, underline_ ? TRUE : FALSE, FALSE,
                            DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                            DEFAULT_PITCH | FF_SWISS, face_));
}

} // namespace ui
