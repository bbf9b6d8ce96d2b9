#include "archiver/InflateAhead.h"

#include "archiver/ThreadEntry.h"

namespace uharc {

InflateAhead::InflateAhead(ArchiveReader& reader, std::vector<size_t> order)
    : reader_(reader), order_(std::move(order)) {
    thread_ = std::thread([this] { Work(); });
}

InflateAhead::~InflateAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    room_.notify_all();
    thread_.join();
}

bool InflateAhead::Extract(size_t index, OutStream* out, const ProgressFn& progress, std::string& error) {
    for (;;) {
        Piece piece;
        bool wake = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (queue_.empty() && !failure_) {
                takerWaits_ = true;
                ready_.wait(lock, [this] { return !queue_.empty() || failure_; });
                takerWaits_ = false;
            }
            if (queue_.empty())
                std::rethrow_exception(failure_);
            if (queue_.front().entry > index) {
                // Not in the order given: cannot happen, but never hang on it.
                error = "Stopped";
                return false;
            }
            piece = std::move(queue_.front());
            queue_.pop_front();
            queued_ -= piece.data.capacity();
            wake = makerWaits_ && (queue_.empty() || queued_ <= kMaxQueued / 2);
        }
        if (wake)
            room_.notify_all();
        bool mine = piece.entry == index;
        if (mine && piece.end) {
            error = piece.error;
            return piece.ok;
        }
        bool written = true;
        if (mine && out && !out->Write(piece.data.data(), piece.data.size())) {
            error = "Write error";
            written = false;
        } else if (mine && progress && !progress(piece.data.size(), 0)) {
            error = "Stopped";
            written = false;
        }
        Recycle(std::move(piece.data));
        if (!written) {
            // The rest of this entry is dropped when the next one is asked for.
            return false;
        }
    }
}

// The taker is woken only when it waits.
bool InflateAhead::Queue(Piece&& piece, bool counted) {
    bool wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_ && !counted)
            return false;
        if (counted)
            queued_ += piece.data.capacity(); // a reused block may be larger than its data
        queue_.push_back(std::move(piece));
        wake = takerWaits_;
    }
    if (wake)
        ready_.notify_all();
    return true;
}

void InflateAhead::Recycle(std::vector<uint8_t>&& data) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.size() < 4)
        spare_.push_back(std::move(data));
}

bool InflateAhead::Push(size_t entry, const void* data, size_t size) {
    Piece piece;
    piece.entry = entry;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!stop_ && !queue_.empty() && queued_ >= kMaxQueued) {
            // Once full, the queue is let half empty before more is made: each wait and wake is
            // a call to the system (under Wine a round trip to its server), not one per piece.
            makerWaits_ = true;
            room_.wait(lock, [this] { return stop_ || queue_.empty() || queued_ <= kMaxQueued / 2; });
            makerWaits_ = false;
        }
        if (stop_)
            return false;
        if (!spare_.empty()) {
            piece.data = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    const uint8_t* p = static_cast<const uint8_t*>(data);
    piece.data.assign(p, p + size);
    Queue(std::move(piece), true);
    return true;
}

// The thread's entry: what it throws is kept for the taker.
void InflateAhead::Work() {
    RunKeepingFailure([&] { Serve(); }, mutex_, failure_, ready_);
}

void InflateAhead::Serve() {
    for (size_t index : order_) {
        Sink sink(*this, index);
        Piece end;
        end.entry = index;
        end.end = true;
        end.ok = reader_.Extract(index, &sink, nullptr, end.error);
        if (!Queue(std::move(end), false))
            return;
    }
    // Past the last entry: a request for anything else ends instead of waiting for ever.
    Piece last;
    last.entry = SIZE_MAX;
    last.end = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(last));
    }
    ready_.notify_all();
}

} // namespace uharc
