/*
 * Keeps archive bytes in vectors so that container code can be run without files or real
 * cryptography. MemoryOut appends every write to its public vector. MemoryIn serves its vector two
 * ways: sequentially through Read, which advances pos, and by offset through ReadAt, which leaves
 * pos alone. ToyCrypto derives a ToyCipher from CRC-32 of the salt and then the password. That
 * cipher XORs data with a keystream seeded by key and nonce, and tags with a CRC over key, nonce,
 * associated data and ciphertext.
 */
#pragma once

// In-memory streams and a stand-in cipher for the container tests. The stand-in only has to
// behave like an authenticated cipher (wrong key or changed byte: refused); the real one is
// the system's AES-GCM, exercised by the Wine tests.
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "archiver/Crypto.h"
#include "archiver/Streams.h"

namespace uharctest {

class MemoryOut : public uharc::OutStream {
public:
    bool Write(const void* data, size_t size) override {
        if (size == 0)
            return true;
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return true;
    }
    std::vector<uint8_t> bytes;
};

class MemoryIn : public uharc::InStream, public uharc::RandomInput {
public:
    explicit MemoryIn(std::vector<uint8_t> data) : bytes(std::move(data)) {}
    size_t Read(void* buffer, size_t size) override {
        // Read moves pos by at most the bytes left, so this subtraction cannot wrap; at the end n
        // is 0 and Read returns 0.
        size_t n = std::min(size, bytes.size() - pos);
        if (n == 0)
            return 0;
        std::memcpy(buffer, bytes.data() + pos, n);
        pos += n;
        return n;
    }
    uint64_t Size() const override { return bytes.size(); }
    bool ReadAt(uint64_t offset, void* buffer, size_t size) override {
        // Compares size with the room after offset instead of adding, so a huge size cannot
        // overflow; with 10 bytes, offset 8 and size 3, 3 > 2 refuses, and nothing is copied.
        if (offset > bytes.size() || size > bytes.size() - offset)
            return false;
        std::memcpy(buffer, bytes.data() + offset, size);
        return true;
    }
    std::vector<uint8_t> bytes;
    size_t pos = 0;
};

class ToyCipher : public uharc::Cipher {
public:
    explicit ToyCipher(uint32_t key) : key_(key) {}
    bool Seal(const uint8_t* nonce, const uint8_t* aad, size_t aadSize, const uint8_t* data, size_t size, uint8_t* out,
              uint8_t* tag) override {
        // Encrypts first and then tags the output, so the tag covers ciphertext, as Open expects.
        Stream(nonce, data, size, out);
        MakeTag(nonce, aad, aadSize, out, size, tag);
        return true;
    }
    bool Open(const uint8_t* nonce, const uint8_t* aad, size_t aadSize, const uint8_t* data, size_t size, uint8_t* out,
              const uint8_t* tag) override {
        uint8_t expected[uharc::kTagSize];
        MakeTag(nonce, aad, aadSize, data, size, expected);
        // Checked before Stream runs, so a refused Open leaves out untouched.
        if (std::memcmp(expected, tag, sizeof expected) != 0)
            return false;
        Stream(nonce, data, size, out);
        return true;
    }

private:
    void Stream(const uint8_t* nonce, const uint8_t* in, size_t size, uint8_t* out) const {
        // Depends only on key and nonce, so Open regenerates Seal's stream, and XORing twice gives
        // the input back.
        uint32_t state = key_ ^ static_cast<uint32_t>(crc32(0, nonce, uharc::kNonceSize));
        for (size_t i = 0; i < size; ++i) {
            state = state * 1664525u + 1013904223u;
            out[i] = static_cast<uint8_t>(in[i] ^ (state >> 24));
        }
    }
    void MakeTag(const uint8_t* nonce, const uint8_t* aad, size_t aadSize, const uint8_t* ct, size_t size,
                 uint8_t* tag) const {
        uint32_t c = static_cast<uint32_t>(crc32(key_, nonce, uharc::kNonceSize));
        c = static_cast<uint32_t>(crc32(c, aad, static_cast<uInt>(aadSize)));
        c = static_cast<uint32_t>(crc32(c, ct, static_cast<uInt>(size)));
        for (size_t i = 0; i < uharc::kTagSize; ++i)
            tag[i] = static_cast<uint8_t>((c >> (8 * (i % 4))) + i);
    }
    uint32_t key_;
};

class ToyCrypto : public uharc::CryptoProvider {
public:
    std::unique_ptr<uharc::Cipher> DeriveKey(const std::string& password, const uint8_t* salt, size_t saltSize,
                                             uint32_t) override {
        uint32_t key = static_cast<uint32_t>(crc32(0, salt, static_cast<uInt>(saltSize)));
        key = static_cast<uint32_t>(
            crc32(key, reinterpret_cast<const Bytef*>(password.data()), static_cast<uInt>(password.size())));
        return std::make_unique<ToyCipher>(key);
    }
    bool Random(uint8_t* out, size_t size) override {
        for (size_t i = 0; i < size; ++i) {
            // Starts from the same seed in every ToyCrypto, so salts and nonces repeat from run to
            // run; each byte is the state's top byte.
            counter_ = counter_ * 6364136223846793005ull + 1442695040888963407ull;
            out[i] = static_cast<uint8_t>(counter_ >> 56);
        }
        return true;
    }

private:
    uint64_t counter_ = 12345;
};

} // namespace uharctest
