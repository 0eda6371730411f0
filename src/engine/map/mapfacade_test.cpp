#include "base/file/file.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/log/log.h"
#include "base/rtl/log/log_testing.h"
#include "base/rtl/str/str.h"
#include "engine/gr/gr.h"
#include "engine/gr/record/grrecord.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/map/map.h"
#include "engine/gr/device/grdevice.h"
#include "engine/map/env/envwrite_testing.h"
#include "engine/map/maparchive_fixture.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapenv.h"
#include "engine/map/mapprops.h"
#include "engine/map/mapvis.h"
#include "engine/map/record/maprecord.h"
#include "engine/map/shores/shores.h"
#include "engine/map/path/pathwrite_testing.h"
#include "engine/map/terrain/trnchunk.h"
#include "engine/map/terrain/trnmapmgr.h"
#include "engine/map/terrain/trnterrain.h"
#include "engine/map/terrain/trnpref.h"
#include "engine/map/terrain/trntexfile.h"
#include "engine/map/terrain/trntexmaterial.h"
#include "engine/map/terrain/trntexture_testing.h"
#include "engine/map/testing/mapcalls_testing.h"
#include "engine/map/testing/mapwrite_testing.h"
#include "engine/model/model.h"

#include "testing/zv_test.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

void FacadeEnsureArchive() { MapTestEnsureArchive(); }

const MapBytes& FacadeDamaged() {
    static const MapBytes bytes = {'R', 'I', 'F', 'F', 1, 2, 3};
    return bytes;
}

class MapFacade : public ::testing::Test {
protected:
    void SetUp() override {
        FacadeEnsureArchive();
        MapResetProcessState();
        MapStartup();
    }
    void TearDown() override {
        MapUnload();
        MapResetProcessState();
    }

    static uint32_t NextFileId() {
        static uint32_t s_next = 0x7100;
        return ++s_next;
    }
    static std::u16string Name(uint32_t fileId) { return MapArchiveName(fileId); }
    static void LoadPathField(float eastReach = 0);
    static CRect Rect() {
        CRect rect;
        return *MapGetRect(&rect);
    }
};

TEST_F(MapFacade, ADamagedBloatedCopyIsRebuiltOnceFromTheStrippedCopy) {
    const uint32_t fileId = NextFileId();
    MapTestWriteStream(fileId, 0, MapWriteWorld(fileId, 3, 4));
    MapTestWriteStream(fileId, 1, FacadeDamaged());
    LogCapture log;
    EXPECT_EQ(MapLoad(Name(fileId).c_str(), 0, nullptr, nullptr), 1u);
    EXPECT_TRUE(log.Saw(u"failed to load.  Attempting to re-bloat."));
    EXPECT_FALSE(log.Saw(u"Creating default map"));
    ASSERT_TRUE(MapIsCreated());
    // 4 x 4 chunks of the world, not the default map's 2 x 2.
    EXPECT_EQ(Rect().x1 - Rect().x0, 4 * MAP_CHUNK_SIZE);
    // Stream 1 holds the Bloated copy now: the next load needs no re-bloat.
    const MapBytes bloated = MapTestReadStream(fileId, 1);
    EXPECT_NE(bloated, FacadeDamaged());
    log.Clear();
    MapLoad(Name(fileId).c_str(), 0, nullptr, nullptr);
    EXPECT_FALSE(log.Saw(u"re-bloat")) << "the rebuilt copy loads";
}

TEST_F(MapFacade, BothCopiesDamagedGiveTheDefaultMapWithoutAThirdAttempt) {
    const uint32_t fileId = NextFileId();
    MapTestWriteStream(fileId, 0, FacadeDamaged());
    MapTestWriteStream(fileId, 1, FacadeDamaged());
    LogCapture log;
    EXPECT_EQ(MapLoad(Name(fileId).c_str(), 0, nullptr, nullptr), 1u);
    uint32_t rebloats = 0;
    for (const std::u16string& line : log.Texts())
        rebloats += line.find(u"Attempting to re-bloat") != std::u16string::npos;
    EXPECT_EQ(rebloats, 1u);
    EXPECT_TRUE(log.Saw(u"failed to load"));
    EXPECT_TRUE(log.Saw(u"Creating default map"));
    EXPECT_EQ(Rect().x0, -3072.0f);
    EXPECT_EQ(Rect().y1, 3072.0f);
    // A Stripped copy that does not convert leaves stream 1 as it was.
    EXPECT_EQ(MapTestReadStream(fileId, 1), FacadeDamaged());
}

TEST_F(MapFacade, DefaultMapsForMissingFilesAndForTheNullName) {
    struct Case {
        std::u16string name;
        bool logsDefault;
        bool triesRebloat;
    };
    const Case cases[] = {
        {Name(NextFileId()), true, true},           // no such archive file, nor its Stripped copy
        {u"(null)", false, false},                  // asked for by name
        {u"/no/such/map/file.map", true, false},    // a disk name has no Stripped copy
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(MapLoad(c.name.c_str(), 0, nullptr, nullptr), 1u);
        EXPECT_EQ(log.Saw(u"Creating default map"), c.logsDefault);
        EXPECT_EQ(log.Saw(u"re-bloat"), c.triesRebloat);
        EXPECT_EQ(Rect().x1, 3072.0f);
        EXPECT_EQ(Rect().y0, -3072.0f);
    }
    EXPECT_ASSERT(MapLoad(nullptr, 0, nullptr, nullptr), "filename");
}

// The old map answers every call until the new one is complete.
TEST_F(MapFacade, TheOldMapStaysCurrentWhileTheNewOneLoads) {
    MapLoad(u"(null)", 0, nullptr, nullptr);
    static MapRecord* s_old;
    static uint32_t s_reports;
    s_old = MapGetCurrent();
    s_reports = 0;
    MapSetId(77);
    const uint32_t fileId = NextFileId();
    MapTestWriteStream(fileId, 0, MapWriteWorld(fileId, 5, 2));
    MsProgressCallback check = [](uint32_t, void*, float) {
        ++s_reports;
        EXPECT_EQ(MapGetCurrent(), s_old);
        EXPECT_EQ(MapGetId(), 77u);
    };
    MapLoad(Name(fileId).c_str(), 0, check, nullptr);
    EXPECT_GT(s_reports, 0u);
    EXPECT_NE(MapGetCurrent(), s_old);
    EXPECT_EQ(MapGetId(), 0u);
}

TEST_F(MapFacade, ConversionWritesStreamOneAndRefusesWhatDoesNotConvert) {
    const uint32_t fileId = NextFileId();
    MapTestWriteStream(fileId, 1, FacadeDamaged());
    EXPECT_FALSE(MapExpandDownloadedMap(fileId, uint32_t(FacadeDamaged().size()), FacadeDamaged().data()));
    EXPECT_EQ(MapTestReadStream(fileId, 1), FacadeDamaged());
    const MapBytes world = MapWriteWorld(fileId, 9, 2);
    TArray<uint8_t> output;
    EXPECT_TRUE(MapConvertAndWrite(fileId, uint32_t(world.size()), world.data(), &output, nullptr, nullptr));
    const MapBytes written = MapTestReadStream(fileId, 1);
    ASSERT_EQ(written.size(), output.Count());
    EXPECT_TRUE(std::equal(written.begin(), written.end(), output.Ptr()));
    MsProgress progress;
    MapRecord* map = MapLoadData(MAP_TYPE_CLIENT, Name(fileId).c_str(), 0, uint32_t(written.size()), written.data(),
                                 &progress);
    ASSERT_TRUE(map);
    MapDestroy(map);
}

// The map's statics have no lock: conversion from another thread than the
// one the map works on is refused loudly.
TEST_F(MapFacade, ConversionRunsOnTheMapsThreadOnly) {
    MapLoad(u"(null)", 0, nullptr, nullptr);
    const uint32_t fileId = NextFileId();
    const MapBytes world = MapWriteWorld(fileId, 9, 2);
    bool asserted = false;
    std::thread other([&] {
        try {
            MapConvertAndWrite(fileId, uint32_t(world.size()), world.data(), nullptr, nullptr, nullptr);
        } catch (const ZvAssertFailure& failure) {
            asserted = failure.expression.find("game context") != std::string::npos;
        }
    });
    other.join();
    EXPECT_TRUE(asserted);
    EXPECT_TRUE(MapTestReadStream(fileId, 1).empty());
}

TEST_F(MapFacade, TerrainTexturesAreBloatedAndOtherBytesRefused) {
    const std::vector<uint8_t> texture = TrnTestTileTexture(TRN_TEST_SNOW, 2);
    const uint8_t stub[] = {'M', 'T', 'T', 'X', 0, 1, 2, 3};
    const uint8_t other[] = {'R', 'I', 'F', 'F', 0, 1, 2, 3};
    TArray<uint8_t> output;
    EXPECT_TRUE(MapExpandDownloadedTerrainTexture(1, uint32_t(texture.size()), texture.data(), &output));
    uint32_t offset = 0;
    EXPECT_TRUE(TrnTextureHasTrailer(output.Ptr(), output.Count(), &offset));
    EXPECT_GT(output.Count(), texture.size());
    EXPECT_FALSE(MapBloatTerrainTexture(sizeof(stub), stub, &output));
    EXPECT_EQ(output.Count(), 0u);
    EXPECT_FALSE(MapBloatTerrainTexture(sizeof(other), other, &output));
    EXPECT_FALSE(MapBloatTerrainTexture(0, nullptr, &output));
}

TEST_F(MapFacade, UnloadStopsEverySoundAndClearsTheMap) {
    MapCallRecorder calls;
    MapUnload();
    MapLoad(u"(null)", 0, nullptr, nullptr);
    EXPECT_TRUE(MapIsCreated());
    MapUnload();
    EXPECT_FALSE(MapIsCreated());
    ASSERT_EQ(calls.Calls(), (std::vector<std::string>{"SndStopAll", "SndStopAll"}));
    EXPECT_EQ(calls.Lines()[0].value, 500u);
    MapResumeStreaming();   // nothing without a map
}

TEST_F(MapFacade, UpdateCountsFramesPlacesTheListenerAndKeepsTheCamera) {
    MapLoad(u"(null)", 0, nullptr, nullptr);
    MapCallRecorder calls;
    MapRecord* map = MapGetCurrent();
    EXPECT_EQ(map->cameraFlags, 0u);
    const CVector3 up = {0, 0, -1};
    struct Case {
        const char* what;
        bool paused;
        CVector3 eye, target;
        CVector3 listener;
    };
    const Case cases[] = {
        {"far: 360 units before the target", false, {0, 0, 0}, {1000, 0, 0}, {640, 0, 0}},
        {"near: at the eye", false, {0, 0, -100}, {0, 0, 100}, {0, 0, -100}},
        {"paused: at the eye however far", true, {0, 0, 0}, {0, 5000, 0}, {0, 0, 0}},
    };
    uint32_t frames = 0;
    for (const Case& c : cases) {
        calls.Clear();
        if (c.paused)
            MapPauseStreaming();
        CVector3 viewDir;
        MapUpdate(0.016f, c.eye, c.target, up, &viewDir);
        ++frames;
        MapResumeStreaming();
        ASSERT_EQ(calls.Calls(), (std::vector<std::string>{"SndSetListener", "SndUpdate"})) << c.what;
        const MapCallLine& listener = calls.Lines()[0];
        EXPECT_NEAR(listener.a.x, c.listener.x, 1e-3f) << c.what;
        EXPECT_NEAR(listener.a.y, c.listener.y, 1e-3f) << c.what;
        EXPECT_NEAR(listener.a.z, c.listener.z, 1e-3f) << c.what;
        EXPECT_NEAR(listener.b.x * listener.b.x + listener.b.y * listener.b.y + listener.b.z * listener.b.z, 1.0f,
                    1e-5f);
        EXPECT_EQ(listener.b.x, viewDir.x);
        EXPECT_EQ(map->cameraTarget.y, c.target.y) << c.what;
    }
    EXPECT_EQ(map->updateCounter, frames);
    EXPECT_EQ(map->cameraFlags, MAP_CAMERA_STORED) << "no device to set up yet";
    // The default map is smaller than the visibility window: the view over
    // its edge counts as water seen.
    EXPECT_TRUE(map->renderFlags & MAP_RENDER_WATER_VISIBLE);
}

TEST_F(MapFacade, PreferencesStartAgreedWithTheTerrainAndHighDetailAppliesOnChange) {
    EXPECT_EQ(MapGetPref(MAP_PREF_VIS_DEBUG), 0u);
    EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), 2u);
    EXPECT_EQ(MapGetPref(MAP_PREF_TEX_QUALITY), 3u);
    EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), TrnGetPref(TRN_PREF_REFLECTIONS));
    EXPECT_EQ(MapGetPref(MAP_PREF_TEX_QUALITY), TrnGetPref(TRN_PREF_TEX_QUALITY));
    MapSetPref(MAP_PREF_REFLECTIONS, 3);
    MapSetPref(MAP_PREF_TEX_QUALITY, 1);
    EXPECT_EQ(TrnGetPref(TRN_PREF_REFLECTIONS), 3u);
    EXPECT_EQ(MapGetPref(MAP_PREF_TEX_QUALITY), 1u);
    EXPECT_ASSERT(MapGetPref(MAP_PREF_HIGH_DETAIL), "switch variable 'pref'");
    MapSetPref(7, 1);   // nothing

    MapCallRecorder calls;
    MapSetPref(MAP_PREF_HIGH_DETAIL, 1);
    MapSetPref(MAP_PREF_HIGH_DETAIL, 5);
    EXPECT_EQ(calls.Calls(), (std::vector<std::string>{"ModelForceFullDetail", "ModelSetAlwaysAnimate"}));
    EXPECT_EQ(TrnGetLodFactor(), 10.0f);
    MapSetPref(MAP_PREF_HIGH_DETAIL, 0);
    MapSetPref(MAP_PREF_HIGH_DETAIL, 0);
    EXPECT_EQ(TrnGetLodFactor(), 1.0f);
    ASSERT_EQ(calls.Lines().size(), 4u);
    EXPECT_EQ(calls.Lines()[2].value, 0u);
    EXPECT_EQ(calls.Lines()[3].value, 0u);
}

TEST_F(MapFacade, PathQueriesOnAMapWithoutPathMaps) {
    MapLoad(u"(null)", 0, nullptr, nullptr);
    const PathPoint a = {10, 20, 0, 0}, b = {-300, 20, 0, 0}, c = {10.5f, 20.5f, 0, 0};
    // The same either way round; no path is limit + 1; near or straight is
    // the straight line, never more than limit + 1.
    EXPECT_EQ(MapPathDistance(a, b, 1000, 0), 1001.0f);
    EXPECT_EQ(MapPathDistance(b, a, 1000, 0), MapPathDistance(a, b, 1000, 0));
    EXPECT_EQ(MapPathDistance(a, b, 1000, 1), 310.0f);
    EXPECT_EQ(MapPathDistance(a, b, 100, 1), 101.0f);
    EXPECT_NEAR(MapPathDistance(a, c, 1000, 0), std::sqrt(0.5f), 1e-6f);

    PathPoint path[4];
    uint32_t count = 99;
    MapPathFind(a, {a.x + 1e-4f, a.y, 0, 5}, 1000, 4, &count, path);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(path[0].trapezoid, 5u) << "the goal alone";
    MapPathFind(a, b, 1000, 4, &count, path);
    EXPECT_EQ(count, 0u);
    MapPathWalk(a, {0, 0}, 0, 4, &count, path);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(path[0].x, a.x);
    MapPathWalk(a, {5, 0}, 0, 4, &count, path);
    EXPECT_EQ(count, 0u) << "no path maps to walk on";

    CVector2 center;
    float radius = 1;
    const float hit = MapPathQueryObstacle(a, {100, 0}, 10, {-50, -50, 50, 50}, &center, &radius);
    EXPECT_EQ(hit, std::numeric_limits<float>::infinity());
    EXPECT_EQ(center.x, std::numeric_limits<float>::infinity());
    EXPECT_EQ(radius, 0.0f);
    EXPECT_FALSE(MapPathIsValid(a));
    EXPECT_FALSE(MapPathLocate(a));
    EXPECT_FALSE(MapIsPointOnPathMap(a));
    EXPECT_TRUE(MapPathIsInSync());
}

// Loads a map of 2 x 2 chunks whose path maps are an open field over it
// (reaching eastReach further east) with one obstacle circle at its centre,
// and a mesh for the outside path library.
void MapFacade::LoadPathField(float eastReach) {
    PathGridMap field;
    for (int i = 0; i <= 12; ++i) {
        field.xs.push_back(-3072.0f + 512.0f * float(i));
        field.ys.push_back(-3072.0f + 512.0f * float(i));
    }
    if (eastReach > 0)
        field.xs.push_back(3072 + eastReach);
    field.walkable.assign(size_t(field.Cols()) * field.Rows(), 1);
    PathGridWorld world = PathGridWorldOf(field);
    world.rect = {-3072, -3072, 3072, 3072};
    world.obstacles = {{0, 0, 30}};
    const uint32_t fileId = NextFileId();
    const std::u16string name = Name(fileId);
    const uint32_t guid[4] = {1, 2, 3, 4};
    CMapBuilder builder;
    builder.SetData(MAP_CHUNK_HEADER, MAP_STAGE_BLOATED, MapWriteHeader());
    builder.SetData(MAP_CHUNK_PARAMS, MAP_STAGE_BLOATED, MapWriteParams(MapWriteParamsOfChunks(2, 2, guid), name.c_str()));
    builder.SetData(MAP_CHUNK_PATH, MAP_STAGE_BLOATED, PathWriteBloated(world));
    // A mesh for the outside path library, which is absent here: the map
    // loads and answers from its own path maps.
    builder.SetData(MAP_CHUNK_PATHENGINE, MAP_STAGE_BLOATED, MapBytes{'t', 'o', 'k', 0, 1, 2, 3});
    MapTestWriteStream(fileId, 1, builder.Image());
    LogCapture log;
    MapLoad(name.c_str(), 0, nullptr, nullptr);
    ASSERT_FALSE(log.Saw(u"Creating default map"));
}

TEST_F(MapFacade, PathQueriesAskTheMapsPathMaps) {
    LoadPathField();
    const PathPoint a = {-1000, -1000, 0, PATH_NO_TRAPEZOID}, b = {1000, -1000, 0, PATH_NO_TRAPEZOID};
    EXPECT_TRUE(MapPathIsValid(a));
    EXPECT_TRUE(MapPathLocate(a));
    EXPECT_FALSE(MapPathIsValid({0, 0, 0, PATH_NO_TRAPEZOID})) << "inside the obstacle";
    EXPECT_TRUE(MapIsPointOnPathMap(a));
    EXPECT_FALSE(MapIsPointOnPathMap({0, 0, 0, PATH_NO_TRAPEZOID})) << "inside the obstacle";
    EXPECT_FALSE(MapIsPointOnPathMap({9000, 0, 0, PATH_NO_TRAPEZOID})) << "far off the path maps";
    const float ab = MapPathDistance(a, b, 100000, 0);
    EXPECT_NEAR(ab, 2000.0f, 1.0f) << "straight across the open field";
    EXPECT_EQ(MapPathDistance(b, a, 100000, 0), ab);
    PathPoint path[8];
    uint32_t count = 0;
    MapPathFind(a, b, 100000, 8, &count, path);
    ASSERT_GE(count, 1u);
    EXPECT_EQ(path[count - 1].x, b.x);
    // A walk goes half a unit further than asked; into the map's west edge
    // it slides along it unless told to stop there.
    MapPathWalk(a, {500, 0}, 0, 8, &count, path);
    ASSERT_EQ(count, 1u);
    EXPECT_NEAR(path[0].x, -499.5f, 0.01f);
    MapPathWalk(a, {-3000, -1000}, 0, 8, &count, path);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(path[0].x, -3072.0f);
    EXPECT_NEAR(path[0].y, -1690.67f, 0.1f);
    EXPECT_EQ(path[1].x, -3072.0f);
    EXPECT_NEAR(path[1].y, -2669.37f, 0.1f);
    MapPathWalk(a, {-3000, -1000}, 1, 8, &count, path);
    ASSERT_EQ(count, 1u);
    CVector2 center;
    float radius = 0;
    CRect rect;
    MapGetRect(&rect);
    EXPECT_EQ(MapPathQueryObstacle({-500, 0, 0, 0}, {1, 0}, 0, rect, &center, &radius), 470.0f);
    EXPECT_EQ(radius, 30.0f);
    EXPECT_TRUE(MapPathIsInSync());
}

TEST_F(MapFacade, AWalkEndingFarOffTheMapGivesNoEndPoint) {
    LoadPathField(4096);
    const PathPoint start = {3000, 0, 0, PATH_NO_TRAPEZOID};
    PathPoint path[4];
    uint32_t count = 0;
    MapPathWalk(start, {1000, 0}, 0, 4, &count, path);
    ASSERT_EQ(count, 1u) << "within 1024 of the map's east edge";
    EXPECT_NEAR(path[0].x, 4000.5f, 0.01f);
    MapPathWalk(start, {2000, 0}, 0, 4, &count, path);
    EXPECT_EQ(count, 0u) << "past 1024 beyond it";
}

// A ground of 2 x 2 chunks west of x 0, and a deck (map 1) east of it over
// [0, 1000] x [-500, 500], joined by a portal along x 0.
void FacadeLoadGroundAndDeck(uint32_t fileId) {
    PathGridWorld world;
    world.rect = {-3072, -3072, 3072, 3072};
    PathGridMap ground;
    ground.xs = {-3072, 0};
    ground.ys = {-3072, -500, 500, 3072};
    ground.walkable.assign(3, 1);
    PathGridMap deck;
    deck.xs = {0, 1000};
    deck.ys = {-500, 500};
    deck.walkable = {1};
    world.maps = {ground, deck};
    world.portals = {{0, 1, 0, -500, 500, 1}};
    const std::u16string name = MapArchiveName(fileId);
    const uint32_t guid[4] = {5, 6, 7, 8};
    CMapBuilder builder;
    builder.SetData(MAP_CHUNK_HEADER, MAP_STAGE_BLOATED, MapWriteHeader());
    builder.SetData(MAP_CHUNK_PARAMS, MAP_STAGE_BLOATED, MapWriteParams(MapWriteParamsOfChunks(2, 2, guid), name.c_str()));
    builder.SetData(MAP_CHUNK_PATH, MAP_STAGE_BLOATED, PathWriteBloated(world));
    MapTestWriteStream(fileId, 1, builder.Image());
    LogCapture log;
    MapLoad(name.c_str(), 0, nullptr, nullptr);
    ASSERT_FALSE(log.Saw(u"Creating default map"));
}

// A find whose straight walk reaches the goal puts the goal in place of
// the walk's end; when the walk crossed onto the goal's plane exactly at
// the goal, the crossing point is a copy of the goal before it, and the
// copies collapse into one point: the crossing point on the goal's plane.
TEST_F(MapFacade, AFindWhoseWalkCrossesAPortalAtTheGoalEndsInOnePoint) {
    FacadeLoadGroundAndDeck(NextFileId());
    const PathPoint start = {-1000, -230, 0, PATH_NO_TRAPEZOID};
    // The goal on the portal where the walk towards it crosses: a walk
    // towards a guess crosses a hair from it, so the guess moves to the
    // crossing until they agree.
    PathPoint goal = {0, 170, 1, 0xABCD};
    PathPoint walk[4];
    uint32_t walked = 0;
    bool agreed = false;
    for (uint32_t k = 0; k < 16 && !agreed; ++k) {
        MapPathWalk(start, {goal.x - start.x, goal.y - start.y}, 1, 4, &walked, walk);
        ASSERT_EQ(walked, 2u) << "the crossing point, then the end half a unit on";
        ASSERT_EQ(walk[0].map, 1u);
        agreed = walk[0].x == goal.x && walk[0].y == goal.y;
        goal.x = walk[0].x;
        goal.y = walk[0].y;
    }
    ASSERT_TRUE(agreed) << "no goal where the walk crosses exactly";
    ASSERT_TRUE(MapPathIsValid(goal));
    PathPoint path[4];
    uint32_t count = 0;
    MapPathFind(start, goal, 100000, 4, &count, path);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(path[0].x, goal.x);
    EXPECT_EQ(path[0].y, goal.y);
    EXPECT_EQ(path[0].map, 1u);
    EXPECT_EQ(path[0].trapezoid, walk[0].trapezoid) << "the crossing point stays, its own trapezoid";

    // A goal further on the deck keeps the crossing point before it and
    // ends the path whole.
    const PathPoint further = {300, 100, 1, 0xABCD};
    MapPathFind(start, further, 100000, 4, &count, path);
    ASSERT_EQ(count, 2u);
    EXPECT_NEAR(path[0].x, 0.0f, 0.01f) << "on the portal";
    EXPECT_EQ(path[0].map, 1u);
    EXPECT_EQ(path[1].x, further.x);
    EXPECT_EQ(path[1].y, further.y);
    EXPECT_EQ(path[1].map, further.map);
    EXPECT_EQ(path[1].trapezoid, further.trapezoid);
}

TEST_F(MapFacade, AltitudeComesFromTheTerrainAndOutsideTheMapIsLogged) {
    MapLoad(u"(null)", 0, nullptr, nullptr);
    LogCapture log;
    CVector3 normal;
    float altitude = 5;
    // The default map's terrain is flat at -100.
    EXPECT_TRUE(MapQueryAltitude({100, 100, 0, 0}, 10, &altitude, &normal));
    EXPECT_EQ(altitude, -100.0f);
    EXPECT_NEAR(normal.z, -1.0f, 0.01f);
    EXPECT_EQ(normal.x, 0.0f);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_LE(MapGetAltitude({9000, 0, 0, 0}, 10), 0.0f);
    EXPECT_TRUE(log.Saw(u"MapQueryAltitude() invalid params point=(9000.000000,0.000000,0)"));
    EXPECT_EQ(MapGetTerrainAltitude(-9000, 9000, 0), 0.0f);
    EXPECT_TRUE(log.Saw(u"MapGetTerrainAltitude() no terrain at"));
    MapGetNormal({0, 0, 3, 0}, 1, &normal);
    EXPECT_EQ(normal.z, -1.0f);
}

// Off the map the facade's altitude is that of the map's nearest point one
// unit inside its edge, logged; the terrain's own query misses there (0).
TEST_F(MapFacade, AltitudeOffTheMapIsTheNearestEdgesOneUnitInside) {
    const uint32_t fileId = NextFileId();
    MapTestWriteStream(fileId, 0, MapWriteWorld(fileId, 1, 4));
    ASSERT_EQ(MapLoad(Name(fileId).c_str(), 0, nullptr, nullptr), 1u);
    const CRect r = Rect();
    const struct {
        float x, y, insideX, insideY;
    } cases[] = {
        {r.x1 + 5000, 100, r.x1 - 1, 100},
        {r.x0 - 300, r.y1 + 300, r.x0 + 1, r.y1 - 1},
        {-200, r.y0 - 1e6f, -200, r.y0 + 1},
        {r.x1 + 1e9f, r.y0 - 1e9f, r.x1 - 1, r.y0 + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        LogCapture log;
        const float inside = MapGetAltitude({c.insideX, c.insideY, 0, 0}, 0);
        EXPECT_TRUE(log.Lines().empty());
        EXPECT_NE(inside, 0.0f) << "the world's edge is not at the water's level";
        EXPECT_EQ(MapGetAltitude({c.x, c.y, 0, 0}, 0), inside);
        EXPECT_TRUE(log.Saw(u"MapQueryAltitude() invalid params point="));
        EXPECT_EQ(MapGetTerrainAltitude(c.x, c.y, 0), 0.0f);
    }
}

// The generated ground's height at a point: the altitude query gives the
// top of a disc of one unit round it, which on a slope lies the slope's
// rise over one unit above the point itself.
float FacadeGroundAt(float x, float y) {
    const float ax = (MapGetTerrainAltitude(x + 1, y, 0) - MapGetTerrainAltitude(x - 1, y, 0)) / 2;
    const float ay = (MapGetTerrainAltitude(x, y + 1, 0) - MapGetTerrainAltitude(x, y - 1, 0)) / 2;
    return MapGetTerrainAltitude(x, y, 0) + std::sqrt(ax * ax + ay * ay);
}

// Rays cast down onto the generated ground (no props: the ground alone
// answers) meet it where a march along each ray in one-unit steps first
// reaches the ground under it, with path index 0; a ray pointing up meets
// nothing and leaves the point at the origin of the map.
TEST_F(MapFacade, RaysMeetTheGeneratedGroundWhereAMarchAlongThemFirstReachesIt) {
    const uint32_t fileId = NextFileId();
    MapTestWriteStream(fileId, 0, MapWriteWorld(fileId, 1, 4));
    ASSERT_EQ(MapLoad(Name(fileId).c_str(), 0, nullptr, nullptr), 1u);
    const CRect r = Rect();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    constexpr float STEP = 1.0f;
    for (uint32_t ray = 0; ray < 120; ++ray) {
        // Origins over the middle half of the map, 20 to 1500 units above
        // the ground; down at least half way, so every ray lands on the map.
        const float x = r.x0 + (r.x1 - r.x0) * (0.25f + 0.5f * unit(random));
        const float y = r.y0 + (r.y1 - r.y0) * (0.25f + 0.5f * unit(random));
        const CVector3 origin = {x, y, FacadeGroundAt(x, y) - 20 - 1480 * unit(random)};
        const float a = 6.2831853f * unit(random), down = 0.5f + 0.5f * unit(random);
        const float flat = std::sqrt(1 - down * down);
        const CVector3 direction = {flat * std::cos(a), flat * std::sin(a), down};
        SCOPED_TRACE(testing::Message() << "ray " << ray << " from (" << origin.x << ", " << origin.y << ", "
                                        << origin.z << ") along (" << direction.x << ", " << direction.y << ", "
                                        << direction.z << ")");
        float marched = -1;
        for (float t = STEP; t < 25000; t += STEP) {
            const float px = origin.x + direction.x * t, py = origin.y + direction.y * t;
            ASSERT_TRUE(px > r.x0 && px < r.x1 && py > r.y0 && py < r.y1) << "the ray left the map";
            if (origin.z + direction.z * t >= FacadeGroundAt(px, py)) {
                marched = t;
                break;
            }
        }
        ASSERT_GT(marched, 0.0f);
        CVector3 point;
        uint32_t pathIndex = 9;
        ASSERT_TRUE(MapIntersectSegment(origin, direction, &point, &pathIndex));
        EXPECT_EQ(pathIndex, 0u);
        const float hit = std::sqrt((point.x - origin.x) * (point.x - origin.x) +
                                    (point.y - origin.y) * (point.y - origin.y) +
                                    (point.z - origin.z) * (point.z - origin.z));
        // The march steps past the ground by up to one step.
        EXPECT_GE(hit, marched - STEP - 0.05f);
        EXPECT_LE(hit, marched + 0.05f);
        EXPECT_NEAR(point.z, FacadeGroundAt(point.x, point.y), 0.1f) << "the point lies on the ground";
    }
    CVector3 point = {1, 2, 3};
    uint32_t pathIndex = 9;
    EXPECT_FALSE(MapIntersectSegment({0, 0, -5000}, {0, 0, -1}, &point, &pathIndex));
    EXPECT_EQ(point.x, 0.0f);
    EXPECT_EQ(point.y, 0.0f);
    EXPECT_EQ(point.z, 0.0f);
    EXPECT_EQ(pathIndex, 0u);
}

// The ground's normal at a point inside one of its triangles is that
// triangle's: the slope the altitude takes one unit either way, pointing
// up (z < 0); on a deck's plane it is straight up.
TEST_F(MapFacade, TheGeneratedGroundsNormalsFollowItsSlopes) {
    const uint32_t fileId = NextFileId();
    MapTestWriteStream(fileId, 0, MapWriteWorld(fileId, 1, 4));
    ASSERT_EQ(MapLoad(Name(fileId).c_str(), 0, nullptr, nullptr), 1u);
    const CRect r = Rect();
    float steepest = 0;
    // A point a quarter and five eighths into a tile lies at least 8 units
    // from either diagonal, so the one-unit steps stay on its triangle.
    for (float ty = 3; ty < (r.y1 - r.y0) / MAP_TILE_SIZE - 3; ty += 7) {
        for (float tx = 3; tx < (r.x1 - r.x0) / MAP_TILE_SIZE - 3; tx += 7) {
            const float x = r.x0 + MAP_TILE_SIZE * (tx + 0.25f), y = r.y1 - MAP_TILE_SIZE * (ty + 0.625f);
            SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ")");
            const float ax = (MapGetAltitude({x + 1, y, 0, 0}, 0) - MapGetAltitude({x - 1, y, 0, 0}, 0)) / 2;
            const float ay = (MapGetAltitude({x, y + 1, 0, 0}, 0) - MapGetAltitude({x, y - 1, 0, 0}, 0)) / 2;
            const float length = std::sqrt(ax * ax + ay * ay + 1);
            const CVector3 expected = {ax / length, ay / length, -1 / length};
            CVector3 normal;
            MapGetNormal({x, y, 0, 0}, 0, &normal);
            EXPECT_NEAR(normal.x, expected.x, 0.01f);
            EXPECT_NEAR(normal.y, expected.y, 0.01f);
            EXPECT_NEAR(normal.z, expected.z, 0.01f);
            steepest = std::max(steepest, -expected.z < 1 ? std::acos(-expected.z) : 0.0f);
        }
    }
    EXPECT_GT(steepest, 0.5f) << "the points reach slopes, not level ground alone";
    CVector3 normal;
    MapGetNormal({0, 0, 2, 0}, 0, &normal);
    EXPECT_EQ(normal.z, -1.0f);
}

// The generated ground's shine has no edge between chunks. The terrain
// shines only on chunks that lie wholly below the shine height, so a chunk
// left out must lie where the shine has faded to nothing (1.056 times that
// height and up); and the ground by the lake shines.
TEST_F(MapFacade, TheGeneratedGroundShinesWithoutAnEdgeBetweenChunks) {
    struct Case {
        uint32_t seed, chunks;
    };
    for (const Case c : {Case{1, 8}, Case{3, 4}, Case{5, 2}}) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", " << c.chunks << " chunks");
        const uint32_t fileId = NextFileId();
        MapTestWriteStream(fileId, 0, MapWriteWorld(fileId, c.seed, c.chunks));
        ASSERT_EQ(MapLoad(Name(fileId).c_str(), 0, nullptr, nullptr), 1u);
        const ITerrain::Terrain* terrain = MapGetCurrent()->terrain;
        ASSERT_TRUE(terrain);
        const ITerrain::TexMgr& tex = terrain->texMgr;
        ASSERT_GT(tex.shineStrength, 0.0f);
        const float faded = 1.056f * tex.shineHeight;
        const ITerrain::MapMgr& m = terrain->mapMgr;
        const MapWorldPlaces places = MapWorldFindPlaces(c.seed, c.chunks);
        const CRect rect = Rect();
        const auto lakeX = uint32_t((places.lakeX - rect.x0) / MAP_CHUNK_SIZE);
        const auto lakeY = uint32_t((rect.y1 - places.lakeY) / MAP_CHUNK_SIZE);
        for (uint32_t cy = 0; cy < terrain->chunkDims.y; ++cy) {
            for (uint32_t cx = 0; cx < terrain->chunkDims.x; ++cx) {
                // z points down: the top is the least z, the lowest ground the greatest.
                float top = std::numeric_limits<float>::infinity(), lowest = -top;
                for (uint32_t y = cy * 32; y <= std::min(cy * 32 + 32, terrain->dims.y - 1); ++y)
                    for (uint32_t x = cx * 32; x <= std::min(cx * 32 + 32, terrain->dims.x - 1); ++x) {
                        top = std::min(top, m.heights.Cell(x, y));
                        lowest = std::max(lowest, m.heights.Cell(x, y));
                    }
                const bool shines = TrnTexChunkShines(&tex, top);
                if (cx == lakeX && cy == lakeY) {
                    EXPECT_TRUE(shines) << "the lake's chunk";
                }
                if (!shines) {
                    EXPECT_GE(-lowest, faded) << "chunk " << cx << ", " << cy << " lies where the shine is seen";
                }
            }
        }
    }
}

// The terrain's kinds are the surface bits of the tile under the point.
TEST_F(MapFacade, SurfaceKindsOfTheTerrainsTiles) {
    MapLoad(u"(null)", 0, nullptr, nullptr);
    MapRecord* map = MapGetCurrent();
    ASSERT_TRUE(map->terrain);
    TArray<uint32_t>& words = map->terrain->mapMgr.tileSurfaces;
    ASSERT_GT(words.Count(), 0u);
    struct Case {
        uint32_t word, kind;
    };
    const Case cases[] = {{0, 4}, {0x3C, 0x3C}, {0x41, 4}, {0x1C4, 4}, {0x128, 0x28}, {0xFFFFFFFF, 0x3C}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        for (uint32_t i = 0; i < words.Count(); ++i)
            words[i] = c.word;
        EXPECT_EQ(MapGetSurfaceKind({100, 100, 0, 0}), c.kind);
        EXPECT_EQ(MapGetSurfaceKind({-3072, 3072, 0, 0}), c.kind) << "the map's corner sample";
    }
    // Off the terrain, or not a number: no kind. A plane without path maps
    // for it has no prop either.
    EXPECT_EQ(MapGetSurfaceKind({9000, 0, 0, 0}), 0u);
    EXPECT_EQ(MapGetSurfaceKind({std::numeric_limits<float>::quiet_NaN(), 0, 0, 0}), 0u);
    EXPECT_EQ(MapGetSurfaceKind({100, 100, 3, 0}), 0u);
}

TEST_F(MapFacade, TerrainProfileSightAndHeightSamplesOfTheDefaultMap) {
    TArray<CVector3> line;
    EXPECT_FALSE(MapQueryTerrainLine({0, 0}, {100, 0}, &line)) << "no map";
    MapLoad(u"(null)", 0, nullptr, nullptr);
    const CRect rect = Rect();

    // Inside: ordered outward, a sample every quarter tile, on the flat
    // ground at -100.
    ASSERT_TRUE(MapQueryTerrainLine({100, 10}, {-300, 10}, &line));
    ASSERT_EQ(line.Count(), 400u / 24 + 1 + 1);
    EXPECT_EQ(line[0].x, 100.0f);
    EXPECT_EQ(line[line.Count() - 1].x, -300.0f);
    for (uint32_t i = 0; i < line.Count(); ++i) {
        EXPECT_EQ(line[i].z, -100.0f);
        EXPECT_EQ(line[i].y, 10.0f);
        if (i) {
            EXPECT_LT(line[i].x, line[i - 1].x);
        }
    }
    // Out past the east edge: clipped there.
    ASSERT_TRUE(MapQueryTerrainLine({rect.x1 - 200, 10}, {rect.x1 + 500, 10}, &line));
    EXPECT_EQ(line[0].x, rect.x1 - 200);
    EXPECT_EQ(line[line.Count() - 1].x, rect.x1);
    EXPECT_FALSE(MapQueryTerrainLine({rect.x1 + 10, 0}, {rect.x1 + 90, 0}, &line));
    EXPECT_EQ(line.Count(), 0u);
    EXPECT_FALSE(MapQueryTerrainLine({std::nanf(""), 0}, {0, 0}, &line));

    // The ground blocks only when the terrain is asked for.
    float fraction = 7;
    EXPECT_FALSE(MapLineOfSight({0, 0, -300}, {0, 0, 100}, 4, &fraction, 0));
    EXPECT_EQ(fraction, 7.0f);
    EXPECT_TRUE(MapLineOfSight({0, 0, -300}, {0, 0, 100}, 4 | MAP_SIGHT_TERRAIN, &fraction, 0));
    EXPECT_NEAR(fraction, 0.5f, 1e-4f);
    EXPECT_FALSE(MapLineOfSight({5, 5, 5}, {5, 5, 5}, MAP_SIGHT_TERRAIN, &fraction, 0));

    TrnRect dims;
    ASSERT_TRUE(MapGetTerrainVertexDims(&dims));
    EXPECT_EQ(dims.x1, uint32_t((rect.x1 - rect.x0) / MAP_TILE_SIZE) + 1);
    TrnRect corner = {2, 3, 4, 5};
    TBlockGridCursor<float> cursor;
    MapGetTerrainHeightCursor(&cursor, corner);
    uint32_t samples = 0;
    while (float* height = cursor.Next()) {
        EXPECT_EQ(*height, -100.0f);
        ++samples;
    }
    EXPECT_EQ(samples, 4u);
    TrnRect vertexRect;
    EXPECT_TRUE(MapGetTerrainVertexRect({0, 0, 200, 200}, 1, &vertexRect, nullptr, nullptr));
    EXPECT_LT(vertexRect.x0, vertexRect.x1);
}

// The render passes on the recording back end.
class MapFacadeRender : public MapFacade {
protected:
    void SetUp() override {
        MapFacade::SetUp();
        GrRegisterAll();
        GrRecordReset();
        m_gr = GrDeviceCreate(0, 0, nullptr);
        ASSERT_TRUE(m_gr);
        GrDeviceSetCurrent(m_gr);
        GrDeviceSetMode(m_gr, 2);
    }
    void TearDown() override {
        MapFacade::TearDown();
        HandleClose(m_gr);
    }
    HGrDevice m_gr = nullptr;
};

TEST_F(MapFacadeRender, TheFirstUpdateOfAMapResetsTheDeviceStateOnce) {
    CVector3 viewDir;
    for (uint32_t map = 0; map < 2; ++map) {
        MapLoad(u"(null)", 0, nullptr, nullptr);
        for (uint32_t frame = 0; frame < 3; ++frame)
            MapUpdate(0, {0, 0, -2000}, {500, 0, 0}, {0, 0, -1}, &viewDir);
        EXPECT_EQ(MapGetCurrent()->cameraFlags, MAP_CAMERA_STORED | MAP_CAMERA_DEVICE_READY);
    }
    GrDeviceFlush(m_gr);
    EXPECT_EQ(GrRecordPacketsOf(DDI_CMD_RESET_STATE).size(), 2u) << GrRecordLog();
}

TEST_F(MapFacadeRender, PassesWithoutWaterAskForNoClearAndKeepTheStacksBalanced) {
    MapLoad(u"(null)", 0, nullptr, nullptr);
    CVector3 viewDir;
    MapUpdate(0, {0, 0, -2000}, {500, 0, 0}, {0, 0, -1}, &viewDir);
    TArray<HGrModel> models;
    uint32_t clear = 7, color = 0;
    EXPECT_EQ(MapRenderPass({0.5f, &models, nullptr, &clear, &color}), 0u);
    EXPECT_EQ(clear, 0u);
    // The flat default terrain's chunks around the camera are the map's
    // only models.
    EXPECT_GT(models.Count(), 0u);
    models.SetCount(0);
    MapRenderReflection(0.5f, 0, nullptr);
    EXPECT_ASSERT(MapRenderPass({0, nullptr, nullptr, nullptr, nullptr}), "models");
    EXPECT_ASSERT(MapRenderPass({0, &models, nullptr, &clear, nullptr}), "clearColor");

    MapCallRecorder calls;
    MapRecord* map = MapGetCurrent();
    const CVector3 eye = map->cameraEye;
    MapRenderFromCamera({0, 0, -7000}, {1, 0, 0}, {0, 0, -1}, nullptr);
    EXPECT_EQ(map->cameraEye.z, eye.z) << "the frame's camera comes back";
    EXPECT_EQ(map->renderModels.Count(), 0u);
    EXPECT_TRUE(map->renderFlags & MAP_RENDER_OVERLAYS);
    const std::vector<std::string> expected = {
        "SndSetListener", "SndUpdate", "ModelSetAlwaysAnimate", "ModelSetImmediateTextures",
        "ModelSetAlwaysAnimate", "ModelSetImmediateTextures", "SndSetListener", "SndUpdate"};
    EXPECT_EQ(calls.Calls(), expected);
}

// Preference 0 hangs the visibility grid's picture before the camera.
TEST_F(MapFacadeRender, TheVisibilityPictureJoinsThePassesWhilePreferenceZeroIsSet) {
    MapLoad(u"(null)", 0, nullptr, nullptr);
    CVector3 viewDir;
    MapUpdate(0, {0, 0, -2000}, {500, 0, 0}, {0, 0, -1}, &viewDir);
    auto pass = [] {
        TArray<HGrModel> models;
        MapRenderPass({0.1f, &models, nullptr, nullptr, nullptr});
        return models.Count();
    };
    const uint32_t without = pass();
    const uint32_t textures = GrTestLiveCount(GR_TEST_TEXTURE), live = GrTestLiveCount(GR_TEST_MODEL);
    MapSetPref(MAP_PREF_VIS_DEBUG, 1);
    EXPECT_EQ(pass(), without + 1);
    EXPECT_EQ(pass(), without + 1) << "made anew, not piled up";
    EXPECT_EQ(GrTestLiveCount(GR_TEST_TEXTURE), textures + 1);
    EXPECT_EQ(GrTestLiveCount(GR_TEST_MODEL), live + 1);
    MapSetPref(MAP_PREF_VIS_DEBUG, 0);
    EXPECT_EQ(pass(), without);
    EXPECT_EQ(GrTestLiveCount(GR_TEST_TEXTURE), textures);
    EXPECT_EQ(GrTestLiveCount(GR_TEST_MODEL), live);
    // Unloading lets go of the picture too.
    MapSetPref(MAP_PREF_VIS_DEBUG, 1);
    pass();
    MapUnload();
    MapSetPref(MAP_PREF_VIS_DEBUG, 0);
    MapLoad(u"(null)", 0, nullptr, nullptr);
    MapUpdate(0, {0, 0, -2000}, {500, 0, 0}, {0, 0, -1}, &viewDir);
    pass();
    EXPECT_EQ(GrTestLiveCount(GR_TEST_TEXTURE), textures);
}

TEST_F(MapFacadeRender, ThePathDebugModelJoinsThePassesWhileShown) {
    LoadPathField();
    CVector3 viewDir;
    MapUpdate(0, {0, 0, -2000}, {500, 0, 0}, {0, 0, -1}, &viewDir);
    TArray<HGrModel> models;
    uint32_t clear = 0, color = 0;
    MapRenderPass({0.5f, &models, nullptr, &clear, &color});
    const uint32_t without = models.Count();
    const std::vector<HGrModel> before(models.Ptr(), models.Ptr() + models.Count());
    const uint32_t live = GrTestLiveCount(GR_TEST_MODEL);
    MapPathToggleDebug(0xFFFF00FF);
    EXPECT_EQ(GrTestLiveCount(GR_TEST_MODEL), live + 1);
    models.SetCount(0);
    MapRenderPass({0.5f, &models, nullptr, &clear, &color});
    ASSERT_EQ(models.Count(), without + 1);
    // The new model (the sky's come after it).
    uint32_t added = 0;
    while (added < models.Count() && std::find(before.begin(), before.end(), models[added]) != before.end())
        ++added;
    ASSERT_LT(added, models.Count());
    // The field's four edges, each cut where the rows and columns meet,
    // as quads reaching 100 above and below the ground.
    const std::vector<GrVector3> walls = GrTestModelPositions(models[added]);
    ASSERT_GE(walls.size(), 4u * 48);
    const float ground = MapGetAltitude({walls[0].x, walls[0].y, 0, PATH_NO_TRAPEZOID}, 10);
    EXPECT_EQ(walls[0].z, ground + 100);
    EXPECT_EQ(walls[1].z, ground - 100);
    MapPathToggleDebug(0xFFFF00FF);
    models.SetCount(0);
    MapRenderPass({0.5f, &models, nullptr, &clear, &color});
    EXPECT_EQ(models.Count(), without);
    EXPECT_EQ(GrTestLiveCount(GR_TEST_MODEL), live);
}

TEST_F(MapFacadeRender, ThePathOverlayShowsTheWalkableTilesOnTheTerrain) {
    LoadPathField();
    MapRecord* map = MapGetCurrent();
    const uint32_t textures = GrTestLiveCount(GR_TEST_TEXTURE);
    MapTogglePathOverlay();
    EXPECT_EQ(map->pathOverlayShown, 1u);
    EXPECT_EQ(GrTestLiveCount(GR_TEST_TEXTURE), textures + 1) << "the terrain holds the mask";
    MapTogglePathOverlay();
    EXPECT_EQ(map->pathOverlayShown, 0u);
}

TEST(MapPathMask, SameSizeIsRedWhereSetAndLargerPicturesAverage) {
    const uint8_t square[4] = {1, 0, 0, 1};
    uint16_t same[4];
    MapPathMaskToImage({2, 2}, square, {2, 2}, same);
    EXPECT_EQ(same[0], 30720);
    EXPECT_EQ(same[1], 0);
    EXPECT_EQ(same[3], 30720);
    // A 3 x 1 mask over 4 x 4: each pixel covers 3/4 of a cell across.
    const uint8_t row[3] = {255, 0, 255};
    uint16_t wide[16];
    MapPathMaskToImage({3, 1}, row, {4, 4}, wide);
    // Pixel 0: all in cell 0; pixel 1: 1/3 in cell 0, 2/3 in cell 1.
    EXPECT_EQ(wide[0], uint16_t(((255 * 15 + 128) >> 8) << 11));
    EXPECT_EQ(wide[1], uint16_t((((85 * 15) + 128) >> 8) << 11));
    EXPECT_EQ(wide[4], wide[0]) << "every row alike";
    EXPECT_ASSERT(MapPathMaskToImage({3, 1}, row, {3, 4}, wide), "MathIsPow2");
}

// The generated world's environment follows the camera's target: the mist
// over the lake, the darker light in the valley, and the evening that a
// fade brings.
TEST_F(MapFacadeRender, HazeAndLightChangeByPlace) {
    const uint32_t fileId = NextFileId();
    MapTestWriteStream(fileId, 0, MapWriteWorld(fileId, 3, 4));
    ASSERT_EQ(MapLoad(Name(fileId).c_str(), 0, nullptr, nullptr), 1u);
    const MapWorldPlaces places = MapWorldFindPlaces(3, 4);
    const CRect rect = Rect();
    CVector3 viewDir;
    const auto lookAt = [&](float x, float y) {
        MapUpdate(1 / 30.0f, {x - 1000, y - 1000, -2000}, {x, y, 0}, {0, 0, -1}, &viewDir);
    };
    // Far from both: the day.
    const float farX = places.lakeX < (rect.x0 + rect.x1) / 2 ? rect.x1 - 500 : rect.x0 + 500;
    lookAt(farX, places.lakeY);
    EXPECT_EQ(IGrDeviceGetHaze(m_gr)->nearDistance, 9000.0f);
    EnvLighting day;
    MapGetEnvLighting(0, &day);
    // Over the lake: the mist.
    lookAt(places.lakeX, places.lakeY);
    EXPECT_EQ(IGrDeviceGetHaze(m_gr)->nearDistance, 200.0f);
    EXPECT_EQ(IGrDeviceGetHaze(m_gr)->farDistance, 6000.0f);
    // In the valley: less sun.
    lookAt(places.valleyX, places.valleyY);
    EnvLighting valley;
    MapGetEnvLighting(0, &valley);
    EXPECT_LT(valley.sunIntensity, day.sunIntensity);
    EnvLighting global;
    MapGetEnvLighting(1, &global);
    EXPECT_EQ(global.sunIntensity, day.sunIntensity);
    // The evening replaces the day at once.
    MapEnvFade(ENV_WORLD_DAY_TAG, ENV_WORLD_EVENING_TAG, 30);
    lookAt(farX, places.lakeY);
    EXPECT_EQ(IGrDeviceGetHaze(m_gr)->nearDistance, 4000.0f);
    EXPECT_EQ(MapGetEnvWaterKind(), 1u);
    EXPECT_NEAR(MapGetWaterLevel(), 0.0f, 3 * 1.5f);
    // High detail reaches farther through the haze.
    MapSetPref(MAP_PREF_HIGH_DETAIL, 1);
    lookAt(farX, places.lakeY);
    EXPECT_FLOAT_EQ(IGrDeviceGetHaze(m_gr)->farDistance, 22000.0f * 1.55f);
    MapSetPref(MAP_PREF_HIGH_DETAIL, 0);
}

// The generated world's shores: each chain runs with the water on its left,
// where its strips reach out from the waterline over the water; and only
// the cells the visibility grid sees draw them.
TEST_F(MapFacadeRender, ShoresReachOverTheWaterAndDrawOnlyWhereSeen) {
    const uint32_t fileId = NextFileId();
    MapTestWriteStream(fileId, 0, MapWriteWorld(fileId, 3, 4));
    ASSERT_EQ(MapLoad(Name(fileId).c_str(), 0, nullptr, nullptr), 1u);
    MapRecord* map = MapGetCurrent();
    ShoreLayer* shore = static_cast<ShoreLayer*>(map->shore);
    ASSERT_TRUE(shore);
    ASSERT_FALSE(shore->chains.empty());
    uint32_t wet = 0, dry = 0;
    for (const ShoreChain& chain : shore->chains)
        for (uint32_t i = 0; i + 1 < chain.GetPointCount(); ++i) {
            const CVector2 a = chain.points[i], b = chain.points[i + 1];
            const float dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
            if (length < 1)
                continue;
            // A tile out to the left of the segment's middle (z down: the
            // water lies below the level 0).
            const float x = (a.x + b.x) / 2 - dy / length * 96, y = (a.y + b.y) / 2 + dx / length * 96;
            (MapGetTerrainAltitude(x, y, 0) > 0 ? wet : dry) += 1;
        }
    EXPECT_GT(wet, 20 * dry) << wet << " wet, " << dry << " dry";

    const MapWorldPlaces places = MapWorldFindPlaces(3, 4);
    CVector3 viewDir;
    const auto drawn = [&](const CVector3& eye) {
        MapUpdate(1 / 30.0f, eye, {places.lakeX, places.lakeY, 0}, {0, 0, -1}, &viewDir);
        TArray<HGrModel> models;
        uint32_t clear = 0, colour = 0;
        MapRenderPass({0, &models, nullptr, &clear, &colour});
        uint32_t shoreModels = 0, expected = 0;
        const ShoreMap& m = shore->map;
        for (int32_t gy = m.active.y0; gy < m.active.y1; ++gy)
            for (int32_t gx = m.active.x0; gx < m.active.x1; ++gx) {
                const ShoreCell& cell = m.m_grid[uint32_t(gx - m.originX) + SHORE_WINDOW * uint32_t(gy - m.originY)];
                for (HGrModel model : {cell.modelA, cell.modelB}) {
                    if (!model)
                        continue;
                    shoreModels += std::find(models.Ptr(), models.Ptr() + models.Count(), model) !=
                                   models.Ptr() + models.Count();
                    expected += MapVisIsChunkVisible(MAP_VIS_VISIBLE, gx, m.rows - 1 - gy);
                }
            }
        EXPECT_EQ(shoreModels, expected);
        return shoreModels;
    };
    // From above the lake every shore cell is seen; from low down across
    // the map the hills hide some.
    const uint32_t above = drawn({places.lakeX, places.lakeY, -9000});
    EXPECT_GT(above, 0u);
    const CRect rect = Rect();
    uint32_t fewest = above;
    for (const CVector2 corner : {CVector2{rect.x0 + 300, rect.y0 + 300}, CVector2{rect.x1 - 300, rect.y0 + 300},
                                  CVector2{rect.x0 + 300, rect.y1 - 300}, CVector2{rect.x1 - 300, rect.y1 - 300}}) {
        const float ground = MapGetTerrainAltitude(corner.x, corner.y, 0);
        fewest = std::min(fewest, drawn({corner.x, corner.y, ground - 60}));
    }
    EXPECT_LT(fewest, above) << "some shore hidden behind the hills";
}

// The generated world with everything mapgen writes beside it (its props'
// models, tile, water, sky and foam textures) goes through the download's
// conversion and the load, and 200 frames fly round its lake on the
// recording device: no line of the log says anything failed.
TEST_F(MapFacadeRender, TheGeneratedWorldConvertsLoadsAndFlies200FramesWithoutAFailureInTheLog) {
    const uint32_t fileId = NextFileId() << 8;
    constexpr uint32_t SEED = 1, CHUNKS = 4;
    std::vector<PropsWorldFile> files;
    const MapBytes world = MapWriteWorldWithProps(fileId, SEED, CHUNKS, &files);
    for (const PropsWorldFile& file : MapWriteWorldWaterFiles(fileId, SEED))
        files.push_back(file);
    for (const PropsWorldFile& file : files)
        MapTestWriteStream(file.fileId, 0, file.bytes);
    LogCapture log;
    // The tile textures as the download lands them: expanded on arrival.
    for (uint32_t k = 0; k < TRN_TEST_GROUNDS; ++k) {
        const MapBytes texture = TrnTestTileTexture(TrnTestGround(k), SEED);
        TArray<uint8_t> expanded;
        ASSERT_TRUE(MapExpandDownloadedTerrainTexture(fileId + 1 + k, uint32_t(texture.size()), texture.data(),
                                                      &expanded));
        MapTestWriteStream(fileId + 1 + k, 0,
                          expanded.Count() ? MapBytes(expanded.Ptr(), expanded.Ptr() + expanded.Count()) : texture);
    }
    MapTestWriteStream(fileId, 0, world);
    TArray<uint8_t> converted;
    ASSERT_TRUE(MapConvertAndWrite(fileId, uint32_t(world.size()), world.data(), &converted, nullptr, nullptr));
    ASSERT_EQ(MapTestReadStream(fileId, 1).size(), converted.Count());
    ASSERT_EQ(MapLoad(Name(fileId).c_str(), 0, nullptr, nullptr), 1u);
    MapRecord* map = MapGetCurrent();
    ASSERT_TRUE(map->terrain && map->props && map->path && map->shore && map->water && map->sight);
    const MapWorldPlaces places = MapWorldFindPlaces(SEED, CHUNKS);
    CVector3 viewDir;
    for (uint32_t frame = 0; frame < 200; ++frame) {
        const float a = 6.2831853f * float(frame) / 200;
        const float x = places.lakeX + 1.5f * places.lakeRadius * std::cos(a);
        const float y = places.lakeY + 1.5f * places.lakeRadius * std::sin(a);
        const CVector3 eye = {x, y, MapGetAltitude({x, y, 0, 0}, 0) - 400};
        MapUpdate(1 / 30.0f, eye, {places.lakeX, places.lakeY, 0}, {0, 0, -1}, &viewDir);
        MapRenderReflection(1 / 30.0f, 0, nullptr);
        TArray<HGrModel> models;
        uint32_t clear = 0, colour = 0;
        MapRenderPass({1 / 30.0f, &models, nullptr, &clear, &colour});
        GrDeviceRenderModels(m_gr, models.Count(), models.Ptr(), 0);
        GrDeviceEndFrame(m_gr);
        GrTexturePollFiles();
    }
    GrDeviceFlush(m_gr);
    // Warnings about the content may stand (a tile with more layers than
    // are drawn); nothing may have failed.
    for (const LogCapture::Line& line : log.Lines())
        EXPECT_LT(line.severity, LOG_SEVERITY_ERROR) << std::string(line.text.begin(), line.text.end());
    EXPECT_FALSE(log.Saw(u"Bloating")) << "every file arrived expanded";
}

// A map without an Environment chunk has the default one.
TEST_F(MapFacadeRender, TheDefaultMapHasTheDefaultEnvironment) {
    MapLoad(u"(null)", 0, nullptr, nullptr);
    ASSERT_TRUE(MapGetCurrent()->environment && MapGetCurrent()->water);
    CVector3 viewDir;
    MapUpdate(0, {0, 0, -2000}, {500, 0, 0}, {0, 0, -1}, &viewDir);
    EXPECT_EQ(IGrDeviceGetHaze(m_gr)->nearDistance, 5000.0f);
    EXPECT_EQ(IGrDeviceGetHaze(m_gr)->farDistance, 15000.0f);
    EnvLighting light;
    MapGetEnvLighting(0, &light);
    EXPECT_FLOAT_EQ(light.sunAngle, 0.785398f);
    EXPECT_ASSERT(MapGetEnvLighting(2, &light), "No valid case for switch variable 'type'");
    MapSetEnvLightPass(1);
    MapSetEnvLightPass(0);
    MapUnload();
    EXPECT_EQ(IGrDeviceGetHaze(m_gr)->farDistance, 0.0f);
}

}  // namespace
