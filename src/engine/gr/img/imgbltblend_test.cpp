#include "engine/gr/img/imgalpha.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgreg.h"
#include "testing/zv_test.h"

#include <cstring>
#include <vector>

namespace {

TEST(ImgAlpha, TablesHoldTheirRules) {
    ImgAlphaCheck();
    uint32_t differ = 0;
    for (uint32_t a = 0; a < 16; ++a) {
        for (uint32_t v = 0; v < 256; ++v) {
            EXPECT_EQ(g_alphaBlendTable[a][v] + g_alphaBlendTable[15 - a][v], v);
            if (v) {
                EXPECT_GE(g_alphaBlendTable[a][v], g_alphaBlendTable[a][v - 1]);
            }
        }
        for (uint32_t x = 0; x < 256; x += 5)
            for (uint32_t y = 0; y < 256; y += 3)
                EXPECT_LE(g_alphaBlendTable[a][x] + g_alphaBlendTable[15 - a][y], 255u);
        EXPECT_EQ(g_alphaExpandTable[a], 0x11000000u * a);
    }
    for (uint32_t v = 0; v < 256; ++v)
        differ += g_alphaBlendTable[8][v] != (v * 8 + 8) / 15;
    EXPECT_EQ(differ, 34u);   // the upper half is not the formula of the lower
    EXPECT_EQ(g_alphaBlendTable[8][255], 136u);
    EXPECT_EQ(g_alphaBlendTable[7][255], 119u);
    EXPECT_EQ(g_alphaBlendTable[0][200], 0u);
    EXPECT_EQ(g_alphaBlendTable[15][200], 200u);
    EXPECT_EQ(ImgAlphaQuantize(8), 0u);
    EXPECT_EQ(ImgAlphaQuantize(9), 1u);
    EXPECT_EQ(ImgAlphaQuantize(128), 8u);
    EXPECT_EQ(ImgAlphaQuantize(255), 15u);
}

class ImgBltBlend : public ::testing::Test {
protected:
    void SetUp() override { ImgRegisterAll(); }

    // Blends one source pixel onto one destination pixel.
    static uint32_t One(uint32_t destFormat, uint32_t dest, uint32_t sourceFormat, uint32_t source,
                        const uint32_t* destPalette = nullptr, const uint32_t* sourcePalette = nullptr) {
        uint32_t d = dest, s = source;
        void* db[1] = {&d};
        const void* sb[1] = {&s};
        uint32_t passes = 0;
        ImgBltLevels(db, destPalette, destFormat, nullptr, sb, sourcePalette, sourceFormat, nullptr, {1, 1}, 1,
                     GR_BLT_BLEND, &passes);
        EXPECT_EQ(passes, 1u);
        const uint32_t bytes = ImgFmtGetBitCount(destFormat) / 8;
        return bytes == 4 ? d : d & ((1u << (8 * bytes)) - 1);
    }
};

TEST_F(ImgBltBlend, Argb8888) {
    EXPECT_EQ(One(GR_FORMAT_ARGB8888, 0xFF000000, GR_FORMAT_ARGB8888, 0x80FFFFFF), 0xFF888888u);   // 136
    EXPECT_EQ(One(GR_FORMAT_ARGB8888, 0x10203040, GR_FORMAT_ARGB8888, 0xFFAABBCC), 0xFFAABBCCu);
    EXPECT_EQ(One(GR_FORMAT_ARGB8888, 0x10203040, GR_FORMAT_ARGB8888, 0x00AABBCC), 0x10203040u);
    // Alpha 8 quantises to 0: the colour stays, the alpha is the larger.
    EXPECT_EQ(One(GR_FORMAT_ARGB8888, 0x04203040, GR_FORMAT_ARGB8888, 0x08FFFFFF), 0x08203040u);
    // Alpha 9 is a = 1.
    EXPECT_EQ(One(GR_FORMAT_ARGB8888, 0xFF000000, GR_FORMAT_ARGB8888, 0x09FFFFFF),
              0xFF000000u | g_alphaBlendTable[1][255] * 0x010101u);
    EXPECT_EQ(One(GR_FORMAT_XRGB8888, 0x00000000, GR_FORMAT_XRGB8888, 0x80FFFFFF), 0x80888888u);
    EXPECT_EQ(One(GR_FORMAT_XRGB8888, 0xFF000000, GR_FORMAT_ARGB8888, 0x80FFFFFF), 0xFF888888u);
}

// The blitters compute the table entries instead of reading them: every
// source alpha over every pair of channel values gives what the tables give.
// Rows of 256 go through the widest vector blender; rows of 13 through each
// (8, 4 and 1 at a time on a machine with AVX2).
TEST_F(ImgBltBlend, EveryChannelAsTheTablesSay) {
    for (uint32_t width : {256u, 13u}) {
        const uint32_t height = (256 * 256 + width - 1) / width;
        std::vector<uint32_t> source(width * height), dest(width * height);
        for (uint32_t alpha = 0; alpha < 256; ++alpha) {
            for (uint32_t i = 0; i < width * height; ++i) {
                source[i] = (alpha << 24) | (i & 255) * 0x010101u;
                dest[i] = 0xFF000000u | (i >> 8 & 255) * 0x010101u;
            }
            void* db[1] = {dest.data()};
            const void* sb[1] = {source.data()};
            ImgBltLevels(db, nullptr, GR_FORMAT_ARGB8888, nullptr, sb, nullptr, GR_FORMAT_ARGB8888, nullptr,
                         {width, height}, 1, GR_BLT_BLEND, nullptr);
            const uint32_t a = (15 * alpha + 128) / 255;
            uint32_t wrong = 0;
            for (uint32_t i = 0; i < width * height; ++i) {
                const uint32_t c = g_alphaBlendTable[a][i & 255] + g_alphaBlendTable[15 - a][i >> 8 & 255];
                wrong += dest[i] != (0xFF000000u | c * 0x010101u);
            }
            ASSERT_EQ(wrong, 0u) << alpha << " in rows of " << width;
        }
    }
}

// "ARGB 8888" over "RGB 565" blends in place without widening the row: every
// destination value under sources of every alpha level gives what widening,
// blending with the tables and narrowing give. Rows of 29 meet every vector
// width and the scalar tail.
TEST_F(ImgBltBlend, Over565AsWidenedPixels) {
    constexpr uint32_t WIDTH = 29, HEIGHT = (65536 + WIDTH - 1) / WIDTH;
    std::vector<uint16_t> dest(WIDTH * HEIGHT);
    std::vector<uint32_t> source(WIDTH * HEIGHT);
    uint32_t seed = 99;
    for (uint32_t alpha : {0u, 8u, 9u, 17u, 34u, 51u, 68u, 85u, 102u, 119u, 127u, 128u, 136u, 153u, 170u, 187u, 204u,
                           221u, 238u, 246u, 255u}) {
        for (uint32_t i = 0; i < WIDTH * HEIGHT; ++i) {
            dest[i] = uint16_t(i);
            seed = seed * 1664525u + 1013904223u;
            source[i] = alpha << 24 | (seed >> 8);
        }
        const std::vector<uint16_t> before = dest;
        void* db[1] = {dest.data()};
        const void* sb[1] = {source.data()};
        ImgBltLevels(db, nullptr, GR_FORMAT_RGB565, nullptr, sb, nullptr, GR_FORMAT_ARGB8888, nullptr,
                     {WIDTH, HEIGHT}, 1, GR_BLT_BLEND, nullptr);
        const uint32_t a = (15 * alpha + 128) / 255;
        uint32_t wrong = 0;
        for (uint32_t i = 0; i < WIDTH * HEIGHT; ++i) {
            const uint32_t wide = ImgFmtConvertPixel(GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, before[i]);
            uint32_t blended = 0xFF000000u;
            for (int shift : {0, 8, 16})
                blended |= (g_alphaBlendTable[a][source[i] >> shift & 255] +
                            g_alphaBlendTable[15 - a][wide >> shift & 255])
                           << shift;
            wrong += dest[i] != ImgFmtConvertPixel(GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, blended);
        }
        ASSERT_EQ(wrong, 0u) << alpha;
    }
}

// A row is blended several pixels at a time where the machine allows; every
// pixel of a row, its alpha included, is what that pixel blended alone gives.
TEST_F(ImgBltBlend, RowsBlendAsSinglePixels) {
    // The plain blend, and the blends that keep the destination's alpha or
    // its colour (as the composite textures paint): every width takes the
    // vector loops and the pixels after them.
    const struct {
        uint32_t flags, keep;
    } cases[] = {
        {GR_BLT_BLEND, 0},
        {GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA, 0xFF000000u},
        {GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB, 0x00FFFFFFu},
    };
    for (const auto& c : cases) {
        uint32_t seed = 12345;
        auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        for (uint32_t width : {1u, 3u, 4u, 5u, 8u, 13u, 37u, 300u}) {
            std::vector<uint32_t> source(width), dest(width), expected(width);
            for (uint32_t x = 0; x < width; ++x) {
                // Runs of opaque, clear and mixed sources, as sprites have them.
                const uint32_t kind = x / 4 % 3;
                source[x] = kind == 0 ? next() | 0xFF000000u : kind == 1 ? next() & 0x00FFFFFFu : next();
                dest[x] = next();
                expected[x] = (One(GR_FORMAT_ARGB8888, dest[x], GR_FORMAT_ARGB8888, source[x]) & ~c.keep) |
                              (dest[x] & c.keep);
            }
            void* db[1] = {dest.data()};
            const void* sb[1] = {source.data()};
            ImgBltLevels(db, nullptr, GR_FORMAT_ARGB8888, nullptr, sb, nullptr, GR_FORMAT_ARGB8888, nullptr,
                         {width, 1}, 1, c.flags, nullptr);
            EXPECT_EQ(dest, expected) << width << " flags " << c.flags;
        }
    }
}

TEST_F(ImgBltBlend, NarrowDestinations) {
    const uint32_t half = 0x80FFFFFF;   // white at a = 8
    EXPECT_EQ(One(GR_FORMAT_ARGB4444, 0xF000, GR_FORMAT_ARGB8888, half), 0xF888u);
    EXPECT_EQ(One(GR_FORMAT_ARGB4444, 0xF000, GR_FORMAT_ARGB4444, 0x8FFF), 0xF888u);
    EXPECT_EQ(One(GR_FORMAT_RGB565, 0x0000, GR_FORMAT_ARGB8888, half),
              ImgFmtConvertPixel(GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0xFF888888));
    EXPECT_EQ(One(GR_FORMAT_RGB555, 0x0000, GR_FORMAT_ARGB8888, half) & 0x8000, 0u);
    EXPECT_EQ(One(GR_FORMAT_RGB888, 0x000000, GR_FORMAT_ARGB8888, half), 0x888888u);
    // One-bit alpha: onto itself the source wins where its bit is set.
    EXPECT_EQ(One(GR_FORMAT_ARGB1555, 0x1234, GR_FORMAT_ARGB1555, 0x8001), 0x8001u);
    EXPECT_EQ(One(GR_FORMAT_ARGB1555, 0x1234, GR_FORMAT_ARGB1555, 0x7FFF), 0x1234u);
    EXPECT_EQ(One(GR_FORMAT_ARGB1555, 0x0000, GR_FORMAT_ARGB8888, half) >> 15, 1u);
    EXPECT_EQ(One(GR_FORMAT_ARGB1555, 0x0000, GR_FORMAT_ARGB8888, 0x7FFFFFFF) >> 15, 0u);
    // Alpha only: the larger.
    EXPECT_EQ(One(GR_FORMAT_A8, 0x40, GR_FORMAT_A8, 0x30), 0x40u);
    EXPECT_EQ(One(GR_FORMAT_A8, 0x40, GR_FORMAT_A8, 0x50), 0x50u);
    EXPECT_EQ(One(GR_FORMAT_A8, 0x40, GR_FORMAT_ARGB8888, 0x90000000), 0x90u);
    // Luminance formats blend grey and keep the larger alpha.
    EXPECT_EQ(One(GR_FORMAT_AL88, 0xFF00, GR_FORMAT_ARGB8888, half), 0xFF88u);
    EXPECT_EQ(One(GR_FORMAT_AL88, 0x1000, GR_FORMAT_AL88, 0x80FF), 0x8088u);
    EXPECT_EQ(One(GR_FORMAT_AL44, 0xF0, GR_FORMAT_AL44, 0x8F), 0xF8u);
    EXPECT_EQ(One(GR_FORMAT_L8, 0x00, GR_FORMAT_ARGB8888, half), 0x88u);
    EXPECT_EQ(One(GR_FORMAT_AL8, 0x00, GR_FORMAT_ARGB8888, half), 0x88u);
    // "AL 8" onto itself: the value is its own alpha.
    EXPECT_EQ(One(GR_FORMAT_AL8, 0x00, GR_FORMAT_AL8, 0x80), g_alphaBlendTable[8][0x80]);
    EXPECT_EQ(One(GR_FORMAT_AL8, 0x40, GR_FORMAT_AL8, 0xFF), 0xFFu);
    // Formats without alpha take the source as it is.
    EXPECT_EQ(One(GR_FORMAT_RGB565, 0x1234, GR_FORMAT_RGB565, 0x4321), 0x4321u);
}

TEST_F(ImgBltBlend, PalettedDestinations) {
    std::vector<uint32_t> dest(256, 0xFF000000), source(256, 0xFF000000);
    dest[1] = 0xFFFF0000;
    dest[2] = 0xFF0000FF;
    dest[3] = 0x00000000;
    dest[4] = 0xFF880000;
    source[5] = 0x7F0000FF;   // alpha 127: the destination's colour stays
    source[6] = 0x800000FF;
    EXPECT_EQ(One(GR_FORMAT_P8, 1, GR_FORMAT_P8, 5, dest.data(), source.data()), 1u);
    EXPECT_EQ(One(GR_FORMAT_P8, 1, GR_FORMAT_P8, 6, dest.data(), source.data()), 2u);
    // From "ARGB 8888": red under white at a = 8 is (255, 136, 136); its
    // nearest entry here is the red.
    EXPECT_EQ(dest[One(GR_FORMAT_P8, 4, GR_FORMAT_ARGB8888, 0xFFFF0000, dest.data())], 0xFFFF0000u);
    EXPECT_EQ(One(GR_FORMAT_P8, 4, GR_FORMAT_ARGB8888, 0x00FF0000, dest.data()), 4u);
}

TEST_F(ImgBltBlend, WithoutADirectBlenderTheSecondPassBlends) {
    // "RGB 565" from "ARGB 1555": widened first, then blended.
    EXPECT_EQ(ImgBltFind(GR_FORMAT_RGB565, GR_FORMAT_ARGB1555, GR_BLT_BLEND), nullptr);
    uint16_t d = 0x1234, s = 0x7FFF;   // alpha bit clear: nothing changes
    void* db[1] = {&d};
    const void* sb[1] = {&s};
    uint32_t passes = 0;
    ImgBltLevels(db, nullptr, GR_FORMAT_RGB565, nullptr, sb, nullptr, GR_FORMAT_ARGB1555, nullptr, {1, 1}, 1,
                 GR_BLT_BLEND, &passes);
    EXPECT_EQ(passes, 2u);
    EXPECT_EQ(d, 0x1234u);
}

}  // namespace
