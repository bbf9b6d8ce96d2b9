// The settings store and the recent list against the test prefix's real registry, with a fake
// main window.
#include <gtest/gtest.h>

#include <windows.h>

#include "core/DatiComuni.h"
#include "core/Settings_win.h"
#include "jobs/ComprimiRules.h"
#include "wine/support/DravikFormTest.h"
#include "wine/support/ScriptedModals.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace {

// The same path is read and cleaned under both the user's and the machine's root.
constexpr wchar_t kKey[] = L"Software\\Dravik";
// Scrub deletes only these names, so any other value a test wrote would survive between tests.
const wchar_t* const kValues[] = {
    L"ListViewStyle",      L"MainFormHeight", L"MainFormWidth", L"MainFormTop", L"MainFormLeft", L"MainFormaMax",
    L"NumberFilesUHA",     L"Recent1",        L"Recent2",       L"Recent3",     L"Recent4",      L"CommandLine",
    L"CommandLinePassword"};

struct FakeWindow : TSettingsWindow {
    // Starting values the settings code can't produce by chance, so tests can tell what loading
    // set from what it left alone.
    int left = 111, top = 222, width = 800, height = 576;
    bool maximized = false;
    // Indexed by menu slot. VisibleCaptions reads slots 1 to 4, and at() throws for a slot past 4.
    std::array<std::wstring, 5> captions;
    std::array<bool, 5> visible{};
    std::vector<std::wstring> calls;

    int Left() const override { return left; }
    int Top() const override { return top; }
    int Width() const override { return width; }
    int Height() const override { return height; }
    bool Maximized() const override { return maximized; }
    void SetLeft(int value) override { left = value; }
    void SetTop(int value) override { top = value; }
    void SetWidth(int value) override { width = value; }
    void SetHeight(int value) override { height = value; }
    void SetMaximized() override { maximized = true; }
    void ShowRecentItem(int slot, const std::wstring& caption) override {
        captions.at(slot) = caption;
        visible.at(slot) = true;
    }
    void HideRecentItems() override { visible = {}; }
    // Records the close and empties the open-archive path, as a real close would.
    void ToolButton5Click() override {
        calls.push_back(L"close");
        CurrentOpenUHAFile.clear();
    }
    void OpenFileUHA(const std::wstring& path) override { calls.push_back(L"open " + path); }

    // Captions of the shown slots in slot order, so a hidden slot drops out without leaving a gap.
    std::vector<std::wstring> VisibleCaptions() const {
        std::vector<std::wstring> result;
        for (int slot = 1; slot <= 4; ++slot)
            if (visible[slot])
                result.push_back(captions[slot]);
        return result;
    }
};

std::optional<std::wstring> Raw(HKEY root, const std::wstring& name) {
    wchar_t buffer[2048];
    // In bytes, not characters: the buffer holds 1024 wide characters.
    DWORD size = sizeof(buffer);
    DWORD type = 0;
    if (RegGetValueW(root, kKey, name.c_str(), RRF_RT_ANY, &type, buffer, &size) != ERROR_SUCCESS)
        return std::nullopt;
    if (type != REG_SZ)
        return L"(type " + std::to_wstring(type) + L")";
    return std::wstring(buffer);
}

void SetRaw(HKEY root, const std::wstring& name, const std::wstring& text) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(root, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr), ERROR_SUCCESS);
    // The size includes the terminating null, counted in bytes.
    RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// Removes the values these tests write, and the key when nothing else is left in it.
void Scrub(HKEY root) {
    HKEY key;
    if (RegOpenKeyExW(root, kKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    for (const wchar_t* name : kValues)
        RegDeleteValueW(key, name);
    DWORD subkeys = 0, values = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    // The key itself goes only when empty, so values and subkeys this test suite doesn't own are
    // kept.
    if (subkeys == 0 && values == 0)
        RegDeleteKeyW(root, kKey);
}

// The values these tests write are cleared from the user's and the machine's settings alike.
class Settings : public winetest::SharedStateTest {
protected:
    // Also between the cases of one test.
    void SetUp() override {
        Scrub(HKEY_CURRENT_USER);
        Scrub(HKEY_LOCAL_MACHINE);
        // Also runs when a test calls SetUp again between its cases.
        ResetDatiComuni();
    }
    void TearDown() override {
        Scrub(HKEY_CURRENT_USER);
        Scrub(HKEY_LOCAL_MACHINE);
    }
    // Opens path as the archive-opening code does: added only when not yet listed.
    void Open(FakeWindow& window, const std::wstring& path) {
        if (!IsRecentArchive(path))
            AddRecentArchive(window, path);
    }
    // Catches the message boxes the settings code shows, so a test can read them without any
    // window appearing.
    ScriptedModals modals;
};

} // namespace

TEST_F(Settings, FirstRunHasDefaultsAndTheFirstArchiveTakesSlotOne) {
    FakeWindow window;
    LoadSettings(window);
    EXPECT_FALSE(SimpleView);
    EXPECT_EQ(window.width, 800);
    EXPECT_EQ(window.height, 576);
    EXPECT_EQ(window.left, 111);
    EXPECT_FALSE(window.maximized);
    EXPECT_TRUE(window.VisibleCaptions().empty());
    EXPECT_EQ(RecentCount, 0);
    EXPECT_TRUE(modals.Shown().empty());
    HKEY key;
    // LoadSettings creates the user's key even when it finds nothing there.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_SUCCESS) << "reading makes the key";
    RegCloseKey(key);

    Open(window, L"C:\\Archives\\first.uha");
    // The caption is the slot number, a dot and a blank, then the file name without its folder.
    EXPECT_EQ(window.VisibleCaptions(), std::vector<std::wstring>{L"1. first.uha"});
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, L"NumberFilesUHA"), L"1");
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, L"Recent1"), L"C:\\Archives\\first.uha");
}

TEST_F(Settings, FiveArchivesShiftTheOldestOut) {
    FakeWindow window;
    LoadSettings(window);
    for (const wchar_t* name : {L"A", L"B", L"C", L"D", L"E"})
        Open(window, std::wstring(L"C:\\x\\") + name + L".uha");
    // Four slots: the newest goes last, and A, the first opened, is dropped.
    const std::vector<std::wstring> expected{L"1. B.uha", L"2. C.uha", L"3. D.uha", L"4. E.uha"};
    EXPECT_EQ(window.VisibleCaptions(), expected);
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, L"Recent1"), L"C:\\x\\B.uha");
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, L"Recent4"), L"C:\\x\\E.uha");
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, L"NumberFilesUHA"), L"4");

    // The next start shows the same list.
    FakeWindow next;
    LoadSettings(next);
    EXPECT_EQ(next.VisibleCaptions(), expected);
    EXPECT_EQ(RecentCount, 4);
}

TEST_F(Settings, SameArchiveTwiceChangesNothingButOtherLetterCaseIsNew) {
    FakeWindow window;
    LoadSettings(window);
    Open(window, L"C:\\x\\A.uha");
    Open(window, L"C:\\x\\B.uha");
    Open(window, L"C:\\x\\A.uha");
    // Reopening A moves nothing: it keeps slot 1.
    EXPECT_EQ(window.VisibleCaptions(), (std::vector<std::wstring>{L"1. A.uha", L"2. B.uha"}));
    Open(window, L"C:\\X\\a.uha");
    EXPECT_EQ(window.VisibleCaptions(), (std::vector<std::wstring>{L"1. A.uha", L"2. B.uha", L"3. a.uha"}));
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, L"NumberFilesUHA"), L"3");
}

// A maximised window saves only the maximised flag and leaves the stored size as it was.
TEST_F(Settings, WindowIsSavedAndMaximisedCloseKeepsTheOldSize) {
    FakeWindow window;
    LoadSettings(window);
    window.left = 40, window.top = 30, window.width = 640, window.height = 480;
    SimpleView = true;
    SaveSettings(window);
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, L"ListViewStyle"), L"Simple");
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, L"MainFormWidth"), L"640");
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, L"MainFormHeight"), L"480");
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, L"MainFormTop"), L"30");
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, L"MainFormLeft"), L"40");
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, L"MainFormaMax"), L"0");

    FakeWindow second;
    LoadSettings(second);
    EXPECT_TRUE(SimpleView);
    EXPECT_EQ(second.left, 40);
    EXPECT_EQ(second.top, 30);
    EXPECT_EQ(second.width, 640);
    EXPECT_EQ(second.height, 480);
    EXPECT_FALSE(second.maximized);
    second.maximized = true;
    second.width = 1280;
    SimpleView = false;
    SaveSettings(second);
    // Booleans are stored as "-1" for true and "0" for false.
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, L"MainFormaMax"), L"-1");
    // The 1280 width set while maximised is not written.
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, L"MainFormWidth"), L"640");
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, L"ListViewStyle"), L"Details");

    FakeWindow third;
    LoadSettings(third);
    EXPECT_TRUE(third.maximized);
    EXPECT_EQ(third.width, 640);
    EXPECT_FALSE(SimpleView);

    // Only the exact text "Simple" gives the flat list.
    SetRaw(HKEY_CURRENT_USER, L"ListViewStyle", L"simple");
    SimpleView = true;
    LoadSettings(third);
    EXPECT_FALSE(SimpleView);
    EXPECT_TRUE(modals.Shown().empty());
}

TEST_F(Settings, BadValueIsShownOnceAndTheRestOfLoadingIsSkipped) {
    struct Case {
        const wchar_t* name;
        const wchar_t* text;
        const wchar_t* shown;
        bool heightApplied;
        bool widthApplied;
    };
    // The cases follow the loading order: height, width, left, maximised, count, then the recent
    // items. A bad width still leaves the height of 500 applied and the width at the default 800.
    const Case cases[] = {
        {L"MainFormHeight", L"tall", L"'tall' is not a valid integer value.", false, false},
        {L"MainFormWidth", L"12px", L"'12px' is not a valid integer value.", true, false},
        {L"MainFormLeft", L"1.5", L"'1.5' is not a valid integer value.", true, true},
        {L"MainFormaMax", L"yes", L"'yes' is not a valid boolean value.", true, true},
        {L"NumberFilesUHA", L"two", L"'two' is not a valid integer value.", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called again so each case starts from clean registry values.
        SetUp();
        modals.Clear();
        SetRaw(HKEY_CURRENT_USER, L"MainFormHeight", L"500");
        SetRaw(HKEY_CURRENT_USER, L"MainFormWidth", L"700");
        SetRaw(HKEY_CURRENT_USER, L"MainFormaMax", L"-1");
        SetRaw(HKEY_CURRENT_USER, L"NumberFilesUHA", L"1");
        SetRaw(HKEY_CURRENT_USER, L"Recent1", L"C:\\x\\A.uha");
        SetRaw(HKEY_CURRENT_USER, c.name, c.text);
        FakeWindow window;
        LoadSettings(window);
        ASSERT_EQ(modals.Shown().size(), 1u);
        EXPECT_EQ(modals.Shown()[0].kind, ModalKind::ApplicationError);
        EXPECT_EQ(modals.Shown()[0].text, c.shown);
        EXPECT_EQ(window.height, c.heightApplied ? 500 : 576);
        EXPECT_EQ(window.width, c.widthApplied ? 700 : 800);
        // Everything after the bad value was skipped; the recent items come last.
        EXPECT_TRUE(window.VisibleCaptions().empty());
    }
}

TEST_F(Settings, CleanRecentListEmptiesEverySlot) {
    FakeWindow window;
    LoadSettings(window);
    Open(window, L"C:\\x\\A.uha");
    Open(window, L"C:\\x\\B.uha");
    Open(window, L"C:\\x\\C.uha");
    CleanRecentList1Click(window);
    EXPECT_TRUE(window.VisibleCaptions().empty());
    EXPECT_EQ(RecentCount, 0);
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, L"NumberFilesUHA"), L"0");
    // Clearing writes empty strings instead of deleting the values, so these reads return "" and
    // not nullopt.
    for (const wchar_t* name : {L"Recent1", L"Recent2", L"Recent3", L"Recent4"})
        EXPECT_EQ(Raw(HKEY_CURRENT_USER, name), L"") << name;
    Open(window, L"C:\\x\\D.uha");
    EXPECT_EQ(window.VisibleCaptions(), std::vector<std::wstring>{L"1. D.uha"});
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, L"Recent1"), L"C:\\x\\D.uha");
}

TEST_F(Settings, MachineValuesCountWhereTheUserHasNone) {
    SetRaw(HKEY_LOCAL_MACHINE, L"ListViewStyle", L"Simple");
    SetRaw(HKEY_LOCAL_MACHINE, L"MainFormWidth", L"1024");
    SetRaw(HKEY_LOCAL_MACHINE, L"MainFormHeight", L"700");
    SetRaw(HKEY_LOCAL_MACHINE, L"NumberFilesUHA", L"2");
    SetRaw(HKEY_LOCAL_MACHINE, L"Recent1", L"C:\\m\\one.uha");
    SetRaw(HKEY_LOCAL_MACHINE, L"Recent2", L"C:\\m\\two.uha");
    SetRaw(HKEY_CURRENT_USER, L"MainFormHeight", L"650");
    FakeWindow window;
    LoadSettings(window);
    EXPECT_TRUE(SimpleView);
    EXPECT_EQ(window.width, 1024);
    // Each value is read from the user's key first and from the machine's only when the user has
    // none.
    EXPECT_EQ(window.height, 650); // the user's own value wins
    EXPECT_EQ(window.VisibleCaptions(), (std::vector<std::wstring>{L"1. one.uha", L"2. two.uha"}));
    EXPECT_TRUE(IsRecentArchive(L"C:\\m\\two.uha"));

    // Writes go to the user's key only; the user's empty values hide the machine's.
    SaveSettings(window);
    // Clearing writes the count of 0 and the empty slots into the user's key, and these now hide
    // the machine's list on the next load.
    CleanRecentList1Click(window);
    EXPECT_EQ(Raw(HKEY_LOCAL_MACHINE, L"MainFormWidth"), L"1024");
    EXPECT_EQ(Raw(HKEY_LOCAL_MACHINE, L"Recent1"), L"C:\\m\\one.uha");
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, L"MainFormWidth"), L"1024");
    FakeWindow next;
    LoadSettings(next);
    EXPECT_TRUE(next.VisibleCaptions().empty());
    EXPECT_FALSE(IsRecentArchive(L"C:\\m\\two.uha"));
}

TEST_F(Settings, RecentItemOpensWhatItsSlotHoldsAtTheClick) {
    FakeWindow window;
    LoadSettings(window);
    Open(window, L"C:\\x\\A.uha");
    Open(window, L"C:\\x\\B.uha");
    // Changed behind the menu's back (another Dravik, say): the store decides.
    SetRaw(HKEY_CURRENT_USER, L"Recent2", L"C:\\x\\Changed.uha");
    // The click reads the path from the store, not from the caption the menu shows.
    N11Click(window, 2);
    EXPECT_EQ(window.calls, std::vector<std::wstring>{L"open C:\\x\\Changed.uha"});

    window.calls.clear();
    CurrentOpenUHAFile = L"C:\\x\\Open.uha";
    N11Click(window, 1);
    // With an archive already open, it is closed before the chosen one is opened.
    EXPECT_EQ(window.calls, (std::vector<std::wstring>{L"close", L"open C:\\x\\A.uha"}));
}

// Save Settings and a new dialog's reading, through the real registry: the option line in clear,
// the password protected, and the dialog's controls back exactly, round after round.
TEST_F(Settings, SavedPasswordIsNeverStoredInClear) {
    // Blanks, a trailing backslash, percent signs, non-ASCII text and text that looks like
    // switches are each expected to round-trip unchanged.
    const std::wstring passwords[] = {L"se cret 42", L"ends\\", L"100% %TEMP%", L"r\u00e9sum\u00e9 \u6587\u4ef6",
                                      L"x -pf -m0"};
    for (const std::wstring& password : passwords) {
        SCOPED_TRACE(testing::PrintToString(password));
        ComprimiControls controls;
        controls.addFiles = false;
        controls.mode = 3;
        controls.password = true;
        controls.passwordText = password;
        ComprimiControls current = controls;
        // Three rounds of save and reload must give back the same controls each time, so quoting
        // or protection can't pile up.
        for (int round = 0; round < 3; ++round) {
            std::optional<SavedCommandLine> saved = SavedDefaultFor(current);
            ASSERT_TRUE(saved);
            SaveDefaultCommandLine(*saved);
            // The stored option line never includes the password switch. Mode 3 gives "m" and
            // "-m3"; mode 1 below gives "a" and "-m1".
            EXPECT_EQ(Raw(HKEY_CURRENT_USER, L"CommandLine"), L"m -r+ -ed- -pr -m3 -mm+ -md+ -md4096");
            SavedCommandLine stored = LoadDefaultCommandLine();
            current = ReadSavedDefault(stored.commandLine, stored.password);
            EXPECT_EQ(current, controls) << "round " << round;
        }

        // No value of the key holds the password's text.
        HKEY key;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
        // The password's raw UTF-16 bytes, searched for in each value's raw bytes whatever the
        // value's type.
        const std::string needle(reinterpret_cast<const char*>(password.data()), password.size() * sizeof(wchar_t));
        int checked = 0;
        for (DWORD index = 0;; ++index) {
            wchar_t name[256];
            DWORD nameLength = 256;
            BYTE data[4096];
            DWORD size = sizeof(data);
            if (RegEnumValueW(key, index, name, &nameLength, nullptr, nullptr, data, &size) != ERROR_SUCCESS)
                break;
            ++checked;
            std::string bytes(reinterpret_cast<const char*>(data), size);
            EXPECT_EQ(bytes.find(needle), std::string::npos) << "value " << testing::PrintToString(std::wstring(name));
        }
        RegCloseKey(key);
        // After SetUp's scrub only CommandLine and the protected CommandLinePassword are left
        // under the key.
        EXPECT_EQ(checked, 2);
    }

    // Saved again without a password: none is put back, and the protected value is gone.
    ComprimiControls plain;
    plain.mode = 1;
    SaveDefaultCommandLine(*SavedDefaultFor(plain));
    SavedCommandLine loaded = LoadDefaultCommandLine();
    EXPECT_EQ(loaded.commandLine, L"a -r+ -ed- -pr -m1 -mm+ -md+ -md4096");
    EXPECT_EQ(loaded.password, L"");
    // Saving without a password deletes the protected value instead of leaving an empty one.
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, L"CommandLinePassword"), std::nullopt);
    EXPECT_EQ(ReadSavedDefault(loaded.commandLine, loaded.password), plain);
    // A whole line handed to the store still loses its password switch.
    SaveDefaultCommandLine({L"a -m2 -pw\"leak\"", L""});
    // The password switch and its quoted text are removed from a whole line before it is stored.
    EXPECT_EQ(Raw(HKEY_CURRENT_USER, L"CommandLine"), L"a -m2");
    // A line saved in clear by an older version still reads back whole, its quoting undone.
    SetRaw(HKEY_CURRENT_USER, L"CommandLine", L"a -m1 -pw\"old\\\\\"");
    loaded = LoadDefaultCommandLine();
    ComprimiControls old = ReadSavedDefault(loaded.commandLine, loaded.password);
    EXPECT_TRUE(old.password);
    EXPECT_EQ(old.passwordText, L"old\\");
    EXPECT_EQ(old.mode, 1);
}
