#include "base/rtl/math/crc.h"

#include "core/error/error.h"
#include "base/rtl/math/crc_internal.h"
#include "core/endian/endian.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t CRC_POLY = 0xEDB88320;

// TABLES[0] is the byte-at-a-time table; TABLES[k][i] is the register that
// byte i leaves when k zero bytes follow it, so eight lookups cover eight
// bytes at once.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CrcTables MakeTables() {
    CrcTables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i;
        for (int bit = 0; bit < 8; ++bit)
            r = (r >> 1) ^ (CRC_POLY & (0u - (r & 1)));
        t[0][i] = r;
    }
    for (size_t k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr CrcTables TABLES = MakeTables();

static_assert(TABLES[0][1] == 0x77073096, "the standard table");

}  // namespace

uint32_t CrcUpdateTables(uint32_t reg, const uint8_t* data, size_t bytes) {
    const uint8_t* p = data;
    while (bytes >= 8) {
        uint64_t w = EndianLoad64(p) ^ reg;
        reg = TABLES[7][w & 0xFF] ^ TABLES[6][(w >> 8) & 0xFF] ^ TABLES[5][(w >> 16) & 0xFF] ^
              TABLES[4][(w >> 24) & 0xFF] ^ TABLES[3][(w >> 32) & 0xFF] ^
              TABLES[2][(w >> 40) & 0xFF] ^ TABLES[1][(w >> 48) & 0xFF] ^ TABLES[0][w >> 56];
        p += 8;
        bytes -= 8;
    }
    while (bytes--)
        reg = TABLES[0][(reg ^ *p++) & 0xFF] ^ (reg >> 8);
    return reg;
}

#if defined(__x86_64__)

bool CrcCarrylessAvailable() { return __builtin_cpu_supports("pclmul"); }

namespace {

// x (128 bits of remainder) moved forward past the distance its constants
// stand for, and added to the data found there. In this bit order the low
// half of x is the earlier one, so it travels 64 bits further.
__attribute__((target("pclmul"))) inline __m128i Fold(__m128i x, __m128i k, __m128i data) {
    __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), data);
}

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The last 128-bit remainder and whatever follows it, under 64 bytes: the
// remainder's 16 bytes have the same register as everything read before
// them, so the tables finish them together with the tail.
__attribute__((target("pclmul"))) uint32_t FinishFrom128(__m128i x, const uint8_t* p, size_t bytes) {
    const __m128i fold128 = _mm_set_epi64x(0x0CCAA009E, 0x1751997D0);
    while (bytes >= 16) {
        x = Fold(x, fold128, Load(p));
        p += 16;
        bytes -= 16;
    }
    uint8_t rest[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), x);
    return CrcUpdateTables(CrcUpdateTables(0, rest, sizeof(rest)), p, bytes);
}

#define CRC_WIDE_TARGET __attribute__((target("avx512f,avx512vl,vpclmulqdq,pclmul")))

// Four 128-bit folds at once, one per lane of a 512-bit register.
CRC_WIDE_TARGET inline __m512i Fold4(__m512i x, __m512i k, __m512i data) {
    __m512i lo = _mm512_clmulepi64_epi128(x, k, 0x00);
    __m512i hi = _mm512_clmulepi64_epi128(x, k, 0x11);
    return _mm512_ternarylogic_epi64(lo, hi, data, 0x96);   // lo ^ hi ^ data
}

CRC_WIDE_TARGET inline __m512i Load4(const uint8_t* p) { return _mm512_loadu_si512(p); }

CRC_WIDE_TARGET inline __m512i Broadcast(uint64_t hi, uint64_t lo) {
    return _mm512_set_epi64(int64_t(hi), int64_t(lo), int64_t(hi), int64_t(lo), int64_t(hi), int64_t(lo),
                            int64_t(hi), int64_t(lo));
}

}  // namespace

// Four 128-bit remainders advance 512 bits per step; at the end they are
// folded into one. The constants are x^n mod P for the fold distances
// (n = 512 +- 32 and 128 +- 32), reflected to this CRC's bit order.
__attribute__((target("pclmul"))) uint32_t CrcUpdateCarryless(uint32_t reg, const uint8_t* data,
                                                               size_t bytes) {
    if (bytes < 64)
        return CrcUpdateTables(reg, data, bytes);
    const __m128i fold512 = _mm_set_epi64x(0x1C6E41596, 0x154442BD4);
    const __m128i fold128 = _mm_set_epi64x(0x0CCAA009E, 0x1751997D0);

    const uint8_t* p = data;
    __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(int32_t(reg)));
    __m128i x1 = Load(p + 16);
    __m128i x2 = Load(p + 32);
    __m128i x3 = Load(p + 48);
    p += 64;
    bytes -= 64;
    while (bytes >= 64) {
        x0 = Fold(x0, fold512, Load(p));
        x1 = Fold(x1, fold512, Load(p + 16));
        x2 = Fold(x2, fold512, Load(p + 32));
        x3 = Fold(x3, fold512, Load(p + 48));
        p += 64;
        bytes -= 64;
    }
    __m128i x = Fold(x0, fold128, x1);
    x = Fold(x, fold128, x2);
    x = Fold(x, fold128, x3);
    return FinishFrom128(x, p, bytes);
}

bool CrcWideAvailable() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("pclmul");
}

// The same folding four times wider: sixteen 128-bit remainders in four
// 512-bit registers advance 2048 bits per step, which keeps the multipliers
// busy while each fold waits for the one before it. They are folded down to
// one register (512 bits apart), then its four lanes to one remainder (384,
// 256 and 128 bits apart).
CRC_WIDE_TARGET uint32_t CrcUpdateWide(uint32_t reg, const uint8_t* data, size_t bytes) {
    if (bytes < 256)
        return CrcUpdateCarryless(reg, data, bytes);
    const __m512i fold2048 = Broadcast(0x1322D1430, 0x11542778A);
    const __m512i fold512 = Broadcast(0x1C6E41596, 0x154442BD4);

    const uint8_t* p = data;
    __m512i x0 = _mm512_xor_si512(Load4(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(int32_t(reg))));
    __m512i x1 = Load4(p + 64);
    __m512i x2 = Load4(p + 128);
    __m512i x3 = Load4(p + 192);
    p += 256;
    bytes -= 256;
    while (bytes >= 256) {
        x0 = Fold4(x0, fold2048, Load4(p));
        x1 = Fold4(x1, fold2048, Load4(p + 64));
        x2 = Fold4(x2, fold2048, Load4(p + 128));
        x3 = Fold4(x3, fold2048, Load4(p + 192));
        p += 256;
        bytes -= 256;
    }
    __m512i x = Fold4(x0, fold512, x1);
    x = Fold4(x, fold512, x2);
    x = Fold4(x, fold512, x3);
    while (bytes >= 64) {
        x = Fold4(x, fold512, Load4(p));
        p += 64;
        bytes -= 64;
    }
    // Lane 0 is the earliest: each lane moves forward to the last one.
    const __m512i toLast = _mm512_set_epi64(0, 0, 0x0CCAA009E, 0x1751997D0, 0x15A546366, 0xF1DA05AA,
                                            0x174359406, 0x3DB1ECDC);
    __m512i lo = _mm512_clmulepi64_epi128(x, toLast, 0x00);
    __m512i hi = _mm512_clmulepi64_epi128(x, toLast, 0x11);
    // The last lane's constants are zero: it stays as it is, added in.
    __m512i folded = _mm512_xor_si512(lo, hi);
    __m512i moved = _mm512_mask_xor_epi64(folded, 0xC0, folded, x);
    __m128i lanes[4];
    _mm512_storeu_si512(lanes, moved);
    __m128i sum = _mm_xor_si128(_mm_xor_si128(lanes[0], lanes[1]), _mm_xor_si128(lanes[2], lanes[3]));
    return FinishFrom128(sum, p, bytes);
}

#else

bool CrcCarrylessAvailable() { return false; }

uint32_t CrcUpdateCarryless(uint32_t reg, const uint8_t* data, size_t bytes) {
    return CrcUpdateTables(reg, data, bytes);
}

bool CrcWideAvailable() { return false; }

uint32_t CrcUpdateWide(uint32_t reg, const uint8_t* data, size_t bytes) {
    return CrcUpdateTables(reg, data, bytes);
}

#endif

uint32_t CrcCompute(uint32_t crc, const void* data, size_t bytes) {
    ASSERT(data || !bytes);
    static const bool s_carryless = CrcCarrylessAvailable();
    static const bool s_wide = CrcWideAvailable();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t reg = ~crc;
    // Below a few blocks the folding set-up costs more than it saves.
    if (s_wide && bytes >= 512)
        reg = CrcUpdateWide(reg, p, bytes);
    else if (s_carryless && bytes >= 128)
        reg = CrcUpdateCarryless(reg, p, bytes);
    else
        reg = CrcUpdateTables(reg, p, bytes);
    return ~reg;
}
