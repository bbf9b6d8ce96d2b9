// The x86 filter over arbitrary bytes: the first byte picks the piece sizes. Filtering in pieces
// must give what filtering the whole gives, and decoding must give the input back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "archiver/X86Filter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    size_t piece = 1 + data[0] % 16;
    std::vector<uint8_t> input(data + 1, data + size);
    std::vector<uint8_t> whole = input, pieces = input;
    uharc::X86Filter one(true), many(true), back(false);
    one.Process(whole.data(), whole.size());
    for (size_t at = 0, i = 0; at < pieces.size(); ++i) {
        size_t n = std::min(pieces.size() - at, piece + i % 3);
        many.Process(pieces.data() + at, n);
        at += n;
    }
    if (pieces != whole)
        std::abort();
    for (size_t at = 0; at < pieces.size(); at += 5)
        back.Process(pieces.data() + at, std::min<size_t>(5, pieces.size() - at));
    if (pieces != input)
        std::abort();
    return 0;
}
