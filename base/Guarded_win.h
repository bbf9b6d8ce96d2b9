#pragma once

// The exception boundary: no exception may cross into Windows' code (a window procedure, a
// thread's entry, a COM method), since those frames cannot unwind it. Each boundary runs its body
// through Guarded, and the program decides once where a caught error is reported.
#include <exception>

namespace base {

using ErrorReporter = void (*)(std::exception_ptr error);
void SetErrorReporter(ErrorReporter reporter);
void ReportBoundaryError(std::exception_ptr error) noexcept;

// Runs body; an exception it raises is reported and fallback() is returned instead.
template <class Body, class Fallback> auto Guarded(Body&& body, Fallback&& fallback) noexcept -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        ReportBoundaryError(std::current_exception());
    }
    try {
        return fallback();
    } catch (...) {
        return decltype(body())();
    }
}

} // namespace base
