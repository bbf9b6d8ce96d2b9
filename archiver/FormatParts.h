#pragma once

// What the container's reader, writer and frame coders share: its magic numbers, flags, frame
// types and field sizes (FORMAT.md), and the helpers both sides use. Only the container's own
// files include it.
#include <cstddef>
#include <cstdint>

#include "archiver/Crypto.h"
#include "archiver/Format.h"

namespace uharc {

inline constexpr uint8_t kMagic[8] = {'U', 'H', 'A', 0x1A, 'D', 'R', 'V', 'K'};
inline constexpr uint8_t kTrailerMagic[8] = {'U', 'H', 'A', 'E', 'N', 'D', 0x1A, 0x01};
inline constexpr uint8_t kCheckPlain[16] = {};
constexpr uint16_t kFlagEncrypted = 1;
constexpr uint8_t kFrameEnd = 0, kFrameStored = 1, kFrameDeflate = 2, kFrameAlz = 3, kFramePpm = 4, kFrameLzp = 5;
// Set on a frame that continues the solid group of the frame before it (version 4 on).
constexpr uint8_t kFrameContinues = 0x80;
constexpr size_t kEntryFixedBytes = 46;
constexpr size_t kEntryTailBytes = kEntryFixedBytes - 2; // after the name
constexpr size_t kHeaderCrcOffset = 84;
constexpr size_t kSealOverhead = kNonceSize + kTagSize;
// Largest payload a frame may carry: deflate is only kept when it is smaller than the input.
constexpr uint32_t kMaxPayload = kFrameSize;
// PPM's model for frames alone; method 22's least model in solid groups.
constexpr uint32_t kLonePpmModel = 16u << 20;
constexpr uint32_t kLeastPpm2Model = 32u << 20;

// The authenticated data of a sealed frame: where it lies, its type and raw length.
void FrameAad(uint8_t* aad, uint64_t frameOffset, uint8_t type, uint32_t rawLength);

// The frame type of a method's coded frames.
uint8_t CodecFrameType(uint8_t method);

} // namespace uharc
