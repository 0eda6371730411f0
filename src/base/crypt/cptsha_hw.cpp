// SHA-1 and SHA-256 blocks on the processor's SHA instructions. The
// functions carry their own target attributes, so the rest of the program
// needs no special build flags; they run only after ShaHardwarePresent.
#include "base/crypt/cptsha.h"

#include "core/error/error.h"

#if defined(__x86_64__)

#include <cpuid.h>
#include <immintrin.h>

#define SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

bool ShaHardwarePresent() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    bool sse = (ecx & bit_SSSE3) && (ecx & bit_SSE4_1);
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        return false;
    return sse && (ebx & bit_SHA);
}

namespace {

// One group of four SHA-1 rounds. The schedule word group W[g] (in
// w[g % 4]) is made from the four before it; e carries the fifth chaining
// word into the rounds, and prev is the state before the previous group.
template <int G>
SHA_TARGET inline void Sha1Group(__m128i& abcd, __m128i& e, __m128i& prev, __m128i* w) {
    if constexpr (G >= 4) {
        __m128i x = _mm_sha1msg1_epu32(w[(G - 4) & 3], w[(G - 3) & 3]);
        x = _mm_xor_si128(x, w[(G - 2) & 3]);
        w[G & 3] = _mm_sha1msg2_epu32(x, w[(G - 1) & 3]);
    }
    __m128i input = G == 0 ? _mm_add_epi32(e, w[0]) : _mm_sha1nexte_epu32(prev, w[G & 3]);
    prev = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, input, G / 5);
    if constexpr (G < 19)
        Sha1Group<G + 1>(abcd, e, prev, w);
}

}  // namespace

SHA_TARGET void Sha1BlocksHardware(uint32_t state[5], const uint8_t* data, size_t blocks) {
    const __m128i swap = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e = _mm_set_epi32(int(state[4]), 0, 0, 0);
    for (; blocks; --blocks, data += 64) {
        __m128i abcdSave = abcd;
        __m128i eSave = e;
        __m128i w[4];
        for (int k = 0; k < 4; ++k)
            w[k] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * k)), swap);
        __m128i prev;
        Sha1Group<0>(abcd, e, prev, w);
        e = _mm_sha1nexte_epu32(prev, eSave);
        abcd = _mm_add_epi32(abcd, abcdSave);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = uint32_t(_mm_extract_epi32(e, 3));
}

namespace {

// One group of four SHA-256 rounds over the ABEF / CDGH state halves.
template <int G>
SHA_TARGET inline void Sha256Group(__m128i& abef, __m128i& cdgh, __m128i* w) {
    if constexpr (G >= 4) {
        __m128i x = _mm_sha256msg1_epu32(w[(G - 4) & 3], w[(G - 3) & 3]);
        x = _mm_add_epi32(x, _mm_alignr_epi8(w[(G - 1) & 3], w[(G - 2) & 3], 4));
        w[G & 3] = _mm_sha256msg2_epu32(x, w[(G - 1) & 3]);
    }
    __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g_sha256K + 4 * G));
    __m128i msg = _mm_add_epi32(w[G & 3], k);
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, msg);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(msg, 0x0E));
    if constexpr (G < 15)
        Sha256Group<G + 1>(abef, cdgh, w);
}

}  // namespace

SHA_TARGET void Sha256BlocksHardware(uint32_t state[8], const uint8_t* data, size_t blocks) {
    const __m128i swap = _mm_set_epi64x(0x0C0D0E0F08090A0BLL, 0x0405060700010203LL);
    __m128i abcd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    __m128i efgh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    __m128i cdab = _mm_shuffle_epi32(abcd, 0xB1);
    __m128i hgfe = _mm_shuffle_epi32(efgh, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, hgfe, 8);
    __m128i cdgh = _mm_blend_epi16(hgfe, cdab, 0xF0);
    for (; blocks; --blocks, data += 64) {
        __m128i abefSave = abef;
        __m128i cdghSave = cdgh;
        __m128i w[4];
        for (int k = 0; k < 4; ++k)
            w[k] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * k)), swap);
        Sha256Group<0>(abef, cdgh, w);
        abef = _mm_add_epi32(abef, abefSave);
        cdgh = _mm_add_epi32(cdgh, cdghSave);
    }
    __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#else

bool ShaHardwarePresent() {
    return false;
}

void Sha1BlocksHardware(uint32_t state[5], const uint8_t* data, size_t blocks) {
    Sha1BlocksPortable(state, data, blocks);
}

void Sha256BlocksHardware(uint32_t state[8], const uint8_t* data, size_t blocks) {
    Sha256BlocksPortable(state, data, blocks);
}

#endif
