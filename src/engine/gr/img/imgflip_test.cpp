#include "engine/gr/img/imgflip.h"

#include "base/rtl/mem/mem.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgreg.h"
#include "testing/zv_test.h"

#include <cstring>
#include <vector>

namespace {

class ImgFlipTest : public ::testing::Test {
protected:
    void SetUp() override { ImgRegisterAll(); }
};

struct Image {
    void** bits;
    std::vector<std::vector<uint8_t>> bytes;   // level copies
};

size_t LevelBytes(uint32_t format, Coord2u dims) {
    Coord2u block;
    ImgFmtGetBlockDims(&block, format);
    const size_t blocks = size_t((dims.x + block.x - 1) / block.x) * ((dims.y + block.y - 1) / block.y);
    return blocks * ImgFmtGetBlockBytes(format);
}

std::vector<std::vector<uint8_t>> Levels(void* const* bits, uint32_t format, Coord2u dims, uint32_t levels) {
    std::vector<std::vector<uint8_t>> out;
    for (uint32_t l = 0; l < levels; ++l) {
        const auto* p = static_cast<const uint8_t*>(bits[l]);
        out.emplace_back(p, p + LevelBytes(format, ImgLevelDims(dims, l)));
    }
    return out;
}

void Fill(void* const* bits, uint32_t format, Coord2u dims, uint32_t levels, uint32_t seed) {
    for (uint32_t l = 0; l < levels; ++l) {
        auto* p = static_cast<uint8_t*>(bits[l]);
        for (size_t i = 0; i < LevelBytes(format, ImgLevelDims(dims, l)); ++i) {
            seed = seed * 1664525u + 1013904223u;
            p[i] = uint8_t(seed >> 24);
        }
    }
}

// Every format that has a flip, every direction, and sizes that take every
// path whose result is bit for bit: whole levels and levels in one block.
TEST_F(ImgFlipTest, FlippingTwiceRestoresEveryFormat) {
    for (uint32_t format = 0; format < GR_FORMATS; ++format) {
        for (Coord2u dims : {Coord2u{16, 8}, Coord2u{8, 32}, Coord2u{4, 4}, Coord2u{12, 20}}) {
            if ((ImgFmtClassify(format) & IMG_FMT_COMPRESSED) && (dims.x % 4 || dims.y % 4))
                continue;
            const bool pow2 = !(dims.x & (dims.x - 1)) && !(dims.y & (dims.y - 1));
            const uint32_t levels = pow2 ? ImgCalcLevelCount(dims) : 1;
            for (uint32_t dir = 1; dir < 4; ++dir) {
                // 2 x 8 inside 8 x 32 has no whole blocks across and more
                // than one block: it is re-encoded, not permuted.
                if ((ImgFmtClassify(format) & IMG_FMT_COMPRESSED) && dims.x == 8 && dims.y == 32 && (dir & 1))
                    continue;
                void** bits = ImgMemAlloc(format, dims, levels, nullptr);
                Fill(bits, format, dims, levels, format * 7 + dir);
                const auto before = Levels(bits, format, dims, levels);
                ImgFlip(bits, format, dims, levels, dir & 1, dir >> 1);
                if (dims.x * dims.y > 1 && !(ImgFmtClassify(format) & IMG_FMT_COMPRESSED)) {
                    EXPECT_NE(Levels(bits, format, dims, levels), before) << format;
                }
                ImgFlip(bits, format, dims, levels, dir & 1, dir >> 1);
                EXPECT_TRUE(Levels(bits, format, dims, levels) == before) << "format " << format << " dir " << dir
                                                                      << " dims " << dims.x << "x" << dims.y;
                MemFree(bits);
            }
        }
    }
}

TEST_F(ImgFlipTest, Pixels) {
    uint32_t row[3] = {1, 2, 3};
    void* bits[1] = {row};
    ImgFlip(bits, GR_FORMAT_ARGB8888, {3, 1}, 1, 1, 1);
    EXPECT_EQ(row[0], 3u);
    EXPECT_EQ(row[1], 2u);
    EXPECT_EQ(row[2], 1u);

    // 3 x 3 of 3-byte pixels in both directions: the centre stays, the
    // middle row is reversed, top and bottom trade places reversed.
    uint8_t rgb[27];
    for (uint32_t i = 0; i < 27; ++i)
        rgb[i] = uint8_t(i / 3 * 16 + i % 3);
    bits[0] = rgb;
    ImgFlip(bits, GR_FORMAT_RGB888, {3, 3}, 1, 1, 1);
    for (uint32_t p = 0; p < 9; ++p)
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_EQ(rgb[p * 3 + k], uint8_t((8 - p) * 16 + k));

    uint16_t grid[2 * 3] = {1, 2, 3, 4, 5, 6};
    bits[0] = grid;
    ImgFlip(bits, GR_FORMAT_RGB565, {2, 3}, 1, 0, 1);
    EXPECT_EQ(std::vector<uint16_t>(grid, grid + 6), (std::vector<uint16_t>{5, 6, 3, 4, 1, 2}));
    ImgFlip(bits, GR_FORMAT_RGB565, {2, 3}, 1, 0, 0);   // no direction: nothing
    EXPECT_EQ(grid[0], 5);
}

TEST_F(ImgFlipTest, Blocks) {
    // A 4 x 4 "DXT1" level flipped vertically: the index word's bytes
    // reverse, the endpoints stay.
    uint8_t dxt1[8] = {0x11, 0x22, 0x33, 0x44, 0xA1, 0xB2, 0xC3, 0xD4};
    void* bits[4] = {dxt1};
    ImgFlip(bits, GR_FORMAT_DXT1, {4, 4}, 1, 0, 1);
    EXPECT_EQ(std::vector<uint8_t>(dxt1, dxt1 + 8), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0xD4, 0xC3, 0xB2, 0xA1}));

    // A 2 x 2 "DXT5" level flipped horizontally: columns 0 and 1 of rows 0
    // and 1 trade their alpha and colour indices; the rest stays.
    uint8_t dxt5[16];
    uint64_t alpha = 0;
    uint32_t colour = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        alpha |= uint64_t(i % 8) << (3 * i);
        colour |= (i % 4 == 1 ? 3u : uint32_t(i / 4 % 3)) << (2 * i);
    }
    dxt5[0] = 200;
    dxt5[1] = 10;
    for (uint32_t i = 0; i < 6; ++i)
        dxt5[2 + i] = uint8_t(alpha >> (8 * i));
    dxt5[8] = 0x12, dxt5[9] = 0x34, dxt5[10] = 0x56, dxt5[11] = 0x78;
    for (uint32_t i = 0; i < 4; ++i)
        dxt5[12 + i] = uint8_t(colour >> (8 * i));
    bits[0] = dxt5;
    ImgFlip(bits, GR_FORMAT_DXT5, {2, 2}, 1, 1, 0);
    uint64_t alphaOut = 0;
    uint32_t colourOut = 0;
    for (uint32_t i = 0; i < 6; ++i)
        alphaOut |= uint64_t(dxt5[2 + i]) << (8 * i);
    for (uint32_t i = 0; i < 4; ++i)
        colourOut |= uint32_t(dxt5[12 + i]) << (8 * i);
    for (uint32_t r = 0; r < 4; ++r) {
        for (uint32_t c = 0; c < 4; ++c) {
            const uint32_t from = (r < 2 && c < 2) ? 4 * r + (1 - c) : 4 * r + c;
            EXPECT_EQ((alphaOut >> (3 * (4 * r + c))) & 7, (alpha >> (3 * from)) & 7) << r << c;
            EXPECT_EQ((colourOut >> (2 * (4 * r + c))) & 3, (colour >> (2 * from)) & 3) << r << c;
        }
    }
    EXPECT_EQ(dxt5[0], 200);
    EXPECT_EQ(dxt5[9], 0x34);

    // 8 x 4 "DXT1" vertically: level 0 by whole blocks (the two blocks stay
    // in place, each mirrored), level 1 (4 x 2) inside its block: rows 0
    // and 1 trade places, rows 2 and 3 stay.
    void** chain = ImgMemAlloc(GR_FORMAT_DXT1, {8, 4}, 4, nullptr);
    Fill(chain, GR_FORMAT_DXT1, {8, 4}, 4, 3);
    const auto before = Levels(chain, GR_FORMAT_DXT1, {8, 4}, 4);
    ImgFlip(chain, GR_FORMAT_DXT1, {8, 4}, 4, 0, 1);
    const auto after = Levels(chain, GR_FORMAT_DXT1, {8, 4}, 4);
    for (uint32_t b = 0; b < 2; ++b)
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(after[0][8 * b + 4 + i], before[0][8 * b + 7 - i]);
    EXPECT_EQ(after[1][4], before[1][5]);
    EXPECT_EQ(after[1][5], before[1][4]);
    EXPECT_EQ(after[1][6], before[1][6]);
    EXPECT_EQ(after[3], before[3]);   // 1 x 1: nothing to mirror
    MemFree(chain);
}

// An 8 x 2 "DXT5" level flipped vertically has no whole block rows and more
// than one block: it is decoded, flipped and encoded again.
TEST_F(ImgFlipTest, PartialBlocksGoThroughTrueColour) {
    void** bits = ImgMemAlloc(GR_FORMAT_DXT5, {8, 2}, 1, nullptr);
    void** argb = ImgMemAlloc(GR_FORMAT_ARGB8888, {8, 2}, 1, nullptr);
    auto* p = static_cast<uint32_t*>(argb[0]);
    for (uint32_t x = 0; x < 8; ++x) {
        p[x] = 0xFF000000u;          // top row black
        p[8 + x] = 0xFFFFFFFFu;      // bottom row white
    }
    ImgBltLevels(bits, nullptr, GR_FORMAT_DXT5, nullptr, argb, nullptr, GR_FORMAT_ARGB8888, nullptr, {8, 2}, 1, 0,
                 nullptr);
    ImgFlip(bits, GR_FORMAT_DXT5, {8, 2}, 1, 0, 1);
    ImgBltLevels(argb, nullptr, GR_FORMAT_ARGB8888, nullptr, bits, nullptr, GR_FORMAT_DXT5, nullptr, {8, 2}, 1, 0,
                 nullptr);
    EXPECT_EQ(p[3], 0xFFFFFFFFu);
    EXPECT_EQ(p[8 + 3], 0xFF000000u);
    MemFree(argb);
    MemFree(bits);

    EXPECT_TRUE(ImgFlipFind(32, 1, 1));
    EXPECT_TRUE(ImgFlipFind(IMG_FLIP_KIND_DXTA, 0, 1));
    EXPECT_FALSE(ImgFlipFind(32, 0, 0));
}

}  // namespace
