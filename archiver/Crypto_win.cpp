/*
 * Implements the CryptoProvider interface on Windows CNG (bcrypt). DeriveKey runs PBKDF2 with
 * HMAC-SHA256 over the password bytes to get 32 key bytes, imports them as an AES key in GCM
 * chaining mode, and hands the algorithm and key handles to a SystemCipher. Seal and Open then
 * encrypt or decrypt one whole buffer per call, with a 12-byte nonce, optional additional data and
 * a 16-byte tag. Random draws from the system-preferred generator, and MakeSystemCrypto is the
 * only name outside the anonymous namespace.
 */
#include <windows.h>

#include <bcrypt.h>

#include "archiver/WinFiles_win.h"
#include "base/Scoped_win.h"

namespace uharc {

namespace {

// NTSTATUS values of zero or above, informational ones included, mean success; negative values are
// errors.
bool Succeeded(NTSTATUS status) {
    return status >= 0;
}

// BCryptCloseAlgorithmProvider takes a flags argument besides the handle, so it gets its own
// traits rather than being passed as a one-argument destroy function the way BCryptDestroyKey is
// below.
struct AlgorithmTraits {
    using Type = BCRYPT_ALG_HANDLE;
    static Type Empty() { return nullptr; }
    static bool Valid(Type value) { return value != nullptr; }
    static void Close(Type value) { BCryptCloseAlgorithmProvider(value, 0); }
};
using ScopedAlgorithm = base::Scoped<AlgorithmTraits>;
using ScopedKey = base::Scoped<base::NullEmptyTraits<BCRYPT_KEY_HANDLE, &BCryptDestroyKey>>;

// Owns both handles because the key was generated from this algorithm provider; copying is deleted
// so each handle is released exactly once.
class SystemCipher : public Cipher {
public:
    SystemCipher(ScopedAlgorithm algorithm, ScopedKey key) : algorithm_(std::move(algorithm)), key_(std::move(key)) {}
    SystemCipher(const SystemCipher&) = delete;
    SystemCipher& operator=(const SystemCipher&) = delete;

    // GCM keeps the length, so out takes exactly size bytes. Success needs a non-negative status
    // and all size bytes written; CNG fills the 16-byte tag.
    bool Seal(const uint8_t* nonce, const uint8_t* aad, size_t aadSize, const uint8_t* data, size_t size, uint8_t* out,
              uint8_t* tag) override {
        BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
        Prepare(info, nonce, aad, aadSize, const_cast<uint8_t*>(tag));
        ULONG done = 0;
        return Succeeded(BCryptEncrypt(key_.Get(), const_cast<PUCHAR>(data), static_cast<ULONG>(size), &info, nullptr,
                                       0, out, static_cast<ULONG>(size), &done, 0)) &&
               done == size;
    }

    // BCryptDecrypt checks the computed tag against the given one and fails on a mismatch, so
    // false covers a wrong password as well as altered data, nonce or additional data.
    bool Open(const uint8_t* nonce, const uint8_t* aad, size_t aadSize, const uint8_t* data, size_t size, uint8_t* out,
              const uint8_t* tag) override {
        BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
        Prepare(info, nonce, aad, aadSize, const_cast<uint8_t*>(tag));
        ULONG done = 0;
        return Succeeded(BCryptDecrypt(key_.Get(), const_cast<PUCHAR>(data), static_cast<ULONG>(size), &info, nullptr,
                                       0, out, static_cast<ULONG>(size), &done, 0)) &&
               done == size;
    }

private:
    // The init macro sets the structure's size and version and clears every other field, so it has
    // to run before the fields are filled in. Nonce and tag lengths are fixed here, so callers'
    // buffers must hold 12 and 16 bytes.
    static void Prepare(BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO& info, const uint8_t* nonce, const uint8_t* aad,
                        size_t aadSize, uint8_t* tag) {
        BCRYPT_INIT_AUTH_MODE_INFO(info);
        info.pbNonce = const_cast<PUCHAR>(nonce);
        info.cbNonce = static_cast<ULONG>(kNonceSize);
        info.pbAuthData = const_cast<PUCHAR>(aad);
        info.cbAuthData = static_cast<ULONG>(aadSize);
        info.pbTag = tag;
        info.cbTag = static_cast<ULONG>(kTagSize);
    }

    ScopedAlgorithm algorithm_;
    ScopedKey key_; // after the algorithm: destroyed before it
};

class SystemCrypto : public CryptoProvider {
public:
    std::unique_ptr<Cipher> DeriveKey(const std::string& password, const uint8_t* salt, size_t saltSize,
                                      uint32_t iterations) override {
        ScopedAlgorithm hmac;
        if (!Succeeded(
                BCryptOpenAlgorithmProvider(hmac.Put(), BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG)))
            return nullptr;
        // 32 bytes is an AES-256 key.
        UCHAR keyBytes[32];
        NTSTATUS status =
            BCryptDeriveKeyPBKDF2(hmac.Get(), reinterpret_cast<PUCHAR>(const_cast<char*>(password.data())),
                                  static_cast<ULONG>(password.size()), const_cast<PUCHAR>(salt),
                                  static_cast<ULONG>(saltSize), iterations, keyBytes, sizeof keyBytes, 0);
        // The HMAC provider is needed only for the derivation, so it is closed before the AES work
        // starts.
        hmac.Reset();
        if (!Succeeded(status))
            return nullptr;
        ScopedAlgorithm aes;
        ScopedKey key;
        bool ok = Succeeded(BCryptOpenAlgorithmProvider(aes.Put(), BCRYPT_AES_ALGORITHM, nullptr, 0));
        // The chaining mode must be set on the provider before the key is generated from it.
        // sizeof a wide string literal counts its terminating null, which the property length
        // includes.
        if (ok)
            ok = Succeeded(BCryptSetProperty(aes.Get(), BCRYPT_CHAINING_MODE,
                                             reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_GCM)),
                                             sizeof(BCRYPT_CHAIN_MODE_GCM), 0)) &&
                 Succeeded(BCryptGenerateSymmetricKey(aes.Get(), key.Put(), nullptr, 0, keyBytes, sizeof keyBytes, 0));
        // The raw key bytes are wiped on success and on failure alike; SecureZeroMemory is not
        // removed by the optimizer the way a plain memset could be.
        SecureZeroMemory(keyBytes, sizeof keyBytes);
        if (!ok)
            return nullptr;
        // On any earlier return the scoped handles close whatever was already opened.
        return std::make_unique<SystemCipher>(std::move(aes), std::move(key));
    }

    // A null algorithm handle with BCRYPT_USE_SYSTEM_PREFERRED_RNG uses the system generator
    // without opening a provider.
    bool Random(uint8_t* out, size_t size) override {
        return Succeeded(BCryptGenRandom(nullptr, out, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
    }
};

} // namespace

// Callers see only the CryptoProvider interface.
std::unique_ptr<CryptoProvider> MakeSystemCrypto() {
    return std::make_unique<SystemCrypto>();
}

} // namespace uharc
