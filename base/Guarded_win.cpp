#include "base/Guarded_win.h"

namespace base {

namespace {
ErrorReporter g_errorReporter = nullptr;
}

void SetErrorReporter(ErrorReporter reporter) {
    g_errorReporter = reporter;
}

void ReportBoundaryError(std::exception_ptr error) noexcept {
    try {
        if (g_errorReporter)
            g_errorReporter(error);
    } catch (...) {
        // Nothing more can be done with an error from the error report.
    }
}

} // namespace base
