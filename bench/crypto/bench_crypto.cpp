// Digests and the stream cipher over 64 MB against OpenSSL, and modular
// exponentiation of key-exchange and RSA sizes against GMP.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "base/crypt/bignum.h"
#include "base/crypt/crypt.h"

#include <benchmark/benchmark.h>
#include <gmp.h>
#include <openssl/evp.h>
#include <openssl/rc4.h>

#include <cstring>
#include <vector>

namespace {

// 64 << 20 is 67,108,864 bytes, which still fits the uint32_t sizes that our digest and cipher
// calls are given.
constexpr size_t STREAM_BYTES = 64 << 20;

// Built once, on the first call, and then shared by the digest and RC4 runs, so filling it stays
// outside the timed loops as long as callers fetch it before they start.
const std::vector<uint8_t>& Input() {
    static std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d(STREAM_BYTES);
        uint32_t x = 12345;
        for (uint8_t& b : d) {
            x = x * 1103515245 + 12345;
            // The top byte is kept because the low bits of a generator modulo 2^32 repeat after
            // very short periods.
            b = uint8_t(x >> 24);
        }
        return d;
    }();
    return data;
}

enum Side { OURS, PEER };

void Digest(benchmark::State& state, Side side, uint32_t algorithm) {
    const std::vector<uint8_t>& in = Input();
    uint8_t digest[32];
    // Anything other than SHA-1 selects SHA-256 for the peer, so a third algorithm would need its
    // own case here and perhaps a digest buffer larger than 32 bytes.
    const EVP_MD* md = algorithm == CRYPT_ALGORITHM_SHA1 ? EVP_sha1() : EVP_sha256();
    for (auto _ : state) {
        if (side == OURS) {
            CryptHashBuffer(algorithm, digest, uint32_t(in.size()), in.data());
        } else {
            unsigned int len = 0;
            EVP_Digest(in.data(), in.size(), digest, &len, md, nullptr);
        }
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void Sha1(benchmark::State& state, Side side) {
    Digest(state, side, CRYPT_ALGORITHM_SHA1);
}

void Sha256(benchmark::State& state, Side side) {
    Digest(state, side, CRYPT_ALGORITHM_SHA256);
}

void Rc4(benchmark::State& state, Side side) {
    const std::vector<uint8_t>& in = Input();
    std::vector<uint8_t> out(in.size());
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    CryptKey ours;
    // Both keys are scheduled before the loop whichever side runs, so key setup is not timed.
    // OpenSSL's RC4 state moves on with each call, so its later passes continue the keystream
    // instead of restarting it.
    CryptKeyInit(&ours, CRYPT_ALGORITHM_RC4, sizeof(key), key);
    RC4_KEY peer;
    RC4_set_key(&peer, sizeof(key), key);
    for (auto _ : state) {
        if (side == OURS)
            CryptKeyProcess(&ours, uint32_t(in.size()), in.data(), out.data());
        else
            RC4(&peer, in.size(), in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        // Exposing the pointer and then clobbering memory makes the compiler treat the output
        // bytes as read, so it can't drop the writes.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

// A full-size base, exponent and odd modulus of `bits` bits, the same for
// both sides.
struct Operands {
    std::vector<uint8_t> base, exponent, modulus;
};

// Seeded from the size alone, so two runs with the same `bits` get equal numbers. `bits` must be a
// positive multiple of 8: 512 gives 64 bytes, and zero would leave no last byte to set.
Operands MakeOperands(int bits) {
    Operands o;
    uint32_t x = uint32_t(bits) * 2654435761u;
    auto fill = [&x, bits](std::vector<uint8_t>& v) {
        v.resize(size_t(bits) / 8);
        for (uint8_t& b : v) {
            x = x * 1664525 + 1013904223;
            b = uint8_t(x >> 24);
        }
        // Bytes run from least to most significant, so setting the last one's top bit gives the
        // number its full length.
        v.back() |= 0x80;
    };
    fill(o.base);
    fill(o.exponent);
    fill(o.modulus);
    o.modulus[0] |= 1;
    // The modulus keeps its top bit and the base loses it, so the base is always below the modulus
    // and needs no first reduction.
    o.base.back() &= 0x7F;
    return o;
}

void ModExp(benchmark::State& state, Side side, int bits) {
    Operands o = MakeOperands(bits);
    if (side == OURS) {
        Bignum base, exponent, modulus, result;
        base.SetBytes(uint32_t(o.base.size()), o.base.data());
        exponent.SetBytes(uint32_t(o.exponent.size()), o.exponent.data());
        modulus.SetBytes(uint32_t(o.modulus.size()), o.modulus.data());
        for (auto _ : state) {
            BignumModExp(&result, base, exponent, modulus);
            benchmark::DoNotOptimize(result.Data());
        }
    } else {
        mpz_t base, exponent, modulus, result;
        mpz_inits(base, exponent, modulus, result, nullptr);
        // Order -1 with one-byte words reads the least significant byte first, as MakeOperands
        // laid them out.
        mpz_import(base, o.base.size(), -1, 1, 0, 0, o.base.data());
        mpz_import(exponent, o.exponent.size(), -1, 1, 0, 0, o.exponent.data());
        mpz_import(modulus, o.modulus.size(), -1, 1, 0, 0, o.modulus.data());
        for (auto _ : state) {
            mpz_powm(result, base, exponent, modulus);
            benchmark::DoNotOptimize(result);
        }
        mpz_clears(base, exponent, modulus, result, nullptr);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

BENCHMARK_CAPTURE(Sha1, ours, OURS)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sha1, peer, PEER)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sha256, ours, OURS)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sha256, peer, PEER)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Rc4, ours, OURS)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Rc4, peer, PEER)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ModExp, ours/512, OURS, 512)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ModExp, peer/512, PEER, 512)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ModExp, ours/1024, OURS, 1024)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ModExp, peer/1024, PEER, 1024)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ModExp, ours/2048, OURS, 2048)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ModExp, peer/2048, PEER, 2048)->Unit(benchmark::kMicrosecond);
