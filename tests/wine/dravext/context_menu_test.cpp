/*
 * Tests the Dravext context-menu handler the way Explorer drives it: each test gets the handler
 * through COM, gives it a file-drop data object, asks it to fill a two-item menu, and reads that
 * menu back. The DravextMenu fixture starts COM, keeps the class registered, and removes the
 * Lingua setting so the built-in English texts appear. It also builds a Work folder in a temporary
 * folder holding plain files, a folder and a folder whose name ends in .uha. TearDown undoes these
 * steps in reverse, with COM shut down last.
 */
#include <gtest/gtest.h>

#include <memory>

#include "wine/dravext/DravextClient.h"
#include "wine/support/WineTest.h"

using namespace dravexttest;
using namespace winetest;

namespace {
// Identifier range handed to QueryContextMenu; starting at 100 keeps ours apart from the 1 and 2
// used by ExplorerMenu.
constexpr UINT kFirst = 100;
constexpr UINT kLast = 0x7FFF;
// CMF_CANRENAME, one of the flag values the OnlyFullMenuRequestsGetItems table shows getting
// items.
constexpr UINT kCanRename = 0x10;

// Creates or truncates an empty file; a failed ASSERT here returns only from this helper, so the
// calling test goes on.
void MakeFile(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(file);
}

// A menu as Explorer hands it over: two items of its own, ours go between them.
HMENU ExplorerMenu() {
    // The caller owns the menu and must DestroyMenu it; inserting at index 1 places the handler's
    // items between Open and Properties.
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 1, L"Open");
    AppendMenuW(menu, MF_STRING, 2, L"Properties");
    return menu;
}

class DravextMenu : public ::testing::Test {
protected:
    void SetUp() override {
        // S_OK rather than S_FALSE also shows the previous test's TearDown ran CoUninitialize on
        // this thread.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        // Registration is created first so that the ClassRegistered check below holds.
        registration_ = std::make_unique<Registration>();
        ASSERT_TRUE(ClassRegistered());
        // The built-in English texts, whatever this machine's setting.
        lingua_ = std::make_unique<SavedValue>(HKEY_LOCAL_MACHINE, L"Software\\Dravik", L"Lingua");
        // The SavedValue above has already captured the old value, so its destructor puts back
        // what this line deletes.
        DeleteValue(HKEY_LOCAL_MACHINE, L"Software\\Dravik", L"Lingua");
        // temp_.Path() ends in a backslash, so file names are simply appended to work_.
        work_ = temp_.Path() + L"Work\\";
        ASSERT_TRUE(CreateDirectoryW(work_.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((work_ + L"Docs").c_str(), nullptr));
        // A directory whose name looks like an archive, for the case that must still be offered
        // Add To rather than Extract.
        ASSERT_TRUE(CreateDirectoryW((work_ + L"Folder.uha").c_str(), nullptr));
        for (const wchar_t* name : {L"a.txt", L"b.txt", L"README", L"Docs.uha", L"Other.uha"})
            MakeFile(work_ + name);
    }
    // lingua_ is restored before registration_ is reset, and COM is uninitialised only after every
    // handler Ref in the test body has been released.
    void TearDown() override {
        lingua_.reset();
        registration_.reset();
        CoUninitialize();
    }

    TempFolder temp_;
    std::wstring work_;
    std::unique_ptr<Registration> registration_;
    std::unique_ptr<SavedValue> lingua_;
};
} // namespace

// The same released counter serves two data objects, so the second check is cumulative: the empty
// list releases its medium (0 to 1) even though Initialize fails, and the two-file list releases
// its own (1 to 2).
TEST_F(DravextMenu, InitializeReportsItsFailuresAndReleasesTheMedium) {
    Ref<IShellExtInit> init;
    ASSERT_EQ(CoCreateInstance(kDravikShell, nullptr, CLSCTX_INPROC_SERVER, IID_IShellExtInit,
                               reinterpret_cast<void**>(init.Out())),
              S_OK);
    EXPECT_EQ(init->Initialize(nullptr, nullptr, nullptr), E_INVALIDARG);
    // A code of no standard meaning shows the handler returns the data object's own failure
    // unchanged rather than mapping it.
    const HRESULT ownCode = static_cast<HRESULT>(0x80041234);
    for (HRESULT code : {DV_E_FORMATETC, ownCode}) {
        Ref<IDataObject> failing(NewFailingData(code));
        EXPECT_EQ(init->Initialize(nullptr, failing.Get(), nullptr), code);
    }
    LONG released = 0;
    Ref<IDataObject> empty(NewDropData({}, &released));
    EXPECT_EQ(init->Initialize(nullptr, empty.Get(), nullptr), E_FAIL);
    EXPECT_EQ(released, 1);
    Ref<IDataObject> two(NewDropData({work_ + L"a.txt", work_ + L"b.txt"}, &released));
    EXPECT_EQ(init->Initialize(nullptr, two.Get(), nullptr), S_OK);
    EXPECT_EQ(released, 2);

    // Nothing usable selected: no menu.
    Ref<IContextMenu> menuOfNothing;
    // A second object that is never initialised has no selection; QueryContextMenu must fail and
    // leave Explorer's two items alone.
    Ref<IShellExtInit> fresh;
    ASSERT_EQ(CoCreateInstance(kDravikShell, nullptr, CLSCTX_INPROC_SERVER, IID_IShellExtInit,
                               reinterpret_cast<void**>(fresh.Out())),
              S_OK);
    fresh->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(menuOfNothing.Out()));
    HMENU menu = ExplorerMenu();
    EXPECT_EQ(menuOfNothing->QueryContextMenu(menu, 1, kFirst, kLast, kCanRename), E_FAIL);
    EXPECT_EQ(GetMenuItemCount(menu), 2);
    DestroyMenu(menu);
}

// Archives (matched case-insensitively) get three Extract items, with the folder name taken from
// the archive; anything else gets four Add items. A single item names the archive after itself,
// and several items name it after their common folder, or after the first file's stem in a drive
// root.
TEST_F(DravextMenu, SelectionsGetTheirMenus) {
    // 150 characters for the folder plus 150 for the file push the full path well past MAX_PATH
    // (260).
    const std::wstring longFolder = work_ + std::wstring(150, L'f');
    const std::wstring longFile = longFolder + L"\\" + std::wstring(150, L'n') + L".txt";
    struct Case {
        const char* label;
        std::vector<std::wstring> names;
        std::vector<std::wstring> texts;
    } cases[] = {
        {"archive",
         {work_ + L"Docs.uha"},
         {L"Dravik: Extract To ...", L"Dravik: Extract Here", L"Dravik: Extract To \"Docs\\\""}},
        {"archive in upper case",
         {work_ + L"Docs.UHA"},
         {L"Dravik: Extract To ...", L"Dravik: Extract Here", L"Dravik: Extract To \"Docs\\\""}},
        {"two archives",
         {work_ + L"Docs.uha", work_ + L"Other.uha"},
         {L"Dravik: Add To Archive ...", L"Dravik: Add To Archive \"Work.uha\"", L"Dravik: Add and Send via Email ...",
          L"Dravik: Add To \"Work.uha\" and Send via Email"}},
        {"folder",
         {work_ + L"Docs"},
         {L"Dravik: Add To Archive ...", L"Dravik: Add To Archive \"Docs.uha\"", L"Dravik: Add and Send via Email ...",
          L"Dravik: Add To \"Docs.uha\" and Send via Email"}},
        {"folder named like an archive",
         {work_ + L"Folder.uha"},
         {L"Dravik: Add To Archive ...", L"Dravik: Add To Archive \"Folder.uha.uha\"",
          L"Dravik: Add and Send via Email ...", L"Dravik: Add To \"Folder.uha.uha\" and Send via Email"}},
        {"file",
         {work_ + L"a.txt"},
         {L"Dravik: Add To Archive ...", L"Dravik: Add To Archive \"a.uha\"", L"Dravik: Add and Send via Email ...",
          L"Dravik: Add To \"a.uha\" and Send via Email"}},
        {"file without extension",
         {work_ + L"README"},
         {L"Dravik: Add To Archive ...", L"Dravik: Add To Archive \"README.uha\"",
          L"Dravik: Add and Send via Email ...", L"Dravik: Add To \"README.uha\" and Send via Email"}},
        {"files in a drive's root",
         {L"C:\\dravext-root-a.txt", L"C:\\dravext-root-b.txt"},
         {L"Dravik: Add To Archive ...", L"Dravik: Add To Archive \"dravext-root-a.uha\"",
          L"Dravik: Add and Send via Email ...", L"Dravik: Add To \"dravext-root-a.uha\" and Send via Email"}},
        {"very long names",
         {longFile, longFolder + L"\\b.txt"},
         {L"Dravik: Add To Archive ...", L"Dravik: Add To Archive \"" + std::wstring(150, L'f') + L".uha\"",
          L"Dravik: Add and Send via Email ...",
          L"Dravik: Add To \"" + std::wstring(150, L'f') + L".uha\" and Send via Email"}},
    };
    // The drive-root case needs these files; they are deleted after the loop.
    MakeFile(L"C:\\dravext-root-a.txt");
    MakeFile(L"C:\\dravext-root-b.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Ref<IContextMenu> handler = NewMenuHandler(c.names);
        ASSERT_TRUE(handler);
        HMENU menu = ExplorerMenu();
        // Item count plus two separators; for an archive 3 + 2 = 5, which QueryContextMenu reports
        // as MAKE_HRESULT(0, 0, 5), using ids 100 to 104.
        const UINT used = static_cast<UINT>(c.texts.size()) + 2;
        EXPECT_EQ(handler->QueryContextMenu(menu, 1, kFirst, kLast, kCanRename), MAKE_HRESULT(0, 0, used));
        std::vector<MenuEntry> entries = ReadMenu(menu);
        // Explorer's two entries plus ours: 7 for an archive.
        ASSERT_EQ(entries.size(), used + 2);
        EXPECT_EQ(entries.front().text, L"Open");
        EXPECT_EQ(entries.back().text, L"Properties");
        // Layout: a separator at position 1 with id kFirst, items at positions 2 onwards with ids
        // kFirst+1 onwards, and a closing separator at position used with the last id; for an
        // archive these are at positions 1 and 5, with ids 100 and 104.
        EXPECT_TRUE(entries[1].separator);
        EXPECT_EQ(entries[1].id, kFirst);
        EXPECT_TRUE(entries[used].separator);
        EXPECT_EQ(entries[used].id, kFirst + used - 1);
        for (size_t i = 0; i < c.texts.size(); ++i) {
            const MenuEntry& entry = entries[i + 2];
            EXPECT_FALSE(entry.separator);
            EXPECT_EQ(entry.id, kFirst + 1 + i);
            EXPECT_EQ(entry.text, c.texts[i]) << i;
            // Every item carries one bitmap for both check states.
            ASSERT_NE(entry.checked, nullptr);
            EXPECT_EQ(entry.checked, entry.unchecked);
            BITMAP picture = {};
            // GetObjectW returns the number of bytes it filled, so a full BITMAP shows the handle
            // really is a bitmap.
            ASSERT_EQ(GetObjectW(entry.checked, sizeof(picture), &picture), static_cast<int>(sizeof(picture)));
            EXPECT_EQ(picture.bmWidth, 13);
            EXPECT_EQ(picture.bmHeight, 13);
        }
        DestroyMenu(menu);
    }
    DeleteFileW(L"C:\\dravext-root-a.txt");
    DeleteFileW(L"C:\\dravext-root-b.txt");
}

// The table shows 0x11 and 0x18 getting nothing even though 0x10 is set, while 0x5 and 0xC get
// items because 0x4 is set.
TEST_F(DravextMenu, OnlyFullMenuRequestsGetItems) {
    Ref<IContextMenu> handler = NewMenuHandler({work_ + L"Docs.uha"});
    ASSERT_TRUE(handler);
    struct Case {
        UINT flags;
        bool added;
    } cases[] = {
        {0, false},  {1, false},  {2, false},  {8, false},   {0x11, false}, {0x18, false},
        {0x4, true}, {0x5, true}, {0xC, true}, {0x10, true}, {0x14, true},  {0x100, true},
    };
    for (const Case& c : cases) {
        HMENU menu = ExplorerMenu();
        HRESULT result = handler->QueryContextMenu(menu, 1, kFirst, kLast, c.flags);
        // An archive uses 5 ids (3 items and 2 separators), so the menu grows from 2 entries to 7.
        EXPECT_EQ(result, c.added ? MAKE_HRESULT(0, 0, 5) : E_FAIL) << "flags " << c.flags;
        EXPECT_EQ(GetMenuItemCount(menu), c.added ? 7 : 2) << "flags " << c.flags;
        DestroyMenu(menu);
    }
    // A range too small for our identifiers: they would be someone else's.
    HMENU menu = ExplorerMenu();
    // Ids 100 to 103 give only four of the five needed; 100 to 104 suffices, so idCmdLast counts
    // as inclusive.
    EXPECT_EQ(handler->QueryContextMenu(menu, 1, kFirst, kFirst + 3, kCanRename), E_FAIL);
    EXPECT_EQ(GetMenuItemCount(menu), 2);
    // This call adds to the same menu, leaving 7 entries with Properties at index 6.
    EXPECT_EQ(handler->QueryContextMenu(menu, 1, kFirst, kFirst + 4, kCanRename), MAKE_HRESULT(0, 0, 5));
    // An index past the end appends.
    EXPECT_EQ(handler->QueryContextMenu(menu, 1000, 200, kLast, kCanRename), MAKE_HRESULT(0, 0, 5));
    std::vector<MenuEntry> entries = ReadMenu(menu);
    ASSERT_EQ(entries.size(), 12u);
    EXPECT_EQ(entries[6].text, L"Properties");
    EXPECT_EQ(entries[7].id, 200u);
    EXPECT_EQ(entries[9].text, L"Dravik: Extract Here");
    DestroyMenu(menu);
}

// ANSI and wide requests for verb and help text both return the product name whatever the offset,
// cut to cch - 1 characters plus a terminator. Buffers are pre-filled with 'z', so a missing
// terminator would fail the string checks.
TEST_F(DravextMenu, CommandStringsFitTheBuffer) {
    Ref<IContextMenu> handler = NewMenuHandler({work_ + L"a.txt"});
    ASSERT_TRUE(handler);
    for (UINT type : {UINT(GCS_VERBA), UINT(GCS_HELPTEXTA)}) {
        for (UINT_PTR offset : {0u, 2u, 9u}) {
            char text[64];
            memset(text, 'z', sizeof(text));
            EXPECT_EQ(handler->GetCommandString(offset, type, nullptr, text, sizeof(text)), S_OK);
            EXPECT_STREQ(text, "Dravik Shell Extensions");
        }
        char small[10];
        memset(small, 'z', sizeof(small));
        // cch 10 leaves room for 9 characters, giving "Dravik Sh".
        EXPECT_EQ(handler->GetCommandString(1, type, nullptr, small, 10), S_OK);
        EXPECT_STREQ(small, "Dravik Sh");
        char one[2] = {'z', 'z'};
        // cch 1 gets only the terminator; one[1] staying 'z' shows nothing was written past it.
        EXPECT_EQ(handler->GetCommandString(1, type, nullptr, one, 1), S_OK);
        EXPECT_EQ(one[0], '\0');
        EXPECT_EQ(one[1], 'z');
        EXPECT_EQ(handler->GetCommandString(1, type, nullptr, one, 0), S_OK);
    }
    for (UINT type : {UINT(GCS_VERBW), UINT(GCS_HELPTEXTW)}) {
        wchar_t text[300];
        wmemset(text, L'z', 300);
        // For the W types cch counts wide characters, not bytes.
        EXPECT_EQ(handler->GetCommandString(1, type, nullptr, reinterpret_cast<char*>(text), 300), S_OK);
        EXPECT_STREQ(text, L"Dravik Shell Extensions");
        wchar_t small[6];
        wmemset(small, L'z', 6);
        EXPECT_EQ(handler->GetCommandString(1, type, nullptr, reinterpret_cast<char*>(small), 5), S_OK);
        EXPECT_STREQ(small, L"Drav");
        // cch 5 gives "Drav" and a terminator at index 4; index 5 stays untouched.
        EXPECT_EQ(small[5], L'z');
    }
    // Other requests write nothing and still succeed.
    for (UINT type : {UINT(GCS_VALIDATEA), UINT(GCS_VALIDATEW), 3u, 7u}) {
        char text[32];
        memset(text, 'z', sizeof(text));
        EXPECT_EQ(handler->GetCommandString(1, type, nullptr, text, sizeof(text)), S_OK);
        // The first byte still being 'z' shows nothing was written.
        EXPECT_EQ(text[0], 'z');
    }
}
