#pragma once

// Decompresses the files to extract on threads of their own, a bounded number of bytes ahead of
// the one being written: under Wine the time of extraction goes to creating files, and the
// decoding need not wait for it. Entries the writer passes over are decompressed and dropped.
// With two lanes, runs of entries that begin a solid group (or stand alone) go to each lane in
// turn, each lane with its own reader, so two groups are decoded on two cores at once; the taker
// still gets every entry in the order given, so what is written does not depend on the lanes.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archiver/Format.h"

namespace uharc {

class InflateAhead {
public:
    // lanes: 1 or 2; 0 takes two when the entries make more than one run, the reader can have a
    // twin (a plain archive), and decoding rather than making files is what takes the time (files
    // of 32 KB or more on average, or PPM).
    InflateAhead(ArchiveReader& reader, std::vector<size_t> order, unsigned lanes = 0);
    ~InflateAhead();
    InflateAhead(const InflateAhead&) = delete;
    InflateAhead& operator=(const InflateAhead&) = delete;

    unsigned Lanes() const { return static_cast<unsigned>(lanes_.size()); }

    // As ArchiveReader::Extract, for entries taken in the order given. Throws, on the caller's
    // thread, what a lane threw (the memory for a decoder, say) once the data it was making is
    // asked for.
    bool Extract(size_t index, OutStream* out, const ProgressFn& progress, std::string& error);

private:
    struct Piece {
        size_t entry = 0;
        bool end = false;
        bool ok = false;
        std::string error;
        std::vector<uint8_t> data;
    };

    struct Lane {
        ArchiveReader* reader = nullptr;
        std::unique_ptr<ArchiveReader> twin;
        std::vector<size_t> entries; // its runs, one after another
        std::deque<Piece> queue;
        size_t queued = 0;
        bool makerWaits = false;
        std::exception_ptr failure; // what its thread threw; it makes no more pieces
        std::condition_variable room;
        std::thread thread;
    };

    class Sink : public OutStream {
    public:
        Sink(InflateAhead& owner, Lane& lane, size_t entry) : owner_(owner), lane_(lane), entry_(entry) {}
        bool Write(const void* data, size_t size) override { return owner_.Push(lane_, entry_, data, size); }

    private:
        InflateAhead& owner_;
        Lane& lane_;
        size_t entry_;
    };

    void Plan(const std::vector<size_t>& order, unsigned lanes);
    Lane& LaneOf(size_t index);
    void Recycle(std::vector<uint8_t>&& data);
    bool Push(Lane& lane, size_t entry, const void* data, size_t size);
    bool Queue(Lane& lane, Piece&& piece, bool counted);
    void Work(Lane& lane);
    void Serve(Lane& lane);

    // Bytes decoded ahead, per lane: a lane whose run is not yet taken decodes this far into it
    // while the taker is on the other's.
    size_t maxQueued_ = 8u << 20;
    // Runs shorter than this stay with the run before them: a lane per small file would only
    // add hand-overs.
    static constexpr uint64_t kMinRunBytes = 4u << 20;
    // Files smaller than this on average are made one lane only, unless PPM decodes them.
    static constexpr uint64_t kMinBytesPerFileForLanes = 32u << 10;
    ArchiveReader& reader_;
    std::vector<std::unique_ptr<Lane>> lanes_;
    std::vector<std::pair<size_t, size_t>> runs_; // first entry of each run and its lane
    std::vector<std::vector<uint8_t>> spare_;
    bool stop_ = false;
    const Lane* takerWaits_ = nullptr;
    std::mutex mutex_;
    std::condition_variable ready_;
};

} // namespace uharc
