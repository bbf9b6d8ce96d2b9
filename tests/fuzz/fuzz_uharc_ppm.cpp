// Feeds arbitrary bytes to the PPM frame decoder as two frames of one group. The first byte
// picks the order (and, from 128 up, bitstream 2 in place of 1), the next two pairs the raw length of each frame (up to 16 KB, so that runs
// stay quick), the next pair how many of the remaining bytes belong to the first frame. The
// decoder must stay inside its buffers and end. Frames that decode are encoded again as a group
// and must round-trip. The seeds in tests/fixtures/ppm are such inputs made by our encoder.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "archiver/Ppm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 7)
        return 0;
    int order = 2 + data[0] % 15;
    int version = data[0] >= 128 ? 2 : 1;
    size_t rawLength[2] = {(data[1] | (static_cast<size_t>(data[2]) << 8)) & 0x3FFF,
                           (data[3] | (static_cast<size_t>(data[4]) << 8)) & 0x3FFF};
    size_t split = data[5] | (static_cast<size_t>(data[6]) << 8);
    data += 7;
    size -= 7;
    split = std::min(split, size);
    const uint8_t* packed[2] = {data, data + split};
    size_t packedSize[2] = {split, size - split};

    auto decoder = uharc::MakePpmDecoder(256 << 10, order, version);
    std::vector<uint8_t> raw[2];
    for (int f = 0; f < 2; ++f) {
        raw[f].resize(rawLength[f]);
        if (!decoder->Decode(packed[f], packedSize[f], raw[f].data(), rawLength[f]))
            return 0;
    }
    auto encoder = uharc::MakePpmEncoder(256 << 10, order, version);
    auto again = uharc::MakePpmDecoder(256 << 10, order, version);
    for (int f = 0; f < 2; ++f) {
        std::vector<uint8_t> coded;
        if (!encoder->Encode(raw[f].data(), raw[f].size(), coded))
            return 0; // stored: the group would end here
        std::vector<uint8_t> back(rawLength[f]);
        if (!again->Decode(coded.data(), coded.size(), back.data(), back.size()) || back != raw[f])
            std::abort();
    }
    return 0;
}
