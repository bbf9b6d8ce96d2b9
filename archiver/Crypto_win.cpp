#include <windows.h>

#include <bcrypt.h>

#include "archiver/WinFiles_win.h"

namespace uharc {

namespace {

bool Succeeded(NTSTATUS status) {
    return status >= 0;
}

class SystemCipher : public Cipher {
public:
    SystemCipher(BCRYPT_ALG_HANDLE algorithm, BCRYPT_KEY_HANDLE key) : algorithm_(algorithm), key_(key) {}
    ~SystemCipher() override {
        BCryptDestroyKey(key_);
        BCryptCloseAlgorithmProvider(algorithm_, 0);
    }
    SystemCipher(const SystemCipher&) = delete;
    SystemCipher& operator=(const SystemCipher&) = delete;

    bool Seal(const uint8_t* nonce, const uint8_t* aad, size_t aadSize, const uint8_t* data, size_t size, uint8_t* out,
              uint8_t* tag) override {
        BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
        Prepare(info, nonce, aad, aadSize, const_cast<uint8_t*>(tag));
        ULONG done = 0;
        return Succeeded(BCryptEncrypt(key_, const_cast<PUCHAR>(data), static_cast<ULONG>(size), &info, nullptr, 0, out,
                                       static_cast<ULONG>(size), &done, 0)) &&
               done == size;
    }

    bool Open(const uint8_t* nonce, const uint8_t* aad, size_t aadSize, const uint8_t* data, size_t size, uint8_t* out,
              const uint8_t* tag) override {
        BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
        Prepare(info, nonce, aad, aadSize, const_cast<uint8_t*>(tag));
        ULONG done = 0;
        return Succeeded(BCryptDecrypt(key_, const_cast<PUCHAR>(data), static_cast<ULONG>(size), &info, nullptr, 0, out,
                                       static_cast<ULONG>(size), &done, 0)) &&
               done == size;
    }

private:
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

    BCRYPT_ALG_HANDLE algorithm_;
    BCRYPT_KEY_HANDLE key_;
};

class SystemCrypto : public CryptoProvider {
public:
    std::unique_ptr<Cipher> DeriveKey(const std::string& password, const uint8_t* salt, size_t saltSize,
                                      uint32_t iterations) override {
        BCRYPT_ALG_HANDLE hmac = nullptr;
        if (!Succeeded(
                BCryptOpenAlgorithmProvider(&hmac, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG)))
            return nullptr;
        UCHAR keyBytes[32];
        NTSTATUS status = BCryptDeriveKeyPBKDF2(hmac, reinterpret_cast<PUCHAR>(const_cast<char*>(password.data())),
                                                static_cast<ULONG>(password.size()), const_cast<PUCHAR>(salt),
                                                static_cast<ULONG>(saltSize), iterations, keyBytes, sizeof keyBytes, 0);
        BCryptCloseAlgorithmProvider(hmac, 0);
        if (!Succeeded(status))
            return nullptr;
        BCRYPT_ALG_HANDLE aes = nullptr;
        BCRYPT_KEY_HANDLE key = nullptr;
        bool ok = Succeeded(BCryptOpenAlgorithmProvider(&aes, BCRYPT_AES_ALGORITHM, nullptr, 0));
        if (ok)
            ok = Succeeded(BCryptSetProperty(aes, BCRYPT_CHAINING_MODE,
                                             reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_GCM)),
                                             sizeof(BCRYPT_CHAIN_MODE_GCM), 0)) &&
                 Succeeded(BCryptGenerateSymmetricKey(aes, &key, nullptr, 0, keyBytes, sizeof keyBytes, 0));
        SecureZeroMemory(keyBytes, sizeof keyBytes);
        if (!ok) {
            if (aes)
                BCryptCloseAlgorithmProvider(aes, 0);
            return nullptr;
        }
        return std::make_unique<SystemCipher>(aes, key);
    }

    bool Random(uint8_t* out, size_t size) override {
        return Succeeded(BCryptGenRandom(nullptr, out, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
    }
};

} // namespace

std::unique_ptr<CryptoProvider> MakeSystemCrypto() {
    return std::make_unique<SystemCrypto>();
}

} // namespace uharc
