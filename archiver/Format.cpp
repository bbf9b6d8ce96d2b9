/*
 * Shared helpers of the container: the authenticated data that binds a sealed frame to its place,
 * the frame type each method codes into, and the window and solid-group sizes derived from the
 * dictionary. It also holds the model size of the PPM methods, the detection of audio and image
 * data for the delta filter, and the method name shown for an entry.
 */
#include "archiver/Format.h"

#include <algorithm>
#include <cstring>

#include "archiver/FormatParts.h"

namespace uharc {

void FrameAad(uint8_t* aad, uint64_t frameOffset, uint8_t type, uint32_t rawLength) {
    // The 13 bytes are the frame's offset (8 bytes, little-endian), its type, and its raw length
    // (4 bytes), so a sealed frame moved elsewhere or relabelled fails to open.
    for (int i = 0; i < 8; ++i)
        aad[i] = static_cast<uint8_t>(frameOffset >> (8 * i));
    aad[8] = type;
    for (int i = 0; i < 4; ++i)
        aad[9 + i] = static_cast<uint8_t>(rawLength >> (8 * i));
}

uint8_t CodecFrameType(uint8_t method) {
    // Any method that is not ALZ, PPM or LZP gets the deflate frame type.
    return IsAlzMethod(method) ? kFrameAlz : IsPpmMethod(method) ? kFramePpm : method == kMethodLzp ? kFrameLzp : kFrameDeflate;
}

uint8_t WindowLogFor(uint32_t dictionaryKB) {
    if (dictionaryKB == 0)
        return 0;
    uint8_t log = kMinWindowLog;
    // Example: 3072 KB is 3145728 bytes; the loop starts at 20, and 2^21 = 2097152 fits, but 2^22
    // does not, so the window is 2 MiB. Anything under 1 MiB still gives 20, and anything over 32
    // MiB gives 25.
    while (log < kMaxWindowLog && (uint64_t{1} << (log + 1)) <= uint64_t{dictionaryKB} * 1024)
        ++log;
    return log;
}

uint64_t GroupBytesFor(uint8_t windowLog, uint64_t expected) {
    uint64_t least = std::max<uint64_t>(uint64_t{2} << windowLog, 8u << 20);
    uint64_t most = std::max<uint64_t>(uint64_t{2} << windowLog, 32u << 20);
    // Example: for window 20 the bounds are 8 MiB and 32 MiB, so 100 MiB expected gives min(32,
    // max(8, 50)) = 32 MiB. For window 25 both bounds are 64 MiB, so the result is always 64 MiB.
    return std::min(most, std::max(least, expected / 2));
}

uint32_t PpmModelBytes(uint8_t method, uint8_t windowLog) {
    if (windowLog == 0)
        return kLonePpmModel;
    uint32_t window = uint32_t{1} << windowLog;
    // A model is not a window: one of the window's size restarts every few MB of text.
    return method == kMethodPpm2 ? std::max(window, kLeastPpm2Model) : window;
}

uint8_t DetectMultimedia(const uint8_t* head, size_t size) {
    // PCM WAVE: the delta runs over whole sample frames (all channels).
    if (size >= 36 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0 &&
        std::memcmp(head + 12, "fmt ", 4) == 0) {
        // The offsets are the fmt chunk's format tag, block align and bits per sample. Tags 1 and
        // 0xFFFE are PCM and extensible PCM.
        uint16_t format = static_cast<uint16_t>(GetLE(head + 20, 2));
        uint16_t blockAlign = static_cast<uint16_t>(GetLE(head + 32, 2));
        uint16_t bits = static_cast<uint16_t>(GetLE(head + 34, 2));
        if ((format == 1 || format == 0xFFFE) && (bits == 8 || bits == 16 || bits == 24) && blockAlign >= 1 &&
            blockAlign <= 16)
            return static_cast<uint8_t>(blockAlign);
    }
    // Uncompressed BMP of 24 or 32 bits: the delta runs over whole pixels.
    if (size >= 34 && head[0] == 'B' && head[1] == 'M') {
        uint16_t bits = static_cast<uint16_t>(GetLE(head + 28, 2));
        // Compression 0 is uncompressed and 3 is bit fields; either way the pixels are stored
        // unpacked, 3 or 4 bytes each.
        uint32_t compression = static_cast<uint32_t>(GetLE(head + 30, 4));
        if ((bits == 24 || bits == 32) && (compression == 0 || compression == 3))
            return static_cast<uint8_t>(bits / 8);
    }
    // Binary PGM and PPM.
    if (size >= 3 && head[0] == 'P' && (head[1] == '5' || head[1] == '6') &&
        (head[2] == '\n' || head[2] == ' ' || head[2] == '\r' || head[2] == '\t'))
        return head[1] == '5' ? 1 : 3;
    return 0;
}

std::string MethodName(const Entry& entry) {
    std::string name = entry.method == 0            ? "Store"
                       : IsAlzMethod(entry.method)  ? "ALZ-" + std::to_string(entry.method - kMethodAlz)
                       : IsPpmMethod(entry.method) ? "PPM"
                       : entry.method == kMethodLzp ? "LZP"
                                                    : "Deflate-" + std::to_string(entry.method);
    // The x86 test comes first because kFilterX86 is nonzero too. Any other nonzero filter is a
    // delta distance, so method 13 with filter 2 reads "Delta+ALZ-3".
    return entry.filter == kFilterX86 ? "x86+" + name : entry.filter ? "Delta+" + name : name;
}

} // namespace uharc
