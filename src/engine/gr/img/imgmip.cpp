/*
 * Shrinks uncompressed images one mip level at a time and keeps the table through which the filter
 * of a format is found. ImgBuildMips looks the filter up once, then walks down the levels, each
 * new one serving as the source of the next, and picks the filter call by the sides that still
 * halve. A filter gathers two or four source pixels for each destination pixel and hands them to a
 * mean: Mean8888 for 32-bit pixels, the table-driven Mean for the rest. Registration has to come
 * before any building, since a format without a filter fails an assert.
 */
#include "engine/gr/img/imgmip.h"

#include "core/error/error.h"

#include <cstring>

namespace {

// Built on the first call, so registration does not depend on the order in which static objects
// are constructed. The nodes are chained through their own m_hashLink.
THash<ImgMipShrink, THashKeyVal<uint32_t>>& MipHash() {
    static THash<ImgMipShrink, THashKeyVal<uint32_t>> s_mipHash(&ImgMipShrink::m_hashLink);
    return s_mipHash;
}

// The rules differ only when the samples' alphas differ; with equal alphas, or no alpha field,
// Mean takes the plain path whatever the rule.
enum MipRule { MIP_PLAIN, MIP_WEIGHTED, MIP_ONE_BIT };

// Position of the lowest bit and number of bits. The width has to stay below 32 for the mask in
// FieldOf.
struct Field {
    uint8_t offset, width;
};

// One filter for every uncompressed format: the pixel's fields as the
// format lays them out, which of them is alpha, and the rule.
struct FieldLayout {
    uint32_t bytes;
    uint32_t fieldCount;
    Field fields[4];
    int alpha;   // index into fields, or -1
    MipRule rule;
};

// Puts the pixel together byte by byte, lowest byte first, so 3-byte pixels and unaligned rows
// need no special case. At most 4 bytes fit.
uint32_t ReadPixel(const uint8_t* p, uint32_t bytes) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

void WritePixel(uint8_t* p, uint32_t bytes, uint32_t v) {
    for (uint32_t i = 0; i < bytes; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint32_t FieldOf(uint32_t pixel, Field f) { return (pixel >> f.offset) & ((1u << f.width) - 1); }

// Takes 2 or 4 samples. All sums are whole numbers: the plain path rounds halves up, the two alpha
// paths drop the remainder.
uint32_t Mean(const FieldLayout& l, const uint32_t* s, uint32_t n) {
    uint32_t vals[4][4] = {};
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t f = 0; f < l.fieldCount; ++f)
            vals[i][f] = FieldOf(s[i], l.fields[f]);

    auto plain = [&](uint32_t f) {
        // Starting at n / 2 rounds halves up: 1 and 2 give (1 + 1 + 2) / 2 = 2.
        uint32_t sum = n / 2;
        for (uint32_t i = 0; i < n; ++i)
            sum += vals[i][f];
        return sum / n;
    };
    uint32_t out[4];
    // Stays true for a layout without alpha, which keeps index -1 out of the branches below.
    bool allEqual = true;
    if (l.alpha >= 0)
        for (uint32_t i = 1; i < n; ++i)
            allEqual &= vals[i][l.alpha] == vals[0][l.alpha];
    if (l.rule == MIP_PLAIN || allEqual) {
        for (uint32_t f = 0; f < l.fieldCount; ++f)
            out[f] = plain(f);
        if (l.alpha >= 0)
            out[l.alpha] = vals[0][l.alpha];
    } else if (l.rule == MIP_WEIGHTED) {
        // The alphas differ here, so at least one is above 0 and total cannot be 0. For "AL 44"
        // samples with alpha 15, luminance 8 and alpha 5, luminance 0, total is 20 and the
        // luminance 120 / 20 = 6.
        uint32_t total = 0;
        for (uint32_t i = 0; i < n; ++i)
            total += vals[i][l.alpha];
        for (uint32_t f = 0; f < l.fieldCount; ++f) {
            uint32_t sum = 0;
            for (uint32_t i = 0; i < n; ++i)
                sum += vals[i][f] * vals[i][l.alpha];
            out[f] = sum / total;
        }
        // Has to follow the loop, which also filled the alpha slot, with alpha weighted by itself:
        // in the example above (225 + 25) / 20 = 12, where the mean is 10.
        out[l.alpha] = total / n;
    } else {
        // Exactly one of the two has alpha, and that pixel is taken whole. Its alpha bit stays
        // set, in line with the rule for four: half the samples are enough.
        if (n == 2)
            return vals[0][l.alpha] ? s[0] : s[1];
        // Between 1 and 3, as the alphas are mixed. Summing works as counting only because the
        // alpha field is one bit wide.
        uint32_t k = 0;
        for (uint32_t i = 0; i < n; ++i)
            k += vals[i][l.alpha];
        for (uint32_t f = 0; f < l.fieldCount; ++f) {
            uint32_t sum = 0;
            for (uint32_t i = 0; i < n; ++i)
                sum += vals[i][l.alpha] ? vals[i][f] : 0;
            out[f] = sum / k;
        }
        out[l.alpha] = k >= 2 ? 1 : 0;
    }
    // No mask is needed, since a mean never exceeds the largest value of its field. Bits that
    // belong to no field come out as 0.
    uint32_t result = 0;
    for (uint32_t f = 0; f < l.fieldCount; ++f)
        result |= out[f] << l.fields[f].offset;
    return result;
}

class FieldShrink final : public ImgMipShrink {
public:
    FieldShrink(uint32_t format, const FieldLayout& layout) : ImgMipShrink(format), m_layout(layout) {}

    void ShrinkXY(void* dest, uint32_t destPitch, Coord2u destDims, const void* source,
                  uint32_t sourcePitch) const override {
        Run(dest, destPitch, destDims, source, sourcePitch, 2, 2);
    }
    void ShrinkX(void* dest, uint32_t destPitch, Coord2u destDims, const void* source,
                 uint32_t sourcePitch) const override {
        Run(dest, destPitch, destDims, source, sourcePitch, 2, 1);
    }
    void ShrinkY(void* dest, uint32_t destPitch, Coord2u destDims, const void* source,
                 uint32_t sourcePitch) const override {
        Run(dest, destPitch, destDims, source, sourcePitch, 1, 2);
    }

private:
    // fx and fy are 1 or 2, the source pixels taken along each axis; the source is read as
    // destDims times these factors.
    void Run(void* dest, uint32_t destPitch, Coord2u destDims, const void* source, uint32_t sourcePitch,
             uint32_t fx, uint32_t fy) const {
        const uint32_t bytes = m_layout.bytes;
        if (!destPitch)
            destPitch = destDims.x * bytes;
        if (!sourcePitch)
            sourcePitch = destDims.x * fx * bytes;
        auto* d = static_cast<uint8_t*>(dest);
        const auto* s = static_cast<const uint8_t*>(source);
        for (uint32_t y = 0; y < destDims.y; ++y) {
            // Widened to size_t before multiplying, so that the offset is not cut to 32 bits where
            // size_t is larger.
            const uint8_t* row0 = s + size_t(y) * fy * sourcePitch;
            const uint8_t* row1 = row0 + (fy == 2 ? sourcePitch : 0);
            uint8_t* out = d + size_t(y) * destPitch;
            for (uint32_t x = 0; x < destDims.x; ++x) {
                uint32_t samples[4];
                uint32_t n = 0;
                samples[n++] = ReadPixel(row0 + size_t(x) * fx * bytes, bytes);
                if (fx == 2)
                    samples[n++] = ReadPixel(row0 + (size_t(x) * 2 + 1) * bytes, bytes);
                if (fy == 2) {
                    samples[n++] = ReadPixel(row1 + size_t(x) * fx * bytes, bytes);
                    if (fx == 2)
                        samples[n++] = ReadPixel(row1 + (size_t(x) * 2 + 1) * bytes, bytes);
                }
                WritePixel(out + size_t(x) * bytes, bytes, Mean(m_layout, samples, n));
            }
        }
    }

    FieldLayout m_layout;
};

// "ARGB 8888" and "XRGB 8888", the formats nearly every texture is built
// in: the equal-alpha case (every opaque texel) averages the channels where
// they lie, two at a time, and only mixed alphas are unpacked.
template <uint32_t N>
uint32_t Mean8888(const uint32_t* s) {
    // N has to be 2 or 4: the shift and the rounding below cover no other count.
    const uint32_t a0 = s[0] >> 24;
    bool equal = true;
    for (uint32_t i = 1; i < N; ++i)
        equal &= (s[i] >> 24) == a0;
    if (equal) {
        constexpr uint32_t shift = N == 4 ? 2 : 1;
        // Red and blue share one word, 16 bits apart. Four samples add up to at most 4 * 255 + 2 =
        // 1022, so blue never carries into red. N / 2 in each lane rounds halves up: reds 0xFF and
        // 0x00 give 0x100 >> 1 = 0x80.
        uint32_t rb = (N / 2) * 0x00010001u, g = (N / 2) * 0x00000100u;
        for (uint32_t i = 0; i < N; ++i) {
            rb += s[i] & 0x00FF00FFu;
            g += s[i] & 0x0000FF00u;
        }
        // The masks drop the low bits of red, which the shift moves down towards blue, and the
        // fraction bits of green.
        return (s[0] & 0xFF000000u) | ((rb >> shift) & 0x00FF00FFu) | ((g >> shift) & 0x0000FF00u);
    }
    // Mixed alphas mean total is above 0. For 0x40FF0000 and 0xC00000FF it is 256: red 255 * 64 /
    // 256 = 63, blue 255 * 192 / 256 = 191, alpha 128, together 0x803F00BF.
    uint32_t total = 0, b = 0, gr = 0, r = 0;
    for (uint32_t i = 0; i < N; ++i) {
        const uint32_t a = s[i] >> 24;
        total += a;
        b += (s[i] & 0xFF) * a;
        gr += ((s[i] >> 8) & 0xFF) * a;
        r += ((s[i] >> 16) & 0xFF) * a;
    }
    return ((total / N) << 24) | ((r / total) << 16) | ((gr / total) << 8) | (b / total);
}

// Serves both 32-bit formats with the same code, so the top byte acts as the weight even where the
// format calls it X.
class Shrink8888 final : public ImgMipShrink {
public:
    explicit Shrink8888(uint32_t format) : ImgMipShrink(format) {}

    void ShrinkXY(void* dest, uint32_t destPitch, Coord2u destDims, const void* source,
                  uint32_t sourcePitch) const override {
        Run<2, 2>(dest, destPitch, destDims, source, sourcePitch);
    }
    void ShrinkX(void* dest, uint32_t destPitch, Coord2u destDims, const void* source,
                 uint32_t sourcePitch) const override {
        Run<2, 1>(dest, destPitch, destDims, source, sourcePitch);
    }
    void ShrinkY(void* dest, uint32_t destPitch, Coord2u destDims, const void* source,
                 uint32_t sourcePitch) const override {
        Run<1, 2>(dest, destPitch, destDims, source, sourcePitch);
    }

private:
    // The factors are template arguments so that the sample count of Mean8888 is fixed when
    // compiling.
    template <uint32_t FX, uint32_t FY>
    static void Run(void* dest, uint32_t destPitch, Coord2u destDims, const void* source, uint32_t sourcePitch) {
        if (!destPitch)
            destPitch = destDims.x * 4;
        if (!sourcePitch)
            sourcePitch = destDims.x * FX * 4;
        auto* d = static_cast<uint8_t*>(dest);
        const auto* s = static_cast<const uint8_t*>(source);
        for (uint32_t y = 0; y < destDims.y; ++y) {
            const uint8_t* row0 = s + size_t(y) * FY * sourcePitch;
            const uint8_t* row1 = row0 + (FY == 2 ? sourcePitch : 0);
            auto* out = reinterpret_cast<uint32_t*>(d + size_t(y) * destPitch);
            for (uint32_t x = 0; x < destDims.x; ++x) {
                uint32_t samples[4];
                // With FX 2 this takes both neighbours at once; the row below, if used, follows
                // them in samples.
                std::memcpy(samples, row0 + size_t(x) * FX * 4, FX * 4);
                if (FY == 2)
                    std::memcpy(samples + FX, row1 + size_t(x) * FX * 4, FX * 4);
                const uint32_t pixel = Mean8888<FX * FY>(samples);
                std::memcpy(out + x, &pixel, 4);
            }
        }
    }
};

// Fields run from the lowest bit up, and the empty entries past fieldCount are never read.
constexpr FieldLayout ARGB4 = {2, 4, {{0, 4}, {4, 4}, {8, 4}, {12, 4}}, 3, MIP_WEIGHTED};
constexpr FieldLayout ARGB1 = {2, 4, {{0, 5}, {5, 5}, {10, 5}, {15, 1}}, 3, MIP_ONE_BIT};
constexpr FieldLayout RGB8 = {3, 3, {{0, 8}, {8, 8}, {16, 8}, {}}, -1, MIP_PLAIN};
constexpr FieldLayout RGB565 = {2, 3, {{0, 5}, {5, 6}, {11, 5}, {}}, -1, MIP_PLAIN};
constexpr FieldLayout RGB555 = {2, 3, {{0, 5}, {5, 5}, {10, 5}, {}}, -1, MIP_PLAIN};
constexpr FieldLayout AL88 = {2, 2, {{0, 8}, {8, 8}, {}, {}}, 1, MIP_WEIGHTED};
constexpr FieldLayout AL44 = {1, 2, {{0, 4}, {4, 4}, {}, {}}, 1, MIP_WEIGHTED};
// One field without alpha: "A 8" and "AL 8" are averaged plainly too, as there is no separate
// colour to weigh.
constexpr FieldLayout BYTE = {1, 1, {{0, 8}, {}, {}, {}}, -1, MIP_PLAIN};

}  // namespace

// The table links the object itself, so it has to outlive every lookup. A second filter for the
// same format fails the assert.
void ImgMipRegister(ImgMipShrink* shrink) {
    ASSERT(shrink);
    ASSERT(!ImgMipFind(shrink->m_key));
    MipHash().Add(shrink, shrink->m_key);
}

const ImgMipShrink* ImgMipFind(uint32_t format) {
    // The format is its own hash: a registry of a few formats needs no mix.
    const auto& hash = MipHash();
    // Different formats can share a slot, so hash and key are both compared. Null means that the
    // format has no filter.
    for (ImgMipShrink* node = hash.SlotHead(format); node; node = hash.SlotNext(node))
        if (hash.NodeHash(node) == format && node->m_key == format)
            return node;
    return nullptr;
}

void ImgBuildMips(void* const* levels, uint32_t format, Coord2u topDims, const uint32_t* pitches,
                  uint32_t levelsProvided, uint32_t levelsRequested) {
    ASSERT(format < GR_FORMATS);
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(levelsProvided);
    ASSERT(levelsProvided <= levelsRequested);
    // Looked up even when there is nothing to build, so a format without a filter fails here in
    // any case.
    const ImgMipShrink* shrink = ImgMipFind(format);
    ASSERT(shrink);
    const uint32_t shift = levelsProvided - 1;
    // Size of the last level provided. Shifting by 32 or more is undefined, so such counts give 0,
    // which is raised to 1 below: 8 x 2 with three levels provided gives 2 x 0, then 2 x 1.
    Coord2u prevDims{shift < 32 ? topDims.x >> shift : 0, shift < 32 ? topDims.y >> shift : 0};
    if (!prevDims.x)
        prevDims.x = 1;
    if (!prevDims.y)
        prevDims.y = 1;
    uint32_t prevPitch = pitches ? pitches[levelsProvided - 1] : 0;
    for (uint32_t level = levelsProvided; level < levelsRequested; ++level) {
        // A side has to be even or already 1, because halving 5 to 2 would leave the last column
        // unread.
        ASSERT((prevDims.x == 1) || !(prevDims.x & 1));
        ASSERT((prevDims.y == 1) || !(prevDims.y & 1));
        // A side of 1 stays 1 while the other goes on: 8 x 2 becomes 4 x 1 by ShrinkXY, then 2 x 1
        // and 1 x 1 by ShrinkX.
        const Coord2u nextDims{prevDims.x > 1 ? prevDims.x / 2 : 1, prevDims.y > 1 ? prevDims.y / 2 : 1};
        const uint32_t pitch = pitches ? pitches[level] : 0;
        if (prevDims.x > nextDims.x && prevDims.y > nextDims.y) {
            shrink->ShrinkXY(levels[level], pitch, nextDims, levels[level - 1], prevPitch);
        } else if (prevDims.x > nextDims.x) {
            shrink->ShrinkX(levels[level], pitch, nextDims, levels[level - 1], prevPitch);
        } else {
            // Fails when both sides are already 1, that is when more levels are requested than the
            // size has: 4 x 4 has three.
            ASSERT(prevDims.y > nextDims.y);
            shrink->ShrinkY(levels[level], pitch, nextDims, levels[level - 1], prevPitch);
        }
        prevDims = nextDims;
        prevPitch = pitch;
    }
}

// Same mean as the 32-bit filters; the weighted rule of the block formats goes through these two
// functions.
uint32_t ImgMipAverage2(uint32_t p, uint32_t q) {
    const uint32_t s[2] = {p, q};
    return Mean8888<2>(s);
}

uint32_t ImgMipAverage4(uint32_t p, uint32_t q, uint32_t r, uint32_t s) {
    const uint32_t samples[4] = {p, q, r, s};
    return Mean8888<4>(samples);
}

uint32_t ImgMipUnpremultiply(uint32_t p) {
    const uint32_t a = p >> 24;
    if (!a)
        return p;
    uint32_t out = p & 0xFF000000u;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        // A colour above its alpha would pass 255 and spill into the next channel: 0x90 with alpha
        // 0x80 gives 286, held at 255. In range, 0x40 with alpha 0x80 gives 127.
        const uint32_t c = ((p >> shift) & 0xFF) * 255 / a;
        out |= (c < 255 ? c : 255) << shift;
    }
    return out;
}

// To be called once, as a repeat would register the same formats again. The filters are static
// because the table keeps pointers to them.
void ImgMipRegisterPixel() {
    static Shrink8888 s_argb8888(GR_FORMAT_ARGB8888), s_xrgb8888(GR_FORMAT_XRGB8888);
    static FieldShrink s_argb4444(GR_FORMAT_ARGB4444, ARGB4), s_argb1555(GR_FORMAT_ARGB1555, ARGB1), s_rgb888(GR_FORMAT_RGB888, RGB8),
        s_rgb565(GR_FORMAT_RGB565, RGB565), s_rgb555(GR_FORMAT_RGB555, RGB555), s_al88(GR_FORMAT_AL88, AL88),
        s_al44(GR_FORMAT_AL44, AL44), s_al8(GR_FORMAT_AL8, BYTE), s_l8(GR_FORMAT_L8, BYTE), s_a8(GR_FORMAT_A8, BYTE);
    for (ImgMipShrink* shrink : {static_cast<ImgMipShrink*>(&s_argb8888), static_cast<ImgMipShrink*>(&s_xrgb8888),
                                 static_cast<ImgMipShrink*>(&s_argb4444), static_cast<ImgMipShrink*>(&s_argb1555),
                                 static_cast<ImgMipShrink*>(&s_rgb888), static_cast<ImgMipShrink*>(&s_rgb565),
                                 static_cast<ImgMipShrink*>(&s_rgb555), static_cast<ImgMipShrink*>(&s_al88),
                                 static_cast<ImgMipShrink*>(&s_al44), static_cast<ImgMipShrink*>(&s_al8),
                                 static_cast<ImgMipShrink*>(&s_l8), static_cast<ImgMipShrink*>(&s_a8)})
        ImgMipRegister(shrink);
}
