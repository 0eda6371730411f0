// Finding the first unit below a limit, or equal to one of two units, in a
// run of text, eight units at a time where the processor allows. Inline: the
// runs are short and many, and the constants stay in registers for the loop.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The first unit of [p, end) below limit (at least 1) or equal to a or b, or
// end when there is none.
inline const char16_t* TextFindBelowOr(const char16_t* p, const char16_t* end, char16_t limit, char16_t a,
                                       char16_t b) {
#if defined(__SSE2__)
    if (end - p >= 8) {
        // x < limit, unsigned, as a saturating x - (limit - 1) that comes out 0.
        const __m128i zero = _mm_setzero_si128();
        const __m128i floor = _mm_set1_epi16(short(limit - 1));
        const __m128i first = _mm_set1_epi16(short(a));
        const __m128i second = _mm_set1_epi16(short(b));
        auto stops = [&](const char16_t* at) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            __m128i stop = _mm_or_si128(_mm_cmpeq_epi16(_mm_subs_epu16(v, floor), zero),
                                        _mm_or_si128(_mm_cmpeq_epi16(v, first), _mm_cmpeq_epi16(v, second)));
            return uint32_t(_mm_movemask_epi8(stop));
        };
        for (; end - p >= 8; p += 8)
            if (uint32_t mask = stops(p))
                return p + __builtin_ctz(mask) / 2;
        if (p == end)
            return end;
        // The last few units as the last eight, whose first ones have passed.
        const char16_t* last = end - 8;
        uint32_t mask = stops(last);
        return mask ? last + __builtin_ctz(mask) / 2 : end;
    }
#endif
    while (p < end && *p >= limit && *p != a && *p != b)
        ++p;
    return p;
}

// The first unit of [p, end) below limit (at least 1), or end when there is
// none.
inline const char16_t* TextFindBelow(const char16_t* p, const char16_t* end, char16_t limit) {
    // A 0 is below every limit already.
    return TextFindBelowOr(p, end, limit, 0, 0);
}

// Copies n units between runs that must not overlap. Runs of up to eight
// units, the most common between tags and placeholders, go as two fixed-size
// moves that may overlap each other, without the call a library copy costs.
inline void TextCopyUnits(char16_t* out, const char16_t* in, size_t n) {
    auto pair = [&](auto word) {
        const size_t units = sizeof word / sizeof(char16_t);
        decltype(word) head, tail;
        std::memcpy(&head, in, sizeof head);
        std::memcpy(&tail, in + n - units, sizeof tail);
        std::memcpy(out, &head, sizeof head);
        std::memcpy(out + n - units, &tail, sizeof tail);
    };
    if (n > 8)
        std::memcpy(out, in, n * sizeof(char16_t));
    else if (n >= 4)
        pair(uint64_t());
    else if (n >= 2)
        pair(uint32_t());
    else if (n)
        *out = *in;
}
