// Windows made in code at the monitor's scale, and carried over when they move to a monitor of
// another scale (WM_DPICHANGED, sent here as the system sends it).
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "mainwindow/TFormMainUnit_win.h"
#include "resources/mainwindow_res.h"
#include "ui/Controls_win.h"
#include "ui/Dpi_win.h"
#include "ui/ModalForm_win.h"
#include "wine/support/DravikFormTest.h"
#include "wine/support/WineTest.h"

using namespace winetest;

namespace {

// A job-window skeleton with one button and the form's font.
class ScaledForm : public ui::ModalForm {
public:
    bool Create() {
        if (!CreateModal(L"DravikDpiTestForm", L"dpi", 200, 100, nullptr, nullptr))
            return false;
        FollowDpi({&font_});
        button_ = ui::MakeControl(window_, L"BUTTON", L"OK", BS_PUSHBUTTON, 10, 20, 80, 25, IDOK, font_.Handle());
        return button_ != nullptr;
    }
    HWND Button() const { return button_; }
    HFONT FontHandle() const { return font_.Handle(); }

private:
    ui::Font font_{L"Tahoma", 8};
    HWND button_ = nullptr;
};

RECT ChildRect(HWND child) {
    RECT box{};
    GetWindowRect(child, &box);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&box), 2);
    return box;
}

LONG FontHeight(HFONT font) {
    LOGFONTW info{};
    GetObjectW(font, sizeof(info), &info);
    return info.lfHeight < 0 ? -info.lfHeight : info.lfHeight;
}

// Sends what the system sends after a move to a monitor of newDpi: the client area scaled, in a
// frame of that scale.
void MoveToDpi(HWND window, UINT oldDpi, UINT newDpi) {
    RECT now{}, client{};
    GetWindowRect(window, &now);
    GetClientRect(window, &client);
    RECT suggested{0, 0, MulDiv(client.right, newDpi, oldDpi), MulDiv(client.bottom, newDpi, oldDpi)};
    ui::AdjustFrame(suggested, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)),
                    static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)), GetMenu(window) != nullptr, newDpi);
    OffsetRect(&suggested, now.left - suggested.left, now.top - suggested.top);
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(newDpi, newDpi), reinterpret_cast<LPARAM>(&suggested));
}

void ExpectNear(int actual, int expected, const char* what) {
    EXPECT_LE(std::abs(actual - expected), 1) << what << ": " << actual << " against " << expected;
}

TEST(DpiScaling, AFormIsMadeAtItsMonitorsScaleAndFollowsAMoveToAnother) {
    ui::Owned<ScaledForm> form;
    ASSERT_TRUE(form.Create());
    UINT dpi = form.Dpi();
    ASSERT_EQ(dpi, ui::DpiOf(form.Handle()));
    RECT client = form.ClientRect();
    ExpectNear(client.right, ui::Scale(200, dpi), "client width");
    RECT button = ChildRect(form.Button());
    ExpectNear(button.left, ui::Scale(10, dpi), "button left");
    ExpectNear(button.right - button.left, ui::Scale(80, dpi), "button width");
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(form.Button(), WM_GETFONT, 0, 0)), form.FontHandle());
    LONG height = FontHeight(form.FontHandle());

    MoveToDpi(form.Handle(), dpi, dpi * 2);
    EXPECT_EQ(form.Dpi(), dpi * 2);
    RECT doubled = ChildRect(form.Button());
    ExpectNear(doubled.left, 2 * button.left, "button left at twice the scale");
    ExpectNear(doubled.top, 2 * button.top, "button top at twice the scale");
    ExpectNear(doubled.right - doubled.left, 2 * (button.right - button.left), "button width at twice the scale");
    ExpectNear(doubled.bottom - doubled.top, 2 * (button.bottom - button.top), "button height at twice the scale");
    // The button draws in the form's new font, twice as high.
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(form.Button(), WM_GETFONT, 0, 0));
    EXPECT_EQ(font, form.FontHandle());
    ExpectNear(FontHeight(font), 2 * height, "font height");
    ExpectNear(form.ClientRect().right, 2 * client.right, "client width at twice the scale");

    // And back: where it was.
    MoveToDpi(form.Handle(), dpi * 2, dpi);
    RECT back = ChildRect(form.Button());
    ExpectNear(back.left, button.left, "button left back");
    ExpectNear(back.right - back.left, button.right - button.left, "button width back");
    ExpectNear(FontHeight(form.FontHandle()), height, "font height back");
}

// The colour of each pixel of an image list's image drawn on white.
std::vector<COLORREF> Pixels(HIMAGELIST list, int image) {
    int width = 0, height = 0;
    ImageList_GetIconSize(list, &width, &height);
    std::vector<COLORREF> pixels;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, width, height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ImageList_Draw(list, image, dc, 0, 0, ILD_TRANSPARENT);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return pixels;
}

TEST(DpiScaling, AStripAtTwiceTheScaleRepeatsEachPixelAndKeepsItsTransparency) {
    LoadDravikResources();
    ui::ImageList design, doubled, half;
    ASSERT_TRUE(design.LoadStrip(DravikResources(), IDB_MENU16, 16, 96));
    ASSERT_TRUE(doubled.LoadStrip(DravikResources(), IDB_MENU16, 16, 192));
    ASSERT_TRUE(half.LoadStrip(DravikResources(), IDB_MENU16, 16, 144));
    ASSERT_EQ(doubled.Count(), design.Count());
    ASSERT_EQ(half.Count(), design.Count());
    int width = 0, height = 0;
    ImageList_GetIconSize(half.Handle(), &width, &height);
    EXPECT_EQ(width, 24);
    for (int image = 0; image < design.Count(); ++image) {
        std::vector<COLORREF> small = Pixels(design.Handle(), image);
        std::vector<COLORREF> large = Pixels(doubled.Handle(), image);
        ASSERT_EQ(large.size(), small.size() * 4);
        int transparent = 0, differing = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                COLORREF source = small[static_cast<size_t>(y / 2 * 16 + x / 2)];
                if (large[static_cast<size_t>(y * 32 + x)] != source)
                    ++differing;
                if (source == RGB(255, 255, 255))
                    ++transparent;
            }
        EXPECT_EQ(differing, 0) << "image " << image;
        EXPECT_GT(transparent, 0) << "image " << image << " shows no background: the key was drawn";
    }
}

class DpiMainWindowTest : public DravikFormTest {};

std::vector<int> StatusParts(HWND bar) {
    int edges[8] = {};
    int count = static_cast<int>(SendMessageW(bar, SB_GETPARTS, 8, reinterpret_cast<LPARAM>(edges)));
    return std::vector<int>(edges, edges + count);
}

// Half again as large (twice would not fit the test's screen).
TEST_F(DpiMainWindowTest, TheMainWindowFollowsAMoveToAMonitorOfAnotherScale) {
    TFormMain& form = MakeForm();
    UINT dpi = form.Dpi();
    HWND list = form.ShellListView1.Handle();
    int column = ListView_GetColumnWidth(list, 0);
    EXPECT_EQ(column, ui::Scale(240, dpi));
    auto toolImageSize = [&] {
        int width = 0, height = 0;
        ImageList_GetIconSize(reinterpret_cast<HIMAGELIST>(form.ToolBar1.Send(TB_GETIMAGELIST)), &width, &height);
        return width;
    };
    EXPECT_EQ(toolImageSize(), ui::Scale(24, dpi));
    std::vector<int> parts = StatusParts(form.StatusBar1.Handle());
    ASSERT_EQ(parts.size(), 4u);
    LONG fontHeight = FontHeight(reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)));
    // The menus hold the image list they were given: it must stay the same list.
    HIMAGELIST menuImages = form.barra16.Handle();
    // The owner-drawn menu bar's items, measured for the window's scale.
    auto barItem = [&] {
        RECT item{};
        EXPECT_TRUE(GetMenuItemRect(form.Handle(), GetMenu(form.Handle()), 2, &item));
        return item;
    };
    RECT commands = barItem();

    const UINT larger = dpi * 3 / 2;
    auto scaled = [&](int value) { return MulDiv(value, static_cast<int>(larger), static_cast<int>(dpi)); };
    RECT client = form.ClientRect();
    MoveToDpi(form.Handle(), dpi, larger);
    EXPECT_EQ(form.Dpi(), larger);
    ExpectNear(ListView_GetColumnWidth(list, 0), scaled(column), "browser's name column");
    EXPECT_EQ(toolImageSize(), ui::Scale(24, larger));
    EXPECT_EQ(form.barra16.Handle(), menuImages);
    int menuImageSize = 0, menuImageHeight = 0;
    ImageList_GetIconSize(menuImages, &menuImageSize, &menuImageHeight);
    EXPECT_EQ(menuImageSize, ui::Scale(16, larger));
    EXPECT_EQ(form.barra16.Count(), 9);
    RECT commandsLarger = barItem();
    // Text does not grow exactly with the scale (the font's sizes are whole pixels).
    EXPECT_GE(commandsLarger.right - commandsLarger.left, (commands.right - commands.left) * 4 / 3)
        << commands.right - commands.left;
    ExpectNear(FontHeight(reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0))), scaled(fontHeight),
               "browser's font");
    // The suggested frame is measured at the new scale, which the monitor here does not draw in:
    // a few pixels either way.
    EXPECT_LE(std::abs(form.ClientRect().right - scaled(client.right)), 4);
    // The fixed panels as much wider; the path panel takes what is left.
    std::vector<int> wider = StatusParts(form.StatusBar1.Handle());
    ASSERT_EQ(wider.size(), 4u);
    for (size_t i = 2; i < parts.size(); ++i)
        ExpectNear(wider[i] - wider[i - 1], scaled(parts[i] - parts[i - 1]), "status panel");
    // Nothing in the tool band is cut: the band is as high as the bigger buttons.
    SIZE tools{};
    form.ToolBar1.Send(TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&tools));
    RECT toolRect = form.ToolBar1.WindowRect();
    EXPECT_GE(toolRect.bottom - toolRect.top, tools.cy);
}

} // namespace
