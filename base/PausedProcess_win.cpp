/*
 * Freezes the threads of a live process for the object's lifetime. It keeps one handle for each
 * thread it managed to suspend, and the destructor resumes exactly those.
 */
#include "base/PausedProcess_win.h"

#include <tlhelp32.h>

namespace base {

PausedProcess::PausedProcess(HANDLE process) {
    DWORD id = process ? GetProcessId(process) : 0;
    DWORD exitCode = 0;
    if (!id || !GetExitCodeProcess(process, &exitCode) || exitCode != STILL_ACTIVE)
        return;
    // The thread snapshot covers the whole system, so each entry is filtered by its owning process
    // id below.
    ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot)
        return;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot.Get(), &entry); more; more = Thread32Next(snapshot.Get(), &entry)) {
        if (entry.th32OwnerProcessID != id)
            continue;
        ScopedHandle thread(OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID));
        // A thread is kept only when SuspendThread succeeded, so the destructor never resumes a
        // thread this object did not suspend.
        if (thread && SuspendThread(thread.Get()) != static_cast<DWORD>(-1))
            threads_.push_back(std::move(thread));
    }
}

PausedProcess::~PausedProcess() {
    for (ScopedHandle& thread : threads_)
        ResumeThread(thread.Get());
}

} // namespace base
