// The codec's encoding side. The colour encoder works in a luma/chroma space
// whose channels each span 0..0xFFFFFF (65793 = 0x10101 is one 8-bit unit):
// it fits a line through the tile along its widest channel, weighting luma
// double, then walks the two end points one 565 step at a time, in the
// direction in which the tile's colours still lie, for as long as the
// weighted distance of the tile to its palette keeps falling.
#include "engine/gr/img/imgdxt.h"

#include "core/endian/endian.h"
#include "core/error/error.h"
#include "engine/gr/img/imgdxtpal.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgpixel.h"

#include <cstdlib>

using namespace IImg;

namespace {

// The luma weights add up to 65793, so white gives 255 * 65793 = 0xFFFFFF. In each chroma channel
// the negative weights add up to 32896, and the offset 8388480 = 255 * 32896 lifts the lowest
// result to exactly 0.
constexpr int32_t YOf(int32_t r, int32_t g, int32_t b) { return 13992 * r + 47053 * g + 4748 * b; }
constexpr int32_t CbOf(int32_t r, int32_t g, int32_t b) { return 32897 * b - 7540 * r - 25356 * g + 8388480; }
constexpr int32_t CrOf(int32_t r, int32_t g, int32_t b) { return 32897 * r - 29881 * g - 3015 * b + 8388480; }

uint32_t Clamp255(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : uint32_t(v); }

// A point of the colour space back to "ARGB 8888" channels (alpha 0).
uint32_t RgbOf(uint32_t y, uint32_t cb, uint32_t cr) {
    // Luma is scaled up by 16 bits and the sum shifted down by 32, so 0xFFFFFF comes back as 255.
    // The chroma products need 64 bits, and a point outside the RGB cube gives a sum below 0 or
    // above 255, which Clamp255 catches.
    const int64_t y64 = int64_t(y) * 65536, cb64 = cb, cr64 = cr;
    const uint32_t r = Clamp255((y64 + 103197 * cr64 - 0xC98E600000) >> 32);
    const uint32_t g = Clamp255((y64 - 12272 * cb64 - 30688 * cr64 + 0x53E8400000) >> 32);
    const uint32_t b = Clamp255((y64 + 121613 * cb64 - 0xED86500000) >> 32);
    return (r << 16) | (g << 8) | b;
}

// One tile in the colour space, with the pixels that take part.
struct Tile {
    int32_t y2[16], cb[16], cr[16];   // y2: luma doubled, as the distance weighs it
    int32_t y[16];
    int32_t r[16], g[16], b[16];
    int32_t weight[16];   // 1 for the pixels that take part ("opaque"), else 0
    uint32_t n;
};

// The sums share their index with s_fieldMask and s_fieldStep; their sign tells the search in
// ImgDxtEncodeColor which way to move an end point.
struct Fit {
    uint32_t error;
    int32_t sums[3];   // blue, green, red: pixel minus its palette colour
    uint32_t indices;
};

// The palette of a candidate and the nearest entry of every opaque pixel
// (index 3 for the others). In three-colour mode entry 3 repeats entry 2,
// and ties go to the lower index, so it is never chosen. The distances are
// summed first, in a loop the compiler runs four pixels at a time; indices
// and the colour sums are only worked out for a candidate that beats bound.
bool Evaluate(const Tile& tile, uint32_t e0, uint32_t e1, uint32_t bound, Fit* fit) {
    // Only e0 > e1 selects the four-colour palette, so the caller must order the end points for
    // its mode. On a false return fit is untouched, which lets the caller pass its best fit as the
    // target and that fit's error as the bound.
    uint32_t pal[4];
    DxtColorPalette(pal, e0, e1);
    int32_t py[4], pcb[4], pcr[4];
    for (uint32_t k = 0; k < 4; ++k) {
        const int32_t r = int32_t(R(pal[k])), g = int32_t(G(pal[k])), b = int32_t(B(pal[k]));
        py[k] = 2 * YOf(r, g, b);
        pcb[k] = CbOf(r, g, b);
        pcr[k] = CrOf(r, g, b);
    }
    int32_t best[16];
    uint32_t chosen[16];
    for (uint32_t i = 0; i < 16; ++i) {
        const int32_t y = tile.y2[i], cb = tile.cb[i], cr = tile.cr[i];
        // A distance is at most four times 0xFFFFFF, two of them from the doubled luma, so even
        // sixteen of them add up to less than 2^31.
        const int32_t d0 = std::abs(y - py[0]) + std::abs(cb - pcb[0]) + std::abs(cr - pcr[0]);
        const int32_t d1 = std::abs(y - py[1]) + std::abs(cb - pcb[1]) + std::abs(cr - pcr[1]);
        const int32_t d2 = std::abs(y - py[2]) + std::abs(cb - pcb[2]) + std::abs(cr - pcr[2]);
        const int32_t d3 = std::abs(y - py[3]) + std::abs(cb - pcb[3]) + std::abs(cr - pcr[3]);
        const int32_t d01 = d1 < d0 ? d1 : d0, d23 = d3 < d2 ? d3 : d2;
        const uint32_t i01 = d1 < d0 ? 1 : 0, i23 = d3 < d2 ? 3 : 2;
        best[i] = (d23 < d01 ? d23 : d01) * tile.weight[i];
        chosen[i] = d23 < d01 ? i23 : i01;
    }
    uint32_t error = 0;
    for (uint32_t i = 0; i < 16; ++i)
        error += uint32_t(best[i]);
    // An equal error is refused too: each accepted candidate strictly lowers the error, so the
    // search cannot circle between equally good pairs.
    if (error >= bound)
        return false;
    uint32_t indices = 0;
    int32_t sums[3] = {0, 0, 0};
    for (uint32_t i = 0; i < 16; ++i) {
        if (!tile.weight[i]) {
            indices |= 3u << (2 * i);
            continue;
        }
        indices |= chosen[i] << (2 * i);
        sums[0] += tile.b[i] - int32_t(B(pal[chosen[i]]));
        sums[1] += tile.g[i] - int32_t(G(pal[chosen[i]]));
        sums[2] += tile.r[i] - int32_t(R(pal[chosen[i]]));
    }
    fit->error = error;
    fit->indices = indices;
    for (uint32_t c = 0; c < 3; ++c)
        fit->sums[c] = sums[c];
    return true;
}

// The value of a line at an axis position, as an unsigned channel value.
uint32_t LineAt(double slope, double offset, int32_t axis) {
    // Written as !(v > 0), the first test also turns a NaN into 0. Both limits come before the
    // cast because converting a double outside the range of uint32_t is undefined.
    const double v = slope * axis + offset;
    if (!(v > 0))
        return 0;
    if (v >= 4294967295.0)
        return 4294967295u;
    return uint32_t(v);
}

// The first pair of end points: the tile's extent along its widest channel,
// the other two channels on their least-squares lines against it,
// quantised outward.
void InitialEndpoints(const Tile& tile, uint32_t* e0, uint32_t* e1) {
    // At least one pixel must take part, or n is 0 and lo and hi keep their starting values.
    // ImgDxtEncodeColor handles the empty tile before it calls this.
    const int32_t* channels[3] = {tile.y, tile.cb, tile.cr};
    int32_t lo[3], hi[3];
    int64_t sums[3];
    for (uint32_t c = 0; c < 3; ++c) {
        const int32_t* v = channels[c];
        int32_t l = 0x7FFFFFFF, h = -1;
        int64_t sum = 0;
        for (uint32_t i = 0; i < 16; ++i) {
            const int32_t w = tile.weight[i];
            const int32_t low = w ? v[i] : 0x7FFFFFFF, high = w ? v[i] : -1;
            l = low < l ? low : l;
            h = high > h ? high : h;
            sum += v[i] * w;
        }
        lo[c] = l;
        hi[c] = h;
        sums[c] = sum;
    }
    // Luma is doubled here to agree with the distance in Evaluate. Ties favour the earlier
    // channel: ranges of 50 for luma, 90 for Cb and 100 for Cr give 100, 90 and 100, and luma
    // stays the axis.
    const uint32_t yRange2 = 2 * uint32_t(hi[0] - lo[0]), cbRange = uint32_t(hi[1] - lo[1]),
                   crRange = uint32_t(hi[2] - lo[2]);
    uint32_t axis = yRange2 < cbRange ? 1 : 0;
    if ((yRange2 > cbRange ? yRange2 : cbRange) < crRange)
        axis = 2;
    const uint32_t other0 = axis == 0 ? 1 : 0, other1 = axis == 2 ? 1 : 2;

    // Both lines share the axis' spread; the sums run in pixel order, and a
    // pixel that takes no part adds an exact zero.
    const double n = tile.n;
    const double sumX = double(sums[axis]);
    const double meanX = sumX / n;
    const int32_t* x = channels[axis];
    const int32_t* y0 = channels[other0];
    const int32_t* y1 = channels[other1];
    double sxx = 0, sxy0 = 0, sxy1 = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        // The dx values add up to zero apart from rounding, so the products below need no
        // subtraction of the other channel's mean.
        const double dx = (x[i] - meanX) * tile.weight[i];
        sxx += dx * dx;
        sxy0 += dx * y0[i];
        sxy1 += dx * y1[i];
    }
    uint32_t low[3], high[3];
    low[axis] = uint32_t(lo[axis]);
    high[axis] = uint32_t(hi[axis]);
    const uint32_t others[2] = {other0, other1};
    const double sxy[2] = {sxy0, sxy1};
    for (uint32_t k = 0; k < 2; ++k) {
        double slope = 0;
        // A flat tile has no spread to divide by. It and any slope steeper than 100 use slope 0,
        // which puts the channel at its mean at both ends.
        if (sxx >= 1 && std::abs(sxy[k] / sxx) <= 100)
            slope = sxy[k] / sxx;
        const double offset = (double(sums[others[k]]) - slope * sumX) / n;
        low[others[k]] = LineAt(slope, offset, lo[axis]);
        high[others[k]] = LineAt(slope, offset, hi[axis]);
    }
    // The low end rounds each field down and the high end rounds up: a red of 100 gives 3100 / 255
    // = 12 at the low end and 3354 / 255 = 13 at the high end.
    const uint32_t lowRgb = RgbOf(low[0], low[1], low[2]), highRgb = RgbOf(high[0], high[1], high[2]);
    *e0 = ((R(lowRgb) * 31 / 255) << 11) | ((G(lowRgb) * 63 / 255) << 5) | (B(lowRgb) * 31 / 255);
    *e1 = (((R(highRgb) * 31 + 254) / 255) << 11) | (((G(highRgb) * 63 + 254) / 255) << 5) |
          ((B(highRgb) * 31 + 254) / 255);
    // Equal end points would leave no line to search and fit neither mode in OrderFits. Only blue
    // moves, away from its limit, so nothing carries into green.
    if (*e0 == *e1) {
        if ((*e1 & 0x1F) == 0x1F)
            *e0 -= 1;
        else
            *e1 += 1;
    }
}

bool OrderFits(uint32_t e0, uint32_t e1, bool fourColor) { return fourColor ? e0 > e1 : e0 < e1; }

constexpr uint32_t s_fieldMask[3] = {0x1F, 0x7E0, 0xF800};
constexpr uint32_t s_fieldStep[3] = {0x1, 0x20, 0x800};

// The alpha byte of every pixel as a palette index of an interpolated part.
constexpr uint32_t s_remapEight[8] = {1, 7, 6, 5, 4, 3, 2, 0};
// Position 0 is the first end value, 5 the second, and 1 to 4 are the blends at indices 2 to 5.
// The eight-value table counts up from the smaller end value, which is stored second.
constexpr uint32_t s_remapSix[6] = {0, 2, 3, 4, 5, 1};

void StorePart(uint32_t block[2], uint64_t bits) {
    block[0] = uint32_t(bits);
    block[1] = uint32_t(bits >> 32);
}

}  // namespace

// Fits a line for a starting pair, then improves one field of one end point at a time. The number
// of pixels at or above alphaThreshold fixes the mode for the whole search; a threshold of 0 takes
// in all sixteen.
void ImgDxtEncodeColor(uint16_t endpoints[2], uint32_t* indices, const uint32_t pixels[IMG_DXT_TEXELS],
                       uint32_t alphaThreshold) {
    Tile tile;
    tile.n = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t p = pixels[i];
        tile.weight[i] = A(p) >= alphaThreshold;
        tile.n += uint32_t(tile.weight[i]);
        tile.r[i] = int32_t(R(p));
        tile.g[i] = int32_t(G(p));
        tile.b[i] = int32_t(B(p));
        tile.y[i] = YOf(tile.r[i], tile.g[i], tile.b[i]);
        tile.y2[i] = 2 * tile.y[i];
        tile.cb[i] = CbOf(tile.r[i], tile.g[i], tile.b[i]);
        tile.cr[i] = CrOf(tile.r[i], tile.g[i], tile.b[i]);
    }
    // With no opaque pixel the indices are all 3, and the end points are forced into ascending
    // order so the block reads as three-colour: c = 0 gives 0 and 1, any other c gives c - 1 and
    // c.
    if (!tile.n) {
        const uint32_t c = (g_imgPrecTable[IMG_PREC_DN_5_8 + R(pixels[0])] << 11) |
                           (g_imgPrecTable[IMG_PREC_DN_6_8 + G(pixels[0])] << 5) |
                           g_imgPrecTable[IMG_PREC_DN_5_8 + B(pixels[0])];
        endpoints[0] = uint16_t(c ? c - 1 : 0);
        endpoints[1] = uint16_t(c ? c : 1);
        *indices = 0xFFFFFFFF;
        return;
    }
    const bool fourColor = tile.n == 16;
    uint32_t cand[2];
    InitialEndpoints(tile, &cand[0], &cand[1]);
    if (!OrderFits(cand[0], cand[1], fourColor)) {
        const uint32_t t = cand[0];
        cand[0] = cand[1];
        cand[1] = t;
    }

    uint32_t kept[2] = {cand[0], cand[1]};
    // The starting error is above any sum Evaluate can return, so the first pair is accepted and
    // kept always has matching indices.
    Fit keptFit{0xFFFFFFFF, {0, 0, 0}, 0};
    // The search stops early once the mean distance per opaque pixel is below 2^19, a little under
    // eight 8-bit units.
    const uint32_t good = tile.n << 19;
    // t numbers the six moves: t / 2 is the field (blue, green, red) and t % 2 the end point. A
    // success steps t back so the same move is tried again, a failure leaves it on the next move,
    // and t = 6 ends the search.
    for (uint32_t t = 0;;) {
        ASSERT_MSG(cand[0] == cand[1] || (cand[0] > cand[1]) == fourColor,
                   "(endpoint[0] > endpoint[1]) == (!transparent)");
        if (Evaluate(tile, cand[0], cand[1], keptFit.error, &keptFit)) {
            kept[0] = cand[0];
            kept[1] = cand[1];
            if (keptFit.error < good)
                break;
            if (t > 0)
                --t;
        }
        const uint32_t ch = t / 2;
        if (ch == 3)
            break;
        const uint32_t k = t % 2;
        const uint32_t mask = s_fieldMask[ch], step = s_fieldStep[ch];
        cand[0] = kept[0];
        cand[1] = kept[1];
        // A positive sum means the pixels lie above their palette colours, so the field goes up;
        // zero or less sends it down. The mask keeps a carry or borrow out of the neighbouring
        // fields: blue 31 plus 1 wraps to 0, and such a candidate survives only if its error is
        // lower.
        const uint32_t moved = keptFit.sums[ch] >= 1 ? kept[k] + step : kept[k] - step;
        cand[k] = (kept[k] & ~mask) | (moved & mask);
        // Equal end points are let through in either mode: the four palette entries are then the
        // same colour and each opaque pixel gets index 0, so the mode makes no difference to it.
        if (cand[0] != cand[1] && !OrderFits(cand[0], cand[1], fourColor)) {
            const uint32_t swap = cand[0];
            cand[0] = cand[1];
            cand[1] = swap;
        }
        ++t;
    }
    endpoints[0] = uint16_t(kept[0]);
    endpoints[1] = uint16_t(kept[1]);
    *indices = keptFit.indices;
}

// lo and hi leave out 0 and 255, which the six-value mode stores exactly; loAll and hiAll span
// everything. The mode with the finer step is used.
void ImgDxtEncodeAlpha(uint32_t block[2], const uint32_t pixels[IMG_DXT_TEXELS]) {
    uint32_t lo = 255, loAll = 255, hi = 0, hiAll = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t a = A(pixels[i]);
        if (a && a < lo)
            lo = a;
        if (a < loAll)
            loAll = a;
        if (a < 255 && a > hi)
            hi = a;
        if (a > hiAll)
            hiAll = a;
    }
    uint64_t bits;
    // This compares the steps (hiAll - loAll) / 7 and (hi - lo) / 5 without dividing. Alphas of 0,
    // 100, 200 and 255 give 700 against 1275 and take the six-value mode. lo < hi also makes range
    // non-zero.
    if (lo < hi && 7 * (hi - lo) >= 5 * (hiAll - loAll)) {
        const uint32_t range = hiAll - loAll;
        bits = hiAll | (loAll << 8);
        for (uint32_t i = 0; i < 16; ++i) {
            // range / 14 is half a step, for rounding. With end values 240 and 100, alpha 135
            // gives (10 + 35) * 7 / 140 = 2, which maps to index 6, a palette value of 140.
            const uint32_t p = (range / 14 + A(pixels[i]) - loAll) * 7 / range;
            ASSERT_MSG(p < 8, "index < arrsize(remapTable)");
            bits |= uint64_t(s_remapEight[p & 7]) << (16 + 3 * i);
        }
    } else {
        // a0 must stay below a1, both to select the six-value mode and to keep the divisor below
        // non-zero. A tile of only 0 and 255 has lo = 255 and hi = 0 and ends up with 254 and 255,
        // which no texel uses.
        const uint32_t a0 = lo < 254 ? lo : 254;
        const uint32_t a1 = a0 + 1 > hi ? a0 + 1 : hi;
        bits = a0 | (a1 << 8);
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t a = A(pixels[i]);
            uint32_t index;
            if (a == 0) {
                index = 6;
            } else if (a == 255) {
                index = 7;
            } else {
                const uint32_t p = ((a1 - a0) / 10 + a - a0) * 5 / (a1 - a0);
                ASSERT_MSG(p <= 5, "index <= 5");
                index = s_remapSix[p <= 5 ? p : 5];
            }
            bits |= uint64_t(index) << (16 + 3 * i);
        }
    }
    StorePart(block, bits);
}

// Each alpha is rounded to four bits, texel 0 lowest: 128 gives 2048 / 255 = 8, and 255 gives 15.
void ImgDxtEncodeExplicitAlpha(uint32_t block[2], const uint32_t pixels[IMG_DXT_TEXELS]) {
    uint64_t bits = 0;
    for (uint32_t i = 0; i < 16; ++i)
        bits |= uint64_t((A(pixels[i]) * 15 + 128) / 255) << (4 * i);
    StorePart(block, bits);
}

// Both end values are alpha and the index bits are zero, so each texel reads entry 0, which is
// alpha in either mode.
void ImgDxtEncodeSolidAlpha(uint32_t block[2], uint32_t alpha) {
    ASSERT_MSG(alpha <= 0xff, "alpha <= 0xff");
    block[0] = (alpha & 0xFF) | ((alpha & 0xFF) << 8);
    block[1] = 0;
}

// Each channel either hits a level or lies between two adjacent ones. eA collects the nearer
// levels, eB the farther ones, and one shared index has to serve all three channels.
void ImgDxtEncodeSolidBlock(uint32_t block[2], uint32_t color, bool allowThreeColor) {
    struct ChannelFit {
        uint32_t value, width, shift;
    };
    const ChannelFit channels[3] = {{R(color), 5, 11}, {G(color), 6, 5}, {B(color), 5, 0}};
    uint32_t eA = 0, eB = 0, k = 0, sum = 0;
    for (const ChannelFit& c : channels) {
        const uint32_t v = c.value, w = c.width;
        const uint32_t q = (v - (v >> w)) >> (8 - w);
        const uint32_t vq = EqUp(8, w, q), vq1 = EqUp(8, w, q + 1);
        // f is the position of v between levels q and q + 1 in twelfths, so a third is 4 and a
        // half is 6. At f = 4, q is near, q + 1 is far, and 4 goes into sum.
        const uint32_t f = (v - vq) * 12 / (vq1 - vq);
        uint32_t nearQ = q, farQ = q;
        if (f >= 10) {
            nearQ = farQ = q + 1;
        } else if (f >= 6) {
            nearQ = q + 1;
        } else if (f >= 2) {
            farQ = q + 1;
        }
        eA |= nearQ << c.shift;
        eB |= farQ << c.shift;
        if (nearQ != farQ) {
            ++k;
            sum += nearQ == q ? f : 12 - f;
        }
    }
    // m is the rounded mean distance from eA towards eB over the channels that need blending.
    // Three-colour mode pays off only near the midpoint or when the end points are equal.
    uint32_t m = k ? (sum + k / 2) / k : 0;
    const bool threeColor = allowThreeColor && (k == 0 || m == 5 || m == 6);
    // Four-colour mode needs different end points, so the unused one is moved by one and m points
    // at the exact one.
    if (k == 0 && !threeColor) {
        if (eB == 0xFFFF) {
            m = 12;
            eA -= 1;
        } else {
            m = 0;
            eB += 1;
        }
    }
    // A decoder takes eA <= eB as three-colour mode. Swapping the ends to get the wanted mode also
    // mirrors the position m.
    if ((eA <= eB) != threeColor) {
        const uint32_t t = eA;
        eA = eB;
        eB = t;
        m = 12 - m;
    }
    uint32_t index;
    if (threeColor)
        index = 2;
    else if (m < 2)
        index = 0;
    else if (m <= 5)
        index = 2;
    else if (m < 10)
        index = 3;
    else
        index = 1;
    block[0] = eA | (eB << 16);
    // The multiplication repeats the two-bit index for all sixteen texels.
    block[1] = index * 0x55555555u;
}

// Writes the alpha part, if the encoding has one, before the colour part, and sets count to the
// words written. The pixels are working storage and may be changed.
void ImgDxtEncodeBlock(uint32_t out[4], uint32_t* count, uint32_t pixels[IMG_DXT_TEXELS], uint32_t alphaEnc,
                       uint32_t colorEnc) {
    if (colorEnc == IMG_DXT_COLOR_NORMALISED) {
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t p = pixels[i];
            uint32_t m = R(p) > G(p) ? R(p) : G(p);
            m = m > B(p) ? m : B(p);
            pixels[i] = (m << 24) | (p & 0xFFFFFF);
        }
    }
    uint32_t n = 0;
    switch (alphaEnc) {
    case IMG_DXT_ALPHA_OPAQUE:
    case IMG_DXT_ALPHA_ONE_BIT:
        break;
    case IMG_DXT_ALPHA_EXPLICIT:
        ImgDxtEncodeExplicitAlpha(out, pixels);
        n = 2;
        break;
    case IMG_DXT_ALPHA_INTERPOLATED:
        ImgDxtEncodeAlpha(out, pixels);
        n = 2;
        break;
    default:
        ASSERT_NO_DEFAULT(alphaEnc);
        *count = 0;
        return;
    }
    if (colorEnc == IMG_DXT_COLOR_NONE) {
        *count = n;
        return;
    }
    if (n && (colorEnc == IMG_DXT_COLOR_PREMULTIPLIED || colorEnc == IMG_DXT_COLOR_NORMALISED)) {
        // The colour is taken relative to the alpha the block will really
        // hold, not to the alpha the tile asked for.
        uint8_t part[IMG_DXT_PART_BYTES];
        ImgDxtStoreWords(part, out, 2);
        if (alphaEnc == IMG_DXT_ALPHA_EXPLICIT)
            ImgDxtDecodeExplicitAlpha(pixels, part);
        else
            ImgDxtDecodeAlpha(pixels, part);
        // This relies on the decoders replacing the alpha and leaving the colour in place.
        // Division can overshoot when the stored alpha is below the channel: 120 over 119 gives
        // 257, hence the limit of 255.
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t p = pixels[i], a = A(p);
            uint32_t r, g, b;
            if (colorEnc == IMG_DXT_COLOR_PREMULTIPLIED) {
                r = (R(p) * a + 128) / 255;
                g = (G(p) * a + 128) / 255;
                b = (B(p) * a + 128) / 255;
            } else if (!a) {
                r = g = b = 0;
            } else {
                r = (R(p) * 255 + a / 2) / a;
                g = (G(p) * 255 + a / 2) / a;
                b = (B(p) * 255 + a / 2) / a;
                r = r < 255 ? r : 255;
                g = g < 255 ? g : 255;
                b = b < 255 ? b : 255;
            }
            pixels[i] = a ? Argb(a, r, g, b) : 0;
        }
    }
    uint16_t endpoints[2];
    ImgDxtEncodeColor(endpoints, &out[n + 1], pixels, alphaEnc == IMG_DXT_ALPHA_ONE_BIT ? 128 : 0);
    out[n] = endpoints[0] | (uint32_t(endpoints[1]) << 16);
    *count = n + 2;
}
