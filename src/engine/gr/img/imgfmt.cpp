/*
 * Answers questions about a pixel format from a constant table with one row per format id, and
 * converts single pixels between packed formats. Channel masks are not stored: they are built from
 * the channel widths, laid end to end from bit 0, and the reverse lookup compares its input with
 * those same built masks. A conversion unpacks four channels to 8 bits, reconciles colour with
 * luminance, then narrows and packs them, drawing on the shared precision table. Compile-time
 * assertions guard the alpha flags and a few table entries, while ImgPrecCheck compares the whole
 * precision table with its formulas.
 */
#include "engine/gr/img/imgfmt.h"

#include "core/error/error.h"


namespace {

// Rows are found by position, so their order must follow the GR_FORMAT_ ids; a row out of place
// would give its format another format's properties.
struct FormatRow {
    const char16_t* name;
    uint8_t widths[4];   // blue, green, red, alpha, from bit 0 upward
    // Bits per texel, also for compressed formats: 4 or 8 there, from which the block size
    // follows.
    uint8_t bitCount;
    // Stored apart from widths because the two can differ: "AL 8" has alpha width 0, its one byte
    // serving as luminance and alpha, yet counts 8 alpha bits.
    uint8_t alphaBits;
    uint32_t flags;
};

constexpr uint32_t PC = IMG_FMT_PACKED_COLOR;
constexpr uint32_t PL = IMG_FMT_PACKED_LUMINANCE;
constexpr uint32_t CO = IMG_FMT_COLOR;
constexpr uint32_t AL = IMG_FMT_ALPHA;
constexpr uint32_t A1 = IMG_FMT_ALPHA_1BIT;
constexpr uint32_t AM = IMG_FMT_ALPHA_MULTIBIT;
constexpr uint32_t LU = IMG_FMT_LUMINANCE;
constexpr uint32_t CM = IMG_FMT_COMPRESSED;

// Formats without packed integer channels carry widths of 0 (their masks
// are all zero); "R 32F" names its one channel in the red position.
constexpr FormatRow s_formats[GR_FORMATS] = {
    {u"ARGB 8888", {8, 8, 8, 8}, 32, 8, PC | CO | AL | AM},
    {u"XRGB 8888", {8, 8, 8, 0}, 32, 8, PC | CO},
    {u"ARGB 4444", {4, 4, 4, 4}, 16, 4, PC | CO | AL | AM},
    {u"ARGB 1555", {5, 5, 5, 1}, 16, 1, PC | CO | AL | A1},
    {u"RGB 888", {8, 8, 8, 0}, 24, 0, PC | CO},
    {u"RGB 565", {5, 6, 5, 0}, 16, 0, PC | CO},
    {u"RGB 555", {5, 5, 5, 0}, 16, 0, PC | CO},
    {u"R 32F", {0, 0, 0, 0}, 32, 0, LU},
    {u"AL 88", {0, 0, 8, 8}, 16, 8, PL | AL | AM | LU},
    {u"AL 44", {0, 0, 4, 4}, 8, 4, PL | AL | AM | LU},
    {u"AL 8", {0, 0, 8, 0}, 8, 8, PL | AL | AM | LU},
    {u"L 8", {0, 0, 8, 0}, 8, 0, PL | LU},
    {u"A 8", {0, 0, 0, 8}, 8, 8, PC | AL | AM},
    {u"P 8", {0, 0, 0, 0}, 8, 1, IMG_FMT_PALETTED | CO | AL | A1},
    {u"VU 88", {0, 0, 0, 0}, 16, 0, IMG_FMT_BUMP},
    {u"DXT1", {0, 0, 0, 0}, 4, 1, CM | CO | AL | A1},
    {u"DXT2", {0, 0, 0, 0}, 8, 4, CM | CO | AL | AM},
    {u"DXT3", {0, 0, 0, 0}, 8, 4, CM | CO | AL | AM},
    {u"DXT4", {0, 0, 0, 0}, 8, 4, CM | CO | AL | AM},
    {u"DXT5", {0, 0, 0, 0}, 8, 4, CM | CO | AL | AM},
    {u"DXTA", {0, 0, 0, 0}, 4, 4, CM | AL | AM},
    {u"DXTL", {0, 0, 0, 0}, 8, 0, CM | CO},
    {u"DXTN", {0, 0, 0, 0}, 8, 0, CM | IMG_FMT_NORMAL},
};

constexpr bool AlphaClassesHold() {
    for (const FormatRow& row : s_formats) {
        if (!(row.flags & AL))
            continue;
        // The negations turn the two masked flags into booleans, so equality means both are set or
        // both are clear, and either breaks the rule.
        if (!(row.flags & A1) == !(row.flags & AM))
            return false;
    }
    return true;
}
static_assert(AlphaClassesHold(), "every alpha format has exactly one alpha class");

struct PrecSection {
    uint32_t offset;
    uint32_t m, n;
    bool up;
    const char* text;
};

// The offsets and widths must match the section list in BuildPrecTable; a section added or moved
// there needs the same change here, or ImgPrecCheck misses it or reads the wrong entries.
constexpr PrecSection s_precSections[] = {
    {IMG_PREC_UP_5_4, 5, 4, true, "g_imgPrecTable[offset] == EQ_UP(5, 4, a)"},
    {IMG_PREC_UP_6_4, 6, 4, true, "g_imgPrecTable[offset] == EQ_UP(6, 4, a)"},
    {IMG_PREC_UP_8_4, 8, 4, true, "g_imgPrecTable[offset] == EQ_UP(8, 4, a)"},
    {IMG_PREC_DN_4_5, 4, 5, false, "g_imgPrecTable[offset] == EQ_DN(4, 5, a)"},
    {IMG_PREC_UP_6_5, 6, 5, true, "g_imgPrecTable[offset] == EQ_UP(6, 5, a)"},
    {IMG_PREC_UP_8_5, 8, 5, true, "g_imgPrecTable[offset] == EQ_UP(8, 5, a)"},
    {IMG_PREC_DN_4_6, 4, 6, false, "g_imgPrecTable[offset] == EQ_DN(4, 6, a)"},
    {IMG_PREC_DN_5_6, 5, 6, false, "g_imgPrecTable[offset] == EQ_DN(5, 6, a)"},
    {IMG_PREC_UP_8_6, 8, 6, true, "g_imgPrecTable[offset] == EQ_UP(8, 6, a)"},
    {IMG_PREC_DN_4_8, 4, 8, false, "g_imgPrecTable[offset] == EQ_DN(4, 8, a)"},
    {IMG_PREC_DN_5_8, 5, 8, false, "g_imgPrecTable[offset] == EQ_DN(5, 8, a)"},
    {IMG_PREC_DN_6_8, 6, 8, false, "g_imgPrecTable[offset] == EQ_DN(6, 8, a)"},
};

// By the narrowing formula, 255 to 4 bits is (255 - 15 + 8) >> 4 = 15, and 28 to 5 bits is (28 - 0
// + 4) >> 3 = 4, where plain truncation would give 3.
static_assert(g_imgPrecTable[IMG_PREC_DN_4_8 + 255] == 15 && g_imgPrecTable[IMG_PREC_DN_5_8 + 28] == 4);
static_assert(IMG_PREC_DN_6_8 + 256 == IMG_PREC_ENTRIES);

const FormatRow& Row(uint32_t format) {
    ASSERT(format < GR_FORMATS);
    return s_formats[format];
}

// Masks from the width table alone (the special cases are the caller's).
ImgFmtMasks MasksOf(uint32_t format) {
    ImgFmtMasks masks{0, 0, 0, 0};
    const FormatRow& row = s_formats[format];
    if (!(row.flags & (PC | PL)))
        return masks;
    // Luminance and alpha share the single byte, which consecutive widths cannot express, so both
    // masks are given directly.
    if (format == GR_FORMAT_AL8)
        return {0, 0, 0xFF, 0xFF};
    uint32_t* out[4] = {&masks.b, &masks.g, &masks.r, &masks.a};
    uint32_t offset = 0;
    // For "RGB 565" the offsets run 0, 5, 11, giving blue 0x1F, green 0x7E0 and red 0xF800; the
    // zero alpha width gives an empty mask.
    for (uint32_t c = 0; c < 4; ++c) {
        const uint32_t width = row.widths[c];
        *out[c] = width ? ((1u << width) - 1) << offset : 0;
        offset += width;
    }
    return masks;
}

// Brings a channel to 8 bits. An absent channel reads as 255, so a format without alpha comes out
// opaque and "A 8" comes out white; a single bit becomes 0 or 255, and 8-bit values pass through.
uint32_t Widen(uint32_t width, uint32_t value) {
    switch (width) {
    case 0:
        return 255;
    case 1:
        return value ? 255 : 0;
    case 4:
        return g_imgPrecTable[IMG_PREC_UP_8_4 + value];
    case 5:
        return g_imgPrecTable[IMG_PREC_UP_8_5 + value];
    case 6:
        return g_imgPrecTable[IMG_PREC_UP_8_6 + value];
    default:
        return value;
    }
}

// Reduces an 8-bit channel to the target width. One bit is a threshold at 128: 0x7F gives 0 and
// 0x80 gives 1. Width 0 has no case, as the caller skips absent channels.
uint32_t Narrow(uint32_t width, uint32_t value) {
    switch (width) {
    case 1:
        return value >> 7;
    case 4:
        return g_imgPrecTable[IMG_PREC_DN_4_8 + value];
    case 5:
        return g_imgPrecTable[IMG_PREC_DN_5_8 + value];
    case 6:
        return g_imgPrecTable[IMG_PREC_DN_6_8 + value];
    default:
        return value;
    }
}

}  // namespace

uint32_t ImgFmtClassify(uint32_t format) { return Row(format).flags; }

uint32_t ImgFmtGetBitCount(uint32_t format) { return Row(format).bitCount; }

uint32_t ImgFmtGetAlphaBits(uint32_t format) { return Row(format).alphaBits; }

Coord2u* ImgFmtGetBlockDims(Coord2u* out, uint32_t format) {
    const uint32_t side = (Row(format).flags & CM) ? 4 : 1;
    *out = {side, side};
    return out;
}

// A compressed block holds 16 texels, so 4 bits per texel make 8 bytes and 8 bits make 16;
// otherwise the result is one pixel, such as 3 bytes for "RGB 888".
uint32_t ImgFmtGetBlockBytes(uint32_t format) {
    const FormatRow& row = Row(format);
    return (row.flags & CM) ? row.bitCount * 16 / 8 : row.bitCount / 8;
}

const char16_t* ImgFmtGetName(uint32_t format) { return Row(format).name; }

ImgFmtMasks* ImgFmtGetMasks(ImgFmtMasks* out, uint32_t format) {
    // Called only for its range assertion, since MasksOf indexes the table without one.
    Row(format);
    if (format == GR_FORMAT_VU88)
        *out = {0, 0xFF00, 0xFF, 0};
    else
        *out = MasksOf(format);
    return out;
}

// The ascending scan settles ties: "XRGB 8888" and "RGB 888" have equal masks, and the lower id
// wins. The family test comes first, so luminance masks looked up as colour find nothing.
uint32_t ImgFmtFromMasks(const ImgFmtMasks* masks, uint32_t luminance) {
    const uint32_t family = luminance ? PL : PC;
    for (uint32_t format = 0; format < GR_FORMATS; ++format) {
        if (!(s_formats[format].flags & family))
            continue;
        ImgFmtMasks m;
        ImgFmtGetMasks(&m, format);
        if (m.b == masks->b && m.g == masks->g && m.r == masks->r && m.a == masks->a)
            return format;
    }
    return GR_FORMAT_NONE;
}

uint32_t ImgFmtConvertPixel(uint32_t destFormat, uint32_t sourceFormat, uint32_t pixel) {
    ASSERT(destFormat < GR_FORMATS);
    ASSERT(sourceFormat < GR_FORMATS);
    const FormatRow& dest = s_formats[destFormat];
    const FormatRow& source = s_formats[sourceFormat];
    ASSERT_MSG(dest.flags & (PC | PL), "s_flags[destFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE)");
    ASSERT_MSG(source.flags & (PC | PL),
               "s_flags[sourceFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE)");

    uint32_t channel[4];   // blue, green, red, alpha at 8 bits
    uint32_t offset = 0;
    for (uint32_t c = 0; c < 4; ++c) {
        const uint32_t width = source.widths[c];
        const uint32_t value = width ? (pixel >> offset) & ((1u << width) - 1) : 0;
        channel[c] = Widen(width, value);
        offset += width;
    }
    // The zero alpha width has just produced 255; the shared byte replaces it.
    if (sourceFormat == GR_FORMAT_AL8)
        channel[3] = channel[2];

    const bool sourceLum = source.flags & PL;
    const bool destLum = dest.flags & PL;
    // Luminance sits in the red position, so it is copied to blue and green for a colour target,
    // and colour is averaged for a luminance target. Within one family nothing may be mixed:
    // averaging "L 8" 0x33 would take in the two absent channels at 255 and give 0xBB.
    if (sourceLum && !destLum) {
        channel[0] = channel[1] = channel[2];
    } else if (destLum && !sourceLum) {
        const uint32_t l = (channel[0] + channel[1] + channel[2]) / 3;
        channel[0] = channel[1] = channel[2] = l;
    }

    uint32_t result = 0;
    offset = 0;
    for (uint32_t c = 0; c < 4; ++c) {
        const uint32_t width = dest.widths[c];
        // Channels the target lacks are dropped, so writing "AL 8" keeps the luminance and loses
        // the alpha.
        if (width)
            result |= Narrow(width, channel[c]) << offset;
        offset += width;
    }
    return result;
}

void ImgPrecCheck() {
    for (const PrecSection& s : s_precSections) {
        const uint32_t count = 1u << s.n;
        for (uint32_t a = 0; a < count; ++a) {
            // Only the chosen formula is evaluated, which matters because the unsigned shift
            // counts of the other would wrap. Widening 4 from 5 to 8 bits gives (4 << 3) | (4 >>
            // 2) = 33.
            const uint32_t expected = s.up ? ((a << (s.m - s.n)) | (a >> (2 * s.n - s.m)))
                                           : (a - (a >> s.m) + (1u << (s.n - s.m - 1))) >> (s.n - s.m);
            ASSERT_MSG(g_imgPrecTable[s.offset + a] == expected, s.text);
        }
    }
}
