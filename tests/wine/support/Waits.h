#pragma once

// Waiting on what a test waits for, never on the clock: messages served until a condition holds,
// a window painted and on the screen, a dialog shown. Every wait has a deadline far beyond what a
// busy machine needs, and returns as soon as its condition holds.
#include <windows.h>

#include <atomic>
#include <functional>
#include <thread>

namespace winetest {

// How long a wait for something that is sure to come may take before the test gives up on it.
constexpr DWORD kWaitMs = 30000;

// Serves this thread's messages until done() holds; false when timeoutMs passes first.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = kWaitMs);
// Serves this thread's messages for a while, where a test looks for something that must not
// happen.
void PumpFor(DWORD milliseconds);
// Serves what is already queued for this thread, and returns.
void ServePending();

// Until window and every window inside it have nothing left to paint and what they painted is on
// the screen. From the window's own thread it paints and serves messages until the queue is empty
// (Wine puts a window's drawing on the screen when its thread finds nothing to do); from another
// thread it waits for that thread to do so. False when timeoutMs passes first.
bool SettlePainting(HWND window, DWORD timeoutMs = kWaitMs);

// Hands the first visible dialog ("#32770") of this thread, the one the code under test is about
// to run its modal loop for, to act on a second thread. A hook tells the driver each time a window
// of this thread is shown or moved, and it looks again; act returns false to be given the dialog
// again. When a dialog is required, none acted on within kWaitMs fails the test.
class DialogDriver {
public:
    explicit DialogDriver(std::function<bool(HWND)> act, bool required = true);
    ~DialogDriver();
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;
    bool Acted() const { return acted_; }
    // The code that could show a dialog has returned: no more looking.
    void Stop();

private:
    static LRESULT CALLBACK Watch(int code, WPARAM wParam, LPARAM lParam);
    void Run();

    // One driver at a time: the hook procedure has no other way to reach it.
    static inline HANDLE changed_ = nullptr;
    DWORD thread_;
    std::function<bool(HWND)> act_;
    bool required_;
    HHOOK hook_ = nullptr;
    std::atomic<bool> acted_{false};
    std::atomic<bool> stopped_{false};
    std::thread worker_;
};

} // namespace winetest
