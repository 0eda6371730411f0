#include "engine/gr/record/grrecord_testing.h"
#include "engine/map/mapdata_internal.h"
#include "engine/map/maplight.h"
#include "engine/map/testing/mapwrite_testing.h"

#include "testing/zv_test.h"

namespace {

TEST(MapLight, IntensityCodes) {
    EXPECT_EQ(LightIntensity(128), 0.0f);
    EXPECT_EQ(LightIntensity(255), 29.765625f);
    EXPECT_EQ(LightIntensity(0), -30.0f);
}

TEST(MapLight, LightsLiveFromLoadToDestroy) {
    MapLight* light = LightCreate();
    MapBytes bytes = MapWriteLightPayload({{100, -200, -300, 50, 900, 255, 128, 0, 255}, {0, 0, 0, 0, 10, 1, 2, 3, 128}});
    uint32_t before = GrTestLiveCount(GR_TEST_LIGHT);
    ASSERT_TRUE(LightLoad(light, uint32_t(bytes.size()), bytes.data()));
    EXPECT_EQ(GrTestLiveCount(GR_TEST_LIGHT), before + 2);
    ASSERT_EQ(light->records.Count(), 2u);
    EXPECT_EQ(light->records[0].position.z, -300.0f);
    EXPECT_EQ(light->records[0].nearRange, 50.0f);
    EXPECT_EQ(light->records[0].farRange, 900.0f);
    EXPECT_EQ(light->records[0].intensity, 29.765625f);
    GrTestLightInfo info = GrTestLight(light->lights[0]);
    EXPECT_EQ(info.type, GR_LIGHT_OMNI);
    EXPECT_EQ(info.vector.x, 100.0f);
    EXPECT_EQ(info.vector.y, -200.0f);
    // Blue, green, red: the colour bytes scaled by intensity / 255.
    EXPECT_FLOAT_EQ(info.diffuse[2], 255.0f * 29.765625f / 255.0f);
    EXPECT_FLOAT_EQ(info.diffuse[1], 128.0f * 29.765625f / 255.0f);
    EXPECT_EQ(info.diffuse[0], 0.0f);
    LightDestroy(light);
    EXPECT_EQ(GrTestLiveCount(GR_TEST_LIGHT), before);
    LightDestroy(nullptr);
}

TEST(MapLight, BadPayloadsAddNoLight) {
    MapBytes good = MapWriteLightPayload({{1, 2, 3, 4, 5, 6, 7, 8, 9}});
    uint32_t before = GrTestLiveCount(GR_TEST_LIGHT);
    for (size_t cut = 0; cut < good.size(); ++cut) {
        MapLight* light = LightCreate();
        EXPECT_FALSE(LightLoad(light, uint32_t(cut), good.data())) << cut;
        EXPECT_EQ(light->lights.Count(), 0u);
        LightDestroy(light);
    }
    MapBytes none = MapWriteLightPayload({});
    MapLight* light = LightCreate();
    EXPECT_TRUE(LightLoad(light, uint32_t(none.size()), none.data()));
    LightDestroy(light);
    EXPECT_EQ(GrTestLiveCount(GR_TEST_LIGHT), before);
}

// A map's lights are made by its load and closed by its destroy.
TEST(MapLight, MapLoadAndDestroy) {
    MapBytes bytes = MapWriteLightPayload({{1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9}});
    uint32_t before = GrTestLiveCount(GR_TEST_LIGHT);
    MapRecord map;
    ASSERT_TRUE(MapChunkLightLoad(MAP_STAGE_BLOATED, u"x", MAP_TYPE_CLIENT, 0, uint32_t(bytes.size()), bytes.data(),
                                  nullptr, nullptr, &map));
    ASSERT_TRUE(map.light);
    EXPECT_EQ(GrTestLiveCount(GR_TEST_LIGHT), before + 2);
    MapChunkLightDestroy(MAP_STAGE_BLOATED, &map);
    EXPECT_EQ(map.light, nullptr);
    EXPECT_EQ(GrTestLiveCount(GR_TEST_LIGHT), before);

    // A payload that fails leaves no layer and no light behind.
    bytes.pop_back();
    EXPECT_FALSE(MapChunkLightLoad(MAP_STAGE_BLOATED, u"x", MAP_TYPE_CLIENT, 0, uint32_t(bytes.size()), bytes.data(),
                                   nullptr, nullptr, &map));
    EXPECT_EQ(map.light, nullptr);
    EXPECT_EQ(GrTestLiveCount(GR_TEST_LIGHT), before);
}

}  // namespace
