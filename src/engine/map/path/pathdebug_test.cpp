#include "engine/gr/gr.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/record/grrecord.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/map/path/path_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace {

// A ground that rises to the east, so that each wall end shows it asked.
float DebugAltitude(const PathPoint& point, float radius) {
    EXPECT_EQ(radius, 10.0f);
    return -point.x / 10;
}

class PathDebugView : public ::testing::Test {
protected:
    void SetUp() override {
        GrTestReset();
        ImgRegisterAll();
        m_device = GrTestDeviceCreate();
        ASSERT_TRUE(m_device);
    }
    void TearDown() override {
        HandleClose(m_device);
        EXPECT_EQ(GrTestLiveObjects(), 0u) << GrTestDescribeLive();
        GrTestReset();
    }
    HGrDevice m_device = nullptr;
};

// 96-unit cells, 5 x 5, with a hole of 3 x 3 in the middle, and one
// obstacle circle.
PathGridWorld DebugRing() {
    PathGridMap map;
    for (uint32_t i = 0; i <= 5; ++i) {
        map.xs.push_back(96.0f * float(i));
        map.ys.push_back(96.0f * float(i));
    }
    map.walkable.assign(25, 1);
    for (uint32_t row = 1; row <= 3; ++row)
        for (uint32_t col = 1; col <= 3; ++col)
            map.walkable[row * 5 + col] = 0;
    PathGridWorld world = PathGridWorldOf(map);
    world.obstacles = {{48, 48, 20}};
    return world;
}

using DebugSegment = std::pair<std::pair<float, float>, std::pair<float, float>>;

TEST_F(PathDebugView, TheWallModelHasAQuadForEveryWallAndACylinderForEveryObstacle) {
    PathLoaded loaded(DebugRing());
    ASSERT_NE(loaded.path, nullptr);
    TArray<HGrModel> models;
    EXPECT_EQ(PathDebugGetModel(loaded.path, &models), nullptr);
    EXPECT_EQ(models.Count(), 0u);
    PathDebugToggle(loaded.path, 0xFF00FF00, DebugAltitude);
    const HGrModel model = PathDebugGetModel(loaded.path, &models);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(models.Count(), 1u);

    uint32_t submodels = 0;
    const std::vector<GrVector3> positions = GrTestModelPositions(model, &submodels);
    EXPECT_EQ(submodels, 2u) << "one set of wall quads, one cylinder";
    // The walls as quads: the outer square and the hole's four sides, each
    // cut where the trapezoids meet.
    const uint32_t quads = 20;
    ASSERT_GE(positions.size(), quads * 4);
    std::set<DebugSegment> walls;
    for (uint32_t q = 0; q < quads; ++q) {
        const GrVector3* v = &positions[q * 4];
        EXPECT_EQ(v[0].x, v[1].x);
        EXPECT_EQ(v[0].z, -v[0].x / 10 + 100) << "below the ground";
        EXPECT_EQ(v[1].z, -v[0].x / 10 - 100) << "above the ground";
        EXPECT_EQ(v[2].z, -v[2].x / 10 - 100);
        EXPECT_EQ(v[3].z, -v[2].x / 10 + 100);
        walls.insert({{v[0].x, v[0].y}, {v[2].x, v[2].y}});
    }
    const std::set<DebugSegment> want = {
        // row 0: its sides, the floor, and the hole's bottom
        {{0, 0}, {0, 96}}, {{480, 96}, {480, 0}}, {{480, 0}, {0, 0}}, {{96, 96}, {384, 96}},
        // rows 1 to 3: the outer sides and the hole's sides
        {{0, 96}, {0, 192}}, {{96, 192}, {96, 96}}, {{384, 96}, {384, 192}}, {{480, 192}, {480, 96}},
        {{0, 192}, {0, 288}}, {{96, 288}, {96, 192}}, {{384, 192}, {384, 288}}, {{480, 288}, {480, 192}},
        {{0, 288}, {0, 384}}, {{96, 384}, {96, 288}}, {{384, 288}, {384, 384}}, {{480, 384}, {480, 288}},
        // the hole's top, and row 4's sides and top
        {{96, 384}, {384, 384}}, {{0, 384}, {0, 480}}, {{480, 480}, {480, 384}}, {{0, 480}, {480, 480}},
    };
    EXPECT_EQ(walls, want);
    // The cylinder stands on the ground at the circle's centre.
    const std::vector<GrVector3> cylinder(positions.begin() + quads * 4, positions.end());
    ASSERT_FALSE(cylinder.empty());
    for (const GrVector3& v : cylinder) {
        const float d = std::hypot(v.x - 48, v.y - 48);
        EXPECT_TRUE(d == 0 || std::fabs(d - 20) < 0.01f) << d;
        EXPECT_TRUE(v.z == -4.8f || v.z == -104.8f) << v.z;
    }

    // It draws through the front end.
    // A camera high above the ring, looking down (z points down).
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 5000, 1, GR_PERSPECTIVE_HORIZONTAL);
    const GrVector3 eye{240, 240, -1000}, target{240, 240, 0}, up{0, 1, 0};
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    GrModelListSetView(1, &model);
    GrRecordClearLog();
    GrDeviceRenderModels(m_device, 1, &model, 0);
    GrDeviceEndFrame(m_device);
    GrDeviceFlush(m_device);
    const std::vector<GrTestDrawnFrame> frames = GrTestDrawnFrames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().items.size(), 2u) << GrRecordLog();

    PathDebugToggle(loaded.path, 0xFF00FF00, DebugAltitude);
    EXPECT_EQ(PathDebugGetModel(loaded.path, &models), nullptr);
    EXPECT_EQ(GrTestLiveCount(GR_TEST_MODEL), 0u);
    // Shown again, it goes with the path.
    PathDebugToggle(loaded.path, 0xFFFF0000, DebugAltitude);
    EXPECT_EQ(GrTestLiveCount(GR_TEST_MODEL), 1u);
}

TEST_F(PathDebugView, APathWithoutMapsShowsNothing) {
    const uint32_t guid[4] = {};
    PathState* path = PathCreate(guid, 0, nullptr);
    PathDebugToggle(path, 0xFFFFFFFF, DebugAltitude);
    TArray<HGrModel> models;
    EXPECT_EQ(PathDebugGetModel(path, &models), nullptr);
    uint32_t dims[2];
    TArray<uint8_t> mask;
    PathBuildTileMap(path, {0, 0, 960, 480}, dims, &mask);
    EXPECT_EQ(dims[0], 10u);
    EXPECT_EQ(dims[1], 5u);
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 1), 50);
    PathDestroy(path);
}

std::string DebugMaskText(const uint32_t dims[2], const TArray<uint8_t>& mask) {
    std::string text;
    for (uint32_t row = 0; row < dims[1]; ++row) {
        for (uint32_t col = 0; col < dims[0]; ++col)
            text += mask[row * dims[0] + col] ? '#' : '.';
        text += '\n';
    }
    return text;
}

TEST(PathTileMap, TheMaskMarksTheTilesTheGroundTouches) {
    PathLoaded loaded(DebugRing());
    ASSERT_NE(loaded.path, nullptr);
    uint32_t dims[2];
    TArray<uint8_t> mask;
    PathBuildTileMap(loaded.path, loaded.world.rect, dims, &mask);
    // Each row clears from the tile of its left end one more tile than its
    // width holds: the hole's left column counts as touched.
    EXPECT_EQ(DebugMaskText(dims, mask), ".....\n"
                                         "..##.\n"
                                         "..##.\n"
                                         "..##.\n"
                                         ".....\n");
}

TEST(PathTileMap, RectanglesRoundAndTrapezoidsBeyondTheMapAreCut) {
    PathLoaded loaded(DebugRing());
    ASSERT_NE(loaded.path, nullptr);
    uint32_t dims[2];
    TArray<uint8_t> mask;
    // 3.6 x 2.4 tiles round to 4 x 2; the path maps reach past it on
    // every side but the left and bottom.
    PathBuildTileMap(loaded.path, {0, 0, 345.6f, 230.4f}, dims, &mask);
    EXPECT_EQ(dims[0], 4u);
    EXPECT_EQ(dims[1], 2u);
    EXPECT_EQ(DebugMaskText(dims, mask), "..##\n"
                                         "....\n");
    // A map rectangle around the ring: 6 tiles for each full row, 2 for
    // each side of the hole.
    PathBuildTileMap(loaded.path, {-960, -960, 1440, 1440}, dims, &mask);
    EXPECT_EQ(dims[0], 25u);
    EXPECT_EQ(dims[1], 25u);
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 0), 6 + 3 * 2 + 3 * 2 + 6);
}

}  // namespace
