/*
 * Installs a seam handler that records every request, then answers from the queue front, or with a
 * value-initialised ModalAnswer once empty; the destructor removes it.
 */
#include "wine/support/ScriptedModals.h"

ScriptedModals::ScriptedModals() {
    SetModalHandler([this](const ModalRequest& request) {
        shown_.push_back(request);
        if (answers_.empty())
            return ModalAnswer{};
        ModalAnswer answer = answers_.front();
        answers_.pop_front();
        return answer;
    });
}

ScriptedModals::~ScriptedModals() {
    SetModalHandler(nullptr);
}

ScriptedModals& ScriptedModals::Answer(bool ok, std::wstring text, int code) {
    answers_.push_back(ModalAnswer{ok, std::move(text), code});
    return *this;
}
