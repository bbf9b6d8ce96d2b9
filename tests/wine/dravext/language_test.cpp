/*
 * Checks that the menu texts follow the Lingua value under HKLM\Software\Dravik, and that the DLL
 * carries the expected string lists and bitmap. The chosen language persists in the process: once
 * one has loaded, an unknown or missing value keeps it. Test order therefore matters, and
 * UnknownLanguageGivesTheBuiltInTexts must run before any language has loaded. The fixture starts
 * COM, keeps the class registered, saves Lingua and creates an empty Docs.uha.
 */
#include <gtest/gtest.h>

#include <memory>

#include "wine/dravext/DravextClient.h"
#include "wine/support/WineTest.h"

using namespace dravexttest;
using namespace winetest;

namespace {
const wchar_t kSettingsKey[] = L"Software\\Dravik";

// Drops the trailing backslash and returns the last component, so "C:\T\X\" gives "X".
std::wstring FileNamePartOf(std::wstring folder) {
    folder.pop_back();
    return folder.substr(folder.find_last_of(L'\\') + 1);
}

class DravextLanguage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        registration_ = std::make_unique<Registration>();
        lingua_ = std::make_unique<SavedValue>(HKEY_LOCAL_MACHINE, kSettingsKey, L"Lingua");
        archive_ = temp_.Path() + L"Docs.uha";
        HANDLE file = CreateFileW(archive_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        CloseHandle(file);
    }
    void TearDown() override {
        lingua_.reset();
        registration_.reset();
        CoUninitialize();
    }

    // The texts of the items between the separators of the menu for names.
    std::vector<std::wstring> MenuTexts(const std::vector<std::wstring>& names) {
        // Returns an empty list when the handler cannot be made or QueryContextMenu fails. Items
        // are inserted at 0 with ids from 1 and flag 0x10 (CMF_CANRENAME), and separators are
        // skipped so that only item texts are compared.
        std::vector<std::wstring> texts;
        Ref<IContextMenu> handler = NewMenuHandler(names);
        if (!handler)
            return texts;
        HMENU menu = CreatePopupMenu();
        if (SUCCEEDED(handler->QueryContextMenu(menu, 0, 1, 0x7FFF, 0x10)))
            for (const MenuEntry& entry : ReadMenu(menu))
                if (!entry.separator)
                    texts.push_back(entry.text);
        DestroyMenu(menu);
        return texts;
    }

    TempFolder temp_;
    std::wstring archive_;
    std::unique_ptr<Registration> registration_;
    std::unique_ptr<SavedValue> lingua_;
};

const std::vector<std::wstring> kEnglishExtract = {L"Dravik: Extract To ...", L"Dravik: Extract Here",
                                                   L"Dravik: Extract To \"Docs\\\""};
const std::vector<std::wstring> kItalianExtract = {L"Dravik: Estrai In ...", L"Dravik: Estrai Qui",
                                                   L"Dravik: Estrai In \"Docs\\\""};
} // namespace

// Runs first in its process: nothing loaded earlier.
TEST_F(DravextLanguage, UnknownLanguageGivesTheBuiltInTexts) {
    // A name with no string list behind it, set before any language has loaded, leaves the
    // built-in English texts.
    WriteString(HKEY_LOCAL_MACHINE, kSettingsKey, L"Lingua", L"klingon");
    EXPECT_EQ(MenuTexts({archive_}), kEnglishExtract);
}

TEST_F(DravextLanguage, ItalianStaysUntilAnotherLanguageLoads) {
    WriteString(HKEY_LOCAL_MACHINE, kSettingsKey, L"Lingua", L"italiano");
    EXPECT_EQ(MenuTexts({archive_}), kItalianExtract);
    // Several files are named after their folder, the temporary folder itself.
    EXPECT_EQ(MenuTexts({temp_.Path() + L"a.txt", temp_.Path() + L"b.txt"}),
              (std::vector<std::wstring>{
                  L"Dravik: Comprimi in ...", L"Dravik: Comprimi in \"" + FileNamePartOf(temp_.Path()) + L".uha\"",
                  L"Dravik: Comprimi e manda via Email ...",
                  L"Dravik: Comprimi in \"" + FileNamePartOf(temp_.Path()) + L".uha\" e manda via Email"}));
    // Neither a name without a resource nor a missing value brings English back.
    WriteString(HKEY_LOCAL_MACHINE, kSettingsKey, L"Lingua", L"klingon");
    EXPECT_EQ(MenuTexts({archive_}), kItalianExtract);
    DeleteValue(HKEY_LOCAL_MACHINE, kSettingsKey, L"Lingua");
    EXPECT_EQ(MenuTexts({archive_}), kItalianExtract);
    // The value's case differs from the resource name ENGLISH, yet it still loads.
    WriteString(HKEY_LOCAL_MACHINE, kSettingsKey, L"Lingua", L"English");
    EXPECT_EQ(MenuTexts({archive_}), kEnglishExtract);
}

TEST(DravextResources, LanguageTextsAndPictureAreAsShipped) {
    // Loading as a data file gives access to the resources without running the DLL's code.
    HMODULE dll = LoadLibraryExW((BinDir() + L"Dravext.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(dll, nullptr);
    // Returns an empty string if finding, loading or locking the resource fails.
    auto bytes = [dll](const wchar_t* name, const wchar_t* type) {
        HRSRC found = FindResourceW(dll, name, type);
        HGLOBAL loaded = found ? LoadResource(dll, found) : nullptr;
        const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
        return data ? std::string(data, SizeofResource(dll, found)) : std::string();
    };
    // Lines are separated by CRLF with no trailing newline; each %s receives a quoted name.
    EXPECT_EQ(bytes(L"ENGLISH", L"STRINGLIST"),
              "Extract To ...\r\nExtract Here\r\nExtract To %s\r\nAdd To Archive ...\r\nAdd To Archive %s\r\n"
              "Add and Send via Email ...\r\nAdd To %s and Send via Email");
    EXPECT_EQ(bytes(L"ITALIANO", L"STRINGLIST"),
              "Estrai In ...\r\nEstrai Qui\r\nEstrai In %s\r\nComprimi in ...\r\nComprimi in %s\r\n"
              "Comprimi e manda via Email ...\r\nComprimi in %s e manda via Email");
    std::string picture = bytes(L"UHA", L"BMP");
    // A .bmp file starts with BITMAPFILEHEADER, followed directly by BITMAPINFOHEADER.
    ASSERT_GE(picture.size(), sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER));
    EXPECT_EQ(picture.substr(0, 2), "BM");
    BITMAPINFOHEADER header;
    memcpy(&header, picture.data() + sizeof(BITMAPFILEHEADER), sizeof(header));
    EXPECT_EQ(header.biWidth, 13);
    EXPECT_EQ(header.biHeight, 13);
    // 8 bits per pixel, matching the 13 by 13 picture the menu test finds on each item.
    EXPECT_EQ(header.biBitCount, 8);
    FreeLibrary(dll);
}
