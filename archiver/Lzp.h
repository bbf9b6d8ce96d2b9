#pragma once

// LZP: each position's three preceding bytes pick, through a hash table, the two latest earlier
// positions after the same bytes; their continuations are the predictions. A frame is a series
// of Huffman-coded symbols: a literal, or "prediction 1 or 2 holds for this many bytes". No
// distances are coded, which makes the coder fast in both directions. The coders keep history and
// table across the frames of a group.
//
// Memory, each side: the history (windowBytes plus up to windowBytes / 2 of newer bytes, or plus
// the frame when that is larger) and a table of 512 KB (the encoder 640 KB).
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
