#pragma once

// The encryption the container needs, behind an interface: the Windows build uses the
// system's AES-256-GCM, PBKDF2-SHA256 and random generator (Crypto_win.cpp).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace uharc {

constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr size_t kSaltSize = 16;
constexpr uint32_t kKdfIterations = 200000;
// A hostile header must not make opening take hours.
constexpr uint32_t kMaxKdfIterations = 2000000;

// An AES-256-GCM key.
class Cipher {
public:
    virtual ~Cipher() = default;
    // Encrypts size bytes of data into out (same size) and writes the tag.
    virtual bool Seal(const uint8_t* nonce, const uint8_t* aad, size_t aadSize, const uint8_t* data, size_t size,
                      uint8_t* out, uint8_t* tag) = 0;
    // Decrypts and authenticates; false when the tag does not match.
    virtual bool Open(const uint8_t* nonce, const uint8_t* aad, size_t aadSize, const uint8_t* data, size_t size,
                      uint8_t* out, const uint8_t* tag) = 0;
};

class CryptoProvider {
public:
    virtual ~CryptoProvider() = default;
    // Derives the key from the password (UTF-8) with PBKDF2-SHA256; nullptr on failure.
    virtual std::unique_ptr<Cipher> DeriveKey(const std::string& password, const uint8_t* salt, size_t saltSize,
                                              uint32_t iterations) = 0;
    virtual bool Random(uint8_t* out, size_t size) = 0;
};

} // namespace uharc
