// Inside the image library: the palettes of the block formats, which the
// codec, the block blitters and the block mip filters build for every block
// they read.
#pragma once

#include "core/endian/endian.h"
#include "engine/gr/img/imgfmt.h"

#include <cstdint>

namespace IImg {

// "RGB 565" to the three channels in 10-bit lanes (red 20, green 10, blue 0)
// of one word, so that the interpolations add all three at once.
inline uint32_t DxtLanes(uint32_t c) {
    return (g_imgPrecTable[IMG_PREC_UP_8_5 + (c >> 11)] << 20) |
           (g_imgPrecTable[IMG_PREC_UP_8_6 + ((c >> 5) & 63)] << 10) | g_imgPrecTable[IMG_PREC_UP_8_5 + (c & 31)];
}
constexpr uint32_t DXT_LANE_ONES = 0x100401;
constexpr uint32_t DxtLanesToRgb(uint32_t l) {
    return (((l >> 20) & 0x3FF) << 16) | (((l >> 10) & 0x3FF) << 8) | (l & 0x3FF);
}
constexpr uint32_t DxtLanesThird(uint32_t l) {
    return ((((l >> 20) & 0x3FF) / 3) << 16) | ((((l >> 10) & 0x3FF) / 3) << 8) | ((l & 0x3FF) / 3);
}
constexpr uint32_t DxtLanesHalf(uint32_t l) { return DxtLanesToRgb((l >> 1) & 0x1FF7FDFF); }

// The colours of a colour part (alpha bits 0). Four-colour mode when
// c0 > c1; otherwise entries 2 and 3 are both the midpoint.
inline void DxtColorPalette(uint32_t pal[4], uint32_t c0, uint32_t c1) {
    const uint32_t l0 = DxtLanes(c0), l1 = DxtLanes(c1);
    pal[0] = DxtLanesToRgb(l0);
    pal[1] = DxtLanesToRgb(l1);
    if (c0 > c1) {
        pal[2] = DxtLanesThird(2 * l0 + l1 + DXT_LANE_ONES);
        pal[3] = DxtLanesThird(l0 + 2 * l1 + DXT_LANE_ONES);
    } else {
        pal[2] = pal[3] = DxtLanesHalf(l0 + l1 + DXT_LANE_ONES);
    }
}

// The eight values of an interpolated alpha part.
inline void DxtAlphaPalette(uint32_t pal[8], uint32_t a0, uint32_t a1) {
    pal[0] = a0;
    pal[1] = a1;
    if (a0 > a1) {
        for (uint32_t k = 2; k < 8; ++k)
            pal[k] = ((8 - k) * a0 + (k - 1) * a1 + 3) / 7;
    } else {
        for (uint32_t k = 2; k < 6; ++k)
            pal[k] = ((6 - k) * a0 + (k - 1) * a1 + 2) / 5;
        pal[6] = 0;
        pal[7] = 255;
    }
}

// The 48 index bits of an interpolated alpha part, texel i at bit 3i.
inline uint64_t DxtAlphaBits(const uint8_t* part) { return EndianLoad64(part) >> 16; }

// The decoded alphas of an interpolated alpha part.
inline void DxtAlphas(uint32_t alphas[16], const uint8_t* part) {
    uint32_t pal[8];
    DxtAlphaPalette(pal, part[0], part[1]);
    const uint64_t bits = DxtAlphaBits(part);
    for (uint32_t i = 0; i < 16; ++i)
        alphas[i] = pal[(bits >> (3 * i)) & 7];
}

}  // namespace IImg
