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
// bytes (at least a frame's worth). Encoder memory: 1.25 times the window plus a frame, 4 bytes a
// position of the window up to 16 MB for the match finder, 1 MB of hash heads; decoder: 1.25
// times the window plus a frame, and 16 KB of model. The encoder's Rollback works.
std::unique_ptr<FrameEncoder> MakeLzEncoder(int effort, uint32_t window);
std::unique_ptr<FrameDecoder> MakeLzDecoder(uint32_t window);

// One frame alone (a group of one frame, at most kMaxFrameBytes).
// Compresses size bytes into out with effort 1 (greedy), 2 (lazy) or 3 (deeper and lazier).
// Returns false, with out's content unspecified, when the result would not be smaller than the
// input (the frame is then stored). Memory: about 4.5 bytes per input byte plus 512 KB.
bool LzCompress(const uint8_t* data, size_t size, int effort, std::vector<uint8_t>& out);

// Decodes exactly rawLength bytes into raw. False when the stream is damaged: a distance before
// the start, a match past rawLength, input that ends early or has bytes left over. Never reads
// or writes outside the two buffers; time is bounded by rawLength.
bool LzDecompress(const uint8_t* packed, size_t packedSize, uint8_t* raw, size_t rawLength);

} // namespace uharc
