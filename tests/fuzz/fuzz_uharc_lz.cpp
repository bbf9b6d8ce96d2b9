// Feeds arbitrary bytes to the ALZ frame decoder. The first two bytes pick the raw length
// (up to 64 KB, so that runs stay quick); the rest is the packed stream. The decoder must stay
// inside its buffers and end. Inputs that decode are compressed again and must round-trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "archiver/Lz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    size_t rawLength = data[0] | (static_cast<size_t>(data[1]) << 8);
    std::vector<uint8_t> raw(rawLength);
    if (!uharc::LzDecompress(data + 2, size - 2, raw.data(), rawLength))
        return 0;
    for (int effort = 1; effort <= 3; ++effort) {
        std::vector<uint8_t> packed;
        if (!uharc::LzCompress(raw.data(), raw.size(), effort, packed))
            continue;
        std::vector<uint8_t> again(rawLength);
        if (!uharc::LzDecompress(packed.data(), packed.size(), again.data(), rawLength) || again != raw)
            std::abort();
    }
    return 0;
}
