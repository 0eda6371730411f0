#include "engine/gr/textures/grtexture_fixture.h"

#include "engine/gr/img/imgalphaunpack.h"
#include "engine/gr/img/imgblt.h"
#include "testing/zv_test.h"

namespace {

class GrTexMod : public GrTextureTest {
protected:
    // A modifiable ARGB texture of one colour with its full chain.
    HGrTexture Solid(uint32_t argb, uint32_t side = 8, uint32_t flags = GR_TEXTURE_ENABLE_MODIFICATION) {
        std::vector<uint32_t> pixels(size_t(side) * side, argb);
        void* levels[1] = {pixels.data()};
        GrDims dims{side, side};
        return Keep(GrTextureCreate(levels, GR_FORMAT_ARGB8888, &dims, 1, flags));
    }
    static uint32_t Pixel(HGrTexture texture, uint32_t x, uint32_t y, uint32_t level = 0) {
        CIGrTexture2dData* data = Data(texture);
        const uint32_t width = std::max(1u, data->m_dims.x >> level);
        return static_cast<const uint32_t*>(data->m_bits[level])[size_t(y) * width + x];
    }
    // Blended blits of small sources cost one unit each: spends the budget.
    void SpendBudget() {
        HGrTexture from = Solid(0x80FFFFFF, 4);
        HGrTexture into = Solid(0xFF000000, 4);
        GrPoint at{0, 0};
        while (IGrTextureGetModCounter() < 60)
            GrTextureBltWhole(into, &at, from, GR_BLT_BLEND);
    }
};

TEST_F(GrTexMod, ABlitWaitsBehindEarlierWorkOfItsSource) {
    HGrTexture red = Solid(0xFFFF0000);
    HGrTexture a = Solid(0xFF00FF00);
    HGrTexture b = Solid(0xFF0000FF);
    GrPoint at{0, 0};
    SpendBudget();
    GrTextureBltWhole(a, &at, red, GR_BLT_BLEND);   // over budget: queued
    EXPECT_EQ(Pixel(a, 0, 0), 0xFF00FF00u);
    IGrTextureResetModCounter();
    // b is idle and the budget is there, but a still waits for its change.
    GrTextureBltWhole(b, &at, a, 0);
    EXPECT_EQ(Pixel(b, 0, 0), 0xFF0000FFu);
    EXPECT_FALSE(IGrTextureIsReady(IGrTextureFromHandle(b)));
    EndFrames(1);
    EXPECT_EQ(Pixel(a, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(b, 0, 0), 0xFFFF0000u);
    EXPECT_TRUE(IGrTextureIsReady(IGrTextureFromHandle(b)));
}

TEST_F(GrTexMod, TheFrameBudgetRunsSixtyUnitsAndTheRestNextFrame) {
    HGrTexture from = Solid(0x80FFFFFF, 4);
    std::vector<HGrTexture> into;
    for (int i = 0; i < 61; ++i)
        into.push_back(Solid(0xFF000000, 4));
    SpendBudget();
    GrPoint at{0, 0};
    for (HGrTexture texture : into)
        GrTextureBltWhole(texture, &at, from, GR_BLT_BLEND);
    auto done = [&] {
        uint32_t count = 0;
        for (HGrTexture texture : into)
            count += IGrTextureIsReady(IGrTextureFromHandle(texture));
        return count;
    };
    EXPECT_EQ(done(), 0u);
    EndFrames(1);
    EXPECT_EQ(done(), 60u);
    EndFrames(1);
    EXPECT_EQ(done(), 61u);
    // Without the limit everything runs at once.
    GrTextureLimitModifications(0);
    for (HGrTexture texture : into)
        GrTextureBltWhole(texture, &at, from, GR_BLT_BLEND);
    EXPECT_EQ(done(), 61u);
}

TEST_F(GrTexMod, LargeBlendedSourcesCostTenUnitsAndCopiesNothing) {
    HGrTexture big = Solid(0x80FFFFFF, 128);
    HGrTexture into = Solid(0xFF000000, 128);
    GrPoint at{0, 0};
    GrTextureBltWhole(into, &at, big, GR_BLT_BLEND);
    EXPECT_EQ(IGrTextureGetModCounter(), 10u);
    GrTextureBltWhole(into, &at, big, 0);
    EXPECT_EQ(IGrTextureGetModCounter(), 10u);
}

// A whole blit past the destination's edge copies what fits and tells the
// back end of that region only.
TEST_F(GrTexMod, WholeBlitsAreClippedAndMarkTheirRegion) {
    HGrTexture source = Solid(0xFFFF0000, 64);
    HGrTexture dest = Solid(0xFF000000, 64);
    Upload(dest);
    GrRecordClearLog();
    GrPoint at{48, 0};
    GrTextureBltWhole(dest, &at, source, 0);
    EXPECT_EQ(Pixel(dest, 47, 0), 0xFF000000u);
    EXPECT_EQ(Pixel(dest, 48, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(dest, 63, 63), 0xFFFF0000u);
    m_device->Flush();
    auto regions = GrRecordPacketsOf(DDI_CMD_TEXTURE_REGION);
    ASSERT_EQ(regions.size(), 1u) << GrRecordLog();
    auto region = regions[0].As<DdiCmdTextureRegion>();
    EXPECT_EQ(region.x0, 48u);
    EXPECT_EQ(region.x1, 64u);
    EXPECT_EQ(region.y1, 64u);

    // From a level below the top, the whole destination is marked.
    GrRect rect{0, 0, 8, 8};
    GrPoint origin{0, 0};
    GrTextureBlt(dest, &origin, source, &rect, 1, 0);
    GrRecordClearLog();
    m_device->Flush();
    regions = GrRecordPacketsOf(DDI_CMD_TEXTURE_REGION);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].As<DdiCmdTextureRegion>().x1, 64u);
    EXPECT_EQ(regions[0].As<DdiCmdTextureRegion>().x0, 0u);
}

TEST_F(GrTexMod, BlitsThatCannotApplyAreLoggedAndSkipped) {
    HGrTexture source = Solid(0xFFFF0000, 8);
    HGrTexture dest = Solid(0xFF000000, 8);
    LogCapture log;
    GrRect rect{0, 0, 8, 8};
    GrPoint at{0, 0};
    GrTextureBlt(dest, &at, source, &rect, 9, 0);
    EXPECT_TRUE(log.Saw(u"ProcessBlt(): Level offset beyond available level data"));
    GrPoint outside{8, 8};
    GrTextureBlt(dest, &outside, source, &rect, 0, 0);
    EXPECT_TRUE(log.Saw(u"ProcessBlt(): Rectangle entirely outside bounds"));
    // Alpha alone into "ARGB 8888": no blitter writes it, and the formats
    // of file textures are the files' own.
    GrTextureBlt(dest, &at, source, &rect, 0, GR_BLT_PRESERVE_DEST_RGB);
    EXPECT_TRUE(log.Saw(u"ProcessBlt(): No blit from format 0 into format 0 with flags 0x4"));
    EXPECT_EQ(Pixel(dest, 7, 7), 0xFF000000u);
}

// A source with fewer levels than the destination: the levels it has are
// copied and the rest filtered from them, where the blitter alone would
// read source levels that do not exist.
TEST_F(GrTexMod, ASourceWithFewerLevelsFillsTheRestByFiltering) {
    HGrTexture source = Solid(0xFFFF0000, 8, GR_TEXTURE_NO_MIPS);
    HGrTexture dest = Solid(0xFF0000FF, 16);
    ASSERT_EQ(Data(source)->m_levels, 1u);
    ASSERT_EQ(Data(dest)->m_levels, 5u);
    GrRect rect{0, 0, 8, 8};
    GrPoint at{8, 8};
    GrTextureBlt(dest, &at, source, &rect, 0, 0);
    EXPECT_EQ(Pixel(dest, 8, 8), 0xFFFF0000u);
    EXPECT_EQ(Pixel(dest, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(Pixel(dest, 4, 4, 1), 0xFFFF0000u);   // level 1's corner is all source
    EXPECT_EQ(Pixel(dest, 0, 0, 1), 0xFF0000FFu);
    const uint32_t mixed = Pixel(dest, 0, 0, 4);    // 1 x 1: a quarter red
    EXPECT_NE(mixed, 0xFF0000FFu);
    EXPECT_NE(mixed, 0xFFFF0000u);
}

TEST_F(GrTexMod, RemovingTheLastLevelIsLogged) {
    const uint8_t block[8] = {};
    void* levels[1] = {const_cast<uint8_t*>(block)};
    GrDims dims{4, 4};
    HGrTexture dxt = Keep(GrTextureCreate(levels, GR_FORMAT_DXT1, &dims, 1,
                                          GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_NO_MIPS));
    LogCapture log;
    GrTextureRemoveLevel(dxt, 1);
    EXPECT_TRUE(log.Saw(u"ProcessRemoveLevel(): Attempted to remove last level"));

    HGrTexture big = Solid(0xFF123456, 16);
    GrTextureRemoveLevel(big, 1);
    EXPECT_EQ(Data(big)->m_dims.x, 8u);
    EXPECT_EQ(Data(big)->m_levels, 4u);
    EXPECT_EQ(Pixel(big, 7, 7), 0xFF123456u);
}

// Nobody can see the result any more: queued work goes without running.
TEST_F(GrTexMod, ReleasingTheOnlyOwnerDropsItsQueuedWork) {
    HGrTexture source = Solid(0xFFFF0000);
    HGrTexture dest = Solid(0xFF000000);
    SpendBudget();
    GrPoint at{0, 0};
    GrTextureBltWhole(dest, &at, source, GR_BLT_BLEND);
    CIGrTexture2dData* sourceData = Data(source);
    ASSERT_TRUE(sourceData->m_modHead);
    const uint32_t references = sourceData->RefCount();
    Close(dest);
    EXPECT_FALSE(sourceData->m_modHead);
    EXPECT_EQ(sourceData->RefCount(), references - 1);
}

// The back end asks for the description of a texture with queued work:
// it runs now, whatever the budget.
TEST_F(GrTexMod, TheBackEndsReadForcesTheQueue) {
    HGrTexture red = Solid(0xFFFF0000);
    HGrTexture dest = Solid(0xFF000000);
    SpendBudget();
    GrPoint at{0, 0};
    GrTextureBltWhole(dest, &at, red, GR_BLT_BLEND);
    uint32_t width, height, levels, flags;
    IGrTextureGetDesc(IGrTextureGetId(IGrTextureFromHandle(dest)), &width, &height, &levels, &flags);
    EXPECT_EQ(Pixel(dest, 0, 0), 0xFFFF0000u);
    EXPECT_TRUE(IGrTextureIsReady(IGrTextureFromHandle(dest)));
}

TEST_F(GrTexMod, AnIdentityAdjustmentStillMarksTheWholeTextureAndCostsAUnit) {
    HGrTexture texture = Solid(0xFF204060, 16);
    Upload(texture);
    GrRecordClearLog();
    GrTextureAdjust(texture, 0, 1, 0, 1, 1);
    EXPECT_EQ(IGrTextureGetModCounter(), 1u);
    EXPECT_EQ(Pixel(texture, 3, 3), 0xFF204060u);
    m_device->Flush();
    auto regions = GrRecordPacketsOf(DDI_CMD_TEXTURE_REGION);
    ASSERT_EQ(regions.size(), 1u) << GrRecordLog();
    EXPECT_EQ(regions[0].As<DdiCmdTextureRegion>().x1, 16u);
    EXPECT_EQ(regions[0].As<DdiCmdTextureRegion>().y1, 16u);

    // Full contrast on, brightness up: the colour changes, the alpha never.
    GrTextureAdjust(texture, 0.5f, 1, 0, 1, 1);
    EXPECT_NE(Pixel(texture, 3, 3), 0xFF204060u);
    EXPECT_EQ(Pixel(texture, 3, 3) >> 24, 0xFFu);
}

TEST_F(GrTexMod, ABlitFromATextureWaitsForItsQueuedAdjustment) {
    HGrTexture a = Solid(0xFF808080);
    HGrTexture b = Solid(0xFF000000);
    SpendBudget();
    GrTextureAdjust(a, 0, 1, 0, 0, 1);   // no saturation, queued
    IGrTextureResetModCounter();
    GrPoint at{0, 0};
    GrTextureBltWhole(b, &at, a, 0);
    EXPECT_EQ(Pixel(b, 0, 0), 0xFF000000u);
    EndFrames(1);
    EXPECT_EQ(Pixel(b, 0, 0), Pixel(a, 0, 0));
    EXPECT_TRUE(IGrTextureIsReady(IGrTextureFromHandle(b)));
}

TEST_F(GrTexMod, UnpackingStretchesOneHalfOfTheAlpha) {
    HGrTexture low = Solid(0x40112233);
    GrTextureUnpack(low, 7);   // any non-zero key is key 1
    EXPECT_EQ(Pixel(low, 0, 0), (ImgUnpackAlpha(0x40, 1) << 24) | 0x112233u);
    HGrTexture high = Solid(0xC0112233);
    SpendBudget();
    GrTextureUnpack(high, 0);
    EXPECT_EQ(Pixel(high, 0, 0), 0xC0112233u);
    EndFrames(1);
    EXPECT_EQ(Pixel(high, 0, 0), (ImgUnpackAlpha(0xC0, 0) << 24) | 0x112233u);
}

TEST_F(GrTexMod, SampledAlphaComesFromDxt5PixelsAndIsOpaqueWithoutThem) {
    // One DXT5 block, both alpha end points 0x40: every texel's alpha.
    uint8_t block[16] = {0x40, 0x40};
    void* levels[1] = {block};
    GrDims dims{4, 4};
    HGrTexture dxt5 = Keep(GrTextureCreate(levels, GR_FORMAT_DXT5, &dims, 1, 0));
    const float middle[2] = {0.5f, 0.5f};
    EXPECT_EQ(GrTextureSampleAlpha(dxt5, middle, 0), 0x40u);
    EXPECT_EQ(GrTextureSampleAlpha(dxt5, middle, 9), 0x40u);
    // Not DXT5 (a texture file may hold any format): opaque.
    EXPECT_EQ(GrTextureSampleAlpha(Solid(0x10FFFFFF), middle, 0), 255u);
}

}  // namespace
