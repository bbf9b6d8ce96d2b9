#pragma once

// LZP: each position's preceding bytes pick, through a hash table, one earlier position whose
// continuation is the prediction. A frame is a series of Huffman-coded symbols: a literal, or
// "the prediction holds for this many bytes". No distances are coded, which makes the coder
// fast in both directions. The coders keep history and table across the frames of a group.
//
// Memory, each side: the history (windowBytes, plus up to windowBytes / 2 of newer bytes or the
// frame when it is larger) and a table of 4 MB.
#include <cstdint>
#include <memory>

#include "archiver/Codec.h"

namespace uharc {

constexpr uint32_t kLzpMinWindow = 1u << 20;
constexpr uint32_t kLzpMaxWindow = 32u << 20;
// Frames longer than this are not coded (Encode returns false, Decode refuses them).
constexpr size_t kLzpMaxFrame = 64u << 20;

// windowBytes (clamped to kLzpMinWindow..kLzpMaxWindow): how far back predictions may point.
std::unique_ptr<FrameEncoder> MakeLzpEncoder(uint32_t windowBytes);
std::unique_ptr<FrameDecoder> MakeLzpDecoder(uint32_t windowBytes);

} // namespace uharc
