/*
 * Exercises the archive container end to end. ArchiveWriter writes FileSpec lists into memory, and
 * ArchiveReader reopens the result to check entries, frames, solid groups and extracted bytes.
 * Build and ExtractAll are the round trip most tests go through. RawContainer and the
 * packed-directory helpers assemble containers byte by byte, so the reader's refusals can be
 * compared word for word in both directory modes. The RandomInput and stream classes count reads,
 * or invent gigabytes of input without holding them. Fixture archives from the source tree pin the
 * older format versions.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <random>
#include <tuple>

#include "archiver/DirectoryColumns.h"
#include "archiver/ExtractPlan.h"
#include "archiver/Format.h"
#include "tests/native/uharc/MemoryStreams.h"
#include "tests/native/uharc/RawContainer.h"

using namespace uharc;
using namespace uharctest;

namespace {

// Deterministic text over the 55-character word list: byte i is words[(i * 7 + i / 13) % 55], so i
// = 13 takes character 37. The i / 13 term shifts the pattern as i grows, while the output still
// compresses well.
std::vector<uint8_t> TextData(size_t size) {
    std::vector<uint8_t> data(size);
    std::string words = "the quick brown fox jumps over the lazy dog 0123456789 ";
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<uint8_t>(words[(i * 7 + i / 13) % words.size()]);
    return data;
}

// Incompressible bytes, the low 8 bits of each mt19937 draw. A fixed seed gives the same bytes on
// every run, so archives built from them can be compared byte for byte.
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
        // The ramp starts at -10000 and climbs by 37 per sample, wrapping within a span of 20000.
        // The size_t subtraction wraps below zero, but the cast keeps the low 16 bits, which equal
        // the signed value. Each sample goes to both channels, low byte first.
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

// Writes the files in order with one ArchiveWriter: Begin, one AddFile per spec, then Finish.
// Every entry gets the same mtime and attributes 0x20, so equal inputs give equal bytes, which the
// worker tests depend on. EXPECT is used because ASSERT_* cannot return from a function with a
// value; on a failure the bytes written so far are returned.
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

// Extracts one entry into fresh memory. ok carries Extract's result, and the bytes are returned
// either way, so damage tests can inspect what an extraction reported as good.
std::vector<uint8_t> ExtractAll(ArchiveReader& reader, size_t index, std::string& error, bool& ok) {
    MemoryOut out;
    ok = reader.Extract(index, &out, nullptr, error);
    return out.bytes;
}

// An archive of tests/fixtures/uharc.
std::vector<uint8_t> ReadFixture(const std::string& name);

// Little-endian base-128: seven bits per byte, with the high bit set on every byte but the last,
// so 300 becomes 0xAC 0x02. The cast keeps only the low eight bits of v | 0x80.
void PutVarint(std::vector<uint8_t>& out, uint64_t v) {
    for (; v >= 0x80; v >>= 7)
        out.push_back(static_cast<uint8_t>(v | 0x80));
    out.push_back(static_cast<uint8_t>(v));
}

} // namespace

TEST(UharcFormat, RoundTripsEveryModeAndSize) {
    // A method code, its multimedia flag and a dictionary size in KB. A size of 0 codes each frame
    // alone, as the frames-alone cases later show.
    struct Case {
        uint8_t method;
        bool multimedia;
        uint32_t dictionaryKB = 0;
    };
    // Sizes around the frame length: empty, one byte, one short of a frame, exactly one frame, and
    // two frames plus 7 bytes. The wave file exercises the multimedia filter.
    std::vector<FileSpec> files = {{"empty.txt", {}},
                                   {"one.bin", {42}},
                                   {"Docs/text.txt", TextData(kFrameSize - 1)},
                                   {"Docs/exact.txt", TextData(kFrameSize)},
                                   {"Docs/deep/random.bin", RandomData(2 * kFrameSize + 7, 1)},
                                   {"audio.wav", WaveData(300000)}};
    // Method 0 stores and 1, 6 and 9 are deflate levels. The ALZ, LZP and PPM codes are each tried
    // without a window and with one.
    for (Case c : {Case{0, false}, Case{1, false}, Case{6, true}, Case{9, true}, Case{kMethodAlz + 1, false},
                   Case{kMethodAlz + 2, true}, Case{kMethodAlz + 3, false}, Case{kMethodAlz + 1, true, 1024},
                   Case{kMethodAlz + 3, false, 32768}, Case{kMethodLzp, false, 0}, Case{kMethodLzp, true, 4096},
                   Case{kMethodPpm, false, 0}, Case{kMethodPpm, true, 1024}, Case{kMethodPpm2, false, 0},
                   Case{kMethodPpm2, true, 4096}}) {
        ArchiveSettings settings;
        settings.method = c.method;
        settings.multimedia = c.multimedia;
        settings.dictionaryKB = c.dictionaryKB;
        MemoryIn archive(Build(files, settings));
        ArchiveReader reader;
        std::string error;
        ASSERT_EQ(reader.Open(archive, nullptr, nullptr, error), ArchiveReader::Status::Ok) << error;
        ASSERT_EQ(reader.EntryCount(), files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            const Entry e = reader.EntryAt(i);
            EXPECT_EQ(e.name, files[i].name);
            EXPECT_EQ(e.size, files[i].data.size());
            // The stored CRC is zlib's CRC-32 of the whole file, started from 0.
            EXPECT_EQ(e.crc, crc32(0, files[i].data.data(), static_cast<uInt>(files[i].data.size())));
            bool ok = false;
            EXPECT_EQ(ExtractAll(reader, i, error, ok), files[i].data) << files[i].name << " method " << int(c.method);
            EXPECT_TRUE(ok) << error;
        }
        // Random data never grows beyond its frame headers; text shrinks when compressed.
        const Entry random = reader.EntryAt(4);
        // 2 * kFrameSize + 7 bytes need three frames, so four frame headers allow one header of
        // slack over the raw size.
        EXPECT_LE(random.packed, random.size + 4 * kFrameHeaderSize);
        if (c.method > 0) {
            // Method 0 stores, so only coded methods are required to halve the text.
            EXPECT_LT(reader.EntryAt(2).packed, reader.EntryAt(2).size / 2);
        }
        // Only the wave entry, index 5, is checked: its filter must be set exactly when multimedia
        // is on.
        EXPECT_EQ(reader.EntryAt(5).filter != 0, c.multimedia);
    }
}

// Frames deflated on several threads come out in order: the same bytes as one thread writes.
TEST(UharcFormat, WorkerThreadsWriteTheSameArchive) {
    // Files spanning several frames, an empty file, and one barely over a frame, so frames
    // finishing out of order on the workers would show in the bytes.
    std::vector<FileSpec> files = {{"a.txt", TextData(3 * kFrameSize + 5)},
                                   {"empty", {}},
                                   {"b.bin", RandomData(kFrameSize + 1, 4)},
                                   {"c.txt", TextData(10)}};
    for (uint8_t method : {uint8_t{1}, uint8_t{kMethodAlz + 1}}) {
        ArchiveSettings settings;
        settings.method = method;
        // The one-thread build is the reference; four and two workers must write identical bytes.
        std::vector<uint8_t> one = Build(files, settings, nullptr, nullptr, 1);
        EXPECT_EQ(Build(files, settings, nullptr, nullptr, 4), one);
        EXPECT_EQ(Build(files, settings, nullptr, nullptr, 2), one);
    }
    // Solid groups of 8 MiB (the least): 20 MiB make three groups, each coded by one worker.
    std::vector<FileSpec> many;
    for (int i = 0; i < 20; ++i)
        many.push_back({"f" + std::to_string(i), i % 3 ? TextData(kFrameSize - 1000 * i) : RandomData(kFrameSize + i, i)});
    ArchiveSettings solid;
    solid.method = kMethodAlz + 1;
    solid.dictionaryKB = 1024;
    std::vector<uint8_t> one = Build(many, solid, nullptr, nullptr, 1);
    EXPECT_EQ(Build(many, solid, nullptr, nullptr, 2), one);
    EXPECT_EQ(Build(many, solid, nullptr, nullptr, 3), one);
    MemoryIn archive(one);
    ArchiveReader reader;
    std::string error;
    ASSERT_EQ(reader.Open(archive, nullptr, nullptr, error), ArchiveReader::Status::Ok) << error;
    size_t groups = 0;
    for (size_t i = 0; i < many.size(); ++i) {
        // Group heads are counted by the type of each entry's first frame, and every entry must
        // still extract from its group.
        groups += reader.FirstFrameType(i) == 3; // a coded frame that begins a group
        bool ok = false;
        EXPECT_EQ(ExtractAll(reader, i, error, ok), many[i].data) << i;
        EXPECT_TRUE(ok) << error;
    }
    EXPECT_EQ(groups, 3u);
}

// Groups: two for what fits, within the window's bounds; the window from -md.
TEST(UharcFormat, GroupAndWindowSizes) {
    // GroupBytesFor takes the window log and the bytes to code. At log 22, nothing to code gives
    // the 8 MiB floor, 40 MiB splits into two groups of 20, and 4096 MiB is held to 32 MiB. At log
    // 25 every total gives 64 MiB.
    const uint64_t MiB = 1 << 20;
    EXPECT_EQ(GroupBytesFor(22, 0), 8 * MiB);
    EXPECT_EQ(GroupBytesFor(22, 40 * MiB), 20 * MiB);
    EXPECT_EQ(GroupBytesFor(22, 4096 * MiB), 32 * MiB);
    EXPECT_EQ(GroupBytesFor(25, 0), 64 * MiB);
    EXPECT_EQ(GroupBytesFor(25, 4096 * MiB), 64 * MiB);
    // WindowLogFor turns -md kilobytes into a log clamped to 20..25, rounding down. 3000 KB lies
    // between 2^21 and 2^22 bytes and gives 21, 1048576 KB stops at 25, and 0 stays 0.
    const std::pair<uint32_t, uint8_t> windows[] = {{0, 0}, {1, 20}, {1024, 20}, {3000, 21}, {4096, 22}, {32768, 25}, {1048576, 25}};
    for (auto [kb, log] : windows)
        EXPECT_EQ(WindowLogFor(kb), log) << kb;
    // PPM's model: the window's size for method 20; for 22 at least 32 MiB; frames alone 16 MiB.
    const std::tuple<uint8_t, uint8_t, uint32_t> models[] = {
        {kMethodPpm, 22, 4 * MiB}, {kMethodPpm, 25, 32 * MiB}, {kMethodPpm, 0, 16 * MiB},
        {kMethodPpm2, 20, 32 * MiB}, {kMethodPpm2, 22, 32 * MiB}, {kMethodPpm2, 25, 32 * MiB}, {kMethodPpm2, 0, 16 * MiB}};
    // PPM at log 22 gets 2^22 bytes, the 4 MiB listed.
    for (auto [method, log, bytes] : models)
        EXPECT_EQ(PpmModelBytes(method, log), bytes) << int(method) << " " << int(log);
}

// Solid groups: small files share one window and model, entries decode in any order, and an
// update that drops part of a group codes the rest of it again.
TEST(UharcFormat, SolidGroupsSpanFiles) {
  // Each method that codes solid groups: ALZ-2, LZP and both PPM codes.
  for (uint8_t method : {uint8_t{kMethodAlz + 2}, kMethodLzp, kMethodPpm, kMethodPpm2}) {
    SCOPED_TRACE(MethodName(Entry{"", EntryKind::File, method}));
    std::vector<FileSpec> files;
    for (int i = 0; i < 40; ++i) {
        // Forty texts of 3000 + 37 * i bytes, each with one letter written at its own index so no
        // two files are equal. An empty file then goes in at position 20, in the middle of the
        // group.
        std::vector<uint8_t> text = TextData(3000 + 37 * i);
        text[static_cast<size_t>(i)] = static_cast<uint8_t>('A' + i % 26);
        files.push_back({"doc" + std::to_string(i) + ".txt", text});
    }
    files.insert(files.begin() + 20, {"empty", {}});
    ArchiveSettings alone, solid;
    alone.method = solid.method = method;
    solid.dictionaryKB = 4096;
    std::vector<uint8_t> bytes = Build(files, solid);
    // Sharing one window must make the archive less than half the size of coding each file's
    // frames alone.
    EXPECT_LT(bytes.size() * 2, Build(files, alone).size());
    MemoryIn archive(bytes);
    ArchiveReader reader;
    std::string error;
    ASSERT_EQ(reader.Open(archive, nullptr, nullptr, error), ArchiveReader::Status::Ok) << error;
    ASSERT_TRUE(reader.CheckFrames(error)) << error;
    // 4096 KB gives window log 22, as in WindowLogFor above.
    EXPECT_EQ(reader.EntryAt(0).window, 22);
    EXPECT_FALSE(reader.ContinuesGroup(0));
    EXPECT_TRUE(reader.ContinuesGroup(files.size() - 1));
    // Backwards, each entry after one far later: the group is decoded again from its start.
    for (size_t i = files.size(); i-- > 0;) {
        bool ok = false;
        EXPECT_EQ(ExtractAll(reader, i, error, ok), files[i].data) << files[i].name;
        EXPECT_TRUE(ok) << error;
    }

    // An update keeps every entry but the sixth: those after it are coded again, the rest copied.
    MemoryOut out;
    ArchiveWriter writer(out, 2);
    ASSERT_TRUE(writer.Begin(solid, nullptr, nullptr, error));
    std::vector<FileSpec> kept;
    for (size_t i = 0; i < files.size(); ++i) {
        if (i == 5)
            continue;
        ASSERT_TRUE(writer.CopyEntry(reader, i, error)) << error;
        kept.push_back(files[i]);
    }
    ASSERT_TRUE(writer.Finish(error)) << error;
    MemoryIn updated(out.bytes);
    ArchiveReader again;
    ASSERT_EQ(again.Open(updated, nullptr, nullptr, error), ArchiveReader::Status::Ok) << error;
    ASSERT_TRUE(again.CheckFrames(error)) << error;
    ASSERT_EQ(again.EntryCount(), kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        bool ok = false;
        EXPECT_EQ(ExtractAll(again, i, error, ok), kept[i].data) << kept[i].name << " " << error;
        EXPECT_TRUE(ok) << error;
    }
    // Copied and re-coded entries together must stay under one and a half times the original
    // archive.
    EXPECT_LT(out.bytes.size(), bytes.size() * 3 / 2);
  }
}

// ALZ beats deflate where it should, is named in the listing, and is not read as a version 2
// archive (whose readers know no ALZ).
TEST(UharcFormat, AlzFramesBelongToVersionThreeOn) {
    // The text is over one frame long, so the ALZ entry gets two frames; the random file is small.
    std::vector<FileSpec> files = {{"a.txt", TextData(kFrameSize + 100)}, {"b.bin", RandomData(5000, 8)}};
    ArchiveSettings deflate, alz;
    deflate.method = 9;
    alz.method = kMethodAlz + 2;
    std::vector<uint8_t> bytes = Build(files, alz);
    EXPECT_LT(bytes.size(), Build(files, deflate).size());
    MemoryIn archive(bytes);
    ArchiveReader reader;
    std::string error;
    ASSERT_EQ(reader.Open(archive, nullptr, nullptr, error), ArchiveReader::Status::Ok) << error;
    // The reader reports the current format version for what this writer writes.
    EXPECT_EQ(reader.Version(), kFormatVersion);
    EXPECT_EQ(MethodName(reader.EntryAt(0)), "ALZ-2");
    std::vector<uint8_t> types;
    // The callback returns true to continue. The comma expression pushes the type and yields true.
    ASSERT_TRUE(reader.ForEachFrame(
        0, [&](uint8_t type, uint32_t, const uint8_t*, size_t) { return types.push_back(type), true; }, error));
    // Both frames of a.txt carry type 3, since kFrameSize + 100 bytes need two frames.
    EXPECT_EQ(types, (std::vector<uint8_t>{3, 3}));
    std::vector<uint8_t> asVersion2 = bytes;
    // Header byte 8 holds the version. The header CRC in bytes 84 to 87, taken over the 84 bytes
    // before it, is rewritten little-endian, so the version byte is the only field that changes.
    asVersion2[8] = 2;
    uint32_t crc = static_cast<uint32_t>(crc32(0, asVersion2.data(), 84));
    for (int i = 0; i < 4; ++i)
        asVersion2[84 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
    MemoryIn old(asVersion2);
    ArchiveReader oldReader;
    EXPECT_EQ(oldReader.Open(old, nullptr, nullptr, error), ArchiveReader::Status::Damaged);
}

// A PE image of calls to a few functions, over several frames: what the x86 filter is for.
std::vector<uint8_t> ProgramData(size_t size, unsigned seed = 3) {
    // A 0x200-byte zeroed head with "MZ" at its start. Byte 60 holds 0x80, the offset where the PE
    // signature bytes are copied, so the image is recognized as a program.
    std::vector<uint8_t> program(0x200, 0);
    program[0] = 'M';
    program[1] = 'Z';
    program[60] = 0x80;
    std::memcpy(program.data() + 0x80, "PE\0\0\x64\x86", 6);
    std::mt19937 gen(seed);
    const uint32_t functions[] = {0x1000, 0x2340, 0x8000, 0x9910, 0x123450};
    while (program.size() < size) {
        // Between 0 and 5 filler bytes in the range 0x40 to 0x47 separate the branches.
        for (int filler = static_cast<int>(gen() % 6); filler > 0; --filler)
            program.push_back(static_cast<uint8_t>(0x40 + gen() % 8));
        // The displacement is counted from the end of the 5-byte E8 or E9 instruction, as x86
        // relative calls and jumps count it. The same target therefore gives different raw bytes
        // at each call site, which is what the filter undoes. The loop can end a few bytes past
        // size.
        uint32_t rel = functions[gen() % 5] - static_cast<uint32_t>(program.size() + 5);
        program.push_back(gen() % 2 ? 0xE8 : 0xE9);
        for (int k = 0; k < 4; ++k)
            program.push_back(static_cast<uint8_t>(rel >> (8 * k)));
    }
    return program;
}

// x86 code is filtered, packs tighter for it, and comes back byte for byte.
TEST(UharcFormat, X86ProgramsAreFiltered) {
    std::vector<uint8_t> program = ProgramData(2 * kFrameSize + 5000);
    // Changing the first byte removes the "MZ" signature, so the same code goes unfiltered and
    // serves as the comparison.
    std::vector<uint8_t> notProgram = program;
    notProgram[0] = 'X';
    for (uint8_t method : {uint8_t{kMethodAlz + 2}, kMethodLzp}) {
        ArchiveSettings settings;
        settings.method = method;
        settings.dictionaryKB = 4096;
        MemoryIn archive(Build({{"a.exe", program}, {"b.bin", notProgram}}, settings));
        ArchiveReader reader;
        std::string error;
        ASSERT_EQ(reader.Open(archive, nullptr, nullptr, error), ArchiveReader::Status::Ok) << error;
        EXPECT_EQ(reader.EntryAt(0).filter, kFilterX86);
        EXPECT_EQ(MethodName(reader.EntryAt(0)), "x86+" + MethodName(Entry{"", EntryKind::File, method}));
        EXPECT_EQ(reader.EntryAt(1).filter, 0);
        // Filtering must save more than a tenth: packed * 10 must be below the unfiltered packed *
        // 9.
        EXPECT_LT(reader.EntryAt(0).packed * 10, reader.EntryAt(1).packed * 9);
        for (size_t i = 0; i < 2; ++i) {
            bool ok = false;
            EXPECT_EQ(ExtractAll(reader, i, error, ok), i ? notProgram : program);
            EXPECT_TRUE(ok) << error;
        }
    }
}

// -mx codes programs with ALZ-3 and the rest with PPM: a solid group holds entries of one method,
// so each change of method begins a group, and the archive is the same whatever the workers.
TEST(UharcFormat, PpmModeCodesProgramsWithAlz) {
    // The .exe and .dll files come from ProgramData; the rest are text or empty.
    std::vector<FileSpec> files = {{"a.txt", TextData(20000)},        {"b.txt", TextData(3000)},
                                   {"c.exe", ProgramData(40000)},     {"empty", {}},
                                   {"d.dll", ProgramData(30000, 4)},  {"e.txt", TextData(9000)},
                                   {"f.exe", ProgramData(3000, 5)}};
    const uint8_t alz = kMethodAlz + 3;
    // Expected per entry: the method it is coded with, and whether it begins a group. The empty
    // file is listed with PPM2 between two ALZ programs. Its begins flag is never checked, since
    // entries without data are skipped below, and d.dll still continues c.exe's group across it.
    const uint8_t methods[] = {kMethodPpm2, kMethodPpm2, alz, kMethodPpm2, alz, kMethodPpm2, alz};
    const bool begins[] = {true, false, true, false, false, true, true};
    // With dictionaryKB 0 frames are coded alone, so only the methods, the filter and the data are
    // checked.
    for (uint32_t dictionaryKB : {4096u, 0u}) {
        SCOPED_TRACE(dictionaryKB);
        ArchiveSettings settings;
        settings.mode = 'x';
        settings.method = kMethodPpm2;
        settings.dictionaryKB = dictionaryKB;
        std::vector<uint8_t> one = Build(files, settings, nullptr, nullptr, 1);
        // Three workers must write the same archive as one.
        EXPECT_EQ(Build(files, settings, nullptr, nullptr, 3), one);
        MemoryIn archive(one);
        ArchiveReader reader;
        std::string error;
        ASSERT_EQ(reader.Open(archive, nullptr, nullptr, error), ArchiveReader::Status::Ok) << error;
        for (size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(files[i].name);
            const Entry e = reader.EntryAt(i);
            EXPECT_EQ(e.method, methods[i]);
            EXPECT_EQ(e.filter, methods[i] == alz ? kFilterX86 : 0);
            if (dictionaryKB && !files[i].data.empty()) {
                EXPECT_EQ(reader.ContinuesGroup(i), !begins[i]);
            }
            bool ok = false;
            EXPECT_EQ(ExtractAll(reader, i, error, ok), files[i].data);
            EXPECT_TRUE(ok) << error;
        }
        EXPECT_EQ(MethodName(reader.EntryAt(2)), "x86+ALZ-3");
        // Read backwards: each entry's group is decoded again from its head, by its own codec.
        for (size_t i = files.size(); i-- > 0;) {
            bool ok = false;
            EXPECT_EQ(ExtractAll(reader, i, error, ok), files[i].data) << files[i].name;
            EXPECT_TRUE(ok) << error;
        }
    }
}

TEST(UharcFormat, DeltaFilterHelpsSampledAudio) {
    ArchiveSettings plain, filtered;
    filtered.multimedia = true;
    // 200000 stereo samples; the filtered build must come out smaller than the plain one.
    std::vector<FileSpec> files = {{"a.wav", WaveData(200000)}};
    EXPECT_LT(Build(files, filtered).size(), Build(files, plain).size());
    // DetectMultimedia recognizes the wave from its first 64 bytes, returning 4, and returns 0 for
    // text.
    EXPECT_EQ(DetectMultimedia(files[0].data.data(), 64), 4);
    std::vector<uint8_t> text = TextData(100);
    EXPECT_EQ(DetectMultimedia(text.data(), text.size()), 0);
}

TEST(UharcFormat, PasswordHidesNamesAndIsChecked) {
    // The crypto provider shared by the writer and every reader below.
    ToyCrypto crypto;
    std::string password = "correct horse";
    ArchiveSettings settings;
    std::vector<FileSpec> files = {{"Secret/Plans.txt", TextData(5000)}};
    std::vector<uint8_t> bytes = Build(files, settings, &password, &crypto);
    // The archive as one string: no part of the name and no phrase of the content may appear in
    // it.
    std::string all(bytes.begin(), bytes.end());
    EXPECT_EQ(all.find("Plans"), std::string::npos);
    EXPECT_EQ(all.find("quick brown"), std::string::npos);

    MemoryIn archive(bytes);
    std::string error, wrong = "wrong";
    // Each Open uses a fresh reader over the same input. No password gives NeedPassword, a wrong
    // one gives WrongPassword, and the right one opens with names and data intact.
    EXPECT_EQ(ArchiveReader().Open(archive, &crypto, nullptr, error), ArchiveReader::Status::NeedPassword);
    EXPECT_EQ(ArchiveReader().Open(archive, &crypto, &wrong, error), ArchiveReader::Status::WrongPassword);
    ArchiveReader reader;
    ASSERT_EQ(reader.Open(archive, &crypto, &password, error), ArchiveReader::Status::Ok) << error;
    EXPECT_EQ(reader.EntryAt(0).name, "Secret/Plans.txt");
    bool ok = false;
    EXPECT_EQ(ExtractAll(reader, 0, error, ok), files[0].data);
    EXPECT_TRUE(ok) << error;
}

TEST(UharcFormat, CopiedEntriesMoveBetweenPlainAndEncryptedArchives) {
    ToyCrypto crypto;
    ArchiveSettings settings;
    // A text of one and a half frames and a small random file, so the copied entries include a
    // multi-frame one.
    std::vector<FileSpec> files = {{"a.txt", TextData(3 * kFrameSize / 2)}, {"b.bin", RandomData(1000, 2)}};
    MemoryIn plain(Build(files, settings));
    ArchiveReader source;
    std::string error, password = "pw";
    ASSERT_EQ(source.Open(plain, nullptr, nullptr, error), ArchiveReader::Status::Ok);

    MemoryOut out;
    ArchiveWriter writer(out);
    // The destination is encrypted while the source is plain, and CopyEntry must carry the frames
    // across that change.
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

// Every truncation and every bit changed anywhere is reported: the archive does not open, or an
// entry does not decode. Never a crash, never wrong data. Each damaged copy is opened and its
// decoders made afresh (a PPM model costs a millisecond under the sanitizers), so each kind of
// archive is a test of its own, and the dearer kinds are cut into parts: part k of n takes every
// n-th bit and every n-th cut from the k-th on.
namespace {

// One kind of archive to damage, with its name, whether it is encrypted, and its settings.
struct DamageCase {
    const char* name; // the test's name
    bool encrypted;
    ArchiveSettings settings;
    // The number of instances that share this kind's cuts and bits; 1 keeps it in one test.
    int parts = 1;
};

ArchiveSettings Settings(uint8_t method, uint32_t dictionaryKB = 0) {
    ArchiveSettings settings;
    settings.method = method;
    settings.dictionaryKB = dictionaryKB;
    return settings;
}

// The PPM kinds, the slowest to decode, are split six ways and LZP two ways.
const DamageCase kDamageCases[] = {
    {"Deflate", false, ArchiveSettings{}},
    {"DeflateEncrypted", true, ArchiveSettings{}},
    {"Alz", false, Settings(kMethodAlz + 2)},
    {"AlzSolid", false, Settings(kMethodAlz + 2, 2048)},
    {"AlzSolidEncrypted", true, Settings(kMethodAlz + 2, 2048)},
    {"LzpSolid", false, Settings(kMethodLzp, 2048), 2},
    {"PpmSolid", false, Settings(kMethodPpm, 1024), 6},
    {"Ppm2Solid", false, Settings(kMethodPpm2, 1024), 6},
};

struct DamagePart {
    const DamageCase* archive;
    int part;
};

// One DamagePart for each part of each case. The pointers refer to the static array, so they stay
// valid for the whole run.
std::vector<DamagePart> DamageParts() {
    std::vector<DamagePart> parts;
    for (const DamageCase& c : kDamageCases)
        for (int part = 0; part < c.parts; ++part)
            parts.push_back({&c, part});
    return parts;
}

// gtest finds this overload by argument-dependent lookup and prints a parameter as, for example,
// "PpmSolid part 3 of 6".
void PrintTo(const DamagePart& p, std::ostream* out) {
    *out << p.archive->name << " part " << p.part + 1 << " of " << p.archive->parts;
}

} // namespace

// The parameterized suite; each instance receives one DamagePart.
class UharcFormatDamage : public testing::TestWithParam<DamagePart> {};

TEST_P(UharcFormatDamage, EveryDamagedBitIsReported) {
    const DamageCase& archive = *GetParam().archive;
    const size_t part = static_cast<size_t>(GetParam().part), parts = static_cast<size_t>(archive.parts);
    const bool encrypted = archive.encrypted;
    ToyCrypto crypto;
    std::string password = "pw";
    // An empty file between: in version 5 it owns no bytes at all.
    std::vector<FileSpec> files = {
        {"a.txt", TextData(1500)}, {"dir/b.bin", RandomData(600, 3)}, {"empty.txt", {}}, {"c.txt", {'c'}}};
    // The password is passed only for encrypted kinds; the crypto provider is passed for every
    // kind.
    std::vector<uint8_t> good = Build(files, archive.settings, encrypted ? &password : nullptr, &crypto);
    // Returns true when the damage is noticed, either because Open refuses or because some entry
    // fails to extract. Any entry that does extract must equal the original at the same index, so
    // wrong data fails the test even when another entry reports the damage.
    auto reported = [&](std::vector<uint8_t> bytes, const std::string& what) {
        MemoryIn archive(std::move(bytes));
        ArchiveReader reader;
        std::string error;
        if (reader.Open(archive, &crypto, &password, error) != ArchiveReader::Status::Ok)
            return true;
        bool failed = false;
        for (size_t i = 0; i < reader.EntryCount(); ++i) {
            bool ok = false;
            std::vector<uint8_t> data = ExtractAll(reader, i, error, ok);
            if (ok) {
                EXPECT_TRUE(i < files.size() && data == files[i].data) << what;
            }
            failed = failed || !ok;
        }
        return failed;
    };
    // Cuts step by 7 bytes and are spread over the parts: with 6 parts, part 2 cuts at 14, 56, 98
    // and so on. Part 0's first cut leaves no bytes at all, and the full length is never used as a
    // cut.
    for (size_t cut = 7 * part; cut < good.size(); cut += 7 * parts)
        EXPECT_TRUE(reported(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)),
                             "cut " + std::to_string(cut)));
    // Bits are dealt out the same way, so part 2 of 6 flips bits 2, 8, 14 and so on. Each bit is
    // flipped alone on a fresh copy of the good archive.
    for (size_t bit = part; bit < good.size() * 8; bit += parts) {
        std::vector<uint8_t> bytes = good;
        bytes[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        EXPECT_TRUE(reported(bytes, "bit " + std::to_string(bit)))
            << "bit " << bit << " of " << good.size() * 8 << (encrypted ? " (encrypted)" : "");
    }
}

// Names each instance after its kind, adding "PartKOfN" only when the kind is split, as in
// "PpmSolidPart3Of6".
INSTANTIATE_TEST_SUITE_P(Archives, UharcFormatDamage, testing::ValuesIn(DamageParts()),
                         [](const testing::TestParamInfo<DamagePart>& info) {
                             const DamageCase& archive = *info.param.archive;
                             return archive.parts == 1 ? std::string(archive.name)
                                                       : std::string(archive.name) + "Part" +
                                                             std::to_string(info.param.part + 1) + "Of" +
                                                             std::to_string(archive.parts);
                         });

namespace {

// Returns "opens" when Open succeeds and the error words otherwise, so each case's expectation is
// one string. The directory mode is Keep or Stream, and the callers require both to give the same
// words.
std::string OpenError(const std::vector<uint8_t>& bytes, ArchiveReader::Directory directory) {
    MemoryIn archive(bytes);
    ArchiveReader reader;
    std::string error;
    return reader.Open(archive, nullptr, nullptr, error, directory) == ArchiveReader::Status::Ok ? "opens" : error;
}

// Two stored files, a.txt and b.txt, laid out as the writer does; edit changes the layout.
template <typename Edit> std::vector<uint8_t> TwoFiles(Edit edit, uint16_t version = 2) {
    // Two stored entries in RawContainer's layout; the version defaults to 2.
    RawContainer c(version);
    RawEntry a = c.Stored("a.txt", "alpha");
    RawEntry b = c.Stored("b.txt", "bravo");
    c.entries = {a, b};
    // The edit runs after the entries are in place and before Bytes lays them out, so its changes
    // reach the container's bytes.
    edit(c);
    return c.Bytes();
}

} // namespace

// Containers no writer makes: entries whose data overlaps, runs out of order or lies outside the
// data area, sizes their frames cannot carry, bytes that must be zero. Refused at open, with the
// same words whether the directory is kept or streamed.
TEST(UharcFormat, HostileContainersAreRefusedAtOpen) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    // Places the second entry's data four bytes past the end of the data area, inside the
    // directory.
    auto outsideData = [](RawContainer& c) { c.entries[1].offset = RawContainer::kHeader + c.data.size() + 4; };
    std::vector<Case> cases = {
        {"as the writer lays it out", TwoFiles([](RawContainer&) {}), "opens"},
        {"two entries on one frame run", TwoFiles([](RawContainer& c) {
             // Both entries name the same offset and length, and the data is cut to the first run
             // alone, so the second entry owns no bytes of its own.
             c.entries[1].offset = c.entries[0].offset;
             c.entries[1].packed = c.entries[0].packed;
             c.data.resize(c.entries[0].packed);
         }),
         "Archive is damaged (entries overlap)"},
        {"a frame run counted twice",
         TwoFiles([](RawContainer& c) { c.entries.insert(c.entries.begin() + 1, c.entries[0]); }),
         "Archive is damaged (entries overlap)"},
        {"out of order", TwoFiles([](RawContainer& c) { std::swap(c.entries[0], c.entries[1]); }),
         "Archive is damaged (entry data out of order)"},
        {"data in the directory", TwoFiles(outsideData), "Archive is damaged (entry data outside the data area)"},
        {"data before the data area", TwoFiles([](RawContainer& c) { c.entries[0].offset = 40; }),
         "Archive is damaged (entry data outside the data area)"},
        {"packed past the data area", TwoFiles([](RawContainer& c) { c.entries[1].packed += 100; }),
         "Archive is damaged (entry data outside the data area)"},
        {"a size no frames of that length carry", TwoFiles([](RawContainer& c) { c.entries[0].size = 100ull << 30; }),
         "Archive is damaged (entry size does not fit its data)"},
        {"bytes no entry owns", TwoFiles([](RawContainer& c) { c.data.resize(c.data.size() + 16); }),
         "Archive is damaged (data outside every entry)"},
        {"a file entry missing", TwoFiles([](RawContainer& c) { c.entries.pop_back(); }),
         "Archive is damaged (data outside every entry)"},
        {"reserved entry byte", TwoFiles([](RawContainer& c) { c.entries[0].reserved = 1; }),
         "Archive is damaged (bad directory entry)"},
        {"reserved trailer bytes", TwoFiles([](RawContainer& c) { c.trailerReserved = 1; }),
         "Archive is damaged (bad trailer)"},
        {"header CRC", TwoFiles([](RawContainer& c) { c.headerCrcRight = false; }),
         "Archive is damaged (header CRC error)"},
        {"key bytes in a plain header", TwoFiles([](RawContainer& c) { c.header[30] = 7; }),
         "Archive is damaged (bad header)"},
        {"unknown mode", TwoFiles([](RawContainer& c) { c.header[16] = 'q'; }), "Archive is damaged (bad header)"},
        {"version 1 with its last field set", TwoFiles([](RawContainer& c) {
             // Version 1 with byte 84 set is refused, while the same container with that byte left
             // zero opens, as the next case shows.
             c.header[8] = 1;
             c.header[84] = 1;
         }),
         "Archive is damaged (bad header)"},
        {"version 1 as written before", TwoFiles([](RawContainer& c) { c.header[8] = 1; }), "opens"},
        // Version 5 derives offsets from the packed sizes: a wrong one leaves bytes to no entry.
        {"version 5 as the writer lays it out", TwoFiles([](RawContainer&) {}, 5), "opens"},
        {"version 5, a packed size one short", TwoFiles([](RawContainer& c) { c.entries[0].packed -= 1; }, 5),
         "Archive is damaged (data outside every entry)"},
        {"version 5, an empty file owning bytes", TwoFiles([](RawContainer& c) { c.entries[0].size = 0; }, 5),
         "Archive is damaged (entry size does not fit its data)"},
        {"version 5, a folder owning bytes", TwoFiles([](RawContainer& c) { c.entries[0].kind = 1; }, 5),
         "Archive is damaged (bad directory entry)"},
    };
    // Every case runs in both directory modes, and the same bytes must give the same words.
    for (const Case& c : cases)
        for (ArchiveReader::Directory directory : {ArchiveReader::Directory::Keep, ArchiveReader::Directory::Stream})
            EXPECT_EQ(OpenError(c.bytes, directory), c.error) << c.what;
}

// Sizes that fit their packed bytes but not the frames inside: found before anything is decoded.
TEST(UharcFormat, FramesAreCheckedAgainstEntrySizes) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"sound", TwoFiles([](RawContainer&) {}), ""},
        {"size one more than its frames", TwoFiles([](RawContainer& c) { c.entries[1].size += 1; }),
         "Archive is damaged (entry length mismatch)"},
        {"size one less", TwoFiles([](RawContainer& c) { c.entries[0].size -= 1; }), "Archive is damaged (bad frame)"},
        {"end frame early", TwoFiles([](RawContainer& c) { c.data[0] = 0; }),
         "Archive is damaged (entry length mismatch)"},
        // Version 5: no end frames, the raw lengths reaching the size end the run.
        {"version 5, sound", TwoFiles([](RawContainer&) {}, 5), ""},
        {"version 5, size one more than its frames", TwoFiles([](RawContainer& c) { c.entries[1].size += 1; }, 5),
         "Archive is damaged (truncated entry)"},
        {"version 5, size one less", TwoFiles([](RawContainer& c) { c.entries[0].size -= 1; }, 5),
         "Archive is damaged (bad frame)"},
        {"version 5, an end frame", TwoFiles([](RawContainer& c) { c.data[0] = 0; }, 5),
         "Archive is damaged (bad frame)"},
    };
    // Every case opens; the damage shows only in CheckFrames, which must fail exactly when an
    // error is expected and give exactly those words.
    for (const Case& c : cases) {
        MemoryIn archive(c.bytes);
        ArchiveReader reader;
        std::string error;
        ASSERT_EQ(reader.Open(archive, nullptr, nullptr, error), ArchiveReader::Status::Ok) << c.what << ": " << error;
        // Open's error text is cleared so that only CheckFrames' words are compared.
        error.clear();
        EXPECT_EQ(reader.CheckFrames(error), std::string(c.error).empty()) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

namespace {

// Records the largest single read and the bytes read in all.
class RecordingInput : public RandomInput {
public:
    // Wraps another input and counts each request before forwarding it, whether or not the inner
    // read succeeds.
    explicit RecordingInput(RandomInput& inner) : inner_(inner) {}
    uint64_t Size() const override { return inner_.Size(); }
    bool ReadAt(uint64_t offset, void* buffer, size_t size) override {
        largest = std::max(largest, size);
        total += size;
        ++calls;
        return inner_.ReadAt(offset, buffer, size);
    }
    size_t largest = 0;
    uint64_t total = 0;
    size_t calls = 0;

private:
    RandomInput& inner_;
};

// Header and trailer around a directory of zeros as large as told, made up on reading.
class SparseArchive : public RandomInput {
public:
    SparseArchive(std::vector<uint8_t> head, std::vector<uint8_t> tail, uint64_t size)
        : head_(std::move(head)), tail_(std::move(tail)), size_(size) {}
    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, void* buffer, size_t size) override {
        // The check is written so that offset + size cannot overflow: a read is refused unless it
        // lies wholly inside the size.
        if (offset > size_ || size > size_ - offset)
            return false;
        auto* out = static_cast<uint8_t*>(buffer);
        for (size_t i = 0; i < size; ++i) {
            uint64_t at = offset + i;
            // Head bytes at the start, tail bytes at the end and zeros between. Head and tail must
            // both fit inside the size.
            out[i] = at < head_.size()            ? head_[at]
                     : at >= size_ - tail_.size() ? tail_[at - (size_ - tail_.size())]
                                                  : 0;
        }
        return true;
    }

private:
    std::vector<uint8_t> head_, tail_;
    uint64_t size_;
};

} // namespace

// A listing holds one block of a plain directory at a time, whatever its size.
TEST(UharcFormat, ListingReadsTheDirectoryInBlocks) {
    MemoryOut out;
    // One worker and method 0 (stored), since only the directory's size matters here.
    ArchiveWriter writer(out, 1);
    ArchiveSettings settings;
    settings.method = 0;
    std::string error;
    ASSERT_TRUE(writer.Begin(settings, nullptr, nullptr, error));
    const size_t count = 30000; // a directory of about 6 MB unpacked, 3.5 MB packed
    // Names of letters drawn at random: they pack to about three quarters of their size.
    auto nameOf = [](size_t i) {
        std::string name = "folder/" + std::to_string(i) + " ";
        // A multiplicative hash of i seeds a generator, so each name is fixed by its index and the
        // callback below can rebuild it.
        uint32_t x = static_cast<uint32_t>(i) * 2654435761u + 1;
        for (int k = 0; k < 160; ++k) {
            x = x * 1103515245u + 12345u;
            // Bits 16 to 21 of each step pick one of the 64 characters in the literal.
            name += "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"[(x >> 16) & 63];
        }
        return name;
    };
    // Thirty thousand empty files, so nearly all of the archive is directory.
    for (size_t i = 0; i < count; ++i) {
        Entry e;
        e.name = nameOf(i);
        MemoryIn empty({});
        ASSERT_TRUE(writer.AddFile(e, empty, error));
    }
    ASSERT_TRUE(writer.Finish(error));
    MemoryIn bytes(out.bytes);
    RecordingInput archive(bytes);
    ArchiveReader reader;
    // Streaming holds no entries: EntryCount is 0, and names come only through ForEachEntry, in
    // the writer's order.
    ASSERT_EQ(reader.Open(archive, nullptr, nullptr, error, ArchiveReader::Directory::Stream),
              ArchiveReader::Status::Ok)
        << error;
    EXPECT_EQ(reader.EntryCount(), 0u);
    size_t seen = 0;
    EXPECT_TRUE(reader.ForEachEntry(
        [&](const Entry& e) {
            EXPECT_EQ(e.name, nameOf(seen));
            ++seen;
            return true;
        },
        error))
        << error;
    EXPECT_EQ(seen, count);
    // The archive is over 2 MiB, yet no single read may exceed 1 MiB.
    EXPECT_GT(out.bytes.size(), 2u << 20);
    EXPECT_LE(archive.largest, 1u << 20);
}

// Entries read in order read the archive about once, whatever goes wrong in a solid group: a
// group whose head cannot be decoded is not decoded again for each entry that goes on with it,
// and entries refused by name are decoded and dropped, not left for the next entry to decode
// its group again from the start.
TEST(UharcFormat, SolidGroupsAreReadOnceInOrder) {
    struct Case {
        const char* what;
        bool damageHead;
        bool refuseOdd;
    } cases[] = {
        {"head damaged, one-byte entries after it", true, false},
        {"every other entry refused", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A 20000-byte head, then 300 entries: one byte each when the head is to be damaged, and
        // text of 600 + 7 * i bytes otherwise.
        std::vector<FileSpec> files = {{"head.txt", TextData(20000)}};
        for (int i = 0; i < 300; ++i) {
            std::vector<uint8_t> data =
                c.damageHead ? std::vector<uint8_t>{static_cast<uint8_t>(i)} : TextData(600 + 7 * i);
            files.push_back({"f" + std::to_string(i) + ".txt", data});
        }
        ArchiveSettings settings;
        settings.method = kMethodLzp; // its frames carry a CRC: a changed byte always fails to decode
        settings.dictionaryKB = 4096;
        std::vector<uint8_t> bytes = Build(files, settings);
        std::string error;
        size_t headPayload = 0;
        {
            MemoryIn in(bytes);
            ArchiveReader reader;
            ASSERT_EQ(reader.Open(in, nullptr, nullptr, error), ArchiveReader::Status::Ok) << error;
            ASSERT_TRUE(reader.ContinuesGroup(files.size() - 1));
            // The head's first payload byte lies one frame header past the entry's offset.
            headPayload = static_cast<size_t>(reader.EntryAt(0).offset) + kFrameHeaderSize;
        }
        // Flips bit 4 of the head's 41st payload byte.
        if (c.damageHead)
            bytes[headPayload + 40] ^= 0x10;
        MemoryIn in(bytes);
        RecordingInput archive(in);
        ArchiveReader reader;
        ASSERT_EQ(reader.Open(archive, nullptr, nullptr, error), ArchiveReader::Status::Ok) << error;
        // Refuses the odd-numbered fN.txt entries. stoi reads the digits after "f" and stops at
        // the point, so "f13.txt" gives 13.
        auto refused = [&](const Entry& e) {
            return c.refuseOdd && e.name != "head.txt" && std::stoi(e.name.substr(1)) % 2 == 1;
        };
        size_t written = 0, failed = 0;
        // DecodeOrder gives the order. Refused entries still go through Extract with no output, so
        // decoding them carries the group forward.
        for (size_t i : DecodeOrder(reader, refused)) {
            Entry e = reader.EntryAt(i);
            MemoryOut out;
            error.clear();
            bool ok = reader.Extract(i, refused(e) ? nullptr : &out, nullptr, error);
            if (refused(e))
                continue;
            if (ok) {
                EXPECT_EQ(out.bytes, files[i].data) << e.name;
                ++written;
            } else {
                EXPECT_EQ(error, "Archive is damaged (bad compressed data)") << e.name;
                ++failed;
            }
        }
        // With the head damaged every entry fails, the head included, which makes 301. Otherwise
        // the head and the 150 even-numbered entries are written, which makes 151.
        if (c.damageHead) {
            EXPECT_EQ(written, 0u);
            EXPECT_EQ(failed, files.size());
        } else {
            EXPECT_EQ(written, 151u);
            EXPECT_EQ(failed, 0u);
        }
        // Under three times the archive's size is read in all, far less than decoding the group
        // again for each entry would read.
        EXPECT_LT(archive.total, 3 * bytes.size());
    }
}

// Every frame is stored or coded by its entry's own method; one relabelled as another codec is
// refused with the frames' check, before an extraction writes anything.
TEST(UharcFormat, FramesRelabelledAsAnotherCodecAreRefusedBeforeWriting) {
    struct Case {
        const char* what;
        uint8_t method;
        uint32_t dictionaryKB;
        size_t entry; // whose first frame is relabelled
        uint8_t type;
    } cases[] = {
        {"LZP group head as PPM", kMethodLzp, 4096, 0, 4},
        {"PPM frame continuing its group as LZP", kMethodPpm, 4096, 1, 0x85},
        {"ALZ frame alone as deflate", kMethodAlz + 2, 0, 1, 2},
        {"deflate frame as ALZ", 6, 0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two texts under the case's method; with a window both land in one group.
        std::vector<uint8_t> bytes = Build({{"a.txt", TextData(9000)}, {"b.txt", TextData(7000)}},
                                           Settings(c.method, c.dictionaryKB));
        std::string error;
        uint64_t at = 0;
        {
            MemoryIn in(bytes);
            ArchiveReader reader;
            ASSERT_EQ(reader.Open(in, nullptr, nullptr, error), ArchiveReader::Status::Ok) << error;
            ASSERT_TRUE(reader.CheckFrames(error)) << error;
            // The entry's offset is where its first frame begins; that frame's type byte is the
            // one overwritten.
            at = reader.EntryAt(c.entry).offset;
            // Relabelling a stored frame would not test anything, and the new type must differ
            // from the old one.
            ASSERT_NE(bytes[at], 1); // not stored
            ASSERT_NE(bytes[at], c.type);
        }
        bytes[at] = c.type;
        MemoryIn in(bytes);
        ArchiveReader reader;
        ASSERT_EQ(reader.Open(in, nullptr, nullptr, error), ArchiveReader::Status::Ok) << error;
        // Open still succeeds, so it is the frames' check that finds the wrong codec.
        EXPECT_FALSE(reader.CheckFrames(error));
        EXPECT_EQ(error, "Archive is damaged (bad frame)");
    }
}

// With entries chosen, an unchosen one is decoded only as history: it comes before a chosen one
// in the same solid group. The group is then read once, from its start, in the archive's order
// (a gap, even an empty file's end frame, would have it decoded again from its start).
TEST(UharcFormat, ASelectionDecodesOnlyTheHistoryItNeeds) {
    std::vector<FileSpec> files;
    // Eight files with f3 empty; when a window is set they share one group.
    for (int i = 0; i < 8; ++i)
        files.push_back({"f" + std::to_string(i), i == 3 ? std::vector<uint8_t>{} : TextData(3000 + 100 * i)});
    // Builds the selection mask over the eight entries from the chosen indexes.
    auto picks = [](std::initializer_list<size_t> chosen) {
        std::vector<bool> selected(8, false);
        for (size_t i : chosen)
            selected[i] = true;
        return selected;
    };
    struct Case {
        const char* what;
        uint32_t dictionaryKB;
        std::vector<bool> selected;
        std::vector<size_t> order;
    } cases[] = {
        {"one late in its group", 4096, picks({5}), {0, 1, 2, 3, 4, 5}},
        {"two with a gap", 4096, picks({1, 6}), {0, 1, 2, 3, 4, 5, 6}},
        {"the first", 4096, picks({0}), {0}},
        {"an empty file", 4096, picks({3}), {3}},
        {"none", 4096, picks({}), {}},
        {"frames alone", 0, picks({5, 6}), {5, 6}},
    };
    // Nothing is refused by name, so only the selection decides.
    auto none = [](const Entry&) { return false; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = Build(files, Settings(kMethodLzp, c.dictionaryKB));
        MemoryIn in(bytes);
        ArchiveReader reader;
        std::string error;
        ASSERT_EQ(reader.Open(in, nullptr, nullptr, error), ArchiveReader::Status::Ok) << error;
        ASSERT_EQ(reader.ContinuesGroup(7), c.dictionaryKB != 0);
        // Picking 5 decodes 0 to 5, the empty f3 included, so the run stays unbroken. Picking 1
        // and 6 takes 0 to 6 in one pass, an empty file needs no history, and frames coded alone
        // need only themselves.
        std::vector<size_t> order = DecodeOrder(reader, none, c.selected);
        EXPECT_EQ(order, c.order);
        for (size_t i : order) {
            bool ok = false;
            EXPECT_EQ(ExtractAll(reader, i, error, ok), files[i].data) << files[i].name;
            EXPECT_TRUE(ok) << error;
        }
    }
}

// Small entries' frames lie one after another: testing them reads the data area in blocks, not
// with a read (a system call) for each entry's frames.
TEST(UharcFormat, SmallEntriesAreReadInBlocks) {
    std::vector<FileSpec> files;
    // Five thousand small entries, every fourth empty and the rest 1 to 50 bytes of text, followed
    // by a 1.5 MiB random file and a short text.
    for (int i = 0; i < 5000; ++i)
        files.push_back({"f" + std::to_string(i), i % 4 == 0 ? std::vector<uint8_t>{} : TextData(1 + i % 50)});
    files.push_back({"large", RandomData(3u << 19, 7)});
    files.push_back({"after", TextData(100)});
    std::vector<uint8_t> bytes = Build(files, Settings(kMethodAlz + 1, 4096));
    MemoryIn in(bytes);
    RecordingInput archive(in);
    ArchiveReader reader;
    std::string error;
    ASSERT_EQ(reader.Open(archive, nullptr, nullptr, error), ArchiveReader::Status::Ok) << error;
    // Reads made during Open are left out of the count.
    size_t opening = archive.calls;
    for (size_t i = 0; i < files.size(); ++i) {
        bool ok = false;
        ASSERT_EQ(ExtractAll(reader, i, error, ok), files[i].data) << files[i].name;
        ASSERT_TRUE(ok) << error;
    }
    // Fewer than 200 reads for 5002 extractions, and no more bytes read than the archive plus 256
    // KiB.
    EXPECT_LT(archive.calls - opening, 200u);
    EXPECT_LT(archive.total, bytes.size() + (256u << 10));
}

// Past the bound the directory is refused before any of it is read.
TEST(UharcFormat, DirectoryPastTheBoundIsRefusedUnread) {
    std::vector<uint8_t> small = TwoFiles([](RawContainer&) {});
    // Header and trailer of a real container. The trailer's first eight bytes are rewritten as the
    // directory's offset, right after the header, and the next eight as its size, one byte over
    // the bound, both little-endian.
    std::vector<uint8_t> head(small.begin(), small.begin() + kHeaderSize);
    std::vector<uint8_t> tail(small.end() - kTrailerSize, small.end());
    uint64_t directory = kMaxDirectoryBytes + 1;
    for (int i = 0; i < 8; ++i) {
        tail[static_cast<size_t>(i)] = static_cast<uint8_t>(kHeaderSize >> (8 * i));
        tail[8 + static_cast<size_t>(i)] = static_cast<uint8_t>(directory >> (8 * i));
    }
    // The sparse input is exactly header plus directory plus trailer long, so the declared layout
    // is consistent even though no directory bytes exist in memory.
    SparseArchive sparse(head, tail, kHeaderSize + directory + kTrailerSize);
    for (ArchiveReader::Directory how : {ArchiveReader::Directory::Keep, ArchiveReader::Directory::Stream}) {
        RecordingInput archive(sparse);
        ArchiveReader reader;
        std::string error;
        EXPECT_EQ(reader.Open(archive, nullptr, nullptr, error, how), ArchiveReader::Status::Damaged);
        EXPECT_EQ(error, "Archive directory is over the 512 MiB limit");
        // No read is larger than the header, so the directory itself is never read.
        EXPECT_LE(archive.largest, kHeaderSize);
    }
}

// Every bit of the header counts, in plain and encrypted archives alike.
TEST(UharcFormat, EveryHeaderBitIsChecked) {
    ToyCrypto crypto;
    std::string password = "pw";
    ArchiveSettings settings;
    // Mode x, method 9, a 4096 KB window and multimedia are all set, so those header fields carry
    // values to damage.
    settings.mode = 'x';
    settings.method = 9;
    settings.dictionaryKB = 4096;
    settings.multimedia = true;
    for (bool encrypted : {false, true}) {
        std::vector<uint8_t> good =
            Build({{"a.txt", TextData(100)}}, settings, encrypted ? &password : nullptr, &crypto);
        // Each header bit is flipped alone on a fresh copy, and none of the copies may open.
        for (size_t bit = 0; bit < kHeaderSize * 8; ++bit) {
            std::vector<uint8_t> bytes = good;
            bytes[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
            MemoryIn archive(bytes);
            std::string error;
            EXPECT_NE(ArchiveReader().Open(archive, &crypto, &password, error), ArchiveReader::Status::Ok)
                << "bit " << bit << (encrypted ? " (encrypted)" : "");
        }
    }
}

// Values of a version 4 directory's rows (a packed one's are in HostilePackedDirectoriesAreRefused).
TEST(UharcFormat, HostileDirectoryValuesAreRefused) {
    std::vector<uint8_t> good = ReadFixture("m3-v4.uha");
    ASSERT_GT(good.size(), kHeaderSize + kTrailerSize);
    // The trailer's first eight bytes give the directory's offset, the next eight its size, and
    // the four after them its CRC.
    size_t dirOffset = static_cast<size_t>(GetLE(good.data() + good.size() - kTrailerSize, 8));
    // Writes value little-endian over the given number of bytes at at, then recomputes the
    // directory CRC.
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
    // The first row follows the four-byte entry count, and its name is preceded by a two-byte
    // length.
    size_t entry = dirOffset + 4;
    size_t afterName = entry + 2 + static_cast<size_t>(GetLE(good.data() + entry, 2));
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
        {"method", afterName + 1, 77, 1},
    };
    // Each value must either keep the archive from opening or make entry 0 fail to extract.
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

// A packed directory put together from FORMAT.md: the count, the rows' size, and blocks of
// columns left as they are (coded length 0).
struct PackedBlock {
    uint32_t entries;
    std::vector<uint8_t> columns;
};

// Writes the count as four bytes and the rows' size as eight, then for each block its entry count,
// its columns' length and a coded length of 0, followed by the raw columns. The first block's
// coded-length field therefore starts at byte 20.
std::vector<uint8_t> PackedBytes(uint32_t count, uint64_t rows, const std::vector<PackedBlock>& blocks) {
    std::vector<uint8_t> out;
    PutU32(out, count);
    PutU64(out, rows);
    for (const PackedBlock& b : blocks) {
        PutU32(out, b.entries);
        PutU32(out, static_cast<uint32_t>(b.columns.size()));
        PutU32(out, 0);
        out.insert(out.end(), b.columns.begin(), b.columns.end());
    }
    return out;
}

// The columns of stored files: kind, method, filter, window, attributes, time, size, packed,
// CRC (files with data), shared name prefix, own name bytes' count, the names' own bytes.
struct ColumnEntry {
    std::string shared; // the shared prefix's length, as written ("" for 0)
    std::string own;
    uint64_t size;
    uint64_t packed;
    uint32_t crc;
    uint64_t attributes = 0x20;
};

// Lays out one block's columns one after another, each column holding its values for all entries
// in order.
std::vector<uint8_t> Columns(const std::vector<ColumnEntry>& entries) {
    std::vector<uint8_t> out;
    // Four one-byte columns, all zero for every entry.
    for (int field = 0; field < 4; ++field)
        for (size_t i = 0; i < entries.size(); ++i)
            out.push_back(0);
    for (const ColumnEntry& e : entries)
        PutVarint(out, e.attributes);
    // 266000000000000000 is twice 133000000000000000, the zig-zag form of a positive time, and the
    // second entry's 0 means no change. The open check below reads that mtime back.
    for (size_t i = 0; i < entries.size(); ++i)
        PutVarint(out, i == 0 ? 266000000000000000ull : 0); // the time, zig-zagged, then no change
    for (const ColumnEntry& e : entries)
        PutVarint(out, e.size);
    for (const ColumnEntry& e : entries)
        PutVarint(out, e.packed);
    // Empty files carry no CRC bytes.
    for (const ColumnEntry& e : entries)
        if (e.size != 0)
            PutU32(out, e.crc);
    for (const ColumnEntry& e : entries)
        PutVarint(out, e.shared.empty() ? 0 : std::stoull(e.shared));
    for (const ColumnEntry& e : entries)
        PutVarint(out, e.own.size());
    for (const ColumnEntry& e : entries)
        out.insert(out.end(), e.own.begin(), e.own.end());
    return out;
}

} // namespace

// A packed directory must unpack to exactly what it declares: every value read is bounded, and
// the rows' size is checked against the bound before any block is read.
TEST(UharcFormat, HostilePackedDirectoriesAreRefused) {
    RawContainer base(5);
    RawEntry a = base.Stored("dir/a.txt", "alpha");
    RawEntry b = base.Stored("dir/b.txt", "bravo");
    // The count's four bytes, plus 46 fixed bytes per entry and the 9 characters of each name.
    // DirectoryIsPackedAndReadsBackTheSame counts rows the same way.
    const uint64_t rows = 4 + 2 * (46 + 9);
    auto good = [&] {
        // The second name shares "dir/", four characters, with the first, so only "b.txt" is its
        // own.
        return std::vector<ColumnEntry>{{"", "dir/a.txt", a.size, a.packed, a.crc}, {"4", "b.txt", b.size, b.packed, b.crc}};
    };
    auto archive = [&](const std::vector<uint8_t>& directory) {
        RawContainer c = base;
        c.directory = directory;
        return c.Bytes();
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    auto edited = [&](auto edit) {
        std::vector<ColumnEntry> e = good();
        edit(e);
        // The edited entries go in one block with the correct rows' size.
        return archive(PackedBytes(2, rows, {{2, Columns(e)}}));
    };
    std::vector<Case> cases = {
        {"as written", archive(PackedBytes(2, rows, {{2, Columns(good())}})), "opens"},
        {"in two blocks", archive(PackedBytes(2, rows, {{1, Columns({good()[0]})}, {1, Columns({{"", "dir/b.txt", b.size, b.packed, b.crc}})}})),
         "opens"},
        {"a name sharing more than the name before holds", edited([](auto& e) { e[1].shared = "10"; }),
         "Archive is damaged (bad directory entry)"},
        {"a block's first name sharing a prefix",
         archive(PackedBytes(2, rows, {{1, Columns({good()[0]})}, {1, Columns({{"4", "b.txt", b.size, b.packed, b.crc}})}})),
         "Archive is damaged (bad directory entry)"},
        {"an empty name", edited([&](auto& e) { e[1] = ColumnEntry{"", "", b.size, b.packed, b.crc}; }),
         "Archive is damaged (bad directory entry)"},
        {"attributes past 32 bits", edited([](auto& e) { e[0].attributes = 1ull << 32; }),
         "Archive is damaged (bad directory entry)"},
        {"packed past the data area", edited([](auto& e) { e[1].packed += 1; }),
         "Archive is damaged (entry data outside the data area)"},
        {"a size its frames cannot carry", edited([](auto& e) { e[0].size = 1ull << 40; }),
         "Archive is damaged (entry size does not fit its data)"},
        {"rows declared short", archive(PackedBytes(2, rows - 1, {{2, Columns(good())}})),
         "Archive is damaged (bad directory entry)"},
        {"rows declared long", archive(PackedBytes(2, rows + 1, {{2, Columns(good())}})),
         "Archive is damaged (bad directory entry)"},
        {"rows past the bound", archive(PackedBytes(2, kMaxDirectoryBytes + 1, {{2, Columns(good())}})),
         "Archive directory is over the 512 MiB limit"},
        {"more entries counted than rows hold", archive(PackedBytes(0xFFFFFFFF, rows, {{2, Columns(good())}})),
         "Archive is damaged (bad entry count)"},
        {"fewer entries counted", archive(PackedBytes(1, rows, {{2, Columns(good())}})),
         "Archive is damaged (bad directory entry)"},
        {"a block of no entries", archive(PackedBytes(2, rows, {{0, {}}, {2, Columns(good())}})),
         "Archive is damaged (bad directory entry)"},
        {"a block's columns with a byte left over",
         archive([&] {
             std::vector<uint8_t> columns = Columns(good());
             columns.push_back(0);
             return PackedBytes(2, rows, {{2, columns}});
         }()),
         "Archive is damaged (bad directory entry)"},
        {"a block's columns cut short",
         archive([&] {
             std::vector<uint8_t> columns = Columns(good());
             columns.pop_back();
             return PackedBytes(2, rows, {{2, columns}});
         }()),
         "Archive is damaged (bad directory entry)"},
        {"a varint of eleven bytes",
         archive([&] {
             std::vector<uint8_t> columns = Columns(good());
             // The first entry's attributes (after four byte columns of two entries).
             columns.erase(columns.begin() + 8);
             // The four one-byte columns of two entries fill bytes 0 to 7, so the one-byte
             // attributes value 0x20 at byte 8 is replaced. The replacement writes the same value
             // with nine empty continuation bytes and a closing 0x00: eleven bytes, more than any
             // 64-bit value needs.
             columns.insert(columns.begin() + 8, {0xA0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00});
             return PackedBytes(2, rows, {{2, columns}});
         }()),
         "Archive is damaged (bad directory entry)"},
        {"bytes after the last block",
         archive([&] {
             std::vector<uint8_t> bytes = PackedBytes(2, rows, {{2, Columns(good())}});
             bytes.push_back(0);
             return bytes;
         }()),
         "Archive is damaged (bad directory entry)"},
        {"a block coded longer than its columns",
         archive([&] {
             std::vector<uint8_t> bytes = PackedBytes(2, rows, {{2, Columns(good())}});
             // Byte 20 is in the first block's coded-length field, set one above its columns'
             // length.
             bytes[12 + 8] = static_cast<uint8_t>(Columns(good()).size() + 1);
             return bytes;
         }()),
         "Archive is damaged (bad directory entry)"},
    };
    for (const Case& c : cases)
        for (ArchiveReader::Directory directory : {ArchiveReader::Directory::Keep, ArchiveReader::Directory::Stream})
            EXPECT_EQ(OpenError(c.bytes, directory), c.error) << c.what;
    // What opens lists the names as they were joined.
    MemoryIn in(cases[1].bytes);
    ArchiveReader reader;
    std::string error;
    ASSERT_EQ(reader.Open(in, nullptr, nullptr, error), ArchiveReader::Status::Ok) << error;
    ASSERT_EQ(reader.EntryCount(), 2u);
    EXPECT_EQ(reader.EntryAt(1).name, "dir/b.txt");
    // The offset is derived from the packed sizes and must land where RawContainer placed b's
    // data.
    EXPECT_EQ(reader.EntryAt(1).offset, b.offset);
    EXPECT_EQ(reader.EntryAt(0).mtime, 133000000000000000ull);
    bool ok = false;
    EXPECT_EQ(ExtractAll(reader, 1, error, ok), std::vector<uint8_t>({'b', 'r', 'a', 'v', 'o'}));
    EXPECT_TRUE(ok) << error;
}

// The packed directory of what the writer writes: far smaller than the rows it stands for,
// whatever is in it, and the same entries read back, kept or listed.
TEST(UharcFormat, DirectoryIsPackedAndReadsBackTheSame) {
    std::vector<Entry> entries;
    uint64_t rows = 4;
    for (size_t i = 0; i < 50000; ++i) {
        Entry e;
        e.name = "src/module" + std::to_string(i / 40) + "/file_" + std::to_string(i % 40) + (i % 3 ? ".c" : ".h");
        // Every 41st entry is a folder, with no method, window, size or CRC.
        e.kind = i % 41 == 0 ? EntryKind::Folder : EntryKind::File;
        e.method = e.kind == EntryKind::File ? kMethodAlz + 3 : 0;
        e.window = e.kind == EntryKind::File ? 22 : 0;
        e.attributes = i % 7 == 0 ? 0x21 : 0x20;
        // Times move forward and back in small steps, and the last drops to 0, so the time column
        // must code steps in both directions.
        e.mtime = 133000000000000000ull + (i * 7919 % 1000) * 10000000ull - (i % 5) * 3;
        e.size = e.kind == EntryKind::File ? i * 37 % 20000 : 0;
        e.crc = e.size ? static_cast<uint32_t>(i * 2654435761u) : 0; // none for folders and empty files
        entries.push_back(e);
        // Each row is 46 fixed bytes plus its name, after the 4-byte count.
        rows += 46 + e.name.size();
    }
    entries.back().mtime = 0; // a step back to the least time
    std::vector<uint8_t> packed = PackDirectory(entries);
    // The packed form must be under an eighth of the rows' size.
    EXPECT_LT(packed.size(), rows / 8);
    DirectoryUnpacker unpacker(
        [&](uint64_t at, uint8_t* out, size_t n) {
            std::memcpy(out, packed.data() + at, n);
            return true;
        },
        packed.size());
    std::vector<uint8_t> unpacked, expected;
    std::string error;
    ASSERT_TRUE(unpacker.Begin(unpacked, error)) << error;
    EXPECT_EQ(unpacker.RowBytes(), rows);
    // Blocks are taken until one adds nothing, after which Done must report the end.
    for (size_t had = 0; had != unpacked.size();) {
        had = unpacked.size();
        ASSERT_TRUE(unpacker.NextBlock(unpacked, error)) << error;
    }
    EXPECT_TRUE(unpacker.Done());
    PutU32(expected, static_cast<uint32_t>(entries.size()));
    // Expected rows carry offsets as the reader derives them: from kHeaderSize on, each file
    // advancing by its packed size and folders by none.
    uint64_t next = kHeaderSize;
    for (Entry e : entries) {
        e.offset = next;
        if (e.kind == EntryKind::File)
            next += e.packed;
        AppendEntryRow(expected, e);
    }
    EXPECT_TRUE(unpacked == expected);
}

// Updates copy the groups of a version 4 archive into a version 5 one, plain or encrypted.
TEST(UharcFormat, UpdatesCarryVersionFourArchivesOver) {
    ToyCrypto crypto;
    std::string password = "pw";
    // Three fixture archives of format 4, each updated plain and encrypted.
    for (const char* file : {"m3-v4.uha", "mx-v4.uha", "mz-v4.uha"}) {
        for (bool encrypted : {false, true}) {
            SCOPED_TRACE(std::string(file) + (encrypted ? " encrypted" : ""));
            MemoryIn old(ReadFixture(file));
            ArchiveReader source;
            std::string error;
            ASSERT_EQ(source.Open(old, nullptr, nullptr, error), ArchiveReader::Status::Ok) << error;
            ASSERT_EQ(source.Version(), 4);
            MemoryOut out;
            ArchiveWriter writer(out);
            // The new archive takes the old archive's settings.
            ASSERT_TRUE(writer.Begin(source.Settings(), encrypted ? &password : nullptr, &crypto, error));
            // The last entry is dropped, as d would; then one is added, as a would.
            for (size_t i = 0; i + 1 < source.EntryCount(); ++i)
                ASSERT_TRUE(writer.CopyEntry(source, i, error)) << error;
            Entry added;
            added.name = "added.txt";
            std::vector<uint8_t> text = TextData(4000);
            MemoryIn in(text);
            ASSERT_TRUE(writer.AddFile(added, in, error)) << error;
            ASSERT_TRUE(writer.Finish(error)) << error;

            MemoryIn updated(out.bytes);
            ArchiveReader reader;
            ASSERT_EQ(reader.Open(updated, &crypto, &password, error), ArchiveReader::Status::Ok) << error;
            EXPECT_EQ(reader.Version(), kFormatVersion);
            ASSERT_TRUE(reader.CheckFrames(error)) << error;
            // One entry is dropped and one added, so the count equals the source's.
            ASSERT_EQ(reader.EntryCount(), source.EntryCount());
            for (size_t i = 0; i < reader.EntryCount(); ++i) {
                bool ok = false, was = false;
                std::vector<uint8_t> data = ExtractAll(reader, i, error, ok);
                EXPECT_TRUE(ok) << error;
                // Copied entries must match what the source itself extracts, and the last must be
                // the added text.
                EXPECT_EQ(data, i + 1 < source.EntryCount() ? ExtractAll(source, i, error, was) : text);
                EXPECT_EQ(reader.EntryAt(i).name, i + 1 < source.EntryCount() ? source.EntryAt(i).name : "added.txt");
            }
            // Updated once more, now from version 5.
            MemoryOut again;
            ArchiveWriter second(again);
            ASSERT_TRUE(second.Begin(reader.Settings(), encrypted ? &password : nullptr, &crypto, error));
            // Starting at index 1 drops the first entry; the added entry, still last, must
            // extract.
            for (size_t i = 1; i < reader.EntryCount(); ++i)
                ASSERT_TRUE(second.CopyEntry(reader, i, error)) << error;
            ASSERT_TRUE(second.Finish(error)) << error;
            MemoryIn twice(again.bytes);
            ArchiveReader last;
            ASSERT_EQ(last.Open(twice, &crypto, &password, error), ArchiveReader::Status::Ok) << error;
            ASSERT_EQ(last.EntryCount(), reader.EntryCount() - 1);
            bool ok = false;
            EXPECT_EQ(ExtractAll(last, last.EntryCount() - 1, error, ok), text);
            EXPECT_TRUE(ok) << error;
        }
    }
}

namespace {

// 4.25 GiB of zeros, made on the fly.
class ZeroSource : public InStream {
public:
    // Yields size zero bytes in all, then 0 to signal the end.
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
        // The first kHeaderSize bytes ever written are kept as the head.
        for (size_t i = 0; i < size && head.size() < kHeaderSize; ++i)
            head.push_back(p[i]);
        tail.insert(tail.end(), p, p + size);
        // The tail holds the last 64 KiB written; anything beyond that is trimmed from the front.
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
        // Offsets below kHeaderSize come from the head and those in the captured tail from the
        // tail. Everything between is rebuilt as repeated stored frames of zeros.
        uint64_t tailStart = sink_.total - sink_.tail.size();
        size_t i = 0;
        while (i < size) {
            uint64_t at = offset + i;
            if (at < kHeaderSize) {
                out[i++] = sink_.head[at];
            } else if (at >= tailStart) {
                out[i++] = sink_.tail[at - tailStart];
            } else {
                // Position inside one repeating unit of frame header plus kFrameSize zeros,
                // counted from the end of the archive header.
                uint64_t inFrame = (at - kHeaderSize) % (kFrameHeaderSize + kFrameSize);
                // The frame header the rebuild puts before every full stored frame; it must equal
                // what the writer wrote there.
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

// Counts the bytes written and drops them.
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
    // 4 GiB plus 256 MiB, past any 32-bit size.
    const uint64_t size = (4ull << 30) + (256ull << 20);
    ArchiveSettings settings;
    settings.method = 0;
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
    ASSERT_EQ(reader.EntryCount(), 1u);
    EXPECT_EQ(reader.EntryAt(0).size, size);
    // Stored frames add their headers, so the packed size exceeds the size.
    EXPECT_GT(reader.EntryAt(0).packed, size);
    CountingOut out;
    // The output only counts, so the 4.25 GiB pass through without being kept.
    EXPECT_TRUE(reader.Extract(0, &out, nullptr, error)) << error;
    EXPECT_EQ(out.total, size);
}

namespace {

std::vector<uint8_t> ReadFixture(const std::string& name) {
    // DRAVIK_SOURCE_DIR gives the source tree. A fixture that does not open yields an empty
    // vector.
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
        // Format 2, deflated, with folders.
        {"deflated-v2.uha",
         {{"words.txt",
           [] {
               std::string words;
               for (int i = 0; i < 20; ++i)
                   words += "the quick brown fox jumps over the lazy dog\n";
               return words;
           }()},
          {"Docs", "/"},
          {"Docs/sub", "/"},
          {"Docs/sub/a.txt", "x\n"}}},
    };
    // Folders are checked only for their kind; files are extracted and compared as text.
    for (const Case& c : cases) {
        MemoryIn archive(ReadFixture(c.file));
        ArchiveReader reader;
        std::string error;
        ASSERT_EQ(reader.Open(archive, nullptr, nullptr, error), ArchiveReader::Status::Ok) << c.file << error;
        ASSERT_EQ(reader.EntryCount(), c.entries.size()) << c.file;
        for (size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(reader.EntryAt(i).name, c.entries[i].first);
            if (c.entries[i].second == "/") {
                EXPECT_EQ(reader.EntryAt(i).kind, EntryKind::Folder);
                continue;
            }
            bool ok = false;
            std::vector<uint8_t> data = ExtractAll(reader, i, error, ok);
            EXPECT_TRUE(ok) << error;
            EXPECT_EQ(std::string(data.begin(), data.end()), c.entries[i].second);
        }
    }
}

// One small archive per mode from each build that wrote a format: 2 (every mode deflate), 3 (-m1
// to -m3 ALZ, each frame alone) and 4 (ALZ, PPM and LZP in solid groups). The same three files in
// each.
TEST(UharcFormat, ArchivesOfEveryModeOfEachFormatStillExtract) {
    std::string text;
    // At least 6000 bytes of numbered lines ending in CRLF.
    for (int i = 0; text.size() < 6000; ++i)
        text += "line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog\r\n";
    std::vector<uint8_t> squares(1500);
    // i * i % 251 gives varied but structured bytes.
    for (size_t i = 0; i < squares.size(); ++i)
        squares[i] = static_cast<uint8_t>(i * i % 251);
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {"Docs/words.txt", std::vector<uint8_t>(text.begin(), text.end())}, {"Docs/squares.bin", squares}, {"empty.txt", {}}};
    const std::pair<const char*, const char*> cases[] = {
        {"m1-v2.uha", "Deflate-1"}, {"m2-v2.uha", "Deflate-6"}, {"m3-v2.uha", "Deflate-9"}, {"mx-v2.uha", "Deflate-9"},
        {"mz-v2.uha", "Deflate-1"}, {"m1-v3.uha", "ALZ-1"},     {"m2-v3.uha", "ALZ-2"},     {"m3-v3.uha", "ALZ-3"},
        {"mx-v3.uha", "Deflate-9"}, {"mz-v3.uha", "Deflate-1"}, {"m1-v4.uha", "ALZ-1"},     {"m2-v4.uha", "ALZ-2"},
        {"m3-v4.uha", "ALZ-3"},     {"mx-v4.uha", "PPM"},       {"mz-v4.uha", "LZP"}};
    for (auto [file, method] : cases) {
        SCOPED_TRACE(file);
        MemoryIn archive(ReadFixture(file));
        ArchiveReader reader;
        std::string error;
        ASSERT_EQ(reader.Open(archive, nullptr, nullptr, error), ArchiveReader::Status::Ok) << error;
        // The fifth character of the file name is the version digit, so "m1-v2.uha" gives 2.
        EXPECT_EQ(reader.Version(), file[4] - '0');
        ASSERT_TRUE(reader.CheckFrames(error)) << error;
        ASSERT_EQ(reader.EntryCount(), files.size());
        // The first entry's method name is deflate in every format 2 mode and in modes x and z of
        // format 3. It is ALZ for -m1 to -m3 of formats 3 and 4, and PPM and LZP for modes x and z
        // of format 4.
        EXPECT_EQ(MethodName(reader.EntryAt(0)), method);
        for (size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(reader.EntryAt(i).name, files[i].first);
            bool ok = false;
            EXPECT_EQ(ExtractAll(reader, i, error, ok), files[i].second);
            EXPECT_TRUE(ok) << error;
        }
    }
}
