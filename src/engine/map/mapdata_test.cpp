/*
 * Builds map images in memory with CMapBuilder and checks how they load, convert, default and
 * unwind, down to the lines logged. One group of tests runs the real chunk kinds through
 * MapLoadData, MapCreateDefault and MapConvert. The other hands IMapLoadData, IMapCreateDefault
 * and IMapDestroy a table of recording functions, so that only the order of calls is judged. The
 * recorders share s_dataCalls and s_dataFailKind, which outlive a test: a test clears the first
 * before its run, and the one that sets the second puts it back.
 */
#include "base/rtl/log/log_testing.h"
#include "engine/map/collision/collapi.h"
#include "engine/map/env/env.h"
#include "engine/map/locations/locations.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapdata_internal.h"
#include "engine/map/maplight.h"
#include "engine/map/terrain/trnterrain.h"
#include "engine/map/testing/mapwrite_testing.h"
#include "engine/map/water/water.h"

#include "testing/zv_test.h"

#include <string>
#include <vector>

namespace {

const uint32_t s_dataGuid[4] = {1, 2, 3, 4};

// The same name goes into the Map Parameters chunk and into the load and convert calls. Logged
// lines show it as '0x001234', the file id padded to six hex digits. Being static, the string
// keeps its c_str() pointers valid for the whole run.
const std::u16string& DataMapName() {
    static const std::u16string name = MapArchiveName(0x1234);
    return name;
}

// Header and Map Parameters of a 2 x 2 map, in the stage given.
void AddHeaderAndParams(CMapBuilder* builder, uint32_t stage) {
    builder->SetData(MAP_CHUNK_HEADER, stage, MapWriteHeader());
    builder->SetData(MAP_CHUNK_PARAMS, stage,
                     MapWriteParams(MapWriteParamsOfChunks(2, 2, s_dataGuid), DataMapName().c_str()));
}

// The image may be a temporary, as in the first test: it lives until the call returns and is gone
// when the map is examined, so the checks there also need a map that does not lean on the image.
MapRecord* LoadImage(const MapBytes& image, MsProgress* progress) {
    return MapLoadData(MAP_TYPE_CLIENT, DataMapName().c_str(), 0, uint32_t(image.size()), image.data(), progress);
}

TEST(MapData, HeaderAndParamsLoadWithEveryOtherKindByDefault) {
    CMapBuilder builder;
    AddHeaderAndParams(&builder, MAP_STAGE_BLOATED);
    MsProgress progress;
    MapRecord* map = LoadImage(builder.Image(), &progress);
    ASSERT_TRUE(map);
    // Two chunks of 3072 units make 6144, centred on the origin: -3072 to 3072 on each axis.
    EXPECT_EQ(map->params.rect.x0, -3072.0f);
    EXPECT_EQ(map->params.rect.y1, 3072.0f);
    EXPECT_EQ(map->params.guid[3], 4u);
    ASSERT_TRUE(map->locations);
    EXPECT_EQ(map->locations->lists[0].Count(), 0u);
    ASSERT_TRUE(map->collision);
    ASSERT_TRUE(map->light);
    EXPECT_EQ(map->light->lights.Count(), 0u);
    EXPECT_EQ(map->mission.startPoints[2].Count(), 1u);   // the default point
    EXPECT_EQ(map->mission.cameraEye.z, -7000.0f);
    EXPECT_NEAR(progress.m_current, 1.0f, 1e-5f);
    // The same single entry is expected in LoadFailures after a failed load, so an early exit has
    // to leave the task list as a finished load does.
    EXPECT_EQ(progress.m_tasks.Count(), 1u);
    MapDestroy(map);
}

// Each row builds a map image and says how its load ends.
TEST(MapData, LoadFailures) {
    struct Case {
        const char* what;
        uint8_t riffType;
        // A plain function pointer, so the lambdas below capture nothing and reach the guid and
        // the map name at namespace scope.
        void (*build)(CMapBuilder*);
        const char16_t* log;   // a line the failure logs
    };
    const Case cases[] = {
        {"no header", MAP_RIFF_TYPE_CLIENT,
         [](CMapBuilder* b) {
             b->SetData(MAP_CHUNK_PARAMS, MAP_STAGE_BLOATED,
                        MapWriteParams(MapWriteParamsOfChunks(2, 2, s_dataGuid), DataMapName().c_str()));
         },
         u"Map '0x001234' missing chunk 'Header Bloated Data'"},
        {"header of another version", MAP_RIFF_TYPE_CLIENT,
         [](CMapBuilder* b) {
             AddHeaderAndParams(b, MAP_STAGE_BLOATED);
             // Set after the good header for the same kind and stage: the row relies on the later
             // data taking its place, since the log must report version 4.
             b->SetData(MAP_CHUNK_HEADER, MAP_STAGE_BLOATED, MapWriteHeader(4));
         },
         u"Map incorrect header version (found 4, expected 3)"},
        {"header of another signature", MAP_RIFF_TYPE_CLIENT,
         [](CMapBuilder* b) {
             AddHeaderAndParams(b, MAP_STAGE_BLOATED);
             MapBytes header = MapWriteHeader();
             // Flipping one bit changes the byte whatever its value is, while the length and the
             // rest of the header stay right, so nothing but the signature can be refused.
             header[0] ^= 1;
             b->SetData(MAP_CHUNK_HEADER, MAP_STAGE_BLOATED, header);
         },
         u"Map '0x001234' corrupt chunk 'Header Bloated Data'"},
        {"only a Stripped copy", MAP_RIFF_TYPE_CLIENT,
         [](CMapBuilder* b) { AddHeaderAndParams(b, MAP_STAGE_STRIP); },
         u"Map '0x001234' missing chunk 'Header Bloated Data'"},
        {"empty map rectangle", MAP_RIFF_TYPE_CLIENT,
         [](CMapBuilder* b) {
             AddHeaderAndParams(b, MAP_STAGE_BLOATED);
             MapParams params = MapWriteParamsOfChunks(2, 2, s_dataGuid);
             // Zero width with the height still 6144: one collapsed axis is enough to make the
             // parameters corrupt.
             params.rect.x1 = params.rect.x0;
             b->SetData(MAP_CHUNK_PARAMS, MAP_STAGE_BLOATED, MapWriteParams(params, DataMapName().c_str()));
         },
         u"Map '0x001234' corrupt chunk 'Map Parameters Bloated Data'"},
        {"bad dependency list", MAP_RIFF_TYPE_CLIENT,
         [](CMapBuilder* b) {
             AddHeaderAndParams(b, MAP_STAGE_BLOATED);
             // Five bytes are no whole number of 16-bit characters, the unit of dependency names.
             // No Water data goes with the list, so the list alone has to fail the load.
             b->SetChunk(MapChunkId(MAP_CHUNK_WATER, MAP_CHUNK_TYPE_DEPENDENCIES, MAP_STAGE_BLOATED), {1, 2, 3, 4, 5});
         },
         u"Map '0x001234' corrupt chunk 'Water Bloated Dependencies'"},
        {"light that runs past its chunk", MAP_RIFF_TYPE_CLIENT,
         [](CMapBuilder* b) {
             AddHeaderAndParams(b, MAP_STAGE_BLOATED);
             MapBytes light = MapWriteLightPayload({{1, 2, 3, 4, 5, 6, 7, 8, 9}});
             // The payload describes one light of nine values; without its last byte the light
             // ends one byte past the chunk.
             light.pop_back();
             b->SetData(MAP_CHUNK_LIGHT, MAP_STAGE_BLOATED, light);
         },
         u"Map '0x001234' corrupt chunk 'Light Bloated Data'"},
        {"other chunk-file type", 2,
         [](CMapBuilder*) {},
         u"Map '0x001234' is not a valid riff type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMapBuilder builder(c.riffType);
        // The row with chunk-file type 2 adds no chunks at all, yet expects the type to be logged:
        // the type has to be judged before the header is looked for.
        c.build(&builder);
        // Made anew for each row, so a line logged by one failure cannot satisfy the check of the
        // next.
        LogCapture log;
        MsProgress progress;
        MapBytes image = builder.Image();
        EXPECT_EQ(LoadImage(image, &progress), nullptr);
        EXPECT_TRUE(log.Saw(c.log));
        EXPECT_EQ(progress.m_tasks.Count(), 1u);
    }
}

// A table of recording rows: every kind of the client list creates, loads
// and destroys through them, noting the order.
std::vector<std::string> s_dataCalls;
// The kind whose RecordLoad fails. MAP_CHUNK_KINDS is one past the last kind, so with this value
// every recorded load succeeds.
uint32_t s_dataFailKind = MAP_CHUNK_KINDS;

// Notes no kind, unlike the two recorders below, so creations can be counted but not told apart.
// It leaves the map's fields untouched.
void RecordCreate(const MapDims&, uint32_t, uint32_t, MsProgress*, MapRecord*) { s_dataCalls.push_back("create"); }
// The row functions get no kind as an argument. A template instance per kind gives every row a
// function of its own that knows which kind it stands for.
template <uint32_t KIND>
void RecordDestroy(uint32_t, MapRecord*) {
    s_dataCalls.push_back("destroy " + std::string(MapChunkKindName(KIND)));
}
template <uint32_t KIND>
bool RecordLoad(uint32_t, const char16_t*, uint32_t, uintptr_t, uint32_t, const uint8_t*, const char16_t*, MsProgress*,
                MapRecord*) {
    // Noted before the result is decided, so the kind that fails appears in the list too.
    s_dataCalls.push_back("load " + std::string(MapChunkKindName(KIND)));
    return KIND != s_dataFailKind;
}

// Expands to one assignment per kind, from 0 to MAP_CHUNK_KINDS - 1. The names come from the real
// table so that log lines read as they do in a normal load.
template <uint32_t... KINDS>
void FillRecordingRows(MapChunkInfo* table, std::integer_sequence<uint32_t, KINDS...>) {
    ((table[KINDS] = {RecordCreate, RecordDestroy<KINDS>, RecordLoad<KINDS>, nullptr, g_mapChunkInfo[KINDS].name}),
     ...);
}

TEST(MapData, ACorruptChunkUnwindsTheEarlierLayersInReverse) {
    MapChunkInfo table[MAP_CHUNK_KINDS];
    FillRecordingRows(table, std::make_integer_sequence<uint32_t, MAP_CHUNK_KINDS>());
    // Every chunk up to Environment is there; Environment fails.
    CMapBuilder builder;
    // One byte of payload is enough, because the recorders do not read the data; the chunk only
    // has to be present for its load function to be called.
    for (uint32_t kind : {MAP_CHUNK_HEADER, MAP_CHUNK_PARAMS, MAP_CHUNK_PROPS, MAP_CHUNK_ZONES, MAP_CHUNK_COLLISION,
                          MAP_CHUNK_CUBEMAP, MAP_CHUNK_TERRAIN, MAP_CHUNK_MISSION, MAP_CHUNK_WATER, MAP_CHUNK_PATH,
                          MAP_CHUNK_ENVIRONMENT})
        builder.SetData(kind, MAP_STAGE_BLOATED, {1});
    s_dataCalls.clear();
    s_dataFailKind = MAP_CHUNK_ENVIRONMENT;
    LogCapture log;
    MsProgress progress;
    MapBytes image = builder.Image();
    EXPECT_EQ(IMapLoadData(table, MAP_TYPE_CLIENT, DataMapName().c_str(), 0, uint32_t(image.size()), image.data(),
                           &progress),
              nullptr);
    // Eleven loads, then ten destroys. Environment has no destroy because its own load failed: a
    // load function that returns false must have cleaned up after itself. No "create" appears
    // either, as the load stops before it reaches a later kind that would need a default.
    const std::vector<std::string> want = {
        "load Header",        "load Map Parameters", "load Props",        "load Zones",
        "load Collision",     "load CubeMap",        "load Terrain",      "load Mission",
        "load Water",         "load Path",           "load Environment",  "destroy Path",
        "destroy Water",      "destroy Mission",     "destroy Terrain",   "destroy CubeMap",
        "destroy Collision",  "destroy Zones",       "destroy Props",     "destroy Map Parameters",
        "destroy Header",
    };
    EXPECT_EQ(s_dataCalls, want);
    EXPECT_TRUE(log.Saw(u"Map '0x001234' corrupt chunk 'Environment Bloated Data'"));
    // Put back so that recorded loads in other tests succeed again.
    s_dataFailKind = MAP_CHUNK_KINDS;
}

TEST(MapData, CreateDefaultAndDestroyRunTheListBothWays) {
    MapChunkInfo table[MAP_CHUNK_KINDS];
    FillRecordingRows(table, std::make_integer_sequence<uint32_t, MAP_CHUNK_KINDS>());
    s_dataCalls.clear();
    MsProgress progress;
    MapRecord* map = IMapCreateDefault(table, MAP_TYPE_SERVER, {6144, 6144}, &progress);
    // One creation for each kind of the server list, matching the nine destroys below. That list
    // is shorter than the client's: Water, Collision and Environment, for example, are not in it.
    EXPECT_EQ(s_dataCalls.size(), 9u);
    // Emptied between the two halves so that the destroy order is compared alone.
    s_dataCalls.clear();
    IMapDestroy(table, map);
    const std::vector<std::string> want = {"destroy PathEngine", "destroy Sight", "destroy Locations", "destroy Path",
                                           "destroy Mission",    "destroy Terrain", "destroy Props",
                                           "destroy Map Parameters", "destroy Header"};
    EXPECT_EQ(s_dataCalls, want);
}

TEST(MapData, DefaultMap) {
    MsProgress progress;
    MapRecord* map = MapCreateDefault(MAP_TYPE_CLIENT, {6144, 6144}, &progress);
    EXPECT_EQ(map->params.rect.x0, -3072.0f);
    EXPECT_EQ(map->params.rect.x1, 3072.0f);
    EXPECT_TRUE(map->locations && map->collision && map->light);
    MapDestroy(map);
}

// The Stripped world converts; kinds without a chunk and with a
// create-default get no chunk; the result loads.
TEST(MapData, ConversionWritesNoChunkForAnAbsentKindWithADefault) {
    // Seed 5 and 8 x 8 chunks; the sizes checked after the load follow from the 8.
    MapBytes stripped = MapWriteWorld(0x1234, 5, 8);
    TArray<uint8_t> bloated;
    MsProgress progress;
    ASSERT_TRUE(MapConvert(DataMapName().c_str(), uint32_t(stripped.size()), stripped.data(), MAP_TYPE_CLIENT,
                           MAP_STAGE_BLOATED, &progress, &bloated, nullptr, nullptr));
    EXPECT_NEAR(progress.m_current, 1.0f, 1e-5f);
    MapBytes image(bloated.Ptr(), bloated.Term());
    std::vector<uint32_t> ids;
    for (const MapChunkView& chunk : MapReadChunks(image))
        ids.push_back(chunk.id);
    // The order counts as well as the content. Each id is kind, type and stage: type 0 is the data
    // and stage 2 the Bloated one. A dependency list directly follows the data of its kind. Props,
    // Zones and Path have no entry, as the world holds none of them.
    const std::vector<uint32_t> want = {
        MapChunkId(MAP_CHUNK_HEADER, 0, 2),    MapChunkId(MAP_CHUNK_PARAMS, 0, 2),
        MapChunkId(MAP_CHUNK_COLLISION, 0, 2), MapChunkId(MAP_CHUNK_CUBEMAP, 0, 2), MapChunkId(MAP_CHUNK_TERRAIN, 0, 2),
        MapChunkId(MAP_CHUNK_TERRAIN, MAP_CHUNK_TYPE_DEPENDENCIES, 2), MapChunkId(MAP_CHUNK_MISSION, 0, 2),
        MapChunkId(MAP_CHUNK_WATER, 0, 2),     MapChunkId(MAP_CHUNK_WATER, MAP_CHUNK_TYPE_DEPENDENCIES, 2),
        MapChunkId(MAP_CHUNK_ENVIRONMENT, 0, 2), MapChunkId(MAP_CHUNK_ENVIRONMENT, MAP_CHUNK_TYPE_DEPENDENCIES, 2),
        MapChunkId(MAP_CHUNK_LOCATIONS, 0, 2), MapChunkId(MAP_CHUNK_LIGHT, 0, 2),
        MapChunkId(MAP_CHUNK_SHORE, 0, 2),     MapChunkId(MAP_CHUNK_SHORE, MAP_CHUNK_TYPE_DEPENDENCIES, 2),
        MapChunkId(MAP_CHUNK_SOUND, 0, 2),     MapChunkId(MAP_CHUNK_SOUND, MAP_CHUNK_TYPE_DEPENDENCIES, 2),
        MapChunkId(MAP_CHUNK_OCCLUDERS, 0, 2),
    };
    EXPECT_EQ(ids, want);
    MapRecord* map = LoadImage(image, &progress);
    ASSERT_TRUE(map);
    // 8 chunks of 3072 are 24576 units, so half of that, 12288 or 4 x 3072, lies on each side of
    // the origin.
    EXPECT_EQ(map->params.rect.x1, 4.0f * 3072);
    EXPECT_EQ(map->locations->lists[1].Count(), 3u);
    EXPECT_EQ(map->mission.startPoints[0].Count(), 4u);
    EXPECT_EQ(map->light->lights.Count(), 4u);
    EXPECT_EQ(map->collision->shapes.Count(), 0u);   // not kept by a loaded map
    ASSERT_TRUE(map->terrain);
    EXPECT_EQ(map->terrain->dims.x, 8u * 32);
    EXPECT_EQ(map->terrain->texMgr.cache.table.Count(), 5u) << "the five tile textures, drawn white here";
    ASSERT_TRUE(map->water && map->environment);
    EXPECT_EQ(map->environment->locals.size(), 3u);
    // Checking a name this far into the list also shows that the entries before it were stepped
    // over correctly.
    EXPECT_EQ(map->water->noiseNames[31], MapArchiveName(0x1234 + MAP_WORLD_WATER_FILES + 31));
    MapDestroy(map);
}

TEST(MapData, ConversionCarriesDependencyListsAndReportsFailures) {
    CMapBuilder builder;
    AddHeaderAndParams(&builder, MAP_STAGE_STRIP);
    // Water gets a list but no data, so the conversion has to carry the list over by itself, and
    // the converted map must still load.
    builder.SetDependencies(MAP_CHUNK_WATER, MAP_STAGE_STRIP, {u"Water\\Noise0.dds", u"Water\\Noise1.dds"});
    MapBytes stripped = builder.Image();
    TArray<uint8_t> bloated;
    MsProgress progress;
    ASSERT_TRUE(MapConvert(DataMapName().c_str(), uint32_t(stripped.size()), stripped.data(), MAP_TYPE_CLIENT,
                           MAP_STAGE_BLOATED, &progress, &bloated, nullptr, nullptr));
    MapBytes image(bloated.Ptr(), bloated.Term());
    bool sawList = false;
    for (const MapChunkView& chunk : MapReadChunks(image))
        sawList |= chunk.id == MapChunkId(MAP_CHUNK_WATER, MAP_CHUNK_TYPE_DEPENDENCIES, MAP_STAGE_BLOATED);
    EXPECT_TRUE(sawList);
    MapRecord* map = LoadImage(image, &progress);
    ASSERT_TRUE(map);
    MapDestroy(map);

    // Failures: a missing header, a bad Stripped locations payload.
    CMapBuilder noHeader;
    noHeader.SetData(MAP_CHUNK_PARAMS, MAP_STAGE_STRIP,
                     MapWriteParams(MapWriteParamsOfChunks(2, 2, s_dataGuid), DataMapName().c_str()));
    CMapBuilder badLocations;
    AddHeaderAndParams(&badLocations, MAP_STAGE_STRIP);
    badLocations.SetData(MAP_CHUNK_LOCATIONS, MAP_STAGE_STRIP, {0xF8, 0x23, 0x09, 0x09, 0, 0, 0, 0, 0});
    struct Case {
        // Points at the builders above, which therefore have to outlive the loop.
        const CMapBuilder* builder;
        const char16_t* log;
    };
    const Case cases[] = {
        {&noHeader, u"Map '0x001234' missing chunk 'Header Stripped Data'"},
        {&badLocations, u"Map '0x001234' corrupt chunk 'Locations Stripped Data'"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        MapBytes bytes = c.builder->Image();
        TArray<uint8_t> out;
        EXPECT_FALSE(MapConvert(DataMapName().c_str(), uint32_t(bytes.size()), bytes.data(), MAP_TYPE_CLIENT,
                                MAP_STAGE_BLOATED, &progress, &out, nullptr, nullptr));
        // A failed conversion must hand back no bytes, so that a caller cannot take half a map for
        // a result.
        EXPECT_EQ(out.Count(), 0u);
        EXPECT_TRUE(log.Saw(c.log));
    }
}

TEST(MapData, ChunkReportNamesAnArchiveMapByItsFileId) {
    LogCapture log;
    // A name that is no archive name is logged as it stands, where the other tests see a file id.
    MapChunkError(2, u"maps\\plain.map", "corrupt", "Terrain", MAP_STAGE_RAW, MAP_CHUNK_TYPE_DEPENDENCIES);
    EXPECT_TRUE(log.Saw(u"Map 'maps\\plain.map' corrupt chunk 'Terrain Raw Dependencies'"));
    // Stages run from 0 to 2, so 3 is the first value without a text and has to assert.
    EXPECT_ASSERT(MapChunkError(2, u"x", "corrupt", "Terrain", 3, 0), "mapStage < std::size(s_stageText)");
}

}  // namespace
