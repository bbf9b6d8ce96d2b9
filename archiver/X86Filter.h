#pragma once

// The x86 call/jump transform: the relative operand after an E8 (call) or E9 (jmp) byte becomes
// an absolute address, so that calls to one function from many places look alike to the coder.
// Only operands whose top byte is 00 or FF (near targets, as real calls have) are changed, and
// only their low 24 bits, so the top byte, and with it the decision, is the same before and after:
// exactly reversible for any bytes. Each piece (a frame) is done alone; an operand that runs past
// its end is left as it is.
#include <cstddef>
#include <cstdint>

namespace uharc {

// offset: the position of data[0] in the file.
void X86Encode(uint8_t* data, size_t size, uint64_t offset);
void X86Decode(uint8_t* data, size_t size, uint64_t offset);

// Whether a file's first bytes are those of an x86 or x86-64 program: a PE image (.exe, .dll)
// or an ELF file for either machine.
bool LooksLikeX86Code(const uint8_t* head, size_t size);

} // namespace uharc
