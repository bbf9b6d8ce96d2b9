#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "archiver/Lzp.h"
#include "tests/native/uharc/CodecInputs.h"

using uharc::FrameDecoder;
using uharc::FrameEncoder;
using uharc::MakeLzpDecoder;
using uharc::MakeLzpEncoder;

namespace {

using namespace uharctest;
constexpr uint32_t kWindow = 1u << 20;

// Decodes one frame into a buffer with guard bytes after it; fails the test on a write past it.
bool DecodeGuarded(FrameDecoder& decoder, const Bytes& packed, size_t rawLength, Bytes& raw) {
    Bytes buffer(rawLength + 64, 0xCC);
    bool ok = decoder.Decode(packed.data(), packed.size(), buffer.data(), rawLength);
    for (size_t i = rawLength; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], 0xCC) << "written past the raw length at " << i;
    raw.assign(buffer.begin(), buffer.begin() + static_cast<long>(rawLength));
    return ok;
}

struct Case {
    const char* name;
    Bytes data;
    bool shrinks; // must come out smaller
};

std::vector<Case> Cases() {
    Bytes period(100000);
    for (size_t i = 0; i < period.size(); ++i)
        period[i] = static_cast<uint8_t>("abc"[i % 3]);
    Bytes repeat = Random(300000, 2);
    repeat = Concat({repeat, repeat, repeat});
    repeat.back() ^= 1;
    return {
        {"one byte", {0x41}, false},
        {"nine zeros", Bytes(9, 0), false},
        {"zeros", Bytes(1 << 20, 0), true},
        {"random", Random(1 << 20, 1), false},
        {"long repeats", repeat, true},
        {"short period", period, true},
        {"text", Text(1 << 20), true},
        {"records", Records(1 << 20), true},
        {"text, noise and records", Concat({Text(300000), Random(200000, 4), Records(300000)}), true},
    };
}

TEST(UharcLzp, RoundTripsSingleFrames) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        auto encoder = MakeLzpEncoder(kWindow);
        Bytes packed;
        bool smaller = encoder->Encode(c.data.data(), c.data.size(), packed);
        if (c.shrinks) {
            EXPECT_TRUE(smaller);
        }
        if (!smaller)
            continue;
        ASSERT_LT(packed.size(), c.data.size());
        auto decoder = MakeLzpDecoder(kWindow);
        Bytes raw;
        ASSERT_TRUE(DecodeGuarded(*decoder, packed, c.data.size(), raw));
        EXPECT_TRUE(raw == c.data);
    }
}

// One group of frames as the container codes it: a frame is coded, or stored (Skip on both
// sides); a refused frame is stored and the next frame starts a new group.
struct GroupFrame {
    Bytes data;
    bool skip = false;
};

// Codes the frames through one encoder and decodes them through one decoder; returns the packed
// sizes (0 for stored frames).
std::vector<size_t> RoundTripGroup(const std::vector<GroupFrame>& frames, uint32_t window) {
    auto encoder = MakeLzpEncoder(window);
    auto decoder = MakeLzpDecoder(window);
    std::vector<size_t> sizes;
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const Bytes& data = frames[i].data;
        Bytes packed;
        if (frames[i].skip || !encoder->Encode(data.data(), data.size(), packed)) {
            if (frames[i].skip) {
                encoder->Skip(data.data(), data.size());
                decoder->Skip(data.data(), data.size());
            } else {
                encoder->Reset();
                decoder->Reset();
            }
            sizes.push_back(0);
            continue;
        }
        Bytes raw;
        EXPECT_TRUE(DecodeGuarded(*decoder, packed, data.size(), raw));
        EXPECT_TRUE(raw == data);
        sizes.push_back(packed.size());
    }
    return sizes;
}

TEST(UharcLzp, RoundTripsGroups) {
    // Many small frames of every size from 1 byte, cut from text: later ones lean on earlier ones.
    std::vector<GroupFrame> small;
    Bytes text = Text(400000, 11);
    size_t at = 0;
    for (size_t size = 1; at + size <= text.size(); size = size * 3 / 2 + 1) {
        small.push_back({Bytes(text.begin() + static_cast<long>(at), text.begin() + static_cast<long>(at + size))});
        at += size;
    }
    RoundTripGroup(small, kWindow);

    // Stored frames between coded ones; frames that repeat a stored one point into it.
    Bytes noise = Random(200000, 5);
    std::vector<GroupFrame> mixed = {{Text(50000, 1)}, {noise, true}, {Records(70000)}, {noise},
                                     {Random(1000, 6), true}, {Concat({noise, Text(1000, 2)})}, {Bytes(1, 0x55)},
                                     {Text(300000, 3)}};
    std::vector<size_t> sizes = RoundTripGroup(mixed, kWindow);
    EXPECT_LT(sizes[3], noise.size() / 100) << "a repeat of a stored frame is not predicted";
    EXPECT_LT(sizes[5], 2000u);

    // A refused frame ends the group; the next group works from nothing.
    std::vector<GroupFrame> refused = {{Text(100000, 4)}, {Random(100000, 8)}, {Text(100000, 4)}};
    std::vector<size_t> again = RoundTripGroup(refused, kWindow);
    EXPECT_EQ(again[1], 0u);
    EXPECT_EQ(again[2], again[0]);
}

// Reset starts a group afresh: the same frames code to the same bytes as with new coders, and a
// decoder reset between groups decodes them.
TEST(UharcLzp, ResetForgetsTheGroup) {
    Bytes first = Text(200000, 1), second = Text(200000, 2);
    auto encoder = MakeLzpEncoder(kWindow);
    Bytes a, b, fresh;
    ASSERT_TRUE(encoder->Encode(first.data(), first.size(), a));
    encoder->Reset();
    ASSERT_TRUE(encoder->Encode(second.data(), second.size(), b));
    ASSERT_TRUE(MakeLzpEncoder(kWindow)->Encode(second.data(), second.size(), fresh));
    EXPECT_EQ(b, fresh);

    auto decoder = MakeLzpDecoder(kWindow);
    Bytes raw;
    ASSERT_TRUE(DecodeGuarded(*decoder, a, first.size(), raw));
    decoder->Reset();
    ASSERT_TRUE(DecodeGuarded(*decoder, b, second.size(), raw));
    EXPECT_EQ(raw, second);
}

// Predictions reach back windowBytes and no further, on both sides, also across many frames
// (the history is moved along as the group grows).
TEST(UharcLzp, PredictionsStayInsideTheWindow) {
    // The filler is one repeated byte, which leaves the block's contexts in the table.
    Bytes block = Random(100000, 9);
    Bytes filler(1 << 20, 0x20);
    auto code = [&](uint32_t window, Bytes& packed) {
        auto encoder = MakeLzpEncoder(window);
        encoder->Skip(block.data(), block.size());
        for (size_t at = 0; at < filler.size(); at += 100000)
            encoder->Skip(filler.data() + at, std::min<size_t>(100000, filler.size() - at));
        return encoder->Encode(block.data(), block.size(), packed);
    };
    Bytes packed;
    EXPECT_FALSE(code(1u << 20, packed)) << "predicted from beyond a 1 MB window";
    ASSERT_TRUE(code(4u << 20, packed));
    EXPECT_LT(packed.size(), 1000u);

    auto replay = [&](uint32_t window) {
        auto decoder = MakeLzpDecoder(window);
        decoder->Skip(block.data(), block.size());
        for (size_t at = 0; at < filler.size(); at += 100000)
            decoder->Skip(filler.data() + at, std::min<size_t>(100000, filler.size() - at));
        Bytes raw;
        return DecodeGuarded(*decoder, packed, block.size(), raw) && raw == block;
    };
    EXPECT_TRUE(replay(4u << 20));
    EXPECT_FALSE(replay(1u << 20)) << "the decoder followed a prediction beyond its window";

    // A long group through a small window (the history is moved along many times): stored frames
    // of noise, each coded again two frames later.
    std::vector<GroupFrame> frames;
    for (unsigned i = 0; i < 40; ++i)
        frames.push_back({Random(300000, i % 4 < 2 ? 100 + i : 98 + i), i % 4 < 2});
    std::vector<size_t> sizes = RoundTripGroup(frames, kWindow);
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (i % 4 >= 2) {
            EXPECT_LT(sizes[i], 3000u) << "frame " << i << " not predicted from two frames back";
        }
    }
}

// Damage that can be told is refused: the stream cut short or extended, a wrong raw length.
// The decoder is usable again after Reset.
TEST(UharcLzp, RefusesDamagedStreams) {
    Bytes data = Concat({Text(300000), Records(100000)});
    Bytes packed;
    ASSERT_TRUE(MakeLzpEncoder(kWindow)->Encode(data.data(), data.size(), packed));
    auto decoder = MakeLzpDecoder(kWindow);
    Bytes raw;
    struct Damage {
        const char* what;
        Bytes stream;
        size_t rawLength;
    };
    std::vector<Damage> damages = {
        {"empty", {}, data.size()},
        {"cut to one byte", Bytes(packed.begin(), packed.begin() + 1), data.size()},
        {"cut by half", Bytes(packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2)), data.size()},
        {"last byte missing", Bytes(packed.begin(), packed.end() - 1), data.size()},
        {"a byte more", Concat({packed, {0}}), data.size()},
        {"eight bytes more", Concat({packed, Bytes(8, 0xA5)}), data.size()},
        {"raw length too long", packed, data.size() + 100},
        {"raw length too short", packed, data.size() - 100},
        {"raw length zero", packed, 0},
    };
    for (const Damage& d : damages) {
        decoder->Reset();
        EXPECT_FALSE(DecodeGuarded(*decoder, d.stream, d.rawLength, raw)) << d.what;
    }
    decoder->Reset();
    ASSERT_TRUE(DecodeGuarded(*decoder, packed, data.size(), raw));
    EXPECT_EQ(raw, data);

    // A frame that starts with a prediction from skipped history, given to a decoder without
    // that history: a match where nothing is predicted.
    Bytes block = Random(1000, 13);
    Bytes history = Concat({block, block});
    auto encoder = MakeLzpEncoder(kWindow);
    encoder->Skip(history.data(), history.size());
    Bytes repeat;
    ASSERT_TRUE(encoder->Encode(block.data(), block.size(), repeat));
    decoder->Reset();
    EXPECT_FALSE(DecodeGuarded(*decoder, repeat, block.size(), raw));
    decoder->Reset();
    decoder->Skip(history.data(), history.size());
    ASSERT_TRUE(DecodeGuarded(*decoder, repeat, block.size(), raw));
    EXPECT_EQ(raw, block);
}

// Flipped bits and noise: decoding stays inside its buffers (the sanitizers watch every access)
// and ends. A Huffman stream cannot tell every flip (the container's CRC does), so only the
// ones the decoder accepts and decodes to the original would be a fault here.
TEST(UharcLzp, SurvivesFlippedBitsAndNoise) {
    Bytes history = Text(50000, 3);
    Bytes data = Concat({Random(8000, 9), Text(20000, 3), Records(8000)});
    auto encoder = MakeLzpEncoder(kWindow);
    encoder->Skip(history.data(), history.size());
    Bytes packed;
    ASSERT_TRUE(encoder->Encode(data.data(), data.size(), packed));
    size_t sameOutput = 0;
    Bytes raw;
    auto decoder = MakeLzpDecoder(kWindow);
    // Two bits of every 23rd byte, and every bit of the last bytes (the end of the stream).
    for (size_t i = 0; i < packed.size(); i += i + 8 < packed.size() ? 23 : 1) {
        for (int bit = 0; bit < 8; ++bit) {
            if (i + 8 < packed.size() && bit != static_cast<int>(i % 8) && bit != static_cast<int>((i + 3) % 8))
                continue;
            packed[i] ^= static_cast<uint8_t>(1 << bit);
            decoder->Reset();
            decoder->Skip(history.data(), history.size());
            sameOutput += DecodeGuarded(*decoder, packed, data.size(), raw) && raw == data;
            packed[i] ^= static_cast<uint8_t>(1 << bit);
        }
    }
    EXPECT_EQ(sameOutput, 0u) << "a flipped bit went unnoticed and changed nothing";

    std::mt19937 gen(12);
    for (int round = 0; round < 300; ++round) {
        Bytes noise = Random(gen() % 3000, static_cast<unsigned>(round));
        decoder->Reset();
        if (round % 2)
            decoder->Skip(history.data(), history.size());
        DecodeGuarded(*decoder, noise, 1 + gen() % 20000, raw);
    }
}

} // namespace
