/*
 * Keeps the settings as registry values, reading the user's key first and the machine key second,
 * and drives the main window through TSettingsWindow. LoadInOrder applies values in a fixed order
 * and throws ConversionError at the first one that does not convert; LoadSettings catches it and
 * shows the message. The recent list is RecentCount plus the values Recent1 to Recent4. The saved
 * options line is stored in clear without its password switch, while the password goes to a
 * separate binary value sealed with DPAPI for the current user.
 */
#include "core/Settings_win.h"

#include <windows.h>

#include <wincrypt.h>

#include <stdexcept>
#include <vector>

#include "core/DatiComuni.h"
#include "core/FunzioniGenerali_win.h"
#include "base/Scoped_win.h"

namespace {

constexpr wchar_t kSettingsKey[] = L"Software\\Dravik";
constexpr wchar_t kPasswordValue[] = L"CommandLinePassword";
// The value names, each written once for loading and saving alike.
constexpr wchar_t kListViewStyleValue[] = L"ListViewStyle";
constexpr wchar_t kHeightValue[] = L"MainFormHeight";
constexpr wchar_t kWidthValue[] = L"MainFormWidth";
constexpr wchar_t kTopValue[] = L"MainFormTop";
constexpr wchar_t kLeftValue[] = L"MainFormLeft";
constexpr wchar_t kMaximizedValue[] = L"MainFormaMax";
constexpr wchar_t kRecentCountValue[] = L"NumberFilesUHA";
constexpr wchar_t kCommandLineValue[] = L"CommandLine";
constexpr int kRecentSlots = 4;

// A conversion failure while loading; its text is what the error box shows.
struct ConversionError {
    std::wstring message;
};

// The user's key, made when missing (as every access may create it).
bool OpenUserKey(REGSAM access, base::ScopedKey& key) {
    // RegCreateKeyExW opens the key or creates it, so even ReadSetting creates the user's key.
    return RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                           key.Put(), nullptr) == ERROR_SUCCESS;
}

// The text of a string value; nothing when the value is missing or holds no text.
std::optional<std::wstring> QueryText(HKEY key, const std::wstring& name) {
    DWORD type = 0;
    DWORD size = 0;
    // The first call asks only for the type and size.
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return std::nullopt;
    for (;;) {
        // The buffer is one character larger than reported and zero-filled. When the value grew
        // between calls, ERROR_MORE_DATA brings a retry with the new size.
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
        DWORD got = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        LONG status = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &got);
        if (status == ERROR_MORE_DATA) {
            size = got;
            continue;
        }
        if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
            return std::nullopt;
        // The stored text need not end with a zero.
        std::wstring text(buffer.data(), got / sizeof(wchar_t));
        // The text is cut at its first zero, whether that is the stored terminator or an embedded
        // one.
        size_t end = text.find(L'\0');
        if (end != std::wstring::npos)
            text.resize(end);
        return text;
    }
}

std::wstring RecentName(int slot) {
    return L"Recent" + std::to_wstring(slot);
}

// Reads one value for loading; nothing when it is missing or empty.
std::optional<std::wstring> Present(const std::wstring& name) {
    // A missing value and an empty one look alike here, so neither changes the window.
    std::wstring text = ReadSetting(name);
    if (text.empty())
        return std::nullopt;
    return text;
}

std::int32_t NumberOf(const std::wstring& text) {
    auto number = ParseSettingNumber(text);
    // Throwing ends LoadInOrder at once. Values already applied stay: a bad width leaves the
    // height set, but top, left, maximised state and recent items are not loaded.
    if (!number)
        throw ConversionError{NotANumberMessage(text)};
    return *number;
}

void LoadInOrder(TSettingsWindow& window) {
    // Any text other than "Simple", a missing value included, gives the detailed view.
    SimpleView = ReadSetting(kListViewStyleValue) == L"Simple";
    if (auto text = Present(kHeightValue))
        window.SetHeight(NumberOf(*text));
    if (auto text = Present(kWidthValue))
        window.SetWidth(NumberOf(*text));
    if (auto text = Present(kTopValue))
        window.SetTop(NumberOf(*text));
    if (auto text = Present(kLeftValue))
        window.SetLeft(NumberOf(*text));
    if (auto text = Present(kMaximizedValue)) {
        auto maximised = ParseSettingTruth(*text);
        if (!maximised)
            throw ConversionError{NotATruthMessage(*text)};
        if (*maximised)
            window.SetMaximized();
    }
    RecentCount = 0;
    if (auto text = Present(kRecentCountValue))
        RecentCount = static_cast<std::uint8_t>(NumberOf(*text)); // held in one byte
    // The loop is also bounded by kRecentSlots, so at most four items are ever shown.
    for (int slot = 1; slot <= RecentCount && slot <= kRecentSlots; ++slot)
        window.ShowRecentItem(slot, RecentCaption(slot, ReadSetting(RecentName(slot))));
}

// The saved password's own value: a DPAPI blob of the user, kept under the user's key only.
void WriteProtectedPassword(const std::wstring& password) {
    base::ScopedKey key;
    if (!OpenUserKey(KEY_SET_VALUE, key))
        return;
    // An empty password removes the stored one instead of sealing nothing.
    if (password.empty()) {
        RegDeleteValueW(key.Get(), kPasswordValue);
        return;
    }
    DATA_BLOB plain{static_cast<DWORD>(password.size() * sizeof(wchar_t)),
                    reinterpret_cast<BYTE*>(const_cast<wchar_t*>(password.data()))};
    DATA_BLOB sealed{};
    if (!CryptProtectData(&plain, L"Dravik", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &sealed)) {
        // Never fall back to the clear text: without protection the password is not kept.
        RegDeleteValueW(key.Get(), kPasswordValue);
        return;
    }
    // sealedOwner holds the blob CryptProtectData allocated until the function returns. Its bytes
    // are zeroed after the write.
    base::ScopedLocalMemory<BYTE*> sealedOwner(sealed.pbData);
    RegSetValueExW(key.Get(), kPasswordValue, 0, REG_BINARY, sealed.pbData, sealed.cbData);
    SecureZeroMemory(sealed.pbData, sealed.cbData);
}

std::wstring ReadProtectedPassword() {
    base::ScopedKey key;
    // RegOpenKeyExW does not create the key, so asking for a password never makes it. A missing
    // value, a wrong type or a zero size all give an empty password.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS)
        return L"";
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key.Get(), kPasswordValue, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_BINARY || size == 0)
        return L"";
    std::vector<BYTE> blob(size);
    if (RegQueryValueExW(key.Get(), kPasswordValue, nullptr, &type, blob.data(), &size) != ERROR_SUCCESS)
        return L"";
    DATA_BLOB sealed{size, blob.data()};
    DATA_BLOB plain{};
    if (!CryptUnprotectData(&sealed, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &plain))
        return L"";
    base::ScopedLocalMemory<BYTE*> plainOwner(plain.pbData);
    std::wstring password;
    try {
        // The decrypted bytes are zeroed on both exits, including when assign throws.
        password.assign(reinterpret_cast<const wchar_t*>(plain.pbData), plain.cbData / sizeof(wchar_t));
    } catch (...) {
        SecureZeroMemory(plain.pbData, plain.cbData);
        throw;
    }
    SecureZeroMemory(plain.pbData, plain.cbData);
    return password;
}

} // namespace

std::wstring ReadSetting(const std::wstring& name) {
    {
        base::ScopedKey user;
        if (OpenUserKey(KEY_QUERY_VALUE, user)) {
            if (auto text = QueryText(user.Get(), name))
                return *text;
        }
    }
    // Values an installation wrote for every user count where the user has none.
    base::ScopedKey machine;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_QUERY_VALUE, machine.Put()) != ERROR_SUCCESS)
        return L"";
    return QueryText(machine.Get(), name).value_or(L"");
}

bool WriteSetting(const std::wstring& name, const std::wstring& text) {
    base::ScopedKey key;
    if (!OpenUserKey(KEY_SET_VALUE, key))
        return false;
    // The size counts the terminating zero.
    return RegSetValueExW(key.Get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

void LoadSettings(TSettingsWindow& window) {
    // Only ConversionError is caught; any other exception passes on to the caller.
    try {
        LoadInOrder(window);
    } catch (const ConversionError& error) {
        ShowApplicationError(error.message);
    }
}

void SaveSettings(TSettingsWindow& window) {
    WriteSetting(kListViewStyleValue, SimpleView ? L"Simple" : L"Details");
    // When maximised, only the flag is written, so the bounds from an earlier close stay for the
    // next restore.
    if (window.Maximized()) {
        // The size and position of an earlier close stay for the next restore.
        WriteSetting(kMaximizedValue, L"-1");
        return;
    }
    WriteSetting(kWidthValue, std::to_wstring(window.Width()));
    WriteSetting(kHeightValue, std::to_wstring(window.Height()));
    WriteSetting(kTopValue, std::to_wstring(window.Top()));
    WriteSetting(kLeftValue, std::to_wstring(window.Left()));
    WriteSetting(kMaximizedValue, L"0");
}

void AddRecentArchive(TSettingsWindow& window, const std::wstring& path) {
    // Until all four are used, the path goes to the next free slot and RecentCount grows.
    if (RecentCount < kRecentSlots) {
        ++RecentCount;
        WriteSetting(kRecentCountValue, std::to_wstring(RecentCount));
        WriteSetting(RecentName(RecentCount), path);
        window.ShowRecentItem(RecentCount, RecentCaption(RecentCount, path));
        return;
    }
    // Full: the oldest entry drops out of slot 1 and the new one goes to the bottom.
    for (int slot = 1; slot < kRecentSlots; ++slot)
        WriteSetting(RecentName(slot), ReadSetting(RecentName(slot + 1)));
    WriteSetting(RecentName(kRecentSlots), path);
    for (int slot = 1; slot <= kRecentSlots; ++slot)
        window.ShowRecentItem(slot, RecentCaption(slot, ReadSetting(RecentName(slot))));
}

bool IsRecentArchive(const std::wstring& path) {
    // The comparison is exact and ordinal, so paths that differ only in case count as different.
    for (int slot = 1; slot <= kRecentSlots; ++slot)
        if (ReadSetting(RecentName(slot)) == path)
            return true;
    return false;
}

void N11Click(TSettingsWindow& window, int slot) {
    // A slot outside 1 to 4 is ignored.
    if (slot < 1 || slot > kRecentSlots)
        return;
    // Any open archive is closed first. The path is read at click time, so it reflects any
    // shifting since the menu was built.
    if (!CurrentOpenUHAFile.empty())
        window.ToolButton5Click();
    window.OpenFileUHA(ReadSetting(RecentName(slot)));
}

void CleanRecentList1Click(TSettingsWindow& window) {
    // The menu items, RecentCount and all four slot values are cleared together, so they agree
    // again.
    window.HideRecentItems();
    WriteSetting(kRecentCountValue, L"0");
    for (int slot = 1; slot <= kRecentSlots; ++slot)
        WriteSetting(RecentName(slot), L"");
    RecentCount = 0;
}

void SaveDefaultCommandLine(const SavedCommandLine& saved) {
    // Belt and braces: a line that still holds a password switch loses it here.
    WriteSetting(kCommandLineValue, WithoutPasswordSwitch(saved.commandLine));
    WriteProtectedPassword(saved.password);
}

SavedCommandLine LoadDefaultCommandLine() {
    SavedCommandLine saved;
    saved.commandLine = ReadSetting(kCommandLineValue);
    // The password is read only when an options line is saved, so a stored password with no line
    // is not loaded.
    if (!saved.commandLine.empty())
        saved.password = ReadProtectedPassword();
    return saved;
}
