#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "archiver/Ppm.h"
#include "tests/native/uharc/CodecInputs.h"

using uharc::MakePpmDecoder;
using uharc::MakePpmEncoder;

namespace {

using uharctest::Bytes;
using uharctest::Concat;
using uharctest::Random;
using uharctest::Records;

// Words drawn unevenly from a vocabulary, with numbers in between, like prose.
Bytes Text(size_t size, unsigned seed = 7) {
    static const char* words[] = {"the ",      "archive ", "of ",  "frames ", "and ",    "a ",
                                  "compressed ", "file ",  "is ",  "written ", "in ",    "one ",
                                  "pass,\n",   "to ",      "every ", "reader. ", "model ", "context "};
    std::mt19937 gen(seed);
    Bytes data;
    while (data.size() < size) {
        const char* w = words[(gen() % 18) * (gen() % 18) / 18];
        data.insert(data.end(), w, w + std::strlen(w));
        if (gen() % 13 == 0) {
            std::string n = std::to_string(gen() % 100000) + " ";
            data.insert(data.end(), n.begin(), n.end());
        }
    }
    data.resize(size);
    return data;
}

// One frame of a group as the container sees it: coded, or stored (Skip on both sides).
struct Frame {
    Bytes data;
    bool skip = false;
};

// Codes the frames as one group and decodes them with a fresh decoder; a frame the encoder
// refuses is stored and, as the writer does, the next frame starts a new group. Returns the
// packed sizes (0 for a stored frame).
std::vector<size_t> RoundTrip(const std::vector<Frame>& frames, uint32_t modelBytes, int order) {
    auto encoder = MakePpmEncoder(modelBytes, order);
    auto decoder = MakePpmDecoder(modelBytes, order);
    std::vector<size_t> sizes;
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const Bytes& data = frames[i].data;
        if (frames[i].skip) {
            encoder->Skip(data.data(), data.size());
            decoder->Skip(data.data(), data.size());
            sizes.push_back(0);
            continue;
        }
        Bytes packed;
        if (!encoder->Encode(data.data(), data.size(), packed)) {
            encoder->Reset();
            decoder->Reset();
            sizes.push_back(0);
            continue;
        }
        EXPECT_LT(packed.size(), data.size());
        Bytes raw(data.size() + 16, 0xCC);
        EXPECT_TRUE(decoder->Decode(packed.data(), packed.size(), raw.data(), data.size()));
        EXPECT_TRUE(std::equal(data.begin(), data.end(), raw.begin())) << "decoded bytes differ";
        for (size_t k = data.size(); k < raw.size(); ++k)
            EXPECT_EQ(raw[k], 0xCC) << "written past the raw length";
        sizes.push_back(packed.size());
    }
    return sizes;
}

// Random bytes repeat only beyond the model's orders, so the repeat pays only where the model
// keeps the first copy's contexts: in the larger model.
enum class Shrinks { No, Always, InLargeModel };

struct Case {
    const char* name;
    Bytes data;
    Shrinks shrinks;
};

std::vector<Case> Cases() {
    Bytes repeat = Random(40000, 2);
    repeat.insert(repeat.end(), repeat.begin(), repeat.end());
    Bytes period(100000);
    for (size_t i = 0; i < period.size(); ++i)
        period[i] = static_cast<uint8_t>("abc"[i % 3]);
    return {
        {"one byte", {0x41}, Shrinks::No},
        {"two bytes", {0x00, 0xFF}, Shrinks::No},
        {"zeros", Bytes(1 << 19, 0), Shrinks::Always},
        {"random", Random(1 << 16, 1), Shrinks::No},
        {"random block repeated", repeat, Shrinks::InLargeModel},
        {"short period", period, Shrinks::Always},
        {"text", Text(1 << 19), Shrinks::Always},
        {"records", Records(1 << 18), Shrinks::Always},
        {"text, noise and records", Concat({Text(150000), Random(30000, 4), Records(100000)}), Shrinks::Always},
    };
}

// Every input of the table at several orders, in an arena small enough that the longer inputs
// fill it and the model restarts (the same way on both sides) more than once. One test per order
// and arena: together they take over a minute under the sanitizers.
class UharcPpmModel : public testing::TestWithParam<std::tuple<int, uint32_t>> {};

TEST_P(UharcPpmModel, RoundTripsAtEveryOrderAndSize) {
    const auto [order, memory] = GetParam();
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::vector<size_t> sizes = RoundTrip({{c.data}}, memory, order);
        if (c.shrinks == Shrinks::Always || (c.shrinks == Shrinks::InLargeModel && memory > (1u << 20))) {
            EXPECT_GT(sizes[0], 0u) << "stored, though it compresses";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ppm, UharcPpmModel,
                         testing::Combine(testing::Values(2, 6, 16, 64), testing::Values(256u << 10, 8u << 20)),
                         [](const testing::TestParamInfo<UharcPpmModel::ParamType>& info) {
                             return "Order" + std::to_string(std::get<0>(info.param)) + "In" +
                                    std::to_string(std::get<1>(info.param) >> 10) + "KB";
                         });

// Out-of-range parameters are brought to the nearest bound rather than trusted.
TEST(UharcPpm, ParametersOutOfRangeStillRoundTrip) {
    Bytes text = Text(200000, 3);
    for (auto [memory, order] : std::vector<std::pair<uint32_t, int>>{{0, 0}, {1000, -5}, {0xFFFFFFFFu, 1000}}) {
        SCOPED_TRACE(std::to_string(memory) + " bytes, order " + std::to_string(order));
        std::vector<size_t> sizes = RoundTrip({{text}}, memory, order);
        EXPECT_GT(sizes[0], 0u);
    }
}

// The model carries over from frame to frame: many small frames in one group, stored frames
// between coded ones, and a frame the model has seen before codes to a fraction of its first
// coding.
TEST(UharcPpm, GroupsShareTheModelAcrossFrames) {
    Bytes text = Text(400000, 5);
    std::vector<Frame> frames;
    for (size_t at = 0; at < 200000; at += 1000 + at % 777)
        frames.push_back({Bytes(text.begin() + at, text.begin() + std::min<size_t>(at + 1000 + at % 777, 200000))});
    frames.push_back({Bytes(text.begin() + 200000, text.begin() + 250000), true});
    frames.push_back({Bytes(text.begin() + 250000, text.begin() + 251000)});
    frames.push_back({Random(3000, 6), true});
    frames.push_back({Bytes(text.begin() + 251000, text.begin() + 300000)});
    frames.push_back({Bytes(1, 'x'), true});
    frames.push_back({Bytes(text.begin() + 300000, text.begin() + 300100)});
    // Random numbers: the first copy costs over three bits a byte, a second one next to nothing.
    Bytes once;
    std::mt19937 gen(9);
    while (once.size() < 30000) {
        std::string n = std::to_string(gen()) + ",";
        once.insert(once.end(), n.begin(), n.end());
    }
    frames.push_back({once});
    frames.push_back({once});
    std::vector<size_t> sizes = RoundTrip(frames, 8 << 20, 16);
    size_t first = sizes[sizes.size() - 2], second = sizes.back();
    EXPECT_LT(second * 5, first) << "the second copy did not profit from the first";
    EXPECT_GT(sizes[0], 0u);
    EXPECT_GT(sizes[sizes.size() - 3], 0u) << "a 100-byte frame of known text after a stored byte";
}

// Each bitstream stays as archives hold it: 700 KB of text in a 256 KB model (so the model
// restarts and relearns many times), a stored frame among the coded ones, hashed (FNV-1a) against
// what the build that wrote its method made of it: bitstream 1 (method 20) at its order 10,
// bitstream 2 (method 22) at 10 and at its own order 16.
static uint64_t PackedHash(int version, size_t& total, int order = 10) {
    auto encoder = MakePpmEncoder(256 << 10, order, version);
    Bytes data = Text(700000, 11);
    uint64_t hash = 1469598103934665603ull;
    total = 0;
    for (size_t at = 0; at < data.size(); at += 50000) {
        if (at == 300000) {
            encoder->Skip(data.data() + at, 50000);
            continue;
        }
        std::vector<uint8_t> out;
        if (!encoder->Encode(data.data() + at, std::min<size_t>(50000, data.size() - at), out))
            return 0;
        total += out.size();
        for (uint8_t b : out)
            hash = (hash ^ b) * 1099511628211ull;
    }
    return hash;
}

TEST(UharcPpm, BitstreamsAreUnchanged) {
    size_t total = 0;
    EXPECT_EQ(PackedHash(1, total), 0x118616b4e82874eaull);
    EXPECT_EQ(total, 90898u);
    EXPECT_EQ(PackedHash(2, total), 0x167d369d737b5206ull);
    EXPECT_EQ(total, 89586u);
    EXPECT_EQ(PackedHash(2, total, 16), 0x5eddca496313ccf9ull);
    EXPECT_EQ(total, 94247u);
}

// Reset starts a group afresh on both sides: the same frame codes to the same bytes.
TEST(UharcPpm, ResetStartsAfresh) {
    auto encoder = MakePpmEncoder(1 << 20, 8);
    Bytes text = Text(50000, 11), first, again, other;
    ASSERT_TRUE(encoder->Encode(text.data(), text.size(), first));
    ASSERT_TRUE(encoder->Encode(text.data(), text.size(), other));
    encoder->Skip(text.data(), 100);
    encoder->Reset();
    ASSERT_TRUE(encoder->Encode(text.data(), text.size(), again));
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);

    auto decoder = MakePpmDecoder(1 << 20, 8);
    Bytes raw(text.size());
    ASSERT_TRUE(decoder->Decode(first.data(), first.size(), raw.data(), raw.size()));
    decoder->Reset();
    ASSERT_TRUE(decoder->Decode(first.data(), first.size(), raw.data(), raw.size()));
    EXPECT_EQ(raw, text);
}

Bytes DamageFixture() {
    return Concat({Text(6000, 13), Random(1000, 14), Records(3000)});
}

// Damage that must be refused: the stream cut short, bytes left over, more bytes asked for than
// were coded, a frame decoded against another model.
TEST(UharcPpm, RefusesDamagedStreams) {
    Bytes data = DamageFixture();
    auto encoder = MakePpmEncoder(1 << 20, 6);
    Bytes packed;
    ASSERT_TRUE(encoder->Encode(data.data(), data.size(), packed));
    Bytes raw(data.size() + 1000);
    auto decoder = MakePpmDecoder(1 << 20, 6);
    for (size_t cut : {size_t{0}, size_t{1}, size_t{4}, packed.size() / 2, packed.size() - 2, packed.size() - 1}) {
        decoder->Reset();
        EXPECT_FALSE(decoder->Decode(packed.data(), cut, raw.data(), data.size())) << "cut to " << cut;
    }
    for (uint8_t extra : {0x00, 0x5A}) {
        Bytes longer = packed;
        longer.push_back(extra);
        decoder->Reset();
        EXPECT_FALSE(decoder->Decode(longer.data(), longer.size(), raw.data(), data.size()));
    }
    decoder->Reset();
    EXPECT_FALSE(decoder->Decode(packed.data(), packed.size(), raw.data(), data.size() + 1000));
    // The second frame of a group decoded as if it were the first.
    Bytes second;
    ASSERT_TRUE(encoder->Encode(data.data(), data.size(), second));
    decoder->Reset();
    EXPECT_FALSE(decoder->Decode(second.data(), second.size(), raw.data(), data.size()));
    // After a refusal, Reset makes the decoder usable again.
    decoder->Reset();
    ASSERT_TRUE(decoder->Decode(packed.data(), packed.size(), raw.data(), data.size()));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), raw.begin()));
}

// Flipped bits: decoding stays inside the buffers (the sanitizers watch every access) and ends;
// a flip that still decodes must not give back the original, except where the flip cannot be
// seen at all. Flips in the last bytes are always caught.
TEST(UharcPpm, FlippedBitsAreRefusedOrHarmless) {
    Bytes data = DamageFixture();
    auto encoder = MakePpmEncoder(256 << 10, 6);
    Bytes packed;
    ASSERT_TRUE(encoder->Encode(data.data(), data.size(), packed));
    auto decoder = MakePpmDecoder(256 << 10, 6);
    Bytes raw(data.size());
    size_t refused = 0, flips = 0;
    for (size_t i = 0; i < packed.size(); i += i + 8 < packed.size() ? 23 : 1) {
        for (int bit = 0; bit < 8; ++bit, ++flips) {
            packed[i] ^= static_cast<uint8_t>(1 << bit);
            decoder->Reset();
            bool ok = decoder->Decode(packed.data(), packed.size(), raw.data(), raw.size());
            if (!ok)
                ++refused;
            else
                EXPECT_NE(raw, data) << "byte " << i << " bit " << bit;
            if (i + 4 >= packed.size()) {
                EXPECT_FALSE(ok) << "flip in the last bytes, byte " << i << " bit " << bit;
            }
            packed[i] ^= static_cast<uint8_t>(1 << bit);
        }
    }
    EXPECT_GT(refused * 10, flips * 9) << refused << " of " << flips << " flips refused";
    decoder->Reset();
    ASSERT_TRUE(decoder->Decode(packed.data(), packed.size(), raw.data(), raw.size()));
    EXPECT_EQ(raw, data);
}

// Noise as a stream: refused, and never more output than asked for.
TEST(UharcPpm, NoiseIsRefused) {
    auto decoder = MakePpmDecoder(256 << 10, 16);
    for (unsigned seed = 0; seed < 20; ++seed) {
        Bytes noise = Random(50 + seed * 37, 100 + seed);
        Bytes raw(5000 + 1, 0xCC);
        decoder->Reset();
        EXPECT_FALSE(decoder->Decode(noise.data(), noise.size(), raw.data(), 5000)) << "seed " << seed;
        EXPECT_EQ(raw[5000], 0xCC);
    }
}

} // namespace
