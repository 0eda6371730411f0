/*
 * Holds the format table, the mask lookup, pixel conversion and the precision table to written-out
 * values and to rules looped over ids or channel values. Lookup and conversion cases concentrate
 * on the exceptions: shared bytes, absent channels, equal masks and unpacked formats. The
 * precision test first runs the formula check, then tests round trips, which the formulas must
 * satisfy but ImgPrecCheck does not itself examine.
 */
#include "engine/gr/img/imgfmt.h"

#include "testing/zv_test.h"

#include <string>

namespace {

TEST(ImgFmt, MasksFindTheLowestFormatOfTheFamily) {
    struct Case {
        ImgFmtMasks masks;
        uint32_t luminance;
        uint32_t format;
    } cases[] = {
        {{0xFF, 0xFF00, 0xFF0000, 0}, 0, GR_FORMAT_XRGB8888},   // never "RGB 888"
        {{0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 0, GR_FORMAT_ARGB8888},
        {{0x1F, 0x7E0, 0xF800, 0}, 0, GR_FORMAT_RGB565},
        {{0x1F, 0x3E0, 0x7C00, 0x8000}, 0, GR_FORMAT_ARGB1555},
        {{0, 0, 0, 0xFF}, 0, GR_FORMAT_A8},
        {{0, 0, 0xFF, 0}, 1, GR_FORMAT_L8},
        {{0, 0, 0xFF, 0xFF}, 1, GR_FORMAT_AL8},
        {{0, 0, 0xFF, 0xFF00}, 1, GR_FORMAT_AL88},
        {{0, 0, 0xFF, 0}, 0, GR_FORMAT_NONE},   // luminance masks in the colour family
        {{0, 0xFF00, 0xFF, 0}, 0, GR_FORMAT_NONE},   // "VU 88" is not packed
        {{1, 2, 4, 8}, 0, GR_FORMAT_NONE},
    };
    for (const Case& c : cases) {
        // The trace shows the expected id, so the three cases expecting GR_FORMAT_NONE share one
        // label and are told apart only by their masks.
        SCOPED_TRACE(c.format);
        EXPECT_EQ(ImgFmtFromMasks(&c.masks, c.luminance), c.format);
    }
}

TEST(ImgFmt, MasksOfTheSpecialAndUnpackedFormats) {
    ImgFmtMasks m;
    ImgFmtGetMasks(&m, GR_FORMAT_VU88);
    EXPECT_EQ(m.g, 0xFF00u);
    EXPECT_EQ(m.r, 0xFFu);
    // The absent blue and green take up no bits, so luminance starts at bit 0 and alpha follows at
    // bit 4.
    ImgFmtGetMasks(&m, GR_FORMAT_AL44);
    EXPECT_EQ(m.r, 0xFu);
    EXPECT_EQ(m.a, 0xF0u);
    for (uint32_t format : {GR_FORMAT_R32F, GR_FORMAT_P8, GR_FORMAT_DXT1, GR_FORMAT_DXTN}) {
        ImgFmtGetMasks(&m, format);
        // OR-ing the masks lets one comparison prove that all four are zero.
        EXPECT_EQ(m.b | m.g | m.r | m.a, 0u) << format;
    }
}

TEST(ImgFmt, ClassesBlocksAndNames) {
    for (uint32_t format = 0; format < GR_FORMATS; ++format) {
        SCOPED_TRACE(format);
        const uint32_t flags = ImgFmtClassify(format);
        Coord2u block;
        ImgFmtGetBlockDims(&block, format);
        // Relies on the compressed ids being the last ones, from GR_FORMAT_DXT1 up; an
        // uncompressed format added after them would need this line changed.
        const uint32_t side = format >= GR_FORMAT_DXT1 ? 4 : 1;
        EXPECT_EQ(block.x, side);
        EXPECT_EQ(block.y, side);
        EXPECT_EQ(!!(flags & IMG_FMT_COMPRESSED), side == 4);
        if (flags & IMG_FMT_ALPHA) {
            // Unequal negations mean exactly one of the two alpha classes is set, the rule the
            // table also asserts at compile time.
            EXPECT_NE(!(flags & IMG_FMT_ALPHA_1BIT), !(flags & IMG_FMT_ALPHA_MULTIBIT));
        }
        const bool alphaOnly = (flags & IMG_FMT_ALPHA) && !(flags & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE));
        EXPECT_EQ(alphaOnly, format == GR_FORMAT_A8 || format == GR_FORMAT_DXTA);
    }
    EXPECT_EQ(std::u16string(ImgFmtGetName(GR_FORMAT_RGB565)), u"RGB 565");
    EXPECT_EQ(std::u16string(ImgFmtGetName(GR_FORMAT_DXTN)), u"DXTN");
    EXPECT_EQ(ImgFmtGetBitCount(GR_FORMAT_RGB888), 24u);
    EXPECT_EQ(ImgFmtGetAlphaBits(GR_FORMAT_AL8), 8u);
    EXPECT_EQ(ImgFmtGetAlphaBits(GR_FORMAT_XRGB8888), 8u);
    EXPECT_EQ(ImgFmtGetBlockBytes(GR_FORMAT_DXT1), 8u);
    EXPECT_EQ(ImgFmtGetBlockBytes(GR_FORMAT_DXT5), 16u);
    EXPECT_EQ(ImgFmtGetBlockBytes(GR_FORMAT_RGB888), 3u);
    // GR_FORMATS is the first id out of range, and also the value of GR_FORMAT_NONE, so a failed
    // mask lookup must not be passed on to these queries.
    EXPECT_ASSERT(ImgFmtClassify(GR_FORMATS), "format < GR_FORMATS");
}

TEST(ImgFmt, ConvertPixel) {
    // Each channel narrowed by its own rule and packed red, green, blue.
    EXPECT_EQ(ImgFmtConvertPixel(GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0xFF804020),
              (g_imgPrecTable[IMG_PREC_DN_5_8 + 0x80] << 11) | (g_imgPrecTable[IMG_PREC_DN_6_8 + 0x40] << 5) |
                  g_imgPrecTable[IMG_PREC_DN_5_8 + 0x20]);
    // The average is an integer division: (10 + 11 + 13) / 3 = 11.
    EXPECT_EQ(ImgFmtConvertPixel(GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0xFF0A0B0D), (0x0Au + 0x0B + 0x0D) / 3);
    // The next three cases cover absent channels: "L 8" spreads to three colours with opaque
    // alpha, "A 8" gets white, and "AL 8" uses its byte for alpha too.
    EXPECT_EQ(ImgFmtConvertPixel(GR_FORMAT_ARGB8888, GR_FORMAT_L8, 0x40), 0xFF404040u);
    EXPECT_EQ(ImgFmtConvertPixel(GR_FORMAT_ARGB8888, GR_FORMAT_A8, 0x40), 0x40FFFFFFu);
    EXPECT_EQ(ImgFmtConvertPixel(GR_FORMAT_ARGB8888, GR_FORMAT_AL8, 0x40), 0x40404040u);
    // Alpha 0x7F falls just below the one-bit threshold and gives 0; each 0x80 narrows to 16,
    // packed as 16 << 10 | 16 << 5 | 16 = 0x4210.
    EXPECT_EQ(ImgFmtConvertPixel(GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x7F808080), 0x4210u);
    // Full scale must stay full scale: 31 widens to 248 | 7 = 255 and 63 to 252 | 3 = 255.
    EXPECT_EQ(ImgFmtConvertPixel(GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, 0xFFFF), 0xFFFFFFFFu);
    EXPECT_EQ(ImgFmtConvertPixel(GR_FORMAT_AL88, GR_FORMAT_L8, 0x33), 0xFF33u);   // luminance to luminance
    EXPECT_ASSERT(ImgFmtConvertPixel(GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, 0), "s_flags[destFormat]");
    EXPECT_ASSERT(ImgFmtConvertPixel(GR_FORMAT_ARGB8888, GR_FORMAT_P8, 0), "s_flags[sourceFormat]");
}

TEST(ImgFmt, PrecisionTableFollowsItsFormulas) {
    ImgPrecCheck();
    // Narrowing a widened value gives it back, for 4, 5 and 6 bits.
    for (uint32_t a = 0; a < 16; ++a)
        EXPECT_EQ(g_imgPrecTable[IMG_PREC_DN_4_8 + g_imgPrecTable[IMG_PREC_UP_8_4 + a]], a);
    // For example 4 widens to 33 and returns as (33 - 1 + 4) >> 3 = 4.
    for (uint32_t a = 0; a < 32; ++a)
        EXPECT_EQ(g_imgPrecTable[IMG_PREC_DN_5_8 + g_imgPrecTable[IMG_PREC_UP_8_5 + a]], a);
    for (uint32_t a = 0; a < 64; ++a)
        EXPECT_EQ(g_imgPrecTable[IMG_PREC_DN_6_8 + g_imgPrecTable[IMG_PREC_UP_8_6 + a]], a);
    // The same round trip through 5 and 6 bits, without passing 8: 9 widens to 19, and (19 - 1 +
    // 1) >> 1 = 9.
    for (uint32_t a = 0; a < 16; ++a) {
        EXPECT_EQ(g_imgPrecTable[IMG_PREC_DN_4_5 + g_imgPrecTable[IMG_PREC_UP_5_4 + a]], a);
        EXPECT_EQ(g_imgPrecTable[IMG_PREC_DN_4_6 + g_imgPrecTable[IMG_PREC_UP_6_4 + a]], a);
    }
    for (uint32_t a = 0; a < 32; ++a)
        EXPECT_EQ(g_imgPrecTable[IMG_PREC_DN_5_6 + g_imgPrecTable[IMG_PREC_UP_6_5 + a]], a);
    // The worked values.
    EXPECT_EQ(g_imgPrecTable[IMG_PREC_UP_8_5 + 4], 33u);
    // Replication fills the low bits from the top ones: (16 << 2) | (16 >> 4) = 65.
    EXPECT_EQ(g_imgPrecTable[IMG_PREC_UP_8_6 + 16], 65u);
    EXPECT_EQ(g_imgPrecTable[IMG_PREC_DN_5_8 + 28], 4u);
    // The next four pin the rounding step: to 4 bits, 7 gives 15 >> 4 = 0 but 8 gives 16 >> 4 = 1;
    // to 6 bits the step lies between 1 and 2.
    EXPECT_EQ(g_imgPrecTable[IMG_PREC_DN_4_8 + 7], 0u);
    EXPECT_EQ(g_imgPrecTable[IMG_PREC_DN_4_8 + 8], 1u);
    EXPECT_EQ(g_imgPrecTable[IMG_PREC_DN_6_8 + 2], 1u);
    EXPECT_EQ(g_imgPrecTable[IMG_PREC_DN_6_8 + 1], 0u);
}

}  // namespace
