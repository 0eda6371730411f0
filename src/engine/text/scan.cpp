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
        if (uint32_t mask = uint32_t(_mm_movemask_epi8(below)))
            return p + __builtin_ctz(mask) / 2;
    }
#endif
    while (p < end && *p >= limit)
        ++p;
    return p;
}
