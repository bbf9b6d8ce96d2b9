/*
 * Keeps the installed handler and the application title in function-local statics, made on first
 * use and shared by every caller. AnswerThroughSeam returns nothing while no handler is installed.
 */
#include "core/ModalSeam_win.h"

#include "core/Version.h"

namespace {
ModalHandler& Handler() {
    static ModalHandler handler;
    return handler;
}

std::wstring& Title() {
    static std::wstring title = kDravikTitle;
    return title;
}
} // namespace

void SetModalHandler(ModalHandler handler) {
    Handler() = std::move(handler);
}

std::optional<ModalAnswer> AnswerThroughSeam(const ModalRequest& request) {
    if (!Handler())
        return std::nullopt;
    return Handler()(request);
}

void SetApplicationTitle(const std::wstring& title) {
    Title() = title;
}

const std::wstring& ApplicationTitle() {
    return Title();
}
