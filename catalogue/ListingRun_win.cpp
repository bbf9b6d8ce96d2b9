#include "catalogue/ListingRun_win.h"

#include <string_view>
#include <vector>

#include "base/CodePage_win.h"
#include "core/FunzioniGenerali_win.h"

namespace {

// Large blocks: under Wine each pipe read or write costs a trip through the server.
constexpr DWORD kPipeBytes = 1 << 20;

} // namespace

TListingRun::~TListingRun() {
    Cancel();
}

bool TListingRun::Start(const std::wstring& program, const std::wstring& commandLine, const wchar_t* environment,
                        TListaUHA& list) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, kPipeBytes))
        return false;
    base::ScopedHandle reading(readEnd), writing(writeEnd);
    // Only the archiver's end goes to the archiver: ours held there would keep the pipe open.
    SetHandleInformation(reading.Get(), HANDLE_FLAG_INHERIT, 0);
    PROCESS_INFORMATION started{};
    if (!StartHiddenWithOutput(program, commandLine, environment, writing.Get(), started))
        return false;
    process_.Reset(started.hProcess);
    CloseHandle(started.hThread);
    // The archiver holds its own copy; once it ends, our read sees the end of the pipe.
    writing.Reset();
    pipe_ = std::move(reading);

    list.Init();
    list_ = &list;
    stream_ = std::make_unique<TListingStream>(
        list, [](std::string_view bytes, std::wstring& text) { FromSystemCodePage(bytes, text); });
    thread_.Reset(CreateThread(nullptr, 0, ReaderEntry, this, 0, nullptr));
    if (!thread_) {
        TerminateProcess(process_.Get(), 1);
        WaitForSingleObject(process_.Get(), INFINITE);
        readFailed_ = true;
        return false;
    }
    return true;
}

DWORD WINAPI TListingRun::ReaderEntry(void* self) {
    static_cast<TListingRun*>(self)->Read();
    return 0;
}

// On the reader thread: no exception leaves it (a listing too large for memory counts as failed).
void TListingRun::Read() {
    bool loaded = false;
    bool failed = false;
    try {
        std::vector<char> buffer(kPipeBytes);
        bool wanted = true;
        for (;;) {
            // Read what is there; with nothing there, the archiver's end is the listing's end,
            // even when another process still holds a copy of the pipe's other end.
            DWORD available = 0;
            if (!PeekNamedPipe(pipe_.Get(), nullptr, 0, nullptr, &available, nullptr)) {
                failed = GetLastError() != ERROR_BROKEN_PIPE;
                break;
            }
            if (available == 0) {
                if (cancelled_.load())
                    break;
                if (WaitForSingleObject(process_.Get(), 5) == WAIT_OBJECT_0 &&
                    PeekNamedPipe(pipe_.Get(), nullptr, 0, nullptr, &available, nullptr) && available == 0)
                    break;
                continue;
            }
            DWORD read = 0;
            if (!ReadFile(pipe_.Get(), buffer.data(), available < kPipeBytes ? available : kPipeBytes, &read, nullptr)) {
                failed = GetLastError() != ERROR_BROKEN_PIPE;
                break;
            }
            if (cancelled_.load())
                break;
            // What comes after the totals (or a listing gone wrong) is drained, so that the
            // archiver never waits on a full pipe.
            if (read > 0 && wanted)
                wanted = stream_->Feed(std::string_view(buffer.data(), read));
        }
        if (!cancelled_.load() && !failed)
            loaded = stream_->Finish();
        if (!cancelled_.load())
            WaitForSingleObject(process_.Get(), INFINITE);
    } catch (...) {
        failed = true;
        loaded = false;
        TerminateProcess(process_.Get(), 1);
    }
    if (loaded)
        list_->Compact();
    loaded_ = loaded;
    readFailed_ = failed;
}

void TListingRun::Cancel() {
    if (!thread_ || Done()) {
        return;
    }
    cancelled_.store(true);
    TerminateProcess(process_.Get(), 1);
    // The archiver's end of the pipe goes with it, and the reader's read returns.
    WaitForSingleObject(process_.Get(), INFINITE);
    WaitForSingleObject(thread_.Get(), INFINITE);
}

void ReportListingOutcome(const TListingReader& reader, bool loaded, bool readFailed, TListingProblem* problem) {
    if (problem)
        *problem = TListingProblem::None;
    if (reader.PasswordRequested() && problem)
        *problem = TListingProblem::PasswordRequested;
    else if (!reader.ArchiverError().empty())
        ShowErrorBox(reader.ArchiverError());
    else if (!loaded && (readFailed || reader.HeaderIncomplete()) && problem)
        *problem = TListingProblem::NoListing;
}
