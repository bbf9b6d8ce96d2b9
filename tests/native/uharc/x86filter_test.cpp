/*
 * Tests the x86 branch filter: X86Encode rewrites the four operand bytes after an E8 or E9 opcode
 * from relative to absolute form, and X86Decode undoes it. Small cases pin the exact bytes. Built
 * and real program inputs check that decoding restores every byte when the data is cut into
 * frames, each filtered at its own position. LooksLikeX86Code is checked on programs and on other
 * bytes, and LZ sizes with and without the filter show that filtering helps.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "archiver/Lz.h"
#include "archiver/X86Filter.h"
#include "tests/native/uharc/CodecInputs.h"

namespace {

using uharctest::Bytes;
using uharctest::Random;

// Both helpers take the bytes by value and filter that copy in place, so the caller's vector is
// left intact for the reverse check.
Bytes Encoded(Bytes data, uint64_t offset) {
    uharc::X86Encode(data.data(), data.size(), offset);
    return data;
}
Bytes Decoded(Bytes data, uint64_t offset) {
    uharc::X86Decode(data.data(), data.size(), offset);
    return data;
}

// Small inputs whose result is known: the low 24 bits of the operand plus the offset after the
// instruction, the top byte kept.
TEST(UharcX86Filter, MakesNearOperandsAbsolute) {
    struct Case {
        const char* what;
        uint64_t offset;
        Bytes in, out;
    };
    // Worked example for the backward jump: E9 sits at 2, so the offset after the instruction is
    // 7. FFFFFC plus 7 is 1000003, whose low 24 bits give 03 00 00, and FF is kept. In the file
    // offset case, FFFFFE plus 5 wraps to 3 in the same way.
    std::vector<Case> cases = {
        {"call at 0", 0, {0xE8, 0, 0, 0, 0}, {0xE8, 5, 0, 0, 0}},
        {"backward jump", 0, {0x90, 0x90, 0xE9, 0xFC, 0xFF, 0xFF, 0xFF}, {0x90, 0x90, 0xE9, 3, 0, 0, 0xFF}},
        {"operand bytes are not opcodes", 0, {0xE8, 0xE8, 0xE8, 0xE8, 0x00, 0xE8, 1, 0, 0, 0},
         {0xE8, 0xED, 0xE8, 0xE8, 0x00, 0xE8, 0x0B, 0, 0, 0}},
        // The first E8 stays (its top byte is 12); the second lies within its four bytes, so it
        // stays too, or the first one's top byte could change.
        {"an opcode near one left alone", 0, {0xE8, 1, 0xE8, 0, 0x12, 0, 0, 0, 0}, {0xE8, 1, 0xE8, 0, 0x12, 0, 0, 0, 0}},
        {"far operand left alone", 0, {0xE8, 1, 2, 3, 0x40, 0x90}, {0xE8, 1, 2, 3, 0x40, 0x90}},
        {"cut operand at the end", 0, {0, 0xE8, 1, 2, 0}, {0, 0xE8, 1, 2, 0}},
        {"offset in the file", 0x1000000 - 2, {0xE8, 0, 0, 0, 0}, {0xE8, 3, 0, 0, 0}},
        {"other bytes untouched", 0, {0xE7, 0xEA, 0x0F, 0x85, 1, 2, 3, 4}, {0xE7, 0xEA, 0x0F, 0x85, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Encoded(c.in, c.offset), c.out);
        EXPECT_EQ(Decoded(c.out, c.offset), c.in);
    }
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

const char* const kPrograms[] = {"/usr/bin/ls", "/usr/bin/cmake",
                                 "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/comctl32.dll",
                                 "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/shell32.dll"};

// Decoding gives back the input exactly, whatever it is, frame by frame at any offset.
TEST(UharcX86Filter, ReversesAnyBytes) {
    std::vector<std::pair<std::string, Bytes>> inputs;
    inputs.push_back({"random", Random(300000, 1)});
    // Every third byte becomes E8 or E9, and the byte four after it, that opcode's operand top
    // byte, becomes 00 or FF. This makes opcodes and operands overlap throughout.
    Bytes dense = Random(100000, 2);
    for (size_t i = 0; i < dense.size(); i += 3) {
        dense[i] = 0xE8 + (dense[i] & 1);
        if (i + 4 < dense.size())
            dense[i + 4] = dense[i + 4] & 1 ? 0xFF : 0x00;
    }
    inputs.push_back({"dense opcodes", dense});
    // The input is 5000 bytes of E8 with a zero every 97 bytes. It ends in a call whose operand
    // top byte is 00, like the call at 0 case.
    Bytes runs(5000, 0xE8);
    for (size_t i = 0; i < runs.size(); i += 97)
        runs[i] = 0x00;
    runs.insert(runs.end(), {0x90, 0x90, 0x90, 0x90, 0xE8, 0, 0, 0, 0});
    inputs.push_back({"E8 runs", runs});
    for (const char* path : kPrograms) {
        Bytes file = ReadFile(path);
        if (!file.empty())
            inputs.push_back({path, file});
    }
    // Three inputs are built above, so at least one listed program must be readable.
    ASSERT_GE(inputs.size(), 4u) << "no executable found on this machine";
    for (const auto& [name, data] : inputs) {
        SCOPED_TRACE(name);
        // 4093 is an odd frame size, so operands often cross a frame's end. Each frame gets its
        // own position as the offset, and decoding must use the same frames and offsets.
        for (size_t frame : {size_t{4093}, size_t{1} << 20}) {
            Bytes coded = data;
            for (size_t at = 0; at < coded.size(); at += frame)
                uharc::X86Encode(coded.data() + at, std::min(frame, coded.size() - at), at);
            // The filter must change something in every input, or the round trip would prove
            // nothing.
            EXPECT_NE(coded, data);
            for (size_t at = 0; at < coded.size(); at += frame)
                uharc::X86Decode(coded.data() + at, std::min(frame, coded.size() - at), at);
            EXPECT_TRUE(coded == data);
        }
    }
}

TEST(UharcX86Filter, KnowsX86Programs) {
    for (const char* path : kPrograms) {
        Bytes file = ReadFile(path);
        if (!file.empty()) {
            // Each readable program must be recognised from at most its first 1 MiB; missing
            // programs are skipped.
            EXPECT_TRUE(uharc::LooksLikeX86Code(file.data(), std::min<size_t>(file.size(), 1 << 20))) << path;
        }
    }
    Bytes text(5000, 'a');
    EXPECT_FALSE(uharc::LooksLikeX86Code(text.data(), text.size()));
    Bytes mz = Random(4096, 5);
    mz[0] = 'M';
    mz[1] = 'Z';
    mz[60] = 0xFF; // a PE header offset beyond the bytes given
    mz[61] = 0xFF;
    EXPECT_FALSE(uharc::LooksLikeX86Code(mz.data(), mz.size()));
    Bytes arm = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0xB7, 0}; // AArch64
    EXPECT_FALSE(uharc::LooksLikeX86Code(arm.data(), arm.size()));
}

// Calls from many places to a few functions pack tighter once filtered, and real programs pack
// tighter too.
TEST(UharcX86Filter, HelpsCodePack) {
    std::mt19937 gen(3);
    const uint32_t functions[] = {0x1000, 0x2340, 0x8000, 0x9910};
    Bytes code;
    while (code.size() < 200000) {
        for (int filler = static_cast<int>(gen() % 6); filler > 0; --filler)
            code.push_back(static_cast<uint8_t>(0x40 + gen() % 8));
        // The operand is relative to the end of the five-byte call. At position 10, a call to 1000
        // stores 1000 minus 15, and encoding adds the 15 back. So every call to the same function
        // becomes the same five bytes, which LZ can repeat.
        uint32_t rel = functions[gen() % 4] - static_cast<uint32_t>(code.size() + 5);
        code.push_back(0xE8);
        for (int k = 0; k < 4; ++k)
            code.push_back(static_cast<uint8_t>(rel >> (8 * k)));
    }
    std::vector<std::pair<std::string, Bytes>> inputs = {{"calls", code}};
    for (const char* path : {kPrograms[1], kPrograms[3]}) {
        Bytes file = ReadFile(path);
        // A program is used only when it is larger than 1 MiB, and then only its bytes from 256
        // KiB up to 1 MiB.
        if (file.size() > (1u << 20))
            inputs.push_back({path, Bytes(file.begin() + (1 << 20) / 4, file.begin() + (1 << 20))});
    }
    for (const auto& [name, data] : inputs) {
        Bytes plain, filtered;
        ASSERT_TRUE(uharc::LzCompress(data.data(), data.size(), 2, plain));
        Bytes coded = Encoded(data, 0);
        ASSERT_TRUE(uharc::LzCompress(coded.data(), coded.size(), 2, filtered));
        EXPECT_LT(filtered.size(), plain.size()) << name;
        std::printf("%s: %zu -> %zu packed, %zu filtered\n", name.c_str(), data.size(), plain.size(), filtered.size());
    }
}

} // namespace
