/*
 * Packs 4 x 4 texel squares into block-compressed form with integer arithmetic. Compositing and
 * mip building unpack their source colours to 5-6-5 channel values, combine them texel by texel
 * and hand the 16 results to one shared colour encoder, unless a single layer can be copied whole.
 * Light values take a separate path through the alpha half of a BC3 block. Scaling by a block's
 * value range goes through constexpr tables, so nothing has to be set up before the first call.
 */
#include "engine/map/terrain/trnblockenc.h"

#include <array>
#include <cstring>

namespace {

constexpr uint32_t LUM_LIMIT = 440;   // 3 * 31 + 5 * 63 + 31 + 1

// Per luminance range k: f(k) scales a texel's distance from the darkest
// onto the four steps (read as a signed 16-bit number, so that ranges 1..6
// put every texel on step 0), r(k) rounds.
struct ColorTables {
    std::array<uint32_t, LUM_LIMIT> f, r;
};

constexpr ColorTables MakeColorTables() {
    ColorTables t{};
    // With range 0 these two put every texel of a block of equal luminance on step 0, without a
    // special case in the encoder.
    t.f[0] = 1;
    t.r[0] = 0x8000;
    for (uint32_t k = 1; k < LUM_LIMIT; ++k) {
        const uint32_t f = 0x30000 / k;
        // Ranges 1..3 give 0x10000 or more and are capped, which reads back as -1; ranges 4..6
        // have bit 15 set and turn negative too. Range 7 gives 28086, the first positive factor.
        t.f[k] = f < 0xFFFF ? f : 0xFFFF;
        // Half a step in luminance units, added to the distance before scaling. For range 100, f =
        // 1966 and r = 16: distance 50 gives 66 * 1966 >> 16 = 1, distance 51 gives 67 * 1966 >>
        // 16 = 2.
        const uint32_t r = 0x8000 / t.f[k];
        t.r[k] = r < 0x10000 ? r : 0xFFFF;
    }
    return t;
}
constexpr ColorTables s_color = MakeColorTables();

// 0x70000 / k: a value's distance from the block's minimum onto 0..7.
constexpr std::array<uint32_t, 256> MakeAlphaTable() {
    // Entry 0 stays 0, so a block of equal values puts each of them at position 0.
    std::array<uint32_t, 256> a{};
    for (uint32_t k = 1; k < 256; ++k)
        a[k] = 0x70000 / k;
    return a;
}
constexpr std::array<uint32_t, 256> s_alphaScale = MakeAlphaTable();

// Linear position between the ends to the BC3 code in eight-value mode, and
// to the BC1 code of the four-colour palette.
constexpr uint8_t s_bc3Code[8] = {0, 2, 3, 4, 5, 6, 7, 1};
constexpr uint8_t s_bc1Code[4] = {0, 2, 3, 1};

inline uint32_t Load16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint64_t Load64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}
inline void Store32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The four-colour palette of a BC1 colour half, and its 16 texels.
void DecodeColorHalf(const uint8_t* half, uint8_t rgb[16][3]) {
    const uint32_t c0 = Load16(half), c1 = Load16(half + 2);
    const uint32_t e0[3] = {c0 >> 11, (c0 >> 5) & 63, c0 & 31};
    const uint32_t e1[3] = {c1 >> 11, (c1 >> 5) & 63, c1 & 31};
    uint8_t palette[4][3];
    for (int ch = 0; ch < 3; ++ch) {
        palette[0][ch] = uint8_t(e0[ch]);
        palette[1][ch] = uint8_t(e1[ch]);
        palette[2][ch] = uint8_t((2 * e0[ch] + e1[ch] + 1) / 3);
        palette[3][ch] = uint8_t((e0[ch] + 2 * e1[ch] + 1) / 3);
    }
    uint32_t indices = uint32_t(half[4]) | uint32_t(half[5]) << 8 | uint32_t(half[6]) << 16 |
                       uint32_t(half[7]) << 24;
    for (int i = 0; i < 16; ++i, indices >>= 2)
        std::memcpy(rgb[i], palette[indices & 3], 3);
}

bool AllSet(const uint8_t* alpha) { return Load64(alpha) == ~uint64_t(0); }
bool AllClear(const uint8_t* alpha) { return Load64(alpha) == 0; }

}  // namespace

void TrnEncodeColorBlock(const uint8_t rgb[16][3], uint8_t block[TRN_BC1_BYTES]) {
    // Keys run down the columns (j = 4 * column + row), so that ties go to
    // the texel first in that order for the darkest, last for the brightest.
    uint32_t lum[16];
    uint32_t lowKey = 0xFFFFFFFF, highKey = 0;
    uint32_t low = 0, high = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        lum[i] = 3u * rgb[i][0] + 5u * rgb[i][1] + rgb[i][2];
        const uint32_t key = lum[i] * 16 + 4 * (i % 4) + i / 4;
        if (key < lowKey) {
            lowKey = key;
            low = i;
        }
        if (key > highKey) {
            highKey = key;
            high = i;
        }
    }
    uint32_t lumLow = lum[low];
    uint32_t range = lum[high] - lumLow;
    // Only channel values beyond 5-6-5 can reach the limit, where the tables end; such a block
    // falls back to range 0 and step 0 throughout.
    if (lumLow >= LUM_LIMIT || range >= LUM_LIMIT)
        lumLow = range = 0;
    const int32_t f = int16_t(uint16_t(s_color.f[range]));
    const int32_t r = int32_t(s_color.r[range]);
    uint32_t c0 = uint32_t(rgb[low][0]) << 11 | uint32_t(rgb[low][1]) << 5 | rgb[low][2];
    uint32_t c1 = uint32_t(rgb[high][0]) << 11 | uint32_t(rgb[high][1]) << 5 | rgb[high][2];
    uint32_t flip = 0;
    // A BC1 decoder uses the four-colour palette only for c0 > c1, so the ends are swapped when
    // needed. Packed order is not luminance order: pure red packs above pure green yet is darker.
    // If c0 equals c1, the range is 0 and all codes are 0, which reads as c0 in either palette
    // mode.
    if (c0 < c1) {
        const uint32_t t = c0;
        c0 = c1;
        c1 = t;
        flip = 1;
    }
    uint32_t indices = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        int32_t p = ((int32_t(lum[i]) - int32_t(lumLow) + r) * f) >> 16;
        if (p < 0)
            p = 0;
        // Xor with 1 exchanges codes 0 and 1 as well as 2 and 3, which mirrors the steps to match
        // swapped ends.
        indices |= uint32_t(s_bc1Code[p & 3] ^ flip) << (2 * i);
    }
    block[0] = uint8_t(c0);
    block[1] = uint8_t(c0 >> 8);
    block[2] = uint8_t(c1);
    block[3] = uint8_t(c1 >> 8);
    Store32(block + 4, indices);
}

void TrnEncodeLightBlock(const uint8_t* source, uint32_t stride, uint32_t colorWord, uint8_t block[TRN_BC3_BYTES],
                         uint8_t* half) {
    uint8_t v[16];
    for (uint32_t row = 0; row < 4; ++row)
        std::memcpy(v + 4 * row, source + size_t(row) * stride, 4);
    uint32_t lo = 255, hi = 0;
    for (uint32_t value : v) {
        lo = value < lo ? value : lo;
        hi = value > hi ? value : hi;
    }
    const uint32_t scale = s_alphaScale[hi - lo];
    uint64_t codes = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        // With values 0..15 the scale is 30583: value 2 gives 93934 >> 16 = 1, hence code 2, and
        // value 15 gives position 7, hence code 1.
        const uint32_t position = ((v[i] - lo) * scale + 0x8000) >> 16;
        codes |= uint64_t(s_bc3Code[position & 7]) << (3 * i);
    }
    // Inverting makes the minimum the larger end, and a first end above the second selects the
    // eight-value mode. If both are equal, every code is 0, which reads as the first end in either
    // mode.
    block[0] = uint8_t(255 - lo);
    block[1] = uint8_t(255 - hi);
    for (int i = 0; i < 6; ++i)
        block[2 + i] = uint8_t(codes >> (8 * i));
    Store32(block + 8, colorWord);
    Store32(block + 12, 0);

    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x)
            half[size_t(y) * stride + x] =
                uint8_t((v[8 * y + 2 * x] + v[8 * y + 2 * x + 1] + v[8 * y + 4 + 2 * x] + v[8 * y + 5 + 2 * x]) >> 2);
}

void TrnComposeLayers(const uint8_t* const layers[3], uint8_t block[TRN_BC1_BYTES]) {
    const uint8_t* top = layers[2];
    uint32_t first;
    uint32_t last;
    if (AllSet(top)) {
        std::memcpy(block, top + 8, TRN_BC1_BYTES);
        return;
    }
    if (AllClear(top)) {
        if (AllSet(layers[1])) {
            std::memcpy(block, layers[1] + 8, TRN_BC1_BYTES);
            return;
        }
        if (AllClear(layers[1])) {
            std::memcpy(block, layers[0] + 8, TRN_BC1_BYTES);
            return;
        }
        first = 0;
        last = 1;
    } else {
        // An opaque middle layer hides the bottom one completely, so blending can start from it.
        first = AllSet(layers[1]) ? 1 : 0;
        last = 2;
    }
    uint8_t current[16][3];
    DecodeColorHalf(layers[first] + 8, current);
    for (uint32_t l = first + 1; l <= last; ++l) {
        if (AllClear(layers[l]))
            continue;
        uint8_t colors[16][3];
        DecodeColorHalf(layers[l] + 8, colors);
        const uint64_t alphas = Load64(layers[l]);
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t a = 17 * uint32_t((alphas >> (4 * i)) & 15);
            // 258 / 65536 is slightly more than 1 / 255, so alpha 0 or 255 returns the chosen
            // channel unchanged despite the truncation: 255 * 63 * 258 >> 16 = 63.
            for (uint32_t ch = 0; ch < 3; ++ch)
                current[i][ch] = uint8_t(((a * colors[i][ch] + (255 - a) * current[i][ch]) * 258) >> 16);
        }
    }
    TrnEncodeColorBlock(current, block);
}

void TrnEncodeMipBlock(const uint8_t* source, uint32_t stride, uint8_t block[TRN_BC1_BYTES]) {
    const uint8_t* quads[4] = {source, source + TRN_BC1_BYTES, source + size_t(stride) * TRN_BC1_BYTES,
                               source + (size_t(stride) + 1) * TRN_BC1_BYTES};
    uint8_t out[16][3];
    for (uint32_t q = 0; q < 4; ++q) {
        uint8_t texels[16][3];
        DecodeColorHalf(quads[q], texels);
        for (uint32_t y = 0; y < 2; ++y) {
            for (uint32_t x = 0; x < 2; ++x) {
                const uint32_t s = 8 * y + 2 * x;   // the square's top-left texel
                // Source block q fills one 2 x 2 corner of the output: q = 3, y = 1, x = 0 goes to
                // texel 4 * 3 + 2 = 14.
                uint8_t* o = out[4 * (2 * (q / 2) + y) + 2 * (q % 2) + x];
                for (uint32_t ch = 0; ch < 3; ++ch)
                    o[ch] = uint8_t((texels[s][ch] + texels[s + 1][ch] + texels[s + 4][ch] + texels[s + 5][ch]) >> 2);
            }
        }
    }
    TrnEncodeColorBlock(out, block);
}
