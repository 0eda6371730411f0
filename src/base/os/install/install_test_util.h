// Helpers shared by this folder's tests: a key pair made by OpenSSL (an
// implementation independent of ours) to sign images with, and small file
// helpers.
#pragma once

#include "base/os/install/ospatchsign.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

using Bytes = std::vector<uint8_t>;

class TestKeyPair {
public:
    explicit TestKeyPair(int bits = 2048) {
        m_key = EVP_RSA_gen(unsigned(bits));
        BIGNUM* n = nullptr;
        EVP_PKEY_get_bn_param(m_key, OSSL_PKEY_PARAM_RSA_N, &n);
        m_modulus.resize(size_t(BN_num_bytes(n)));
        BN_bn2bin(n, m_modulus.data());
        BN_free(n);
    }
    ~TestKeyPair() { EVP_PKEY_free(m_key); }
    TestKeyPair(const TestKeyPair&) = delete;
    TestKeyPair& operator=(const TestKeyPair&) = delete;

    const Bytes& Modulus() const { return m_modulus; }
    OsPatchKey Key() const { return {m_modulus.data(), uint32_t(m_modulus.size()), 65537}; }

    // A PKCS #1 v1.5 signature of data with the digest md.
    Bytes Sign(const Bytes& data, const EVP_MD* md = EVP_sha256()) const {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        size_t length = 0;
        EVP_DigestSignInit(ctx, nullptr, md, nullptr, m_key);
        EVP_DigestSign(ctx, nullptr, &length, data.data(), data.size());
        Bytes signature(length);
        EVP_DigestSign(ctx, signature.data(), &length, data.data(), data.size());
        EVP_MD_CTX_free(ctx);
        signature.resize(length);
        return signature;
    }

    // The private operation on a block of the modulus's length, unpadded:
    // a signature whose recovered block is exactly `block`.
    Bytes SignRaw(const Bytes& block) const {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(m_key, nullptr);
        EVP_PKEY_sign_init(ctx);
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING);
        size_t length = m_modulus.size();
        Bytes signature(length);
        EVP_PKEY_sign(ctx, signature.data(), &length, block.data(), block.size());
        EVP_PKEY_CTX_free(ctx);
        signature.resize(length);
        return signature;
    }

private:
    EVP_PKEY* m_key = nullptr;
    Bytes m_modulus;
};

// The key pair of a test program, and another one: made on first use (key
// generation takes a moment).
inline const TestKeyPair& TestKey() {
    static TestKeyPair* key = new TestKeyPair();
    return *key;
}
inline const TestKeyPair& OtherKey() {
    static TestKeyPair* key = new TestKeyPair();
    return *key;
}

// program | magic | length | signature.
inline Bytes WithTrailer(const Bytes& program, const Bytes& signature, uint32_t lengthField) {
    Bytes image = program;
    image.insert(image.end(), OS_PATCH_SIGN_MAGIC, OS_PATCH_SIGN_MAGIC + sizeof(OS_PATCH_SIGN_MAGIC));
    for (int i = 0; i < 4; ++i)
        image.push_back(uint8_t(lengthField >> (8 * i)));
    image.insert(image.end(), signature.begin(), signature.end());
    return image;
}

inline Bytes SignedImage(const Bytes& program, const TestKeyPair& key = TestKey()) {
    Bytes signature = key.Sign(program);
    return WithTrailer(program, signature, uint32_t(signature.size()));
}

inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

inline bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

inline unsigned Mode(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

// A Linux path in the program's form ("/" becomes "\"); test paths are ASCII.
inline std::u16string Wide(const std::string& linuxPath) {
    std::u16string out;
    for (unsigned char c : linuxPath)
        out += c == '/' ? u'\\' : char16_t(c);
    return out;
}

inline std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? char(c) : '?';
    return out;
}
