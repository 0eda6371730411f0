/*
 * Computes SHA-1 and SHA-256 incrementally. Init sets the chaining words, Update may follow any
 * number of times, and Final pads the message and writes the digest; another message needs Init
 * again. Update passes whole 64-byte blocks straight from the caller's memory to the block
 * functions and keeps only an incomplete tail in the context. One shared flag decides for both
 * algorithms whether blocks go to the portable code here or to the processor's SHA instructions,
 * and both must give the same state.
 */
#include "base/crypt/cptsha.h"

#include "core/error/error.h"

#include <atomic>
#include <bit>
#include <cstring>

namespace {

// Reads byte by byte, so p needs no alignment and the machine's byte order does not matter. The
// casts come before the shifts because a byte would otherwise promote to signed int.
inline uint32_t LoadBe32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline void StoreBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

inline uint32_t Rol(uint32_t v, int n) {
    return std::rotl(v, n);
}

inline uint32_t Ror(uint32_t v, int n) {
    return std::rotr(v, n);
}

// Chosen once; a test may force the portable path.
std::atomic<int> s_useHardware{-1};

// A negative flag means not yet checked. Threads may make the first check at the same time and
// reach the same answer; no other data depends on the flag, so relaxed order is enough.
bool UseHardware() {
    int use = s_useHardware.load(std::memory_order_relaxed);
    if (use < 0) {
        use = ShaHardwarePresent() ? 1 : 0;
        s_useHardware.store(use, std::memory_order_relaxed);
    }
    return use != 0;
}

void Sha1Blocks(uint32_t state[5], const uint8_t* data, size_t blocks) {
    if (UseHardware())
        Sha1BlocksHardware(state, data, blocks);
    else
        Sha1BlocksPortable(state, data, blocks);
}

void Sha256Blocks(uint32_t state[8], const uint8_t* data, size_t blocks) {
    if (UseHardware())
        Sha256BlocksHardware(state, data, blocks);
    else
        Sha256BlocksPortable(state, data, blocks);
}

constexpr uint32_t SHA1_INIT[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

constexpr uint32_t SHA256_INIT[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                     0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};

}  // namespace

// The extern declaration in cptsha.h gives this const array external linkage. The hardware blocks
// load it four words at a time, so the order matters there too.
const uint32_t g_sha256K[64] = {
    0x428A2F98, 0x71374491, 0xB5C0FBCF, 0xE9B5DBA5, 0x3956C25B, 0x59F111F1, 0x923F82A4, 0xAB1C5ED5,
    0xD807AA98, 0x12835B01, 0x243185BE, 0x550C7DC3, 0x72BE5D74, 0x80DEB1FE, 0x9BDC06A7, 0xC19BF174,
    0xE49B69C1, 0xEFBE4786, 0x0FC19DC6, 0x240CA1CC, 0x2DE92C6F, 0x4A7484AA, 0x5CB0A9DC, 0x76F988DA,
    0x983E5152, 0xA831C66D, 0xB00327C8, 0xBF597FC7, 0xC6E00BF3, 0xD5A79147, 0x06CA6351, 0x14292967,
    0x27B70A85, 0x2E1B2138, 0x4D2C6DFC, 0x53380D13, 0x650A7354, 0x766A0ABB, 0x81C2C92E, 0x92722C85,
    0xA2BFE8A1, 0xA81A664B, 0xC24B8B70, 0xC76C51A3, 0xD192E819, 0xD6990624, 0xF40E3585, 0x106AA070,
    0x19A4C116, 0x1E376C08, 0x2748774C, 0x34B0BCB5, 0x391C0CB3, 0x4ED8AA4A, 0x5B9CCA4F, 0x682E6FF3,
    0x748F82EE, 0x78A5636F, 0x84C87814, 0x8CC70208, 0x90BEFFFA, 0xA4506CEB, 0xBEF9A3F7, 0xC67178F2};

// Replaces the cached choice for later block calls of both algorithms. Asking for hardware on a
// processor without it still selects the portable path.
void ShaUseHardware(bool use) {
    s_useHardware.store(use && ShaHardwarePresent() ? 1 : 0, std::memory_order_relaxed);
}

// Updates state in place, one 64-byte block at a time; the words are in machine order, and data
// needs no alignment.
void Sha1BlocksPortable(uint32_t state[5], const uint8_t* data, size_t blocks) {
    for (; blocks; --blocks, data += 64) {
        uint32_t w[16];
        for (int t = 0; t < 16; ++t)
            w[t] = LoadBe32(data + 4 * t);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        // The message schedule runs in a ring of 16 words.
#define SHA1_W(t) (w[(t) & 15] = Rol(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t) & 15], 1))
// wt must appear only once in the body, because SHA1_W writes to the ring each time it is
// evaluated. tmp is complete before any of a to e changes, so f sees the old values.
#define SHA1_STEP(f, k, wt)                              \
    do {                                                 \
        uint32_t tmp = Rol(a, 5) + (f) + e + (k) + (wt); \
        e = d;                                           \
        d = c;                                           \
        c = Rol(b, 30);                                  \
        b = a;                                           \
        a = tmp;                                         \
    } while (0)
        for (int t = 0; t < 16; ++t)
            SHA1_STEP((b & c) | (~b & d), 0x5A827999, w[t]);
        // From step 16 on, words come from the ring. Step 16 combines slots 13, 8, 2 and 0 and
        // overwrites slot 0, which no later step needs in its old form, so the steps must run in
        // order.
        for (int t = 16; t < 20; ++t)
            SHA1_STEP((b & c) | (~b & d), 0x5A827999, SHA1_W(t));
        for (int t = 20; t < 40; ++t)
            SHA1_STEP(b ^ c ^ d, 0x6ED9EBA1, SHA1_W(t));
        for (int t = 40; t < 60; ++t)
            SHA1_STEP((b & c) | (b & d) | (c & d), 0x8F1BBCDC, SHA1_W(t));
        for (int t = 60; t < 80; ++t)
            SHA1_STEP(b ^ c ^ d, 0xCA62C1D6, SHA1_W(t));
#undef SHA1_STEP
#undef SHA1_W
        // Adding the result to the old state chains this block to those before it.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

void Sha256BlocksPortable(uint32_t state[8], const uint8_t* data, size_t blocks) {
    for (; blocks; --blocks, data += 64) {
        uint32_t w[64];
        for (int t = 0; t < 16; ++t)
            w[t] = LoadBe32(data + 4 * t);
        // Here the whole schedule is laid out instead of a ring: w[16] comes from w[0], w[1], w[9]
        // and w[14].
        for (int t = 16; t < 64; ++t) {
            uint32_t s0 = Ror(w[t - 15], 7) ^ Ror(w[t - 15], 18) ^ (w[t - 15] >> 3);
            uint32_t s1 = Ror(w[t - 2], 17) ^ Ror(w[t - 2], 19) ^ (w[t - 2] >> 10);
            w[t] = w[t - 16] + s0 + w[t - 7] + s1;
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int t = 0; t < 64; ++t) {
            uint32_t s1 = Ror(e, 6) ^ Ror(e, 11) ^ Ror(e, 25);
            uint32_t ch = (e & f) ^ (~e & g);
            uint32_t t1 = h + s1 + ch + g_sha256K[t] + w[t];
            uint32_t s0 = Ror(a, 2) ^ Ror(a, 13) ^ Ror(a, 22);
            uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
            // The eight variables move down one place per step; only e and a receive newly
            // computed values. The assignments must run from h to a, or a value would be
            // overwritten before it is passed on.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + s0 + maj;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

// Writes the 20 bytes of starting state into digest, which the caller must leave alone and pass
// again until ShaFinal. data needs no clearing, since a zero count marks it empty.
void ShaInit(ShsInfo* shsInfo, void* digest) {
    ASSERT(shsInfo);
    ASSERT(digest);
    shsInfo->countLo = 0;
    shsInfo->countHi = 0;
    std::memcpy(digest, SHA1_INIT, sizeof(SHA1_INIT));
}

void ShaUpdate(ShsInfo* shsInfo, void* digest, const void* buffer, uint32_t bytes) {
    ASSERT(shsInfo);
    ASSERT(digest);
    ASSERT(buffer || !bytes);
    if (!bytes)
        return;
    auto* src = static_cast<const uint8_t*>(buffer);
    // The bytes waiting in data follow from the bit count: after 70 bytes countLo is 560, and 560
    // / 8 modulo 64 is 6. This must be read before the count grows.
    uint32_t fill = (shsInfo->countLo >> 3) & 63;
    // Both halves are joined so that the carry reaches countHi, and bytes is widened first because
    // bytes * 8 can exceed 32 bits.
    uint64_t bits = (uint64_t(shsInfo->countHi) << 32 | shsInfo->countLo) + uint64_t(bytes) * 8;
    shsInfo->countLo = uint32_t(bits);
    shsInfo->countHi = uint32_t(bits >> 32);

    // The chaining words sit in the caller's buffer, which need not be
    // aligned for words.
    uint32_t state[5];
    std::memcpy(state, digest, sizeof(state));
    if (fill) {
        // Tops up the waiting block first. With 6 bytes waiting and 100 arriving, 58 complete the
        // block and the other 42 wait in turn.
        uint32_t take = 64 - fill < bytes ? 64 - fill : bytes;
        std::memcpy(shsInfo->data + fill, src, take);
        src += take;
        bytes -= take;
        if (fill + take < 64) {
            std::memcpy(digest, state, sizeof(state));
            return;
        }
        Sha1Blocks(state, shsInfo->data, 1);
    }
    // With nothing waiting, 150 bytes give two blocks hashed in place, src moves on by 128 and 22
    // bytes are left.
    if (bytes >= 64) {
        Sha1Blocks(state, src, bytes / 64);
        src += bytes & ~63u;
        bytes &= 63;
    }
    std::memcpy(shsInfo->data, src, bytes);
    std::memcpy(digest, state, sizeof(state));
}

void ShaFinal(ShsInfo* shsInfo, void* digest) {
    ASSERT(shsInfo);
    ASSERT(digest);
    uint32_t state[5];
    std::memcpy(state, digest, sizeof(state));
    uint32_t fill = (shsInfo->countLo >> 3) & 63;
    uint8_t* block = shsInfo->data;
    // There is always room for this byte, as ShaUpdate never leaves a full block waiting.
    block[fill++] = 0x80;
    // The last 8 bytes of a block hold the message length. A 55-byte tail just fits, with fill at
    // 56; a 56-byte tail makes it 57, so the length goes into an extra block.
    if (fill > 56) {
        std::memset(block + fill, 0, 64 - fill);
        Sha1Blocks(state, block, 1);
        fill = 0;
    }
    std::memset(block + fill, 0, 56 - fill);
    // Padding does not pass through ShaUpdate, so the count is still that of the message alone.
    StoreBe32(block + 56, shsInfo->countHi);
    StoreBe32(block + 60, shsInfo->countLo);
    Sha1Blocks(state, block, 1);
    auto* out = static_cast<uint8_t*>(digest);
    for (int k = 0; k < 5; ++k)
        StoreBe32(out + 4 * k, state[k]);
    std::memset(shsInfo, 0, sizeof(*shsInfo));
}

void Sha256Init(Sha256Info* info) {
    ASSERT(info);
    info->bitCount = 0;
    info->fill = 0;
    std::memcpy(info->state, SHA256_INIT, sizeof(SHA256_INIT));
}

// Unlike SHA-1, the chaining words and the fill are kept in the context, so no digest buffer is
// involved until Sha256Final.
void Sha256Update(Sha256Info* info, const void* buffer, uint32_t bytes) {
    ASSERT(info);
    ASSERT(buffer || !bytes);
    if (!bytes)
        return;
    auto* src = static_cast<const uint8_t*>(buffer);
    info->bitCount += uint64_t(bytes) * 8;
    if (info->fill) {
        uint32_t take = 64 - info->fill < bytes ? 64 - info->fill : bytes;
        std::memcpy(info->block + info->fill, src, take);
        info->fill += take;
        src += take;
        bytes -= take;
        if (info->fill < 64)
            return;
        Sha256Blocks(info->state, info->block, 1);
        // The block has been consumed; the tail copied below must start at its beginning.
        info->fill = 0;
    }
    if (bytes >= 64) {
        Sha256Blocks(info->state, src, bytes / 64);
        src += bytes & ~63u;
        bytes &= 63;
    }
    std::memcpy(info->block, src, bytes);
    info->fill = bytes;
}

void Sha256Final(Sha256Info* info, void* digest) {
    ASSERT(info);
    ASSERT(digest);
    uint8_t* block = info->block;
    uint32_t fill = info->fill;
    block[fill++] = 0x80;
    // Same padding rule as in ShaFinal: the length needs bytes 56 to 63 free, otherwise one more
    // block is hashed.
    if (fill > 56) {
        std::memset(block + fill, 0, 64 - fill);
        Sha256Blocks(info->state, block, 1);
        fill = 0;
    }
    std::memset(block + fill, 0, 56 - fill);
    StoreBe32(block + 56, uint32_t(info->bitCount >> 32));
    StoreBe32(block + 60, uint32_t(info->bitCount));
    Sha256Blocks(info->state, block, 1);
    auto* out = static_cast<uint8_t*>(digest);
    // Writes 32 bytes, each word high byte first; digest needs no alignment.
    for (int k = 0; k < 8; ++k)
        StoreBe32(out + 4 * k, info->state[k]);
    std::memset(info, 0, sizeof(*info));
}
