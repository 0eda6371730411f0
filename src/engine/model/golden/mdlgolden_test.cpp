// What a player sees of post-processing, drawn by the Direct3D 9 back end
// on the graphics stand-in's OpenGL renderer (headless) and compared with
// golden images with a tolerance (testdata/, remade with
// ZV_GL_GOLDEN_UPDATE=1). Skipped with the reason where no OpenGL context
// can be made.
#include "base/rtl/mem/array.h"
#include "engine/gr/textures/grtexture.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/model/golden/mdlgolden_fixture.h"
#include "engine/model/post/mdlpostpass.h"
#include "engine/model/model.h"

#include <vector>

namespace {

constexpr uint32_t MATERIAL_LIT = 0x1000000;
constexpr uint32_t LAYER_TIMES_VERTEX_COLOR = 0x22;

class MdlGoldenTest : public MdlGoldenSceneTest {
protected:
    void TearDown() override {
        if (m_gr)
            PostProcShutdown();
        MdlGoldenSceneTest::TearDown();
    }

    // A lit box of one colour under a camera at eye looking at the origin.
    HGrModel Box(GrVector3 min, GrVector3 max, uint32_t argb, HGrLightZone zone) {
        HGrTexture texture = Solid(argb);
        const uint32_t op = 0, flags = LAYER_TIMES_VERTEX_COLOR;
        HGrMaterial material =
            Keep(GrMaterialCreateLayered(1, &texture, &op, &flags, nullptr, nullptr, MATERIAL_LIT, 2));
        HGrGeoset geoset = Keep(GrGeosetCreateBox(&min, &max));
        HGrModel model = Keep(GrModelCreate(1, &geoset, &material, nullptr, nullptr));
        GrModelSetTransform(model, 0);
        GrModelSetView(model);
        GrModelListSetLightZone(1, &model, zone);
        return model;
    }
    void Camera(GrVector3 eye) {
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 100, float(m_width) / float(m_height),
                               GR_PERSPECTIVE_HORIZONTAL);
        const GrVector3 up{0, 1, 0}, target{0, 0, 0};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    }
    // A bright box over a dark floor, lit from above.
    std::vector<HGrModel> Scene() {
        Camera({0, 3, -7});
        HGrLightZone zone = Keep(GrLightZoneCreate(1));
        const uint32_t white = 0x00FFFFFF, dim = 0x00404040;
        HGrLight sun = Keep(GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, &white, 1));
        const GrVector3 down{0.3f, -0.9f, 0.3f};
        GrLightSetDirection(sun, &down, 0);
        GrLightSetAmbient(sun, &dim, 1);
        return {Box({-1, -1, -1}, {1, 1, 1}, 0xFFF0E0C0, zone), Box({-4, -1.4f, -3}, {4, -1, 4}, 0xFF304050, zone)};
    }
    GlImage Frame(const std::vector<HGrModel>& scene) {
        TArray<HGrModel> models;
        for (HGrModel model : scene)
            models.Add(model);
        PostProcRender(&models, nullptr, 1, 0xFF101820);
        std::vector<uint32_t> argb;
        Capture(m_gr, m_width, m_height, &argb);
        GrDeviceEndFrame(m_gr);
        return ImageOf(argb, m_width, m_height);
    }

};

uint32_t Luma(uint32_t rgb) { return ((rgb >> 16 & 0xFF) * 2 + (rgb >> 8 & 0xFF) * 5 + (rgb & 0xFF)) / 8; }

TEST_F(MdlGoldenTest, ABoxWithABloomHalfFadedIn) {
    std::vector<HGrModel> scene = Scene();
    const GlImage plain = Frame(scene);
    PostProcInit();
    ASSERT_TRUE(PostProcPrepareTargets()) << "the back end draws into render targets";
    PostProcSetBlur(1);
    PostProcFadeIn(0.5f);
    for (int frame = 0; frame < 40; ++frame)
        PostProcUpdate(1 / 60.0f);
    ASSERT_GT(IPostProcGetWeight(), 0.3f);
    ASSERT_LT(IPostProcGetWeight(), 0.97f);
    const GlImage image = Frame(scene);
    GlExpectGolden("mdl_post_bloom_fade", image);
    // The bloom brightens the dark background just above the box and keeps the
    // box itself at least as bright.
    EXPECT_GT(Luma(image.At(64, 25)), Luma(plain.At(64, 25)) + 8);
    EXPECT_GE(Luma(image.At(64, 40)) + 2, Luma(plain.At(64, 40)));
}

}  // namespace
