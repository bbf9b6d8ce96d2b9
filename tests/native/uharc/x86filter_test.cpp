#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "archiver/Lz.h"
#include "archiver/X86Filter.h"

using uharc::X86Filter;

namespace {

using Bytes = std::vector<uint8_t>;

// Runs the filter over data in pieces of the given sizes, repeated until the data ends.
Bytes Filter(Bytes data, bool encode, const std::vector<size_t>& pieces) {
    X86Filter filter(encode);
    size_t at = 0;
    for (size_t i = 0; at < data.size(); ++i) {
        size_t n = std::min(pieces[i % pieces.size()], data.size() - at);
        filter.Process(data.data() + at, n);
        at += n;
    }
    return data;
}
Bytes Whole(const Bytes& data, bool encode) { return Filter(data, encode, {data.size() + 1}); }

// Small inputs whose result is known: the operand plus the offset after the instruction.
TEST(UharcX86Filter, MakesOperandsAbsolute) {
    struct Case {
        const char* what;
        Bytes in, out;
    };
    std::vector<Case> cases = {
        {"call at 0", {0xE8, 0, 0, 0, 0}, {0xE8, 5, 0, 0, 0}},
        {"jump at 2, carry into every byte", {0x90, 0x90, 0xE9, 0xFC, 0xFF, 0xFF, 0xFF}, {0x90, 0x90, 0xE9, 3, 0, 0, 0}},
        {"operand bytes are not opcodes", {0xE8, 0xE8, 0xE8, 0xE8, 0xE8, 0xE8, 0, 0, 0, 0},
         {0xE8, 0xED, 0xE8, 0xE8, 0xE8, 0xE8, 0x0A, 0, 0, 0}},
        {"cut operand at the end", {0, 0xE8, 1, 2}, {0, 0xE8, 7, 2}},
        {"other bytes untouched", {0xE7, 0xEA, 0x0F, 0x85, 1, 2, 3, 4}, {0xE7, 0xEA, 0x0F, 0x85, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Whole(c.in, true), c.out);
        EXPECT_EQ(Whole(c.out, false), c.in);
    }
    // The offset counts from the start of the file, not of the piece.
    Bytes file(10, 0x90);
    file.insert(file.end(), {0xE8, 0, 0, 0, 0});
    Bytes expected = file;
    expected[11] = 15;
    EXPECT_EQ(Filter(file, true, {7}), expected);
}

Bytes Random(size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes data(size);
    for (auto& b : data)
        b = static_cast<uint8_t>(gen());
    return data;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Any cut into pieces gives what the whole gives, and decoding (cut differently again) gives back
// the input exactly: random bytes, opcode-dense bytes, runs of E8, and executables of this machine.
TEST(UharcX86Filter, PiecesMatchTheWholeAndReverse) {
    std::vector<std::pair<std::string, Bytes>> inputs;
    inputs.push_back({"random", Random(300000, 1)});
    Bytes dense = Random(100000, 2);
    for (size_t i = 0; i < dense.size(); i += 3)
        dense[i] = 0xE8 + (dense[i] & 1);
    inputs.push_back({"dense opcodes", dense});
    Bytes runs(5000, 0xE8);
    for (size_t i = 0; i < runs.size(); i += 97)
        runs[i] = 0xE9;
    inputs.push_back({"E8 E8 E8 runs", runs});
    for (const char* path : {"/usr/bin/ls", "/usr/bin/cmake", "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/comctl32.dll"}) {
        Bytes file = ReadFile(path);
        if (!file.empty())
            inputs.push_back({path, file});
    }
    ASSERT_GE(inputs.size(), 4u) << "no executable found on this machine";
    const std::vector<std::vector<size_t>> cuts = {{1}, {2, 3, 1}, {4093}, {(1u << 20) - 3, 5}, {1u << 20}};
    for (const auto& [name, data] : inputs) {
        SCOPED_TRACE(name);
        Bytes whole = Whole(data, true);
        EXPECT_NE(whole, data);
        for (size_t i = 0; i < cuts.size(); ++i) {
            if (data.size() > 400000 && cuts[i].front() < 100)
                continue; // byte-sized pieces over large files only slow the sanitizers
            SCOPED_TRACE("cut " + std::to_string(i));
            Bytes pieces = Filter(data, true, cuts[i]);
            EXPECT_TRUE(pieces == whole);
            EXPECT_TRUE(Filter(pieces, false, cuts[(i + 1) % cuts.size()]) == data);
        }
    }
}

// Calls from many places to a few functions pack tighter once filtered.
TEST(UharcX86Filter, HelpsRepeatedCallsPack) {
    std::mt19937 gen(3);
    const uint32_t functions[] = {0x1000, 0x2340, 0x8000, 0x9910};
    Bytes code;
    while (code.size() < 200000) {
        for (int filler = static_cast<int>(gen() % 6); filler > 0; --filler)
            code.push_back(static_cast<uint8_t>(0x40 + gen() % 8));
        uint32_t rel = functions[gen() % 4] - static_cast<uint32_t>(code.size() + 5);
        code.push_back(0xE8);
        for (int k = 0; k < 4; ++k)
            code.push_back(static_cast<uint8_t>(rel >> (8 * k)));
    }
    Bytes plain, filtered;
    ASSERT_TRUE(uharc::LzCompress(code.data(), code.size(), 2, plain));
    ASSERT_TRUE(uharc::LzCompress(Whole(code, true).data(), code.size(), 2, filtered));
    EXPECT_LT(filtered.size() * 10, plain.size() * 8) << filtered.size() << " vs " << plain.size();
}

} // namespace
