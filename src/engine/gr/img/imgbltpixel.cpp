// The one-pass conversions of the uncompressed formats: a copy for every
// format onto itself, every uncompressed format to and from "ARGB 8888"
// ("R 32F" only to it), and three direct pairs.
#include "engine/gr/img/imgpixel.h"
#include "engine/gr/img/imgreg.h"

#include "base/rtl/math/math.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

using namespace IImg;

namespace {

#define BLT_ARGS                                                                                       \
    void *dest, const uint32_t * /*destPalette*/, const uint8_t *destInverse, uint32_t destPitch,       \
        const void *source, const uint32_t *sourcePalette, uint32_t sourcePitch, Coord2u dims

void CopyRows(void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch, size_t rowBytes,
              uint32_t rows) {
    if (!rowBytes || !rows)
        return;
    if (destPitch == rowBytes && sourcePitch == rowBytes) {
        std::memcpy(dest, source, rowBytes * rows);
        return;
    }
    auto* d = static_cast<uint8_t*>(dest);
    const auto* s = static_cast<const uint8_t*>(source);
    for (uint32_t y = 0; y < rows; ++y, d += destPitch, s += sourcePitch)
        std::memcpy(d, s, rowBytes);
}

template <uint32_t BYTES>
void CopyPixels(BLT_ARGS) {
    (void)destInverse;
    (void)sourcePalette;
    CopyRows(dest, destPitch, source, sourcePitch, size_t(dims.x) * BYTES, dims.y);
}

template <uint32_t BLOCK_BYTES>
void CopyBlocks(BLT_ARGS) {
    (void)destInverse;
    (void)sourcePalette;
    CopyRows(dest, destPitch, source, sourcePitch, size_t((dims.x + 3) / 4) * BLOCK_BYTES, (dims.y + 3) / 4);
}

template <class D, class S, uint32_t (*FN)(uint32_t)>
void Convert(BLT_ARGS) {
    (void)destInverse;
    (void)sourcePalette;
    ConvertLoop<D, S>(dest, destPitch, source, sourcePitch, dims, FN);
}

// To "ARGB 8888".
template <class S, uint32_t (*FN)(uint32_t)>
void Widen(BLT_ARGS) {
    Convert<Px32, S, FN>(dest, nullptr, destInverse, destPitch, source, sourcePalette, sourcePitch, dims);
}

void WidenP8(BLT_ARGS) {
    (void)destInverse;
    ConvertLoop<Px32, Px8>(dest, destPitch, source, sourcePitch, dims, [=](uint32_t i) { return sourcePalette[i]; });
}

// From "ARGB 8888".
template <class D, uint32_t (*FN)(uint32_t)>
void Narrow(BLT_ARGS) {
    Convert<D, Px32, FN>(dest, nullptr, destInverse, destPitch, source, sourcePalette, sourcePitch, dims);
}

void NarrowP8(BLT_ARGS) {
    (void)sourcePalette;
    ConvertLoop<Px8, Px32>(dest, destPitch, source, sourcePitch, dims,
                           [=](uint32_t c) { return ToP8(c, destInverse); });
}

uint32_t Same(uint32_t c) { return c; }

#if defined(__SSE2__)
// "RGB 565" from "ARGB 8888" many pixels at a time, with the rounding of
// ToRgb565. Blue and red sit in the sixteen-bit halves of one vector, green
// (and alpha) in another; Dn5 and Dn6 are (31 v + 159) >> 8 and
// (63 v + 191) >> 8 for every v below 256, one multiply, add and shift
// each; a pairwise multiply-add puts each field at its place in the
// pixel's 32-bit lane, and the lanes are packed.
namespace sse2 {

inline __m128i Fields565(__m128i p) {
    const __m128i br = _mm_and_si128(p, _mm_set1_epi32(0x00FF00FF));
    const __m128i ga = _mm_srli_epi16(p, 8);
    const __m128i br5 = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(br, _mm_set1_epi16(31)), _mm_set1_epi16(159)), 8);
    const __m128i g6 = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(ga, _mm_set1_epi16(63)), _mm_set1_epi16(191)), 8);
    const __m128i v = _mm_add_epi32(_mm_madd_epi16(br5, _mm_set1_epi32(0x08000001)),
                                    _mm_madd_epi16(g6, _mm_set1_epi32(0x00000020)));
    // Signed packing keeps the value once the lane is sign-extended.
    return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
}

uint32_t NarrowRow565(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t count) {
    uint32_t x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x));
        const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * x), _mm_packs_epi32(Fields565(p0), Fields565(p1)));
    }
    return x;
}

}  // namespace sse2

#define ZV_AVX2 __attribute__((target("avx2")))
namespace avx2 {

// Here a byte-pair multiply-add takes blue and red (or green) out of the
// pixel and multiplies them in one step.
ZV_AVX2 inline __m256i Fields565(__m256i p) {
    const __m256i br = _mm256_maddubs_epi16(p, _mm256_set1_epi32(0x001F001F));
    const __m256i g = _mm256_maddubs_epi16(p, _mm256_set1_epi32(0x00003F00));
    const __m256i br5 = _mm256_srli_epi16(_mm256_add_epi16(br, _mm256_set1_epi16(159)), 8);
    const __m256i g6 = _mm256_srli_epi16(_mm256_add_epi16(g, _mm256_set1_epi16(191)), 8);
    return _mm256_madd_epi16(_mm256_or_si256(br5, _mm256_slli_epi16(g6, 5)), _mm256_set1_epi32(0x08000001));
}

// Packing works within each half of a register: the quarters come out in
// the order 0 2 1 3 and are put back.
ZV_AVX2 uint32_t NarrowRow565(uint8_t* __restrict d, const uint8_t* __restrict s, uint32_t count) {
    uint32_t x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m256i p0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x));
        const __m256i p1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x + 32));
        const __m256i packed = _mm256_packus_epi32(Fields565(p0), Fields565(p1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * x), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    return x;
}

}  // namespace avx2
#undef ZV_AVX2
#endif

// The vector rows give exactly ToRgb565; the scalar loop ends each row.
void Rgb565From8888(BLT_ARGS) {
    (void)destInverse;
    (void)sourcePalette;
    auto* d = static_cast<uint8_t*>(dest);
    const auto* s = static_cast<const uint8_t*>(source);
    for (uint32_t y = 0; y < dims.y; ++y, d += destPitch, s += sourcePitch) {
        uint32_t x = 0;
#if defined(__SSE2__)
        if (HasAvx2())
            x = avx2::NarrowRow565(d, s, dims.x);
        x += sse2::NarrowRow565(d + 2 * x, s + 4 * x, dims.x - x);
#endif
        ConvertRow<Px16, Px32>(d + 2 * x, s + 4 * x, dims.x - x, ToRgb565);
    }
}

// Direct pairs, each the same as the way through "ARGB 8888".
void Rgb888FromP8(BLT_ARGS) {
    (void)destInverse;
    ConvertLoop<Px24, Px8>(dest, destPitch, source, sourcePitch, dims,
                           [=](uint32_t i) { return sourcePalette[i] & 0xFFFFFF; });
}
uint32_t Rgb565FromL8(uint32_t l) { return (Dn5(l) << 11) | (Dn6(l) << 5) | Dn5(l); }
uint32_t Argb4444FromA8(uint32_t a) { return (Dn4(a) << 12) | 0xFFF; }

struct Entry {
    uint32_t dest, source, flags;
    ImgBltFn fn;
};

constexpr uint32_t F_ARGB8888 = GR_FORMAT_ARGB8888;

const Entry s_pixelBlitters[] = {
    // Copies, in format order.
    {GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, 0, CopyPixels<4>},
    {GR_FORMAT_XRGB8888, GR_FORMAT_XRGB8888, 0, CopyPixels<4>},
    {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB4444, 0, CopyPixels<2>},
    {GR_FORMAT_ARGB1555, GR_FORMAT_ARGB1555, 0, CopyPixels<2>},
    {GR_FORMAT_RGB888, GR_FORMAT_RGB888, 0, CopyPixels<3>},
    {GR_FORMAT_RGB565, GR_FORMAT_RGB565, 0, CopyPixels<2>},
    {GR_FORMAT_RGB555, GR_FORMAT_RGB555, 0, CopyPixels<2>},
    {GR_FORMAT_R32F, GR_FORMAT_R32F, 0, CopyPixels<4>},
    {GR_FORMAT_AL88, GR_FORMAT_AL88, 0, CopyPixels<2>},
    {GR_FORMAT_AL44, GR_FORMAT_AL44, 0, CopyPixels<1>},
    {GR_FORMAT_AL8, GR_FORMAT_AL8, 0, CopyPixels<1>},
    {GR_FORMAT_L8, GR_FORMAT_L8, 0, CopyPixels<1>},
    {GR_FORMAT_A8, GR_FORMAT_A8, 0, CopyPixels<1>},
    {GR_FORMAT_P8, GR_FORMAT_P8, 0, CopyPixels<1>},
    {GR_FORMAT_VU88, GR_FORMAT_VU88, 0, CopyPixels<2>},
    {GR_FORMAT_DXT1, GR_FORMAT_DXT1, 0, CopyBlocks<8>},
    {GR_FORMAT_DXT2, GR_FORMAT_DXT2, 0, CopyBlocks<16>},
    {GR_FORMAT_DXT3, GR_FORMAT_DXT3, 0, CopyBlocks<16>},
    {GR_FORMAT_DXT4, GR_FORMAT_DXT4, 0, CopyBlocks<16>},
    {GR_FORMAT_DXT5, GR_FORMAT_DXT5, 0, CopyBlocks<16>},
    {GR_FORMAT_DXTA, GR_FORMAT_DXTA, 0, CopyBlocks<8>},
    {GR_FORMAT_DXTL, GR_FORMAT_DXTL, 0, CopyBlocks<16>},
    {GR_FORMAT_DXTN, GR_FORMAT_DXTN, 0, CopyBlocks<16>},
    // Blending onto formats without alpha replaces the pixels.
    {GR_FORMAT_RGB888, GR_FORMAT_RGB888, GR_BLT_BLEND, CopyPixels<3>},
    {GR_FORMAT_RGB565, GR_FORMAT_RGB565, GR_BLT_BLEND, CopyPixels<2>},
    {GR_FORMAT_RGB555, GR_FORMAT_RGB555, GR_BLT_BLEND, CopyPixels<2>},
    {GR_FORMAT_L8, GR_FORMAT_L8, GR_BLT_BLEND, CopyPixels<1>},
    {GR_FORMAT_VU88, GR_FORMAT_VU88, GR_BLT_BLEND, CopyPixels<2>},
    {GR_FORMAT_DXTA, GR_FORMAT_DXTA, GR_BLT_BLEND, CopyBlocks<8>},
    {GR_FORMAT_DXTL, GR_FORMAT_DXTL, GR_BLT_BLEND, CopyBlocks<16>},
    // Widening.
    {F_ARGB8888, GR_FORMAT_XRGB8888, 0, Widen<Px32, FromXrgb8888>},
    {F_ARGB8888, GR_FORMAT_ARGB4444, 0, Widen<Px16, FromArgb4444>},
    {F_ARGB8888, GR_FORMAT_ARGB1555, 0, Widen<Px16, FromArgb1555>},
    {F_ARGB8888, GR_FORMAT_RGB888, 0, Widen<Px24, FromRgb888>},
    {F_ARGB8888, GR_FORMAT_RGB565, 0, Widen<Px16, FromRgb565>},
    {F_ARGB8888, GR_FORMAT_RGB555, 0, Widen<Px16, FromRgb555>},
    {F_ARGB8888, GR_FORMAT_R32F, 0, Widen<Px32, FromR32f>},
    {F_ARGB8888, GR_FORMAT_AL88, 0, Widen<Px16, FromAl88>},
    {F_ARGB8888, GR_FORMAT_AL44, 0, Widen<Px8, FromAl44>},
    {F_ARGB8888, GR_FORMAT_AL8, 0, Widen<Px8, FromAl8>},
    {F_ARGB8888, GR_FORMAT_L8, 0, Widen<Px8, FromL8>},
    {F_ARGB8888, GR_FORMAT_A8, 0, Widen<Px8, FromA8>},
    {F_ARGB8888, GR_FORMAT_P8, 0, WidenP8},
    {F_ARGB8888, GR_FORMAT_VU88, 0, Widen<Px16, FromVu88>},
    // Narrowing.
    {GR_FORMAT_XRGB8888, F_ARGB8888, 0, Narrow<Px32, Same>},
    {GR_FORMAT_ARGB4444, F_ARGB8888, 0, Narrow<Px16, ToArgb4444>},
    {GR_FORMAT_ARGB1555, F_ARGB8888, 0, Narrow<Px16, ToArgb1555>},
    {GR_FORMAT_RGB888, F_ARGB8888, 0, Narrow<Px24, ToRgb888>},
    {GR_FORMAT_RGB565, F_ARGB8888, 0, Rgb565From8888},
    {GR_FORMAT_RGB555, F_ARGB8888, 0, Narrow<Px16, ToRgb555>},
    {GR_FORMAT_AL88, F_ARGB8888, 0, Narrow<Px16, ToAl88>},
    {GR_FORMAT_AL44, F_ARGB8888, 0, Narrow<Px8, ToAl44>},
    {GR_FORMAT_AL8, F_ARGB8888, 0, Narrow<Px8, ToL8>},
    {GR_FORMAT_L8, F_ARGB8888, 0, Narrow<Px8, ToL8>},
    {GR_FORMAT_A8, F_ARGB8888, 0, Narrow<Px8, ToA8>},
    {GR_FORMAT_P8, F_ARGB8888, 0, NarrowP8},
    {GR_FORMAT_VU88, F_ARGB8888, 0, Narrow<Px16, ToVu88>},
    // Direct pairs.
    {GR_FORMAT_RGB888, GR_FORMAT_P8, 0, Rgb888FromP8},
    {GR_FORMAT_RGB565, GR_FORMAT_L8, 0, Convert<Px16, Px8, Rgb565FromL8>},
    {GR_FORMAT_ARGB4444, GR_FORMAT_A8, 0, Convert<Px16, Px8, Argb4444FromA8>},
};

#undef BLT_ARGS

}  // namespace

namespace IImg {

uint32_t FromR32f(uint32_t bits) {
    const float value = std::bit_cast<float>(bits) * 255.0f;
    // Values outside 0.0 to 1.0 (and NaN) are clamped rather than wrapped:
    // a floor of a negative or huge product has no meaning here.
    uint32_t v;
    if (!(value > 0.0f))
        v = 0;
    else if (value >= 255.0f)
        v = 255;
    else
        v = MathFloorToUnsigned(value) & 0xFF;
    return Grey(255, v);
}

}  // namespace IImg

void ImgBltRegisterPixel() {
    static_assert(sizeof(s_pixelBlitters) / sizeof(s_pixelBlitters[0]) == 60);
    static ImgBlitterFn* s_blitters[60];
    for (uint32_t i = 0; i < 60; ++i) {
        const Entry& e = s_pixelBlitters[i];
        if (!s_blitters[i])
            s_blitters[i] = new ImgBlitterFn(e.dest, e.source, e.flags, e.fn);
        ImgBltRegister(s_blitters[i]);
    }
}
