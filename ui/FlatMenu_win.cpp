/*
 * Turns menus into owner-drawn menus and paints them. Attach walks a menu tree, keeps every menu
 * handle and records one Item per menu item in a deque, whose elements keep their address when
 * more are added, and it stores each Item's address as that item's data. The system then sends the
 * owner WM_MEASUREITEM and WM_DRAWITEM, which HandleMessage passes to Measure and Draw. Both read
 * the Item back from the item data and size everything by the current DPI through Px. SetDpi
 * rebuilds the font and makes the system measure the items again, and the text and image setters
 * change the Item, which is read at the next paint.
 */
#include "ui/FlatMenu_win.h"

#include "ui/Dpi_win.h"

#include <cwctype>

namespace ui {

namespace {

// Mixes percentOfA of a with the rest of b, per channel, using integer division: a channel of 0
// mixed with 255 at 30 gives (0 * 30 + 255 * 70) / 100 = 178.
COLORREF Blend(COLORREF a, COLORREF b, int percentOfA) {
    auto mix = [&](int x, int y) { return (x * percentOfA + y * (100 - percentOfA)) / 100; };
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

// ExtTextOutW with ETO_OPAQUE and no text only paints the rectangle in the background colour; the
// dc keeps that background colour afterwards.
void Fill(HDC dc, const RECT& rect, COLORREF colour) {
    SetBkColor(dc, colour);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
}

// Draws a one-pixel outline along the inside of rect, and the brush is deleted when the function
// returns.
void Frame(HDC dc, const RECT& rect, COLORREF colour) {
    base::ScopedBrush brush(CreateSolidBrush(colour));
    FrameRect(dc, &rect, brush.Get());
}

// The selection: a light tint of the highlight colour inside a highlight border.
void DrawSelection(HDC dc, const RECT& rect) {
    Fill(dc, rect, Blend(GetSysColor(COLOR_HIGHLIGHT), RGB(255, 255, 255), 30));
    Frame(dc, rect, GetSysColor(COLOR_HIGHLIGHT));
}

} // namespace

// dpi_ starts at 0 so that SetDpi does not return early, and the font is made here.
FlatMenu::FlatMenu() : dpi_(0) {
    SetDpi(SystemDpi());
    // This brush is handed to each menu that Attach takes, and it lives as long as the object.
    background_.Reset(CreateSolidBrush(GetSysColor(COLOR_BTNFACE)));
}

void FlatMenu::SetDpi(UINT dpi) {
    if (dpi == dpi_ || dpi == 0)
        return;
    dpi_ = dpi;
    // The font is 8 points at dpi, negative to ask for the character height: at 96 DPI, MulDiv(8,
    // 96, 72) rounds 10.67 to 11, giving -11.
    int height = -MulDiv(8, static_cast<int>(dpi), 72);
    font_.Reset(CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma"));
    // The system keeps an owner-drawn item's measured size until the item changes: setting its
    // type again makes it ask for the size at the new scale.
    for (HMENU menu : menus_) {
        int count = GetMenuItemCount(menu);
        for (int i = 0; i < count; ++i) {
            MENUITEMINFOW info{};
            info.cbSize = sizeof(info);
            info.fMask = MIIM_FTYPE;
            // Writing back the unchanged type is enough, and items that are not owner-drawn are
            // left alone.
            if (GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info) && (info.fType & MFT_OWNERDRAW))
                SetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
        }
    }
}

int FlatMenu::Px(int designPixels) const {
    // Converts design pixels to pixels at the menu's DPI; for example, 24 at 144 DPI is 36.
    return Scale(designPixels, dpi_);
}

FlatMenu::~FlatMenu() = default;

FlatMenu::Item* FlatMenu::MakeItem(HMENU menu, UINT position, bool topLevel) {
    // Reads the item's type, caption (up to 255 characters), id and submenu. An item that is
    // already owner-drawn already carries its Item, which is returned as it is, so attaching a
    // menu twice makes no second record.
    wchar_t text[256] = L"";
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_ID | MIIM_SUBMENU | MIIM_DATA;
    info.dwTypeData = text;
    info.cch = 255;
    if (!GetMenuItemInfoW(menu, position, TRUE, &info))
        return nullptr;
    if (info.fType & MFT_OWNERDRAW)
        return reinterpret_cast<Item*>(info.dwItemData);
    Item item;
    item.separator = (info.fType & MFT_SEPARATOR) != 0;
    item.text = text;
    item.topLevel = topLevel;
    item.command = info.wID;
    items_.push_back(item);
    // Elements of a deque keep their address when later items are pushed, so this pointer can stay
    // in the menu as item data.
    Item* made = &items_.back();
    MENUITEMINFOW change{};
    change.cbSize = sizeof(change);
    change.fMask = MIIM_FTYPE | MIIM_DATA;
    // Only the radio-check and separator flags are kept from the old type, and the owner now draws
    // the item.
    change.fType = (info.fType & (MFT_RADIOCHECK | MFT_SEPARATOR)) | MFT_OWNERDRAW;
    change.dwItemData = reinterpret_cast<ULONG_PTR>(made);
    SetMenuItemInfoW(menu, position, TRUE, &change);
    return made;
}

void FlatMenu::Attach(HMENU menu, bool menuBar) {
    MENUINFO look{};
    look.cbSize = sizeof(look);
    look.fMask = MIM_BACKGROUND;
    // Every attached menu is painted on the face-colour brush, the same colour the items are
    // filled with.
    look.hbrBack = background_.Get();
    SetMenuInfo(menu, &look);
    // Kept so that SetDpi can find the menu's items again; a menu attached twice appears here
    // twice.
    menus_.push_back(menu);
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        // Items of the menu bar are marked topLevel, and the items of every submenu below it, at
        // any depth, are not.
        MakeItem(menu, static_cast<UINT>(i), menuBar);
        HMENU sub = GetSubMenu(menu, i);
        if (sub)
            Attach(sub, false);
    }
}

FlatMenu::Item* FlatMenu::FindItem(HMENU menu, UINT command) const {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_DATA | MIIM_FTYPE;
    // Looks the item up by command, not by position, and gives null for an item that is missing or
    // not owner-drawn.
    if (!GetMenuItemInfoW(menu, command, FALSE, &info) || !(info.fType & MFT_OWNERDRAW))
        return nullptr;
    return reinterpret_cast<Item*>(info.dwItemData);
}

void FlatMenu::SetImage(UINT command, HIMAGELIST list, int index) {
    // Every item with that command gets the image, so a command present in two menus shows it in
    // both; separators are skipped.
    for (Item& item : items_)
        if (item.command == command && !item.separator) {
            item.images = list;
            item.image = index;
        }
}

void FlatMenu::InsertItem(HMENU menu, int position, UINT command, const std::wstring& text) {
    Item item;
    item.text = text;
    item.command = command;
    items_.push_back(item);
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_DATA | MIIM_STRING;
    info.fType = MFT_OWNERDRAW;
    info.wID = command;
    info.dwItemData = reinterpret_cast<ULONG_PTR>(&items_.back());
    info.dwTypeData = const_cast<wchar_t*>(text.c_str());
    // Position -1 becomes the item count, which puts the item after the last one. The text is
    // passed as the item's string and is also kept in the Item.
    InsertMenuItemW(menu, position < 0 ? static_cast<UINT>(GetMenuItemCount(menu)) : static_cast<UINT>(position), TRUE,
                    &info);
}

// Static: an owner-drawn item's text comes from the Item its data points to, and any other item's
// text comes from the menu's own string, cut to 255 characters. An unknown command gives an empty
// string.
std::wstring FlatMenu::ItemText(HMENU menu, UINT command) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_DATA | MIIM_FTYPE;
    if (!GetMenuItemInfoW(menu, command, FALSE, &info))
        return L"";
    if (info.fType & MFT_OWNERDRAW)
        return reinterpret_cast<Item*>(info.dwItemData)->text;
    wchar_t text[256] = L"";
    GetMenuStringW(menu, command, text, 256, MF_BYCOMMAND);
    return text;
}

void FlatMenu::SetItemText(HMENU menu, UINT command, const std::wstring& text) {
    // For an owner-drawn item only the Item changes, and the new text shows when the item is next
    // measured and drawn. Otherwise the menu's own string is replaced.
    if (Item* item = FindItem(menu, command)) {
        item->text = text;
        return;
    }
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<wchar_t*>(text.c_str());
    SetMenuItemInfoW(menu, command, FALSE, &info);
}

void FlatMenu::Measure(MEASUREITEMSTRUCT* measure) const {
    auto* item = reinterpret_cast<const Item*>(measure->itemData);
    // Item data of null is not one of this object's items, so the sizes are left as the system
    // filled them.
    if (!item)
        return;
    if (item->separator) {
        // A separator is 20 by 5 design pixels.
        measure->itemWidth = static_cast<UINT>(Px(20));
        measure->itemHeight = static_cast<UINT>(Px(5));
        return;
    }
    base::ScreenDC screen;
    HDC dc = screen.Get();
    HGDIOBJ old = SelectObject(dc, font_.Get());
    std::wstring text = item->text;
    std::wstring shortcut;
    // Text after the first tab is the shortcut. It is measured on its own, so the two widths can
    // be added.
    size_t tab = text.find(L'\t');
    if (tab != std::wstring::npos) {
        shortcut = text.substr(tab + 1);
        text.resize(tab);
    }
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SIZE shortcutSize{};
    if (!shortcut.empty())
        GetTextExtentPoint32W(dc, shortcut.c_str(), static_cast<int>(shortcut.size()), &shortcutSize);
    SelectObject(dc, old);
    if (item->topLevel) {
        // The menu bar adds its own margin around each item.
        measure->itemWidth = static_cast<UINT>(size.cx + Px(4));
        measure->itemHeight = static_cast<UINT>(size.cy + Px(4));
    } else {
        // The width is the icon column, an 8-pixel gap, and 16 pixels at the end, or 32 to leave
        // room before a shortcut, all in design pixels, plus both text widths. At 96 DPI, a
        // caption 60 pixels wide with no shortcut gives 24 + 8 + 16 + 60 = 108.
        measure->itemWidth = static_cast<UINT>(Px(kIconColumn + 8 + (shortcut.empty() ? 16 : 32)) + size.cx +
                                               shortcutSize.cx);
        // Every popup item is 22 design pixels tall, whatever the font.
        measure->itemHeight = static_cast<UINT>(Px(22));
    }
}

void FlatMenu::Draw(const DRAWITEMSTRUCT* draw) const {
    auto* item = reinterpret_cast<const Item*>(draw->itemData);
    if (!item)
        return;
    HDC dc = draw->hDC;
    RECT rect = draw->rcItem;
    // ODS_HOTLIGHT marks an item under the mouse, so it is drawn as selected too.
    bool selected = (draw->itemState & (ODS_SELECTED | ODS_HOTLIGHT)) != 0;
    bool disabled = (draw->itemState & (ODS_DISABLED | ODS_GRAYED)) != 0;
    bool checked = (draw->itemState & ODS_CHECKED) != 0;
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    HGDIOBJ oldFont = SelectObject(dc, font_.Get());
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF text = disabled ? GetSysColor(COLOR_INACTIVECAPTION) : GetSysColor(COLOR_MENUTEXT);

    if (item->topLevel) {
        Fill(dc, rect, face);
        if (selected && !disabled)
            DrawSelection(dc, rect);
        SetTextColor(dc, text);
        RECT textRect = rect;
        // DT_HIDEPREFIX drops an ampersand without drawing its underline, and the caption is
        // centred in the bar item.
        DrawTextW(dc, item->text.c_str(), -1, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_HIDEPREFIX);
    } else if (item->separator) {
        Fill(dc, rect, face);
        // Etched as the system's own menus draw it: a shadow line over a highlight line. The
        // border colour used before is barely apart from the face in most schemes.
        RECT line{rect.left + Px(kIconColumn + 4), (rect.top + rect.bottom) / 2 - 1, rect.right, rect.bottom};
        DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
    } else {
        Fill(dc, rect, face);
        RECT icon{rect.left, rect.top, rect.left + Px(kIconColumn), rect.bottom};
        // The selection covers the whole row, icon column included, and is drawn before the check
        // box and image go on top.
        if (selected && !disabled)
            DrawSelection(dc, rect);
        if (checked) {
            // A checked item gets a tinted box inset 2 pixels in the icon column, stronger (50
            // rather than 25 per cent) when selected.
            RECT box{icon.left + Px(2), icon.top + Px(2), icon.right - Px(2), icon.bottom - Px(2)};
            Fill(dc, box, Blend(GetSysColor(COLOR_HIGHLIGHT), RGB(255, 255, 255), selected ? 50 : 25));
            Frame(dc, box, GetSysColor(COLOR_HIGHLIGHT));
        }
        int middle = (rect.top + rect.bottom) / 2;
        int centre = (icon.left + icon.right) / 2;
        // An image takes the place of the check mark. It is drawn centred at the list's own size,
        // and half-blended when the item is disabled.
        if (item->images && item->image >= 0) {
            int width = 16, height = 16;
            ImageList_GetIconSize(item->images, &width, &height);
            ImageList_Draw(item->images, item->image, dc, centre - width / 2, middle - height / 2,
                           disabled ? ILD_TRANSPARENT | ILD_BLEND50 : ILD_TRANSPARENT);
        } else if (checked) {
            MENUITEMINFOW info{};
            info.cbSize = sizeof(info);
            info.fMask = MIIM_FTYPE;
            // For menu items hwndItem carries the menu handle, and the radio-check flag decides
            // between a dot and a tick.
            GetMenuItemInfoW(reinterpret_cast<HMENU>(draw->hwndItem), draw->itemID, FALSE, &info);
            base::ScopedBrush brush(CreateSolidBrush(GetSysColor(COLOR_MENUTEXT)));
            base::ScopedPen pen(CreatePen(PS_SOLID, Px(2), GetSysColor(COLOR_MENUTEXT)));
            base::SelectedObject withBrush(dc, brush.Get());
            base::SelectedObject withPen(dc, pen.Get());
            if (info.fType & MFT_RADIOCHECK) {
                // A filled circle about 7 design pixels across.
                Ellipse(dc, centre - Px(3), middle - Px(3), centre + Px(4), middle + Px(4));
            } else {
                // The three points of a tick, drawn with a pen 2 design pixels wide.
                POINT tick[] = {{centre - Px(4), middle}, {centre - Px(1), middle + Px(3)}, {centre + Px(4), middle - Px(3)}};
                Polyline(dc, tick, 3);
            }
        }
        std::wstring caption = item->text;
        std::wstring shortcut;
        size_t tab = caption.find(L'\t');
        if (tab != std::wstring::npos) {
            shortcut = caption.substr(tab + 1);
            caption.resize(tab);
        }
        SetTextColor(dc, text);
        // The caption is drawn on the left and the shortcut on the right of the same rectangle,
        // which runs from after the icon column to 8 pixels short of the right edge.
        RECT textRect{rect.left + Px(kIconColumn + 8), rect.top, rect.right - Px(8), rect.bottom};
        DrawTextW(dc, caption.c_str(), -1, &textRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_HIDEPREFIX);
        if (!shortcut.empty())
            DrawTextW(dc, shortcut.c_str(), -1, &textRect, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_HIDEPREFIX);
    }
    // The mode and font are restored, while the text and background colours set above stay on the
    // dc.
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
}

bool FlatMenu::HandleMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
        case WM_MEASUREITEM: {
            auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            // Measure requests for controls are left to the owner's other handling.
            if (measure->CtlType != ODT_MENU)
                return false;
            Measure(measure);
            result = TRUE;
            return true;
        }
        case WM_DRAWITEM: {
            auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            if (draw->CtlType != ODT_MENU)
                return false;
            Draw(draw);
            result = TRUE;
            return true;
        }
        case WM_MENUCHAR: {
            // Owner-drawn items have no mnemonics: a typed letter picks the first item it begins.
            auto menu = reinterpret_cast<HMENU>(lParam);
            // Both sides are lower-cased, so the match ignores case.
            wchar_t typed = static_cast<wchar_t>(std::towlower(LOWORD(wParam)));
            int count = GetMenuItemCount(menu);
            for (int i = 0; i < count; ++i) {
                MENUITEMINFOW info{};
                info.cbSize = sizeof(info);
                info.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_STATE;
                // Disabled items and items that are not owner-drawn are passed over.
                if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info) || !(info.fType & MFT_OWNERDRAW) ||
                    (info.fState & MFS_DISABLED))
                    continue;
                auto* item = reinterpret_cast<const Item*>(info.dwItemData);
                if (item && !item->separator && !item->text.empty() &&
                    static_cast<wchar_t>(std::towlower(item->text[0])) == typed) {
                    // MNC_EXECUTE with position i closes the menu and chooses that item, as its
                    // mnemonic would.
                    result = MAKELRESULT(i, MNC_EXECUTE);
                    return true;
                }
            }
            // With no match, the owner's default handling takes the key.
            return false;
        }
        default:
            return false;
    }
}

} // namespace ui
