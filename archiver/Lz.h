#pragma once

// ALZ: LZ77 with an adaptive binary range coder, used for the frames of -m1, -m2 and -m3.
// A frame is coded on its own: matches reach back only inside the frame.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace uharc {

// Longest match the format can code.
constexpr uint32_t kLzMaxMatch = 273;

// Compresses size bytes into out with effort 1 (greedy), 2 (lazy) or 3 (deeper and lazier).
// Returns false, with out's content unspecified, when the result would not be smaller than the
// input (the frame is then stored). Memory: about 4.5 bytes per input byte plus 512 KB.
bool LzCompress(const uint8_t* data, size_t size, int effort, std::vector<uint8_t>& out);

// Decodes exactly rawLength bytes into raw. False when the stream is damaged: a distance before
// the start, a match past rawLength, input that ends early or has bytes left over. Never reads
// or writes outside the two buffers; time is bounded by rawLength.
bool LzDecompress(const uint8_t* packed, size_t packedSize, uint8_t* raw, size_t rawLength);

} // namespace uharc
