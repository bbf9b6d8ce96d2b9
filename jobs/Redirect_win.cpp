#include "jobs/Redirect_win.h"

#include <atomic>
#include <vector>

#include "base/CodePage_win.h"

std::unique_ptr<TRedirector> CurrentRedirector;

// State shared by a redirector, its reader threads and the hand-overs still queued. The owner
// pointer is read and cleared only in the main thread; the reader looks only at cancelled.
struct TRedirectorShared {
    TRedirector* owner = nullptr;
    std::atomic<bool> cancelled{false};
    base::ScopedHandle cancelEvent; // set when the owner is destroyed: queued hand-overs give up
};

// The reader of one child: created by Execute, ends after the end-of-child step, after a failed
// step, or when the redirector is destroyed.
class TRedirectorThread {
public:
    TRedirectorThread(std::shared_ptr<TRedirectorShared> shared, HANDLE process)
        : shared_(std::move(shared)), process_(process) {}

    // Starts the loop on a thread that holds this object until it ends.
    static std::shared_ptr<TRedirectorThread> Start(std::shared_ptr<TRedirectorThread> reader);
    void RequestStop() { stop_ = true; }
    bool StopRequested() const { return stop_; }
    HANDLE Handle() const { return handle_.Get(); }

private:
    enum class StepResult { Ran, Failed, Cancelled };
    static DWORD WINAPI Main(void* parameter);
    void Loop();
    // Runs step in the main thread and waits for it; output tells whether it read anything.
    StepResult HandOver(std::function<bool(TRedirector&)> step, bool* output = nullptr);

    std::shared_ptr<TRedirectorShared> shared_;
    HANDLE process_; // owned by the redirector, which outlives the loop
    base::ScopedHandle handle_;
    std::atomic<bool> stop_{false};
};

namespace {

constexpr UINT kHandOverMessage = WM_APP + 1;

// One step queued for the main thread. The reader and the queued message each hold a reference,
// so either may be the last to let go.
struct HandOverRequest {
    std::shared_ptr<TRedirectorShared> shared;
    std::function<bool(TRedirector&)> step;
    base::ScopedHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    bool failed = false;
    bool output = false;
};

std::wstring ErrorText(const std::wstring& text, DWORD code) {
    return text + std::to_wstring(code);
}

std::wstring MessageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ERedirector& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return FromSystemCodePage(e.what());
    } catch (...) {
        return L"Unknown error in the output handler";
    }
}

LRESULT CALLBACK HandOverWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kHandOverMessage)
        return DefWindowProcW(window, message, wParam, lParam);
    auto* holder = reinterpret_cast<std::shared_ptr<HandOverRequest>*>(lParam);
    std::shared_ptr<HandOverRequest> request = std::move(*holder);
    delete holder;
    // Keeps the shared state alive if a handler destroys the redirector.
    std::shared_ptr<TRedirectorShared> shared = request->shared;
    if (shared->owner) {
        try {
            request->output = request->step(*shared->owner);
        } catch (...) {
            request->failed = true;
            std::wstring text = MessageOf(std::current_exception());
            if (TRedirector* owner = shared->owner) {
                if (owner->OnReaderError) {
                    try {
                        owner->OnReaderError(*owner, text);
                    } catch (...) {
                        // Nothing more can be done with an error from the error handler.
                    }
                }
            }
        }
    }
    SetEvent(request->done.Get());
    return 0;
}

// A message-only window of the thread that first started a child. It lives for the whole run,
// so a step queued by a reader that gave up is still taken off the queue and freed.
HWND HandOverWindow() {
    static HWND window = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = HandOverWindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"DravikRedirectorHandOver";
        RegisterClassW(&windowClass);
        return CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               windowClass.hInstance, nullptr);
    }();
    return window;
}

bool SameIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

bool IsBlank(const std::wstring& text) {
    return text.find_first_not_of(L" \t") == std::wstring::npos;
}

DWORD CreationFlagOf(ProcessPriority priority) {
    switch (priority) {
        case ppIdle:
            return IDLE_PRIORITY_CLASS;
        case ppNormal:
            return NORMAL_PRIORITY_CLASS;
        case ppHigh:
            return HIGH_PRIORITY_CLASS;
        case ppRealTime:
            return REALTIME_PRIORITY_CLASS;
        default:
            return 0;
    }
}

} // namespace

DWORD PriorityClassOf(ProcessPriority priority) {
    DWORD flag = CreationFlagOf(priority);
    return flag ? flag : NORMAL_PRIORITY_CLASS;
}

ERedirector::ERedirector(std::wstring message) : message_(std::move(message)) {
    narrow_.reserve(message_.size());
    for (wchar_t c : message_)
        narrow_.push_back(c < 128 ? static_cast<char>(c) : '?');
}

// ---- reader thread ---------------------------------------------------------------------------

std::shared_ptr<TRedirectorThread> TRedirectorThread::Start(std::shared_ptr<TRedirectorThread> reader) {
    auto* hold = new std::shared_ptr<TRedirectorThread>(reader);
    reader->handle_.Reset(CreateThread(nullptr, 0, Main, hold, CREATE_SUSPENDED, nullptr));
    if (!reader->handle_) {
        delete hold;
        return nullptr;
    }
    ResumeThread(reader->handle_.Get());
    return reader;
}

DWORD WINAPI TRedirectorThread::Main(void* parameter) {
    auto* hold = static_cast<std::shared_ptr<TRedirectorThread>*>(parameter);
    std::shared_ptr<TRedirectorThread> self = std::move(*hold);
    delete hold;
    self->Loop();
    return 0;
}

TRedirectorThread::StepResult TRedirectorThread::HandOver(std::function<bool(TRedirector&)> step, bool* output) {
    if (shared_->cancelled)
        return StepResult::Cancelled;
    auto request = std::make_shared<HandOverRequest>();
    request->shared = shared_;
    request->step = std::move(step);
    if (!request->done)
        return StepResult::Cancelled;
    HWND window = HandOverWindow();
    if (!window)
        return StepResult::Cancelled;
    auto* holder = new std::shared_ptr<HandOverRequest>(request);
    if (!PostMessageW(window, kHandOverMessage, 0, reinterpret_cast<LPARAM>(holder))) {
        delete holder;
        return StepResult::Cancelled;
    }
    HANDLE waits[2] = {request->done.Get(), shared_->cancelEvent.Get()};
    DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (woke != WAIT_OBJECT_0)
        return StepResult::Cancelled;
    if (output)
        *output = request->output;
    return request->failed ? StepResult::Failed : StepResult::Ran;
}

// Each pass is one hand-over: the poll, then a read of each pipe that holds output. A round trip
// to the main thread costs far more than a peek, and a child that writes in small pieces would
// otherwise be slowed down by several of them per pass.
void TRedirectorThread::Loop() {
    for (;;) {
        bool output = false;
        if (HandOver([](TRedirector& owner) { return owner.PassStep(); }, &output) != StepResult::Ran)
            return;
        bool idle = !output;
        if (idle && WaitForSingleObject(process_, 100) == WAIT_OBJECT_0) {
            // What the child wrote just before its end is still read, then the end-of-child step.
            if (HandOver([](TRedirector& owner) { return owner.FinalStep(); }) != StepResult::Ran)
                return;
        }
        if ((stop_ && idle) || shared_->cancelled)
            return;
    }
}

// ---- redirector ------------------------------------------------------------------------------

TRedirector::TRedirector() : shared_(std::make_shared<TRedirectorShared>()) {
    shared_->owner = this;
    shared_->cancelEvent.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

TRedirector::~TRedirector() {
    if (Active() && KillOnDestroy) {
        OnTerminated = nullptr;
        if (thread_)
            thread_->RequestStop();
        Terminate(0);
    }
    shared_->owner = nullptr;
    shared_->cancelled = true;
    if (shared_->cancelEvent)
        SetEvent(shared_->cancelEvent.Get());
    if (thread_ && thread_->Handle())
        WaitForSingleObject(thread_->Handle(), INFINITE);
    thread_.reset();
    CloseHandles();
}

void TRedirector::SetExecutable(const std::wstring& value) {
    if (Active() && !SameIgnoringCase(value, executable_))
        throw ERedirector(L"Cannot change Executable while process is active");
    executable_ = value;
}

void TRedirector::SetCommandline(const std::wstring& value) {
    if (Active() && !SameIgnoringCase(value, FullCommandLine()))
        throw ERedirector(L"Cannot change Commandline while process is active");
    commandline_ = value;
}

void TRedirector::SetDirectory(const std::wstring& value) {
    if (Active() && !SameIgnoringCase(value, directory_))
        throw ERedirector(L"Cannot change Directory while process is active");
    directory_ = value;
}

void TRedirector::SetInititalPriority(ProcessPriority value) {
    if (Active())
        throw ERedirector(L"Cannot change InititalPriority while process is active");
    initialPriority_ = value;
}

std::wstring TRedirector::FullCommandLine() const {
    return executable_.empty() ? commandline_ : executable_ + L" " + commandline_;
}

void TRedirector::CreatePipes() {
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof(attributes);
    attributes.bInheritHandle = TRUE;
    struct Stream {
        base::ScopedHandle* read;
        base::ScopedHandle* write;
        bool childReads;
        const wchar_t* name;
    };
    const Stream streams[] = {{&stdinRead_, &stdinWrite_, true, L"STDIN"},
                              {&stdoutRead_, &stdoutWrite_, false, L"STDOUT"},
                              {&stderrRead_, &stderrWrite_, false, L"STDERR"}};
    HANDLE self = GetCurrentProcess();
    for (const Stream& stream : streams) {
        if (!CreatePipe(stream.read->Put(), stream.write->Put(), &attributes, 0))
            throw ERedirector(
                ErrorText(std::wstring(L"Error on ") + stream.name + L" pipe creation : ", GetLastError()));
        base::ScopedHandle* childEnd = stream.childReads ? stream.read : stream.write;
        HANDLE duplicate = nullptr;
        // With DUPLICATE_CLOSE_SOURCE the source is closed even when the call fails.
        if (!DuplicateHandle(self, childEnd->Detach(), self, &duplicate, 0, TRUE,
                             DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE))
            throw ERedirector(
                ErrorText(std::wstring(L"Error on ") + stream.name + L" pipe duplication : ", GetLastError()));
        childEnd->Reset(duplicate);
    }
}

void TRedirector::CloseHandles() {
    for (base::ScopedHandle* handle :
         {&stdinRead_, &stdinWrite_, &stdoutRead_, &stdoutWrite_, &stderrRead_, &stderrWrite_, &process_, &childThread_})
        handle->Reset();
}

void TRedirector::Execute() {
    if (Active())
        throw ERedirector(L"Process is already active");
    if (IsBlank(FullCommandLine()))
        throw ERedirector(L"No commandline to run");
    // Made by the thread whose message loop serves the steps.
    if (!HandOverWindow())
        throw ERedirector(ErrorText(L"Error creating process : ", GetLastError()));
    try {
        CreatePipes();
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
        startup.wShowWindow = ShowWindow;
        startup.hStdInput = stdinRead_.Get();
        startup.hStdOutput = stdoutWrite_.Get();
        startup.hStdError = stderrWrite_.Get();
        // CreateProcessW may write into the command line.
        std::vector<wchar_t> line(commandline_.begin(), commandline_.end());
        line.push_back(L'\0');
        PROCESS_INFORMATION started{};
        DWORD flags = CreationFlagOf(initialPriority_);
        if (Environment)
            flags |= CREATE_UNICODE_ENVIRONMENT;
        if (!CreateProcessW(IsBlank(executable_) ? nullptr : executable_.c_str(), line.data(), nullptr, nullptr, TRUE,
                            flags, const_cast<wchar_t*>(Environment),
                            IsBlank(directory_) ? nullptr : directory_.c_str(), &startup, &started))
            throw ERedirector(ErrorText(L"Error creating process : ", GetLastError()));
        process_.Reset(started.hProcess);
        childThread_.Reset(started.hThread);
        // Some systems ignore the creation flag (Wine starts every child at the normal class).
        if (initialPriority_ != ppDefault)
            SetPriorityClass(process_.Get(), CreationFlagOf(initialPriority_));
        auto reader = std::make_shared<TRedirectorThread>(shared_, process_.Get());
        thread_ = TRedirectorThread::Start(reader);
        if (!thread_) {
            DWORD code = GetLastError();
            TerminateProcess(process_.Get(), 0);
            throw ERedirector(ErrorText(L"Error creating process : ", code));
        }
    } catch (...) {
        CloseHandles();
        throw;
    }
}

void TRedirector::Terminate(int exitCode) {
    if (!Active())
        throw ERedirector(L"Cannot Terminate an inactive process");
    TerminateProcess(process_.Get(), static_cast<UINT>(exitCode));
}

void TRedirector::SetPriority(ProcessPriority priority) {
    if (!Active())
        throw ERedirector(L"Process is NOT active!");
    SetPriorityClass(process_.Get(), PriorityClassOf(priority));
}

// The steps below run in the main thread. Any event may destroy the redirector: after one,
// the shared state (kept alive by a local copy) tells whether the object still exists.

bool TRedirector::PassStep() {
    std::shared_ptr<TRedirectorShared> shared = shared_;
    if (OnPoll) {
        TRedirectorNotify call = OnPoll;
        call(*this);
        if (!shared->owner)
            return false;
    }
    bool output = ReadIfWaiting(false);
    if (!shared->owner)
        return output;
    return ReadIfWaiting(true) || output;
}

bool TRedirector::FinalStep() {
    std::shared_ptr<TRedirectorShared> shared = shared_;
    ReadIfWaiting(false);
    if (!shared->owner)
        return false;
    ReadIfWaiting(true);
    if (!shared->owner)
        return false;
    if (!thread_ || !thread_->StopRequested())
        EndOfChildStep();
    return false;
}

bool TRedirector::ReadIfWaiting(bool errorStream) {
    DWORD available = 0;
    if (!PeekNamedPipe(errorStream ? stderrRead_.Get() : stdoutRead_.Get(), nullptr, 0, nullptr, &available, nullptr) ||
        available == 0)
        return false;
    ReadStep(errorStream, available);
    return true;
}

void TRedirector::ReadStep(bool errorStream, DWORD available) {
    std::vector<char> buffer(available);
    DWORD got = 0;
    if (!ReadFile(errorStream ? stderrRead_.Get() : stdoutRead_.Get(), buffer.data(), available, &got, nullptr)) {
        DWORD code = GetLastError();
        if (thread_)
            thread_->RequestStop();
        throw ERedirector(
            ErrorText(errorStream ? L"Error reading STDERR pipe : " : L"Error reading STDOUT pipe : ", code));
    }
    TRedirectorData& handler = errorStream ? OnErrorData : OnData;
    if (handler) {
        // A copy: the handler may replace itself or destroy the redirector.
        TRedirectorData call = handler;
        call(*this, buffer.data(), got);
    }
}

void TRedirector::EndOfChildStep() {
    if (thread_)
        thread_->RequestStop();
    std::shared_ptr<TRedirectorShared> shared = shared_;
    try {
        if (OnTerminated) {
            TRedirectorNotify call = OnTerminated;
            call(*this);
        }
    } catch (...) {
        if (shared->owner)
            CloseHandles();
        throw;
    }
    if (shared->owner)
        CloseHandles();
}
