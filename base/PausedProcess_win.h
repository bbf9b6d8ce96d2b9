#pragma once

// A running process held still while the object lives: each of its threads is suspended when it
// is made and resumed when it goes. A process that has ended, or threads that cannot be reached,
// are simply not held.
#include <windows.h>

#include <vector>

#include "base/Scoped_win.h"

namespace base {

class PausedProcess {
public:
    // process: a handle of the process (its id is read from it); null holds nothing.
    explicit PausedProcess(HANDLE process);
    ~PausedProcess();
    PausedProcess(const PausedProcess&) = delete;
    PausedProcess& operator=(const PausedProcess&) = delete;

    // How many of its threads are held.
    std::size_t HeldThreads() const { return threads_.size(); }

private:
    std::vector<ScopedHandle> threads_;
};

} // namespace base
