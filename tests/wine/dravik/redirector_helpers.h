#pragma once

// Shared by the redirector and clean-up tests: watching for the redirector's hand-overs (serving
// them is Waits.h's PumpUntil).
#include <windows.h>

#include "wine/support/Waits.h"

// Waits, serving nothing, until a message posted to this thread is queued (a reader's hand-over)
// or the time is up.
inline bool WaitForPostedMessage(DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        // Also marks what is queued as seen, so the wait below wakes only for a newer message.
        if (HIWORD(GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE)
            return true;
        DWORD spent = GetTickCount() - start;
        if (spent >= timeoutMs)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs - spent, QS_POSTMESSAGE);
    }
}

inline HANDLE DuplicateProcess(HANDLE process) {
    HANDLE copy = nullptr;
    DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
    return copy;
}
