// The worker threads' exception boundaries: what a thread throws reaches the thread that waits for
// its work, intact, and the threads still end when their owner goes.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "archiver/FramePool.h"
#include "archiver/InflateAhead.h"
#include "tests/native/uharc/CodecInputs.h"
#include "tests/native/uharc/MemoryStreams.h"

using namespace uharc;
using namespace uharctest;

namespace {

// Marks the frames it codes; throws at the frame of entry failAt.
class FailingCoder : public FrameCoder {
public:
    explicit FailingCoder(size_t failAt) : failAt_(failAt) {}
    void Run(FrameJob& job) override {
        if (job.entry == failAt_)
            throw std::runtime_error("coder failed at entry " + std::to_string(job.entry));
        job.packedLength = 1;
    }

private:
    size_t failAt_;
};

FrameJob Job(size_t entry, size_t worker) {
    FrameJob job;
    job.entry = entry;
    job.worker = worker;
    return job;
}

} // namespace

TEST(UharcFramePool, ACodersExceptionReachesTheWaiterAndTheOtherWorkerGoesOn) {
    FrameJob first = Job(0, 0), failing = Job(1, 1), behind = Job(2, 1);
    {
        FramePool pool([] { return std::make_unique<FailingCoder>(1); }, 2);
        pool.Submit(&first);
        pool.WaitFor(&first);
        EXPECT_TRUE(first.done);
        EXPECT_EQ(first.packedLength, 1u);

        pool.Submit(&failing);
        pool.Submit(&behind);
        try {
            pool.WaitFor(&failing);
            ADD_FAILURE() << "the worker's exception did not reach the waiter";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "coder failed at entry 1");
        }
        // The failed worker codes nothing more: its later frames report the same exception.
        EXPECT_THROW(pool.IsDone(&behind), std::runtime_error);
        EXPECT_THROW(pool.WaitFor(&behind), std::runtime_error);
    } // the pool ends its threads, the failed one included
    EXPECT_FALSE(failing.done);
    EXPECT_FALSE(behind.done);
}

TEST(UharcFramePool, ACoderThatCannotBeMadeReachesTheWaiter) {
    FrameJob job = Job(0, 1);
    FramePool pool([]() -> std::unique_ptr<FrameCoder> { throw std::bad_alloc(); }, 2);
    pool.Submit(&job);
    EXPECT_THROW(pool.WaitFor(&job), std::bad_alloc);
    EXPECT_FALSE(job.done);
}

namespace {

// An archive whose reads throw from a given offset on, once armed: the reader's work on the
// read-ahead thread fails there.
class ThrowingInput : public RandomInput {
public:
    explicit ThrowingInput(std::vector<uint8_t> bytes) : memory_(std::move(bytes)) {}
    uint64_t Size() const override { return memory_.Size(); }
    bool ReadAt(uint64_t offset, void* buffer, size_t size) override {
        if (armed && offset + size > throwFrom) {
            if (throwBadAlloc)
                throw std::bad_alloc();
            throw std::runtime_error("read failed");
        }
        return memory_.ReadAt(offset, buffer, size);
    }
    bool armed = false;
    uint64_t throwFrom = 0;
    bool throwBadAlloc = false;

private:
    MemoryIn memory_;
};

std::vector<uint8_t> TwoFileArchive(const Bytes& a, const Bytes& b) {
    MemoryOut out;
    ArchiveWriter writer(out, 1);
    std::string error;
    ArchiveSettings settings;
    settings.method = kMethodAlz + 1;
    settings.dictionaryKB = 1024;
    EXPECT_TRUE(writer.Begin(settings, nullptr, nullptr, error)) << error;
    for (const Bytes* data : {&a, &b}) {
        Entry e;
        e.name = data == &a ? "a.txt" : "b.txt";
        MemoryIn in(*data);
        EXPECT_TRUE(writer.AddFile(e, in, error)) << error;
    }
    EXPECT_TRUE(writer.Finish(error)) << error;
    return out.bytes;
}

} // namespace

TEST(UharcInflateAhead, WhatTheThreadThrowsReachesTheTakerOfThatEntry) {
    // Stored (random) data, so that each entry's first frame holds far more than the reader reads
    // ahead: the failing read is one of that entry's own.
    const Bytes a = Random(3 * kFrameSize / 2, 1), b = Random(kFrameSize / 2, 2);
    const std::vector<uint8_t> archive = TwoFileArchive(a, b);
    struct Case {
        const char* what;
        size_t failingEntry;
        bool badAlloc;
    } cases[] = {{"the first entry fails", 0, true}, {"the second entry fails", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThrowingInput input(archive);
        ArchiveReader reader;
        std::string error;
        ASSERT_EQ(reader.Open(input, nullptr, nullptr, error), ArchiveReader::Status::Ok) << error;
        input.throwFrom = reader.EntryAt(c.failingEntry).offset + kFrameHeaderSize + (256u << 10);
        input.throwBadAlloc = c.badAlloc;
        input.armed = true;
        InflateAhead ahead(reader, {0, 1});
        for (size_t i = 0; i < 2; ++i) {
            MemoryOut out;
            if (i < c.failingEntry) {
                // Entries before the failure come out whole.
                EXPECT_TRUE(ahead.Extract(i, &out, nullptr, error)) << error;
                EXPECT_EQ(out.bytes, a);
            } else if (c.badAlloc) {
                EXPECT_THROW(ahead.Extract(i, &out, nullptr, error), std::bad_alloc);
            } else {
                EXPECT_THROW(ahead.Extract(i, &out, nullptr, error), std::runtime_error);
            }
        }
    } // each InflateAhead ends its thread
}

namespace {

// Files of an archive in runs that begin groups (solid, with empty files inside them) or stand
// alone (stored), as the lanes of InflateAhead take them.
std::vector<Bytes> LaneFiles(bool solid) {
    std::vector<Bytes> files;
    for (unsigned i = 0; i < 14; ++i) {
        files.push_back(solid ? Text(kFrameSize - 1000 * i, i) : Random(kFrameSize + 4096 * i, i));
        if (i % 5 == 2)
            files.push_back({});
        if (i % 4 == 1)
            files.push_back(Text(100 + i, i));
    }
    return files;
}

std::vector<uint8_t> LaneArchive(const std::vector<Bytes>& files, bool solid) {
    MemoryOut out;
    ArchiveWriter writer(out, 2);
    std::string error;
    ArchiveSettings settings;
    settings.method = solid ? kMethodLzp : 0;
    settings.dictionaryKB = solid ? 1024 : 0;
    EXPECT_TRUE(writer.Begin(settings, nullptr, nullptr, error)) << error;
    for (size_t i = 0; i < files.size(); ++i) {
        Entry e;
        e.name = "f" + std::to_string(i);
        MemoryIn in(files[i]);
        EXPECT_TRUE(writer.AddFile(e, in, error)) << error;
    }
    EXPECT_TRUE(writer.Finish(error)) << error;
    return out.bytes;
}

} // namespace

TEST(UharcInflateAhead, TwoLanesGiveEveryEntryAsOneDoes) {
    for (bool solid : {true, false}) {
        SCOPED_TRACE(solid ? "solid groups" : "stored entries");
        const std::vector<Bytes> files = LaneFiles(solid);
        const std::vector<uint8_t> archive = LaneArchive(files, solid);
        MemoryIn input(archive);
        ArchiveReader reader;
        std::string error;
        ASSERT_EQ(reader.Open(input, nullptr, nullptr, error), ArchiveReader::Status::Ok) << error;
        std::vector<size_t> order(files.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        struct Case {
            const char* what;
            unsigned lanes;
            size_t step; // the taker asks for every step-th entry; the rest are dropped
        } cases[] = {{"one lane", 1, 1}, {"two lanes", 0, 1}, {"two lanes, every third entry taken", 0, 3}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            InflateAhead ahead(reader, order, c.lanes);
            EXPECT_EQ(ahead.Lanes(), c.lanes == 1 ? 1u : 2u);
            for (size_t i = 0; i < files.size(); i += c.step) {
                MemoryOut out;
                EXPECT_TRUE(ahead.Extract(i, &out, nullptr, error)) << i << ": " << error;
                EXPECT_TRUE(out.bytes == files[i]) << "entry " << i;
            }
        }
    }
}

TEST(UharcInflateAhead, ADamagedGroupFailsOnlyItsOwnEntries) {
    const std::vector<Bytes> files = LaneFiles(true);
    std::vector<uint8_t> archive = LaneArchive(files, true);
    MemoryIn sound(archive);
    ArchiveReader reader;
    std::string error;
    ASSERT_EQ(reader.Open(sound, nullptr, nullptr, error), ArchiveReader::Status::Ok) << error;
    // The second group's first frame damaged in the middle of its data.
    size_t head = 0;
    for (size_t i = 1; i < files.size() && head == 0; ++i)
        if (!files[i].empty() && !reader.ContinuesGroup(i))
            head = i;
    ASSERT_NE(head, 0u);
    size_t after = head + 1; // the first entry past the damaged group
    while (after < files.size() && (files[after].empty() || reader.ContinuesGroup(after)))
        ++after;
    Entry e = reader.EntryAt(head);
    archive[e.offset + kFrameHeaderSize + 5000] ^= 0x40;
    MemoryIn damaged(archive);
    ASSERT_EQ(reader.Open(damaged, nullptr, nullptr, error), ArchiveReader::Status::Ok) << error;
    std::vector<size_t> order(files.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    InflateAhead ahead(reader, order);
    ASSERT_EQ(ahead.Lanes(), 2u);
    for (size_t i = 0; i < files.size(); ++i) {
        MemoryOut out;
        bool ok = ahead.Extract(i, &out, nullptr, error);
        bool inDamagedGroup = i >= head && i < after && !files[i].empty();
        EXPECT_EQ(ok, !inDamagedGroup) << "entry " << i << ": " << error;
        if (!inDamagedGroup) {
            EXPECT_TRUE(out.bytes == files[i]) << "entry " << i;
        }
    }
}

TEST(UharcInflateAhead, SmallFilesQuickToDecodeTakeOneLane) {
    // 9.6 MB of stored 16 KB files: more than one run, but the time would go to making the files.
    std::vector<Bytes> files;
    for (unsigned i = 0; i < 600; ++i)
        files.push_back(Random(16u << 10, i));
    const std::vector<uint8_t> archive = LaneArchive(files, false);
    MemoryIn input(archive);
    ArchiveReader reader;
    std::string error;
    ASSERT_EQ(reader.Open(input, nullptr, nullptr, error), ArchiveReader::Status::Ok) << error;
    std::vector<size_t> order(files.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    EXPECT_EQ(InflateAhead(reader, order).Lanes(), 1u);
    InflateAhead asked(reader, order, 2);
    EXPECT_EQ(asked.Lanes(), 2u);
    for (size_t i = 0; i < files.size(); i += 97) {
        MemoryOut out;
        EXPECT_TRUE(asked.Extract(i, &out, nullptr, error)) << error;
        EXPECT_TRUE(out.bytes == files[i]) << "entry " << i;
    }
}
