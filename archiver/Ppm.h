#pragma once

// PPM for the frames of -mx: order-N context modelling with information inheritance for new
// contexts, secondary escape estimation and a range coder. The model is kept from frame to
// frame of a solid group.
//
// Memory: the model lives in one arena of modelBytes allocated when the coder is made; when
// it fills, the model starts afresh at the same symbol on both sides and relearns the latest
// stretch of text. Besides the arena a coder holds about 140 KB of fixed tables. The decoder's
// time is bounded by rawLength times a constant of the order, whatever the input.
#include <cstdint>
#include <memory>

#include "archiver/Codec.h"

namespace uharc {

// Orders and sizes outside these bounds are brought to the nearest bound.
constexpr int kPpmMinOrder = 2;
constexpr int kPpmMaxOrder = 64;
constexpr int kPpmDefaultOrder = 16; // what -mx writes (bitstream 2, method 22)
constexpr int kPpmFirstOrder = 10;   // method 20's (bitstream 1)
constexpr uint32_t kPpmMinModelBytes = 256u << 10;
constexpr uint32_t kPpmMaxModelBytes = 256u << 20;

// Bitstream 1 is method 20's, kept so that its archives still decode; 2 (method 22) relearns more of
// the text when the model restarts. Each has its order: PpmOrderFor.
constexpr int kPpmLatestVersion = 2;
constexpr int PpmOrderFor(int version) { return version >= 2 ? kPpmDefaultOrder : kPpmFirstOrder; }
std::unique_ptr<FrameEncoder> MakePpmEncoder(uint32_t modelBytes, int order, int version = kPpmLatestVersion);
std::unique_ptr<FrameDecoder> MakePpmDecoder(uint32_t modelBytes, int order, int version = kPpmLatestVersion);

} // namespace uharc
