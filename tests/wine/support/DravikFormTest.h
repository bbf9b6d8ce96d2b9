#pragma once

// The fixtures of Dravik's in-process tests. Dravik keeps process-wide state in every layer (the
// shared data, the run's arguments, the catalogue and its view, the job windows, the redirector
// and the job's values, the application title and window, the job host, the modal seam), and a
// test program runs many cases in one process: each case starts and ends with all of it as a run
// starts, and with no settings stored.
// Header only: it needs Dravik's code, which the other test programs do not link.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

#include "catalogue/ArchiveView_win.h"
#include "core/DatiComuni.h"
#include "core/FunzioniGenerali_win.h"
#include "core/ModalSeam_win.h"
#include "core/SwitchDispatch.h"
#include "core/Version.h"
#include "jobs/JobCleanup_win.h"
#include "jobs/JobHost_win.h"
#include "jobs/Redirect_win.h"
#include "jobs/TFormComprimiUnit_win.h"
#include "jobs/TFormEstraiUnit_win.h"
#include "jobs/TFormInfoUnit_win.h"
#include "jobs/TFormProgressUnit_win.h"
#include "mainwindow/TFormAboutUnit_win.h"
#include "mainwindow/TFormMainUnit_win.h"
#include "mainwindow/TFormOptionsUnitt_win.h"
#include "ui/XPTheme_win.h"
#include "wine/support/ScriptedModals.h"
#include "wine/support/Waits.h"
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

// A window's WM_DESTROY posts WM_QUIT; a test thread must not keep it.
inline void DrainQuit() {
    MSG message;
    while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

// The job layer as a run starts: its windows and the redirector freed first (freeing the
// redirector kills an archiver still running and waits for its reader), then its values.
inline void ResetJobState() {
    ResetComprimiState();
    ResetEstraiState();
    FormInfo.reset();
    ResetProgressState();
    CurrentRedirector.reset();
    TakeRunTempFiles(); // forgotten, not deleted: each test cleans its own folder
}

// Every process-wide value of Dravik as a run starts. The main window, options and about forms
// name themselves while they live (FormMain, FormOptions, FormAbout, the job host): a test destroys
// the forms it made, and DravikFormTest checks that none outlived it.
inline void ResetSharedState() {
    ResetJobState();
    ResetCatalogue();
    ResetDatiComuni();
    SetProgramArguments({});
    SetApplicationTitle(kDravikTitle);
    SetApplicationWindow(nullptr);
    SetJobHost(nullptr);
    SetModalHandler(nullptr);
}

// A case that touches Dravik's shared state. The reset runs before the members of a derived
// fixture are made and again after they are gone, so a ScriptedModals member answers from the
// first box on and nothing a case made reaches the next.
class SharedStateTest : public ::testing::Test {
protected:
    SharedStateTest() {
        ResetSharedState();
        ClearDravikSettings();
    }
    ~SharedStateTest() override {
        ResetSharedState();
        ClearDravikSettings();
        DrainQuit();
    }
};

// Every test of Dravik's forms and dialogs: Dravik's resources and visual styles, a fresh working
// folder, every box answered through the seam, and the main window it makes.
class DravikFormTest : public SharedStateTest {
protected:
    static void SetUpTestSuite() { LoadDravikResources(); }
    void SetUp() override {
        LoadDravikResources();
        ASSERT_NE(ResourceModule(), GetModuleHandleW(nullptr)) << "Dravik.exe must be built";
    }
    void TearDown() override {
        ResetJobState(); // the job windows go before the main window that owns them
        form_.reset();
        DrainQuit();
        EXPECT_EQ(FormMain, nullptr) << "a main window outlived its test";
        EXPECT_EQ(JobHost(), nullptr);
        EXPECT_EQ(FormOptions, nullptr);
        EXPECT_EQ(FormAbout, nullptr);
    }

    // A new main window, created and hidden, its file browser loaded (it replaces the previous one).
    TFormMain& MakeForm() {
        form_.reset();
        DrainQuit();
        form_ = std::make_unique<ui::Owned<TFormMain>>(DravikResources());
        EXPECT_TRUE(form_->Create());
        EXPECT_TRUE(form_->ShellListView1.WaitLoaded(kWaitMs));
        return *form_;
    }
    // The main window as the job windows find it: created and shown, the application titled
    // "Dravik", the jobs working in work_.
    void ShowMainWindow() {
        form_ = std::make_unique<ui::Owned<TFormMain>>(DravikResources());
        ASSERT_TRUE(form_->Create());
        form_->SetVisible(true);
        SetApplicationTitle(L"Dravik");
        CurrentFilePath = work_.Path();
    }

    TempFolder work_;
    ScriptedModals modals_;
    std::unique_ptr<TFormMain> form_;
};

} // namespace winetest
