#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "archiver/Lz.h"
#include "tests/native/uharc/CodecInputs.h"

using uharc::LzCompress;
using uharc::LzDecompress;
using namespace uharctest;

namespace {

struct Case {
    const char* name; // the test's name
    Bytes (*make)();
    bool shrinks; // must come out smaller
};

const Case kCases[] = {
    {"Empty", [] { return Bytes(); }, false},
    {"OneByte", [] { return Bytes{0x41}; }, false},
    {"NineZeros", [] { return Bytes(9, 0); }, false},
    {"Zeros", [] { return Bytes(1 << 20, 0); }, true},
    {"Random", [] { return Random(1 << 20, 1); }, false},
    // A random block repeated at the far end of the frame: distances near 512 KB, then 1 MiB - 1.
    {"RepeatAtTheEdge",
     [] {
         Bytes repeat = Random(512 << 10, 2);
         repeat.insert(repeat.end(), repeat.begin(), repeat.end());
         repeat.back() ^= 1;
         return repeat;
     },
     true},
    {"MatchAcrossTheWholeFrame",
     [] {
         Bytes far = Random(1 << 20, 3);
         std::memcpy(far.data() + far.size() - 300, far.data(), 300);
         return far;
     },
     false},
    {"ShortPeriod",
     [] {
         Bytes d(100000);
         for (size_t i = 0; i < d.size(); ++i)
             d[i] = static_cast<uint8_t>("abc"[i % 3]);
         return d;
     },
     true},
    // Runs of each period from 1 to 17, of lengths that are no multiple of 8, the last one up to
    // the frame's end: matches that overlap what they copy, and copies ending at the frame's end.
    {"PeriodsOneToSeventeen",
     [] {
         Bytes d;
         for (size_t period = 1; period <= 17; ++period) {
             Bytes block = Random(period, static_cast<uint32_t>(10 + period));
             for (size_t i = 0; i < 101 + 7 * period; ++i)
                 d.push_back(block[i % period]);
             if (period < 17) {
                 Bytes gap = Random(5, static_cast<uint32_t>(40 + period));
                 d.insert(d.end(), gap.begin(), gap.end());
             }
         }
         return d;
     },
     true},
    {"Text", [] { return Text(1 << 20); }, true},
    {"Records", [] { return Records(1 << 20); }, true},
    {"TextNoiseAndRecords", [] { return Concat({Text(300000), Random(200000, 4), Records(300000)}); }, true},
};

// Every input at every effort, one test each: the optimal parser on a whole frame of text takes
// seconds under the sanitizers.
class UharcLzInput : public testing::TestWithParam<std::tuple<size_t, int>> {};

TEST_P(UharcLzInput, RoundTripsEveryEffort) {
    const auto [index, effort] = GetParam();
    const Case& c = kCases[index];
    const Bytes data = c.make();
    std::vector<uint8_t> packed;
    bool smaller = LzCompress(data.data(), data.size(), effort, packed);
    if (c.shrinks) {
        EXPECT_TRUE(smaller);
    }
    if (!smaller)
        return;
    ASSERT_LT(packed.size(), data.size());
    std::vector<uint8_t> raw(data.size() + 16, 0xCC);
    ASSERT_TRUE(LzDecompress(packed.data(), packed.size(), raw.data(), data.size()));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), raw.begin()));
    for (size_t i = data.size(); i < raw.size(); ++i)
        ASSERT_EQ(raw[i], 0xCC) << "written past the raw length";
}

INSTANTIATE_TEST_SUITE_P(Lz, UharcLzInput,
                         testing::Combine(testing::Range<size_t>(0, std::size(kCases)), testing::Values(1, 2, 3)),
                         [](const testing::TestParamInfo<UharcLzInput::ParamType>& info) {
                             return std::string(kCases[std::get<0>(info.param)].name) + "AtEffort" +
                                    std::to_string(std::get<1>(info.param));
                         });

TEST(UharcLz, MoreEffortPacksTighter) {
    std::vector<uint8_t> text = Text(1 << 20);
    size_t sizes[4] = {};
    for (int effort = 1; effort <= 3; ++effort) {
        std::vector<uint8_t> packed;
        ASSERT_TRUE(LzCompress(text.data(), text.size(), effort, packed));
        sizes[effort] = packed.size();
    }
    EXPECT_LE(sizes[2], sizes[1]);
    EXPECT_LE(sizes[3], sizes[2]);
    EXPECT_LT(sizes[3], text.size() / 4);
}

// Damage that must be refused: the stream cut short, bytes left over, a wrong raw length.
TEST(UharcLz, RefusesDamagedStreams) {
    std::vector<uint8_t> text = Text(200000);
    std::vector<uint8_t> packed;
    ASSERT_TRUE(LzCompress(text.data(), text.size(), 2, packed));
    std::vector<uint8_t> raw(text.size() + 1000);
    for (size_t cut : {size_t{0}, size_t{1}, size_t{5}, packed.size() / 2, packed.size() - 1})
        EXPECT_FALSE(LzDecompress(packed.data(), cut, raw.data(), text.size())) << "cut to " << cut;
    std::vector<uint8_t> longer = packed;
    longer.push_back(0);
    EXPECT_FALSE(LzDecompress(longer.data(), longer.size(), raw.data(), text.size()));
    // Asked for more than was coded, the decoder runs out of input.
    EXPECT_FALSE(LzDecompress(packed.data(), packed.size(), raw.data(), text.size() + 1000));
    std::vector<uint8_t> first = packed;
    first[0] = 1;
    EXPECT_FALSE(LzDecompress(first.data(), first.size(), raw.data(), text.size()));
}

// Flipped bits: decoding stays inside the buffers (the sanitizers watch every access) and a
// flip anywhere, the stream's last bytes included, is caught.
TEST(UharcLz, FlippedBitsAreRefused) {
    std::vector<uint8_t> data = Random(8000, 9);
    data.insert(data.end(), data.begin(), data.begin() + 4000);
    std::vector<uint8_t> text = Text(20000);
    data.insert(data.end(), text.begin(), text.end());
    std::vector<uint8_t> packed;
    ASSERT_TRUE(LzCompress(data.data(), data.size(), 1, packed));
    std::vector<uint8_t> raw(data.size());
    size_t refused = 0, flips = 0;
    for (size_t i = 0; i < packed.size(); i += i + 8 < packed.size() ? 13 : 1) {
        for (int bit = 0; bit < 8; ++bit, ++flips) {
            packed[i] ^= static_cast<uint8_t>(1 << bit);
            if (!LzDecompress(packed.data(), packed.size(), raw.data(), raw.size()) || raw != data)
                ++refused;
            packed[i] ^= static_cast<uint8_t>(1 << bit);
        }
    }
    EXPECT_EQ(refused, flips) << "a flipped bit decoded to the original";
    ASSERT_TRUE(LzDecompress(packed.data(), packed.size(), raw.data(), raw.size()));
    EXPECT_EQ(raw, data);
}

// A solid group as the writer codes it: each frame coded, or stored (Rollback) when coding does
// not pay; then decoded in order by a decoder that follows the same frames.
struct CodedFrame {
    std::vector<uint8_t> raw;
    std::vector<uint8_t> packed; // empty: stored
};

std::vector<CodedFrame> EncodeGroup(const std::vector<std::vector<uint8_t>>& frames, int effort, uint32_t window) {
    auto encoder = uharc::MakeLzEncoder(effort, window);
    std::vector<CodedFrame> coded;
    for (const auto& f : frames) {
        CodedFrame c{f, {}};
        if (!encoder->Encode(f.data(), f.size(), c.packed)) {
            EXPECT_TRUE(encoder->Rollback(f.data(), f.size()));
            c.packed.clear();
        }
        coded.push_back(std::move(c));
    }
    return coded;
}

void ExpectDecodes(const std::vector<CodedFrame>& coded, uint32_t window) {
    auto decoder = uharc::MakeLzDecoder(window);
    for (size_t i = 0; i < coded.size(); ++i) {
        const CodedFrame& c = coded[i];
        if (c.packed.empty()) {
            decoder->Skip(c.raw.data(), c.raw.size());
            continue;
        }
        std::vector<uint8_t> raw(c.raw.size());
        ASSERT_TRUE(decoder->Decode(c.packed.data(), c.packed.size(), raw.data(), raw.size())) << "frame " << i;
        ASSERT_EQ(raw, c.raw) << "frame " << i;
    }
}

size_t PackedSize(const std::vector<CodedFrame>& coded) {
    size_t total = 0;
    for (const CodedFrame& c : coded)
        total += c.packed.empty() ? c.raw.size() : c.packed.size();
    return total;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t from, size_t size) {
    return std::vector<uint8_t>(v.begin() + static_cast<std::ptrdiff_t>(from),
                                v.begin() + static_cast<std::ptrdiff_t>(from + size));
}

TEST(UharcLzGroup, LaterFramesMatchIntoEarlierOnes) {
    // Small text files in a row: each alone barely pays, in a group they share one window.
    std::vector<uint8_t> text = Text(400000);
    std::vector<std::vector<uint8_t>> small;
    for (size_t at = 0; at + 700 <= text.size(); at += 700)
        small.push_back(Slice(text, at, 700));
    for (int effort = 1; effort <= 3; ++effort) {
        SCOPED_TRACE("effort " + std::to_string(effort));
        std::vector<CodedFrame> coded = EncodeGroup(small, effort, 1u << 20);
        ExpectDecodes(coded, 1u << 20);
        size_t alone = 0;
        for (const auto& f : small) {
            std::vector<uint8_t> packed;
            alone += LzCompress(f.data(), f.size(), effort, packed) ? packed.size() : f.size();
        }
        EXPECT_LT(PackedSize(coded) * 4, alone * 3);
    }
}

TEST(UharcLzGroup, FramesShorterThanTheSearchLengthStillFindEachOther) {
    // The trees of efforts 2 and 3 order positions by their next 32 or 64 bytes: the positions at
    // the end of a frame wait for the frames after it, over several frames when these are tiny.
    std::vector<uint8_t> text = Text(60000);
    std::vector<std::vector<uint8_t>> tiny;
    for (size_t at = 0, size = 1; at + size <= text.size(); at += size, size = size % 90 + 1)
        tiny.push_back(Slice(text, at, size));
    for (int effort = 2; effort <= 3; ++effort) {
        SCOPED_TRACE("effort " + std::to_string(effort));
        std::vector<CodedFrame> coded = EncodeGroup(tiny, effort, 1u << 20);
        ExpectDecodes(coded, 1u << 20);
        size_t coded_ = 0, raw = 0;
        for (const CodedFrame& c : coded) {
            raw += c.raw.size();
            coded_ += c.packed.empty() ? 0 : c.raw.size();
        }
        // Most bytes are in frames that shrank: matches reach back into the frames before.
        EXPECT_GT(coded_ * 10, raw * 8);
    }
}

TEST(UharcLzGroup, StoredFramesJoinTheWindowAndMatchesStopAtItsEdge) {
    const uint32_t window = 2u << 20;
    std::vector<uint8_t> a = Random(1u << 20, 21), b = Random(1u << 20, 22), c = Random(1u << 20, 23);
    // a, b and c are stored; then pieces of b (1-2 MiB back, inside the window) and of a
    // (beyond 2 MiB back, outside it once c is in).
    std::vector<std::vector<uint8_t>> frames = {a, b, c, Slice(b, 1000, 60000), Slice(a, 5000, 60000)};
    std::vector<CodedFrame> coded = EncodeGroup(frames, 2, window);
    ExpectDecodes(coded, window);
    EXPECT_TRUE(coded[0].packed.empty() && coded[1].packed.empty() && coded[2].packed.empty());
    ASSERT_FALSE(coded[3].packed.empty());
    EXPECT_LT(coded[3].packed.size(), 200u);
    EXPECT_TRUE(coded[4].packed.empty()) << "matched beyond the window";
}

TEST(UharcLzGroup, ResetForgetsAndDecodersRefuseWhatTheyNeverSaw) {
    std::vector<uint8_t> text = Text(300000);
    std::vector<std::vector<uint8_t>> frames = {Slice(text, 0, 150000), Slice(text, 150000, 150000)};
    std::vector<CodedFrame> coded = EncodeGroup(frames, 3, 1u << 20);
    ASSERT_FALSE(coded[1].packed.empty());
    // The second frame alone: its matches into the first frame reach before the group's start.
    auto decoder = uharc::MakeLzDecoder(1u << 20);
    std::vector<uint8_t> raw(150000);
    EXPECT_FALSE(decoder->Decode(coded[1].packed.data(), coded[1].packed.size(), raw.data(), raw.size()));
    // After Reset the encoder codes as if new: the frame decodes alone.
    auto encoder = uharc::MakeLzEncoder(3, 1u << 20);
    std::vector<uint8_t> first, again;
    ASSERT_TRUE(encoder->Encode(frames[0].data(), frames[0].size(), first));
    encoder->Reset();
    ASSERT_TRUE(encoder->Encode(frames[1].data(), frames[1].size(), again));
    decoder->Reset();
    ASSERT_TRUE(decoder->Decode(again.data(), again.size(), raw.data(), raw.size()));
    EXPECT_EQ(raw, frames[1]);
}

TEST(UharcLzGroup, LongGroupsSlideTheWindow) {
    // 9 MB through a 1 MiB window: from the third frame on, both sides' buffers slide at every
    // frame and the match finder's ring of links wraps as often; a repeat 401,000 bytes back,
    // inside the window, is found after every slide. Zeros fill most of each frame (they code
    // fast); its random bytes code small only where the repeat is found.
    const size_t frameSize = 900000, fresh = 100000;
    std::vector<std::vector<uint8_t>> frames;
    for (unsigned i = 0; i < 10; ++i) {
        std::vector<uint8_t> f(frameSize, 0);
        std::vector<uint8_t> noise = Random(fresh, 100 + i);
        std::memcpy(f.data() + 500000, noise.data(), fresh);
        if (i)
            std::memcpy(f.data() + 1000, frames.back().data() + 500000, fresh);
        frames.push_back(std::move(f));
    }
    std::vector<CodedFrame> coded = EncodeGroup(frames, 1, 1u << 20);
    ExpectDecodes(coded, 1u << 20);
    for (size_t i = 1; i < coded.size(); ++i) {
        ASSERT_FALSE(coded[i].packed.empty()) << "frame " << i;
        // The new random bytes cost their size; the repeat, were it missed, as much again.
        EXPECT_LT(coded[i].packed.size(), fresh + fresh / 10) << "frame " << i;
    }
}

} // namespace
