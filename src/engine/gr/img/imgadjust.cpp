/*
 * Builds colour matrices step by step and applies them in place through a hash of adjusters keyed
 * by pixel format. Each builder multiplies its step onto the left of the caller's matrix, so the
 * matrix has to start from ImgAdjustInit and the steps act on a colour in the order of the calls.
 * ImgAdjust turns the finished matrix into fixed point once, looks up the adjuster and runs it on
 * each level. ImgAdjustRegisterAll must therefore come before the first ImgAdjust. The adjusters
 * differ in how they unpack and repack colour but share Transform for the arithmetic, and they
 * keep no state about the image.
 */
#include "engine/gr/img/imgadjust.h"

#include "core/error/error.h"
#include "engine/gr/img/imgdxt.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// Built on first use, so registration does not depend on the order of static initialisation. Nodes
// are linked through their own m_hashLink, so a registered adjuster must outlive its use in the
// hash.
THash<ImgAdjuster, THashKeyVal<uint32_t>>& AdjustHash() {
    static THash<ImgAdjuster, THashKeyVal<uint32_t>> s_adjustHash(&ImgAdjuster::m_hashLink);
    return s_adjustHash;
}

// One channel of one output row: the accumulator is clamped to the 8.16
// range before the fraction is dropped. The sum is formed in 64 bits so
// that no matrix, however steep, can wrap it.
inline uint32_t Row(const int32_t* row, uint32_t b, uint32_t g, uint32_t r) {
    // Coefficients carry 16 fraction bits and channels none, so the sum has 16 as well: a factor
    // of 0.5 on 255 gives 32768 * 255, which shifts down to 127.
    int64_t acc = int64_t(row[0]) * b + int64_t(row[1]) * g + int64_t(row[2]) * r + row[3];
    if (acc > 0xFFFFFF)
        acc = 0xFFFFFF;
    // A negative sum would otherwise turn into a huge unsigned value in the conversion below.
    if (acc < 0)
        acc = 0;
    return uint32_t(acc >> 16);
}

// Blue, green, red through the matrix, in place.
inline void Transform(const ImgAdjustFixed& m, uint32_t& b, uint32_t& g, uint32_t& r) {
    // All three rows read the old channels, so no channel may be overwritten until the last row is
    // done.
    const uint32_t nb = Row(m.m[0], b, g, r), ng = Row(m.m[1], b, g, r), nr = Row(m.m[2], b, g, r);
    b = nb;
    g = ng;
    r = nr;
}

// Luminance enters as grey and leaves by weights that add up to 65793, so
// that white stays 255.
inline uint32_t Luminance(const ImgAdjustFixed& m, uint32_t l) {
    uint32_t b = l, g = l, r = l;
    Transform(m, b, g, r);
    // White gives 65793 * 255 = 0xFFFFFF, which shifts down to 255, so the result fits a byte. A
    // tint survives only as a change of brightness, since the three channels are merged again.
    return (14443 * r + 46649 * g + 4701 * b) >> 16;
}

// The section is the offset of one conversion inside the shared table and v the index within it.
// It serves the narrowing sections too, so v must fit the source width: below 16 for
// IMG_PREC_UP_8_4, below 256 for IMG_PREC_DN_4_8.
inline uint32_t Up(uint32_t section, uint32_t v) { return g_imgPrecTable[section + v]; }

size_t PixelCount(Coord2u dims) { return size_t(dims.x) * dims.y; }
// Partial blocks count as whole ones: 5 x 3 texels take 2 x 1 blocks, and a 1 x 1 level still
// takes one.
size_t BlockCount(Coord2u dims) { return size_t((dims.x + 3) / 4) * ((dims.y + 3) / 4); }

// A packed pixel format as fields: where blue, green and red sit, their
// widths, and which bits stay as they are.
struct PackedLayout {
    uint32_t bytes;
    uint32_t shift[3], width[3];   // blue, green, red
    // A bit in neither a channel nor this mask is written back as zero, such as the top bit of an
    // RGB 555 pixel.
    uint32_t keepMask;             // bits copied from the source pixel
};

// Any width other than 4 or 5 is taken as 6, here and in DownSection, so callers must keep 8-bit
// channels away from both.
uint32_t UpSection(uint32_t width) {
    return width == 4 ? IMG_PREC_UP_8_4 : width == 5 ? IMG_PREC_UP_8_5 : IMG_PREC_UP_8_6;
}
uint32_t DownSection(uint32_t width) {
    return width == 4 ? IMG_PREC_DN_4_8 : width == 5 ? IMG_PREC_DN_5_8 : IMG_PREC_DN_6_8;
}

class PackedAdjuster final : public ImgAdjuster {
public:
    PackedAdjuster(uint32_t format, const PackedLayout& layout) : ImgAdjuster(format), m_layout(layout) {}

    // Pixels are walked as one run of dims.x * dims.y, so rows must follow each other without
    // padding.
    void Apply(void* bits, Coord2u dims, const ImgAdjustFixed& matrix) const override {
        const PackedLayout& l = m_layout;
        auto* p = static_cast<uint8_t*>(bits);
        const size_t count = PixelCount(dims);
        for (size_t i = 0; i < count; ++i, p += l.bytes) {
            uint32_t pixel = 0;
            // Assembling the pixel byte by byte, lowest first, covers 2, 3 and 4 byte pixels
            // without needing alignment or a particular host byte order.
            for (uint32_t k = 0; k < l.bytes; ++k)
                pixel |= uint32_t(p[k]) << (8 * k);
            uint32_t c[3];
            for (uint32_t k = 0; k < 3; ++k) {
                // For RGB 565 the pixel 0xF800 gives red (0xF800 >> 11) & 31 = 31 and zero for the
                // others, before widening to 8 bits.
                c[k] = (pixel >> l.shift[k]) & ((1u << l.width[k]) - 1);
                if (l.width[k] < 8)
                    c[k] = Up(UpSection(l.width[k]), c[k]);
            }
            Transform(matrix, c[0], c[1], c[2]);
            // Alpha is taken from the untouched source pixel, so it never passes through the
            // matrix.
            uint32_t out = pixel & l.keepMask;
            for (uint32_t k = 0; k < 3; ++k)
                out |= (l.width[k] < 8 ? Up(DownSection(l.width[k]), c[k]) : c[k]) << l.shift[k];
            for (uint32_t k = 0; k < l.bytes; ++k)
                p[k] = uint8_t(out >> (8 * k));
        }
    }

private:
    PackedLayout m_layout;
};

// Luminance formats: the value's width and shift inside the pixel byte(s).
class LuminanceAdjuster final : public ImgAdjuster {
public:
    LuminanceAdjuster(uint32_t format, uint32_t bytes, uint32_t width)
        : ImgAdjuster(format), m_bytes(bytes), m_width(width) {}

    void Apply(void* bits, Coord2u dims, const ImgAdjustFixed& matrix) const override {
        auto* p = static_cast<uint8_t*>(bits);
        const size_t count = PixelCount(dims);
        // Only the low byte holds luminance; an "AL 88" alpha byte is skipped.
        for (size_t i = 0; i < count; ++i, p += m_bytes) {
            if (m_width == 8) {
                p[0] = uint8_t(Luminance(matrix, p[0]));
            } else {
                // A 4-bit value sits in the low half and the alpha in the high half: 0xA7 keeps
                // 0xA0 while 7 is widened, transformed and narrowed.
                const uint32_t l = Up(IMG_PREC_UP_8_4, p[0] & 15);
                p[0] = uint8_t((p[0] & 0xF0) | Up(IMG_PREC_DN_4_8, Luminance(matrix, l)));
            }
        }
    }

private:
    // Bytes to step per pixel, and the luminance width, which is either 8 or 4.
    uint32_t m_bytes, m_width;
};

// These helpers work in little-endian byte order on any host and accept unaligned blocks.
uint16_t Load16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
void Store16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
uint32_t Load32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void Store32(uint8_t* p, uint32_t v) {
    for (uint32_t k = 0; k < 4; ++k)
        p[k] = uint8_t(v >> (8 * k));
}

// Takes and returns an RGB 565 colour. Red is shifted without a mask, so c must not exceed 16
// bits. Transforming the end points is enough because the matrix is affine: the colours blended
// between them follow along, apart from rounding and clamping.
uint32_t Endpoint(const ImgAdjustFixed& m, uint32_t c) {
    uint32_t b = Up(IMG_PREC_UP_8_5, c & 31), g = Up(IMG_PREC_UP_8_6, (c >> 5) & 63), r = Up(IMG_PREC_UP_8_5, c >> 11);
    Transform(m, b, g, r);
    return (Up(IMG_PREC_DN_5_8, r) << 11) | (Up(IMG_PREC_DN_6_8, g) << 5) | Up(IMG_PREC_DN_5_8, b);
}

// "DXT1": the block keeps its mode. A three-colour block (c1 >= c0) has
// its transparent texels at index 3, which must stay index 3.
class Dxt1Adjuster final : public ImgAdjuster {
public:
    Dxt1Adjuster() : ImgAdjuster(GR_FORMAT_DXT1) {}

    void Apply(void* bits, Coord2u dims, const ImgAdjustFixed& matrix) const override {
        auto* block = static_cast<uint8_t*>(bits);
        const size_t blocks = BlockCount(dims);
        for (size_t n = 0; n < blocks; ++n, block += 8) {
            const uint32_t c0 = Load16(block), c1 = Load16(block + 2);
            uint32_t indices = Load32(block + 4);
            // The mode is read from the stored order before the transform, which may reverse it.
            const bool fourColour = c0 > c1;
            uint32_t e0 = Endpoint(matrix, c0), e1 = Endpoint(matrix, c1);
            // Swapping restores the order that encodes the mode, and the indices are relabelled to
            // match. For texels 0, 1, 2, 3 the index byte is 0xE4; four colours turn it into 0xB1
            // (1, 0, 3, 2), three colours into 0xE1 (1, 0, 2, 3), since the midpoint at 2 and the
            // transparent 3 do not depend on the order.
            if (fourColour ? e0 < e1 : e0 >= e1) {
                const uint32_t t = e0;
                e0 = e1;
                e1 = t;
                // Four colours: 0<->1 and 2<->3. Three: 0<->1 only.
                indices ^= fourColour ? 0x55555555u : (~indices >> 1) & 0x55555555u;
            }
            // Equal end points would make the block read as three-colour, where index 3 is
            // transparent. Index 0 gives each texel the one colour left and keeps it opaque.
            if (fourColour && e0 == e1)
                indices = 0;
            Store16(block, e0);
            Store16(block + 2, e1);
            Store32(block + 4, indices);
        }
    }
};

// "DXT2" to "DXT5": the colour half is always read in four-colour order.
class Dxt2345Adjuster final : public ImgAdjuster {
public:
    explicit Dxt2345Adjuster(uint32_t format) : ImgAdjuster(format) {}

    void Apply(void* bits, Coord2u dims, const ImgAdjustFixed& matrix) const override {
        // Each 16-byte block starts with 8 bytes of alpha, which are stepped over and stay as they
        // were.
        auto* block = static_cast<uint8_t*>(bits) + 8;
        const size_t blocks = BlockCount(dims);
        for (size_t n = 0; n < blocks; ++n, block += 16) {
            uint32_t e0 = Endpoint(matrix, Load16(block)), e1 = Endpoint(matrix, Load16(block + 2));
            uint32_t indices = Load32(block + 4);
            if (e0 < e1) {
                const uint32_t t = e0;
                e0 = e1;
                e1 = t;
                // Flipping the low bit of each index exchanges 0 with 1 and 2 with 3, so each
                // texel keeps its colour after the swap.
                indices ^= 0x55555555u;
            }
            if (e0 == e1)
                indices = 0;
            Store16(block, e0);
            Store16(block + 2, e1);
            Store32(block + 4, indices);
        }
    }
};

// Works on decoded texels rather than end points, so each block goes through the lossy encoder
// again even when the matrix is the identity.
class DxtlAdjuster final : public ImgAdjuster {
public:
    DxtlAdjuster() : ImgAdjuster(GR_FORMAT_DXTL) {}

    void Apply(void* bits, Coord2u dims, const ImgAdjustFixed& matrix) const override {
        auto* block = static_cast<uint8_t*>(bits);
        const size_t blocks = BlockCount(dims);
        for (size_t n = 0; n < blocks; ++n) {
            uint32_t pixels[IMG_DXT_TEXELS];
            ImgDxtDecodeBlock(pixels, block, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_NORMALISED);
            for (uint32_t& p : pixels) {
                uint32_t b = p & 0xFF, g = (p >> 8) & 0xFF, r = (p >> 16) & 0xFF;
                Transform(matrix, b, g, r);
                // The decoded alpha goes to the encoder as it is; only the low 24 bits are
                // replaced.
                p = (p & 0xFF000000u) | (r << 16) | (g << 8) | b;
            }
            uint32_t words[4];
            uint32_t count = 0;
            ImgDxtEncodeBlock(words, &count, pixels, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_NORMALISED);
            // Four words make the 16 bytes of a block, and count also sets the step to the next
            // one, so another value would lose the block position.
            ASSERT(count == 4);
            ImgDxtStoreWords(block, words, count);
            block += 4 * count;
        }
    }
};

// The result applies m first and a second. With a scaling by 2 and adding 10, and m adding 5, the
// offset becomes 2 * 5 + 10 = 20. out must not overlap a or m, which are still being read while it
// is written.
void Multiply(const float a[3][4], const float m[3][4], float out[3][4]) {
    for (uint32_t k = 0; k < 3; ++k) {
        for (uint32_t j = 0; j < 4; ++j) {
            float sum = a[k][0] * m[0][j] + a[k][1] * m[1][j] + a[k][2] * m[2][j];
            if (j == 3)
                sum += a[k][3];
            out[k][j] = sum;
        }
    }
}

}  // namespace

void ImgAdjustInit(ImgAdjustMatrix* matrix) {
    ASSERT(matrix);
    std::memset(matrix, 0, sizeof *matrix);
    // Ones on the diagonal and zero offsets make the identity, so an image adjusted with this
    // alone keeps its 8-bit channels.
    matrix->m[0][0] = matrix->m[1][1] = matrix->m[2][2] = 1;
}

void ImgAdjustConcat(const ImgAdjustMatrix* a, ImgAdjustMatrix* m) {
    ASSERT(a && m);
    // m is both operand and result, so the product is formed aside and copied over afterwards.
    float out[3][4];
    Multiply(a->m, m->m, out);
    std::memcpy(m->m, out, sizeof out);
}

void ImgAdjustBrightnessContrastRgb(float brightnessBlue, float brightnessGreen, float brightnessRed, float contrast,
                                    ImgAdjustMatrix* matrix) {
    const float brightness[3] = {brightnessBlue, brightnessGreen, brightnessRed};
    ImgAdjustMatrix t = {};
    for (uint32_t k = 0; k < 3; ++k) {
        t.m[k][k] = contrast;
        // This expands contrast * (x - 128) + 128 + 256 * brightness. With contrast 2 and
        // brightness 0 the offset is -128: 128 stays, 64 drops to 0, and 192 reaches 256, which
        // Row clamps to 255.
        t.m[k][3] = (2 * brightness[k] + 1 - contrast) * 128;
    }
    ImgAdjustConcat(&t, matrix);
}

void ImgAdjustBrightnessContrast(float brightness, float contrast, ImgAdjustMatrix* matrix) {
    ImgAdjustBrightnessContrastRgb(brightness, brightness, brightness, contrast, matrix);
}

void ImgAdjustScaleRgb(float scaleBlue, float scaleGreen, float scaleRed, ImgAdjustMatrix* matrix) {
    ImgAdjustMatrix t = {};
    t.m[0][0] = scaleBlue;
    t.m[1][1] = scaleGreen;
    t.m[2][2] = scaleRed;
    ImgAdjustConcat(&t, matrix);
}

void ImgAdjustHueSaturationLightness(float hue, float saturation, float lightness, ImgAdjustMatrix* matrix) {
    // B turns blue, green, red into two axes across the grey axis and one
    // along it; B^-1 turns them back.
    const ImgAdjustMatrix basis = {{{0.707107f, 0, -0.707107f, 0},
                                    {-0.408248f, 0.816497f, -0.408248f, 0},
                                    {0.57735f, 0.57735f, 0.57735f, 0}}};
    const ImgAdjustMatrix inverse = {{{0.707107f, -0.408248f, 0.57735f, 0},
                                      {0, 0.816497f, 0.57735f, 0},
                                      {-0.707107f, -0.408248f, 0.57735f, 0}}};
    // Hue and saturation form one rotation with scaling in the plane across the grey axis.
    // Saturation 0 leaves the grey part alone: with lightness 1, pure red 255 becomes 85 in all
    // three channels, the plain average.
    const float c = saturation * std::cos(hue), s = saturation * std::sin(hue);
    const ImgAdjustMatrix h = {{{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, lightness, 0}}};
    // Concatenation works from the left, so the call made first acts on the colour first: into the
    // axes, the adjustment, then back. No clamping happens in between, as only matrices are
    // combined.
    ImgAdjustConcat(&basis, matrix);
    ImgAdjustConcat(&h, matrix);
    ImgAdjustConcat(&inverse, matrix);
}

// The hash links the object itself and takes no copy; the key set by the constructor is the
// format.
void ImgAdjustRegister(ImgAdjuster* adjuster) {
    ASSERT(adjuster);
    AdjustHash().Add(adjuster, adjuster->m_key);
}

const ImgAdjuster* ImgAdjustFind(uint32_t format) {
    const auto& hash = AdjustHash();
    // The format number serves as its own hash, as in ImgAdjustRegister. A slot may hold other
    // formats as well, hence the comparison on each node; a format without an adjuster yields
    // null.
    for (ImgAdjuster* node = hash.SlotHead(format); node; node = hash.SlotNext(node))
        if (hash.NodeHash(node) == format && node->m_key == format)
            return node;
    return nullptr;
}

// bits must hold a pointer for each of the levels, and dims is the size of the first one.
void ImgAdjust(void* const* bits, uint32_t format, Coord2u dims, uint32_t levels, const ImgAdjustMatrix* matrix) {
    ASSERT(ImgFmtClassify(format) & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE));
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(levels);
    ASSERT(matrix);
    const ImgAdjuster* adj = ImgAdjustFind(format);
    ASSERT(adj);
    if (!adj || !matrix)
        return;
    ImgAdjustFixed fixed;
    for (uint32_t k = 0; k < 3; ++k)
        for (uint32_t j = 0; j < 4; ++j) {
            // Truncated toward zero; a value past the 16.16 range saturates.
            const float v = matrix->m[k][j] * 65536.0f;
            // 1.5 becomes 98304 and -0.3 becomes -19660. The upper bound is the largest float
            // below 2^31; saturating there avoids converting a float that an int32_t cannot hold,
            // which is undefined.
            fixed.m[k][j] = v >= 2147483520.0f ? INT32_MAX : v <= -2147483648.0f ? INT32_MIN : int32_t(v);
        }
    for (uint32_t level = 0; level < levels; ++level) {
        adj->Apply(bits[level], dims, fixed);
        // Each side halves but stops at 1, so 4 x 2 is followed by 2 x 1 and 1 x 1.
        dims = {dims.x > 1 ? dims.x / 2 : 1, dims.y > 1 ? dims.y / 2 : 1};
    }
}

void ImgAdjustRegisterAll() {
    // Shared with XRGB 8888, whose unused top byte is thereby carried over as it is.
    static const PackedLayout ARGB8 = {4, {0, 8, 16}, {8, 8, 8}, 0xFF000000u};
    static const PackedLayout ARGB4 = {2, {0, 4, 8}, {4, 4, 4}, 0xF000u};
    static const PackedLayout ARGB1 = {2, {0, 5, 10}, {5, 5, 5}, 0x8000u};
    static const PackedLayout RGB8 = {3, {0, 8, 16}, {8, 8, 8}, 0};
    static const PackedLayout RGB565 = {2, {0, 5, 11}, {5, 6, 5}, 0};
    static const PackedLayout RGB555 = {2, {0, 5, 10}, {5, 5, 5}, 0};
    // Static, because the hash goes on pointing at these objects after the function returns.
    static PackedAdjuster s_argb8888(GR_FORMAT_ARGB8888, ARGB8), s_xrgb8888(GR_FORMAT_XRGB8888, ARGB8),
        s_argb4444(GR_FORMAT_ARGB4444, ARGB4), s_argb1555(GR_FORMAT_ARGB1555, ARGB1), s_rgb888(GR_FORMAT_RGB888, RGB8),
        s_rgb565(GR_FORMAT_RGB565, RGB565), s_rgb555(GR_FORMAT_RGB555, RGB555);
    // The two numbers are the bytes per pixel and the luminance width, so AL 88 steps two bytes
    // and changes only the first.
    static LuminanceAdjuster s_al88(GR_FORMAT_AL88, 2, 8), s_al44(GR_FORMAT_AL44, 1, 4), s_al8(GR_FORMAT_AL8, 1, 8),
        s_l8(GR_FORMAT_L8, 1, 8);
    static Dxt1Adjuster s_dxt1;
    static Dxt2345Adjuster s_dxt2(GR_FORMAT_DXT2), s_dxt3(GR_FORMAT_DXT3), s_dxt4(GR_FORMAT_DXT4),
        s_dxt5(GR_FORMAT_DXT5);
    static DxtlAdjuster s_dxtl;
    ImgAdjuster* const all[] = {&s_argb8888, &s_xrgb8888, &s_argb4444, &s_argb1555, &s_rgb888, &s_rgb565,
                                &s_rgb555,   &s_al88,     &s_al44,     &s_al8,      &s_l8,     &s_dxt1,
                                &s_dxt2,     &s_dxt3,     &s_dxt4,     &s_dxt5,     &s_dxtl};
    for (ImgAdjuster* adjuster : all)
        ImgAdjustRegister(adjuster);
}
