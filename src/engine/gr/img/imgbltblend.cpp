// The blending blitters of the uncompressed formats (GR_BLT_BLEND): the
// source laid over the destination with a four-bit source alpha and the
// alpha tables, two table reads and an addition per channel.
#include "engine/gr/img/imgalpha.h"
#include "engine/gr/img/imgpixel.h"
#include "engine/gr/img/imgreg.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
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
// Blend above, two pixels at a time in sixteen-bit lanes. Every step is the
// scalar one: the quantised alpha is ((15 A + 128) * 257) >> 16, the weight
// the smaller of a and 15 - a (a < 8 exactly when a < 15 - a), and Div15(y)
// the high half of y * 4370, which is (y * 2185) >> 15. No intermediate
// passes 65535 (r * w + 8 <= 1793).
inline __m128i Blend2(__m128i s, __m128i d) {
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i as = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    const __m128i a = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(as, _mm_set1_epi16(15)), _mm_set1_epi16(128)),
                                      _mm_set1_epi16(257));
    const __m128i low = _mm_cmplt_epi16(a, _mm_set1_epi16(8));
    const __m128i w = _mm_min_epi16(a, _mm_sub_epi16(_mm_set1_epi16(15), a));
    const __m128i p = _mm_or_si128(_mm_and_si128(low, d), _mm_andnot_si128(low, s));
    const __m128i r = _mm_or_si128(_mm_and_si128(low, s), _mm_andnot_si128(low, d));
    const __m128i k = _mm_set1_epi16(4370), eight = _mm_set1_epi16(8);
    const __m128i toward = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(r, w), eight), k);
    const __m128i away = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(p, w), eight), k);
    const __m128i colour = _mm_sub_epi16(_mm_add_epi16(p, toward), away);
    const __m128i alpha = _mm_max_epi16(s, d);
    return _mm_or_si128(_mm_andnot_si128(alphaLanes, colour), _mm_and_si128(alphaLanes, alpha));
}
#endif

// A row of "ARGB 8888" pixels s over d.
void BlendRow8888(PxU32* __restrict d, const PxU32* __restrict s, uint32_t count) {
    uint32_t x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; x + 4 <= count; x += 4) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
        // Sprites are mostly opaque or clear: an opaque source is the result,
        // a clear one leaves the destination as it is.
        const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi8(sv, _mm_set1_epi32(-1))) & 0x8888;
        const int clear = _mm_movemask_epi8(_mm_cmpeq_epi8(sv, zero)) & 0x8888;
        if (opaque == 0x8888) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), sv);
            continue;
        }
        if (clear == 0x8888)
            continue;
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
        const __m128i lo = Blend2(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero));
        const __m128i hi = Blend2(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; x < count; ++x)
        d[x] = Blend(s[x], d[x]);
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
    {GR_FORMAT_RGB565, F_8888, BlendVia8888<Px16, Px32, FromRgb565, Same, ToRgb565>},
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

void ImgBltRegisterBlend() {
    static ImgBlitterFn* s_blitters[BLEND_COUNT];
    for (uint32_t i = 0; i < BLEND_COUNT; ++i) {
        const Entry& e = s_blendBlitters[i];
        if (!s_blitters[i])
            s_blitters[i] = new ImgBlitterFn(e.dest, e.source, GR_BLT_BLEND, e.fn);
        ImgBltRegister(s_blitters[i]);
    }
}
