#pragma once

// Moves a test makes from inside a modal loop (a dialog's, the progress window's): a thread timer
// runs each step once its condition holds. A step that never comes within the time runs the
// rescue, which closes what is open, so a failing test cannot hang.
#include <windows.h>

#include <deque>
#include <functional>

namespace winetest {

class ModalScript {
public:
    explicit ModalScript(std::function<void()> rescue) : rescue_(std::move(rescue)) {}
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;
    ~ModalScript() { Stop(); }

    ModalScript& When(std::function<bool()> ready, std::function<void()> act) {
        steps_.push_back({std::move(ready), std::move(act)});
        return *this;
    }
    // Runs on every tick, whatever the steps do.
    ModalScript& Watch(std::function<void()> watch) {
        watch_ = std::move(watch);
        return *this;
    }
    void Start(DWORD limitMs = 60000) {
        current_ = this;
        limit_ = limitMs;
        started_ = GetTickCount();
        timer_ = SetTimer(nullptr, 0, 30, Tick);
    }
    void Stop() {
        if (timer_)
            KillTimer(nullptr, timer_);
        timer_ = 0;
        if (current_ == this)
            current_ = nullptr;
    }
    bool Finished() const { return steps_.empty(); }
    bool TimedOut() const { return timedOut_; }

private:
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        ModalScript* self = current_;
        if (!self || self->running_)
            return;
        self->running_ = true;
        if (self->watch_)
            self->watch_();
        if (!self->steps_.empty() && self->steps_.front().ready()) {
            Step step = std::move(self->steps_.front());
            self->steps_.pop_front();
            step.act();
        } else if (GetTickCount() - self->started_ > self->limit_ && !self->timedOut_) {
            self->timedOut_ = true;
            self->steps_.clear();
            if (self->rescue_)
                self->rescue_();
        }
        self->running_ = false;
    }

    static inline ModalScript* current_ = nullptr;
    std::function<void()> rescue_;
    std::deque<Step> steps_;
    std::function<void()> watch_;
    UINT_PTR timer_ = 0;
    DWORD started_ = 0;
    DWORD limit_ = 60000;
    bool running_ = false;
    bool timedOut_ = false;
};

} // namespace winetest
