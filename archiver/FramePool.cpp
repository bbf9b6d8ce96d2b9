#include "archiver/FramePool.h"

#include <cmath>

#include <zlib.h>

#include "archiver/Lz.h"
#include "archiver/Lzp.h"
#include "archiver/Ppm.h"
#include "archiver/ThreadEntry.h"

namespace uharc {

namespace {

// Frames shorter than this are stored without trying to code them.
constexpr size_t kLeastCoded = 16;

// Whether a frame's bytes are already as dense as they can be (compressed or encrypted data):
// over 7.95 bits a byte at order 0. Such frames are stored without trying the coder.
bool LooksIncompressible(const uint8_t* data, size_t size) {
    if (size < (16u << 10))
        return false;
    uint32_t counts[256] = {};
    for (size_t i = 0; i < size; ++i)
        ++counts[data[i]];
    double bits = 0;
    for (uint32_t c : counts)
        if (c)
            bits -= c * std::log2(static_cast<double>(c) / static_cast<double>(size));
    return bits > 7.95 * static_cast<double>(size);
}

// Encoders of the methods that keep state across frames, for entries of this window byte (0: frames
// alone).
std::unique_ptr<FrameEncoder> MakeEncoder(uint8_t method, uint8_t windowLog) {
    uint32_t window = windowLog ? uint32_t{1} << windowLog : kFrameSize;
    if (method == kMethodLzp)
        return MakeLzpEncoder(window);
    if (IsPpmMethod(method))
        return MakePpmEncoder(PpmModelBytes(method, windowLog), PpmOrderFor(PpmVersionOf(method)),
                              PpmVersionOf(method));
    return MakeLzEncoder(method - kMethodAlz, window);
}

// Codes frames for one thread: a deflate stream, or the coder of the solid group in hand.
struct JobCoder : FrameCoder {
    JobCoder(uint8_t method, uint8_t windowLog) : method(method), windowLog(windowLog) {
        if (IsSolidMethod(method))
            solid = MakeEncoder(method, windowLog);
        else
            ready = deflateInit2(&z, method, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~JobCoder() override {
        if (ready)
            deflateEnd(&z);
    }
    JobCoder(const JobCoder&) = delete;
    JobCoder& operator=(const JobCoder&) = delete;

    void Run(FrameJob& job) override {
        if (job.type == kFrameEnd)
            return;
        if (solid)
            RunSolid(job);
        else
            RunDeflate(job);
    }

    // A group starts at the first frame of it that codes: stored frames before it stay out of
    // it. The writer marks stored frames as it writes them (see Drain).
    void RunSolid(FrameJob& job) {
        // -mx codes programs with ALZ: one encoder at a time is kept, of the method in hand.
        if (job.method != method && IsSolidMethod(job.method)) {
            solid.reset();
            solid = MakeEncoder(job.method, windowLog);
            method = job.method;
            live = false;
        }
        // Without a window every frame is a group of its own.
        bool fresh = !windowLog || !live || group != job.group;
        job.type = kFrameStored;
        // A few bytes never pay for a coder's flush; stored, they keep the group going.
        if (job.rawLength < kLeastCoded || LooksIncompressible(job.data.data(), job.rawLength)) {
            if (!fresh)
                solid->Skip(job.data.data(), job.rawLength);
            return;
        }
        if (fresh)
            solid->Reset();
        scratch.clear();
        bool coded = solid->Encode(job.data.data(), job.rawLength, scratch);
        if (coded && method == kMethodLzp) {
            // LZP's Huffman tables can take a changed bit without a trace: a CRC closes its frames.
            uint32_t crc = static_cast<uint32_t>(crc32(0, scratch.data(), static_cast<uInt>(scratch.size())));
            PutU32(scratch, crc);
            coded = scratch.size() < job.rawLength;
        }
        if (coded) {
            job.packed.Reserve(job.rawLength);
            std::memcpy(job.packed.data(), scratch.data(), scratch.size());
            job.packedLength = scratch.size();
            job.type = static_cast<uint8_t>(CodecFrameType(method) | (fresh ? 0 : kFrameContinues));
            group = job.group;
            live = true;
        } else if (fresh || !solid->Rollback(job.data.data(), job.rawLength)) {
            live = false; // the next frame that codes starts a new group
        }
    }

    void RunDeflate(FrameJob& job) {
        job.type = kFrameStored;
        if (!ready || job.rawLength < 2)
            return;
        job.packed.Reserve(job.rawLength);
        deflateReset(&z);
        z.next_in = job.data.data();
        z.avail_in = static_cast<uInt>(job.rawLength);
        z.next_out = job.packed.data();
        z.avail_out = static_cast<uInt>(job.rawLength - 1);
        if (deflate(&z, Z_FINISH) == Z_STREAM_END) {
            job.type = kFrameDeflate;
            job.packedLength = job.rawLength - 1 - z.avail_out;
        }
    }

    uint8_t method;
    uint8_t windowLog;
    z_stream z{};
    bool ready = false;
    std::unique_ptr<FrameEncoder> solid;
    uint64_t group = 0;
    bool live = false;
    std::vector<uint8_t> scratch;
};

} // namespace

std::unique_ptr<FrameCoder> MakeJobCoder(uint8_t method, uint8_t windowLog) {
    return std::make_unique<JobCoder>(method, windowLog);
}

FramePool::FramePool(CoderMaker makeCoder, unsigned threads) : makeCoder_(std::move(makeCoder)), queues_(threads) {
    try {
        for (unsigned i = 0; i < threads; ++i)
            threads_.emplace_back([this, i] { Work(i); });
    } catch (...) {
        // A thread the system would not start: those started end before the error goes on.
        Stop();
        throw;
    }
}

FramePool::~FramePool() {
    Stop();
}

void FramePool::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        for (auto& q : queues_)
            q.clear();
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void FramePool::Submit(FrameJob* job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queues_[job->worker % queues_.size()].push_back(job);
    }
    wake_.notify_all();
}

void FramePool::WaitFor(FrameJob* job) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this, job] { return job->done || failure_; });
    if (!job->done)
        std::rethrow_exception(failure_);
}

bool FramePool::IsDone(FrameJob* job) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!job->done && failure_)
        std::rethrow_exception(failure_);
    return job->done;
}

// A thread's entry: what its coder throws is kept for the writer.
void FramePool::Work(size_t index) {
    RunKeepingFailure([&] { Serve(index); }, mutex_, failure_, done_);
}

void FramePool::Serve(size_t index) {
    std::unique_ptr<FrameCoder> coder = makeCoder_();
    std::deque<FrameJob*>& queue = queues_[index];
    for (;;) {
        FrameJob* job = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this, &queue] { return stop_ || !queue.empty(); });
            if (stop_)
                break;
            job = queue.front();
            queue.pop_front();
        }
        coder->Run(*job);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job->done = true;
        }
        done_.notify_all();
    }
}

} // namespace uharc
