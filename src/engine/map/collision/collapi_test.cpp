/*
 * Feeds payloads from the test writer to the collision loader and checks the parsed arrays, the
 * refusal of damaged payloads and the pathing output. Layers are held by a smart pointer that
 * destroys them through the module's own call.
 */
#include "engine/map/collision/collapi.h"
#include "engine/map/collision/collwrite_testing.h"

#include "testing/zv_test.h"

#include <memory>

namespace {

// A unique_ptr does not call its deleter for null, so a refused load never reaches the assertion
// in CollisionDestroy.
struct CollisionDeleter {
    void operator()(MapCollision* collision) const { CollisionDestroy(collision); }
};
using CollisionPtr = std::unique_ptr<MapCollision, CollisionDeleter>;

CollisionPtr Parse(const MapBytes& bytes) {
    return CollisionPtr(CollisionLoad(uint32_t(bytes.size()), bytes.data(), 1));
}

TEST(Collision, ShapesParse) {
    // Shapes of 2, 1 and 0 points: the second starts at point 2, and the empty one is still
    // counted.
    CollisionPtr collision = Parse(MapWriteCollision({{{0, 0, 0}, {100, -5, 1}}, {{7, 8, 2}}, {}}));
    ASSERT_TRUE(collision);
    ASSERT_EQ(collision->shapes.Count(), 3u);
    ASSERT_EQ(collision->points.Count(), 3u);
    EXPECT_EQ(collision->shapes[1].index, 1u);
    EXPECT_EQ(collision->shapes[1].firstPoint, 2u);
    EXPECT_EQ(collision->shapes[1].pointCount, 1u);
    EXPECT_EQ(collision->shapes[1].one, 1u);
    EXPECT_EQ(collision->points[1].y, -5.0f);
    EXPECT_EQ(collision->points[1].flags, 1);
    // No shapes at all.
    EXPECT_TRUE(Parse(MapWriteCollision({})));
}

// A loaded client map never reads the data.
TEST(Collision, ClientLoadKeepsAnEmptyLayer) {
    const uint8_t junk[] = {1, 2, 3};
    CollisionPtr collision(CollisionLoad(sizeof(junk), junk, 0));
    ASSERT_TRUE(collision);
    EXPECT_EQ(collision->shapes.Count(), 0u);
}

TEST(Collision, BadPayloadsFail) {
    MapBytes good = MapWriteCollision({{{0, 0, 0}, {1, 1, 0}}, {{2, 2, 0}}});
    ASSERT_TRUE(Parse(good));
    // Cuts after each possible length, from no bytes to one short of the whole.
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(Parse(MapBytes(good.begin(), good.begin() + cut))) << cut;
    MapBytes version = good;
    // Byte 4 is the version, bytes 5 and 6 the shape count, bytes 7 and 8 the point count, low
    // byte first.
    version[4] = 1;
    MapBytes fewPoints = good;   // the declared total is smaller than the shapes hold
    // The first shape uses up both points, so the second fails with 2 + 1 > 2.
    fewPoints[7] = 2;
    MapBytes moreShapes = good;  // more shapes than the payload holds
    // The third shape's count byte would lie past the end.
    moreShapes[5] = 3;
    for (const MapBytes* bytes : {&version, &fewPoints, &moreShapes})
        EXPECT_FALSE(Parse(*bytes));
}

TEST(Collision, PathingClosesPortalsAcrossShapes) {
    // Shape 0 ends on a portal point; shape 1's first point closes it.
    CollisionPtr collision = Parse(MapWriteCollision({{{0, 0, 0}, {10, 0, 1}}, {{20, 0, 0}, {30, 0, 2}, {40, 0, 0}}}));
    ASSERT_TRUE(collision);
    TArray<CollisionPathVertex> vertices;
    TArray<CollisionPortalPoint> portals;
    CollisionGatherPathing(collision.get(), &vertices, &portals);
    struct Want {
        float x;
        uint32_t flags;
        uint16_t portalId;
    };
    // The point at 10 is both a portal start and the end of its shape, so it carries both flags.
    // The point at 20 only closes the portal and gets neither flag nor id.
    const Want want[] = {
        {0, 0, 0}, {10, 0x0C | 0x02, 0x8000}, {20, 0, 0}, {30, 0x14, 0x8001}, {40, 0x02, 0},
    };
    ASSERT_EQ(vertices.Count(), std::size(want));
    for (uint32_t i = 0; i < vertices.Count(); ++i) {
        EXPECT_EQ(vertices[i].x, want[i].x) << i;
        EXPECT_EQ(vertices[i].flags, want[i].flags) << i;
        EXPECT_EQ(vertices[i].portalId, want[i].portalId) << i;
    }
    // Ends come in pairs: 10 with 20 across the shapes, then 30 with 40 within the second.
    const float portalXs[] = {10, 20, 30, 40};
    ASSERT_EQ(portals.Count(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(portals[i].x, portalXs[i]) << i;

    // Nothing for a null layer.
    CollisionGatherPathing(nullptr, &vertices, &portals);
    EXPECT_EQ(vertices.Count(), 5u);
}

}  // namespace
