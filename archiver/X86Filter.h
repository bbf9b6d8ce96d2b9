#pragma once

// The x86 call/jump transform: the 32-bit relative operand after each E8 (call) or E9 (jmp)
// byte becomes an absolute address (operand plus the file offset after it), so that calls to one
// function from many places look alike to the compressor; decoding subtracts it again.
// Exactly reversible for any bytes. A file is processed in pieces, in order; the filter keeps
// its place in the file and an operand cut by a piece's end, so the pieces come out as the
// whole would.
#include <cstddef>
#include <cstdint>

namespace uharc {

class X86Filter {
public:
    explicit X86Filter(bool encode) : encode_(encode) {}
    void Process(uint8_t* data, size_t size);

private:
    bool encode_;
    uint32_t position_ = 0; // file offset of data[0], modulo 2^32
    // An operand begun in an earlier piece: bytes still to change, what is left of the value
    // added (or subtracted), low byte first, and the carry (or borrow) between bytes.
    int pending_ = 0;
    uint32_t addend_ = 0;
    uint32_t carry_ = 0;
};

} // namespace uharc
