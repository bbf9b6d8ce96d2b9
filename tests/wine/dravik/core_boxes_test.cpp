// The core's boxes under Wine: through the seam, and the real windows driven by a second thread.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "core/FunzioniGenerali_win.h"
#include "core_res.h"
#include "wine/support/ScriptedModals.h"
#include "wine/support/WineTest.h"

using namespace winetest;

namespace {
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

    const ModalKind kinds[] = {ModalKind::AskYesNo,         ModalKind::AskYesNo,        ModalKind::AskOkCancel,
                               ModalKind::AskOkCancel,      ModalKind::ErrorBox,        ModalKind::InfoBox,
                               ModalKind::ApplicationError, ModalKind::ApplicationError};
    ASSERT_EQ(modals.Shown().size(), std::size(kinds));
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        EXPECT_EQ(modals.Shown()[i].kind, kinds[i]) << i;
        EXPECT_EQ(modals.Shown()[i].caption, ApplicationTitle()) << i;
    }
    EXPECT_EQ(modals.Shown()[4].text, L"File NOT Found");
    EXPECT_EQ(modals.Shown()[6].text, L"Error creating process : 2.");
    EXPECT_EQ(modals.Shown()[7].text, L"Windows Could Crash!!");
}

TEST(Boxes, InputBoxThroughTheSeam) {
    ScriptedModals modals;
    modals.Answer(true, L"s3cret").Answer(false, L"typed then cancelled");
    EXPECT_EQ(InputBox(L"UHA Protected Archive", L"Please Enter Password : ", L""), L"s3cret");
    EXPECT_EQ(InputBox(L"UHA Protected Archive", L"Please Enter Password : ", L"x"), L"");
    ASSERT_EQ(modals.Shown().size(), 2u);
    EXPECT_EQ(modals.Shown()[0].kind, ModalKind::InputBox);
    EXPECT_EQ(modals.Shown()[0].caption, L"UHA Protected Archive");
    EXPECT_EQ(modals.Shown()[0].text, L"Please Enter Password : ");
    EXPECT_EQ(modals.Shown()[1].value, L"x");
}

TEST(Boxes, BrowseForFolderThroughTheSeam) {
    ScriptedModals modals;
    TempFolder temp;
    std::wstring folder = temp.Path() + L"does not exist";
    EXPECT_FALSE(BrowseForFolder(L"Select Path", L"", folder));
    EXPECT_EQ(folder, L"");
    ASSERT_EQ(modals.Shown().size(), 1u);
    EXPECT_EQ(modals.Shown()[0].kind, ModalKind::BrowseFolder);
    EXPECT_EQ(modals.Shown()[0].value, L"");

    modals.Answer(true, L"C:\\windows");
    folder = temp.Path();
    EXPECT_TRUE(BrowseForFolder(L"Select Path", L"", folder));
    EXPECT_EQ(folder, L"C:\\windows");
    EXPECT_EQ(modals.Shown()[1].value, temp.Path());
}

// Hands the first visible dialog of this thread (the one about to run the modal loop) to act, on a
// second thread. A hook tells the driver each time a window of this thread is shown or moved, and
// it looks again; a dialog that has not shown after 30 s fails the test.
class DialogDriver {
public:
    explicit DialogDriver(std::function<bool(HWND)> act) : thread_(GetCurrentThreadId()), act_(std::move(act)) {
        changed_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        hook_ = SetWindowsHookExW(WH_CALLWNDPROCRET, Watch, nullptr, thread_);
        EXPECT_NE(changed_, nullptr);
        EXPECT_NE(hook_, nullptr);
        worker_ = std::thread([this] { Run(); });
    }
    ~DialogDriver() {
        worker_.join();
        UnhookWindowsHookEx(hook_);
        CloseHandle(changed_);
        changed_ = nullptr;
        EXPECT_TRUE(acted_) << "no dialog showed within " << kDeadlineMs << " ms";
    }
    bool Acted() const { return acted_; }

private:
    static constexpr DWORD kDeadlineMs = 30000;

    static LRESULT CALLBACK Watch(int code, WPARAM wParam, LPARAM lParam) {
        auto* message = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        if (code == HC_ACTION && (message->message == WM_SHOWWINDOW || message->message == WM_WINDOWPOSCHANGED))
            SetEvent(changed_);
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static BOOL CALLBACK Visit(HWND window, LPARAM parameter) {
        wchar_t className[32] = {};
        GetClassNameW(window, className, 32);
        if (wcscmp(className, L"#32770") == 0 && IsWindowVisible(window)) {
            *reinterpret_cast<HWND*>(parameter) = window;
            return FALSE;
        }
        return TRUE;
    }
    void Run() {
        DWORD start = GetTickCount();
        for (;;) {
            HWND dialog = nullptr;
            EnumThreadWindows(thread_, Visit, reinterpret_cast<LPARAM>(&dialog));
            if (dialog && act_(dialog)) {
                acted_ = true;
                return;
            }
            DWORD spent = GetTickCount() - start;
            if (spent >= kDeadlineMs)
                return;
            WaitForSingleObject(changed_, kDeadlineMs - spent);
        }
    }
    // One driver at a time: the hook procedure has no other way to reach it.
    static inline HANDLE changed_ = nullptr;
    DWORD thread_;
    std::function<bool(HWND)> act_;
    HHOOK hook_ = nullptr;
    std::atomic<bool> acted_{false};
    std::thread worker_;
};

// With CORE_SHOT_DIR set, saves a picture of the window there (to look at the real thing).
void SaveShot(HWND window, const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    if (!GetEnvironmentVariableW(L"CORE_SHOT_DIR", folder, MAX_PATH))
        return;
    Sleep(700);
    RECT rect;
    GetWindowRect(window, &rect);
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFOHEADER header{sizeof(header), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::string pixels(static_cast<std::size_t>(((width * 3 + 3) & ~3) * height), '\0');
    GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
    BITMAPFILEHEADER file{0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(header) + pixels.size()), 0, 0,
                          sizeof(BITMAPFILEHEADER) + sizeof(header)};
    HANDLE out = CreateFileW((std::wstring(folder) + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                             nullptr);
    DWORD written = 0;
    WriteFile(out, &file, sizeof(file), &written, nullptr);
    WriteFile(out, &header, sizeof(header), &written, nullptr);
    WriteFile(out, pixels.data(), static_cast<DWORD>(pixels.size()), &written, nullptr);
    CloseHandle(out);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

std::wstring WindowText(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

TEST(Boxes, RealMessageBoxAnswersYesAndNo) {
    std::wstring caption;
    bool yes = false;
    {
        DialogDriver driver([&](HWND box) {
            caption = WindowText(box);
            SaveShot(box, L"askyesno.bmp");
            PostMessageW(box, WM_COMMAND, IDYES, 0);
            return true;
        });
        yes = AskYesNo(L"Real box: yes?");
        EXPECT_TRUE(driver.Acted());
    }
    EXPECT_TRUE(yes);
    EXPECT_EQ(caption, ApplicationTitle());
    {
        DialogDriver driver([](HWND box) { return PostMessageW(box, WM_COMMAND, IDCANCEL, 0) != 0; });
        EXPECT_FALSE(AskOkCancel(L"Real box: cancel"));
    }
}

TEST(Boxes, RealInputBoxFromDravikResources) {
    HMODULE dravik = LoadLibraryExW((BinDir() + L"Dravik.exe").c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(dravik, nullptr) << "Dravik.exe must be built";
    SetResourceModule(dravik);

    std::wstring title, prompt, initial;
    std::wstring typed;
    {
        DialogDriver driver([&](HWND box) {
            title = WindowText(box);
            prompt = WindowText(GetDlgItem(box, IDC_INPUTBOX_PROMPT));
            initial = WindowText(GetDlgItem(box, IDC_INPUTBOX_EDIT));
            SaveShot(box, L"inputbox.bmp");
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
    HWND other = CreateWindowExW(0, L"STATIC", L"other window", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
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
    EXPECT_EQ(folder, temp.Path());
    EXPECT_FALSE(otherEnabledMeanwhile);
    EXPECT_TRUE(IsWindowEnabled(other));
    DestroyWindow(other);
}
} // namespace
