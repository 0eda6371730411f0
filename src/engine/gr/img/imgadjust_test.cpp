#include "engine/gr/img/imgadjust.h"

#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgreg.h"
#include "testing/zv_test.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

class ImgAdjustTest : public ::testing::Test {
protected:
    void SetUp() override { ImgRegisterAll(); }
};

std::vector<uint8_t> Noise(size_t bytes, uint32_t seed) {
    std::vector<uint8_t> out(bytes);
    for (uint8_t& b : out) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return out;
}

uint32_t Adjusted(uint32_t argb, const ImgAdjustMatrix& m) {
    void* bits[1] = {&argb};
    ImgAdjust(bits, GR_FORMAT_ARGB8888, {1, 1}, 1, &m);
    return argb;
}

// The identity leaves every packed format as it was (but for the spare bit
// of "RGB 555") and every "DXT1" block too.
TEST_F(ImgAdjustTest, IdentityKeepsPixels) {
    ImgAdjustMatrix identity;
    ImgAdjustInit(&identity);
    const uint32_t packed[] = {GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB1555,
                               GR_FORMAT_RGB888,   GR_FORMAT_RGB565,   GR_FORMAT_RGB555,   GR_FORMAT_AL88,
                               GR_FORMAT_AL44,     GR_FORMAT_AL8,      GR_FORMAT_L8,       GR_FORMAT_DXT1};
    for (uint32_t format : packed) {
        const Coord2u dims{16, 8};
        const size_t bytes = size_t(ImgFmtGetBitCount(format)) * dims.x * dims.y / 8;
        std::vector<uint8_t> pixels = Noise(bytes, format + 1);
        if (format == GR_FORMAT_RGB555)
            for (size_t i = 1; i < bytes; i += 2)
                pixels[i] &= 0x7F;
        const std::vector<uint8_t> before = pixels;
        void* bits[1] = {pixels.data()};
        ImgAdjust(bits, format, dims, 1, &identity);
        EXPECT_TRUE(pixels == before) << format;
    }
    uint16_t spare = 0xFFFF;
    void* bits[1] = {&spare};
    ImgAdjust(bits, GR_FORMAT_RGB555, {1, 1}, 1, &identity);
    EXPECT_EQ(spare, 0x7FFF);
}

TEST_F(ImgAdjustTest, BuildersAndClamping) {
    ImgAdjustMatrix m;
    ImgAdjustInit(&m);
    ImgAdjustBrightnessContrast(0, 0, &m);   // everything to the grey point
    EXPECT_EQ(Adjusted(0x12FF0080u, m), 0x12808080u);
    ImgAdjustInit(&m);
    ImgAdjustBrightnessContrast(1, 1, &m);
    EXPECT_EQ(Adjusted(0x34000000u, m), 0x34FFFFFFu);
    ImgAdjustInit(&m);
    ImgAdjustBrightnessContrastRgb(0, -1, 0, 1, &m);
    EXPECT_EQ(Adjusted(0xFF406080u, m), 0xFF400080u);
    ImgAdjustInit(&m);
    ImgAdjustScaleRgb(0.5f, 1, 2, &m);
    EXPECT_EQ(Adjusted(0xFF406080u, m), 0xFF806040u);

    // Composition applies the later builder to the earlier result.
    ImgAdjustInit(&m);
    ImgAdjustScaleRgb(2, 2, 2, &m);
    ImgAdjustBrightnessContrast(0.25f, 1, &m);   // + 64
    EXPECT_EQ(Adjusted(0xFF102030u, m), 0xFF6080A0u);

    // Luminance: grey in, weighted back; white stays white.
    ImgAdjustMatrix identity;
    ImgAdjustInit(&identity);
    uint8_t l[2] = {255, 0x5A};
    void* bits[1] = {l};
    ImgAdjust(bits, GR_FORMAT_AL8, {2, 1}, 1, &identity);
    EXPECT_EQ(l[0], 255);
    EXPECT_EQ(l[1], 0x5A);

    // Levels are halved with a floor of 1.
    std::vector<uint32_t> chain(4 * 2 + 2 + 1, 0xFF000000u);
    void* levels[3] = {chain.data(), chain.data() + 8, chain.data() + 10};
    ImgAdjustInit(&m);
    ImgAdjustBrightnessContrast(1, 1, &m);
    ImgAdjust(levels, GR_FORMAT_ARGB8888, {4, 2}, 3, &m);
    EXPECT_EQ(chain, std::vector<uint32_t>(11, 0xFFFFFFFFu));
}

// Hue turns around the grey axis: a third of a turn carries each primary to
// the next; the results of sine and cosine are held to within 1.
TEST_F(ImgAdjustTest, HueSaturationLightness) {
    ImgAdjustMatrix m;
    ImgAdjustInit(&m);
    ImgAdjustHueSaturationLightness(0, 1, 1, &m);
    for (uint32_t p : {0xFF102030u, 0xFFFFFFFFu, 0xFF000000u, 0xFF7F3FC0u}) {
        const uint32_t q = Adjusted(p, m);
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_NEAR(double((q >> (8 * k)) & 255), double((p >> (8 * k)) & 255), 1.0) << std::hex << p;
    }
    ImgAdjustInit(&m);
    ImgAdjustHueSaturationLightness(float(2 * std::numbers::pi / 3), 1, 1, &m);
    const uint32_t primaries[3] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    uint32_t hits = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t q = Adjusted(primaries[i], m);
        for (uint32_t j = 0; j < 3; ++j) {
            if (j == i)
                continue;
            bool near = true;
            for (uint32_t k = 0; k < 3; ++k)
                near &= std::abs(int((q >> (8 * k)) & 255) - int((primaries[j] >> (8 * k)) & 255)) <= 1;
            hits += near;
        }
    }
    EXPECT_EQ(hits, 3u);
    // Saturation 0 leaves the grey of each colour: the mean of its channels.
    ImgAdjustInit(&m);
    ImgAdjustHueSaturationLightness(0, 0, 1, &m);
    const uint32_t grey = Adjusted(0xFF3060C0u, m);
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_NEAR(double((grey >> (8 * k)) & 255), (0x30 + 0x60 + 0xC0) / 3.0, 1.0);
}

TEST_F(ImgAdjustTest, DxtBlocksKeepTheirMode) {
    ImgAdjustMatrix identity;
    ImgAdjustInit(&identity);
    // "DXT5" in three-colour order comes out in four-colour order with the
    // same colours: ends swapped, indices XOR 1.
    uint8_t dxt5[16] = {};
    dxt5[8] = 0x00, dxt5[9] = 0x10;    // c0 = 0x1000
    dxt5[10] = 0x00, dxt5[11] = 0x80;  // c1 = 0x8000
    const uint32_t indices = 0xE4E4E4E4u;
    std::memcpy(dxt5 + 12, &indices, 4);
    void* bits[1] = {dxt5};
    ImgAdjust(bits, GR_FORMAT_DXT5, {4, 4}, 1, &identity);
    EXPECT_EQ(dxt5[9], 0x80);
    EXPECT_EQ(dxt5[11], 0x10);
    uint32_t out;
    std::memcpy(&out, dxt5 + 12, 4);
    EXPECT_EQ(out, indices ^ 0x55555555u);

    // A three-colour "DXT1" block keeps its transparent texels whatever
    // the adjustment: here everything turns white, so its ends meet.
    uint8_t dxt1[8] = {0x00, 0x10, 0x00, 0x80};
    const uint32_t withClear = 0xFFE4E4E4u;   // row 3 all index 3
    std::memcpy(dxt1 + 4, &withClear, 4);
    uint32_t before[16], after[16];
    ImgDxtDecodeBlock(before, dxt1, IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_COLOR_PLAIN);
    ImgAdjustMatrix white;
    ImgAdjustInit(&white);
    ImgAdjustBrightnessContrast(1, 1, &white);
    bits[0] = dxt1;
    ImgAdjust(bits, GR_FORMAT_DXT1, {4, 4}, 1, &white);
    ImgDxtDecodeBlock(after, dxt1, IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_COLOR_PLAIN);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(after[i] >> 24, before[i] >> 24) << i;
        if (after[i] >> 24) {
            EXPECT_EQ(after[i], 0xFFFFFFFFu);
        }
    }

    // A four-colour block whose ends meet reads index 0 everywhere.
    uint8_t four[8] = {0x00, 0x80, 0x00, 0x10, 0xE4, 0xE4, 0xE4, 0xE4};
    bits[0] = four;
    ImgAdjust(bits, GR_FORMAT_DXT1, {2, 2}, 1, &white);   // a level under 4 x 4 holds one block
    EXPECT_EQ(std::vector<uint8_t>(four, four + 8), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));

    // "DXTL" is decoded and encoded again: white stays white.
    uint32_t tile[16];
    for (uint32_t& p : tile)
        p = 0x80FFFFFFu;
    uint32_t words[4];
    uint32_t count = 0;
    ImgDxtEncodeBlock(words, &count, tile, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_NORMALISED);
    uint8_t dxtl[16];
    ImgDxtStoreWords(dxtl, words, count);
    bits[0] = dxtl;
    ImgAdjust(bits, GR_FORMAT_DXTL, {4, 4}, 1, &identity);
    ImgDxtDecodeBlock(after, dxtl, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_NORMALISED);
    EXPECT_EQ(after[5] & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(ImgAdjustTest, FormatsWithoutAdjuster) {
    ImgAdjustMatrix m;
    ImgAdjustInit(&m);
    EXPECT_ASSERT(ImgAdjust(nullptr, GR_FORMAT_A8, {1, 1}, 1, &m),
                  "ImgFmtClassify(format) & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE)");
    EXPECT_ASSERT(ImgAdjust(nullptr, GR_FORMAT_R32F, {1, 1}, 1, &m), "adj");
    EXPECT_ASSERT(ImgAdjust(nullptr, GR_FORMAT_ARGB8888, {1, 1}, 0, &m), "levels");
}

}  // namespace
