/*
 * Runs one worker thread that walks the paths in order, opens each file, reads up to one frame of
 * it into its slot and publishes the slot under mutex_. Take waits on ready_ for slot i, moves the
 * slot into an AheadInput and wakes the worker through room_. The worker stays at most
 * kMaxAheadFiles files and kMaxAheadBytes head bytes ahead, counted in aheadFiles_ and
 * aheadBytes_. Handles the taker has finished with come back through Close and are closed on the
 * worker too.
 */
#include "archiver/ReadAhead_win.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "archiver/Format.h"
#include "archiver/ThreadEntry.h"
#include "archiver/WinFiles_win.h"

namespace uharc {

namespace {

constexpr size_t kMaxAheadFiles = 64;
constexpr size_t kMaxAheadBytes = 8u << 20;
constexpr size_t kHeadBytes = kFrameSize; // one frame: a small file is read whole

} // namespace

// A handle still open when the input dies goes to the owner's thread to be closed; a default
// input, or one whose whole file fitted in the head, holds none.
AheadInput::~AheadInput() {
    if (handle_ && owner_)
        owner_->Close(std::move(handle_));
}

size_t AheadInput::Read(void* buffer, size_t size) {
    // The head is served first, and only then the handle, which already sits just past the head.
    // Example: with a 100-byte head, reads of 64 give 64, then 36, then bytes from the file.
    if (served_ < head_.size()) {
        size_t n = std::min(size, head_.size() - served_);
        std::memcpy(buffer, head_.data() + served_, n);
        served_ += n;
        return n;
    }
    // A failed head read is reported only after the bytes read before it have been served.
    if (readError_) {
        SetLastError(readError_);
        failed_ = true;
        return 0;
    }
    if (atEnd_ || !handle_)
        return 0;
    DWORD got = 0;
    // ReadFile takes a DWORD count, so larger requests are capped at 1 GiB and come back as a
    // short read.
    DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!ReadFile(handle_.Get(), buffer, want, &got, nullptr)) {
        failed_ = true;
        return 0;
    }
    return got;
}

ReadAhead::ReadAhead(std::vector<std::wstring> paths) : paths_(std::move(paths)), slots_(paths_.size()) {
    SkipEmpty();
    thread_ = std::thread([this] { Work(); });
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    room_.notify_all();
    thread_.join();
}

bool ReadAhead::HasRoom() const {
    // Always one file ahead, so that a large head never stalls the taker.
    return next_ < paths_.size() &&
           (aheadFiles_ == 0 || (aheadFiles_ < kMaxAheadFiles && aheadBytes_ < kMaxAheadBytes));
}

void ReadAhead::SkipEmpty() {
    while (next_ < paths_.size() && paths_[next_].empty())
        ++next_;
}

// The thread's entry: what it throws is kept for the taker.
void ReadAhead::Work() {
    RunKeepingFailure([&] { Serve(); }, mutex_, failure_, ready_);
}

void ReadAhead::Serve() {
    std::unique_ptr<uint8_t[]> scratch(new uint8_t[kHeadBytes]);
    for (;;) {
        size_t index = paths_.size();
        std::vector<base::ScopedHandle> closing;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Wakes for a stop, for handles to close or for room; the handles are closed after the
            // lock is released, so Take and Close are not kept waiting.
            room_.wait(lock, [this] { return stop_ || !toClose_.empty() || HasRoom(); });
            if (stop_)
                return;
            closing.swap(toClose_);
            if (HasRoom()) {
                index = next_++;
                SkipEmpty();
            }
        }
        closing.clear();
        // Woken only to close handles: there is no file to open this round.
        if (index == paths_.size())
            continue;
        Slot slot;
        slot.handle.Reset(CreateFileW(Long(paths_[index]).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!slot.handle) {
            // A failed open is kept in the slot for Take to report on the taker's thread.
            slot.openError = GetLastError();
        } else {
            // Read into one block kept for the thread; a fresh large block per file costs page faults.
            size_t n = 0;
            // Short reads go on until the head is full, the file ends or a read fails.
            while (n < kHeadBytes) {
                DWORD got = 0;
                if (!ReadFile(slot.handle.Get(), scratch.get() + n, static_cast<DWORD>(kHeadBytes - n), &got,
                              nullptr)) {
                    slot.readError = GetLastError();
                    break;
                }
                if (got == 0) {
                    slot.atEnd = true;
                    break;
                }
                n += got;
            }
            slot.head.assign(scratch.get(), scratch.get() + n);
            // The head holds the whole file, so its handle is closed here.
            if (slot.atEnd)
                slot.handle.Reset();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slot.ready = true;
            // A slot is counted even when its open failed, so it still counts against the bounds
            // in HasRoom.
            ++aheadFiles_;
            aheadBytes_ += slot.head.size();
            slots_[index] = std::move(slot);
        }
        ready_.notify_all();
    }
}

bool ReadAhead::Take(size_t i, AheadInput& input) {
    Slot slot;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // A slot published before the failure can still be taken; the failure is thrown only for a
        // slot that will never be ready.
        ready_.wait(lock, [&] { return slots_[i].ready || failure_; });
        if (!slots_[i].ready)
            std::rethrow_exception(failure_);
        slot = std::move(slots_[i]);
        // The moved-from slot would keep ready set, so it is reset.
        slots_[i] = Slot();
        --aheadFiles_;
        aheadBytes_ -= slot.head.size();
    }
    room_.notify_all();
    if (slot.openError) {
        SetLastError(slot.openError);
        return false;
    }
    input.owner_ = this;
    input.handle_ = std::move(slot.handle);
    input.head_ = std::move(slot.head);
    input.served_ = 0;
    input.atEnd_ = slot.atEnd;
    input.readError_ = slot.readError;
    input.failed_ = false;
    return true;
}

void ReadAhead::Close(base::ScopedHandle handle) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        toClose_.push_back(std::move(handle));
    }
    room_.notify_all();
}

} // namespace uharc
