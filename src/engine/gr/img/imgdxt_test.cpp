#include "engine/gr/img/imgdxt.h"

#include "testing/zv_test.h"

#include <vector>

namespace {

// A block from its end colours and one index for every texel.
std::vector<uint8_t> Block(uint16_t c0, uint16_t c1, uint32_t indices) {
    return {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8),
            uint8_t(indices), uint8_t(indices >> 8), uint8_t(indices >> 16), uint8_t(indices >> 24)};
}

TEST(ImgDxt1, FourColourAndThreeColourBlocksGiveTheirPalettes) {
    struct Case {
        uint16_t c0, c1;
        uint32_t index;
        uint32_t texel;
    } cases[] = {
        {0xF800, 0x001F, 0, 0xFFFF0000},   // red
        {0xF800, 0x001F, 1, 0xFF0000FF},   // blue
        {0xF800, 0x001F, 2, 0xFFAA0055},   // 2/3 red + 1/3 blue
        {0xF800, 0x001F, 3, 0xFF5500AA},
        {0x001F, 0xF800, 2, 0xFF7F007F},   // c0 <= c1: the midpoint
        {0x001F, 0xF800, 3, 0x00000000},   // and transparent black
        {0xFFFF, 0xFFFF, 3, 0x00000000},   // equal ends are the three-colour kind
        {0x07E0, 0x0000, 0, 0xFF00FF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        uint32_t all = 0;
        for (int i = 0; i < 16; ++i)
            all |= c.index << (2 * i);
        uint32_t texels[16];
        ImgDxt1DecodeBlock(Block(c.c0, c.c1, all).data(), texels);
        for (uint32_t t : texels)
            EXPECT_EQ(t, c.texel);
    }
}

TEST(ImgDxt1, TexelsAreReadRowByRowFromTheLowBits) {
    uint32_t texels[16];
    ImgDxt1DecodeBlock(Block(0xFFFF, 0x0000, 0x1).data(), texels);   // only texel 0 uses index 1
    EXPECT_EQ(texels[0], 0xFF000000u);
    EXPECT_EQ(texels[1], 0xFFFFFFFFu);
}

TEST(ImgDxt1, AnImageIsLaidOutBlockByBlock) {
    // 8 x 4: a white block then a black one.
    std::vector<uint8_t> data = Block(0xFFFF, 0xFFFF, 0);
    std::vector<uint8_t> black = Block(0x0000, 0x0000, 0);
    data.insert(data.end(), black.begin(), black.end());
    std::vector<uint32_t> pixels(32);
    ASSERT_TRUE(ImgDxt1Decode(data.data(), data.size(), 8, 4, pixels.data()));
    for (uint32_t y = 0; y < 4; ++y) {
        EXPECT_EQ(pixels[y * 8 + 3], 0xFFFFFFFFu);
        EXPECT_EQ(pixels[y * 8 + 4], 0xFF000000u);
    }
}

TEST(ImgDxt1, BadSizesAndShortDataAreRefused) {
    std::vector<uint8_t> data(64);
    std::vector<uint32_t> pixels(64, 7);
    EXPECT_FALSE(ImgDxt1Decode(data.data(), data.size(), 6, 4, pixels.data()));
    EXPECT_FALSE(ImgDxt1Decode(data.data(), data.size(), 4, 0, pixels.data()));
    EXPECT_FALSE(ImgDxt1Decode(data.data(), 31, 8, 8, pixels.data()));
    EXPECT_FALSE(ImgDxt1Decode(data.data(), data.size(), 8192, 4, pixels.data()));
    EXPECT_EQ(pixels[0], 7u);
    EXPECT_TRUE(ImgDxt1Decode(data.data(), data.size(), 8, 8, pixels.data()));
}

}  // namespace
