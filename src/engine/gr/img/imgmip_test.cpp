#include "engine/gr/img/imgmip.h"

#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgreg.h"
#include "base/rtl/mem/mem.h"
#include "testing/zv_test.h"

#include <cstring>

namespace {

class ImgMip : public ::testing::Test {
protected:
    void SetUp() override { ImgRegisterAll(); }
};

TEST_F(ImgMip, WorkedValues) {
    EXPECT_EQ(ImgMipAverage2(0xFFFF0000, 0x000000FF), 0x7FFF0000u);
    EXPECT_EQ(ImgMipAverage2(0x40FF0000, 0xC00000FF), 0x803F00BFu);
    EXPECT_EQ(ImgMipAverage4(0x80010000, 0x80020000, 0x80030000, 0x80040000), 0x80030000u);
    EXPECT_EQ(ImgMipAverage4(0xFFFF0000, 0xFF000000, 0x000000FF, 0x0000FF00), 0x7F7F0000u);
    EXPECT_EQ(ImgMipAverage4(0x00FF0000, 0x00000000, 0x00000000, 0x00000003), 0x00400001u);
}

// The same values through the level builder: ShrinkX on a 2 x 1 level,
// ShrinkXY on a 2 x 2 one, ShrinkY on a 1 x 2 one; "XRGB 8888" weighs by
// its X byte as "ARGB 8888" does by alpha.
TEST_F(ImgMip, WorkedValuesThroughTheFilters) {
    struct Case {
        uint32_t format;
        Coord2u dims;
        uint32_t pixels[4];
        uint32_t expected;
    };
    const Case cases[] = {
        {GR_FORMAT_ARGB8888, {2, 1}, {0xFFFF0000, 0x000000FF}, 0x7FFF0000},
        {GR_FORMAT_ARGB8888, {2, 1}, {0x40FF0000, 0xC00000FF}, 0x803F00BF},
        {GR_FORMAT_XRGB8888, {1, 2}, {0x40FF0000, 0xC00000FF}, 0x803F00BF},
        {GR_FORMAT_ARGB8888, {2, 2}, {0x80010000, 0x80020000, 0x80030000, 0x80040000}, 0x80030000},
        {GR_FORMAT_ARGB8888, {2, 2}, {0xFFFF0000, 0xFF000000, 0x000000FF, 0x0000FF00}, 0x7F7F0000},
        {GR_FORMAT_ARGB8888, {2, 2}, {0x00FF0000, 0x00000000, 0x00000000, 0x00000003}, 0x00400001},
        {GR_FORMAT_XRGB8888, {2, 2}, {0x11FFFFFF, 0x11FFFFFF, 0x11000001, 0x11000001}, 0x11808080},
    };
    for (const Case& c : cases) {
        uint32_t source[4];
        std::memcpy(source, c.pixels, sizeof source);
        uint32_t dest = 0xDEADBEEF;
        void* levels[2] = {source, &dest};
        ImgBuildMips(levels, c.format, c.dims, nullptr, 1, 2);
        EXPECT_EQ(dest, c.expected) << std::hex << c.pixels[0];
    }
}

// A 1 x 8 column takes ShrinkY three times; an explicit destination pitch
// wider than the row leaves the bytes between rows alone.
TEST_F(ImgMip, ColumnsAndPitches) {
    void** bits = ImgMemAlloc(GR_FORMAT_L8, {1, 8}, 4, nullptr);
    for (uint32_t i = 0; i < 8; ++i)
        static_cast<uint8_t*>(bits[0])[i] = uint8_t(i * 10);
    ImgBuildMips(bits, GR_FORMAT_L8, {1, 8}, nullptr, 1, 4);
    EXPECT_EQ(static_cast<uint8_t*>(bits[1])[3], 65);   // (60 + 70 + 1) / 2
    EXPECT_EQ(*static_cast<uint8_t*>(bits[3]), 35);
    MemFree(bits);

    uint32_t source[4 * 4];
    for (uint32_t& p : source)
        p = 0xFF204060u;
    uint32_t dest[2 * 3];
    for (uint32_t& p : dest)
        p = 0x12345678u;
    const uint32_t pitches[2] = {16, 12};
    void* levels[2] = {source, dest};
    ImgBuildMips(levels, GR_FORMAT_ARGB8888, {4, 4}, pitches, 1, 2);
    EXPECT_EQ(dest[0], 0xFF204060u);
    EXPECT_EQ(dest[1], 0xFF204060u);
    EXPECT_EQ(dest[2], 0x12345678u);
    EXPECT_EQ(dest[3], 0xFF204060u);
    EXPECT_EQ(dest[5], 0x12345678u);
}

TEST_F(ImgMip, LevelsShrinkByTheAxesThatStillHalve) {
    void** bits = ImgMemAlloc(GR_FORMAT_ARGB1555, {8, 2}, 4, nullptr);
    auto* top = static_cast<uint16_t*>(bits[0]);
    for (uint32_t i = 0; i < 16; ++i)
        top[i] = 0x7FFF;   // white, alpha clear
    top[0] = 0x801F;       // one blue sample with alpha
    ImgBuildMips(bits, GR_FORMAT_ARGB1555, {8, 2}, nullptr, 1, 4);
    EXPECT_EQ(*static_cast<uint16_t*>(bits[1]), 0x001Fu);   // one of four: its colour, alpha clear
    EXPECT_EQ(static_cast<uint16_t*>(bits[1])[1], 0x7FFFu);
    // 2 x 1 from two samples without alpha: the plain mean, halves up.
    EXPECT_EQ(*static_cast<uint16_t*>(bits[2]), (16u << 10) | (16u << 5) | 31u);
    MemFree(bits);

    EXPECT_ASSERT(ImgBuildMips(nullptr, GR_FORMAT_P8, {4, 4}, nullptr, 1, 2), "PALETTED");
    EXPECT_ASSERT(ImgBuildMips(nullptr, GR_FORMAT_VU88, {4, 4}, nullptr, 1, 1), "shrink");
    EXPECT_ASSERT(ImgBuildMips(nullptr, GR_FORMAT_L8, {4, 4}, nullptr, 0, 1), "levelsProvided");
    uint8_t one[4] = {}, two[4] = {};
    void* levels[2] = {one, two};
    EXPECT_ASSERT(ImgBuildMips(levels, GR_FORMAT_L8, {1, 1}, nullptr, 1, 2), "prevDims.y > nextDims.y");
}

TEST_F(ImgMip, PlainMeanRoundsHalvesUpAndSkipsSpareBits) {
    uint16_t source[4] = {0x8001, 0x8002, 0x8002, 0x8002};   // bit 15 set: not part of "RGB 555"
    uint16_t dest = 0xFFFF;
    void* levels[2] = {source, &dest};
    ImgBuildMips(levels, GR_FORMAT_RGB555, {2, 2}, nullptr, 1, 2);
    EXPECT_EQ(dest, 0x0002u);   // (1 + 2 + 2 + 2 + 2) / 4
}

}  // namespace
