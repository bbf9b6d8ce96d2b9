#include "archiver/X86Filter.h"

namespace uharc {

// The operand is changed byte by byte from its low end, so a carry (borrow) only ever moves into
// later bytes: an operand cut by a piece's end goes on in the next piece as if uncut. Opcode
// bytes are never changed and operand bytes are never taken for opcodes, so the decoder finds
// the same operands the encoder did.
void X86Filter::Process(uint8_t* data, size_t size) {
    size_t i = 0;
    for (;;) {
        for (; pending_ > 0 && i < size; ++i, --pending_) {
            uint32_t low = addend_ & 0xFF;
            uint32_t sum = encode_ ? data[i] + low + carry_ : data[i] - low - carry_;
            data[i] = static_cast<uint8_t>(sum);
            carry_ = (sum >> 8) & 1;
            addend_ >>= 8;
        }
        while (i < size && data[i] != 0xE8 && data[i] != 0xE9)
            ++i;
        if (i >= size)
            break;
        // The operand counts from the end of the five-byte instruction.
        uint32_t addend = position_ + static_cast<uint32_t>(i) + 5;
        if (size - i >= 5) {
            uint8_t* operand = data + i + 1;
            uint32_t v = operand[0] | (operand[1] << 8) | (operand[2] << 16) | (uint32_t{operand[3]} << 24);
            v = encode_ ? v + addend : v - addend;
            for (int k = 0; k < 4; ++k)
                operand[k] = static_cast<uint8_t>(v >> (8 * k));
            i += 5;
        } else {
            addend_ = addend;
            carry_ = 0;
            pending_ = 4;
            ++i;
        }
    }
    position_ += static_cast<uint32_t>(size);
}

} // namespace uharc
