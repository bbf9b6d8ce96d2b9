// The core's boxes under Wine: through the seam, and the real windows driven by a second thread.
#include <gtest/gtest.h>

#include <atomic>

#include "core/FunzioniGenerali_win.h"
#include "core_res.h"
#include "ui/Window_win.h"
#include "wine/support/ScriptedModals.h"
#include "wine/support/Screenshots.h"
#include "wine/support/Waits.h"
#include "wine/support/WineTest.h"

using namespace winetest;

namespace {
// Only four answers are queued, one per question, in call order: true and false for the two yes/no
// questions, then true and false for the two OK/cancel ones. The error and info boxes still have
// to return true after that queue is spent, and the two application errors return nothing to
// check.
TEST(Boxes, EachKindThroughTheSeamWithTheApplicationTitle) {
    ScriptedModals modals;
    modals.Answer(true).Answer(false).Answer(true).Answer(false);
    EXPECT_TRUE(AskYesNo(L"File Already Exists! Overwrite?"));
    EXPECT_FALSE(AskYesNo(L"again?"));
    EXPECT_TRUE(AskOkCancel(L"Large Dictionary Selected, A Lot Of RAM will be used!! Continue?"));
    EXPECT_FALSE(AskOkCancel(L"RealTime?"));
    EXPECT_TRUE(ShowErrorBox(L"File NOT Found"));
    EXPECT_TRUE(ShowInfoBox(L"Command Line Saved! Now It is the Default One!"));
    ShowApplicationError(L"Error creating process : 2");
    ShowApplicationError(L"Windows Could Crash!!");

    // Shown() keeps one record per box in the order the boxes came up, so index i here matches the
    // i-th call above. Every record must carry ApplicationTitle() as its caption, whatever kind of
    // box it was.
    const ModalKind kinds[] = {ModalKind::AskYesNo,         ModalKind::AskYesNo,        ModalKind::AskOkCancel,
                               ModalKind::AskOkCancel,      ModalKind::ErrorBox,        ModalKind::InfoBox,
                               ModalKind::ApplicationError, ModalKind::ApplicationError};
    ASSERT_EQ(modals.Shown().size(), std::size(kinds));
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        EXPECT_EQ(modals.Shown()[i].kind, kinds[i]) << i;
        EXPECT_EQ(modals.Shown()[i].caption, ApplicationTitle()) << i;
    }
    EXPECT_EQ(modals.Shown()[4].text, L"File NOT Found");
    // ShowApplicationError must add a final period to "Error creating process : 2" and leave a
    // text that ends in "!!" as it is. The error box text at index 4 must come through with
    // nothing added.
    EXPECT_EQ(modals.Shown()[6].text, L"Error creating process : 2.");
    EXPECT_EQ(modals.Shown()[7].text, L"Windows Could Crash!!");
}

// The second argument of Answer is the text the scripted input box returns. The cancelled answer
// carries typed text on purpose: a false answer must still give an empty string.
TEST(Boxes, InputBoxThroughTheSeam) {
    ScriptedModals modals;
    modals.Answer(true, L"s3cret").Answer(false, L"typed then cancelled");
    EXPECT_EQ(InputBox(L"UHA Protected Archive", L"Please Enter Password : ", L""), L"s3cret");
    EXPECT_EQ(InputBox(L"UHA Protected Archive", L"Please Enter Password : ", L"x"), L"");
    ASSERT_EQ(modals.Shown().size(), 2u);
    EXPECT_EQ(modals.Shown()[0].kind, ModalKind::InputBox);
    EXPECT_EQ(modals.Shown()[0].caption, L"UHA Protected Archive");
    EXPECT_EQ(modals.Shown()[0].text, L"Please Enter Password : ");
    // The recorded value is the initial text handed to InputBox ("x"), not the scripted answer.
    EXPECT_EQ(modals.Shown()[1].value, L"x");
}

// No answer is queued here, so the browser reports false and the in/out folder argument must be
// cleared. The recorded starting value is empty because the folder passed in does not exist.
TEST(Boxes, BrowseForFolderThroughTheSeam) {
    ScriptedModals modals;
    TempFolder temp;
    std::wstring folder = temp.Path() + L"does not exist";
    EXPECT_FALSE(BrowseForFolder(L"Select Path", L"", folder));
    EXPECT_EQ(folder, L"");
    ASSERT_EQ(modals.Shown().size(), 1u);
    EXPECT_EQ(modals.Shown()[0].kind, ModalKind::BrowseFolder);
    EXPECT_EQ(modals.Shown()[0].value, L"");

    // This time the starting folder exists. It is recorded as the box's value, and the scripted
    // path replaces it as the result.
    modals.Answer(true, L"C:\\windows");
    folder = temp.Path();
    EXPECT_TRUE(BrowseForFolder(L"Select Path", L"", folder));
    EXPECT_EQ(folder, L"C:\\windows");
    EXPECT_EQ(modals.Shown()[1].value, temp.Path());
}

TEST(Boxes, RealMessageBoxAnswersYesAndNo) {
    std::wstring caption;
    bool yes = false;
    {
        // DialogDriver hands the real modal box to this callback on another thread. Each driver
        // sits in its own block, so it is torn down before the results are checked.
        DialogDriver driver([&](HWND box) {
            caption = ui::WindowText(box);
            SaveWindowShot(box, L"askyesno.bmp");
            PostMessageW(box, WM_COMMAND, IDYES, 0);
            return true;
        });
        // AskYesNo blocks inside the real message box until the posted IDYES closes it. Acted()
        // shows the callback really ran, so the box did not simply return by itself.
        yes = AskYesNo(L"Real box: yes?");
        EXPECT_TRUE(driver.Acted());
    }
    EXPECT_TRUE(yes);
    EXPECT_EQ(caption, ApplicationTitle());
    {
        // An IDCANCEL on the OK/Cancel box must come back as false.
        DialogDriver driver([](HWND box) { return PostMessageW(box, WM_COMMAND, IDCANCEL, 0) != 0; });
        EXPECT_FALSE(AskOkCancel(L"Real box: cancel"));
    }
}

TEST(Boxes, RealInputBoxFromDravikResources) {
    // The input box dialog template comes from the resources of Dravik.exe. The file is mapped
    // only as data and given to SetResourceModule, then reset and freed at the end.
    HMODULE dravik = LoadLibraryExW((BinDir() + L"Dravik.exe").c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(dravik, nullptr) << "Dravik.exe must be built";
    SetResourceModule(dravik);

    std::wstring title, prompt, initial;
    std::wstring typed;
    {
        DialogDriver driver([&](HWND box) {
            title = ui::WindowText(box);
            // The prompt and edit text are read before the callback overwrites the edit. This
            // proves InputBox filled the template from its arguments, "default" included.
            prompt = ui::WindowText(GetDlgItem(box, IDC_INPUTBOX_PROMPT));
            initial = ui::WindowText(GetDlgItem(box, IDC_INPUTBOX_EDIT));
            SaveWindowShot(box, L"inputbox.bmp");
            // WM_SETTEXT is sent, not posted, so the edit already holds "typed text" when the
            // posted IDOK makes InputBox read it.
            SendMessageW(GetDlgItem(box, IDC_INPUTBOX_EDIT), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"typed text"));
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            return true;
        });
        typed = InputBox(L"UHA Protected Archive", L"Please Enter Password : ", L"default");
        EXPECT_TRUE(driver.Acted());
    }
    EXPECT_EQ(title, L"UHA Protected Archive");
    EXPECT_EQ(prompt, L"Please Enter Password : ");
    EXPECT_EQ(initial, L"default");
    EXPECT_EQ(typed, L"typed text");
    {
        // Text is typed into the box and then it is cancelled. InputBox must return empty, not the
        // edited text.
        DialogDriver driver([](HWND box) {
            SendMessageW(GetDlgItem(box, IDC_INPUTBOX_EDIT), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"not this"));
            return PostMessageW(box, WM_COMMAND, IDCANCEL, 0) != 0;
        });
        EXPECT_EQ(InputBox(L"T", L"P", L"d"), L"");
    }
    SetResourceModule(nullptr);
    FreeLibrary(dravik);
}

TEST(Boxes, RealFolderBrowserDisablesOtherWindowsAndRestoresThem) {
    // This visible top-level window is what the test watches. The browser must disable it while it
    // is open and enable it again afterwards.
    HWND other = CreateWindowExW(0, L"STATIC", L"other window", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    // The callback writes this flag on the driver thread and the test reads it here, so it is
    // atomic. It starts true so the check fails if the callback never runs.
    std::atomic<bool> otherEnabledMeanwhile{true};
    TempFolder temp;
    std::wstring folder = temp.Path();
    bool chosen = true;
    {
        DialogDriver driver([&](HWND browser) {
            otherEnabledMeanwhile = IsWindowEnabled(other) != FALSE;
            return PostMessageW(browser, WM_COMMAND, IDCANCEL, 0) != 0;
        });
        chosen = BrowseForFolder(L"Select Path", L"", folder);
        EXPECT_TRUE(driver.Acted());
    }
    EXPECT_FALSE(chosen);
    // On cancel the folder argument must keep its value, here the existing temp folder.
    EXPECT_EQ(folder, temp.Path());
    EXPECT_FALSE(otherEnabledMeanwhile);
    EXPECT_TRUE(IsWindowEnabled(other));
    DestroyWindow(other);
}
} // namespace
