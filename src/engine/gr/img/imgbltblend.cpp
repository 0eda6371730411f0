// The blending blitters of the uncompressed formats (GR_BLT_BLEND): the
// source laid over the destination with a four-bit source alpha and the
// alpha tables, two table reads and an addition per channel.
#include "engine/gr/img/imgalpha.h"
#include "engine/gr/img/imgpixel.h"
#include "engine/gr/img/imgreg.h"

#include <algorithm>

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif


using namespace IImg;

namespace {

// The blend of one "ARGB 8888" pixel s over d: each colour channel
// g_alphaBlendTable[a][s] + g_alphaBlendTable[15 - a][d], alpha the larger
// of the two. The table entries are computed rather than read, without
// branches, so that the loops vectorise: for a below 8 an entry is
// (v * a + 8) / 15, and the upper rows are the value less the lower row
// (the tests compare every entry with the tables).
inline uint32_t Div15(uint32_t y) { return (y * 2185) >> 15; }   // exact below 4700
inline uint32_t BlendChannel(uint32_t p, uint32_t r, uint32_t w) { return p + Div15(r * w + 8) - Div15(p * w + 8); }

inline uint32_t Blend(uint32_t s, uint32_t d) {
    const uint32_t as = A(s), ad = A(d);
    const uint32_t alpha = as > ad ? as : ad;
    const uint32_t a = ImgAlphaQuantize(as);
    // With w the smaller of a and 15 - a, the result is the pixel of the
    // larger weight p moved towards the other r by w fifteenths.
    const bool low = a < 8;
    const uint32_t w = low ? a : 15 - a;
    const uint32_t p = low ? d : s;
    const uint32_t r = low ? s : d;
    return Argb(alpha, BlendChannel(R(p), R(r), w), BlendChannel(G(p), G(r), w), BlendChannel(B(p), B(r), w));
}

#define BLT_ARGS                                                                                         \
    void *dest, const uint32_t *destPalette, const uint8_t *destInverse, uint32_t destPitch, const void *source, \
        const uint32_t *sourcePalette, uint32_t sourcePitch, Coord2u dims
#define UNUSED_PALETTES \
    (void)destPalette;  \
    (void)destInverse;  \
    (void)sourcePalette

#if defined(__SSE2__)
// The vector blenders work on channels in sixteen-bit lanes and compute
// the table entries from their closed form: for a below 8 an entry is
// (v * a + 8) / 15 and for the upper rows (v * a + 6) / 15 (v less the
// lower row, rounded the other way), so a channel is
// (s * a + ks) / 15 + (d * (15 - a) + kd) / 15 with (ks, kd) = (8, 6) for
// a < 8 and (6, 8) above. y / 15 is the high half of y * 4370, exact for
// every y here (y <= 3833). The quantised alpha is
// ((15 A + 128) * 257) >> 16 as in ImgAlphaQuantize.
namespace sse2 {

struct Weights {
    __m128i a, b, ks, kd;
};

inline Weights WeightsOf(__m128i alpha) {
    Weights w;
    w.a = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(alpha, _mm_set1_epi16(15)), _mm_set1_epi16(128)),
                          _mm_set1_epi16(257));
    w.b = _mm_sub_epi16(_mm_set1_epi16(15), w.a);
    const __m128i upper = _mm_and_si128(_mm_cmpgt_epi16(w.a, _mm_set1_epi16(7)), _mm_set1_epi16(2));
    w.ks = _mm_sub_epi16(_mm_set1_epi16(8), upper);
    w.kd = _mm_add_epi16(_mm_set1_epi16(6), upper);
    return w;
}

inline __m128i Channel(__m128i s, __m128i d, const Weights& w) {
    const __m128i k = _mm_set1_epi16(4370);
    return _mm_add_epi16(_mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(s, w.a), w.ks), k),
                         _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(d, w.b), w.kd), k));
}

// Four "ARGB 8888" pixels: blue and red in one vector, green and alpha in
// another, each channel in a sixteen-bit lane.
inline __m128i Blend4(__m128i s, __m128i d) {
    const __m128i low = _mm_set1_epi16(0xFF);
    const __m128i sBR = _mm_and_si128(s, low), dBR = _mm_and_si128(d, low);
    const __m128i sGA = _mm_srli_epi16(s, 8), dGA = _mm_srli_epi16(d, 8);
    const Weights w = WeightsOf(_mm_shufflehi_epi16(_mm_shufflelo_epi16(sGA, 0xF5), 0xF5));
    const __m128i br = Channel(sBR, dBR, w);
    const __m128i alphaLanes = _mm_set1_epi32(int(0xFFFF0000u));
    const __m128i ga = _mm_or_si128(_mm_andnot_si128(alphaLanes, Channel(sGA, dGA, w)),
                                    _mm_and_si128(alphaLanes, _mm_max_epi16(sGA, dGA)));
    return _mm_or_si128(br, _mm_slli_epi16(ga, 8));
}

// Sprites are mostly opaque or clear: an opaque source is the result, a
// clear one leaves the destination as it is. 1 opaque, 2 clear, 0 mixed.
inline int Kind4(__m128i s) {
    const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi8(s, _mm_set1_epi32(-1))) & 0x8888;
    const int clear = _mm_movemask_epi8(_mm_cmpeq_epi8(s, _mm_setzero_si128())) & 0x8888;
    return opaque == 0x8888 ? 1 : clear == 0x8888 ? 2 : 0;
}

// KEEP: the bits of every destination pixel the blend leaves as they were.
template <uint32_t KEEP>
uint32_t BlendRow8888(PxU32* __restrict d, const PxU32* __restrict s, uint32_t count) {
    const __m128i keep = _mm_set1_epi32(int(KEEP));
    uint32_t x = 0;
    for (; x + 4 <= count; x += 4) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
        const int kind = Kind4(sv);
        if (kind == 2)
            continue;
        __m128i* out = reinterpret_cast<__m128i*>(d + x);
        if constexpr (KEEP == 0) {
            _mm_storeu_si128(out, kind == 1 ? sv : Blend4(sv, _mm_loadu_si128(out)));
        } else {
            const __m128i dv = _mm_loadu_si128(out);
            const __m128i blended = kind == 1 ? sv : Blend4(sv, dv);
            _mm_storeu_si128(out, _mm_or_si128(_mm_andnot_si128(keep, blended), _mm_and_si128(keep, dv)));
        }
    }
    return x;
}

// Eight "ARGB 8888" pixels over eight "RGB 565" ones, each channel in a
// plane of its own.
inline __m128i Blend8To565(__m128i s0, __m128i s1, __m128i d) {
    const __m128i low = _mm_set1_epi32(0xFF);
    auto plane = [&](int shift) {
        return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(s0, shift), low),
                               _mm_and_si128(_mm_srli_epi32(s1, shift), low));
    };
    const Weights w = WeightsOf(_mm_packs_epi32(_mm_srli_epi32(s0, 24), _mm_srli_epi32(s1, 24)));
    const __m128i r5 = _mm_srli_epi16(d, 11), g6 = _mm_and_si128(_mm_srli_epi16(d, 5), _mm_set1_epi16(63));
    const __m128i b5 = _mm_and_si128(d, _mm_set1_epi16(31));
    const __m128i r = Channel(plane(16), _mm_or_si128(_mm_slli_epi16(r5, 3), _mm_srli_epi16(r5, 2)), w);
    const __m128i g = Channel(plane(8), _mm_or_si128(_mm_slli_epi16(g6, 2), _mm_srli_epi16(g6, 4)), w);
    const __m128i b = Channel(plane(0), _mm_or_si128(_mm_slli_epi16(b5, 3), _mm_srli_epi16(b5, 2)), w);
    // Dn5 and Dn6: (v - (v >> n) + half) >> (8 - n).
    const __m128i rn = _mm_srli_epi16(_mm_add_epi16(_mm_sub_epi16(r, _mm_srli_epi16(r, 5)), _mm_set1_epi16(4)), 3);
    const __m128i gn = _mm_srli_epi16(_mm_add_epi16(_mm_sub_epi16(g, _mm_srli_epi16(g, 6)), _mm_set1_epi16(2)), 2);
    const __m128i bn = _mm_srli_epi16(_mm_add_epi16(_mm_sub_epi16(b, _mm_srli_epi16(b, 5)), _mm_set1_epi16(4)), 3);
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(rn, 11), _mm_slli_epi16(gn, 5)), bn);
}

uint32_t BlendRow565(uint16_t* __restrict d, const PxU32* __restrict s, uint32_t count) {
    uint32_t x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
        const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x + 4));
        if (Kind4(s0) == 2 && Kind4(s1) == 2)
            continue;
        __m128i* out = reinterpret_cast<__m128i*>(d + x);
        _mm_storeu_si128(out, Blend8To565(s0, s1, _mm_loadu_si128(out)));
    }
    return x;
}

}  // namespace sse2

// The same eight or sixteen pixels at a time, where the processor has AVX2
// (chosen when the program starts; the build targets plain x86-64).
#define ZV_AVX2 __attribute__((target("avx2")))
namespace avx2 {

struct Weights {
    __m256i a, b, ks, kd;
};

// The constants of the loops, made once a row and kept in registers: the
// compiler would otherwise build them again inside the branch that blends.
struct Consts {
    __m256i c15, c128, c257, c8, c6, k15, low;
};

ZV_AVX2 inline Consts MakeConsts() {
    Consts k{_mm256_set1_epi16(15), _mm256_set1_epi16(128), _mm256_set1_epi16(257), _mm256_set1_epi16(8),
             _mm256_set1_epi16(6),  _mm256_set1_epi16(4370), _mm256_set1_epi16(0xFF)};
    __asm__("" : "+x"(k.c15), "+x"(k.c128), "+x"(k.c257), "+x"(k.c8), "+x"(k.c6), "+x"(k.k15), "+x"(k.low));
    return k;
}

ZV_AVX2 inline Weights WeightsOf(__m256i alpha, const Consts& k) {
    Weights w;
    w.a = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(alpha, k.c15), k.c128), k.c257);
    w.b = _mm256_sub_epi16(k.c15, w.a);
    // 2 for the upper rows (a above 7), 0 below.
    const __m256i upper = _mm256_slli_epi16(_mm256_srli_epi16(w.a, 3), 1);
    w.ks = _mm256_sub_epi16(k.c8, upper);
    w.kd = _mm256_add_epi16(k.c6, upper);
    return w;
}

ZV_AVX2 inline __m256i Channel(__m256i s, __m256i d, const Weights& w, const Consts& k) {
    return _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(s, w.a), w.ks), k.k15),
                            _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(d, w.b), w.kd), k.k15));
}

// The pixels' alphas in the sixteen-bit lanes of every channel.
ZV_AVX2 inline __m256i AlphaLanes(__m256i s) {
    const __m256i spread = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1, 3, -1, 3, -1, 7,
                                            -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
    return _mm256_shuffle_epi8(s, spread);
}

ZV_AVX2 inline __m256i Blend8(__m256i s, __m256i d, const Consts& k) {
    const __m256i sBR = _mm256_and_si256(s, k.low), dBR = _mm256_and_si256(d, k.low);
    const __m256i sGA = _mm256_srli_epi16(s, 8), dGA = _mm256_srli_epi16(d, 8);
    const Weights w = WeightsOf(AlphaLanes(s), k);
    const __m256i br = Channel(sBR, dBR, w, k);
    // Alpha (the odd lanes) is the larger of the two.
    const __m256i ga = _mm256_blend_epi16(Channel(sGA, dGA, w, k), _mm256_max_epi16(sGA, dGA), 0xAA);
    return _mm256_or_si256(br, _mm256_slli_epi16(ga, 8));
}

// Opaque and clear runs are told by testing the alpha bytes alone. KEEP:
// the bits of every destination pixel the blend leaves as they were.
template <uint32_t KEEP>
ZV_AVX2 uint32_t BlendRow8888(PxU32* __restrict d, const PxU32* __restrict s, uint32_t count) {
    const __m256i alphas = _mm256_set1_epi32(int(0xFF000000u));
    const __m256i keep = _mm256_set1_epi32(int(KEEP));
    const Consts k = MakeConsts();
    uint32_t x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
        __m256i* out = reinterpret_cast<__m256i*>(d + x);
        if constexpr (KEEP == 0) {
            if (_mm256_testc_si256(sv, alphas))
                _mm256_storeu_si256(out, sv);
            else if (!_mm256_testz_si256(sv, alphas))
                _mm256_storeu_si256(out, Blend8(sv, _mm256_loadu_si256(out), k));
        } else {
            if (_mm256_testz_si256(sv, alphas))
                continue;
            const __m256i dv = _mm256_loadu_si256(out);
            const __m256i blended = _mm256_testc_si256(sv, alphas) ? sv : Blend8(sv, dv, k);
            _mm256_storeu_si256(out, _mm256_or_si256(_mm256_andnot_si256(keep, blended), _mm256_and_si256(keep, dv)));
        }
    }
    return x;
}

// Packing works within each half of a register, so the destination's
// quarters are put in the order the packed source comes in (0 2 1 3) and
// back.
ZV_AVX2 inline __m256i Blend16To565(__m256i s0, __m256i s1, __m256i d, const Consts& k) {
    const __m256i low = _mm256_set1_epi32(0xFF);
    auto plane = [&](int shift) ZV_AVX2 {
        return _mm256_packs_epi32(_mm256_and_si256(_mm256_srli_epi32(s0, shift), low),
                                  _mm256_and_si256(_mm256_srli_epi32(s1, shift), low));
    };
    d = _mm256_permute4x64_epi64(d, 0xD8);
    const Weights w = WeightsOf(_mm256_packs_epi32(_mm256_srli_epi32(s0, 24), _mm256_srli_epi32(s1, 24)), k);
    const __m256i r5 = _mm256_srli_epi16(d, 11), g6 = _mm256_and_si256(_mm256_srli_epi16(d, 5), _mm256_set1_epi16(63));
    const __m256i b5 = _mm256_and_si256(d, _mm256_set1_epi16(31));
    const __m256i r = Channel(plane(16), _mm256_or_si256(_mm256_slli_epi16(r5, 3), _mm256_srli_epi16(r5, 2)), w, k);
    const __m256i g = Channel(plane(8), _mm256_or_si256(_mm256_slli_epi16(g6, 2), _mm256_srli_epi16(g6, 4)), w, k);
    const __m256i b = Channel(plane(0), _mm256_or_si256(_mm256_slli_epi16(b5, 3), _mm256_srli_epi16(b5, 2)), w, k);
    const __m256i rn = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_sub_epi16(r, _mm256_srli_epi16(r, 5)), _mm256_set1_epi16(4)), 3);
    const __m256i gn = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_sub_epi16(g, _mm256_srli_epi16(g, 6)), _mm256_set1_epi16(2)), 2);
    const __m256i bn = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_sub_epi16(b, _mm256_srli_epi16(b, 5)), _mm256_set1_epi16(4)), 3);
    const __m256i out = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(rn, 11), _mm256_slli_epi16(gn, 5)), bn);
    return _mm256_permute4x64_epi64(out, 0xD8);
}

ZV_AVX2 uint32_t BlendRow565(uint16_t* __restrict d, const PxU32* __restrict s, uint32_t count) {
    const Consts k = MakeConsts();
    uint32_t x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
        const __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x + 8));
        if (_mm256_testz_si256(_mm256_or_si256(s0, s1), _mm256_set1_epi32(int(0xFF000000u))))
            continue;
        __m256i* out = reinterpret_cast<__m256i*>(d + x);
        _mm256_storeu_si256(out, Blend16To565(s0, s1, _mm256_loadu_si256(out), k));
    }
    return x;
}

}  // namespace avx2
#undef ZV_AVX2

#endif

// A row of "ARGB 8888" pixels s over d; the KEEP bits of d stay.
template <uint32_t KEEP = 0>
void BlendRow8888(PxU32* __restrict d, const PxU32* __restrict s, uint32_t count) {
    uint32_t x = 0;
#if defined(__SSE2__)
    if (HasAvx2())
        x = avx2::BlendRow8888<KEEP>(d, s, count);
    x += sse2::BlendRow8888<KEEP>(d + x, s + x, count - x);
#endif
    for (; x < count; ++x)
        d[x] = (Blend(s[x], d[x]) & ~KEEP) | (d[x] & KEEP);
}

// A row of "ARGB 8888" pixels s over "RGB 565" ones d.
void BlendRow565(uint8_t* __restrict dRow, const PxU32* __restrict s, uint32_t count) {
    auto* d = reinterpret_cast<uint16_t*>(dRow);
    uint32_t x = 0;
#if defined(__SSE2__)
    if (HasAvx2())
        x = avx2::BlendRow565(d, s, count);
    x += sse2::BlendRow565(d + x, s + x, count - x);
#endif
    for (; x < count; ++x) {
        uint16_t v;
        std::memcpy(&v, &d[x], 2);
        v = uint16_t(ToRgb565(Blend(s[x], FromRgb565(v))));
        std::memcpy(&d[x], &v, 2);
    }
}

// Widen the destination (and a source of the destination's own format) a
// stretch at a time, blend, narrow back.
template <class D, class S, uint32_t (*FROM_DEST)(uint32_t), uint32_t (*FROM_SOURCE)(uint32_t),
          uint32_t (*TO_DEST)(uint32_t)>
void BlendVia8888(BLT_ARGS) {
    UNUSED_PALETTES;
    constexpr uint32_t STRETCH = 256;
    uint32_t wideDest[STRETCH], wideSource[STRETCH];
    auto* d = static_cast<uint8_t*>(dest);
    const auto* s = static_cast<const uint8_t*>(source);
    for (uint32_t y = 0; y < dims.y; ++y, d += destPitch, s += sourcePitch) {
        for (uint32_t x = 0; x < dims.x; x += STRETCH) {
            const uint32_t n = std::min(STRETCH, dims.x - x);
            uint8_t* dRow = d + size_t(x) * D::BYTES;
            const uint8_t* sRow = s + size_t(x) * S::BYTES;
            if constexpr (D::BYTES == 4 && TO_DEST == FROM_DEST) {
                BlendRow8888(reinterpret_cast<PxU32*>(dRow), reinterpret_cast<const PxU32*>(sRow), n);
                continue;
            }

            ConvertRow<Px32, D>(reinterpret_cast<uint8_t*>(wideDest), dRow, n, FROM_DEST);
            const PxU32* wide = reinterpret_cast<const PxU32*>(sRow);
            if constexpr (S::BYTES != 4) {
                ConvertRow<Px32, S>(reinterpret_cast<uint8_t*>(wideSource), sRow, n, FROM_SOURCE);
                wide = wideSource;
            }
            BlendRow8888(wideDest, wide, n);
            ConvertRow<D, Px32>(dRow, reinterpret_cast<const uint8_t*>(wideDest), n, TO_DEST);
        }
    }
}

// "ARGB 8888" over "RGB 565" without the detour through a wide row.
void Rgb565From8888(BLT_ARGS) {
    UNUSED_PALETTES;
    auto* d = static_cast<uint8_t*>(dest);
    const auto* s = static_cast<const uint8_t*>(source);
    for (uint32_t y = 0; y < dims.y; ++y, d += destPitch, s += sourcePitch)
        BlendRow565(d, reinterpret_cast<const PxU32*>(s), dims.x);
}

constexpr uint32_t Same(uint32_t c) { return c; }
constexpr uint32_t Lum8(uint32_t c) { return Lum(c); }

void Argb1555FromSelf(BLT_ARGS) {
    UNUSED_PALETTES;
    BlendLoop<Px16, Px16>(dest, destPitch, source, sourcePitch, dims,
                          [](uint32_t d, uint32_t s) { return (s & 0x8000) ? s : d; });
}

void Al8FromSelf(BLT_ARGS) {
    UNUSED_PALETTES;
    BlendLoop<Px8, Px8>(dest, destPitch, source, sourcePitch, dims, [](uint32_t d, uint32_t s) {
        const uint32_t a = ImgAlphaQuantize(s);
        return g_alphaBlendTable[a][s] + g_alphaBlendTable[15 - a][d];
    });
}

void A8FromSelf(BLT_ARGS) {
    UNUSED_PALETTES;
    BlendLoop<Px8, Px8>(dest, destPitch, source, sourcePitch, dims,
                        [](uint32_t d, uint32_t s) { return std::max(d, s); });
}

void A8From8888(BLT_ARGS) {
    UNUSED_PALETTES;
    BlendLoop<Px8, Px32>(dest, destPitch, source, sourcePitch, dims,
                         [](uint32_t d, uint32_t s) { return std::max(d, A(s)); });
}

void P8FromSelf(BLT_ARGS) {
    (void)destPalette;
    BlendLoop<Px8, Px8>(dest, destPitch, source, sourcePitch, dims, [=](uint32_t d, uint32_t s) {
        const uint32_t entry = sourcePalette[s];
        return ToP8(A(entry) >= 128 ? entry : destPalette[d], destInverse);
    });
}

void P8From8888(BLT_ARGS) {
    (void)sourcePalette;
    BlendLoop<Px8, Px32>(dest, destPitch, source, sourcePitch, dims,
                         [=](uint32_t d, uint32_t s) { return ToP8(Blend(s, destPalette[d]), destInverse); });
}

// Blends that keep one half of the destination (the composite textures
// paint colour under an alpha they keep, and alpha under a colour): the
// vectorised blend row by row, the kept half put back in the same pass.
template <uint32_t KEEP>
void MergeArgb(BLT_ARGS) {
    UNUSED_PALETTES;
    auto* d = static_cast<uint8_t*>(dest);
    const auto* s = static_cast<const uint8_t*>(source);
    for (uint32_t y = 0; y < dims.y; ++y, d += destPitch, s += sourcePitch)
        BlendRow8888<KEEP>(reinterpret_cast<PxU32*>(d), reinterpret_cast<const PxU32*>(s), dims.x);
}

#undef UNUSED_PALETTES
#undef BLT_ARGS

struct Entry {
    uint32_t dest, source;
    ImgBltFn fn;
};

constexpr uint32_t F_8888 = GR_FORMAT_ARGB8888;

const Entry s_blendBlitters[] = {
    // Each from itself.
    {GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, BlendVia8888<Px32, Px32, Same, Same, Same>},
    {GR_FORMAT_XRGB8888, GR_FORMAT_XRGB8888, BlendVia8888<Px32, Px32, Same, Same, Same>},
    {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB4444, BlendVia8888<Px16, Px16, FromArgb4444, FromArgb4444, ToArgb4444>},
    {GR_FORMAT_ARGB1555, GR_FORMAT_ARGB1555, Argb1555FromSelf},
    {GR_FORMAT_AL88, GR_FORMAT_AL88, BlendVia8888<Px16, Px16, FromAl88, FromAl88, ToAl88>},
    {GR_FORMAT_AL44, GR_FORMAT_AL44, BlendVia8888<Px8, Px8, FromAl44, FromAl44, ToAl44>},
    {GR_FORMAT_AL8, GR_FORMAT_AL8, Al8FromSelf},
    {GR_FORMAT_A8, GR_FORMAT_A8, A8FromSelf},
    {GR_FORMAT_P8, GR_FORMAT_P8, P8FromSelf},
    // From "ARGB 8888".
    {GR_FORMAT_XRGB8888, F_8888, BlendVia8888<Px32, Px32, Same, Same, Same>},
    {GR_FORMAT_ARGB4444, F_8888, BlendVia8888<Px16, Px32, FromArgb4444, Same, ToArgb4444>},
    {GR_FORMAT_ARGB1555, F_8888, BlendVia8888<Px16, Px32, FromArgb1555, Same, ToArgb1555>},
    {GR_FORMAT_RGB888, F_8888, BlendVia8888<Px24, Px32, FromRgb888, Same, ToRgb888>},
    {GR_FORMAT_RGB565, F_8888, Rgb565From8888},
    {GR_FORMAT_RGB555, F_8888, BlendVia8888<Px16, Px32, FromRgb555, Same, ToRgb555>},
    {GR_FORMAT_AL88, F_8888, BlendVia8888<Px16, Px32, FromAl88, Same, ToAl88>},
    {GR_FORMAT_AL44, F_8888, BlendVia8888<Px8, Px32, FromAl44, Same, ToAl44>},
    {GR_FORMAT_AL8, F_8888, BlendVia8888<Px8, Px32, FromAl8, Same, Lum8>},
    {GR_FORMAT_L8, F_8888, BlendVia8888<Px8, Px32, FromL8, Same, Lum8>},
    {GR_FORMAT_A8, F_8888, A8From8888},
    {GR_FORMAT_P8, F_8888, P8From8888},
};
constexpr uint32_t BLEND_COUNT = sizeof(s_blendBlitters) / sizeof(s_blendBlitters[0]);

}  // namespace

uint32_t ImgBltBlendPixel(uint32_t s, uint32_t d) { return Blend(s, d); }

void ImgBltRegisterBlend() {
    static ImgBlitterFn s_keepAlpha(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA,
                                    MergeArgb<0xFF000000u>);
    static ImgBlitterFn s_keepRgb(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB,
                                  MergeArgb<0x00FFFFFFu>);
    ImgBltRegister(&s_keepAlpha);
    ImgBltRegister(&s_keepRgb);
    static ImgBlitterFn* s_blitters[BLEND_COUNT];
    for (uint32_t i = 0; i < BLEND_COUNT; ++i) {
        const Entry& e = s_blendBlitters[i];
        if (!s_blitters[i])
            s_blitters[i] = new ImgBlitterFn(e.dest, e.source, GR_BLT_BLEND, e.fn);
        ImgBltRegister(s_blitters[i]);
    }
}
