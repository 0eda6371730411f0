/*
 * Writes a mission payload, loads it back and checks the values, then the lengths at which a
 * shortened payload still loads, and last the default mission through the current map's accessors.
 * The first two tests share SampleMission, whose lists hold two, one and one start points; the
 * byte offsets of the second test follow from those counts.
 */
#include "engine/map/mapmission.h"
#include "engine/map/testing/mapwrite_testing.h"

#include "testing/zv_test.h"

namespace {

MapWriteMission SampleMission() {
    MapWriteMission mission;
    mission.eye = {1, 2, -3};
    mission.target = {4, 5, 6};
    // The third number is a signed byte for the angle: -127 loads as -pi, 127 as pi and 0 as 0.
    mission.points[0] = {{10, -20, -127, 7}, {30, 40, 127, 8}};
    mission.points[1] = {{-1, -2, 0, 9}};
    mission.words = {{0x11, 0x22}};
    return mission;
}

TEST(MapMission, LoadsCameraAndStartPoints) {
    MapMission mission;
    MapMissionCreate(&mission);
    MapBytes bytes = MapWriteMissionPayload(SampleMission());
    ASSERT_TRUE(MapMissionLoad(&mission, uint32_t(bytes.size()), bytes.data()));
    EXPECT_EQ(mission.cameraEye.z, -3.0f);
    EXPECT_EQ(mission.cameraTarget.x, 4.0f);
    ASSERT_EQ(mission.startPoints[0].Count(), 2u);
    EXPECT_EQ(mission.startPoints[0][0].x, 10.0f);
    EXPECT_EQ(mission.startPoints[0][0].y, -20.0f);
    EXPECT_EQ(mission.startPoints[0][0].angle, -3.1415927f);
    EXPECT_EQ(mission.startPoints[0][1].angle, 3.1415927f);
    EXPECT_EQ(mission.startPoints[0][1].value, 8u);
    ASSERT_EQ(mission.startPoints[1].Count(), 1u);
    EXPECT_EQ(mission.startPoints[1][0].angle, 0.0f);
    ASSERT_EQ(mission.startPoints[2].Count(), 1u);
    // A type 2 point is two raw 32-bit words that land in x and y bit for bit, so bits are
    // compared, not float values.
    EXPECT_EQ(std::bit_cast<uint32_t>(mission.startPoints[2][0].x), 0x11u);
    EXPECT_EQ(std::bit_cast<uint32_t>(mission.startPoints[2][0].y), 0x22u);
    EXPECT_EQ(mission.startPoints[2][0].angle, 0.0f);
}

// Where a payload ends decides: after the camera or a whole list it loads
// with the rest empty; inside the header, the camera or a list's points it
// fails.
TEST(MapMission, WherePayloadsEnd) {
    MapBytes whole = MapWriteMissionPayload(SampleMission());
    // The parts end at 29, 57, 72 and 82 bytes: each list is a two-byte count and then its points.
    const size_t camera = 5 + 24;
    const size_t list0 = camera + 2 + 2 * 13;
    const size_t list1 = list0 + 2 + 13;
    ASSERT_EQ(whole.size(), list1 + 2 + 8);
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        // One byte past a whole part is only half a count, which loads as if the payload ended
        // there.
        bool loads = cut == camera || cut == camera + 1 || cut == list0 || cut == list0 + 1 || cut == list1 ||
                     cut == list1 + 1 || cut == whole.size();
        MapMission mission;
        MapMissionCreate(&mission);
        EXPECT_EQ(MapMissionLoad(&mission, uint32_t(cut), whole.data()), loads) << cut;
        if (loads && cut <= camera + 1) {
            for (const TArray<MapStartPoint>& list : mission.startPoints)
                EXPECT_EQ(list.Count(), 0u) << cut;
        }
    }
    MapWriteMission cameraOnly = SampleMission();
    cameraOnly.writeLists = false;
    MapBytes bytes = MapWriteMissionPayload(cameraOnly);
    MapMission mission;
    EXPECT_TRUE(MapMissionLoad(&mission, uint32_t(bytes.size()), bytes.data()));
    MapBytes version = whole;
    // Byte 4 is the version: 9 in place of 10 fails an otherwise whole payload.
    version[4] = 9;
    EXPECT_FALSE(MapMissionLoad(&mission, uint32_t(version.size()), version.data()));
}

TEST(MapMission, DefaultAndAccessors) {
    MapRecord map;
    MapMissionCreate(&map.mission);
    MapSetCurrent(&map);
    for (uint32_t type = 0; type < MAP_MISSION_START_TYPES; ++type) {
        EXPECT_EQ(MapGetStartPointCount(type), 1u);
        const MapStartPoint* point = MapGetStartPoint(type, 0);
        ASSERT_TRUE(point);
        EXPECT_EQ(point->x, 0.0f);
        EXPECT_EQ(MapGetStartPoint(type, 1), nullptr);
    }
    CVector3 eye, target;
    MapGetMissionCamera(&eye, &target);
    EXPECT_EQ(eye.z, -7000.0f);
    EXPECT_EQ(target.y, 1.0f);
    EXPECT_ASSERT(MapGetStartPointCount(3), "type < MAP_MISSION_START_TYPES");
    // The record is local to this test, so it must not stay current.
    MapSetCurrent(nullptr);
}

}  // namespace
