// The x86 filter over arbitrary bytes: the first four bytes pick the offset in the file. Decoding
// what was encoded must give the input back, and decoding arbitrary bytes must stay in bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "archiver/X86Filter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    uint64_t offset = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint64_t>(data[3]) << 24);
    std::vector<uint8_t> input(data + 4, data + size);
    std::vector<uint8_t> coded = input;
    uharc::X86Encode(coded.data(), coded.size(), offset);
    uharc::X86Decode(coded.data(), coded.size(), offset);
    if (coded != input)
        std::abort();
    uharc::X86Decode(input.data(), input.size(), offset);
    return 0;
}
