#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <random>

#include "archiver/Format.h"
#include "tests/native/uharc/MemoryStreams.h"

using namespace uharc;
using namespace uharctest;

namespace {

std::vector<uint8_t> TextData(size_t size) {
    std::vector<uint8_t> data(size);
    std::string words = "the quick brown fox jumps over the lazy dog 0123456789 ";
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<uint8_t>(words[(i * 7 + i / 13) % words.size()]);
    return data;
}

std::vector<uint8_t> RandomData(size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> data(size);
    for (auto& b : data)
        b = static_cast<uint8_t>(gen());
    return data;
}

// A 16-bit stereo PCM WAVE of a slow sine-like ramp.
std::vector<uint8_t> WaveData(size_t samples) {
    std::vector<uint8_t> d = {'R', 'I', 'F', 'F', 0,  0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                              ' ', 16,  0,   0,   0,  1, 0,   2,   0,   0x44, 0xAC, 0,   0,   0x10, 0xB1,
                              2,   0,   4,   0,   16, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
    for (size_t i = 0; i < samples; ++i) {
        int16_t v = static_cast<int16_t>((i * 37) % 20000 - 10000);
        for (int ch = 0; ch < 2; ++ch) {
            d.push_back(static_cast<uint8_t>(v));
            d.push_back(static_cast<uint8_t>(v >> 8));
        }
    }
    return d;
}

struct FileSpec {
    std::string name;
    std::vector<uint8_t> data;
};

std::vector<uint8_t> Build(const std::vector<FileSpec>& files, ArchiveSettings settings,
                           const std::string* password = nullptr, CryptoProvider* crypto = nullptr,
                           unsigned workers = 0) {
    MemoryOut out;
    ArchiveWriter writer(out, workers);
    std::string error;
    EXPECT_TRUE(writer.Begin(settings, password, crypto, error)) << error;
    for (const FileSpec& f : files) {
        Entry e;
        e.name = f.name;
        e.mtime = 133000000000000000ull;
        e.attributes = 0x20;
        MemoryIn in(f.data);
        EXPECT_TRUE(writer.AddFile(e, in, error)) << error;
    }
    EXPECT_TRUE(writer.Finish(error)) << error;
    return out.bytes;
}

std::vector<uint8_t> ExtractAll(ArchiveReader& reader, size_t index, std::string& error, bool& ok) {
    MemoryOut out;
    ok = reader.Extract(index, &out, nullptr, error);
    return out.bytes;
}

} // namespace

TEST(UharcFormat, RoundTripsEveryModeAndSize) {
    struct Case {
        uint8_t level;
        bool multimedia;
    };
    std::vector<FileSpec> files = {{"empty.txt", {}},
                                   {"one.bin", {42}},
                                   {"Docs/text.txt", TextData(kFrameSize - 1)},
                                   {"Docs/exact.txt", TextData(kFrameSize)},
                                   {"Docs/deep/random.bin", RandomData(2 * kFrameSize + 7, 1)},
                                   {"audio.wav", WaveData(300000)}};
    for (Case c : {Case{0, false}, Case{1, false}, Case{6, true}, Case{9, true}}) {
        ArchiveSettings settings;
        settings.level = c.level;
        settings.multimedia = c.multimedia;
        MemoryIn archive(Build(files, settings));
        ArchiveReader reader;
        std::string error;
        ASSERT_EQ(reader.Open(archive, nullptr, nullptr, error), ArchiveReader::Status::Ok) << error;
        ASSERT_EQ(reader.Entries().size(), files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            const Entry& e = reader.Entries()[i];
            EXPECT_EQ(e.name, files[i].name);
            EXPECT_EQ(e.size, files[i].data.size());
            EXPECT_EQ(e.crc, crc32(0, files[i].data.data(), static_cast<uInt>(files[i].data.size())));
            bool ok = false;
            EXPECT_EQ(ExtractAll(reader, i, error, ok), files[i].data) << files[i].name << " level " << int(c.level);
            EXPECT_TRUE(ok) << error;
        }
        // Random data never grows beyond its frame headers; text shrinks when compressed.
        const Entry& random = reader.Entries()[4];
        EXPECT_LE(random.packed, random.size + 4 * kFrameHeaderSize);
        if (c.level > 0) {
            EXPECT_LT(reader.Entries()[2].packed, reader.Entries()[2].size / 2);
        }
        EXPECT_EQ(reader.Entries()[5].filter != 0, c.multimedia);
    }
}

// Frames deflated on several threads come out in order: the same bytes as one thread writes.
TEST(UharcFormat, WorkerThreadsWriteTheSameArchive) {
    std::vector<FileSpec> files = {{"a.txt", TextData(3 * kFrameSize + 5)},
                                   {"empty", {}},
                                   {"b.bin", RandomData(kFrameSize + 1, 4)},
                                   {"c.txt", TextData(10)}};
    ArchiveSettings settings;
    settings.level = 1;
    std::vector<uint8_t> one = Build(files, settings, nullptr, nullptr, 1);
    EXPECT_EQ(Build(files, settings, nullptr, nullptr, 4), one);
    EXPECT_EQ(Build(files, settings, nullptr, nullptr, 2), one);
}

TEST(UharcFormat, DeltaFilterHelpsSampledAudio) {
    ArchiveSettings plain, filtered;
    filtered.multimedia = true;
    std::vector<FileSpec> files = {{"a.wav", WaveData(200000)}};
    EXPECT_LT(Build(files, filtered).size(), Build(files, plain).size());
    EXPECT_EQ(DetectMultimedia(files[0].data.data(), 64), 4);
    std::vector<uint8_t> text = TextData(100);
    EXPECT_EQ(DetectMultimedia(text.data(), text.size()), 0);
}

TEST(UharcFormat, PasswordHidesNamesAndIsChecked) {
    ToyCrypto crypto;
    std::string password = "correct horse";
    ArchiveSettings settings;
    std::vector<FileSpec> files = {{"Secret/Plans.txt", TextData(5000)}};
    std::vector<uint8_t> bytes = Build(files, settings, &password, &crypto);
    std::string all(bytes.begin(), bytes.end());
    EXPECT_EQ(all.find("Plans"), std::string::npos);
    EXPECT_EQ(all.find("quick brown"), std::string::npos);

    MemoryIn archive(bytes);
    std::string error, wrong = "wrong";
    EXPECT_EQ(ArchiveReader().Open(archive, &crypto, nullptr, error), ArchiveReader::Status::NeedPassword);
    EXPECT_EQ(ArchiveReader().Open(archive, &crypto, &wrong, error), ArchiveReader::Status::WrongPassword);
    ArchiveReader reader;
    ASSERT_EQ(reader.Open(archive, &crypto, &password, error), ArchiveReader::Status::Ok) << error;
    EXPECT_EQ(reader.Entries()[0].name, "Secret/Plans.txt");
    bool ok = false;
    EXPECT_EQ(ExtractAll(reader, 0, error, ok), files[0].data);
    EXPECT_TRUE(ok) << error;
}

TEST(UharcFormat, CopiedEntriesMoveBetweenPlainAndEncryptedArchives) {
    ToyCrypto crypto;
    ArchiveSettings settings;
    std::vector<FileSpec> files = {{"a.txt", TextData(3 * kFrameSize / 2)}, {"b.bin", RandomData(1000, 2)}};
    MemoryIn plain(Build(files, settings));
    ArchiveReader source;
    std::string error, password = "pw";
    ASSERT_EQ(source.Open(plain, nullptr, nullptr, error), ArchiveReader::Status::Ok);

    MemoryOut out;
    ArchiveWriter writer(out);
    ASSERT_TRUE(writer.Begin(settings, &password, &crypto, error));
    for (size_t i = 0; i < files.size(); ++i)
        ASSERT_TRUE(writer.CopyEntry(source, i, error)) << error;
    ASSERT_TRUE(writer.Finish(error));

    MemoryIn copied(out.bytes);
    ArchiveReader reader;
    ASSERT_EQ(reader.Open(copied, &crypto, &password, error), ArchiveReader::Status::Ok) << error;
    for (size_t i = 0; i < files.size(); ++i) {
        bool ok = false;
        EXPECT_EQ(ExtractAll(reader, i, error, ok), files[i].data);
        EXPECT_TRUE(ok) << error;
    }
}

// Every truncation and a byte changed anywhere: refused, or (only for the few recorded-only header
// fields) the data still comes back exactly. Never a crash, never wrong data.
TEST(UharcFormat, DamagedArchivesAreRefusedNeverMisread) {
    ToyCrypto crypto;
    std::string password = "pw";
    std::vector<FileSpec> files = {{"a.txt", TextData(4000)}, {"dir/b.bin", RandomData(3000, 3)}};
    for (bool encrypted : {false, true}) {
        std::vector<uint8_t> good = Build(files, ArchiveSettings{}, encrypted ? &password : nullptr, &crypto);
        auto check = [&](std::vector<uint8_t> bytes, const std::string& what) {
            MemoryIn archive(std::move(bytes));
            ArchiveReader reader;
            std::string error;
            if (reader.Open(archive, &crypto, &password, error) != ArchiveReader::Status::Ok)
                return;
            for (size_t i = 0; i < reader.Entries().size(); ++i) {
                bool ok = false;
                std::vector<uint8_t> data = ExtractAll(reader, i, error, ok);
                if (ok) {
                    EXPECT_TRUE(i < files.size() && data == files[i].data) << what;
                }
            }
        };
        for (size_t cut = 0; cut < good.size(); cut += 7)
            check(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)),
                  "cut " + std::to_string(cut));
        for (size_t at = 0; at < good.size(); ++at) {
            std::vector<uint8_t> bytes = good;
            bytes[at] ^= 0x5A;
            check(bytes, "byte " + std::to_string(at));
        }
    }
}

TEST(UharcFormat, HostileDirectoryValuesAreRefused) {
    std::vector<uint8_t> good = Build({{"a.txt", TextData(100)}}, ArchiveSettings{});
    size_t dirOffset = static_cast<size_t>(GetLE(good.data() + good.size() - kTrailerSize, 8));
    auto patched = [&](size_t at, uint64_t value, int bytes) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < bytes; ++i)
            b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
        // Keep the directory CRC right so the value itself is what gets judged.
        uint64_t size = GetLE(b.data() + b.size() - kTrailerSize + 8, 8);
        uint32_t crc = static_cast<uint32_t>(crc32(0, b.data() + dirOffset, static_cast<uInt>(size)));
        for (int i = 0; i < 4; ++i)
            b[b.size() - kTrailerSize + 16 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
        return b;
    };
    size_t entry = dirOffset + 4;
    size_t afterName = entry + 2 + 5;
    struct Case {
        const char* what;
        size_t at;
        uint64_t value;
        int bytes;
    } cases[] = {
        {"entry count", dirOffset, 0xFFFFFFFF, 4},
        {"name length", entry, 0xFFFF, 2},
        {"size", afterName + 4 + 4 + 8, 1ull << 62, 8},
        {"packed", afterName + 4 + 4 + 8 + 8, 1ull << 62, 8},
        {"offset", afterName + 4 + 4 + 8 + 8 + 8, 1ull << 62, 8},
        {"level", afterName + 1, 77, 1},
    };
    for (const Case& c : cases) {
        MemoryIn archive(patched(c.at, c.value, c.bytes));
        ArchiveReader reader;
        std::string error;
        if (reader.Open(archive, nullptr, nullptr, error) == ArchiveReader::Status::Ok) {
            bool ok = true;
            ExtractAll(reader, 0, error, ok);
            EXPECT_FALSE(ok) << c.what;
        }
    }
}

namespace {

// 4.25 GiB of zeros, made on the fly.
class ZeroSource : public InStream {
public:
    explicit ZeroSource(uint64_t size) : left_(size) {}
    size_t Read(void* buffer, size_t size) override {
        size_t n = static_cast<size_t>(std::min<uint64_t>(size, left_));
        std::memset(buffer, 0, n);
        left_ -= n;
        return n;
    }

private:
    uint64_t left_;
};

// Keeps the head and the tail of what is written and only counts the rest.
class HeadTailSink : public OutStream {
public:
    bool Write(const void* data, size_t size) override {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size && head.size() < kHeaderSize; ++i)
            head.push_back(p[i]);
        tail.insert(tail.end(), p, p + size);
        if (tail.size() > (1u << 16))
            tail.erase(tail.begin(), tail.end() - (1 << 16));
        total += size;
        return true;
    }
    std::vector<uint8_t> head, tail;
    uint64_t total = 0;
};

// The stored archive of zeros: head, then identical stored frames, then the captured tail.
class ZeroArchive : public RandomInput {
public:
    explicit ZeroArchive(const HeadTailSink& sink) : sink_(sink) {}
    uint64_t Size() const override { return sink_.total; }
    bool ReadAt(uint64_t offset, void* buffer, size_t size) override {
        auto* out = static_cast<uint8_t*>(buffer);
        uint64_t tailStart = sink_.total - sink_.tail.size();
        size_t i = 0;
        while (i < size) {
            uint64_t at = offset + i;
            if (at < kHeaderSize) {
                out[i++] = sink_.head[at];
            } else if (at >= tailStart) {
                out[i++] = sink_.tail[at - tailStart];
            } else {
                uint64_t inFrame = (at - kHeaderSize) % (kFrameHeaderSize + kFrameSize);
                static const uint8_t header[kFrameHeaderSize] = {1, 0, 0, 0x10, 0, 0, 0, 0x10, 0};
                if (inFrame < kFrameHeaderSize) {
                    out[i++] = header[inFrame];
                } else {
                    uint64_t run =
                        std::min<uint64_t>({kFrameHeaderSize + kFrameSize - inFrame, size - i, tailStart - at});
                    std::memset(out + i, 0, static_cast<size_t>(run));
                    i += static_cast<size_t>(run);
                }
            }
        }
        return true;
    }

private:
    const HeadTailSink& sink_;
};

class CountingOut : public OutStream {
public:
    bool Write(const void*, size_t size) override {
        total += size;
        return true;
    }
    uint64_t total = 0;
};

} // namespace

TEST(UharcFormat, FilesBeyondFourGigabytesStreamThrough) {
    const uint64_t size = (4ull << 30) + (256ull << 20);
    ArchiveSettings settings;
    settings.level = 0;
    HeadTailSink sink;
    ArchiveWriter writer(sink);
    std::string error;
    ASSERT_TRUE(writer.Begin(settings, nullptr, nullptr, error));
    Entry e;
    e.name = "huge.img";
    ZeroSource source(size);
    ASSERT_TRUE(writer.AddFile(e, source, error)) << error;
    ASSERT_TRUE(writer.Finish(error));

    ZeroArchive archive(sink);
    ArchiveReader reader;
    ASSERT_EQ(reader.Open(archive, nullptr, nullptr, error), ArchiveReader::Status::Ok) << error;
    ASSERT_EQ(reader.Entries().size(), 1u);
    EXPECT_EQ(reader.Entries()[0].size, size);
    EXPECT_GT(reader.Entries()[0].packed, size);
    CountingOut out;
    EXPECT_TRUE(reader.Extract(0, &out, nullptr, error)) << error;
    EXPECT_EQ(out.total, size);
}

namespace {

std::vector<uint8_t> ReadFixture(const std::string& name) {
    std::string path = std::string(DRAVIK_SOURCE_DIR) + "/tests/fixtures/uharc/" + name;
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return bytes;
}

} // namespace

// Archives written by an earlier build keep reading the same.
TEST(UharcFormat, ArchivesOfEarlierBuildsStillRead) {
    struct Case {
        const char* file;
        std::vector<std::pair<std::string, std::string>> entries; // name, content ("/" for a folder)
    } cases[] = {
        {"plain.uha", {{"a.txt", "hello\n"}, {"Docs/sub/a.txt", "x\n"}}},
        {"stored-folders.uha", {{"Docs/sub", "/"}, {"Docs/sub/a.txt", "x\n"}}},
        {"zero.uha", {{"zero.bin", ""}}},
    };
    for (const Case& c : cases) {
        MemoryIn archive(ReadFixture(c.file));
        ArchiveReader reader;
        std::string error;
        ASSERT_EQ(reader.Open(archive, nullptr, nullptr, error), ArchiveReader::Status::Ok) << c.file << error;
        ASSERT_EQ(reader.Entries().size(), c.entries.size()) << c.file;
        for (size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(reader.Entries()[i].name, c.entries[i].first);
            if (c.entries[i].second == "/") {
                EXPECT_EQ(reader.Entries()[i].kind, EntryKind::Folder);
                continue;
            }
            bool ok = false;
            std::vector<uint8_t> data = ExtractAll(reader, i, error, ok);
            EXPECT_TRUE(ok) << error;
            EXPECT_EQ(std::string(data.begin(), data.end()), c.entries[i].second);
        }
    }
}
