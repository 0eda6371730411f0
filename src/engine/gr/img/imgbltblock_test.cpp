#include "engine/gr/img/imgblt.h"

#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgreg.h"
#include "testing/zv_test.h"

#include <cstring>
#include <vector>

namespace img_blt_block_test {

class ImgBltBlock : public ::testing::Test {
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

uint64_t AllAlpha(uint32_t index) {
    uint64_t bits = 0;
    for (uint32_t i = 0; i < 16; ++i)
        bits |= uint64_t(index) << (3 * i);
    return bits;
}

// One blit of a region through the registered blitter of exactly this key.
void Blt(uint32_t destFormat, void* dest, uint32_t destPitch, uint32_t sourceFormat, const void* source,
         uint32_t sourcePitch, Coord2u dims, uint32_t flags = 0) {
    const ImgBlitter* blitter = ImgBltFind(destFormat, sourceFormat, flags);
    ASSERT_NE(blitter, nullptr) << destFormat << " from " << sourceFormat << " flags " << flags;
    blitter->Blt(dest, nullptr, nullptr, destPitch, source, nullptr, sourcePitch, dims);
}

// The 16 pixels of a block through the "ARGB 8888" decoder.
std::vector<uint32_t> Pixels(uint32_t format, const Bytes& block) {
    std::vector<uint32_t> out(16);
    Blt(GR_FORMAT_ARGB8888, out.data(), 16, format, block.data(), uint32_t(block.size()), {4, 4});
    return out;
}

TEST_F(ImgBltBlock, TheRegisteredKeys) {
    // Every block format decodes to and encodes from "ARGB 8888" in one pass.
    for (uint32_t format = GR_FORMAT_DXT1; format < GR_FORMATS; ++format) {
        EXPECT_NE(ImgBltFind(GR_FORMAT_ARGB8888, format, 0), nullptr) << format;
        EXPECT_NE(ImgBltFind(format, GR_FORMAT_ARGB8888, 0), nullptr) << format;
    }
    const uint32_t keys[][3] = {
        {GR_FORMAT_RGB565, GR_FORMAT_DXT1, 0},      {GR_FORMAT_L8, GR_FORMAT_DXT1, 0},
        {GR_FORMAT_A8, GR_FORMAT_DXT1, 0},          {GR_FORMAT_ARGB1555, GR_FORMAT_DXT1, 0},
        {GR_FORMAT_ARGB4444, GR_FORMAT_DXTA, 0},    {GR_FORMAT_RGB565, GR_FORMAT_DXTL, 0},
        {GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, 0},    {GR_FORMAT_DXT5, GR_FORMAT_DXTA, 0},
        {GR_FORMAT_DXT3, GR_FORMAT_DXTA, 4},        {GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, 2},
        {GR_FORMAT_DXT1, GR_FORMAT_DXT1, 4},        {GR_FORMAT_DXT3, GR_FORMAT_DXT3, 4},
        {GR_FORMAT_DXT1, GR_FORMAT_DXTL, 0},        {GR_FORMAT_DXT3, GR_FORMAT_DXT5, 0},
    };
    for (const auto& key : keys)
        EXPECT_NE(ImgBltFind(key[0], key[1], key[2]), nullptr) << key[0] << " " << key[1] << " " << key[2];
}

TEST_F(ImgBltBlock, DecodersFinishEachFormat) {
    // "DXT1" with c0 = c1: index 2 the colour opaque, index 3 the same colour
    // transparent.
    std::vector<uint32_t> px = Pixels(GR_FORMAT_DXT1, ColorPart(0x07E0, 0x07E0, 0xE));
    EXPECT_EQ(px[0], 0xFF00FF00u);
    EXPECT_EQ(px[1], 0x0000FF00u);
    // "DXT3" and "DXT5" with c0 < c1: indices 2 and 3 both the average.
    for (uint32_t format : {GR_FORMAT_DXT3, GR_FORMAT_DXT5}) {
        const Bytes alpha = format == GR_FORMAT_DXT3 ? Bytes(8, 0xFF) : AlphaPart(255, 255, 0);
        px = Pixels(format, Cat(alpha, ColorPart(0x001F, 0xF800, 0xE)));
        EXPECT_EQ(px[0], 0xFF800080u) << format;
        EXPECT_EQ(px[1], 0xFF800080u) << format;
    }
    // "DXT2": nibble 8 (136) over stored red 68 is (68 * 255 + 68) / 136 = 128;
    // "DXT4": alpha 0 keeps red 5.
    px = Pixels(GR_FORMAT_DXT2, Cat(Bytes{0x08, 0, 0, 0, 0, 0, 0, 0}, ColorPart(9 << 11, 7 << 11, 0x2)));
    EXPECT_EQ(px[0], 0x88800000u);
    px = Pixels(GR_FORMAT_DXT4, Cat(AlphaPart(0, 0, 0), ColorPart(1 << 11, 0, 0x2)));
    EXPECT_EQ(px[0], 0x00050000u);
    // "DXTA": white with the stored alpha.
    px = Pixels(GR_FORMAT_DXTA, AlphaPart(0x10, 0x20, 1));
    EXPECT_EQ(px[0], 0x20FFFFFFu);
    EXPECT_EQ(px[1], 0x10FFFFFFu);
    // "DXTL": colour times intensity, opaque.
    px = Pixels(GR_FORMAT_DXTL, Cat(AlphaPart(0x80, 0x80, 0), ColorPart(0xFFFF, 0xFFFF, 0)));
    EXPECT_EQ(px[0], 0xFF808080u);
    // "DXTN": alpha into red, red's place ignored, opaque.
    px = Pixels(GR_FORMAT_DXTN, Cat(AlphaPart(0x40, 0x40, 0), ColorPart(0xF81F, 0xF81F, 0)));
    EXPECT_EQ(px[0], 0xFF4000FFu);
    // Narrow targets: "DXTA" to "ARGB 4444" is EQ_DN(4, 8) of alpha over 0xFFF.
    uint16_t out[16];
    const Bytes dxta = AlphaPart(0x80, 0x80, 0);
    Blt(GR_FORMAT_ARGB4444, out, 8, GR_FORMAT_DXTA, dxta.data(), 8, {4, 4});
    EXPECT_EQ(out[0], 0x8FFF);
    const Bytes grey = ColorPart(0x8410, 0x8410, 0);
    uint8_t l8[16];
    Blt(GR_FORMAT_L8, l8, 4, GR_FORMAT_DXT1, grey.data(), 8, {4, 4});
    EXPECT_EQ(l8[15], 131);   // the luminance of (132, 130, 132)
    Blt(GR_FORMAT_RGB565, out, 8, GR_FORMAT_DXT1, grey.data(), 8, {4, 4});
    EXPECT_EQ(out[15], 0x8410);
}

TEST_F(ImgBltBlock, DecodersWriteOnlyTheRegion) {
    const Bytes block = ColorPart(0xFFFF, 0xFFFF, 0);
    std::vector<uint32_t> out(16, 7);
    Blt(GR_FORMAT_ARGB8888, out.data(), 16, GR_FORMAT_DXT1, block.data(), 8, {2, 2});
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], (i % 4 < 2 && i / 4 < 2) ? 0xFFFFFFFFu : 7u) << i;
    // Rows of blocks step by the source pitch; pixel rows by the destination's.
    Bytes two = Cat(ColorPart(0xF800, 0xF800, 0), Bytes(8, 0xEE));
    two = Cat(two, ColorPart(0x001F, 0x001F, 0));
    std::vector<uint32_t> tall(4 * 8 + 1, 7);
    Blt(GR_FORMAT_ARGB8888, tall.data(), 16, GR_FORMAT_DXT1, two.data(), 16, {4, 6});
    EXPECT_EQ(tall[3 * 4], 0xFFFF0000u);
    EXPECT_EQ(tall[5 * 4 + 3], 0xFF0000FFu);
    EXPECT_EQ(tall[6 * 4], 7u);
}

TEST_F(ImgBltBlock, EncodersRepeatPixelsOutsideTheRegion) {
    // A 2 x 2 region gathers p00 p01 p01 p01 / p10 p11 p11 p11 / p11 ... .
    const uint32_t source[4] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0};
    uint32_t gathered[16];
    for (uint32_t i = 0; i < 16; ++i)
        gathered[i] = i == 0 ? source[0] : i < 4 ? source[1] : i == 4 ? source[2] : source[3];
    for (uint32_t format = GR_FORMAT_DXT1; format < GR_FORMATS; ++format) {
        SCOPED_TRACE(format);
        const ImgDxtModes modes = ImgDxtGetModes(format);
        uint32_t pixels[16], words[4], count;
        std::memcpy(pixels, gathered, sizeof pixels);
        if (format == GR_FORMAT_DXTN)
            for (uint32_t& p : pixels)
                p = (((p >> 16) & 0xFF) << 24) | 0x800000 | (p & 0xFFFF);
        ImgDxtEncodeBlock(words, &count, pixels, modes.alphaEnc, modes.colorEnc);
        uint8_t expected[16] = {}, block[16] = {};
        ImgDxtStoreWords(expected, words, count);
        Blt(format, block, 16, GR_FORMAT_ARGB8888, source, 8, {2, 2});
        EXPECT_EQ(std::memcmp(block, expected, sizeof block), 0);
    }
    // "ARGB 4444" widens all four channels first.
    const uint16_t small[4] = {0xF840, 0xF840, 0xF840, 0xF840};
    uint8_t block[16];
    Blt(GR_FORMAT_DXT5, block, 16, GR_FORMAT_ARGB4444, small, 4, {2, 2});
    const std::vector<uint32_t> px = Pixels(GR_FORMAT_DXT5, Bytes(block, block + 16));
    EXPECT_EQ(px[0] >> 24, 0xFFu);
    EXPECT_NEAR(int((px[0] >> 16) & 0xFF), 0x88, 4);
    EXPECT_NEAR(int((px[0] >> 8) & 0xFF), 0x44, 4);
}

TEST_F(ImgBltBlock, PreservingEncodersKeepTheOtherHalf) {
    uint32_t source[16];
    for (uint32_t i = 0; i < 16; ++i)
        source[i] = ((i * 16) << 24) | 0x00204060;
    // "DXT3"/"DXT5": the alpha part written, the colour part byte for byte kept.
    for (uint32_t format : {GR_FORMAT_DXT3, GR_FORMAT_DXT5}) {
        const Bytes colour = ColorPart(0x1234, 0x0042, 0xDEADBEEF);
        Bytes block = Cat(Bytes(8, 0x5A), colour);
        Blt(format, block.data(), 16, GR_FORMAT_ARGB8888, source, 16, {4, 4}, GR_BLT_PRESERVE_DEST_RGB);
        EXPECT_EQ(Bytes(block.begin() + 8, block.end()), colour) << format;
        const std::vector<uint32_t> px = Pixels(format, block);
        for (uint32_t i = 0; i < 16; ++i)
            EXPECT_NEAR(int(px[i] >> 24), int(i * 16), 18) << i;
    }
    // "DXT1": colour from the destination, alpha from the source, and the
    // other way round.
    const Bytes red = ColorPart(0xF800, 0xF800, 0);
    Bytes block = red;
    Blt(GR_FORMAT_DXT1, block.data(), 8, GR_FORMAT_ARGB8888, source, 16, {4, 4}, GR_BLT_PRESERVE_DEST_RGB);
    std::vector<uint32_t> px = Pixels(GR_FORMAT_DXT1, block);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(px[i] >> 24, i * 16 >= 128 ? 255u : 0u) << i;
        if (i * 16 >= 128) {
            EXPECT_EQ(px[i], 0xFFFF0000u) << i;
        }
    }
    Bytes clear = ColorPart(0x0000, 0xFFFF, 0xFFFF0000);   // the upper half transparent
    Blt(GR_FORMAT_DXT1, clear.data(), 8, GR_FORMAT_ARGB8888, source, 16, {4, 4}, GR_BLT_PRESERVE_DEST_ALPHA);
    px = Pixels(GR_FORMAT_DXT1, clear);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(px[i] >> 24, i < 8 ? 255u : 0u) << i;
    EXPECT_NEAR(int((px[0] >> 8) & 0xFF), 0x40, 4);
    // From "DXTA": into the explicit nibbles by (15 a + 128) / 255, or as the
    // whole alpha part; the colour part kept.
    const Bytes dxta = AlphaPart(0xFF, 0x00, 0x1A);   // texel 0 index 2 (219), texel 1 index 3 (182)
    const Bytes colour = ColorPart(0x1234, 0x0042, 0xDEADBEEF);
    Bytes dxt3 = Cat(Bytes(8, 0), colour);
    Blt(GR_FORMAT_DXT3, dxt3.data(), 16, GR_FORMAT_DXTA, dxta.data(), 8, {4, 4}, GR_BLT_PRESERVE_DEST_RGB);
    EXPECT_EQ(dxt3[0], ((182 * 15 + 128) / 255) << 4 | (219 * 15 + 128) / 255);
    EXPECT_EQ(Bytes(dxt3.begin() + 8, dxt3.end()), colour);
    Bytes dxt5 = Cat(Bytes(8, 0), colour);
    Blt(GR_FORMAT_DXT5, dxt5.data(), 16, GR_FORMAT_DXTA, dxta.data(), 8, {4, 4}, GR_BLT_PRESERVE_DEST_RGB);
    EXPECT_EQ(dxt5, Cat(dxta, colour));
    // Without flags the colour part decodes to white.
    Blt(GR_FORMAT_DXT5, dxt5.data(), 16, GR_FORMAT_DXTA, dxta.data(), 8, {4, 4});
    px = Pixels(GR_FORMAT_DXT5, dxt5);
    EXPECT_EQ(px[0], 0xDBFFFFFFu);
    EXPECT_EQ(px[5], 0xFFFFFFFFu);
}

TEST_F(ImgBltBlock, RoundTripsThroughTheFramework) {
    // An 8 x 8 ramp to each block format and back, whole levels.
    std::vector<uint32_t> image(64);
    for (uint32_t i = 0; i < 64; ++i)
        image[i] = 0xFF000000u | ((i % 8) * 32 << 16) | (((i % 8) * 16 + i / 8 * 2) << 8) | 0x40;
    for (uint32_t format = GR_FORMAT_DXT1; format < GR_FORMATS; ++format) {
        SCOPED_TRACE(format);
        std::vector<uint8_t> blocks(4 * ImgFmtGetBlockBytes(format));
        std::vector<uint32_t> back(64);
        void* b[1] = {blocks.data()};
        const void* src[1] = {image.data()};
        uint32_t passes = 0;
        ImgBltLevels(b, nullptr, format, nullptr, src, nullptr, GR_FORMAT_ARGB8888, nullptr, {8, 8}, 1, 0, &passes);
        EXPECT_EQ(passes, 1u);
        void* out[1] = {back.data()};
        const void* in[1] = {blocks.data()};
        ImgBltLevels(out, nullptr, GR_FORMAT_ARGB8888, nullptr, in, nullptr, format, nullptr, {8, 8}, 1, 0, nullptr);
        int worst = 0;
        for (uint32_t i = 0; i < 64; ++i) {
            if (format == GR_FORMAT_DXTA) {
                EXPECT_EQ(back[i], 0xFFFFFFFFu);
                continue;
            }
            for (uint32_t shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(int((back[i] >> shift) & 0xFF) - int((image[i] >> shift) & 0xFF)));
        }
        // "DXTL" quantises the brightness and the colour divided by it apart.
        EXPECT_LE(worst, format == GR_FORMAT_DXTL ? 24 : 12);
    }
    // A pair without a direct blitter runs in two passes.
    const Bytes grey = ColorPart(0x8410, 0x8410, 0);
    uint16_t rgb555[16];
    void* d[1] = {rgb555};
    const void* s[1] = {grey.data()};
    uint32_t passes = 0;
    ImgBltLevels(d, nullptr, GR_FORMAT_RGB555, nullptr, s, nullptr, GR_FORMAT_DXT1, nullptr, {4, 4}, 1, 0, &passes);
    EXPECT_EQ(passes, 2u);
    EXPECT_EQ(rgb555[0], 0x4210);
}

// ---------------------------------------------------------------------------
// Block to block.

TEST_F(ImgBltBlock, Dxt1ToAlphaFormats) {
    // Four colours: alpha all opaque, colour half the same.
    const Bytes four = ColorPart(0xF800, 0x001F, 0x1B);
    Bytes out(16);
    Blt(GR_FORMAT_DXT3, out.data(), 16, GR_FORMAT_DXT1, four.data(), 8, {4, 4});
    EXPECT_EQ(out, Cat(Bytes(8, 0xFF), four));
    Blt(GR_FORMAT_DXT5, out.data(), 16, GR_FORMAT_DXT1, four.data(), 8, {4, 4});
    EXPECT_EQ(out, Cat(Bytes(8, 0xFF), four));
    // Three colours with index 3 at pixel 0 only: that nibble 0, the rest 0xF.
    const Bytes three = ColorPart(0x001F, 0xF800, 0x3);
    Blt(GR_FORMAT_DXT3, out.data(), 16, GR_FORMAT_DXT1, three.data(), 8, {4, 4});
    EXPECT_EQ(out, Cat(Bytes{0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, three));
    Blt(GR_FORMAT_DXT5, out.data(), 16, GR_FORMAT_DXT1, three.data(), 8, {4, 4});
    EXPECT_EQ(Bytes(out.begin() + 8, out.end()), three);
    const std::vector<uint32_t> px = Pixels(GR_FORMAT_DXT5, out);
    EXPECT_EQ(px[0] >> 24, 0u);
    for (uint32_t i = 1; i < 16; ++i)
        EXPECT_EQ(px[i] >> 24, 255u);
}

TEST_F(ImgBltBlock, AlphaFormatsToDxt1) {
    const Bytes colour = ColorPart(0xF800, 0x001F, 0x1B);
    Bytes out(8);
    // Opaque "DXT3": the colour half.
    Blt(GR_FORMAT_DXT1, out.data(), 8, GR_FORMAT_DXT3, Cat(Bytes(8, 0xFF), colour).data(), 16, {4, 4});
    EXPECT_EQ(out, colour);
    // Fully transparent: colour0 = colour1 and every index 3.
    Blt(GR_FORMAT_DXT1, out.data(), 8, GR_FORMAT_DXT3, Cat(Bytes(8, 0), colour).data(), 16, {4, 4});
    EXPECT_EQ(out, ColorPart(0xF800, 0xF800, 0xFFFFFFFF));
    // Mixed: one-bit alpha at 128.
    Bytes mixed = Cat(Bytes{0x0F, 0x70, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, colour);
    Blt(GR_FORMAT_DXT1, out.data(), 8, GR_FORMAT_DXT3, mixed.data(), 16, {4, 4});
    std::vector<uint32_t> px = Pixels(GR_FORMAT_DXT1, out);
    EXPECT_EQ(px[0] >> 24, 255u);
    EXPECT_EQ(px[1] >> 24, 0u);
    EXPECT_EQ(px[3] >> 24, 0u);    // 7 * 17 = 119
    EXPECT_EQ(px[5] >> 24, 255u);  // 8 * 17 = 136
    EXPECT_NEAR(int((px[15] >> 16) & 0xFF), 255, 8);   // index 0: red
    EXPECT_NEAR(int(px[15] & 0xFF), 0, 8);
    // An opaque block whose three-colour part uses index 3 reads opaque there
    // in "DXT3": it is encoded again rather than copied into transparency.
    const Bytes threeColour = ColorPart(0x001F, 0xF800, 0x3);
    Blt(GR_FORMAT_DXT1, out.data(), 8, GR_FORMAT_DXT3, Cat(Bytes(8, 0xFF), threeColour).data(), 16, {4, 4});
    px = Pixels(GR_FORMAT_DXT1, out);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(px[i] >> 24, 255u) << i;
    EXPECT_NEAR(int((px[0] >> 16) & 0xFF), 128, 8);
    // "DXT5" to "DXT3": alpha0 = 255, alpha1 = 0, index 1 everywhere gives
    // nibbles 0; the colour half copied.
    Bytes dxt3(16);
    Blt(GR_FORMAT_DXT3, dxt3.data(), 16, GR_FORMAT_DXT5, Cat(AlphaPart(255, 0, AllAlpha(1)), colour).data(), 16,
        {4, 4});
    EXPECT_EQ(dxt3, Cat(Bytes(8, 0), colour));
    Blt(GR_FORMAT_DXT3, dxt3.data(), 16, GR_FORMAT_DXT5, Cat(AlphaPart(255, 0, AllAlpha(2)), colour).data(), 16,
        {4, 4});
    EXPECT_EQ(dxt3[0], 0xDD);   // 219 -> (219 * 15 + 128) / 255 = 13
}

TEST_F(ImgBltBlock, DxtlToDxt1) {
    const Bytes colour = ColorPart(0xF800, 0x001F, 0x1B);
    Bytes out(8);
    // Full intensity both ways: the colour half.
    for (const Bytes& full : {AlphaPart(255, 0, 0), AlphaPart(10, 20, AllAlpha(7))}) {
        Blt(GR_FORMAT_DXT1, out.data(), 8, GR_FORMAT_DXTL, Cat(full, colour).data(), 16, {4, 4});
        EXPECT_EQ(out, colour);
    }
    // Zero intensity both ways: the solid black block.
    for (const Bytes& none : {AlphaPart(7, 0, AllAlpha(1)), AlphaPart(0, 9, 0)}) {
        Blt(GR_FORMAT_DXT1, out.data(), 8, GR_FORMAT_DXTL, Cat(none, colour).data(), 16, {4, 4});
        EXPECT_EQ(out, ColorPart(0x0001, 0x0000, 0x55555555));
    }
    // Half intensity: the colour darkened, opaque.
    Blt(GR_FORMAT_DXT1, out.data(), 8, GR_FORMAT_DXTL, Cat(AlphaPart(128, 128, 0), ColorPart(0xFFFF, 0xFFFF, 0)).data(),
        16, {4, 4});
    const std::vector<uint32_t> px = Pixels(GR_FORMAT_DXT1, out);
    for (uint32_t p : px) {
        EXPECT_EQ(p >> 24, 255u);
        EXPECT_NEAR(int(p & 0xFF), 128, 6);
    }
}

TEST_F(ImgBltBlock, TakingAlphaKeepsTheDestinationColour) {
    // An opaque four-colour source over a three-colour destination: the
    // smaller end everywhere, opaque.
    Bytes dest = ColorPart(0x0010, 0x8000, 0x1B);
    const Bytes four = ColorPart(0xF800, 0x001F, 0xFFFFFFFF);
    Blt(GR_FORMAT_DXT1, dest.data(), 8, GR_FORMAT_DXT1, four.data(), 8, {4, 4}, GR_BLT_PRESERVE_DEST_RGB);
    EXPECT_EQ(dest, ColorPart(0x0010, 0x8000, 0));
    // Both four-colour: unchanged.
    Bytes fourDest = ColorPart(0x8000, 0x0010, 0x1B);
    Blt(GR_FORMAT_DXT1, fourDest.data(), 8, GR_FORMAT_DXT1, four.data(), 8, {4, 4}, GR_BLT_PRESERVE_DEST_RGB);
    EXPECT_EQ(fourDest, ColorPart(0x8000, 0x0010, 0x1B));
    // A four-colour destination under a source with holes: the ends swap to
    // three-colour order and index 3 marks the holes.
    const Bytes holes = ColorPart(0x0000, 0xFFFF, 0xC3);   // pixels 0 and 3 transparent
    Blt(GR_FORMAT_DXT1, fourDest.data(), 8, GR_FORMAT_DXT1, holes.data(), 8, {4, 4}, GR_BLT_PRESERVE_DEST_RGB);
    EXPECT_EQ(fourDest, ColorPart(0x0010, 0x8000, 0xC3));
    // "DXT3"/"DXT5" onto themselves: the alpha half moves, the colour stays.
    const Bytes a = Cat(AlphaPart(1, 2, 3), ColorPart(4, 5, 6));
    Bytes b = Cat(AlphaPart(7, 8, 9), ColorPart(10, 11, 12));
    Blt(GR_FORMAT_DXT5, b.data(), 16, GR_FORMAT_DXT5, a.data(), 16, {4, 4}, GR_BLT_PRESERVE_DEST_RGB);
    EXPECT_EQ(b, Cat(AlphaPart(1, 2, 3), ColorPart(10, 11, 12)));
}

TEST_F(ImgBltBlock, ASmallImageStillConvertsOneWholeBlock) {
    const Bytes three = ColorPart(0x001F, 0xF800, 0xFFFFFFFF);
    Bytes out(16, 0x77);
    Blt(GR_FORMAT_DXT3, out.data(), 16, GR_FORMAT_DXT1, three.data(), 8, {2, 2});
    EXPECT_EQ(out, Cat(Bytes(8, 0), three));
    // Rows of blocks step by their own pitches.
    const Bytes rows = Cat(Cat(ColorPart(0xF800, 0x001F, 0), Bytes(8, 0)), ColorPart(0xF800, 0x001F, 1));
    Bytes two(64, 0x77);
    Blt(GR_FORMAT_DXT3, two.data(), 32, GR_FORMAT_DXT1, rows.data(), 16, {4, 8});
    EXPECT_EQ(Bytes(two.begin() + 32, two.begin() + 48), Cat(Bytes(8, 0xFF), ColorPart(0xF800, 0x001F, 1)));
    EXPECT_EQ(two[16], 0x77);
}

// Blends onto the block formats: the destination block decoded, the
// source laid over it (with the half the flags keep), encoded again; the
// same result as the blend of "ARGB 8888" pixels.
TEST_F(ImgBltBlock, BlendsOntoBlocksKeepTheHalfTheFlagsKeep) {
    const uint32_t under = 0x80FF0000;   // half-transparent red, exact in both formats
    const uint32_t over = 0xFF00FF00;    // opaque green
    const struct {
        uint32_t flags, want;
    } cases[] = {
        {GR_BLT_BLEND, 0xFF00FF00},
        {GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA, 0x8000FF00},
        {GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB, 0xFFFF0000},
    };
    uint32_t source[16];
    for (uint32_t& p : source)
        p = over;
    for (const auto& c : cases) {
        EXPECT_EQ(ImgBltMergePixel(over, under, c.flags), c.want) << c.flags;
        for (uint32_t format : {GR_FORMAT_DXT3, GR_FORMAT_DXT5}) {
            uint32_t start[16];
            for (uint32_t& p : start)
                p = under;
            Bytes block(16);
            Blt(format, block.data(), 16, GR_FORMAT_ARGB8888, start, 16, {4, 4}, 0);
            Blt(format, block.data(), 16, GR_FORMAT_ARGB8888, source, 16, {2, 4}, c.flags);
            const std::vector<uint32_t> px = Pixels(format, block);
            for (uint32_t i = 0; i < 16; ++i) {
                const uint32_t want = (i % 4) < 2 ? c.want : under;
                EXPECT_NEAR(int(px[i] >> 24), int(want >> 24), 17) << format << " " << i;
                EXPECT_EQ(px[i] & 0xFFFFFF, want & 0xFFFFFF) << format << " " << i;
            }
        }
        uint32_t argb[16];
        for (uint32_t& p : argb)
            p = under;
        Blt(GR_FORMAT_ARGB8888, argb, 16, GR_FORMAT_ARGB8888, source, 16, {4, 4}, c.flags);
        EXPECT_EQ(argb[5], c.want) << c.flags;
    }
}

}  // namespace img_blt_block_test
