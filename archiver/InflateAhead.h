#pragma once

// Decompresses the files to extract on a thread of its own, a bounded number of bytes ahead of
// the one being written: under Wine the time of extraction goes to creating files, and the
// inflating need not wait for it. Entries the writer passes over are decompressed and dropped.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archiver/Format.h"

namespace uharc {

class InflateAhead {
public:
    InflateAhead(ArchiveReader& reader, std::vector<size_t> order);
    ~InflateAhead();
    InflateAhead(const InflateAhead&) = delete;
    InflateAhead& operator=(const InflateAhead&) = delete;

    // As ArchiveReader::Extract, for entries taken in the order given. Throws, on the caller's
    // thread, what the thread threw (the memory for a decoder, say) once the data it was making is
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

    class Sink : public OutStream {
    public:
        Sink(InflateAhead& owner, size_t entry) : owner_(owner), entry_(entry) {}
        bool Write(const void* data, size_t size) override { return owner_.Push(entry_, data, size); }

    private:
        InflateAhead& owner_;
        size_t entry_;
    };

    void Recycle(std::vector<uint8_t>&& data);
    bool Push(size_t entry, const void* data, size_t size);
    bool Queue(Piece&& piece, bool counted);
    void Work();
    void Serve();

    static constexpr size_t kMaxQueued = 8u << 20;
    ArchiveReader& reader_;
    std::vector<size_t> order_;
    std::deque<Piece> queue_;
    std::vector<std::vector<uint8_t>> spare_;
    size_t queued_ = 0;
    bool stop_ = false;
    bool takerWaits_ = false, makerWaits_ = false;
    std::exception_ptr failure_; // what the thread threw; it makes no more pieces
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::thread thread_;
};

} // namespace uharc
