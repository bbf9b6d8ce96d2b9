/*
 * Implements the reversible x86 call and jump operand transform and the header check that decides
 * whether a file gets it. X86Encode and X86Decode share one scan and differ only in adding or
 * subtracting the position after each instruction. Because the top operand byte is never changed,
 * both directions pick the same instructions.
 */
#include "archiver/X86Filter.h"

namespace uharc {

namespace {

template <bool Encode>
void Transform(uint8_t* data, size_t size, uint64_t offset) {
    // Fewer than five bytes cannot hold an opcode with its whole operand.
    if (size < 5)
        return;
    // An E8 or E9 left as it is: no operand may change within its own next four bytes, or its
    // top byte would read differently on the way back.
    size_t blockedUntil = 0;
    for (size_t i = 0; i + 5 <= size;) {
        uint8_t op = data[i];
        if (op != 0xE8 && op != 0xE9) {
            ++i;
            continue;
        }
        uint8_t top = data[i + 4];
        // Example: E8 at i is left because its top byte is 12. Another E8 at i+2 with top byte 00
        // is also left, since i+2 < i+4. The window then extends, so decoding skips the same ones.
        if (i < blockedUntil || (top != 0x00 && top != 0xFF)) {
            blockedUntil = i + 4;
            ++i;
            continue;
        }
        uint32_t value = data[i + 1] | (data[i + 2] << 8) | (static_cast<uint32_t>(data[i + 3]) << 16);
        // Example: offset 0, E8 at i=16, operand 000010. next is 21 and the encoded operand is
        // 000025; decoding subtracts 21 to get back 000010.
        uint32_t next = static_cast<uint32_t>(offset + i + 5) & 0xFFFFFFu;
        value = (Encode ? value + next : value - next) & 0xFFFFFFu;
        data[i + 1] = static_cast<uint8_t>(value);
        data[i + 2] = static_cast<uint8_t>(value >> 8);
        data[i + 3] = static_cast<uint8_t>(value >> 16);
        i += 5;
    }
}

uint32_t Le(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

void X86Encode(uint8_t* data, size_t size, uint64_t offset) {
    Transform<true>(data, size, offset);
}

void X86Decode(uint8_t* data, size_t size, uint64_t offset) {
    Transform<false>(data, size, offset);
}

bool LooksLikeX86Code(const uint8_t* head, size_t size) {
    if (size >= 64 && head[0] == 'M' && head[1] == 'Z') {
        uint32_t pe = Le(head + 60, 4);
        // The check pe <= size - 6 keeps the signature and the two-byte machine field inside head.
        // The accepted values are the PE machine codes for x86 and x86-64.
        if (pe <= size - 6 && head[pe] == 'P' && head[pe + 1] == 'E' && head[pe + 2] == 0 && head[pe + 3] == 0) {
            uint32_t machine = Le(head + pe + 4, 2);
            return machine == 0x14C || machine == 0x8664;
        }
        return false;
    }
    // Byte 5 equal to 1 marks a little-endian ELF file. The machine field at offset 18 must be the
    // x86 or x86-64 code.
    if (size >= 20 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F' && head[5] == 1) {
        uint32_t machine = Le(head + 18, 2); // little-endian files only
        return machine == 3 || machine == 62;
    }
    return false;
}

} // namespace uharc
