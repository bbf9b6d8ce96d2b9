// The window layer's boundaries: an exception in a handler reaches the general error box and
// never Windows' own frames, and an owned form's window goes while the form still answers.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/FunzioniGenerali_win.h"
#include "core_res.h"
#include "ui/Window_win.h"
#include "wine/support/ScriptedModals.h"
#include "wine/support/WineTest.h"

namespace {

// Sends messages to two forms and a dialog to show that an exception thrown in a handler is caught
// at the window layer and reported as an ApplicationError modal, which ScriptedModals records, and
// that the window keeps working afterwards. The private message kThrow uses its wParam to choose
// which exception the form throws. A Seen record is held by reference and outlives its form. It
// shows whether WM_DESTROY and OnDestroyed reached a form destroyed through ui::Owned, compared
// with a form destroyed by its own destructor.
constexpr UINT kThrow = WM_APP + 7;

class ThrowingForm : public ui::Form {
public:
    bool Create() {
        return CreateForm(GetModuleHandleW(nullptr), L"DravikTestThrowingForm", WS_OVERLAPPEDWINDOW, 0, L"", 0, 0,
                          100, 100, nullptr, nullptr, nullptr);
    }
    int handled = 0;

protected:
    // A wParam of 1 throws a standard exception and 2 throws a plain int. Any other value counts
    // the call and returns 5, which the test can tell apart from the 0 that a caught exception
    // yields.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kThrow) {
            if (wParam == 1)
                throw std::runtime_error("Cannot read the archive list");
            if (wParam == 2)
                throw 42;
            ++handled;
            return 5;
        }
        return ui::Form::OnMessage(message, wParam, lParam);
    }
};

TEST(WindowBoundary, AnExceptionInAFormHandlerGoesToTheGeneralErrorBox) {
    ScriptedModals modals;
    ThrowingForm form;
    ASSERT_TRUE(form.Create());
    // Both throwing sends are expected to return 0 instead of unwinding through the system's
    // message dispatch.
    EXPECT_EQ(form.Send(kThrow, 1), 0);
    EXPECT_EQ(form.Send(kThrow, 2), 0);
    // The window keeps working after both.
    EXPECT_EQ(form.Send(kThrow, 0), 5);
    EXPECT_EQ(form.handled, 1);
    // There is one modal per throw, in order. The exception's message gets a full stop appended,
    // and the int, which carries no text, becomes the generic text.
    ASSERT_EQ(modals.Shown().size(), 2u);
    EXPECT_EQ(modals.Shown()[0].kind, ModalKind::ApplicationError);
    EXPECT_EQ(modals.Shown()[0].text, L"Cannot read the archive list.");
    EXPECT_EQ(modals.Shown()[1].kind, ModalKind::ApplicationError);
    EXPECT_EQ(modals.Shown()[1].text, L"Unknown error.");
    form.Destroy();
}

// The input box template is the one dialog of the core; any template does.
class ThrowingDialog : public ui::Dialog {
public:
    explicit ThrowingDialog(HINSTANCE resources) : ui::Dialog(resources, IDD_INPUTBOX) {}

protected:
    bool OnCommand(int id, int, HWND) override {
        if (id == IDOK)
            throw std::runtime_error("Error creating process : 2");
        return false;
    }
};

TEST(WindowBoundary, AnExceptionInADialogHandlerGoesToTheGeneralErrorBox) {
    ScriptedModals modals;
    // Dravik.exe is mapped only as a resource image, so its dialog template can be used without
    // running its code. That module is the handle the dialog loads its resources from.
    HMODULE dravik = LoadLibraryExW((winetest::BinDir() + L"Dravik.exe").c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(dravik, nullptr) << "Dravik.exe must be built";
    ui::Owned<ThrowingDialog> dialog(reinterpret_cast<HINSTANCE>(dravik));
    ASSERT_TRUE(dialog.CreateModeless(nullptr));
    // A click on IDOK makes OnCommand throw, and the dialog must still exist afterwards.
    dialog.Send(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_EQ(modals.Shown().size(), 1u);
    EXPECT_EQ(modals.Shown()[0].text, L"Error creating process : 2.");
    EXPECT_TRUE(IsWindow(dialog.Handle()));
    dialog.Destroy();
    FreeLibrary(dravik);
}

// Records what its own handler saw; the record outlives the form.
struct Seen {
    bool destroy = false;
    bool destroyed = false;
};

class RecordingForm : public ui::Form {
public:
    explicit RecordingForm(Seen& seen) : seen_(seen) {}
    bool Create() {
        return CreateForm(GetModuleHandleW(nullptr), L"DravikTestRecordingForm", WS_OVERLAPPEDWINDOW, 0, L"", 0, 0,
                          100, 100, nullptr, nullptr, nullptr);
    }

protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_DESTROY)
            seen_.destroy = true;
        return ui::Form::OnMessage(message, wParam, lParam);
    }
    void OnDestroyed() override { seen_.destroyed = true; }

private:
    Seen& seen_;
};

TEST(WindowBoundary, AnOwnedFormSeesItsOwnDestructionAndABareOneIsDestroyedQuietly) {
    Seen owned;
    HWND window = nullptr;
    {
        // Leaving this scope destroys the owner. The owner must take the window down while the
        // form object can still receive WM_DESTROY and OnDestroyed.
        ui::Owned<RecordingForm> form(owned);
        ASSERT_TRUE(form.Create());
        window = form.Handle();
    }
    EXPECT_TRUE(owned.destroy);
    EXPECT_TRUE(owned.destroyed);
    EXPECT_FALSE(IsWindow(window));

    // Without the owner the window still goes, and no message reaches the half-destroyed object.
    Seen bare;
    {
        RecordingForm form(bare);
        ASSERT_TRUE(form.Create());
        window = form.Handle();
    }
    // The bare form's own destructor is expected to destroy the window without routing WM_DESTROY
    // to the override, so its record stays false.
    EXPECT_FALSE(bare.destroy);
    EXPECT_FALSE(IsWindow(window));
}

} // namespace
