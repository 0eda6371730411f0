#include "engine/gr/img/imgdxt.h"

#include "engine/gr/img/imgfmt.h"
#include "testing/zv_test.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace img_dxt_test {

// A colour part from its end colours and one index word.
std::vector<uint8_t> Block(uint16_t c0, uint16_t c1, uint32_t indices) {
    return {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8),
            uint8_t(indices), uint8_t(indices >> 8), uint8_t(indices >> 16), uint8_t(indices >> 24)};
}

uint32_t Fill(uint32_t index) { return index * 0x55555555u; }

uint32_t Ch(uint32_t p, uint32_t shift) { return (p >> shift) & 0xFF; }

// ---------------------------------------------------------------------------
// The decoding rules written out channel by channel, as the reference the
// codec's packed arithmetic must match bit for bit.

uint32_t Up(uint32_t bits, uint32_t v) { return (v << (8 - bits)) | (v >> (2 * bits - 8)); }

void RefColorPalette(uint32_t pal[4][3], uint32_t c0, uint32_t c1) {
    const uint32_t e[2][3] = {{Up(5, c0 >> 11), Up(6, (c0 >> 5) & 63), Up(5, c0 & 31)},
                              {Up(5, c1 >> 11), Up(6, (c1 >> 5) & 63), Up(5, c1 & 31)}};
    for (uint32_t c = 0; c < 3; ++c) {
        pal[0][c] = e[0][c];
        pal[1][c] = e[1][c];
        if (c0 > c1) {
            pal[2][c] = (2 * e[0][c] + e[1][c] + 1) / 3;
            pal[3][c] = (e[0][c] + 2 * e[1][c] + 1) / 3;
        } else {
            pal[2][c] = pal[3][c] = (e[0][c] + e[1][c] + 1) / 2;
        }
    }
}

uint32_t RefAlpha(const uint8_t* part, uint32_t i) {
    const uint32_t a0 = part[0], a1 = part[1];
    uint64_t bits = 0;
    for (int b = 0; b < 6; ++b)
        bits |= uint64_t(part[2 + b]) << (8 * b);
    const uint32_t k = (bits >> (3 * i)) & 7;
    if (k < 2)
        return k ? a1 : a0;
    if (a0 > a1)
        return ((8 - k) * a0 + (k - 1) * a1 + 3) / 7;
    if (k == 6)
        return 0;
    if (k == 7)
        return 255;
    return ((6 - k) * a0 + (k - 1) * a1 + 2) / 5;
}

void RefDecode(uint32_t out[16], const uint8_t* block, uint32_t alphaEnc, uint32_t colorEnc) {
    const uint8_t* colour = alphaEnc == 1 ? block : block + 8;
    const uint32_t c0 = colour[0] | (colour[1] << 8), c1 = colour[2] | (colour[3] << 8);
    const uint32_t indices = colour[4] | (colour[5] << 8) | (colour[6] << 16) | (uint32_t(colour[7]) << 24);
    uint32_t pal[4][3];
    RefColorPalette(pal, c0, c1);
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t k = (indices >> (2 * i)) & 3;
        uint32_t r = pal[k][0], g = pal[k][1], b = pal[k][2], a;
        if (colorEnc == 3)
            r = g = b = 0;
        if (alphaEnc == 1)
            a = (c0 <= c1 && k == 3) ? 0 : 255;
        else if (alphaEnc == 2)
            a = ((block[i / 2] >> (4 * (i & 1))) & 15) * 17;
        else
            a = RefAlpha(block, i);
        if (colorEnc == 1 && a) {
            r = std::min(255u, (r * 255 + a / 2) / a);
            g = std::min(255u, (g * 255 + a / 2) / a);
            b = std::min(255u, (b * 255 + a / 2) / a);
        } else if (colorEnc == 2) {
            r = (r * a + 128) / 255;
            g = (g * a + 128) / 255;
            b = (b * a + 128) / 255;
            a = 255;
        }
        out[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
}

struct Rng {
    uint32_t x;
    uint32_t Next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
};

TEST(ImgDxt, EveryFormatDecodesAsTheReferenceBitForBit) {
    Rng rng{12345};
    for (uint32_t format = GR_FORMAT_DXT1; format < GR_FORMATS; ++format) {
        const ImgDxtModes modes = ImgDxtGetModes(format);
        SCOPED_TRACE(format);
        for (uint32_t trial = 0; trial < 4000; ++trial) {
            uint8_t block[16];
            for (uint8_t& b : block)
                b = uint8_t(rng.Next() >> 11);
            // Both orders of the ends and equal ends, in each part.
            const uint32_t shape = trial % 3;
            for (uint32_t part = 0; part < 16; part += 8) {
                if (shape == 2) {
                    block[part + 1] = block[part];
                    block[part + 3] = block[part + 1];
                    block[part + 2] = block[part];
                }
            }
            uint32_t ours[16], ref[16];
            ImgDxtDecodeBlock(ours, block, modes.alphaEnc, modes.colorEnc);
            RefDecode(ref, block, modes.alphaEnc, modes.colorEnc);
            ASSERT_EQ(std::memcmp(ours, ref, sizeof ours), 0) << "trial " << trial;
        }
    }
}

TEST(ImgDxt, ColourPalettesOfBothModes) {
    struct Case {
        uint16_t c0, c1;
        uint32_t index;
        uint32_t texel;
    } cases[] = {
        {0xF800, 0x001F, 0, 0xFFFF0000},   // red
        {0xF800, 0x001F, 1, 0xFF0000FF},   // blue
        {0xF800, 0x001F, 2, 0xFFAA0055},   // (2 * 255 + 0 + 1) / 3, (0 + 255 + 1) / 3
        {0xF800, 0x001F, 3, 0xFF5500AA},
        {0x001F, 0xF800, 2, 0xFF800080},   // c0 <= c1: the midpoint, halves up
        {0x001F, 0xF800, 3, 0x00800080},   // and the same colour, transparent
        {0xFFFF, 0xFFFF, 2, 0xFFFFFFFF},   // equal ends are the three-colour kind
        {0xFFFF, 0xFFFF, 3, 0x00FFFFFF},
        {0x07E0, 0x0000, 0, 0xFF00FF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        uint32_t texels[16];
        ImgDxtDecodeBlock(texels, Block(c.c0, c.c1, Fill(c.index)).data(), 1, 0);
        for (uint32_t t : texels)
            EXPECT_EQ(t, c.texel);
    }
    // The blocks with an alpha part use the midpoint for indices 2 and 3
    // alike; no entry is black.
    std::vector<uint8_t> dxt5 = {255, 255, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> colour = Block(0x001F, 0xF800, 0xE4);   // texels 0 to 3: indices 0 to 3
    dxt5.insert(dxt5.end(), colour.begin(), colour.end());
    uint32_t texels[16];
    ImgDxtDecodeBlock(texels, dxt5.data(), 3, 0);
    EXPECT_EQ(texels[0], 0xFF0000FFu);
    EXPECT_EQ(texels[1], 0xFFFF0000u);
    EXPECT_EQ(texels[2], 0xFF800080u);
    EXPECT_EQ(texels[3], 0xFF800080u);
}

TEST(ImgDxt, AlphaPalettes) {
    // a0 > a1: eight values; otherwise six with 0 and 255.
    const uint8_t eight[8] = {0xFF, 0x00, 0x08, 0, 0, 0, 0, 0};   // texel 0 index 0, texel 1 index 1... only texel 1
    uint32_t pixels[16] = {};
    ImgDxtDecodeAlpha(pixels, eight);
    EXPECT_EQ(pixels[0] >> 24, 255u);
    EXPECT_EQ(pixels[1] >> 24, 0u);
    const uint8_t two[8] = {0xFF, 0x00, 0x02, 0, 0, 0, 0, 0};   // texel 0 index 2
    ImgDxtDecodeAlpha(pixels, two);
    EXPECT_EQ(pixels[0] >> 24, 219u);   // (6 * 255 + 3) / 7
    const uint8_t six[8] = {0x10, 0x20, 0x06 | (7 << 3), 0, 0, 0, 0, 0};
    for (uint32_t& p : pixels)
        p = 0x00123456;
    ImgDxtDecodeAlpha(pixels, six);
    EXPECT_EQ(pixels[0], 0x00123456u);   // index 6: 0
    EXPECT_EQ(pixels[1], 0xFF123456u);   // index 7: 255, colour kept
    // Explicit alpha: nibble n is 17n, texel i at bit 4i.
    const uint8_t explicitPart[8] = {0xF0, 0x08, 0, 0, 0, 0, 0, 0};
    ImgDxtDecodeExplicitAlpha(pixels, explicitPart);
    EXPECT_EQ(pixels[0] >> 24, 0u);
    EXPECT_EQ(pixels[1] >> 24, 255u);
    EXPECT_EQ(pixels[2] >> 24, 136u);
}

TEST(ImgDxt, PremultipliedAndNormalisedFinishing) {
    // "DXT2": alpha nibble 8 (136) and stored red 68 give (68 * 255 + 68) / 136
    // = 128; a texel of alpha 0 keeps its palette colour.
    std::vector<uint8_t> dxt2 = {0x08, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> red68 = Block(uint16_t(8 << 11), uint16_t(8 << 11), 0);   // red 8 -> 66
    dxt2.insert(dxt2.end(), red68.begin(), red68.end());
    uint32_t texels[16];
    ImgDxtDecodeBlock(texels, dxt2.data(), 2, 1);
    EXPECT_EQ(texels[0], 0x88000000u | (((66u * 255 + 68) / 136) << 16));
    EXPECT_EQ(texels[1], 0x00420000u);
    // "DXTL": colour times intensity, opaque.
    std::vector<uint8_t> dxtl = {128, 128, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> white = Block(0xFFFF, 0xFFFF, 0);
    dxtl.insert(dxtl.end(), white.begin(), white.end());
    ImgDxtDecodeBlock(texels, dxtl.data(), 3, 2);
    EXPECT_EQ(texels[5], 0xFF808080u);
    // "DXTA": no colour part, colour 0.
    ImgDxtDecodeBlock(texels, dxtl.data(), 3, 3);
    EXPECT_EQ(texels[5], 0x80000000u);
    EXPECT_ASSERT(ImgDxtDecodeBlock(texels, dxtl.data(), 4, 0), "No valid case for switch variable 'alphaEnc'");
}

// ---------------------------------------------------------------------------
// Encoding.

struct Encoded {
    uint32_t words[4];
    uint32_t count;
};

Encoded Encode(const uint32_t tile[16], uint32_t alphaEnc, uint32_t colorEnc) {
    uint32_t pixels[16];
    std::memcpy(pixels, tile, sizeof pixels);
    Encoded e{};
    ImgDxtEncodeBlock(e.words, &e.count, pixels, alphaEnc, colorEnc);
    return e;
}

void Decode(uint32_t out[16], const Encoded& e, uint32_t alphaEnc, uint32_t colorEnc) {
    uint8_t bytes[16];
    ImgDxtStoreWords(bytes, e.words, e.count);
    ImgDxtDecodeBlock(out, bytes, alphaEnc, colorEnc);
}

TEST(ImgDxtEncode, GoldenColourBlocks) {
    uint32_t tile[16];
    // Sixteen white pixels: different ends in four-colour order, index 0.
    for (uint32_t& p : tile)
        p = 0xFFFFFFFF;
    Encoded e = Encode(tile, 1, 0);
    ASSERT_EQ(e.count, 2u);
    EXPECT_EQ(e.words[0], 0xFFFEFFFFu);
    EXPECT_EQ(e.words[1], 0u);
    // Sixteen equal opaque pixels always give c0 > c1.
    for (uint32_t colour : {0xFF000000u, 0xFF123456u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFF0000u, 0xFF808080u}) {
        for (uint32_t& p : tile)
            p = colour;
        e = Encode(tile, 1, 0);
        EXPECT_GT(e.words[0] & 0xFFFF, e.words[0] >> 16) << std::hex << colour;
    }
    // A colour 565 holds exactly may still decode a step or two off: the
    // walk stops once the error is below 2^19 a pixel.
    for (uint32_t& p : tile)
        p = 0xFF0014AD;   // red 0, green 20, blue 173
    e = Encode(tile, 1, 0);
    uint32_t out[16];
    Decode(out, e, 1, 0);
    EXPECT_EQ(out[0], 0xFF0013B2u);   // green 19, blue 178
    // Every alpha below 128: indices all 3, c0 < c1, and the texels decode
    // transparent with the midpoint colour.
    for (uint32_t i = 0; i < 16; ++i)
        tile[i] = (i * 7) << 24 | 0x00406080;
    e = Encode(tile, 1, 0);
    EXPECT_EQ(e.words[1], 0xFFFFFFFFu);
    EXPECT_LT(e.words[0] & 0xFFFF, e.words[0] >> 16);
    Decode(out, e, 1, 0);
    uint32_t pal[16];
    uint8_t bytes[8];
    ImgDxtStoreWords(bytes, e.words, 2);
    bytes[4] = bytes[5] = bytes[6] = bytes[7] = 0xAA;   // index 2: the opaque midpoint
    ImgDxtDecodeBlock(pal, bytes, 1, 0);
    for (uint32_t p : out)
        EXPECT_EQ(p, pal[0] & 0xFFFFFF);
    // Some transparent pixels: three-colour order, index 3 exactly there.
    for (uint32_t i = 0; i < 16; ++i)
        tile[i] = i == 5 ? 0x00FFFFFF : 0xFF000000u | (i * 0x101010);
    e = Encode(tile, 1, 0);
    EXPECT_LT(e.words[0] & 0xFFFF, e.words[0] >> 16);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(((e.words[1] >> (2 * i)) & 3) == 3, i == 5) << i;
    Decode(out, e, 1, 0);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(out[i] >> 24, i == 5 ? 0u : 255u) << i;
}

TEST(ImgDxtEncode, GoldenAlphaBlocks) {
    uint32_t tile[16];
    uint32_t block[2];
    // Only 0 and 255: six-value mode, a0 = 254, a1 = 255, indices 6 and 7.
    for (uint32_t i = 0; i < 16; ++i)
        tile[i] = (i & 1) ? 0xFF000000u : 0;
    ImgDxtEncodeAlpha(block, tile);
    const uint64_t bits = block[0] | (uint64_t(block[1]) << 32);
    EXPECT_EQ(bits & 0xFFFF, 0xFFFEu);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ((bits >> (16 + 3 * i)) & 7, (i & 1) ? 7u : 6u);
    // All 128: a0 = 128, a1 = 129, indices 0.
    for (uint32_t& p : tile)
        p = 0x80000000u;
    ImgDxtEncodeAlpha(block, tile);
    EXPECT_EQ(block[0], 0x8180u);
    EXPECT_EQ(block[1], 0u);
    // Spread from 0 to 255: eight-value mode, a0 = 255, a1 = 0, and every
    // texel decodes within half a step (255 / 14) of its alpha.
    for (uint32_t i = 0; i < 16; ++i)
        tile[i] = (i * 17) << 24;
    ImgDxtEncodeAlpha(block, tile);
    EXPECT_EQ(block[0] & 0xFFFF, 0x00FFu);
    uint8_t bytes[8];
    ImgDxtStoreWords(bytes, block, 2);
    uint32_t out[16] = {};
    ImgDxtDecodeAlpha(out, bytes);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_LE(std::abs(int(out[i] >> 24) - int(i * 17)), 19) << i;
    // Explicit alpha: (alpha * 15 + 128) / 255 per texel.
    for (uint32_t i = 0; i < 16; ++i)
        tile[i] = (i * 17) << 24;
    ImgDxtEncodeExplicitAlpha(block, tile);
    EXPECT_EQ(block[0], 0x76543210u);
    EXPECT_EQ(block[1], 0xFEDCBA98u);
    // Solid alpha.
    ImgDxtEncodeSolidAlpha(block, 0x42);
    EXPECT_EQ(block[0], 0x4242u);
    EXPECT_EQ(block[1], 0u);
    EXPECT_ASSERT(ImgDxtEncodeSolidAlpha(block, 0x100), "alpha <= 0xff");
}

TEST(ImgDxtEncode, SolidBlocks) {
    uint32_t block[2];
    // Pure white without three-colour mode: c0 = 0xFFFF, c1 = 0xFFFE, index 0.
    ImgDxtEncodeSolidBlock(block, 0xFFFFFFFF, false);
    EXPECT_EQ(block[0], 0xFFFEFFFFu);
    EXPECT_EQ(block[1], 0u);
    // Exact 565 colours with three-colour mode: index 2, the midpoint of
    // equal ends.
    ImgDxtEncodeSolidBlock(block, 0xFF000000, true);
    EXPECT_EQ(block[1], 0xAAAAAAAAu);
    EXPECT_LE(block[0] & 0xFFFF, block[0] >> 16);
    // Every grey and a spread of colours decodes within the 565 palette's
    // reach, in the mode asked for.
    for (uint32_t allow = 0; allow < 2; ++allow) {
        for (uint32_t v = 0; v < 256; ++v) {
            for (uint32_t colour : {v * 0x010101u, (v << 16) | ((255 - v) << 8) | (v * 7 & 255)}) {
                ImgDxtEncodeSolidBlock(block, colour, allow != 0);
                uint8_t bytes[8];
                ImgDxtStoreWords(bytes, block, 2);
                uint32_t out[16];
                ImgDxtDecodeBlock(out, bytes, 1, 0);
                const bool three = (block[0] & 0xFFFF) <= (block[0] >> 16);
                if (!allow) {
                    EXPECT_FALSE(three) << std::hex << colour;
                }
                EXPECT_EQ(out[0] >> 24, 255u);
                for (uint32_t shift = 0; shift < 24; shift += 8)
                    EXPECT_LE(std::abs(int(Ch(out[0], shift)) - int(Ch(colour, shift))), shift == 8 ? 2 : 4)
                        << std::hex << colour << " " << out[0];
                for (uint32_t p : out)
                    EXPECT_EQ(p, out[0]);
            }
        }
    }
}

// The worst channel difference and the RMS difference over tiles.
struct Error {
    int worst = 0;
    double sumSq = 0;
    uint32_t samples = 0;
    void Add(const uint32_t a[16], const uint32_t b[16], bool alpha) {
        for (uint32_t i = 0; i < 16; ++i) {
            for (uint32_t shift = 0; shift < (alpha ? 32u : 24u); shift += 8) {
                const int d = std::abs(int(Ch(a[i], shift)) - int(Ch(b[i], shift)));
                worst = std::max(worst, d);
                sumSq += d * d;
                ++samples;
            }
        }
    }
    double Rms() const { return std::sqrt(sumSq / samples); }
};

TEST(ImgDxtEncode, ErrorBoundsOnGradientsNoiseAndSolidTiles) {
    Rng rng{99};
    Error gradient, noise, solid, alphaGradient;
    for (uint32_t trial = 0; trial < 3000; ++trial) {
        // A linear ramp between two random colours across the tile.
        const uint32_t from = rng.Next(), to = rng.Next(), dir = trial % 3;
        uint32_t tile[16], noisy[16], flat[16];
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t t = dir == 0 ? i % 4 : dir == 1 ? i / 4 : (i % 4 + i / 4) / 2;
            uint32_t p = 0;
            for (uint32_t shift = 0; shift < 32; shift += 8)
                p |= ((Ch(from, shift) * (3 - t) + Ch(to, shift) * t) / 3) << shift;
            tile[i] = p;
            noisy[i] = rng.Next();
            flat[i] = from;
        }
        uint32_t opaque[16], out[16];
        for (uint32_t i = 0; i < 16; ++i)
            opaque[i] = tile[i] | 0xFF000000u;
        Decode(out, Encode(opaque, 1, 0), 1, 0);
        gradient.Add(opaque, out, true);
        Decode(out, Encode(tile, 3, 0), 3, 0);
        alphaGradient.Add(tile, out, true);
        Decode(out, Encode(noisy, 3, 0), 3, 0);
        noise.Add(noisy, out, true);
        for (uint32_t& p : flat)
            p |= 0xFF000000u;
        Decode(out, Encode(flat, 1, 0), 1, 0);
        solid.Add(flat, out, true);
    }
    // Ramps lie on a line in colour space: a few 565 steps at most.
    EXPECT_LE(gradient.worst, 16);
    EXPECT_LT(gradient.Rms(), 3.5);
    EXPECT_LE(alphaGradient.worst, 24);
    EXPECT_LT(alphaGradient.Rms(), 4.0);
    EXPECT_LE(solid.worst, 12);
    EXPECT_LT(solid.Rms(), 2.5);
    // Sixteen unrelated colours on four palette entries: only a sanity bound.
    EXPECT_LT(noise.Rms(), 60.0);
}

TEST(ImgDxtEncode, BlockLayoutBySelectors) {
    uint32_t tile[16];
    for (uint32_t i = 0; i < 16; ++i)
        tile[i] = 0x80FF8040u;
    struct Case {
        uint32_t alphaEnc, colorEnc, count;
    } cases[] = {{0, 0, 2}, {1, 0, 2}, {2, 0, 4}, {2, 1, 4}, {3, 0, 4}, {3, 1, 4}, {3, 2, 4}, {3, 3, 2}};
    for (const Case& c : cases) {
        const Encoded e = Encode(tile, c.alphaEnc, c.colorEnc);
        EXPECT_EQ(e.count, c.count) << c.alphaEnc << c.colorEnc;
    }
    // Premultiplied: the colour part holds the colour times the alpha the
    // block stores (128 -> 129 on the alpha part's terms here).
    Encoded e = Encode(tile, 3, 1);
    uint32_t out[16];
    uint8_t bytes[16];
    ImgDxtStoreWords(bytes, e.words, 4);
    ImgDxtDecodeBlock(out, bytes, 3, 0);   // the stored form
    EXPECT_EQ(out[0] >> 24, 128u);
    EXPECT_NEAR(int(Ch(out[0], 16)), 128, 4);
    EXPECT_NEAR(int(Ch(out[0], 8)), 64, 4);
    Decode(out, e, 3, 1);   // and back to straight colour
    EXPECT_NEAR(int(Ch(out[0], 16)), 255, 8);
    EXPECT_NEAR(int(Ch(out[0], 8)), 128, 8);
    // Normalised: alpha takes the brightest channel, the colour is divided
    // by it, and decoding multiplies it back.
    for (uint32_t& p : tile)
        p = 0xFF402010;
    e = Encode(tile, 3, 2);
    ImgDxtStoreWords(bytes, e.words, 4);
    EXPECT_EQ(bytes[0], 0x40);
    Decode(out, e, 3, 2);
    EXPECT_NEAR(int(Ch(out[0], 16)), 0x40, 2);
    EXPECT_NEAR(int(Ch(out[0], 8)), 0x20, 2);
    EXPECT_NEAR(int(Ch(out[0], 0)), 0x10, 2);
    EXPECT_EQ(out[0] >> 24, 255u);
    EXPECT_ASSERT(Encode(tile, 4, 0), "No valid case for switch variable 'alphaEnc'");
}

// ---------------------------------------------------------------------------
// Whole pictures.

TEST(ImgDxt1Picture, TexelsAreReadRowByRowFromTheLowBits) {
    uint32_t texels[16];
    ImgDxtDecodeBlock(texels, Block(0xFFFF, 0x0000, 0x1).data(), 1, 0);   // only texel 0 uses index 1
    EXPECT_EQ(texels[0], 0xFF000000u);
    EXPECT_EQ(texels[1], 0xFFFFFFFFu);
}

TEST(ImgDxt1Picture, AnImageIsLaidOutBlockByBlock) {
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

TEST(ImgDxt1Picture, BadSizesAndShortDataAreRefused) {
    std::vector<uint8_t> data(64);
    std::vector<uint32_t> pixels(64, 7);
    EXPECT_FALSE(ImgDxt1Decode(data.data(), data.size(), 6, 4, pixels.data()));
    EXPECT_FALSE(ImgDxt1Decode(data.data(), data.size(), 4, 0, pixels.data()));
    EXPECT_FALSE(ImgDxt1Decode(data.data(), 31, 8, 8, pixels.data()));
    EXPECT_FALSE(ImgDxt1Decode(data.data(), data.size(), 8192, 4, pixels.data()));
    EXPECT_EQ(pixels[0], 7u);
    EXPECT_TRUE(ImgDxt1Decode(data.data(), data.size(), 8, 8, pixels.data()));
}

}  // namespace img_dxt_test
