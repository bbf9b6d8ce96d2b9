// Dravik's Explorer menu: extract commands for one archive, add commands for anything else;
// each command starts Dravik with a file and a switch.
#include <windows.h>

#include <cstring>
#include <cwchar>

#include "base/CodePage_win.h"
#include "base/TempFileName_win.h"
#include "shellext/CustomContextMenu_win.h"
#include "shellext/DravextMain.h"
#include "base/Scoped_win.h"
#include "base/Win32_win.h"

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

// "Lingua" of one root's settings key; empty when the key or the value is missing.
std::wstring ReadLinguaFrom(HKEY root) {
    base::ScopedKey key;
    if (RegOpenKeyExW(root, L"Software\\Dravik", 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS)
        return {};
    std::wstring value;
    DWORD bytes = 0;
    if (RegGetValueW(key.Get(), nullptr, L"Lingua", RRF_RT_REG_SZ, nullptr, nullptr, &bytes) == ERROR_SUCCESS &&
        bytes >= sizeof(wchar_t)) {
        value.resize(bytes / sizeof(wchar_t));
        if (RegGetValueW(key.Get(), nullptr, L"Lingua", RRF_RT_REG_SZ, nullptr, value.data(), &bytes) ==
            ERROR_SUCCESS)
            value.resize(wcsnlen(value.c_str(), value.size()));
        else
            value.clear();
    }
    return value;
}

// A per-user install writes the user's own key; a per-machine one the machine's.
std::wstring ReadLingua() {
    std::wstring value = ReadLinguaFrom(HKEY_CURRENT_USER);
    return value.empty() ? ReadLinguaFrom(HKEY_LOCAL_MACHINE) : value;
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
    return FromSystemCodePage(std::string_view(bytes, static_cast<std::size_t>(size)));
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
    base::ScreenDC screen;
    return CreateDIBitmap(screen.Get(), &info->bmiHeader, CBM_INIT, bytes + fileHeader.bfOffBits, info,
                          DIB_RGB_COLORS);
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

bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
    base::ScopedHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    DWORD written = 0;
    return WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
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
    base::ScopedHandle child(process.hProcess), childThread(process.hThread);
    return true;
}

class TMyContextMenu : public TCustomContextMenu {
protected:
    UINT BuildMenu(HMENU menu, UINT index, UINT first, UINT last) override;
    std::string GetHelpText(UINT) override { return kShellText; }
    std::string GetVerb(UINT) override { return kShellText; }
    void ExecuteCommand(UINT offset, HWND owner, bool quiet) override;

private:
    void DecideMenu();

    // Kept per menu, so menus built at the same time on other threads don't mix.
    bool decided_ = false;
    TMenuMode MenuMode = TMenuMode::Add;
    std::wstring ProposedArchiveName;
    std::wstring menuArgument_;
};

void TMyContextMenu::DecideMenu() {
    bool firstIsFolder = !FileNames.empty() && base::IsFolder(FileNames[0]);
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

// A name that no form of the selection list can carry (an unpaired surrogate, which no UTF-8
// holds) would name another file: the command stops and says which names they were.
void TellNamesNotCarried(HWND owner, bool quiet, const std::vector<std::wstring>& names) {
    if (quiet)
        return;
    std::wstring text = L"These names cannot be passed to Dravik, because no text encoding can hold them:";
    for (const std::wstring& name : names)
        text += L"\n" + name;
    MessageBoxW(owner, text.c_str(), L"Dravik", MB_OK | MB_ICONERROR);
}

void TMyContextMenu::ExecuteCommand(UINT offset, HWND owner, bool quiet) {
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
    base::ListFileBytes list =
        SelectionListFile(FileNames, ProposedArchiveName,
                          [](std::wstring_view text, std::string& bytes) { return ToSystemCodePage(text, bytes); });
    if (!list.notCarried.empty()) {
        std::vector<std::wstring> names;
        for (std::size_t index : list.notCarried)
            names.push_back(index < FileNames.size() ? FileNames[index] : ProposedArchiveName);
        TellNamesNotCarried(owner, quiet, names);
        return;
    }
    std::wstring listFile = NewTempFileName();
    if (listFile.empty())
        return;
    // Nobody else will ever read a list that Dravik was not started with.
    if (!WriteWholeFile(listFile, list.bytes) || !StartDravik(program, listFile, commandSwitch))
        DeleteFileW(listFile.c_str());
}

TCustomContextMenu* NewMyContextMenu() {
    return new TMyContextMenu;
}

const bool factoryCreated = (CreateContextMenuFactory(NewMyContextMenu, CLSID_DravikShell, L"DravikShell"), true);
} // namespace

} // namespace dravext
