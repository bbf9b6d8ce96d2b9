// Dravik's Explorer menu: extract commands for one archive, add commands for anything else;
// each command starts Dravik with a file and a switch.
#include <windows.h>

#include <cstring>
#include <cwchar>

#include "core/TempFileName_win.h"
#include "shellext/CustomContextMenu_win.h"
#include "shellext/DravextMain.h"

namespace dravext {

// {F9A13ECA-6782-45F1-B89E-3BEB2DC2EFED}: the DravikShell class, also named by the installation.
const CLSID CLSID_DravikShell = {0xf9a13eca, 0x6782, 0x45f1, {0xb8, 0x9e, 0x3b, 0xeb, 0x2d, 0xc2, 0xef, 0xed}};

namespace {
const char kShellText[] = "Dravik Shell Extensions";

// Explorer builds menus on several threads: the texts and the picture are shared under a lock.
SRWLOCK sharedLock = SRWLOCK_INIT;

TMenuTexts& MenuTexts() {
    static TMenuTexts texts = BuiltInMenuTexts();
    return texts;
}

std::wstring ReadLingua() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Dravik", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return {};
    std::wstring value;
    DWORD bytes = 0;
    if (RegGetValueW(key, nullptr, L"Lingua", RRF_RT_REG_SZ, nullptr, nullptr, &bytes) == ERROR_SUCCESS &&
        bytes >= sizeof(wchar_t)) {
        value.resize(bytes / sizeof(wchar_t));
        if (RegGetValueW(key, nullptr, L"Lingua", RRF_RT_REG_SZ, nullptr, value.data(), &bytes) == ERROR_SUCCESS)
            value.resize(wcsnlen(value.c_str(), value.size()));
        else
            value.clear();
    }
    RegCloseKey(key);
    return value;
}

// The language resource named by "Lingua", as text; empty when there is none.
std::wstring LanguageResourceText() {
    std::wstring name = ReadLingua();
    if (name.empty())
        return {};
    CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
    HRSRC found = FindResourceW(DllInstance(), name.c_str(), L"STRINGLIST");
    HGLOBAL loaded = found ? LoadResource(DllInstance(), found) : nullptr;
    const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    int size = found ? static_cast<int>(SizeofResource(DllInstance(), found)) : 0;
    if (!bytes || size <= 0)
        return {};
    int length = MultiByteToWideChar(CP_ACP, 0, bytes, size, nullptr, 0);
    std::wstring text(static_cast<size_t>(length), L'\0');
    if (length <= 0 || MultiByteToWideChar(CP_ACP, 0, bytes, size, text.data(), length) != length)
        return {};
    return text;
}

// The texts in force after applying the configured language, if it loads.
TMenuTexts CurrentMenuTexts() {
    std::wstring resourceText = LanguageResourceText();
    AcquireSRWLockExclusive(&sharedLock);
    TMenuTexts texts;
    try {
        if (!resourceText.empty())
            ApplyLanguageText(resourceText, MenuTexts());
        texts = MenuTexts();
    } catch (...) {
        ReleaseSRWLockExclusive(&sharedLock);
        throw;
    }
    ReleaseSRWLockExclusive(&sharedLock);
    return texts;
}

// The "UHA" picture (a whole .bmp file in a "BMP" resource), made once per process and kept
// while the DLL can show menus.
HBITMAP LoadMenuBitmap() {
    HRSRC found = FindResourceW(DllInstance(), L"UHA", L"BMP");
    HGLOBAL loaded = found ? LoadResource(DllInstance(), found) : nullptr;
    const BYTE* bytes = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    DWORD size = found ? SizeofResource(DllInstance(), found) : 0;
    if (!bytes || size < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER))
        return nullptr;
    BITMAPFILEHEADER fileHeader;
    memcpy(&fileHeader, bytes, sizeof(fileHeader));
    if (fileHeader.bfType != 0x4D42 || fileHeader.bfOffBits >= size)
        return nullptr;
    auto* info = reinterpret_cast<const BITMAPINFO*>(bytes + sizeof(BITMAPFILEHEADER));
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap =
        CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, bytes + fileHeader.bfOffBits, info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

HBITMAP MenuBitmap() {
    static HBITMAP bitmap = nullptr;
    static bool loaded = false;
    AcquireSRWLockExclusive(&sharedLock);
    if (!loaded) {
        bitmap = LoadMenuBitmap();
        loaded = true;
    }
    HBITMAP result = bitmap;
    ReleaseSRWLockExclusive(&sharedLock);
    return result;
}

bool IsFolder(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Dravik's path from HKEY_CLASSES_ROOT "Dravik\DefaultIcon"; empty when it is not there.
std::wstring DravikProgramPath() {
    DWORD bytes = 0;
    // Takes REG_EXPAND_SZ too, expanded.
    const DWORD types = RRF_RT_REG_SZ;
    if (RegGetValueW(HKEY_CLASSES_ROOT, L"Dravik\\DefaultIcon", nullptr, types, nullptr, nullptr, &bytes) !=
            ERROR_SUCCESS ||
        bytes < sizeof(wchar_t))
        return {};
    std::wstring value(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CLASSES_ROOT, L"Dravik\\DefaultIcon", nullptr, types, nullptr, value.data(), &bytes) !=
        ERROR_SUCCESS)
        return {};
    value.resize(wcsnlen(value.c_str(), value.size()));
    return ProgramPathFromIconEntry(value);
}

// The path in the system code page, or false when the code page cannot hold it: a name
// changed on the way would be a different file.
bool ToCodePage(const std::wstring& text, std::string& converted) {
    converted.clear();
    if (text.empty())
        return true;
    int size = static_cast<int>(text.size());
    int length = WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return false;
    converted.resize(static_cast<size_t>(length));
    WideCharToMultiByte(CP_ACP, 0, text.data(), size, converted.data(), length, nullptr, nullptr);
    std::wstring back(static_cast<size_t>(text.size()), L'\0');
    int backLength = MultiByteToWideChar(CP_ACP, 0, converted.data(), length, back.data(), size);
    return backLength == size && back == text;
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ok = CloseHandle(file) && ok;
    return ok && written == bytes.size();
}

bool StartDravik(const std::wstring& program, const std::wstring& file, const wchar_t* commandSwitch) {
    std::wstring commandLine = BuildCommandLine(program, file, commandSwitch);
    if (commandLine.empty())
        return false;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

class TMyContextMenu : public TCustomContextMenu {
protected:
    UINT BuildMenu(HMENU menu, UINT index, UINT first, UINT last) override;
    std::string GetHelpText(UINT) override { return kShellText; }
    std::string GetVerb(UINT) override { return kShellText; }
    void ExecuteCommand(UINT offset) override;

private:
    void DecideMenu();

    // Kept per menu, so menus built at the same time on other threads don't mix.
    bool decided_ = false;
    TMenuMode MenuMode = TMenuMode::Add;
    std::wstring ProposedArchiveName;
    std::wstring menuArgument_;
};

void TMyContextMenu::DecideMenu() {
    bool firstIsFolder = !FileNames.empty() && IsFolder(FileNames[0]);
    MenuMode = MenuModeFor(FileNames, firstIsFolder);
    if (MenuMode == TMenuMode::Extract) {
        menuArgument_ = ArchiveBaseName(FileNames[0]);
    } else {
        ProposedArchiveName = dravext::ProposedArchiveName(FileNames, firstIsFolder);
        menuArgument_ = ProposedArchiveName;
    }
    decided_ = true;
}

UINT TMyContextMenu::BuildMenu(HMENU menu, UINT index, UINT first, UINT last) {
    if (FileNames.empty() || !IsMenu(menu))
        return 0;
    TMenuTexts texts = CurrentMenuTexts();
    HBITMAP picture = MenuBitmap();
    DecideMenu();
    std::vector<TMenuItem> items = MenuItems(MenuMode, texts, menuArgument_);
    // Identifiers past the shell's range would belong to someone else's items.
    if (last < first || last - first < items.back().offset)
        return 0;
    int count = GetMenuItemCount(menu);
    if (count >= 0 && index > static_cast<UINT>(count))
        index = static_cast<UINT>(count);
    UINT position = index;
    for (TMenuItem& item : items) {
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_ID | MIIM_FTYPE | (item.separator ? 0 : MIIM_STRING);
        info.fType = item.separator ? MFT_SEPARATOR : MFT_STRING;
        info.wID = first + item.offset;
        info.dwTypeData = item.separator ? nullptr : item.text.data();
        if (!InsertMenuItemW(menu, position, TRUE, &info)) {
            while (position-- > index)
                DeleteMenu(menu, index, MF_BYPOSITION);
            return 0;
        }
        if (!item.separator && picture)
            SetMenuItemBitmaps(menu, position, MF_BYPOSITION, picture, picture);
        ++position;
    }
    return first + items.back().offset;
}

void TMyContextMenu::ExecuteCommand(UINT offset) {
    if (FileNames.empty())
        return;
    if (!decided_)
        DecideMenu();
    const wchar_t* commandSwitch = CommandSwitch(MenuMode, offset);
    if (!commandSwitch)
        return;
    std::wstring program = DravikProgramPath();
    if (MenuMode == TMenuMode::Extract) {
        StartDravik(program, FileNames[0], commandSwitch);
        return;
    }
    // Dravik reads the list in the system code page.
    std::vector<std::string> items(FileNames.size());
    std::string archiveName;
    for (std::size_t i = 0; i < FileNames.size(); ++i)
        if (!ToCodePage(FileNames[i], items[i]))
            return;
    if (!ToCodePage(ProposedArchiveName, archiveName))
        return;
    std::wstring listFile = NewTempFileName();
    if (listFile.empty())
        return;
    // Nobody else will ever read a list that Dravik was not started with.
    if (!WriteWholeFile(listFile, SelectionListBytes(items, archiveName)) ||
        !StartDravik(program, listFile, commandSwitch))
        DeleteFileW(listFile.c_str());
}

TCustomContextMenu* NewMyContextMenu() {
    return new TMyContextMenu;
}

const bool factoryCreated = (CreateContextMenuFactory(NewMyContextMenu, CLSID_DravikShell, L"DravikShell"), true);
} // namespace

} // namespace dravext
