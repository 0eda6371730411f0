#include "engine/gr/img/imgmip.h"

#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgreg.h"
#include "testing/zv_test.h"

#include <cstring>
#include <vector>

namespace img_mip_block_test {

class ImgMipBlock : public ::testing::Test {
protected:
    void SetUp() override { ImgRegisterAll(); }
};

using Bytes = std::vector<uint8_t>;

Bytes ColorPart(uint16_t c0, uint16_t c1, uint32_t indices) {
    return {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8),
            uint8_t(indices), uint8_t(indices >> 8), uint8_t(indices >> 16), uint8_t(indices >> 24)};
}

Bytes AlphaPart(uint8_t a0, uint8_t a1, uint64_t indices) {
    Bytes part = {a0, a1};
    for (int i = 0; i < 6; ++i)
        part.push_back(uint8_t(indices >> (8 * i)));
    return part;
}

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Solid(uint16_t c) { return ColorPart(c, c, 0); }

// Level 1 of a two-level image whose level 0 (top dims) is source; the
// destination starts filled with 0xEE.
Bytes Halve(uint32_t format, Bytes source, Coord2u top, size_t destBytes) {
    Bytes dest(destBytes, 0xEE);
    void* levels[2] = {source.data(), dest.data()};
    ImgBuildMips(levels, format, top, nullptr, 1, 2);
    return dest;
}

// The block the encoder makes of these 16 pixels for the format.
Bytes Encoded(uint32_t format, const uint32_t tile[16], uint32_t colorEnc) {
    uint32_t pixels[16], words[4], count;
    std::memcpy(pixels, tile, sizeof pixels);
    ImgDxtEncodeBlock(words, &count, pixels, ImgDxtGetModes(format).alphaEnc, colorEnc);
    Bytes block(count * 4);
    ImgDxtStoreWords(block.data(), words, count);
    return block;
}

std::vector<uint32_t> Decoded(uint32_t format, const Bytes& block) {
    std::vector<uint32_t> out(16);
    const ImgDxtModes modes = ImgDxtGetModes(format);
    ImgDxtDecodeBlock(out.data(), block.data(), modes.alphaEnc, modes.colorEnc == 3 ? 3 : 0);
    return out;
}

TEST_F(ImgMipBlock, OneBlockHalvesIntoTheTopLeftQuarterAndRepeatsIt) {
    // c0 red, c1 blue; the source's four 2 x 2 areas at indices 0, 1, 2, 3.
    const Bytes source = ColorPart(0xF800, 0x001F, 0xFAFA5050);
    const uint32_t red = 0xFFFF0000, blue = 0xFF0000FF, c2 = 0xFFAA0055, c3 = 0xFF5500AA;
    const uint32_t tile[16] = {red, blue, red, blue, c2, c3, c2, c3, red, blue, red, blue, c2, c3, c2, c3};
    EXPECT_EQ(Halve(GR_FORMAT_DXT1, source, {4, 4}, 8), Encoded(GR_FORMAT_DXT1, tile, 0));
}

TEST_F(ImgMipBlock, SourceBlocksFollowTheLevelLayout) {
    const uint32_t red = 0xFFFF0000, blue = 0xFF0000FF, green = 0xFF00FF00, white = 0xFFFFFFFF;
    // 4 x 8 to 2 x 4, packed: rows 2 and 3 from the block one block further.
    const Bytes tall = Cat(Solid(0xF800), Solid(0x001F));
    const uint32_t split[16] = {red, red, red, red, red, red, red, red, blue, blue, blue, blue, blue, blue, blue, blue};
    Bytes dest = Halve(GR_FORMAT_DXT1, tall, {4, 8}, 16);
    EXPECT_EQ(Bytes(dest.begin(), dest.begin() + 8), Encoded(GR_FORMAT_DXT1, split, 0));
    EXPECT_EQ(dest[8], 0xEE);
    // 2 x 16 to 2 x 8 by halving the height alone: blocks 0 and 1, then 2 and 3.
    const Bytes column = Cat(Cat(Solid(0xF800), Solid(0x07E0)), Cat(Solid(0x001F), Solid(0xFFFF)));
    dest.assign(16, 0xEE);
    ImgMipFind(GR_FORMAT_DXT1)->ShrinkY(dest.data(), 0, {2, 8}, column.data(), 0);
    const uint32_t top[16] = {red, red, red, red, red, red, red, red, green, green, green, green, green, green, green, green};
    const uint32_t bottom[16] = {blue,  blue,  blue,  blue,  blue,  blue,  blue,  blue,
                                 white, white, white, white, white, white, white, white};
    EXPECT_EQ(Bytes(dest.begin(), dest.begin() + 8), Encoded(GR_FORMAT_DXT1, top, 0));
    EXPECT_EQ(Bytes(dest.begin() + 8, dest.end()), Encoded(GR_FORMAT_DXT1, bottom, 0));
    // 16 x 4 to 8 x 4 by halving the width alone: two source blocks a
    // destination block.
    const Bytes wide = Cat(Cat(Solid(0xF800), Solid(0x07E0)), Cat(Solid(0x001F), Solid(0xFFFF)));
    dest.assign(16, 0xEE);
    ImgMipFind(GR_FORMAT_DXT1)->ShrinkX(dest.data(), 0, {8, 4}, wide.data(), 0);
    const uint32_t left[16] = {red, red, green, green, red, red, green, green,
                               red, red, green, green, red, red, green, green};
    EXPECT_EQ(Bytes(dest.begin(), dest.begin() + 8), Encoded(GR_FORMAT_DXT1, left, 0));
    // 2 x 2 to 1 x 1: the mean of the top-left 2 x 2 pixels.
    const Bytes quarters = ColorPart(0xF800, 0x001F, 0x00000004);   // top-left: red, blue / red, red
    dest = Halve(GR_FORMAT_DXT1, quarters, {2, 2}, 8);
    const uint32_t m = 0xFF000000u | (((3 * 255 + 2) / 4) << 16) | ((255 + 2) / 4);
    const uint32_t one[16] = {m, red, m, red, red, red, red, red, m, red, m, red, red, red, red, red};
    EXPECT_EQ(dest, Encoded(GR_FORMAT_DXT1, one, 0));
}

TEST_F(ImgMipBlock, LevelsOfPartBlocksAreWrittenWhole) {
    // 12 x 12 (3 x 3 blocks) to 6 x 6 (2 x 2 blocks): the last block of each
    // row and column comes from the source's last block.
    Bytes source;
    for (uint32_t i = 0; i < 9; ++i)
        source = Cat(source, Solid(i == 8 ? 0x001F : 0xF800));
    const Bytes dest = Halve(GR_FORMAT_DXT1, source, {12, 12}, 32);
    const std::vector<uint32_t> corner = Decoded(GR_FORMAT_DXT1, Bytes(dest.begin() + 24, dest.end()));
    for (uint32_t p : corner)
        EXPECT_EQ(p, 0xFF0000FFu);
    const std::vector<uint32_t> side = Decoded(GR_FORMAT_DXT1, Bytes(dest.begin() + 8, dest.begin() + 16));
    EXPECT_EQ(side[0], 0xFFFF0000u);
}

TEST_F(ImgMipBlock, PixelRulesByFormat) {
    // "DXT1": two transparent and two opaque samples give the mean of the
    // opaque two, opaque.
    const Bytes holes = ColorPart(0x001F, 0xF800, 0xFFFFFFF4);   // top-left: blue, red / clear, clear
    std::vector<uint32_t> px = Decoded(GR_FORMAT_DXT1, Halve(GR_FORMAT_DXT1, holes, {2, 2}, 8));
    EXPECT_EQ(px[0] >> 24, 255u);
    EXPECT_NEAR(int((px[0] >> 16) & 0xFF), 127, 8);
    EXPECT_NEAR(int(px[0] & 0xFF), 127, 8);

    // "DXT3"/"DXT5" with c0 <= c1: entries 2 and 3 are both the midpoint.
    const Bytes mid = Cat(AlphaPart(255, 255, 0), ColorPart(0x001F, 0xF800, 0xFFFFFFFF));
    px = Decoded(GR_FORMAT_DXT5, Halve(GR_FORMAT_DXT5, mid, {4, 4}, 16));
    EXPECT_NEAR(int((px[0] >> 16) & 0xFF), 128, 6);
    EXPECT_NEAR(int(px[0] & 0xFF), 128, 6);

    // "DXT2": the samples are un-premultiplied, alpha-weighted and
    // premultiplied again by the encoder. Alpha 0 samples weigh nothing.
    const Bytes dxt2 = Cat(Bytes{0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0},   // columns 0 and 2 clear
                           ColorPart(0x8410, 0x8410, 0));
    const Bytes halved = Halve(GR_FORMAT_DXT2, dxt2, {4, 4}, 16);
    uint32_t tile[16];
    for (uint32_t i = 0; i < 16; ++i)
        tile[i] = ImgMipAverage4(ImgMipUnpremultiply(0x00848284), ImgMipUnpremultiply(0xFF848284),
                                 ImgMipUnpremultiply(0x00848284), ImgMipUnpremultiply(0xFF848284));
    EXPECT_EQ(tile[0], 0x7F848284u);   // the clear samples add nothing to the colour
    EXPECT_EQ(halved, Encoded(GR_FORMAT_DXT2, tile, 1));

    // "DXTA": the plain mean of alpha, only the 8-byte alpha part written.
    const Bytes dxta = AlphaPart(200, 100, 0x249249ull);   // rows 0 and 1 at 100, rows 2 and 3 at 200
    const Bytes alphaOnly = Halve(GR_FORMAT_DXTA, Cat(dxta, dxta), {8, 4}, 16);
    EXPECT_EQ(alphaOnly[8], 0xEE);
    px = Decoded(GR_FORMAT_DXTA, Bytes(alphaOnly.begin(), alphaOnly.begin() + 8));
    EXPECT_NEAR(int(px[0] >> 24), 100, 3);
    EXPECT_NEAR(int(px[4] >> 24), 200, 3);
    EXPECT_EQ(px[0] & 0xFFFFFF, 0u);

    // "DXTL": all four channels plain, the colour not weighted by alpha.
    // Top-left: red at intensity 255, blue at 0, twice.
    const Bytes dxtl = Cat(AlphaPart(255, 0, (1ull << 3) | (1ull << 15)), ColorPart(0xF800, 0x001F, 0x404));
    px = Decoded(GR_FORMAT_DXTL, Halve(GR_FORMAT_DXTL, dxtl, {2, 2}, 16));
    const std::vector<uint32_t> in = Decoded(GR_FORMAT_DXTL, dxtl);
    EXPECT_NEAR(int((px[0] >> 16) & 0xFF), 128, 8);
    EXPECT_NEAR(int(px[0] & 0xFF), 128, 8);
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const uint32_t mean = (((in[0] >> shift) & 0xFF) + ((in[1] >> shift) & 0xFF) + ((in[4] >> shift) & 0xFF) +
                               ((in[5] >> shift) & 0xFF) + 2) / 4;
        EXPECT_NEAR(int((px[0] >> shift) & 0xFF), int(mean), 8) << shift;
    }
}

TEST_F(ImgMipBlock, FullChainsReachOnePixel) {
    for (uint32_t format = GR_FORMAT_DXT1; format < GR_FORMAT_DXTN; ++format) {
        SCOPED_TRACE(format);
        ASSERT_NE(ImgMipFind(format), nullptr);
        const uint32_t bytes = ImgFmtGetBlockBytes(format);
        std::vector<Bytes> levels;
        Coord2u dims{32, 8};
        for (uint32_t level = 0; level < 6; ++level) {
            const Coord2u d = ImgLevelDims(dims, level);
            levels.emplace_back(size_t((d.x + 3) / 4) * ((d.y + 3) / 4) * bytes, 0xEE);
        }
        std::fill(levels[0].begin(), levels[0].end(), 0x5A);
        void* bits[6];
        for (uint32_t i = 0; i < 6; ++i)
            bits[i] = levels[i].data();
        ImgBuildMips(bits, format, dims, nullptr, 1, 6);
        for (uint32_t i = 1; i < 6; ++i)
            EXPECT_NE(levels[i][0], 0xEE) << i;
    }
    EXPECT_EQ(ImgMipFind(GR_FORMAT_DXTN), nullptr);
}

}  // namespace img_mip_block_test
