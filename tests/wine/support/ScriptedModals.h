#pragma once

// Answers Dravik's modal boxes in a test: queue the answers, run the code, read what was shown.
// Every box asked for beyond the queued answers is answered with a refusal (No, Cancel, empty).
#include <deque>
#include <vector>

#include "core/ModalSeam_win.h"

class ScriptedModals {
public:
    ScriptedModals();
    ~ScriptedModals();
    ScriptedModals(const ScriptedModals&) = delete;
    ScriptedModals& operator=(const ScriptedModals&) = delete;

    ScriptedModals& Answer(bool ok, std::wstring text = L"", int code = 0);
    const std::vector<ModalRequest>& Shown() const { return shown_; }
    void Clear() { shown_.clear(); }

private:
    std::deque<ModalAnswer> answers_;
    std::vector<ModalRequest> shown_;
};
