#pragma once

// Byte streams the container code works over, so the same reader and writer run on
// Win32 files, memory buffers in tests and synthetic inputs for the big-file tests.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace uharc {

// Sequential source. Read returns the bytes read, 0 at the end; false from Failed() after an error.
class InStream {
public:
    virtual ~InStream() = default;
    virtual size_t Read(void* buffer, size_t size) = 0;
    virtual bool Failed() const { return false; }
};

// Random-access source (an archive being read).
class RandomInput {
public:
    virtual ~RandomInput() = default;
    virtual uint64_t Size() const = 0;
    // Reads exactly size bytes at offset; false when they are not all there.
    virtual bool ReadAt(uint64_t offset, void* buffer, size_t size) = 0;
};

// Sequential sink. Write returns false on failure.
class OutStream {
public:
    virtual ~OutStream() = default;
    virtual bool Write(const void* data, size_t size) = 0;
};

// Little-endian helpers.
inline void PutU8(std::vector<uint8_t>& out, uint8_t v) {
    out.push_back(v);
}
inline void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    for (int i = 0; i < 2; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutU64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline uint64_t GetLE(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Bounds-checked cursor over a byte buffer; any read past the end sets failed.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t Take(int bytes) {
        if (failed_ || size_ - pos_ < static_cast<size_t>(bytes)) {
            failed_ = true;
            return 0;
        }
        uint64_t v = GetLE(data_ + pos_, bytes);
        pos_ += static_cast<size_t>(bytes);
        return v;
    }
    std::string TakeString(size_t n) {
        if (failed_ || size_ - pos_ < n) {
            failed_ = true;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return s;
    }
    bool Failed() const { return failed_; }
    size_t Remaining() const { return size_ - pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool failed_ = false;
};

} // namespace uharc
