// What a player sees of projectiles, streaks and footprints: an arrow
// halfway along its arc over the field with the streak it draws behind
// it, and a line of footprints laid on the ground behind a walker, drawn
// into the Direct3D 9 back end on the graphics stand-in's OpenGL renderer
// (headless) and compared with golden pictures with a tolerance
// (testdata/, remade with ZV_GL_GOLDEN_UPDATE=1). Skipped with the reason
// where no OpenGL context can be made.
#include "core/endian/endian.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/golden/avgolden_fixture.h"
#include "engine/agentview/footprint/avfootprint.h"
#include "engine/agentview/projectile/avproj.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/map/map.h"
#include "engine/map/record/maprecord.h"
#include "engine/map/testing/mapfield_testing.h"
#include "engine/model/writer/mdlbuild_testing.h"

#include <bit>
#include <cmath>
#include <fstream>
#include <vector>

namespace {

constexpr uint32_t GROUND = 0xFF8A7A58;
// The field lies at this z (up is -z).
constexpr float FIELD_Z = -100.0f;

// The agent views' golden scene, with the projectiles, streaks and
// footprints stopped after each test.
class AvFxGoldenTest : public AvGoldenSceneTest {
protected:
    void SetUp() override {
        AvGoldenSceneTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        MapGetRect(&m_rect);
        std::srand(127);
    }
    void TearDown() override {
        if (m_context) {
            ProjsShutdown();
            StreaksShutdown();
            AvFootprintShutdown();
        }
        AvGoldenSceneTest::TearDown();
    }

    // A slab of ground whose top lies on the field.
    HGrModel Ground(float cx, float cy) {
        HGrTexture texture = Solid(GROUND);
        const uint32_t op = 0, flags = 0;
        HGrMaterial material = Keep(GrMaterialCreateLayered(1, &texture, &op, &flags, nullptr, nullptr, 0, 2));
        const GrVector3 min{cx - 800, cy - 800, FIELD_Z}, max{cx + 800, cy + 800, FIELD_Z + 8};
        HGrGeoset geoset = Keep(GrGeosetCreateBox(&min, &max));
        HGrModel model = Keep(GrModelCreate(1, &geoset, &material, nullptr, nullptr));
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        return model;
    }

    GlImage Frame(GrVector3 eye, GrVector3 target, const std::vector<HGrModel>& extra, float dt) {
        const GrVector3 ahead{target.x - eye.x, target.y - eye.y, target.z - eye.z}, up{0, 0, -1};
        ModelViewSet(&eye, &ahead);
        AvSetCamera(eye, target);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.1f, 4000, float(m_width) / float(m_height),
                               GR_PERSPECTIVE_HORIZONTAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        TArray<HGrModel> list;
        for (HGrModel model : extra)
            list.Add(HandleDuplicate(model));
        AvFootprintsDraw(&list);
        ProjsUpdate(dt, &list);
        StreaksUpdate(dt, &list);
        GrModelListSetView(list.Count(), list.Ptr());
        GrDeviceClear(m_gr, 3, &avgolden::SKY);
        GrDeviceRenderModels(m_gr, list.Count(), list.Ptr(), 0);
        std::vector<uint32_t> argb;
        Capture(m_gr, m_width, m_height, &argb);
        GrDeviceEndFrame(m_gr);
        for (uint32_t i = 0; i < list.Count(); ++i)
            HandleClose(list[i]);
        list.Free();
        return ImageOf(argb, m_width, m_height);
    }

    CRect m_rect{};
};

TEST_F(AvFxGoldenTest, AnArrowInFlightWithItsStreak) {
    // The arrow: the character figure, white, with the two streak points.
    const std::string dir = m_archive.Dir();
    std::vector<uint8_t> tga(18, 0);
    tga[2] = 2;
    tga[12] = 4;
    tga[14] = 4;
    tga[16] = 32;
    tga[17] = 8 | 0x20;
    for (int i = 0; i < 16; ++i)
        tga.insert(tga.end(), {0xF0, 0xF0, 0xF0, 0xFF});
    std::ofstream(dir + "/arrow.tga", std::ios::binary)
        .write(reinterpret_cast<const char*>(tga.data()), std::streamsize(tga.size()));
    CModelFile file;
    MdlBuildCharacter(&file, MdlProgramPath("arrow.tga"), {PROJ_FLIGHT_SEQUENCE},
                      {STREAK_ACTION_POINT_KEY, STREAK_ACTION_POINT_KEY});
    // The streak's two points apart: the second one up the figure.
    EndianStore32(file.skel.actionPoints.data() + MDL_ACTION_POINT_BYTES + 12, std::bit_cast<uint32_t>(-60.0f));
    std::vector<uint8_t> bytes;
    MdlWriteFile(file, CMdlFileExtras(), &bytes);
    const std::u16string path = m_archive.PutLoose("arrow.mdl", bytes);
    const float cx = m_rect.x0 + 1500, cy = m_rect.y0 + 1500;
    const float start[3] = {cx - 400, cy, FIELD_Z - 60}, end[3] = {cx + 400, cy, FIELD_Z - 24};
    AvProjectile* arrow = ProjLaunch(path.c_str(), start, end, 0.8f, 0);
    ASSERT_TRUE(arrow);
    ProjSetStreak(arrow, 3);
    const std::vector<HGrModel> ground = {Ground(cx, cy)};
    const GrVector3 eye{cx, cy - 900, FIELD_Z - 300}, target{cx, cy, FIELD_Z - 120};
    // The first update starts the streak; then 0.35 s of flight.
    GrTexturePollFiles();
    Frame(eye, target, ground, 0);
    GlImage image;
    for (int frame = 0; frame < 7; ++frame) {
        GrTexturePollFiles();
        image = Frame(eye, target, ground, 0.05f);
    }
    EXPECT_EQ(ProjsActive(), 1u);
    EXPECT_EQ(StreaksLive(), 1u);
    GlExpectGolden("av_arrow_with_streak", image);
}

TEST_F(AvFxGoldenTest, FootprintsBehindAWalker) {
    AvFootprintInit();
    const float cx = m_rect.x0 + 1500, cy = m_rect.y0 + 1500;
    // A walk along +x leaves left and right prints 40 units apart.
    for (int step = 0; step < 12; ++step) {
        const float x = cx - 280 + float(step) * 40, y = cy + (step % 2 ? 8.0f : -8.0f);
        const MapPoint point{x, y, 0};
        const float pos[3] = {x, y, FIELD_Z}, dir[2] = {1, 0};
        AvFootprintAdd(&point, pos, dir, 2.0f, step % 2 ? 3 : 2);
    }
    const std::vector<HGrModel> ground = {Ground(cx, cy)};
    const GrVector3 eye{cx, cy - 260, FIELD_Z - 320}, target{cx, cy, FIELD_Z};
    const GlImage image = Frame(eye, target, ground, 0);
    GlExpectGolden("av_footprints_behind_walker", image);
}

}  // namespace
