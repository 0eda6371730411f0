/*
 * Searches a run of units for the first one below a limit, or also equal to one of two given
 * units. With SSE2 it tests blocks of eight while that many remain, then finishes unit by unit, so
 * nothing at or past end is read. When nothing matches, the result is end.
 */
#include "engine/text/scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const char16_t* TextFindBelow(const char16_t* p, const char16_t* end, char16_t limit) {
#if defined(__SSE2__)
    // x < limit, unsigned, as a saturating x - (limit - 1) that comes out 0.
    const __m128i zero = _mm_setzero_si128();
    const __m128i floor = _mm_set1_epi16(short(limit - 1));
    for (; end - p >= 8; p += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i below = _mm_cmpeq_epi16(_mm_subs_epu16(v, floor), zero);
        // The mask has two bits per unit, hence the halving: a first match at unit 3 sets bits 6
        // and 7, and 6 / 2 gives 3.
        if (uint32_t mask = uint32_t(_mm_movemask_epi8(below)))
            return p + __builtin_ctz(mask) / 2;
    }
#endif
    while (p < end && *p >= limit)
        ++p;
    return p;
}

const char16_t* TextFindBelowOr(const char16_t* p, const char16_t* end, char16_t limit, char16_t a, char16_t b) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i floor = _mm_set1_epi16(short(limit - 1));
    const __m128i first = _mm_set1_epi16(short(a));
    const __m128i second = _mm_set1_epi16(short(b));
    for (; end - p >= 8; p += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i stop = _mm_or_si128(_mm_cmpeq_epi16(_mm_subs_epu16(v, floor), zero),
                                    _mm_or_si128(_mm_cmpeq_epi16(v, first), _mm_cmpeq_epi16(v, second)));
        if (uint32_t mask = uint32_t(_mm_movemask_epi8(stop)))
            return p + __builtin_ctz(mask) / 2;
    }
#endif
    while (p < end && *p >= limit && *p != a && *p != b)
        ++p;
    return p;
}
