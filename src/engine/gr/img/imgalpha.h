// The alpha tables of the blending blitters. Blending works with a four-bit
// source alpha a: each colour channel becomes
// g_alphaBlendTable[a][source] + g_alphaBlendTable[15 - a][dest], which
// never exceeds 255 because the two rows for a and 15 - a add up to the
// value exactly.
#pragma once

#include <array>
#include <cstdint>

namespace IImg {
using AlphaBlendTable = std::array<std::array<uint32_t, 256>, 16>;
constexpr AlphaBlendTable BuildAlphaBlendTable() {
    AlphaBlendTable table{};
    for (uint32_t alpha = 0; alpha < 8; ++alpha) {
        for (uint32_t value = 0; value < 256; ++value) {
            table[alpha][value] = (value * alpha + 8) / 15;
            table[15 - alpha][value] = value - table[alpha][value];
        }
    }
    return table;
}
constexpr std::array<uint32_t, 16> BuildAlphaExpandTable() {
    std::array<uint32_t, 16> table{};
    for (uint32_t alpha = 0; alpha < 16; ++alpha)
        table[alpha] = 0x11000000u * alpha;
    return table;
}
}  // namespace IImg

// [alpha][value], alpha 0 to 15.
inline constexpr IImg::AlphaBlendTable g_alphaBlendTable = IImg::BuildAlphaBlendTable();
// A four-bit alpha widened to 8 bits in the alpha byte of an "ARGB 8888" pixel.
inline constexpr std::array<uint32_t, 16> g_alphaExpandTable = IImg::BuildAlphaExpandTable();

// The four-bit alpha of an 8-bit one: 0 to 8 give 0, 128 gives 8, 255 15.
inline uint32_t ImgAlphaQuantize(uint32_t alpha8) { return ((15 * alpha8 + 128) * 257) >> 16; }   // (15 A + 128) / 255

// The start-up check of both tables (fatal on a mismatch).
void ImgAlphaCheck();
