#include "engine/gr/img/imgmip.h"

#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgreg.h"
#include "base/rtl/mem.h"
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
