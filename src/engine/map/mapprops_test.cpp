// The Props chunk through the map's conversion and load, and the facade's
// calls on it: the frame's models, gadgets by prop id, segments and the
// view-mode cycle.
#include "base/rtl/shared/handle.h"
#include "engine/gr/device/grdevice.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/mapprops.h"
#include "engine/map/path/path.h"
#include "engine/map/path/pathwrite_testing.h"
#include "engine/map/props/prmodel_testing.h"
#include "engine/map/props/prwrite_testing.h"
#include "engine/map/testing/mapwrite_testing.h"
#include "testing/zv_test.h"

#include <cmath>

namespace {

const uint32_t s_propsGuid[4] = {11, 12, 13, 14};

// Shared fixture: SetUp gives each test a fresh device, reset map state and one registered model,
// ModelName(0). A test then goes through Convert and LoadBloated to get a current map, and calls
// Frame to have its prop models built. TearDown undoes this in reverse, so a test closes only the
// handles it made itself.
class MapProps : public ::testing::Test {
protected:
    void SetUp() override {
        ImgRegisterAll();
        GrTestReset();
        m_device = GrTestDeviceCreate();
        MapResetProcessState();
        PropsTestModelsBegin();
        PropsTestModel house;
        house.radius = 200;
        house.bound1 = 300;
        PropsTestAddShape(&house, 0, 180);
        PropsTestSetModel(ModelName(0), house);
    }
    void TearDown() override {
        // Tests that only convert leave m_map null. The current map is cleared first, so the
        // process never points at a destroyed map.
        if (m_map) {
            MapSetCurrent(nullptr);
            MapDestroy(m_map);
        }
        // Counted after MapDestroy, because the map holds the models its frames built, and before
        // the test models are shut down.
        EXPECT_EQ(PropsTestLiveModels(), 0u);
        PropsTestModelsEnd();
        MapResetProcessState();
        GrDeviceFlush(m_device);
        HandleClose(m_device);
        GrTestReset();
    }
    // Model names start at 0x6100, apart from the map's own name 0x6000. A k with no
    // PropsTestSetModel call names a model that does not exist, which is how a test makes one
    // unavailable.
    static std::u16string ModelName(uint32_t k) { return MapArchiveName(0x6100 + k); }

    // A 2 x 2-chunk map (x and y from -3072 to 3072) with two houses, the
    // second with prop id 40, converted from Stripped and loaded.
    bool Convert(std::vector<std::u16string> names, TArray<uint8_t>* bloated) {
        PropsTestChunk chunk;
        PropsTestPlacement p;
        p.x = -1000;
        p.y = 0;
        chunk.placements = {p, p};
        chunk.placements[1].x = 1000;
        // The pair is prop id, then placement index: id 40 leads to placement 1, the house at x =
        // 1000.
        chunk.ids = {{40, 1}};
        return Convert(chunk, names, bloated);
    }
    // Builds a map image in memory from header, params and props chunks at the Stripped stage and
    // lets MapConvert turn it into the Bloated stage that LoadBloated reads. The result is false
    // when the conversion fails, for instance over a model that cannot be found.
    bool Convert(const PropsTestChunk& chunk, std::vector<std::u16string> names, TArray<uint8_t>* bloated) {
        const std::u16string name = MapArchiveName(0x6000);
        CMapBuilder builder;
        builder.SetData(MAP_CHUNK_HEADER, MAP_STAGE_STRIP, MapWriteHeader());
        builder.SetData(MAP_CHUNK_PARAMS, MAP_STAGE_STRIP,
                        MapWriteParams(MapWriteParamsOfChunks(2, 2, s_propsGuid), name.c_str()));
        builder.SetData(MAP_CHUNK_PROPS, MAP_STAGE_STRIP, PropsWriteStripped(chunk));
        // A placement's nameIndex counts into this list, so the order of names must match the
        // indices in the chunk.
        builder.SetDependencies(MAP_CHUNK_PROPS, MAP_STAGE_STRIP, names);
        const MapBytes image = builder.Image();
        MsProgress progress;
        return MapConvert(name.c_str(), uint32_t(image.size()), image.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOATED,
                          &progress, bloated, nullptr, nullptr);
    }
    bool Load() {
        TArray<uint8_t> bloated(1024);
        if (!Convert({ModelName(0)}, &bloated))
            return false;
        return LoadBloated(bloated);
    }
    // On success m_map holds the map and TearDown destroys it; on failure m_map stays null and
    // nothing becomes current.
    bool LoadBloated(const TArray<uint8_t>& bloated) {
        MsProgress progress;
        m_map = MapLoadData(MAP_TYPE_CLIENT, MapArchiveName(0x6000).c_str(), 0, bloated.Count(), bloated.Ptr(),
                            &progress);
        if (!m_map)
            return false;
        // The facade's calls take no map argument and work on the current one, so this must
        // precede any query or frame.
        MapSetCurrent(m_map);
        return true;
    }
    // Runs one update and one main pass and returns how many models the pass gathered. The update
    // comes first because it stores the camera the pass draws from. Up is {0, 0, -1} as z points
    // down.
    uint32_t Frame(const CVector3& eye, const CVector3& target) {
        CVector3 viewDir;
        MapUpdate(0.1f, eye, target, {0, 0, -1}, &viewDir);
        TArray<HGrModel> models(16);
        // The last two nulls go together: the pass asks for a clear colour only when it is given a
        // clear flag to fill.
        MapRenderPass({0.1f, &models, nullptr, nullptr, nullptr});
        return models.Count();
    }

    HGrDevice m_device = nullptr;
    MapRecord* m_map = nullptr;
};

TEST_F(MapProps, ConvertedPropsDrawAndAnswer) {
    ASSERT_TRUE(Load());
    ASSERT_TRUE(m_map->props);
    // Loading creates no models; the first frame does, one for each house.
    EXPECT_TRUE(PropsTestLogOf("Create").empty());
    EXPECT_GE(Frame({0, -3000, -800}, {0, 0, 0}), 2u);   // beside the terrain's
    EXPECT_EQ(PropsTestLogOf("Create").size(), 2u);
    EXPECT_EQ(MapGetPropModelName(1), ModelName(0));
    // The map has two props, so index 7 is out of range and gives a null name.
    EXPECT_EQ(MapGetPropModelName(7), nullptr);

    // Gadgets reach the prop by its id; an unknown id does nothing.
    PropsTestClearLog();
    MapPropPlaySequence(40, 3, 0);
    MapPropPlaySequence(41, 3, 0);
    MapPropSetTextureVariant(40, 2);
    // Both entries name model 2, the second house, and the call for id 41 leaves no entry.
    EXPECT_EQ(PropsTestLog(), (std::vector<std::string>{"SeqPlay 2 3 0", "UpdateBlit 2 2"}));
    MapPropsCycleVisMode();
    EXPECT_EQ(PropsTestDisplayMode(1), 2u);

    // A ray along x at the houses' middle height meets the first house.
    CVector3 point;
    // Starts at 9 so that the 0 expected below must have been written by the call.
    uint32_t pathIndex = 9;
    ASSERT_TRUE(MapIntersectSegment({-3000, 0, -150}, {1, 0, 0}, &point, &pathIndex));
    // The factor is 127 * 0.0077819824 + 0.0078125, about 0.9961, so the radius of 200 becomes
    // 199.2 and the ray enters near x = -1199.2.
    EXPECT_NEAR(point.x, -1000 - 200 * (127 * 0.0077819824f + 0.0078125f), 2.0f);
    EXPECT_EQ(pathIndex, 0u);
    float distance = 25000;
    uint32_t propIndex = 9;
    // Coming from x = 3000 towards -x, the ray reaches the house at 1000 first, hence index 1.
    ASSERT_TRUE(MapIntersectProps({3000, 0, -150}, {-1, 0, 0}, &distance, &propIndex));
    EXPECT_EQ(propIndex, 1u);
    // At y = 2000 the ray passes far outside both houses. The miss must also reset the point,
    // which still held the earlier hit.
    EXPECT_FALSE(MapIntersectSegment({-3000, 2000, -150}, {1, 0, 0}, &point, &pathIndex));
    EXPECT_EQ(point.x, 0.0f);
}

// A model the download has not brought yet fails the conversion; the map's
// load converts it again later.
TEST_F(MapProps, AMissingModelFailsTheConversion) {
    TArray<uint8_t> bloated(1024);
    EXPECT_FALSE(Convert({ModelName(5)}, &bloated));
    // A name that is not in archive form fails as well.
    EXPECT_FALSE(Convert({u"house.mdl"}, &bloated));
}

// Props standing on decks: four houses in a row, each with a walkable
// floor 120 units up of radius 150 and its own model file flags, and path
// maps 1 to 4 over their floors (map 0 the ground).
class MapPropDecks : public MapProps {
protected:
    // The centres are 1000 apart, so floors of radius 150 never overlap.
    static constexpr float XS[4] = {-1500, -500, 500, 1500};
    // The first two carry two surface flags each, to test which wins: 0x110 is 0x100 with 0x10,
    // and 0x90 is 0x80 with 0x10.
    static constexpr uint32_t FILE_FLAGS[4] = {0x110, 0x90, 0x80, 0x1};

    bool LoadDecks() {
        std::vector<std::u16string> names;
        PropsTestChunk chunk;
        for (uint16_t k = 0; k < 4; ++k) {
            PropsTestModel house;
            house.radius = 160;
            house.bound1 = 200;
            house.fileFlags = FILE_FLAGS[k];
            house.layers = {{-120, 150}};
            // Models must be registered before Convert, which fails on one it cannot find.
            PropsTestSetModel(ModelName(10 + k), house);
            names.push_back(ModelName(10 + k));
            PropsTestPlacement p;
            p.nameIndex = k;
            p.x = XS[k];
            chunk.placements.push_back(p);
        }
        TArray<uint8_t> bloated(1024);
        if (!Convert(chunk, names, &bloated) || !LoadBloated(bloated))
            return false;
        PathGridWorld world;
        world.rect = m_map->params.rect;
        PathGridMap ground;
        ground.xs = {world.rect.x0, world.rect.x1};
        ground.ys = {world.rect.y0, world.rect.y1};
        ground.walkable = {1};
        // A map's number is its position in this list, so the ground goes in first to become map 0
        // and the deck of prop k becomes map k + 1.
        world.maps.push_back(ground);
        for (uint16_t k = 0; k < 4; ++k) {
            PathGridMap deck;
            // The square reaches 100 to each side, its corners about 141 from the centre, so it
            // lies wholly on the round floor.
            deck.xs = {XS[k] - 100, XS[k] + 100};
            deck.ys = {-100, 100};
            deck.walkable = {1};
            deck.propIndex = k;
            world.maps.push_back(deck);
        }
        const MapBytes path = PathWriteBloated(world);
        MsProgress progress;
        PathState* loaded = PathLoad(m_map->params.guid, m_map->params.rect, uint32_t(path.size()), path.data(),
                                     &progress);
        if (!loaded)
            return false;
        // The converted map may already have path data; it is destroyed before its pointer is
        // overwritten.
        if (m_map->path)
            PathDestroy(m_map->path);
        m_map->path = loaded;
        return true;
    }
};

TEST_F(MapPropDecks, SurfaceKindsComeFromTheModelFilesFlagsOnADeck) {
    ASSERT_TRUE(LoadDecks());
    // Before the props are built no deck has a model.
    EXPECT_EQ(MapGetSurfaceKind({XS[0], 0, 1, 0}), 0u);
    Frame({0, -3000, -800}, {0, 0, 0});
    struct Case {
        uint32_t plane;
        uint32_t kind;
    };
    // 0x100 wins over 0x10, which wins over 0x80; other flags give 0.
    const Case cases[] = {{1, 28}, {2, 40}, {3, 12}, {4, 0}, {9, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plane);
        // Plane 9 has no entry in XS, and no path map either; x = 0 merely gives it a position.
        const float x = c.plane <= 4 ? XS[c.plane - 1] : 0;
        EXPECT_EQ(MapGetSurfaceKind({x, 0, c.plane, 0}), c.kind);
    }
}

TEST_F(MapPropDecks, TheAltitudeOnADeckIsTheHigherOfDeckAndGround) {
    ASSERT_TRUE(LoadDecks());
    Frame({0, -3000, -800}, {0, 0, 0});
    const float ground = MapGetAltitude({XS[1], 0, 0, 0}, 10);
    float altitude = 0;
    // Starts with a wrong value so the checks below prove that the query wrote it.
    CVector3 normal{1, 1, 1};
    ASSERT_TRUE(MapQueryAltitude({XS[1], 0, 2, 0}, 10, &altitude, &normal));
    const float scale = 127 * 0.0077819824f + 0.0078125f;
    // With z down the higher surface is the smaller number, hence fmin. The deck lies at -120 *
    // 0.9961, about -119.5.
    EXPECT_FLOAT_EQ(altitude, std::fmin(ground, -120.0f * scale));
    EXPECT_EQ(normal.z, -1.0f);
    EXPECT_EQ(normal.x, 0.0f);
    // Off the deck's floor the props find nothing.
    EXPECT_FALSE(MapQueryAltitude({XS[1] + 400, 0, 2, 0}, 10, &altitude, nullptr));
}

TEST_F(MapPropDecks, AnOverlayOnADeckLiesOnItsFloor) {
    ASSERT_TRUE(LoadDecks());
    Frame({0, -3000, -800}, {0, 0, 0});
    const uint32_t white = 0xFFFFFFFF;
    HGrTexture texture = GrTextureCreateSolid(&white);
    HMapOverlay ring = MapOverlayCreateScaled(40, 1, &texture, nullptr);
    MapOverlayUpdate(ring, {XS[2], 0, 3, 0}, {0, 1});
    // Cleared here so that only the collision gathered by the next frame is counted.
    PropsTestClearLog();
    Frame({0, -3000, -800}, {0, 0, 0});
    MapOverlayState state;
    MapOverlayGetState(ring, &state);
    EXPECT_TRUE(state.model);
    EXPECT_EQ(PropsTestLogOf("CollectCollision").size(), 1u);
    const HGrModel model = state.model;
    PropsTestClearLog();
    // Ten units along x stays inside the deck's 100, so the overlay is still on map 3.
    MapOverlayUpdate(ring, {XS[2] + 10, 0, 3, 0}, {0, 1});
    Frame({0, -3000, -800}, {0, 0, 0});
    MapOverlayGetState(ring, &state);
    EXPECT_NE(state.model, model) << "moved on the same floor: a new surface";
    HandleClose(ring);
    HandleClose(texture);
}

}  // namespace
