/*
 * Creates and drives Win32 child controls whose positions and sizes are given in logical units and
 * scaled by the parent's DPI. It can also widen a combo box to fit its longest item and answer
 * WM_CTLCOLOR messages so captions draw on the button face. CreateColouredGroup stores a caption
 * colour in a group box's user data, and CaptionColourBrush reads it back, so both rely on the
 * same colour + 1 encoding. Small wrappers cover a status bar with panels and a tooltip, a
 * read-only multi-line edit, a timer, an image list filled from a bitmap strip with a magenta key,
 * and a tooltip hint over one control's area.
 */
#include "ui/Controls_win.h"

#include <uxtheme.h>

#include "base/Scoped_win.h"
#include "ui/Dpi_win.h"
#include "ui/ImageScale.h"

namespace ui {

HWND CreateColouredGroup(HWND parent, const wchar_t* caption, int left, int top, int width, int height, HFONT font,
                         COLORREF colour) {
    // Every coordinate passed in is scaled by the parent's DPI, so callers lay out in unscaled
    // units.
    UINT dpi = DpiOf(parent);
    HWND group = CreateWindowExW(0, L"BUTTON", caption, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, Scale(left, dpi),
                                 Scale(top, dpi), Scale(width, dpi), Scale(height, dpi), parent, nullptr, nullptr,
                                 nullptr);
    if (!group)
        return nullptr;
    // Single-space theme names switch visual styles off for this group box, so the text colour set
    // while handling WM_CTLCOLORSTATIC is the one the caption is drawn in.
    SetWindowTheme(group, L" ", L" ");
    if (font)
        SendMessageW(group, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // The button class leaves the user data to us. Kept as colour + 1, so black is not "none".
    SetWindowLongPtrW(group, GWLP_USERDATA, static_cast<LONG_PTR>(colour) + 1);
    return group;
}

HWND MakeControl(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, int left, int top, int width,
                 int height, int id, HFONT font, DWORD exStyle) {
    UINT dpi = DpiOf(parent);
    // For a child window the menu parameter carries the control id, which WM_COMMAND and
    // GetDlgItem report.
    HWND control = CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, Scale(left, dpi),
                                   Scale(top, dpi), Scale(width, dpi), Scale(height, dpi), parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    if (control && font)
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

// Only ever widens the box, and keeps its right edge in place; a combo box already wide enough for
// its longest item is left untouched.
void FitDropDownToItems(HWND comboBox) {
    int count = static_cast<int>(SendMessageW(comboBox, CB_GETCOUNT, 0, 0));
    HDC dc = GetDC(comboBox);
    if (!dc)
        return;
    // The combo box's own font is selected so the measured extents match the drawn text; the
    // previous object is put back before the DC is released.
    HGDIOBJ before = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(comboBox, WM_GETFONT, 0, 0)));
    int widest = 0;
    for (int i = 0; i < count; ++i) {
        // A zero length (empty item) or CB_ERR skips the item.
        LRESULT length = SendMessageW(comboBox, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        if (length <= 0)
            continue;
        // One extra character for the terminating null that CB_GETLBTEXT writes.
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        SendMessageW(comboBox, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        SIZE size{};
        if (GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(length), &size) && size.cx > widest)
            widest = size.cx;
    }
    SelectObject(dc, before);
    ReleaseDC(comboBox, dc);

    // The text's field is what the frame and the arrow leave; a few pixels on either side of the
    // text keep it off both.
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    if (!GetComboBoxInfo(comboBox, &info))
        return;
    RECT frame{};
    GetWindowRect(comboBox, &frame);
    int width = frame.right - frame.left;
    int field = info.rcItem.right - info.rcItem.left;
    const int kTextMargins = 8;
    // For example, a 120-pixel box with a 90-pixel field and a 100-pixel widest item gives 120 +
    // (100 + 8 - 90) = 138, so it grows by 18 pixels to the left.
    int wanted = width + (widest + kTextMargins - field);
    if (wanted <= width)
        return;
    // A combo box's height counts its dropped list too: keep that.
    RECT dropped = frame;
    SendMessageW(comboBox, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    // The dropped rectangle is in screen coordinates like frame, so the larger bottom is used and
    // the height always covers the list.
    int height = (dropped.bottom > frame.bottom ? dropped.bottom : frame.bottom) - frame.top;
    // Treats the RECT as two POINTs to turn screen coordinates into the parent's client
    // coordinates, which SetWindowPos expects.
    MapWindowPoints(nullptr, GetParent(comboBox), reinterpret_cast<POINT*>(&frame), 2);
    SetWindowPos(comboBox, nullptr, frame.right - wanted, frame.top, wanted, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Returns true with a brush in result when the message is handled here, and false when the caller
// should pass it to the default handling; coloured group boxes are tried first, then edits are
// left alone, and anything else gets the system face colours.
bool FaceColourMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message != WM_CTLCOLORSTATIC && message != WM_CTLCOLORBTN)
        return false;
    auto dc = reinterpret_cast<HDC>(wParam);
    auto control = reinterpret_cast<HWND>(lParam);
    if (HBRUSH brush = CaptionColourBrush(control, dc)) {
        result = reinterpret_cast<LRESULT>(brush);
        return true;
    }
    // A read-only or disabled edit asks too: it keeps the system's colours.
    wchar_t className[8] = L"";
    // Eight characters hold "Button" or "Edit" with their null; longer class names are cut to
    // seven characters, which cannot equal either.
    GetClassNameW(control, className, 8);
    if (lstrcmpiW(className, L"Edit") == 0)
        return false;
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    return true;
}

HBRUSH CaptionColourBrush(HWND control, HDC dc) {
    wchar_t className[8] = L"";
    GetClassNameW(control, className, 8);
    // User data is read only from Button windows, since other classes may keep anything there;
    // zero means no colour was set. Black is stored as 1 and comes back as RGB 0.
    LONG_PTR stored = lstrcmpiW(className, L"Button") == 0 ? GetWindowLongPtrW(control, GWLP_USERDATA) : 0;
    if (stored <= 0)
        return nullptr;
    SetTextColor(dc, static_cast<COLORREF>(stored - 1));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return GetSysColorBrush(COLOR_BTNFACE);
}

void InsertListColumns(HWND list, const std::vector<ListColumn>& columns) {
    int index = 0;
    UINT dpi = DpiOf(list);
    for (const ListColumn& entry : columns) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        // The cast only satisfies the non-const field; the caption is read, not written.
        column.pszText = const_cast<wchar_t*>(entry.caption);
        column.cx = Scale(entry.width, dpi);
        column.fmt = entry.format;
        // Columns are inserted in vector order at indexes 0, 1, 2 and so on, with widths scaled by
        // the list's DPI.
        ListView_InsertColumn(list, index++, &column);
    }
}

bool StatusBar::Create(HWND parent, int id) {
    window_ = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    return window_ != nullptr;
}

// SB_SETPARTS wants right edges, not widths, so widths are summed; a negative width becomes -1,
// which runs that panel to the bar's right edge. For example {100, 50, -1} gives edges {100, 150,
// -1}.
void StatusBar::SetPanelWidths(const std::vector<int>& widths) {
    widths_ = widths;
    std::vector<int> edges;
    int right = 0;
    for (int width : widths) {
        if (width < 0) {
            edges.push_back(-1);
            continue;
        }
        right += width;
        edges.push_back(right);
    }
    Send(SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
}

void StatusBar::SetPanelText(int panel, const std::wstring& text, bool centred) const {
    // The status bar centres text that begins with a tab.
    std::wstring shown = centred ? L"\t" + text : text;
    Send(SB_SETTEXTW, static_cast<WPARAM>(panel), reinterpret_cast<LPARAM>(shown.c_str()));
}

std::wstring StatusBar::PanelText(int panel) const {
    LRESULT info = Send(SB_GETTEXTLENGTHW, static_cast<WPARAM>(panel));
    // LOWORD of the reply is the text length; the extra character is for the terminating null.
    std::wstring text(static_cast<size_t>(LOWORD(info)) + 1, L'\0');
    Send(SB_GETTEXTW, static_cast<WPARAM>(panel), reinterpret_cast<LPARAM>(text.data()));
    text.resize(LOWORD(info));
    // Drops the leading tab that SetPanelText adds for centred text, so the text returned is the
    // text that was set.
    if (!text.empty() && text[0] == L'\t')
        text.erase(0, 1);
    return text;
}

int StatusBar::Height() const {
    RECT rect = WindowRect();
    return rect.bottom - rect.top;
}

// The tooltip is created lazily on the first non-empty text, with the whole bar as its tool;
// TTF_SUBCLASS lets it see the bar's mouse messages without help from the owner. Empty text later
// just deactivates it.
void StatusBar::SetTipText(const std::wstring& text) {
    if (!tip_) {
        if (text.empty())
            return;
        tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, nullptr,
                               nullptr);
        if (!tip_)
            return;
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = window_;
        tool.uId = reinterpret_cast<UINT_PTR>(window_);
        tool.lpszText = const_cast<wchar_t*>(L"");
        SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        // Long enough to read a long line.
        SendMessageW(tip_, TTM_SETDELAYTIME, TTDT_AUTOPOP, 30000);
    }
    RECT bar = ClientRect();
    // A maximum width turns on wrapping: the bar's client width, but never under 200 pixels.
    SendMessageW(tip_, TTM_SETMAXTIPWIDTH, 0, bar.right > 200 ? bar.right : 200);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(window_);
    tool.lpszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(tip_, TTM_ACTIVATE, text.empty() ? FALSE : TRUE, 0);
}

bool Memo::Create(HWND parent, int id) {
    // Created without WS_VISIBLE and at zero size, so it stays hidden until it is placed and
    // shown.
    window_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                              WS_CHILD | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0, 0, 0, 0, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    return window_ != nullptr;
}

// Lines are joined with CRLF and no trailing separator.
void Memo::SetLines(const std::vector<std::wstring>& lines) const {
    std::wstring text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            text += L"\r\n";
        text += lines[i];
    }
    SetText(text);
}

// Splits on CRLF: "a\r\nb" gives {"a", "b"}, a trailing CRLF adds no empty last line ("a\r\n"
// gives {"a"}), and empty text gives no lines.
std::vector<std::wstring> Memo::Lines() const {
    std::vector<std::wstring> lines;
    std::wstring text = Text();
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) {
            if (start < text.size())
                lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

void Timer::SetEnabled(bool enabled) {
    // Without an owner window nothing changes, not even enabled_.
    if (!owner_)
        return;
    // SetTimer with an id already in use on this owner replaces that timer, so enabling twice
    // restarts the interval; KillTimer is only called when the timer was on.
    if (enabled)
        SetTimer(owner_, static_cast<UINT_PTR>(id_), interval_, nullptr);
    else if (enabled_)
        KillTimer(owner_, static_cast<UINT_PTR>(id_));
    enabled_ = enabled;
}

ImageList::~ImageList() {
    if (list_)
        ImageList_Destroy(list_);
}

bool ImageList::LoadStrip(HINSTANCE instance, int bitmapId, int size, UINT dpi) {
    // The strip's images are size pixels square; the list holds them at the DPI-scaled size.
    int shown = Scale(size, dpi);
    // Loaded again, the list keeps its handle (emptied and resized): menus and bars that hold it
    // go on drawing from it.
    if (list_)
        ImageList_SetIconSize(list_, shown, shown);
    else
        list_ = ImageList_Create(shown, shown, ILC_COLOR32 | ILC_MASK, 8, 8);
    // False when the list cannot be created or the strip cannot be appended.
    return list_ && AppendStrip(list_, instance, bitmapId, size) >= 0;
}

namespace {

// Pixels of this colour become transparent when the strip is added with ImageList_AddMasked.
constexpr COLORREF kStripKey = RGB(255, 0, 255);

// The strip at another size, as a bitmap of the same kind (24 bits, the key kept exact).
base::ScopedBitmap ScaledStrip(HBITMAP strip, int width, int height, int newWidth, int newHeight) {
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof(format.bmiHeader);
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = -height; // top row first
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    KeyedImage source;
    source.width = width;
    source.height = height;
    // One 32-bit pixel per position, filled row by row from the top.
    source.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    base::ScreenDC screen;
    // GetDIBits returns the number of rows copied; anything short of all rows gives an empty
    // bitmap.
    if (GetDIBits(screen.Get(), strip, 0, static_cast<UINT>(height), source.pixels.data(), &format, DIB_RGB_COLORS) !=
        height)
        return base::ScopedBitmap();
    const uint32_t key = 0xFF00FF; // 0x00RRGGBB, as GetDIBits gives it
    KeyedImage scaled = ScaleKeyedImage(source, newWidth, newHeight, key);
    // An empty pixel vector from the scaler is treated as failure.
    if (scaled.pixels.empty())
        return base::ScopedBitmap();
    format.bmiHeader.biWidth = newWidth;
    format.bmiHeader.biHeight = -newHeight;
    void* bits = nullptr;
    base::ScopedBitmap result(CreateDIBSection(screen.Get(), &format, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!result || !bits)
        return base::ScopedBitmap();
    memcpy(bits, scaled.pixels.data(), scaled.pixels.size() * sizeof(uint32_t));
    return result;
}

} // namespace

// Returns the index of the first image added, or -1. The strip must be exactly size pixels tall
// and at least size wide; its width divided by size gives the image count.
int AppendStrip(HIMAGELIST list, HINSTANCE instance, int bitmapId, int size) {
    base::ScopedBitmap bitmap(
        static_cast<HBITMAP>(LoadImageW(instance, MAKEINTRESOURCEW(bitmapId), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    if (!bitmap)
        return -1;
    BITMAP info{};
    GetObjectW(bitmap.Get(), sizeof(info), &info);
    if (info.bmHeight != size || info.bmWidth < size)
        return -1;
    int shown = size, shownHeight = size;
    // When the list's icon size already equals size, the strip is added unscaled.
    if (!ImageList_GetIconSize(list, &shown, &shownHeight) || shown <= 0)
        return -1;
    if (shown != size) {
        // For example, a 100x16 strip at size 16 into a 24-pixel list gives 6 images, scaled from
        // 96x16 to 144x24; the leftover columns are dropped.
        int images = info.bmWidth / size;
        bitmap = ScaledStrip(bitmap.Get(), images * size, size, images * shown, shown);
        if (!bitmap)
            return -1;
    }
    int before = ImageList_GetImageCount(list);
    int added = ImageList_AddMasked(list, bitmap.Get(), kStripKey);
    // An unchanged image count counts as failure too, so a strip that adds nothing returns -1.
    return added < 0 || ImageList_GetImageCount(list) == before ? -1 : before;
}

Hint::~Hint() {
    // The tooltip is owned by the control's parent and is destroyed along with it, so the handle
    // may already be gone.
    if (tooltip_ && IsWindow(tooltip_))
        DestroyWindow(tooltip_);
}

// The tool is a fixed rectangle over the control's position at the time of the call, in the
// parent's client coordinates; if the control moves later, the tool stays where it was. SetText
// finds it again by the parent and the id 1.
bool Hint::Attach(HWND control) {
    parent_ = GetParent(control);
    tooltip_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent_, nullptr, nullptr, nullptr);
    if (!tooltip_)
        return false;
    RECT area{};
    GetWindowRect(control, &area);
    MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&area), 2);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = parent_;
    tool.uId = 1;
    tool.rect = area;
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // The tool stays inactive while the text is empty, so nothing pops up.
    SendMessageW(tooltip_, TTM_ACTIVATE, FALSE, 0);
    return true;
}

void Hint::SetText(const std::wstring& text) {
    // The text is kept even when Attach failed or was never called.
    text_ = text;
    if (!tooltip_)
        return;
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = parent_;
    tool.uId = 1;
    tool.lpszText = const_cast<wchar_t*>(text_.c_str());
    SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(tooltip_, TTM_ACTIVATE, text_.empty() ? FALSE : TRUE, 0);
}

} // namespace ui
