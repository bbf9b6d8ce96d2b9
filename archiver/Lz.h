#pragma once

// ALZ: LZ77 with an adaptive binary range coder, used for the frames of -m1, -m2 and -m3.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "archiver/Codec.h"

namespace uharc {

// Longest match the format can code.
constexpr uint32_t kLzMaxMatch = 273;

// Coders for a solid group: matches reach back over the group's earlier frames, at most window
// bytes (at least a frame's worth). Encoder memory: 1.25 times the window plus a frame, 1 MB of
// hash heads, and for the match finder 2 MB of chain links (effort 1, which looks 512 KB back)
// or 8 bytes a position of the window for its binary trees (efforts 2 and 3); decoder: 1.25
// times the window plus a frame, and 16 KB of model. The encoder's Rollback works.
std::unique_ptr<FrameEncoder> MakeLzEncoder(int effort, uint32_t window);
std::unique_ptr<FrameDecoder> MakeLzDecoder(uint32_t window);

// One frame alone (a group of one frame, at most kMaxFrameBytes).
// Compresses size bytes into out with effort 1 (lazy steps over hash chains), 2 or 3 (priced
// parsing over binary trees, 3 searching deeper).
// Returns false, with out's content unspecified, when the result would not be smaller than the
// input (the frame is then stored). Memory: 5 MB at effort 1, 11 MB at efforts 2 and 3.
bool LzCompress(const uint8_t* data, size_t size, int effort, std::vector<uint8_t>& out);

// Decodes exactly rawLength bytes into raw. False when the stream is damaged: a distance before
// the start, a match past rawLength, input that ends early or has bytes left over. Never reads
// or writes outside the two buffers; time is bounded by rawLength.
bool LzDecompress(const uint8_t* packed, size_t packedSize, uint8_t* raw, size_t rawLength);

} // namespace uharc
