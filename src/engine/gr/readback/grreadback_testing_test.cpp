/*
 * Exercises the readback library against the real front end: the tests build small models,
 * textures, lights and fonts, draw or blit them, and compare what the library reports with numbers
 * worked out by hand. The fixture gives them a fresh device that is also the current one, so the
 * device calls can pass null. Draws collect in the current frame until GrDeviceEndFrame moves them
 * to the presented frames, and the tests pick the side of that call they read from. A test has to
 * close its own handles, because tear-down fails on a front-end object still alive.
 */
#include "base/rtl/context/prop.h"
#include "engine/gr/readback/grreadback_testing.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The corners go left to right, bottom row first, and both triangles wind the same way. The v
// coordinate is 1 at the bottom and 0 at the top, so the texture's first row lies along the top
// edge. The model keeps its own references to the geoset and material, so the caller closes only
// the model.
HGrModel Quad(float left, float bottom, float right, float top) {
    GrVertexXyzUv v[4] = {{left, bottom, 0, 0, 1}, {right, bottom, 0, 1, 1}, {left, top, 0, 0, 0}, {right, top, 0, 1, 0}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    uint32_t color = 0xff00ff00;
    HGrGeoset geoset = GrGeosetCreate(4, GR_VERTEX_FORMAT_XYZ_UV, v, 6, indices, 0);
    HGrMaterial material = GrMaterialCreateSolid(&color, 0, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    HandleClose(material);
    return model;
}

class GrReadbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Resetting first drops the frames, settings and capability flags of the test before.
        GrReadbackReset();
        m_device = GrReadbackDeviceCreate();
    }
    void TearDown() override {
        // The device goes first because it can itself hold references, such as the cursor texture,
        // which would otherwise count as leaks. GrReadbackLiveObjects leaves devices out, hence
        // the separate check for them.
        HandleClose(m_device);
        EXPECT_EQ(GrReadbackLiveObjects(), 0u) << GrReadbackDescribeLive();
        EXPECT_EQ(GrReadbackLiveCount(GR_READBACK_DEVICE), 0u);
    }
    HGrDevice m_device = nullptr;
};

TEST_F(GrReadbackTest, ModelsHoldTheirPartsAndAreCountedUntilTheLastReference) {
    HGrModel model = Quad(0, 0, 10, 10);
    EXPECT_EQ(GrReadbackLiveCount(GR_READBACK_MODEL), 1u);
    EXPECT_EQ(GrReadbackLiveCount(GR_READBACK_GEOSET), 1u);
    EXPECT_EQ(GrReadbackLiveCount(GR_READBACK_MATERIAL), 1u);
    EXPECT_EQ(GrReadbackLiveCount(GR_READBACK_TEXTURE), 1u) << "the solid material's own texture";
    EXPECT_EQ(GrReadbackModelMaterial(model).color, 0xff00ff00u);
    EXPECT_EQ(GrReadbackModelMaterial(model).sortOrder, 2u) << "the default order of an opaque material";
    HGrModel models[] = {model};
    GrModelListAddCache(1, models);
    EXPECT_EQ(GrReadbackModelCacheCount(model), 1u);
    GrModelListReleaseCache(1, models);
    // The one cache reference is already gone, so a second release must assert instead of taking
    // the count below zero.
    EXPECT_ASSERT(GrModelListReleaseCache(1, models), "m_cachedCount");
    HandleClose(model);
    EXPECT_EQ(GrReadbackLiveObjects(), 0u);
}

TEST_F(GrReadbackTest, LightsZonesHazeAndTransformSavesAsTheDrawnModelsSawThem) {
    HGrLightZone zone = GrLightZoneCreate(1);
    const uint32_t color = 0x00FF8040;
    HGrLight light = GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, &color, 0.5f);
    EXPECT_EQ(GrTestLight(light).enabled, 1u) << "a new light is on";
    // Disabled twice on purpose: the single GrLightEnable below must still turn the light on, so
    // disabling does not add up.
    GrLightDisable(light);
    GrLightDisable(light);
    HGrModel model = Quad(0, 0, 10, 10);
    GrModelListSetLightZone(1, &model, zone);
    HandleClose(zone);   // the light and the model keep it
    EXPECT_EQ(GrReadbackLiveCount(GR_READBACK_LIGHT_ZONE), 1u);

    GrTransformPush(GR_TRANSFORM_VIEW);
    GrVector3 eye{0, 0, -10}, target{0, 0, 0}, up{0, 1, 0};
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    // The push saves the haze that is off, the pop after the first draw brings it back. The same
    // model is therefore drawn once with far distance 500 and once with 0.
    GrDevicePushHaze(nullptr);
    GrDeviceSetHaze(nullptr, 0xFF000000, 10, 500);
    GrLightEnable(light);
    GrModelSetView(model);   // the view the front end culls against
    GrDeviceRenderModels(nullptr, 1, &model, 0);
    GrLightDisable(light);
    GrDevicePopHaze(nullptr);
    GrDeviceRenderModels(nullptr, 1, &model, 0);
    // The stack's bottom entry must stay, so a pop without a matching push asserts.
    EXPECT_ASSERT(GrDevicePopHaze(nullptr), "m_hazeStack.Count() > 1");
    EXPECT_EQ(GrTestTransformDepth(GR_TRANSFORM_VIEW), 1u);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    EXPECT_EQ(GrTestTransformDepth(GR_TRANSFORM_VIEW), 0u);
    GrVector3 origin{0, 0, 0}, seen{};
    // With the look-at view still in place z would come out near -10, the eye's position. Under
    // the identity view it is 1/1024, just inside the tolerance of 1/1000.
    GrTransformScreenToWorld(&seen, 0, 0, 0);
    EXPECT_NEAR(seen.z, origin.z, 1e-3) << "the pop brought the identity view back";

    // Read before GrDeviceEndFrame, since the draws are still in the current frame here.
    const std::vector<GrReadbackDrawn>& drawn = GrReadbackCurrentFrame().drawn;
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].lightZone, GrReadbackModelLightZone(model));
    EXPECT_EQ(drawn[0].lightsOn, 1u);
    EXPECT_EQ(drawn[0].hazeFar, 500u);
    EXPECT_EQ(drawn[1].lightsOn, 0u);
    EXPECT_EQ(drawn[1].hazeFar, 0u);
    GrDeviceEndFrame(nullptr);   // the device gives the drawn model back
    HandleClose(light);
    HandleClose(model);
    EXPECT_EQ(GrReadbackLiveCount(GR_READBACK_LIGHT_ZONE), 0u);
}

TEST_F(GrReadbackTest, DrawnModelsCarryTheirRectAfterTheWorldTransform) {
    HGrModel full = Quad(0, 0, 1024, 768);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(full, 0);   // a model's world transform is all zeros until one is set
    GrVector3 offset{5, 7, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, &offset);
    GrVector3 two{2, 2, 1};
    GrVector3 none{0, 0, 0};
    // The scale applies to the vertices first, so the corner (10, 20) becomes (20, 40) and then
    // (25, 47). In the other order it would end at (30, 54).
    GrTransformScaleTranslate(GR_TRANSFORM_WORLD, &two, &none);   // acts before the translation
    HGrModel moved = Quad(0, 0, 10, 20);
    GrModelSetTransform(moved, 0);
    GrViewport whole{0, 0, 1, 1};
    GrDeviceSetViewport(nullptr, &whole);
    HGrModel models[] = {full, moved};
    GrModelListSetView(2, models);
    GrDeviceRenderModels(nullptr, 2, models, 1);
    GrDeviceEndFrame(nullptr);
    ASSERT_EQ(GrReadbackFrames().size(), 1u);
    const GrReadbackFrame& frame = GrReadbackFrames()[0];
    ASSERT_EQ(frame.drawn.size(), 2u);
    EXPECT_EQ(frame.drawn[0].rect, (GrReadbackRect{0, 0, 1024, 768}));
    EXPECT_EQ(frame.drawn[1].rect, (GrReadbackRect{5, 7, 25, 47}));
    // The world transform is shared state, not part of a model, so it is put back by hand.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    EXPECT_TRUE(GrReadbackCurrentFrame().drawn.empty());
    GrViewport bad{0.5f, 0, 0.25f, 1};
    EXPECT_ASSERT(GrDeviceSetViewport(nullptr, &bad), "viewport.x1 >= viewport.x0");
    HandleClose(full);
    HandleClose(moved);
}

TEST_F(GrReadbackTest, ScreenPointsGoBackThroughProjectionAndView) {
    GrVector3 out{};
    // With identity transforms, depth 0 lies at z = 1/1024, and x and y shrink by the same factor.
    GrTransformScreenToWorld(&out, 1, -1, 0);
    EXPECT_FLOAT_EQ(out.x, 1.0f / 1024);
    EXPECT_FLOAT_EQ(out.y, -1.0f / 1024);
    EXPECT_FLOAT_EQ(out.z, 1.0f / 1024) << "the near plane of the identity projection";
    // This projection takes x to x * 2/1024 - 1, so going back from 1 gives (1 + 1) * 512 = 1024,
    // and for y (1 + 1) * 384 = 768.
    GrVector3 scale{2.0f / 1024, 2.0f / 768, 1};
    GrVector3 offset{-1, -1, 0};
    GrTransformScaleTranslate(GR_TRANSFORM_PROJECTION, &scale, &offset);
    GrTransformScreenToWorld(&out, 1, 1, 1);
    EXPECT_NEAR(out.x, 1024, 1e-3);
    EXPECT_NEAR(out.y, 768, 1e-3);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    // Equal source and target types return the angle unchanged, whatever the aspect.
    EXPECT_FLOAT_EQ(GrPerspectiveConvertFov(1.0f, 1.5f, 2, 2), 1.0f);
    float horizontal = GrPerspectiveConvertFov(1.0f, 1.5f, GR_PERSPECTIVE_VERTICAL, GR_PERSPECTIVE_HORIZONTAL);
    // The aspect scales the tangent of the half angle, not the angle: 1.5 * tan(0.5) is about
    // 0.82, a horizontal angle of about 1.37.
    EXPECT_NEAR(std::tan(horizontal / 2), 1.5f * std::tan(0.5f), 1e-5);
    EXPECT_NEAR(GrPerspectiveConvertFov(horizontal, 1.5f, GR_PERSPECTIVE_HORIZONTAL, GR_PERSPECTIVE_VERTICAL), 1.0f, 1e-5);
    EXPECT_ASSERT(GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1, 100, 1.5f, 3),
                  "No valid case for switch variable 'EGrPerspectiveType'");
}

// A 4 x 4 "ARGB 8888" texture of one colour.
HGrTexture Filled(uint32_t argb) {
    uint32_t pixels[16];
    std::fill(std::begin(pixels), std::end(pixels), argb);
    const void* levels[1] = {pixels};
    GrDims dims{4, 4};
    return GrTextureCreate(levels, GR_FORMAT_ARGB8888, &dims, 1, 0x20);
}

TEST_F(GrReadbackTest, BlitsCopyOrBlendRealPixels) {
    GrDims dims{4, 4};
    HGrTexture dest = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, &dims, 0, 112);
    HGrTexture red = Filled(0x80ff0000);
    HGrTexture blue = Filled(0xff0000ff);
    // At (1, 2) the 4 x 4 source reaches past the destination's edges, so only columns 1 to 3 of
    // rows 2 and 3 can change. Pixel (0, 0) must stay 0.
    GrPoint at{1, 2};
    GrTextureBltWhole(dest, &at, blue, 0);
    EXPECT_EQ(GrReadbackTexturePixel(dest, 1, 2), 0xff0000ffu);
    // Last argument 1 blends, 0 copies. Weighting by 0x80 exactly would give 0x80 red and 0x7f
    // blue; the blender yields 0x88 and 0x77, which still add up to 0xff.
    GrTextureBltWhole(dest, &at, red, 1);
    EXPECT_EQ(GrReadbackTexturePixel(dest, 1, 2), 0xff880077u) << "the blender's own rounding";
    // A copy replaces the alpha too, so the opaque pixel becomes 0x80 again.
    GrTextureBltWhole(dest, &at, red, 0);
    EXPECT_EQ(GrReadbackTexturePixel(dest, 1, 2), 0x80ff0000u);
    EXPECT_EQ(GrReadbackTexturePixel(dest, 0, 0), 0u);
    GrDims odd{6, 4};
    EXPECT_ASSERT(GrTextureCreateEmpty(GR_FORMAT_ARGB8888, &odd, 0, 0), "CheckDimsError");
    for (HGrTexture t : {dest, red, blue})
        HandleClose(t);
}

TEST_F(GrReadbackTest, ArtFilesAreWrittenAndShareByName) {
    const std::string path = ZvTestTempDir() + "/art_a.tga";
    ASSERT_TRUE(GrReadbackWriteArtFile(path, {8, 4}, 0xff102030, 0xff405060));
    HGrTexture a = GrTextureCreateFromFile(path.c_str(), 0);
    // The same path gives a second handle to the same texture object, so the live count stays 1
    // and both handles need closing.
    HGrTexture b = GrTextureCreateFromFile(path.c_str(), 0);
    EXPECT_EQ(GrReadbackLiveCount(GR_READBACK_TEXTURE), 1u);
    EXPECT_EQ(GrReadbackTexturePixel(a, 0, 0), 0xff405060u);
    EXPECT_EQ(GrReadbackTexturePixel(b, 7, 3), 0xff102030u);
    EXPECT_EQ(GrReadbackTextureDims(a).x, 8u);
    HandleClose(a);
    HandleClose(b);
}

TEST_F(GrReadbackTest, CursorKeepsItsTextureAndCapsAreSettable) {
    GrDims dims{32, 32};
    HGrTexture cursor = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, &dims, 0, 0);
    GrPoint hot{3, 4};
    GrDeviceSetCursor(nullptr, cursor, &hot);
    HandleClose(cursor);
    EXPECT_EQ(GrReadbackLiveCount(GR_READBACK_TEXTURE), 1u);   // the device's reference
    EXPECT_EQ(GrReadbackGetCursor().hotSpot.x, 3);
    // A null texture hides the cursor and drops the device's reference, the last one.
    GrDeviceSetCursor(nullptr, nullptr, nullptr);
    EXPECT_EQ(GrReadbackLiveCount(GR_READBACK_TEXTURE), 0u);
    uint32_t caps = 0;
    GrTestSetCaps(GR_CAPS_HW_CURSOR);
    EXPECT_TRUE(GrDeviceEnumAdapter(0, 0, 0, nullptr, &caps, nullptr));
    EXPECT_EQ(caps, GR_CAPS_HW_CURSOR);
}

TEST_F(GrReadbackTest, FontsMeasureWithFixedAdvancesAndBuildTextModels) {
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE | PROP_CREATE_NO_MODULE_STATE);
    PropContextSet(context);
    GrDims cell{8, 16};
    HGrFont font = GrFontCreate(0, &cell);
    struct Case {
        const char16_t* text;
        float width;
        uint32_t fit;
        float used;
    } cases[] = {
        {u"abcd", 100, 4, 28},    // 7 per character at height 14
        {u"abcd", 20, 2, 14},
        {u"\u4e2d\u6587a", 30, 2, 28},   // wide characters take two
        {u"", 10, 0, 0},
    };
    // The fit is the longest prefix within the width: at 20, two characters take 14 and a third
    // would need 21. The two wide characters take 14 each, 28 in all, and the final a would need
    // 35 of 30.
    for (const Case& c : cases) {
        // Start values that no case expects, so a call that leaves an output unwritten fails, even
        // for the empty string.
        uint32_t fit = 99;
        float used = -1;
        GrFontMeasureText(font, c.text, std::char_traits<char16_t>::length(c.text), c.width, 14, 0, &fit, &used);
        EXPECT_EQ(fit, c.fit);
        EXPECT_EQ(used, c.used);
    }
    GrVector3 at{10, 20, 0};
    uint32_t white = 0xffffffff;
    HGrModel text = GrFontBuildModel(font, u"Hi", 2, 14, &at, nullptr, &white, 0);
    EXPECT_EQ(GrReadbackModelText(text), u"Hi");
    // The position is the text's lower left corner: two characters of 7 make the right edge 24,
    // and height 14 makes the top 34.
    EXPECT_EQ(GrReadbackModelRect(text), (GrReadbackRect{10, 20, 24, 34}));
    HandleClose(text);
    HandleClose(font);
    // Unset before it is destroyed, and only after the font and model are closed, so the current
    // context stays valid while they are in use.
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

TEST_F(GrReadbackTest, APictureOfADrawnFrameIsWrittenForPeopleToLookAt) {
    HGrModel quad = Quad(0, 0, 10, 10);
    GrModelSetView(quad);
    GrDeviceRenderModels(nullptr, 1, &quad, 1);
    // Needed before GrReadbackFrames().back(), which has no element until a frame is presented.
    GrDeviceEndFrame(nullptr);
    std::string path = ZvTestTempDir() + "/frame.ppm";
    ASSERT_TRUE(GrReadbackWritePpm(GrReadbackFrames().back(), path.c_str(), 32, 16));
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(file);
    // Zero-filled and longer than the 13 bytes read, so the header ends in a null for the string
    // comparison.
    char header[16] = {};
    ASSERT_EQ(std::fread(header, 1, 13, file), 13u);
    EXPECT_STREQ(header, "P6\n32 16\n255\n");
    std::fseek(file, 0, SEEK_END);
    // The 13 header bytes are followed by three bytes per pixel: 13 + 1536 = 1549.
    EXPECT_EQ(std::ftell(file), long(13 + 32 * 16 * 3));
    std::fclose(file);
    EXPECT_FALSE(GrReadbackWritePpm(GrReadbackFrames().back(), "/nonexistent/folder/frame.ppm", 4, 4));
    HandleClose(quad);
}

}  // namespace
