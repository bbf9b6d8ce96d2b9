// The menu's language comes from the user's settings key first, from the machine's when the user
// has none: a per-user install writes the first, a per-machine install the second.
#include <gtest/gtest.h>

#include "wine/dravext/DravextClient.h"
#include "wine/support/WineTest.h"

using namespace dravexttest;
using namespace winetest;

namespace {
const wchar_t kSettingsKey[] = L"Software\\Dravik";

// The first item of the extract menu for an archive.
std::wstring FirstExtractItem(const std::wstring& archive) {
    Ref<IContextMenu> handler = NewMenuHandler({archive});
    if (!handler)
        return L"(no handler)";
    HMENU menu = CreatePopupMenu();
    std::wstring text = L"(no menu)";
    if (SUCCEEDED(handler->QueryContextMenu(menu, 0, 1, 0x7FFF, 0x10)))
        for (const MenuEntry& entry : ReadMenu(menu))
            if (!entry.separator) {
                text = entry.text;
                break;
            }
    DestroyMenu(menu);
    return text;
}
} // namespace

TEST(DravextLinguaScope, TheUsersLanguageComesBeforeTheMachines) {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    {
        Registration registration;
        SavedValue user(HKEY_CURRENT_USER, kSettingsKey, L"Lingua");
        SavedValue machine(HKEY_LOCAL_MACHINE, kSettingsKey, L"Lingua");
        TempFolder temp;
        std::wstring archive = temp.Path() + L"Docs.uha";
        WriteBytes(archive, "");

        // Each step changes the outcome, so none can pass on texts an earlier menu left behind.
        struct Step {
            const wchar_t* user;
            const wchar_t* machine;
            const wchar_t* first;
        };
        const Step steps[] = {
            {L"italiano", L"ENGLISH", L"Dravik: Estrai In ..."},
            {nullptr, L"ENGLISH", L"Dravik: Extract To ..."},
            {nullptr, L"ITALIANO", L"Dravik: Estrai In ..."},
            {L"ENGLISH", L"ITALIANO", L"Dravik: Extract To ..."},
            // An empty value counts as none.
            {L"", L"ITALIANO", L"Dravik: Estrai In ..."},
        };
        for (const Step& step : steps) {
            if (step.user)
                WriteString(HKEY_CURRENT_USER, kSettingsKey, L"Lingua", step.user);
            else
                DeleteValue(HKEY_CURRENT_USER, kSettingsKey, L"Lingua");
            WriteString(HKEY_LOCAL_MACHINE, kSettingsKey, L"Lingua", step.machine);
            EXPECT_EQ(FirstExtractItem(archive), step.first)
                << "user " << (step.user ? step.user : L"(none)") << ", machine " << step.machine;
        }
    }
    CoUninitialize();
}
