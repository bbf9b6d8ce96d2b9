#pragma once

// Frames on their way from the writer to the archive, and the worker threads that code them.
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "archiver/FormatParts.h"

namespace uharc {

// A block that is not cleared when made: only the pages a frame touches cost memory.
struct FrameBuffer {
    std::unique_ptr<uint8_t[]> bytes;
    size_t capacity = 0;
    void Reserve(size_t size) {
        if (capacity < size) {
            bytes.reset(new uint8_t[size]);
            capacity = size;
        }
    }
    // Grows to size keeping the first keep bytes.
    void Grow(size_t size, size_t keep) {
        if (capacity >= size)
            return;
        std::unique_ptr<uint8_t[]> bigger(new uint8_t[size]);
        std::memcpy(bigger.get(), bytes.get(), keep);
        bytes = std::move(bigger);
        capacity = size;
    }
    uint8_t* data() { return bytes.get(); }
};

struct FrameJob {
    FrameBuffer data;   // raw bytes (filtered)
    FrameBuffer packed; // packed bytes when the frame is coded
    size_t rawLength = 0;
    size_t packedLength = 0;
    uint8_t type = kFrameStored;
    uint8_t method = 0; // the entry's
    size_t entry = 0;
    uint64_t group = 0;  // solid group; frames of one group go to one worker, in order
    size_t worker = 0;
    bool first = false; // first frame of its entry
    bool done = false;
};

// Codes the frames of one thread, in the order they come.
class FrameCoder {
public:
    virtual ~FrameCoder() = default;
    // Packs into job.packed; keeps the frame stored when that does not make it smaller.
    virtual void Run(FrameJob& job) = 0;
};

// A deflate stream, or the coder of the solid group in hand, for a method and window.
std::unique_ptr<FrameCoder> MakeJobCoder(uint8_t method, uint8_t windowLog);

// One thread and one queue per worker: a solid group's frames go through one coder in order.
class FramePool {
public:
    using CoderMaker = std::function<std::unique_ptr<FrameCoder>()>;
    // Each thread codes with a coder of its own, made on that thread.
    FramePool(CoderMaker makeCoder, unsigned threads);
    ~FramePool();
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    void Submit(FrameJob* job);
    // Both throw, on the caller's thread, what a worker threw (the memory for a model, say) when
    // the job is not done: that worker codes no more.
    void WaitFor(FrameJob* job);
    bool IsDone(FrameJob* job);

private:
    void Work(size_t index);
    void Serve(size_t index);
    void Stop();

    CoderMaker makeCoder_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::deque<FrameJob*>> queues_;
    std::vector<std::thread> threads_;
    bool stop_ = false;
    std::exception_ptr failure_; // the first a worker threw
};

} // namespace uharc
