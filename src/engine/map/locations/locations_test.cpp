/*
 * Checks the load and the bloat on payloads made by the test writers. Well-formed payloads are
 * compared by their counts and chosen fields; the others are cut short, lack the end record or
 * have one byte changed, and must be refused. The bloat's output is fed back into the load, so the
 * two are also tested as a pair.
 */
#include "engine/map/locations/locations.h"
#include "engine/map/services/mapchunkid.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/locations/locwrite_testing.h"

#include "testing/zv_test.h"

#include <memory>

namespace {

// LocationsDestroy asserts on null, but unique_ptr does not call its deleter for a null pointer,
// so a refused load can be held and tested like any other.
struct LocationsDeleter {
    void operator()(MapLocations* locations) const { LocationsDestroy(locations); }
};
using LocationsPtr = std::unique_ptr<MapLocations, LocationsDeleter>;

LocationsPtr Load(const MapBytes& bytes) {
    return LocationsPtr(LocationsLoad(uint32_t(bytes.size()), bytes.data()));
}

TEST(Locations, BloatedListsLoad) {
    // The second list is empty: a record with a count of 0 must load too.
    const std::vector<MapWriteLocationBloated> lists[2] = {{{1, 2, 3, 4}, {-5, 6, 7, 8}}, {}};
    LocationsPtr locations = Load(MapWriteLocationsBloated(lists));
    ASSERT_TRUE(locations);
    ASSERT_EQ(locations->lists[0].Count(), 2u);
    EXPECT_EQ(locations->lists[0].Capacity(), 2u);   // cut to the count
    EXPECT_EQ(locations->lists[0][1].x, -5.0f);
    EXPECT_EQ(locations->lists[0][1].angle, 8.0f);
    EXPECT_EQ(locations->lists[1].Count(), 0u);
}

// Stripped points become Bloated ones, which then load.
TEST(Locations, BloatTurnsStrippedPointsIntoBloatedOnes) {
    // The second list holds the largest and the smallest angle and value their fields can carry.
    const std::vector<MapWriteLocation> lists[2] = {{{10.5f, -20, 64, 1000}}, {{0, 0, 255, 65535}, {1, 1, 0, 0}}};
    MapBytes stripped = MapWriteLocationsStripped(lists);
    TArray<uint8_t> bloated;
    ASSERT_TRUE(LocationsBloat(uint32_t(stripped.size()), stripped.data(), &bloated));
    LocationsPtr locations = Load(MapBytes(bloated.Ptr(), bloated.Term()));
    ASSERT_TRUE(locations);
    ASSERT_EQ(locations->lists[0].Count(), 1u);
    ASSERT_EQ(locations->lists[1].Count(), 2u);
    const MapLocationPoint& p = locations->lists[0][0];
    EXPECT_EQ(p.x, 10.5f);
    EXPECT_EQ(p.y, -20.0f);
    // Exact equality holds because the expected product uses the same float factor as the bloat.
    EXPECT_EQ(p.value, 1000.0f * 0.9999847f);
    EXPECT_EQ(p.angle, 64.0f * 0.024543693f);   // a quarter turn
    EXPECT_NEAR(p.angle, 1.5707964f, 1e-6f);
    EXPECT_EQ(locations->lists[1][0].value, 65535.0f * 0.9999847f);
    EXPECT_EQ(locations->lists[1][0].angle, 255.0f * 0.024543693f);
}

// Every cut of a Stripped payload fails the bloat; every cut of a Bloated
// one fails the load (the end record is the last byte).
TEST(Locations, CutPayloadsFail) {
    const std::vector<MapWriteLocation> lists[2] = {{{1, 2, 3, 4}}, {{5, 6, 7, 8}}};
    MapBytes stripped = MapWriteLocationsStripped(lists);
    // Only the byte count shrinks while the buffer stays whole, so the bloat has to stop by
    // dataBytes alone.
    for (size_t cut = 0; cut < stripped.size(); ++cut) {
        TArray<uint8_t> out;
        EXPECT_FALSE(LocationsBloat(uint32_t(cut), stripped.data(), &out)) << cut;
    }
    TArray<uint8_t> bloated;
    ASSERT_TRUE(LocationsBloat(uint32_t(stripped.size()), stripped.data(), &bloated));
    MapBytes whole(bloated.Ptr(), bloated.Term());
    // Here the bytes themselves are copied up to the cut, beginning with an empty payload at cut
    // 0.
    for (size_t cut = 0; cut < whole.size(); ++cut)
        EXPECT_FALSE(Load(MapBytes(whole.begin(), whole.begin() + cut))) << cut;
}

TEST(Locations, BadPayloads) {
    const std::vector<MapWriteLocationBloated> lists[2] = {{{1, 2, 3, 4}}, {}};
    MapBytes good = MapWriteLocationsBloated(lists);

    // Both lists are complete, so only the missing end record can fail this load.
    MapBytes noEnd = MapWriteLocationsBloated(lists, false);
    MapBytes badSignature = good;
    badSignature[0] ^= 1;
    MapBytes badZero = good;
    badZero[4] = 1;
    // A list whose count claims more points than its record holds.
    MapBytes longCount = good;
    // The count follows 8 header bytes, a one-byte tag and a 4-byte length. The record's length
    // stays at 18, while 2 points would need 2 + 32 = 34.
    longCount[8 + 5] = 2;
    // A tag other than 0, 1 and 255.
    MapBytes otherTag = good;
    otherTag[8] = 2;
    const MapBytes* bad[] = {&noEnd, &badSignature, &badZero, &longCount, &otherTag};
    // The unchanged payload must load, which ties each failure below to its one change.
    EXPECT_TRUE(Load(good));
    for (const MapBytes* bytes : bad)
        EXPECT_FALSE(Load(*bytes)) << (bytes - bad[0]);

    // Stripped: a count that runs past the payload, an unknown tag.
    const std::vector<MapWriteLocation> stripped[2] = {{{1, 2, 3, 4}}, {}};
    MapBytes longStripped = MapWriteLocationsStripped(stripped);
    // No length precedes a Stripped count, so it starts right after the tag. With 0xFF in it the
    // count is at least 255, or 2805 bytes of points, far more than this payload holds.
    longStripped[8 + 1] = 0xFF;
    MapBytes tagStripped = MapWriteLocationsStripped(stripped);
    tagStripped[8] = 9;
    for (const MapBytes* bytes : {&longStripped, &tagStripped}) {
        TArray<uint8_t> out;
        EXPECT_FALSE(LocationsBloat(uint32_t(bytes->size()), bytes->data(), &out));
    }
}

}  // namespace
