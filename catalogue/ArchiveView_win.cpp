#include "catalogue/ArchiveView_win.h"
#include "ui/Dpi_win.h"
#include "ui/Window_win.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "core/FunzioniGenerali_win.h"

TListaUHA CurrentUHAList;
TArchiveRows ArchiveRows;
TFolderIndex ArchiveFolders;

namespace {

// The catalogue exists from the start, as the main window's creation would make it.
const bool catalogueMade = (CurrentUHAList.Init(), true);

// Where each extension sits in IconCache (which only grows, but a new main window starts it anew).
std::unordered_map<std::wstring, std::size_t> cacheIndex;

std::wstring UpperExtension(std::wstring_view extension) {
    std::wstring upper(extension);
    if (!upper.empty())
        CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    return upper;
}

void SyncCacheIndex() {
    if (cacheIndex.size() == IconCache.size())
        return;
    cacheIndex.clear();
    for (std::size_t i = 0; i < IconCache.size(); ++i)
        cacheIndex.emplace(IconCache[i].Extension, i);
}

std::wstring_view TypeNameOfFile(void*, std::wstring_view name) {
    return CachedFileInfo(name).TypeName;
}

void CopyText(LVITEMW& item, std::wstring_view text) {
    if (!item.pszText || item.cchTextMax <= 0)
        return;
    std::size_t length = text.size() < static_cast<std::size_t>(item.cchTextMax - 1)
                             ? text.size()
                             : static_cast<std::size_t>(item.cchTextMax - 1);
    text.copy(item.pszText, length);
    item.pszText[length] = L'\0';
}

void SetColumnCaption(HWND listView, int column, const wchar_t* caption) {
    LVCOLUMNW info{};
    info.mask = LVCF_TEXT;
    info.pszText = const_cast<wchar_t*>(caption);
    ListView_SetColumn(listView, column, &info);
}

// Name and the last column share what the three fixed ones leave, at least 180 each.
void FitFillingColumns(HWND listView) {
    RECT client{};
    GetClientRect(listView, &client);
    int fixed = ListView_GetColumnWidth(listView, 1) + ListView_GetColumnWidth(listView, 2) +
                ListView_GetColumnWidth(listView, 3);
    int rest = (client.right - client.left - fixed) / 2;
    int least = ui::ScaleFor(listView, 180);
    int width = rest > least ? rest : least;
    for (int c : {0, 4})
        if (ListView_GetColumnWidth(listView, c) != width)
            ListView_SetColumnWidth(listView, c, width);
}

constexpr UINT_PTR kFillingColumns = 0x4156;

LRESULT CALLBACK FillingColumnsSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    if (message == WM_SIZE && ArchiveRows.Count() > 0)
        base::Guarded([&] { FitFillingColumns(window); }, [] {});
    else if (message == WM_NCDESTROY)
        RemoveWindowSubclass(window, FillingColumnsSubclass, kFillingColumns);
    return result;
}

// Short date, then the time unless it is midnight; empty when the system cannot write the date.
std::wstring MomentText(const TListingDateTime& value) {
    SYSTEMTIME moment{};
    moment.wYear = static_cast<WORD>(value.Year);
    moment.wMonth = static_cast<WORD>(value.Month);
    moment.wDay = static_cast<WORD>(value.Day);
    moment.wHour = static_cast<WORD>(value.Hour);
    moment.wMinute = static_cast<WORD>(value.Minute);
    moment.wSecond = static_cast<WORD>(value.Second);
    wchar_t text[128];
    if (!GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &moment, nullptr, text, 128))
        return L"";
    std::wstring result = text;
    if (!value.Midnight() && GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &moment, nullptr, text, 128))
        result += std::wstring(L" ") + text;
    return result;
}

// Room a cell needs beside its text (the list's margins on both sides).
constexpr int kCellMargins = 16;
constexpr int kDateDesignWidth = 120;

// A column as wide as its design width at the list's scale, and as the widest of texts in the
// list's font (fonts do not grow exactly with the scale).
int ColumnWidth(HWND listView, int designWidth, const std::vector<std::wstring>& texts) {
    int width = ui::ScaleFor(listView, designWidth);
    for (const std::wstring& text : texts)
        width = std::max(width, ListView_GetStringWidth(listView, text.c_str()) + ui::ScaleFor(listView, kCellMargins));
    return width;
}

// The Date column also as wide as the widest date this system writes: every month (in a format
// that names it, names differ in width), before and after noon.
int DateColumnWidth(HWND listView) {
    std::vector<std::wstring> texts{L"Date"};
    TListingDateTime moment;
    moment.Year = 2008;
    moment.Day = 28;
    moment.Minute = 58;
    moment.Second = 58;
    for (moment.Month = 1; moment.Month <= 12; ++moment.Month)
        for (int hour : {10, 22}) {
            moment.Hour = hour;
            texts.push_back(MomentText(moment));
        }
    return ColumnWidth(listView, kDateDesignWidth, texts);
}

void SizeColumns(HWND listView) {
    const int fixed[] = {ColumnWidth(listView, 100, {L"Size (bytes)", L"4,294,967,295"}), DateColumnWidth(listView),
                         ColumnWidth(listView, 80, {L"DDDDDDDD"})};
    for (int c = 1; c <= 3; ++c)
        if (ListView_GetColumnWidth(listView, c) != fixed[c - 1])
            ListView_SetColumnWidth(listView, c, fixed[c - 1]);
    FitFillingColumns(listView);
    // The two filling columns follow the list's size from now on.
    SetWindowSubclass(listView, FillingColumnsSubclass, kFillingColumns, 0);
}

// Select All over this many rows or more keeps the selection in allRowsSelected: the list view
// sets a state row by row, about 0.7 s for a million rows under Wine.
constexpr std::size_t kOwnSelectionFrom = 20000;
// Every row counts as selected; the list view's own selection is empty meanwhile.
bool allRowsSelected = false;
// Set while we change the list view's selection ourselves: its notifications are not the user's.
bool changingSelection = false;

void RepaintRows(HWND listView) {
    InvalidateRect(listView, nullptr, FALSE);
}

// Empties the list view's selection without its walk over every row: the rows cut off by a
// smaller count lose their state at once. The focus, the selection mark and the rows in view stay.
void DropListSelection(HWND listView) {
    if (ListView_GetSelectedCount(listView) == 0)
        return;
    int count = ListView_GetItemCount(listView);
    int top = ListView_GetTopIndex(listView);
    int perPage = ListView_GetCountPerPage(listView);
    int focused = ListView_GetNextItem(listView, -1, LVNI_FOCUSED);
    int mark = ListView_GetSelectionMark(listView);
    changingSelection = true;
    ListView_SetItemCountEx(listView, 0, LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL);
    ListView_SetItemCountEx(listView, count, LVSICF_NOSCROLL);
    if (focused >= 0)
        ListView_SetItemState(listView, focused, LVIS_FOCUSED, LVIS_FOCUSED);
    ListView_SetSelectionMark(listView, mark);
    if (count > 0) {
        int last = top + (perPage > 0 ? perPage - 1 : 0);
        ListView_EnsureVisible(listView, last < count ? last : count - 1, FALSE);
        ListView_EnsureVisible(listView, top < count ? top : count - 1, FALSE);
    }
    changingSelection = false;
}

// The user changed the selection while every row counted as selected: a row toggled with Ctrl
// leaves all the others selected, in the list view's own state from now on (its walk, once);
// anything else replaced the selection, and the list view's state is it.
void HandSelectionBack(HWND listView, int toggledRow) {
    allRowsSelected = false;
    if (toggledRow >= 0) {
        changingSelection = true;
        ListView_SetItemState(listView, -1, LVIS_SELECTED, LVIS_SELECTED);
        ListView_SetItemState(listView, toggledRow, 0, LVIS_SELECTED);
        changingSelection = false;
    }
    RepaintRows(listView);
}

bool KeyDown(int key) {
    return (GetKeyState(key) & 0x8000) != 0;
}

// The list takes the new rows: nothing selected, nothing focused, the top in view.
void ShowRows(HWND listView) {
    allRowsSelected = false;
    ListView_DeleteAllItems(listView);
    ListView_SetItemCountEx(listView, static_cast<int>(ArchiveRows.Count()), LVSICF_NOSCROLL);
    if (ArchiveRows.Count() > 0)
        ListView_EnsureVisible(listView, 0, FALSE);
    InvalidateRect(listView, nullptr, TRUE);
}

// The list does not paint while its rows, columns and header change; once, after.
class TRedrawOff {
public:
    explicit TRedrawOff(HWND listView) : listView_(listView) { SendMessageW(listView_, WM_SETREDRAW, FALSE, 0); }
    ~TRedrawOff() {
        SendMessageW(listView_, WM_SETREDRAW, TRUE, 0);
        RedrawWindow(listView_, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
    }
    TRedrawOff(const TRedrawOff&) = delete;
    TRedrawOff& operator=(const TRedrawOff&) = delete;

private:
    HWND listView_;
};

void SortRows(HWND listView, const TSortStep& step) {
    bool flags[5] = {};
    flags[step.column] = step.reverse;
    ArchiveRows.Sort(CurrentUHAList, step.column, flags, TypeNameOfFile, nullptr);
    SetHeaderArrow(listView, step.column, step.arrow);
}

} // namespace

void IndexCatalogue(const TListaUHA& list) {
    ArchiveFolders.Build(list);
}

void ClearArchiveView(HWND listView) {
    ArchiveRows.Clear();
    ArchiveFolders.Clear();
    if (listView)
        ShowRows(listView);
}

void ResetCatalogue() {
    CurrentUHAList.Init();
    ClearArchiveView(nullptr);
    ResetArchiveViewState();
    cacheIndex.clear();
}

bool FindCachedFileInfo(const std::wstring& extension, TIconCacheEntry& info) {
    SyncCacheIndex();
    auto found = cacheIndex.find(UpperExtension(extension));
    if (found == cacheIndex.end())
        return false;
    info = IconCache[found->second];
    return true;
}

const TIconCacheEntry& CachedFileInfo(std::wstring_view name) {
    SyncCacheIndex();
    std::wstring_view extension = ExtensionOf(name);
    std::wstring upper = UpperExtension(extension);
    auto found = cacheIndex.find(upper);
    if (found != cacheIndex.end())
        return IconCache[found->second];
    SHFILEINFOW shell{};
    GetExtensionShellInfo(std::wstring(extension), shell);
    IconCache.push_back(TIconCacheEntry{upper, shell.iIcon, shell.szTypeName});
    cacheIndex.emplace(std::move(upper), IconCache.size() - 1);
    return IconCache.back();
}

const TIconCacheEntry& FolderShellInfo() {
    static const TIconCacheEntry folder = [] {
        SHFILEINFOW shell{};
        GetShellFileInfo(GetTempFolder(), false, false, shell);
        return TIconCacheEntry{L"", shell.iIcon, shell.szTypeName};
    }();
    return folder;
}

std::wstring ListingDateText(std::wstring_view date, std::wstring_view time) {
    std::wstring words = std::wstring(date) + L" " + std::wstring(time);
    TListingDateTime value;
    if (!ParseListingDateTime(words, value))
        return words;
    std::wstring text = MomentText(value);
    return text.empty() ? words : text;
}

void FillTreeView(const TListaUHA& list, const std::wstring& folder, HWND listView) {
    HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    TRedrawOff quiet(listView);
    SetColumnCaption(listView, 4, L"File Type");
    ArchiveRows.FillTree(list, ArchiveFolders, folder);
    // The shell is asked once per new extension, here rather than while painting.
    for (std::size_t i = 0; i < ArchiveRows.Count(); ++i)
        if (ArchiveRows.Row(i).kind == RowKind::File)
            CachedFileInfo(list.Name(ArchiveRows.Row(i).id));
    SortRows(listView, FillSortStep(0, SortColumn, SortReverse));
    SizeColumns(listView);
    ShowRows(listView);
    SetCursor(before);
}

void FillSimpleView(const TListaUHA& list, HWND listView) {
    HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    TRedrawOff quiet(listView);
    SetColumnCaption(listView, 4, L"Path");
    ArchiveRows.FillSimple(list);
    SortRows(listView, FillSortStep(4, SortColumn, SortReverse));
    SizeColumns(listView);
    ShowRows(listView);
    SetCursor(before);
}

void ShowItemCount(const ui::StatusBar& statusBar, long long count) {
    statusBar.SetPanelText(1, ItemCountText(count));
}

void SortArchiveList(HWND listView, int column) {
    if (column < 0 || column > 4)
        return;
    TRedrawOff quiet(listView);
    SortRows(listView, ColumnClickStep(column, SortColumn, SortReverse));
}

// Set on the header itself: not every list view passes a column's image format on to it.
void SetHeaderArrow(HWND listView, int column, HeaderArrow arrow) {
    HWND header = ListView_GetHeader(listView);
    if (!header)
        return;
    Header_SetImageList(header, ListView_GetImageList(listView, LVSIL_SMALL));
    for (int c = 0; c < 5; ++c) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        if (!Header_GetItem(header, c, &item))
            continue;
        item.mask = HDI_FORMAT | HDI_IMAGE;
        item.fmt &= ~(HDF_IMAGE | HDF_BITMAP_ON_RIGHT);
        item.iImage = I_IMAGENONE;
        if (c == column && arrow != HeaderArrow::None) {
            item.fmt |= HDF_IMAGE;
            item.iImage = arrow == HeaderArrow::Up ? ArrowUpImage : ArrowDownImage;
        }
        Header_SetItem(header, c, &item);
    }
}

int HeaderImage(HWND listView, int column) {
    HDITEMW item{};
    item.mask = HDI_FORMAT | HDI_IMAGE;
    if (!Header_GetItem(ListView_GetHeader(listView), column, &item) || !(item.fmt & HDF_IMAGE))
        return -1;
    return item.iImage;
}

void SelectAllArchiveRows(HWND listView) {
    if (ArchiveRows.Count() < kOwnSelectionFrom) {
        allRowsSelected = false;
        changingSelection = true;
        ListView_SetItemState(listView, -1, LVIS_SELECTED, LVIS_SELECTED);
        changingSelection = false;
    } else {
        DropListSelection(listView);
        allRowsSelected = true;
    }
    RepaintRows(listView);
}

void DeselectAllArchiveRows(HWND listView) {
    allRowsSelected = false;
    if (ArchiveRows.Count() < kOwnSelectionFrom) {
        changingSelection = true;
        ListView_SetItemState(listView, -1, 0, LVIS_SELECTED);
        changingSelection = false;
    } else {
        DropListSelection(listView);
    }
    RepaintRows(listView);
}

std::vector<std::size_t> SelectedArchiveRows(HWND listView) {
    std::vector<std::size_t> rows;
    if (allRowsSelected) {
        rows.resize(ArchiveRows.Count());
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i] = i;
        return rows;
    }
    for (int i = ListView_GetNextItem(listView, -1, LVNI_SELECTED); i >= 0;
         i = ListView_GetNextItem(listView, i, LVNI_SELECTED))
        rows.push_back(static_cast<std::size_t>(i));
    return rows;
}

std::size_t SelectedArchiveRowCount(HWND listView) {
    return allRowsSelected ? ArchiveRows.Count() : ListView_GetSelectedCount(listView);
}

int FirstSelectedArchiveRow(HWND listView) {
    if (allRowsSelected)
        return ArchiveRows.Count() > 0 ? 0 : -1;
    return ListView_GetNextItem(listView, -1, LVNI_SELECTED);
}

bool ArchiveListNotify(HWND listView, NMHDR* header, LRESULT& result) {
    if (header->hwndFrom != listView)
        return false;
    if (allRowsSelected && !changingSelection) {
        if (header->code == NM_CUSTOMDRAW) {
            auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
            if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
                result = CDRF_NOTIFYITEMDRAW;
                return true;
            }
            if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
                draw->nmcd.uItemState |= CDIS_SELECTED;
                draw->clrText = GetSysColor(COLOR_HIGHLIGHTTEXT);
                draw->clrTextBk = GetSysColor(COLOR_HIGHLIGHT);
                result = CDRF_NEWFONT;
                return true;
            }
        } else if (header->code == LVN_ITEMCHANGED) {
            const auto* change = reinterpret_cast<NMLISTVIEW*>(header);
            if ((change->uChanged & LVIF_STATE) && ((change->uNewState ^ change->uOldState) & LVIS_SELECTED))
                HandSelectionBack(listView, KeyDown(VK_CONTROL) && change->iItem >= 0 ? change->iItem : -1);
        } else if (header->code == LVN_ODSTATECHANGED) {
            HandSelectionBack(listView, -1);
        } else if (header->code == NM_CLICK && !KeyDown(VK_CONTROL) && !KeyDown(VK_SHIFT)) {
            // A click on a row the list view already held selected changes nothing it reports.
            HandSelectionBack(listView, -1);
        }
    }
    if (header->code == LVN_GETDISPINFOW) {
        LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(header)->item;
        if (item.iItem < 0 || static_cast<std::size_t>(item.iItem) >= ArchiveRows.Count())
            return true;
        auto index = static_cast<std::size_t>(item.iItem);
        const TViewRow& row = ArchiveRows.Row(index);
        const TListaUHA& list = CurrentUHAList;
        bool file = row.kind == RowKind::File;
        if (item.mask & LVIF_TEXT) {
            std::wstring date;
            std::wstring_view text;
            switch (item.iSubItem) {
                case 0:
                    text = ArchiveRows.Caption(list, index);
                    break;
                case 1:
                    text = file ? list.SizeText(row.id) : std::wstring_view();
                    break;
                case 2:
                    if (file)
                        text = date = ListingDateText(list.Date(row.id), list.Time(row.id));
                    break;
                case 3:
                    text = file ? list.CRC(row.id) : std::wstring_view();
                    break;
                case 4:
                    if (ArchiveRows.Simple())
                        text = file ? list.Path(row.id) : std::wstring_view();
                    else if (file)
                        text = CachedFileInfo(list.Name(row.id)).TypeName;
                    else if (row.kind == RowKind::Folder)
                        text = FolderShellInfo().TypeName;
                    break;
                default:
                    break;
            }
            CopyText(item, text);
        }
        if ((item.mask & LVIF_IMAGE) && item.iSubItem == 0)
            item.iImage = file ? CachedFileInfo(list.Name(row.id)).IconIndex : FolderShellInfo().IconIndex;
        result = 0;
        return true;
    }
    if (header->code == LVN_ODFINDITEMW) {
        // Typing a name's first letters: the next row whose caption begins with them.
        const LVFINDINFOW& find = reinterpret_cast<NMLVFINDITEMW*>(header)->lvfi;
        result = -1;
        std::size_t count = ArchiveRows.Count();
        if (!(find.flags & (LVFI_STRING | LVFI_PARTIAL)) || !find.psz || count == 0)
            return true;
        std::wstring_view typed(find.psz);
        int start = reinterpret_cast<NMLVFINDITEMW*>(header)->iStart;
        std::size_t first = start >= 0 && static_cast<std::size_t>(start) < count ? static_cast<std::size_t>(start) : 0;
        for (std::size_t n = 0; n < count; ++n) {
            std::size_t i = (first + n) % count;
            if (n > 0 && i == 0 && !(find.flags & LVFI_WRAP))
                break;
            std::wstring_view caption = ArchiveRows.Caption(CurrentUHAList, i);
            bool match = (find.flags & LVFI_PARTIAL) ? caption.size() >= typed.size() &&
                                                           CompareTextAZ(caption.substr(0, typed.size()), typed) == 0
                                                     : CompareTextAZ(caption, typed) == 0;
            if (match) {
                result = static_cast<LRESULT>(i);
                break;
            }
        }
        return true;
    }
    if (header->code == LVN_COLUMNCLICK) {
        SortArchiveList(listView, reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
        result = 0;
        return true;
    }
    return false;
}
