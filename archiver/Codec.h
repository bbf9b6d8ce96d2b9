#pragma once

// Frame coders that keep their state from one frame to the next: the frames of a solid group
// are coded in order, and a frame can be decoded only after every earlier frame of its group.
// Each frame's output is complete in itself (the coder is flushed at its end), so frame
// boundaries stay where the container puts them.
//
// The rules both sides keep, whatever the codec:
// - Reset() starts a new group: history and model as when made.
// - Encode/Decode code one frame after the group's earlier frames and add its bytes to the
//   history.
// - Skip() is a frame of the group written stored: its bytes join the history (what later
//   matches or contexts may refer to), the model's statistics are not touched.
// - After Encode returns false, or Decode returns false, the coder is usable again only after
//   Reset(): the writer stores that frame and starts a new group with the next one.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace uharc {

// The largest frame a coder is given.
constexpr uint32_t kMaxFrameBytes = 1u << 20;

class FrameEncoder {
public:
    virtual ~FrameEncoder() = default;
    virtual void Reset() = 0;
    // Appends the coded frame to out (which the caller has cleared). False when the result
    // would not be smaller than size.
    virtual bool Encode(const uint8_t* data, size_t size, std::vector<uint8_t>& out) = 0;
    virtual void Skip(const uint8_t* data, size_t size) = 0;
    // After Encode returned false: puts the coder back as if Skip(data, size) had been called
    // instead, so the group goes on. False when the coder cannot; then only Reset() helps.
    virtual bool Rollback(const uint8_t* data, size_t size) {
        (void)data;
        (void)size;
        return false;
    }
};

class FrameDecoder {
public:
    virtual ~FrameDecoder() = default;
    virtual void Reset() = 0;
    // Decodes exactly rawLength bytes into raw from exactly packedSize bytes. False when the
    // stream is damaged; never reads or writes outside the two buffers, and its time and memory
    // are bounded by rawLength and the coder's parameters whatever the input.
    virtual bool Decode(const uint8_t* packed, size_t packedSize, uint8_t* raw, size_t rawLength) = 0;
    virtual void Skip(const uint8_t* raw, size_t size) = 0;
};

} // namespace uharc
