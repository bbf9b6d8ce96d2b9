#pragma once

// Small wrappers over the common controls the forms use: status bar panels, a multi-line
// memo, a timer, image lists and hints.
#include <windows.h>
#include <commctrl.h>
#include <uxtheme.h>

#include <string>
#include <vector>

#include "base/Scoped_win.h"
#include "ui/Window_win.h"

namespace ui {

// Theme data of a window class, closed with the object (Dravik only: Dravext draws no themes).
using ScopedTheme = base::Scoped<base::NullEmptyTraits<HTHEME, &CloseThemeData>>;

struct ListColumn {
    const wchar_t* caption;
    int width;
    int format; // LVCFMT_LEFT, LVCFMT_RIGHT
};
// Appends report-style columns to a list view, in order.
void InsertListColumns(HWND list, const std::vector<ListColumn>& columns);

// A group box whose caption the parent colours: the theme is switched off for it, since a themed
// group box ignores the colour the parent gives, and the parent's WM_CTLCOLORSTATIC asks
// CaptionColourBrush. Returns the group box, or null when it could not be made.
HWND CreateColouredGroup(HWND parent, const wchar_t* caption, int left, int top, int width, int height, HFONT font,
                         COLORREF colour);
// For the parent's WM_CTLCOLORSTATIC: the brush to return when control is such a group, with its
// text colour set on dc; null for any other control.
HBRUSH CaptionColourBrush(HWND control, HDC dc);

// A child control of a window made in code: visible, at its place, in font (when given).
HWND MakeControl(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, int left, int top, int width,
                 int height, int id, HFONT font, DWORD exStyle = 0);

// Widens a drop-down list to its longest item, so that no item runs into the arrow: the right
// edge stays where it is and the left edge moves left. A list wide enough keeps its width.
void FitDropDownToItems(HWND comboBox);

// WM_CTLCOLORSTATIC and WM_CTLCOLORBTN of a window made in code, answered as a dialog answers
// them: labels and boxes on the face colour, coloured group captions, edits left to the system.
// True with result set when it answered.
bool FaceColourMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

class StatusBar : public Window {
public:
    bool Create(HWND parent, int id);
    // Panel widths from left to right; the last panel may be -1 to take the rest.
    void SetPanelWidths(const std::vector<int>& widths);
    const std::vector<int>& PanelWidths() const { return widths_; }
    void SetPanelText(int panel, const std::wstring& text, bool centred = false) const;
    std::wstring PanelText(int panel) const;
    int Height() const;
    // A tip over the whole bar, for a text its panel cuts: shown while the mouse rests on the bar,
    // wrapped to the bar's width. An empty text shows none.
    void SetTipText(const std::wstring& text);

private:
    std::vector<int> widths_;
    HWND tip_ = nullptr; // owned by the bar's top-level window, which destroys it
};

// A read-only multi-line edit that shows a list of lines.
class Memo : public Window {
public:
    bool Create(HWND parent, int id);
    void SetLines(const std::vector<std::wstring>& lines) const;
    std::vector<std::wstring> Lines() const;
};

// A window timer: the owner receives WM_TIMER with the id while it is enabled.
class Timer {
public:
    Timer(int id, UINT interval) : id_(id), interval_(interval) {}
    void SetOwner(HWND owner) { owner_ = owner; }
    int Id() const { return id_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    UINT Interval() const { return interval_; }

private:
    HWND owner_ = nullptr;
    int id_;
    UINT interval_;
    bool enabled_ = false;
};

// An image list owned by the object.
class ImageList {
public:
    ImageList() = default;
    ~ImageList();
    ImageList(const ImageList&) = delete;
    ImageList& operator=(const ImageList&) = delete;
    // Loads a strip bitmap of square images of size pixels, shown at dpi (scaled from 96); colour
    // key magenta is transparent. Loading again replaces the images in the same list.
    bool LoadStrip(HINSTANCE instance, int bitmapId, int size, UINT dpi = 96);
    HIMAGELIST Handle() const { return list_; }
    int Count() const { return list_ ? ImageList_GetImageCount(list_) : 0; }

private:
    HIMAGELIST list_ = nullptr;
};

// Appends the images of a strip bitmap (square images of size pixels, magenta transparent) to an
// existing image list, scaled to the list's size; returns the index of the first image added, or -1.
int AppendStrip(HIMAGELIST list, HINSTANCE instance, int bitmapId, int size);

// A hint shown when the mouse rests over a rectangle of a window (a control's area), also
// for controls that take no mouse input themselves (group boxes, disabled buttons).
class Hint {
public:
    Hint() = default;
    ~Hint();
    Hint(const Hint&) = delete;
    Hint& operator=(const Hint&) = delete;
    // Covers the area of control inside its parent.
    bool Attach(HWND control);
    void SetText(const std::wstring& text);
    const std::wstring& Text() const { return text_; }
    HWND Tooltip() const { return tooltip_; }

private:
    HWND tooltip_ = nullptr;
    HWND parent_ = nullptr;
    std::wstring text_;
};

} // namespace ui
