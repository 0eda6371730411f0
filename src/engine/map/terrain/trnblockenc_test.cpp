#include "engine/map/terrain/trnblockenc.h"

#include "engine/gr/img/imgdxt.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

uint32_t Channel(uint32_t argb, uint32_t ch) { return (argb >> (16 - 8 * ch)) & 0xFF; }   // 0 red, 1 green, 2 blue

uint32_t Rgb565(uint32_t r, uint32_t g, uint32_t b) { return r << 11 | g << 5 | b; }

// A BC2 block of one 5-6-5 colour with 4-bit alphas alpha[i].
void Bc2Flat(uint8_t block[16], uint32_t color, const uint8_t alpha[16]) {
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i)
        bits |= uint64_t(alpha[i] & 15) << (4 * i);
    for (int i = 0; i < 8; ++i)
        block[i] = uint8_t(bits >> (8 * i));
    block[8] = block[10] = uint8_t(color);
    block[9] = block[11] = uint8_t(color >> 8);
    std::memset(block + 12, 0, 4);
}

void Bc1Indices(const uint8_t* block, uint32_t codes[16]) {
    for (int i = 0; i < 16; ++i)
        codes[i] = (block[4 + i / 4] >> (2 * (i % 4))) & 3;
}

// The light block's worked values: equal values, and 0..15 in texel order.
TEST(TrnBlockEnc, LightBlockWorkedValues) {
    for (uint32_t v : {0u, 77u, 255u}) {
        uint8_t source[16];
        std::memset(source, int(v), sizeof source);
        uint8_t block[16], half[8];
        TrnEncodeLightBlock(source, 4, 0x12345678, block, half);
        EXPECT_EQ(block[0], 255 - v);
        EXPECT_EQ(block[1], 255 - v);
        for (int i = 2; i < 8; ++i)
            EXPECT_EQ(block[i], 0) << i;
        const uint8_t colour[8] = {0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0};
        EXPECT_EQ(std::memcmp(block + 8, colour, 8), 0);
        EXPECT_EQ(half[0], v);
    }
    const uint8_t code[8] = {0, 2, 3, 4, 5, 6, 7, 1};
    uint8_t source[16];
    for (int i = 0; i < 16; ++i)
        source[i] = uint8_t(i);
    uint8_t block[16], half[8];
    TrnEncodeLightBlock(source, 4, 0, block, half);
    EXPECT_EQ(block[0], 255);
    EXPECT_EQ(block[1], 240);
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(block[2 + i]) << (8 * i);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ((bits >> (3 * i)) & 7, code[(i * 30583 + 0x8000) >> 16]) << i;
    EXPECT_EQ((bits >> 0) & 7, 0u);
    EXPECT_EQ((bits >> 45) & 7, 1u);
}

// The half-size averages land in the source's own buffer, as the light map
// builds its levels: the second block of a row writes where the first one
// read.
TEST(TrnBlockEnc, LightBlockAveragesInPlace) {
    uint8_t buffer[4 * 8];
    for (int i = 0; i < 32; ++i)
        buffer[i] = uint8_t(i * 7 + 1);
    uint8_t copy[32];
    std::memcpy(copy, buffer, sizeof copy);
    uint8_t block[16];
    TrnEncodeLightBlock(buffer, 8, 0, block, buffer);   // block 0 writes over itself
    TrnEncodeLightBlock(buffer + 4, 8, 0, block, buffer + 2);
    for (int by = 0; by < 2; ++by) {
        for (int bx = 0; bx < 4; ++bx) {
            const int x = 2 * bx, y = 2 * by;
            const int sum = copy[y * 8 + x] + copy[y * 8 + x + 1] + copy[y * 8 + 8 + x] + copy[y * 8 + 9 + x];
            EXPECT_EQ(buffer[by * 8 + bx], sum / 4) << bx << "," << by;
        }
    }
}

// Random light blocks decoded by the image library: the alpha is 255 - v
// within the eight-value mode's step, the colour the given terrain colour.
TEST(TrnBlockEnc, LightBlockAgainstTheImageDecoder) {
    std::mt19937 random(17);
    for (int n = 0; n < 2000; ++n) {
        uint8_t source[16];
        const uint32_t base = random() % 256, spread = 1 + random() % 256;
        for (uint8_t& v : source)
            v = uint8_t(std::min<uint32_t>(255, base + random() % spread));
        const uint32_t colour = Rgb565(random() % 32, random() % 64, random() % 32);
        uint8_t block[16], half[8];
        TrnEncodeLightBlock(source, 4, colour | colour << 16, block, half);
        uint32_t pixels[16];
        ImgDxtDecodeBlock(pixels, block, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_COLOR_PLAIN);
        const uint32_t lo = *std::min_element(source, source + 16), hi = *std::max_element(source, source + 16);
        const int bound = int(hi - lo) / 14 + 1;
        uint32_t solid[16];
        ImgDxtDecodeBlock(solid, block + 8, IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_COLOR_PLAIN);
        for (int i = 0; i < 16; ++i) {
            ASSERT_LE(std::abs(int(pixels[i] >> 24) - (255 - int(source[i]))), bound) << n << " " << i;
            ASSERT_EQ(pixels[i] & 0xFFFFFF, solid[0] & 0xFFFFFF);
        }
    }
}

// The compositor's choices of what to merge, and the merge itself against
// the layers decoded by the image library and blended in 8 bits.
TEST(TrnBlockEnc, ComposeLayers) {
    uint8_t opaque[16], clear[16], ramp[16], half[16];
    std::memset(opaque, 15, 16);
    std::memset(clear, 0, 16);
    std::memset(half, 8, 16);
    for (int i = 0; i < 16; ++i)
        ramp[i] = uint8_t(i);
    // Layer colours on one line, so that any merge fits a BC1 block well.
    const uint32_t dark = Rgb565(4, 8, 2), mid = Rgb565(14, 30, 10), bright = Rgb565(28, 60, 24);
    struct Case {
        const char* name;
        const uint8_t* alpha[3];
        int copies;   // the layer whose colour half comes out as it is, or -1
    };
    const Case cases[] = {
        {"opaque top", {clear, ramp, opaque}, 2},
        {"clear top, opaque middle", {ramp, opaque, clear}, 1},
        {"clear top and middle", {opaque, clear, clear}, 0},
        {"clear top, ramp middle", {opaque, ramp, clear}, -1},
        {"ramp top over opaque middle", {ramp, opaque, ramp}, -1},
        {"ramp top, clear middle", {opaque, clear, ramp}, -1},
        {"all three", {opaque, half, ramp}, -1},
    };
    for (const Case& c : cases) {
        uint8_t layers[3][16];
        const uint32_t colours[3] = {dark, mid, bright};
        for (int l = 0; l < 3; ++l) {
            uint8_t alpha[16];
            for (int i = 0; i < 16; ++i)
                alpha[i] = c.alpha[l][i];
            Bc2Flat(layers[l], colours[l], alpha);
        }
        const uint8_t* pointers[3] = {layers[0], layers[1], layers[2]};
        uint8_t block[8];
        TrnComposeLayers(pointers, block);
        if (c.copies >= 0) {
            EXPECT_EQ(std::memcmp(block, layers[c.copies] + 8, 8), 0) << c.name;
            continue;
        }
        // The reference: the bottom layer that the rule starts from (the
        // middle one when it is opaque), then every layer above by alpha.
        uint32_t decoded[3][16];
        for (int l = 0; l < 3; ++l)
            ImgDxtDecodeBlock(decoded[l], layers[l], IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN);
        const int first = c.alpha[1] == opaque ? 1 : 0;
        uint32_t ours[16];
        ImgDxtDecodeBlock(ours, block, IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_COLOR_PLAIN);
        double want[16][3];
        double lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
        for (int i = 0; i < 16; ++i) {
            for (uint32_t ch = 0; ch < 3; ++ch)
                want[i][ch] = Channel(decoded[first][i], ch);
            for (int l = first + 1; l < 3; ++l) {
                const double a = (decoded[l][i] >> 24) / 255.0;
                for (uint32_t ch = 0; ch < 3; ++ch)
                    want[i][ch] = a * Channel(decoded[l][i], ch) + (1 - a) * want[i][ch];
            }
            for (uint32_t ch = 0; ch < 3; ++ch) {
                lo[ch] = std::min(lo[ch], want[i][ch]);
                hi[ch] = std::max(hi[ch], want[i][ch]);
            }
        }
        // Four palette steps span the merged colours: half a step (a sixth
        // of the span) at most, plus 5-6-5 rounding on the way.
        for (int i = 0; i < 16; ++i)
            for (uint32_t ch = 0; ch < 3; ++ch)
                EXPECT_LE(std::abs(double(Channel(ours[i], ch)) - want[i][ch]), (hi[ch] - lo[ch]) / 6 + 10)
                    << c.name << " texel " << i << " channel " << ch;
    }
}

// 2 x 2 BC1 blocks of a smooth picture (encoded by the image library) into
// one: each texel the average of a 2 x 2 square of the decoded sources.
TEST(TrnBlockEnc, MipBlockAgainstTheImageDecoder) {
    std::mt19937 random(23);
    for (int n = 0; n < 2000; ++n) {
        // An 8 x 8 gradient between a darker and a lighter shade (every
        // channel rises, as across terrain textures: the encoder orders by
        // luminance alone), in three columns of blocks so that the stride
        // matters.
        uint32_t from[3], to[3];
        for (int ch = 0; ch < 3; ++ch) {
            from[ch] = random() % 256;
            to[ch] = random() % 256;
            if (from[ch] > to[ch])
                std::swap(from[ch], to[ch]);
        }
        const double angle = double(random() % 628) / 100;
        uint8_t blocks[2][3][8];
        uint32_t picture[8][8];
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const double t = 0.5 + 0.5 * std::cos(angle) * (x - 3.5) / 4 + 0.5 * std::sin(angle) * (y - 3.5) / 4;
                const double u = std::clamp(t, 0.0, 1.0);
                uint32_t p = 0xFF000000;
                for (int ch = 0; ch < 3; ++ch)
                    p |= uint32_t(from[ch] + u * (double(to[ch]) - from[ch]) + 0.5) << (16 - 8 * ch);
                picture[y][x] = p;
            }
        }
        for (int by = 0; by < 2; ++by) {
            for (int bx = 0; bx < 2; ++bx) {
                uint32_t tile[16];
                for (int i = 0; i < 16; ++i)
                    tile[i] = picture[4 * by + i / 4][4 * bx + i % 4];
                uint32_t words[4], count;
                ImgDxtEncodeBlock(words, &count, tile, IMG_DXT_ALPHA_OPAQUE, IMG_DXT_COLOR_PLAIN);
                ImgDxtStoreWords(blocks[by][bx], words, count);
            }
        }
        uint8_t block[8];
        TrnEncodeMipBlock(&blocks[0][0][0], 3, block);

        uint32_t sources[2][2][16];
        uint32_t lo[3] = {255, 255, 255}, hi[3] = {};
        for (int by = 0; by < 2; ++by)
            for (int bx = 0; bx < 2; ++bx)
                ImgDxtDecodeBlock(sources[by][bx], blocks[by][bx], IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_COLOR_PLAIN);
        uint32_t ours[16];
        ImgDxtDecodeBlock(ours, block, IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_COLOR_PLAIN);
        double want[16][3];
        for (int i = 0; i < 16; ++i) {
            const int x = i % 4, y = i / 4;
            const uint32_t* s = sources[y / 2][x / 2];
            const int sx = 2 * (x % 2), sy = 2 * (y % 2);
            for (uint32_t ch = 0; ch < 3; ++ch) {
                want[i][ch] = (Channel(s[4 * sy + sx], ch) + Channel(s[4 * sy + sx + 1], ch) +
                               Channel(s[4 * sy + 4 + sx], ch) + Channel(s[4 * sy + 5 + sx], ch)) / 4.0;
                lo[ch] = std::min(lo[ch], uint32_t(want[i][ch]));
                hi[ch] = std::max(hi[ch], uint32_t(want[i][ch]));
            }
        }
        // The encoder places texels by luminance (3 r + 5 g + b in 5-6-5
        // units, 3 R + 10 G + B in bytes): half a palette step of the
        // luminance span at most, plus the truncated 5-6-5 averages (under
        // 3/4 of a step) and the two palettes' rounding (a step): 14, 7 and
        // 14 per channel in bytes. Every colour
        // lies between the endpoints, which are texels of the block.
        auto luma = [](const double c[3]) { return 3 * c[0] + 10 * c[1] + c[2]; };
        double lumaLo = 1e9, lumaHi = -1e9;
        for (const auto& w : want) {
            lumaLo = std::min(lumaLo, luma(w));
            lumaHi = std::max(lumaHi, luma(w));
        }
        for (int i = 0; i < 16; ++i) {
            const double got[3] = {double(Channel(ours[i], 0)), double(Channel(ours[i], 1)),
                                   double(Channel(ours[i], 2))};
            ASSERT_LE(std::abs(luma(got) - luma(want[i])), (lumaHi - lumaLo) / 6 + 3 * 14 + 10 * 7 + 14)
                << n << " texel " << i;
            for (uint32_t ch = 0; ch < 3; ++ch) {
                ASSERT_GE(got[ch], lo[ch] - 10.0) << n << " texel " << i << " channel " << ch;
                ASSERT_LE(got[ch], hi[ch] + 10.0) << n << " texel " << i << " channel " << ch;
            }
        }
    }
}

// The shared BC1 encoding: a flat colour gives c0 = c1 and codes 0; keys
// within 6 of each other all take colour A; endpoints always c0 >= c1.
TEST(TrnBlockEnc, ColorBlockWorkedValues) {
    uint8_t rgb[16][3];
    for (auto& t : rgb) {
        t[0] = 9;
        t[1] = 40;
        t[2] = 3;
    }
    uint8_t block[8];
    TrnEncodeColorBlock(rgb, block);
    const uint32_t flat = Rgb565(9, 40, 3);
    const uint8_t expected[8] = {uint8_t(flat), uint8_t(flat >> 8), uint8_t(flat), uint8_t(flat >> 8), 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(block, expected, 8), 0);

    std::mt19937 random(29);
    for (int n = 0; n < 500; ++n) {
        for (auto& t : rgb) {
            // Luminance 3 r + 5 g + b within 6: red and blue wander by one.
            t[0] = uint8_t(10 + random() % 2);
            t[1] = 20;
            t[2] = uint8_t(5 + random() % 2);
        }
        TrnEncodeColorBlock(rgb, block);
        const uint32_t c0 = uint32_t(block[0] | block[1] << 8), c1 = uint32_t(block[2] | block[3] << 8);
        ASSERT_GE(c0, c1);
        uint32_t codes[16];
        Bc1Indices(block, codes);
        // Colour A is the darkest, first in column order on ties.
        uint32_t a = 0, best = 0xFFFFFFFF;
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t key = (3u * rgb[i][0] + 5u * rgb[i][1] + rgb[i][2]) * 16 + 4 * (i % 4) + i / 4;
            if (key < best) {
                best = key;
                a = i;
            }
        }
        const uint32_t colourA = Rgb565(rgb[a][0], rgb[a][1], rgb[a][2]);
        const uint32_t codeA = colourA == c0 ? 0 : 1;
        ASSERT_EQ(colourA, codeA ? c1 : c0);
        for (uint32_t code : codes)
            ASSERT_EQ(code, codeA) << n;
    }
}

}  // namespace
