#include "wine/support/Waits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>

namespace winetest {

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    while (!done()) {
        // What is queued first: the wait below wakes only for input newer than the last look.
        ServePending();
        if (done())
            break;
        DWORD spent = GetTickCount() - start;
        if (spent >= timeoutMs)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs - spent, QS_ALLINPUT);
    }
    return true;
}

void PumpFor(DWORD milliseconds) {
    PumpUntil([] { return false; }, milliseconds);
}

void ServePending() {
    MSG message;
    // A WM_QUIT left by a window a test destroyed is taken and dropped.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

namespace {

bool HasUpdate(HWND window) {
    return GetUpdateRect(window, nullptr, FALSE) != FALSE;
}

// Whether window or a window inside it still waits for its WM_PAINT.
bool Unpainted(HWND window) {
    bool unpainted = HasUpdate(window);
    if (!unpainted)
        EnumChildWindows(
            window,
            [](HWND child, LPARAM found) {
                if (!IsWindowVisible(child) || !HasUpdate(child))
                    return TRUE;
                *reinterpret_cast<bool*>(found) = true;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&unpainted));
    return unpainted;
}

} // namespace

bool SettlePainting(HWND window, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    auto late = [&] { return GetTickCount() - start >= timeoutMs; };
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
        for (;;) {
            RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            MSG message;
            if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            } else if (!Unpainted(window)) {
                return true; // that empty look put the drawing on the screen
            } else if (late()) {
                return false;
            }
        }
    }
    // Another thread's window: that thread answers a sent message only from its message loop, so
    // two answers with nothing left to paint between them mean it painted and went idle.
    int idleAnswers = 0;
    while (idleAnswers < 2) {
        DWORD_PTR answer = 0;
        DWORD spent = GetTickCount() - start;
        if (spent >= timeoutMs ||
            !SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs - spent, &answer))
            return false;
        idleAnswers = Unpainted(window) ? 0 : idleAnswers + 1;
        if (idleAnswers == 0)
            Sleep(10);
    }
    return true;
}

DialogDriver::DialogDriver(std::function<bool(HWND)> act, bool required)
    : thread_(GetCurrentThreadId()), act_(std::move(act)), required_(required) {
    changed_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    hook_ = SetWindowsHookExW(WH_CALLWNDPROCRET, Watch, nullptr, thread_);
    EXPECT_NE(changed_, nullptr);
    EXPECT_NE(hook_, nullptr);
    worker_ = std::thread([this] { Run(); });
}

DialogDriver::~DialogDriver() {
    worker_.join();
    UnhookWindowsHookEx(hook_);
    CloseHandle(changed_);
    changed_ = nullptr;
    if (required_) {
        EXPECT_TRUE(acted_) << "no dialog was acted on within " << kWaitMs << " ms";
    }
}

void DialogDriver::Stop() {
    stopped_ = true;
    SetEvent(changed_);
}

LRESULT CALLBACK DialogDriver::Watch(int code, WPARAM wParam, LPARAM lParam) {
    auto* message = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && (message->message == WM_SHOWWINDOW || message->message == WM_WINDOWPOSCHANGED))
        SetEvent(changed_);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void DialogDriver::Run() {
    DWORD start = GetTickCount();
    while (!stopped_) {
        HWND dialog = nullptr;
        EnumThreadWindows(
            thread_,
            [](HWND window, LPARAM found) {
                wchar_t className[32] = {};
                GetClassNameW(window, className, 32);
                if (wcscmp(className, L"#32770") != 0 || !IsWindowVisible(window))
                    return TRUE;
                *reinterpret_cast<HWND*>(found) = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&dialog));
        if (dialog && act_(dialog)) {
            acted_ = true;
            return;
        }
        DWORD spent = GetTickCount() - start;
        if (spent >= kWaitMs)
            return;
        // A dialog that is there but not ready for act is looked at again soon.
        WaitForSingleObject(changed_, dialog ? std::min<DWORD>(kWaitMs - spent, 50) : kWaitMs - spent);
    }
}

} // namespace winetest
