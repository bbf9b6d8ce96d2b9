#include "archiver/InflateAhead.h"

#include <algorithm>

#include "archiver/ThreadEntry.h"

namespace uharc {

InflateAhead::InflateAhead(ArchiveReader& reader, std::vector<size_t> order, unsigned lanes) : reader_(reader) {
    Plan(order, lanes);
    for (auto& lane : lanes_) {
        Lane* l = lane.get();
        l->thread = std::thread([this, l] { Work(*l); });
    }
}

InflateAhead::~InflateAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    for (auto& lane : lanes_)
        lane->room.notify_all();
    for (auto& lane : lanes_)
        lane->thread.join();
}

// Cuts the order into runs at entries whose first frame begins a group or stands alone (an empty
// file has none and stays with the run before it), and hands the runs to the lanes in turn.
void InflateAhead::Plan(const std::vector<size_t>& order, unsigned lanes) {
    std::vector<size_t> starts; // positions in order
    uint64_t runBytes = 0, totalBytes = 0;
    bool ppm = false;
    for (size_t k = 0; k < order.size(); ++k) {
        Entry e = reader_.EntryAt(order[k]);
        totalBytes += e.size;
        ppm = ppm || IsPpmMethod(e.method);
        if (k == 0 || (runBytes >= kMinRunBytes && e.size != 0 && !reader_.ContinuesGroup(order[k]))) {
            starts.push_back(k);
            runBytes = 0;
        }
        runBytes += e.size;
    }
    std::unique_ptr<ArchiveReader> twin;
    // Where files are small and decoding is quick, the time goes to making the files, and a
    // second lane only takes the processor from that (measured under Wine: 3,000 source files
    // in ALZ-1 came out 15-20% slower on two lanes); PPM decodes slowly enough to gain anyway.
    bool worthIt = lanes == 2 || ppm || totalBytes >= kMinBytesPerFileForLanes * order.size();
    if (lanes != 1 && worthIt && starts.size() > 1 && std::thread::hardware_concurrency() != 1)
        twin = reader_.DecodingTwin();
    lanes_.push_back(std::make_unique<Lane>());
    lanes_.back()->reader = &reader_;
    if (twin) {
        lanes_.push_back(std::make_unique<Lane>());
        lanes_.back()->twin = std::move(twin);
        lanes_.back()->reader = lanes_.back()->twin.get();
        maxQueued_ = 16u << 20;
    }
    for (size_t r = 0; r < starts.size(); ++r) {
        size_t lane = r % lanes_.size();
        size_t end = r + 1 < starts.size() ? starts[r + 1] : order.size();
        runs_.emplace_back(order[starts[r]], lane);
        lanes_[lane]->entries.insert(lanes_[lane]->entries.end(), order.begin() + starts[r], order.begin() + end);
    }
}

InflateAhead::Lane& InflateAhead::LaneOf(size_t index) {
    auto after = std::upper_bound(runs_.begin(), runs_.end(), index,
                                  [](size_t i, const std::pair<size_t, size_t>& run) { return i < run.first; });
    return *lanes_[after == runs_.begin() ? 0 : (after - 1)->second];
}

bool InflateAhead::Extract(size_t index, OutStream* out, const ProgressFn& progress, std::string& error) {
    Lane& lane = LaneOf(index);
    for (;;) {
        Piece piece;
        bool wake = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (lane.queue.empty() && !lane.failure) {
                takerWaits_ = &lane;
                ready_.wait(lock, [&] { return !lane.queue.empty() || lane.failure; });
                takerWaits_ = nullptr;
            }
            if (lane.queue.empty())
                std::rethrow_exception(lane.failure);
            if (lane.queue.front().entry > index) {
                // Not in the order given: cannot happen, but never hang on it.
                error = "Stopped";
                return false;
            }
            piece = std::move(lane.queue.front());
            lane.queue.pop_front();
            lane.queued -= piece.data.capacity();
            wake = lane.makerWaits && (lane.queue.empty() || lane.queued <= maxQueued_ / 2);
        }
        if (wake)
            lane.room.notify_all();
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

// The taker is woken only when it waits for this lane.
bool InflateAhead::Queue(Lane& lane, Piece&& piece, bool counted) {
    bool wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_ && !counted)
            return false;
        if (counted)
            lane.queued += piece.data.capacity(); // a reused block may be larger than its data
        lane.queue.push_back(std::move(piece));
        wake = takerWaits_ == &lane;
    }
    if (wake)
        ready_.notify_all();
    return true;
}

void InflateAhead::Recycle(std::vector<uint8_t>&& data) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.size() < 4 * lanes_.size())
        spare_.push_back(std::move(data));
}

bool InflateAhead::Push(Lane& lane, size_t entry, const void* data, size_t size) {
    Piece piece;
    piece.entry = entry;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!stop_ && !lane.queue.empty() && lane.queued >= maxQueued_) {
            // Once full, the queue is let half empty before more is made: each wait and wake is
            // a call to the system (under Wine a round trip to its server), not one per piece.
            lane.makerWaits = true;
            lane.room.wait(lock, [&] { return stop_ || lane.queue.empty() || lane.queued <= maxQueued_ / 2; });
            lane.makerWaits = false;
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
    Queue(lane, std::move(piece), true);
    return true;
}

// A lane's thread: what it throws is kept for the taker of that lane.
void InflateAhead::Work(Lane& lane) {
    RunKeepingFailure([&] { Serve(lane); }, mutex_, lane.failure, ready_);
}

void InflateAhead::Serve(Lane& lane) {
    for (size_t index : lane.entries) {
        Sink sink(*this, lane, index);
        Piece end;
        end.entry = index;
        end.end = true;
        end.ok = lane.reader->Extract(index, &sink, nullptr, end.error);
        if (!Queue(lane, std::move(end), false))
            return;
    }
    // Past the lane's last entry: a request for anything else ends instead of waiting for ever.
    Piece last;
    last.entry = SIZE_MAX;
    last.end = true;
    Queue(lane, std::move(last), false);
}

} // namespace uharc
