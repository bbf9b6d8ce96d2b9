// Feeds arbitrary bytes to the LZP frame decoder. The first two bytes pick the raw length (up to
// 64 KB, so that runs stay quick), the third how much history (skipped frames of text-like bytes)
// comes before the frame; the rest is the packed stream. The decoder must stay inside its buffers
// and end. A frame that decodes is coded again after the same history and must round-trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "archiver/Lzp.h"

namespace {

std::vector<uint8_t> History(size_t size) {
    std::vector<uint8_t> h(size);
    uint32_t state = 1;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        h[i] = static_cast<uint8_t>("aaabbcd \n"[(state >> 16) % 9]);
    }
    return h;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    size_t rawLength = data[0] | (static_cast<size_t>(data[1]) << 8);
    std::vector<uint8_t> history = History(size_t{data[2]} * 256);
    constexpr uint32_t window = 1u << 20;
    auto decoder = uharc::MakeLzpDecoder(window);
    if (!history.empty())
        decoder->Skip(history.data(), history.size());
    std::vector<uint8_t> raw(rawLength);
    if (!decoder->Decode(data + 3, size - 3, raw.data(), rawLength))
        return 0;
    auto encoder = uharc::MakeLzpEncoder(window);
    auto check = uharc::MakeLzpDecoder(window);
    if (!history.empty()) {
        encoder->Skip(history.data(), history.size());
        check->Skip(history.data(), history.size());
    }
    std::vector<uint8_t> packed;
    if (!encoder->Encode(raw.data(), raw.size(), packed))
        return 0;
    std::vector<uint8_t> again(rawLength);
    if (!check->Decode(packed.data(), packed.size(), again.data(), rawLength) || again != raw)
        std::abort();
    return 0;
}
