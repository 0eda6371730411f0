#include "engine/gr/img/imgblt.h"

#include "base/rtl/mem/mem.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgreg.h"
#include "testing/zv_test.h"

#include <cstring>
#include <vector>

namespace {

// Records every call under a key no start-up registration uses.
class RecordingBlitter final : public ImgBlitter {
public:
    RecordingBlitter() : ImgBlitter(GR_FORMAT_R32F, GR_FORMAT_RGB565, 0) {}
    void Blt(void*, const uint32_t*, const uint8_t* destInverse, uint32_t destPitch, const void*, const uint32_t*,
             uint32_t sourcePitch, Coord2u dims) const override {
        calls.push_back({dims, destPitch, sourcePitch, destInverse != nullptr});
    }
    struct Call {
        Coord2u dims;
        uint32_t destPitch, sourcePitch;
        bool inverse;
    };
    mutable std::vector<Call> calls;
};

RecordingBlitter& Recorder() {
    static RecordingBlitter* s_recorder = [] {
        auto* recorder = new RecordingBlitter;
        ImgBltRegister(recorder);
        return recorder;
    }();
    s_recorder->calls.clear();
    return *s_recorder;
}

class ImgBlt : public ::testing::Test {
protected:
    void SetUp() override { ImgRegisterAll(); }
    void TearDown() override {
        for (void** bits : m_blocks)
            MemFree(bits);
    }
    // An image whose level L is filled with fill(L).
    void** Image(uint32_t format, Coord2u dims, uint32_t levels, uint32_t (*fill)(uint32_t), uint32_t** palette = nullptr) {
        void** bits = ImgMemAlloc(format, dims, levels, palette);
        m_blocks.push_back(bits);
        const uint32_t bytes = ImgFmtGetBitCount(format) / 8;
        for (uint32_t level = 0; level < levels; ++level) {
            const Coord2u d = ImgLevelDims(dims, level);
            auto* p = static_cast<uint8_t*>(bits[level]);
            const uint32_t value = fill(level);
            for (uint32_t i = 0; i < d.x * d.y; ++i)
                std::memcpy(p + i * bytes, &value, bytes);
        }
        return bits;
    }
    static uint32_t Pixel(void** bits, Coord2u dims, uint32_t level, uint32_t x, uint32_t y) {
        return static_cast<uint32_t*>(bits[level])[y * ImgLevelDims(dims, level).x + x];
    }
    std::vector<void**> m_blocks;
};

TEST_F(ImgBlt, PlansOnePassOrTwo) {
    const ImgBlitter *one, *two;
    ImgBltPlan(GR_FORMAT_RGB565, GR_FORMAT_RGB565, 0, true, &one, &two);
    EXPECT_EQ(one, ImgBltFind(GR_FORMAT_RGB565, GR_FORMAT_RGB565, 0));
    EXPECT_EQ(two, nullptr);
    // Same format and palettes that differ: decoded and quantised again.
    ImgBltPlan(GR_FORMAT_P8, GR_FORMAT_P8, 0, false, &one, &two);
    EXPECT_EQ(one, ImgBltFind(GR_FORMAT_ARGB8888, GR_FORMAT_P8, 0));
    EXPECT_EQ(two, ImgBltFind(GR_FORMAT_P8, GR_FORMAT_ARGB8888, 0));
    // No direct blitter: the flags go to the second pass only.
    ImgBltPlan(GR_FORMAT_RGB565, GR_FORMAT_ARGB4444, GR_BLT_BLEND, false, &one, &two);
    EXPECT_EQ(one, ImgBltFind(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444, 0));
    EXPECT_EQ(two, ImgBltFind(GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, GR_BLT_BLEND));
    ASSERT_NE(two, nullptr);
    EXPECT_ASSERT(ImgBltPlan(GR_FORMAT_R32F, GR_FORMAT_RGB888, 0, true, &one, &two), "*passTwo");
}

// What a caller with formats from files asks before it plans: every pair
// ImgBltPlan would refuse, and flags the destination lacks the channel for.
TEST_F(ImgBlt, APlanIsPossibleExactlyWherePlanningFindsBlitters) {
    const struct {
        uint32_t dest, source, flags;
        bool possible;
    } cases[] = {
        {GR_FORMAT_RGB565, GR_FORMAT_RGB565, 0, true},
        {GR_FORMAT_RGB565, GR_FORMAT_ARGB4444, GR_BLT_BLEND, true},   // two passes
        {GR_FORMAT_R32F, GR_FORMAT_RGB888, 0, false},
        {GR_FORMAT_DXT5, GR_FORMAT_ARGB8888, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA, true},
        {GR_FORMAT_DXT5, GR_FORMAT_ARGB8888, GR_BLT_PRESERVE_DEST_RGB, true},
        {GR_FORMAT_DXT5, GR_FORMAT_DXT5, GR_BLT_PRESERVE_DEST_RGB, true},
        // Alpha alone into "ARGB 8888" has no blitter, directly or through it.
        {GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, GR_BLT_PRESERVE_DEST_RGB, false},
        {GR_FORMAT_ARGB8888, GR_FORMAT_DXT5, GR_BLT_PRESERVE_DEST_RGB, false},
        {GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA, false},   // no alpha
        {GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, GR_BLT_PRESERVE_DEST_RGB | GR_BLT_PRESERVE_DEST_ALPHA, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImgBltIsPossible(c.dest, c.source, c.flags, true), c.possible)
            << c.dest << " <- " << c.source << " flags " << c.flags;
        if (!c.possible || (c.flags & GR_BLT_PRESERVE_DEST_RGB && c.flags & GR_BLT_PRESERVE_DEST_ALPHA))
            continue;
        const ImgBlitter *one = nullptr, *two = nullptr;
        ImgBltPlan(c.dest, c.source, c.flags, true, &one, &two);
        EXPECT_NE(one, nullptr);
    }
}

TEST_F(ImgBlt, OverlappingKeysAreToldApart) {
    // (dest 8, source 0, flags 0) and (dest 0, source 1, flags 0) share the
    // hash 64; the lookup compares every field.
    EXPECT_EQ(ImgBltKey::GetHash(8, 0, 0), ImgBltKey::GetHash(0, 1, 0));
    const ImgBlitter* al88 = ImgBltFind(GR_FORMAT_AL88, GR_FORMAT_ARGB8888, 0);
    const ImgBlitter* xrgb = ImgBltFind(GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, 0);
    ASSERT_TRUE(al88 && xrgb);
    EXPECT_NE(al88, xrgb);
    EXPECT_EQ(al88->m_destFormat, GR_FORMAT_AL88);
    EXPECT_EQ(xrgb->m_sourceFormat, GR_FORMAT_XRGB8888);
    EXPECT_EQ(ImgBltFind(GR_FORMAT_R32F, GR_FORMAT_ARGB8888, 0), nullptr);
}

TEST_F(ImgBlt, LevelsHalveDownToOnePixel) {
    RecordingBlitter& recorder = Recorder();
    uint32_t pixels[16];
    void* levels[3] = {pixels, pixels, pixels};
    uint32_t passes = 0;
    ImgBltLevels(levels, nullptr, GR_FORMAT_R32F, nullptr, levels, nullptr, GR_FORMAT_RGB565, nullptr, {4, 4}, 3, 0,
                 &passes);
    EXPECT_EQ(passes, 1u);
    ASSERT_EQ(recorder.calls.size(), 3u);
    const uint32_t side[3] = {4, 2, 1};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(recorder.calls[i].dims.x, side[i]);
        EXPECT_EQ(recorder.calls[i].dims.y, side[i]);
        EXPECT_EQ(recorder.calls[i].destPitch, side[i] * 4);
        EXPECT_EQ(recorder.calls[i].sourcePitch, side[i] * 2);
    }
    void* missing[2] = {pixels, nullptr};
    EXPECT_ASSERT(ImgBltLevels(missing, nullptr, GR_FORMAT_R32F, nullptr, levels, nullptr, GR_FORMAT_RGB565, nullptr,
                               {4, 4}, 2, 0, nullptr),
                  "destBits[level]");
}

TEST_F(ImgBlt, LevelCountIsBounded) {
    void** big = Image(GR_FORMAT_L8, {2048, 1}, 12, [](uint32_t level) { return level; });
    void** copy = Image(GR_FORMAT_L8, {2048, 1}, 12, [](uint32_t) { return 0u; });
    ImgBltLevels(copy, nullptr, GR_FORMAT_L8, nullptr, big, nullptr, GR_FORMAT_L8, nullptr, {2048, 1}, 12, 0, nullptr);
    EXPECT_EQ(*static_cast<uint8_t*>(copy[11]), 11u);
    EXPECT_ASSERT(ImgBltLevels(copy, nullptr, GR_FORMAT_L8, nullptr, big, nullptr, GR_FORMAT_L8, nullptr, {2048, 1},
                               13, 0, nullptr),
                  "levels < MAX_LEVEL_COUNT");
}

TEST_F(ImgBlt, PalettedImagesShareOrConvert) {
    uint32_t* destPalette;
    uint32_t* sourcePalette;
    void** dest = Image(GR_FORMAT_P8, {4, 4}, 1, [](uint32_t) { return 0u; }, &destPalette);
    void** source = Image(GR_FORMAT_P8, {4, 4}, 1, [](uint32_t) { return 5u; }, &sourcePalette);
    for (uint32_t i = 0; i < 256; ++i) {
        destPalette[i] = 0xFF000000u | (i * 0x010101u);
        sourcePalette[i] = 0xFF000000u | ((255 - i) * 0x010101u);
    }
    uint32_t passes = 0;
    ImgBltLevels(dest, destPalette, GR_FORMAT_P8, nullptr, source, destPalette, GR_FORMAT_P8, nullptr, {4, 4}, 1, 0,
                 &passes);
    EXPECT_EQ(passes, 1u);
    EXPECT_EQ(*static_cast<uint8_t*>(dest[0]), 5u);   // indices copied
    ImgBltLevels(dest, destPalette, GR_FORMAT_P8, nullptr, source, sourcePalette, GR_FORMAT_P8, nullptr, {4, 4}, 1, 0,
                 &passes);
    EXPECT_EQ(passes, 2u);
    // Grey 250 of the source palette, narrowed to its "RGB 565" code
    // (247, 251, 247) and found again in the destination's palette.
    EXPECT_EQ(destPalette[*static_cast<uint8_t*>(dest[0])], 0xFFF8F8F8u);
    EXPECT_ASSERT(ImgBltLevels(dest, nullptr, GR_FORMAT_P8, nullptr, source, sourcePalette, GR_FORMAT_P8, nullptr,
                               {4, 4}, 1, 0, nullptr),
                  "destPalette");
}

TEST_F(ImgBlt, TwoPassesCarryTheFlagsToTheSecond) {
    // "RGB 565" from "ARGB 4444" blended: widened, then blended onto the 565.
    void** dest = Image(GR_FORMAT_RGB565, {2, 2}, 1, [](uint32_t) { return 0u; });   // black
    void** source = Image(GR_FORMAT_ARGB4444, {2, 2}, 1, [](uint32_t) { return 0x8FFFu; });   // white, alpha 0x88
    uint32_t passes = 0;
    ImgBltLevels(dest, nullptr, GR_FORMAT_RGB565, nullptr, source, nullptr, GR_FORMAT_ARGB4444, nullptr, {2, 2}, 1,
                 GR_BLT_BLEND, &passes);
    EXPECT_EQ(passes, 2u);
    // Alpha 0x88 quantises to 8: 136 in each channel, narrowed to 565.
    EXPECT_EQ(*static_cast<uint16_t*>(dest[0]), ImgFmtConvertPixel(GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0xFF888888));
}

// The rectangle case: 8 x 8 at (0, 0) of the source to (4, 4) of a 16 x 16
// destination, five levels. Levels 0 to 2 line up and are copied; at level
// 3 the destination starts mid-pixel, so levels 3 and 4 come from the
// destination's own mip filter.
TEST_F(ImgBlt, RectangleKeepsTheLevelsConsistent) {
    void** dest = Image(GR_FORMAT_ARGB8888, {16, 16}, 5, [](uint32_t) { return 0xFF000000u; });
    // Every source level its own colour, so that copied levels show where
    // they came from.
    void** source = Image(GR_FORMAT_ARGB8888, {8, 8}, 4, [](uint32_t level) { return 0xFF0000FFu | ((level + 1) * 0x10u) << 16; });
    uint32_t passes = 0;
    ImgBltRect(dest, nullptr, GR_FORMAT_ARGB8888, {4, 4}, {16, 16}, nullptr, source, nullptr, GR_FORMAT_ARGB8888,
               {0, 0, 8, 8}, {8, 8}, nullptr, 5, 0, &passes);
    EXPECT_EQ(passes, 1u);
    const uint32_t ranges[3][2] = {{4, 12}, {2, 6}, {1, 3}};
    for (uint32_t level = 0; level < 3; ++level) {
        const uint32_t side = 16 >> level;
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x) {
                const bool inside = x >= ranges[level][0] && x < ranges[level][1] && y >= ranges[level][0] &&
                                    y < ranges[level][1];
                ASSERT_EQ(Pixel(dest, {16, 16}, level, x, y), inside ? (0xFF0000FFu | ((level + 1) * 0x10u) << 16) : 0xFF000000u)
                    << level << ": " << x << ", " << y;
            }
    }
    // Level 2 is 4 x 4 with the 2 x 2 middle in colour 0xFF3000FF: each
    // pixel of level 3 sees one coloured pixel of four.
    const uint32_t mixed = 0xFF000000u | (((0x30 + 2) / 4) << 16) | ((0xFF + 2) / 4);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x)
            EXPECT_EQ(Pixel(dest, {16, 16}, 3, x, y), mixed);
    EXPECT_EQ(Pixel(dest, {16, 16}, 4, 0, 0), mixed);
}

TEST_F(ImgBlt, RectangleOutOfPhaseIsFilteredFromThatLevel) {
    void** dest = Image(GR_FORMAT_ARGB8888, {8, 8}, 3, [](uint32_t) { return 0xFF000000u; });
    void** source = Image(GR_FORMAT_ARGB8888, {8, 8}, 3, [](uint32_t level) { return level ? 0xFFFF0000u : 0xFFFFFFFFu; });
    ImgBltRect(dest, nullptr, GR_FORMAT_ARGB8888, {2, 2}, {8, 8}, nullptr, source, nullptr, GR_FORMAT_ARGB8888,
               {1, 1, 5, 5}, {8, 8}, nullptr, 3, 0, nullptr);
    // Level 1 is not the source's red level 1 but the destination's level 0
    // halved: white where 2 x 2 lies inside (2..6), grey at no edge here.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            const bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
            EXPECT_EQ(Pixel(dest, {8, 8}, 1, x, y), inside ? 0xFFFFFFFFu : 0xFF000000u) << x << ", " << y;
        }
    // Level 2 (2 x 2) each see one white pixel of four.
    EXPECT_EQ(Pixel(dest, {8, 8}, 2, 1, 1), 0xFF404040u);
}

TEST_F(ImgBlt, RectangleIsClippedToBothImages) {
    void** dest = Image(GR_FORMAT_ARGB8888, {16, 16}, 1, [](uint32_t) { return 1u; });
    void** source = Image(GR_FORMAT_ARGB8888, {16, 16}, 1, [](uint32_t) { return 2u; });
    // Cut at the destination's right edge.
    ImgBltRect(dest, nullptr, GR_FORMAT_ARGB8888, {12, 0}, {16, 16}, nullptr, source, nullptr, GR_FORMAT_ARGB8888,
               {0, 0, 8, 1}, {16, 16}, nullptr, 1, 0, nullptr);
    EXPECT_EQ(Pixel(dest, {16, 16}, 0, 11, 0), 1u);
    EXPECT_EQ(Pixel(dest, {16, 16}, 0, 15, 0), 2u);
    EXPECT_EQ(Pixel(dest, {16, 16}, 0, 15, 1), 1u);
    // A rectangle larger than a 4 x 4 source reads only the source (the
    // sanitizer would see a read beyond it).
    void** small = Image(GR_FORMAT_ARGB8888, {4, 4}, 1, [](uint32_t) { return 3u; });
    ImgBltRect(dest, nullptr, GR_FORMAT_ARGB8888, {0, 4}, {16, 16}, nullptr, small, nullptr, GR_FORMAT_ARGB8888,
               {0, 0, 16, 16}, {4, 4}, nullptr, 1, 0, nullptr);
    EXPECT_EQ(Pixel(dest, {16, 16}, 0, 3, 7), 3u);
    EXPECT_EQ(Pixel(dest, {16, 16}, 0, 4, 7), 1u);
    EXPECT_EQ(Pixel(dest, {16, 16}, 0, 3, 8), 1u);
    // Nothing left after clipping: nothing copied.
    uint32_t passes = 9;
    ImgBltRect(dest, nullptr, GR_FORMAT_ARGB8888, {16, 0}, {16, 16}, nullptr, small, nullptr, GR_FORMAT_ARGB8888,
               {0, 0, 4, 4}, {4, 4}, nullptr, 1, 0, &passes);
    EXPECT_EQ(passes, 0u);
}

TEST_F(ImgBlt, RectangleChecks) {
    void** dest = Image(GR_FORMAT_ARGB8888, {16, 16}, 1, [](uint32_t) { return 1u; });
    auto rect = [&](uint32_t format, Coord2u pos, Coord2u dims, ImgRect r, uint32_t levels, uint32_t flags) {
        ImgBltRect(dest, nullptr, format, pos, dims, nullptr, dest, nullptr, GR_FORMAT_ARGB8888, r, {16, 16}, nullptr,
                   levels, flags, nullptr);
    };
    EXPECT_ASSERT(rect(GR_FORMAT_ARGB8888, {0, 0}, {16, 16}, {0, 0, 4, 4}, 1,
                       GR_BLT_PRESERVE_DEST_RGB | GR_BLT_PRESERVE_DEST_ALPHA),
                  "!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || !(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA)");
    EXPECT_ASSERT(rect(GR_FORMAT_RGB565, {0, 0}, {16, 16}, {0, 0, 4, 4}, 1, GR_BLT_PRESERVE_DEST_ALPHA),
                  "IMG_FMT_ALPHA");
    EXPECT_ASSERT(rect(GR_FORMAT_ARGB8888, {0, 0}, {12, 16}, {0, 0, 4, 4}, 1, 0), "MathIsPow2(destDims.x)");
    EXPECT_ASSERT(rect(GR_FORMAT_ARGB8888, {17, 0}, {16, 16}, {0, 0, 4, 4}, 1, 0), "destPos.x <= destDims.x");
    EXPECT_ASSERT(rect(GR_FORMAT_ARGB8888, {0, 0}, {16, 16}, {4, 0, 2, 4}, 1, 0), "sourceRect.x1 >= sourceRect.x0");
    EXPECT_ASSERT(rect(GR_FORMAT_DXT1, {2, 0}, {16, 16}, {0, 0, 4, 4}, 1, 0), "destRect.x0 & destBlockMaskX");
    EXPECT_ASSERT(rect(GR_FORMAT_ARGB8888, {0, 0}, {16, 16}, {0, 0, 4, 4}, 0, 0), "levels");
}

}  // namespace
