#pragma once

// The entry of a thread that works for another: no exception may leave it (that ends the
// program), so the first one its body throws is kept, under the lock the two threads share, and
// the waiting thread is woken to throw it where it needs the work.
#include <condition_variable>
#include <exception>
#include <mutex>

namespace uharc {

template <class Body>
void RunKeepingFailure(Body&& body, std::mutex& mutex, std::exception_ptr& failure,
                       std::condition_variable& waiting) noexcept {
    try {
        body();
    } catch (...) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!failure)
                failure = std::current_exception();
        }
        waiting.notify_all();
    }
}

} // namespace uharc
