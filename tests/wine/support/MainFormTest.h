#pragma once

// The main window in a Dravik test program: Dravik's resources and visual styles loaded once,
// settings and shared state cleared around each test, every box answered through the seam.
// Header only: it needs Dravik's code, which the other test programs do not link.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

#include "core/DatiComuni.h"
#include "core/FunzioniGenerali_win.h"
#include "mainwindow/TFormMainUnit_win.h"
#include "ui/XPTheme_win.h"
#include "wine/support/ScriptedModals.h"
#include "wine/support/WineTest.h"

namespace winetest {

// Dialogs, menus and strings come from the built Dravik.exe (the test program has none of its own).
inline void LoadDravikResources() {
    InitXPTheme();
    if (!ResourceModule() || ResourceModule() == GetModuleHandleW(nullptr))
        SetResourceModule(LoadLibraryExW((BinDir() + L"Dravik.exe").c_str(), nullptr,
                                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
}

inline HINSTANCE DravikResources() {
    return reinterpret_cast<HINSTANCE>(ResourceModule());
}

inline void ClearDravikSettings() {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Dravik");
}

inline void ResetSharedState() {
    CurrentOpenUHAFile.clear();
    currentUHApath.clear();
    CurrentPassword.clear();
    HasPassword = false;
    SimpleView = false;
    CurrentFilePath.clear();
    FileListTemp.clear();
}

// A window's WM_DESTROY posts WM_QUIT; a test thread must not keep it.
inline void DrainQuit() {
    MSG message;
    while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

class MainFormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadDravikResources(); }
    void SetUp() override {
        ASSERT_NE(ResourceModule(), nullptr);
        ClearDravikSettings();
        ResetSharedState();
    }
    void TearDown() override {
        form_.reset();
        DrainQuit();
        ClearDravikSettings();
        ResetSharedState();
    }
    // A new main window, created, with its file browser loaded (it replaces the previous one).
    TFormMain& MakeForm() {
        form_ = std::make_unique<ui::Owned<TFormMain>>(DravikResources());
        EXPECT_TRUE(form_->Create());
        EXPECT_TRUE(form_->ShellListView1.WaitLoaded(20000));
        return *form_;
    }

    ScriptedModals modals_;
    std::unique_ptr<TFormMain> form_;
};

} // namespace winetest
