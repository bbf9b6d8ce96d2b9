#pragma once

// Inputs that stress codecs, shared by the codec suites.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <vector>

namespace uharctest {

using Bytes = std::vector<uint8_t>;

inline Bytes Random(size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes data(size);
    for (auto& b : data)
        b = static_cast<uint8_t>(gen());
    return data;
}

// Words drawn unevenly from a small vocabulary, like prose.
inline Bytes Text(size_t size, unsigned seed = 7) {
    static const char* words[] = {"the ", "archive ", "of ", "frames ", "and ", "a ", "compressed ", "file ",
                                  "is ", "written ", "in ", "one ", "pass,\n", "to ", "every ", "reader. "};
    std::mt19937 gen(seed);
    Bytes data;
    while (data.size() < size) {
        const char* w = words[(gen() % 16) * (gen() % 16) / 16];
        data.insert(data.end(), w, w + std::strlen(w));
    }
    data.resize(size);
    return data;
}

// Little-endian records with slowly changing fields and call opcodes, like code and tables.
inline Bytes Records(size_t size) {
    Bytes data(size);
    for (size_t i = 0; i < size; ++i) {
        uint32_t record = static_cast<uint32_t>(i / 8);
        data[i] = static_cast<uint8_t>(i % 8 < 4 ? (record * 12 + 0x401000) >> (8 * (i % 4)) : (i % 8 == 4 ? 0xE8 : 0));
    }
    return data;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace uharctest
