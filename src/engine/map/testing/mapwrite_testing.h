// The map writer: chunk files of maps in any stage, and the payload of each
// layer in the stage it is downloaded in (Stripped) and, where the client
// reads another, the Bloated one. For tests, fuzz seeds and tools/mapgen.
#pragma once

#include "base/services/riff.h"
#include "engine/map/collision/collwrite_testing.h"
#include "engine/map/locations/locwrite_testing.h"
#include "engine/map/props/prworld_testing.h"
#include "engine/map/record/maprecord.h"
#include "engine/map/services/mapbytes_testing.h"
#include "engine/map/services/mapchunkid.h"

#include <cstdint>
#include <string>
#include <vector>

// A map chunk file being built; chunks keep the order they are first set.
class CMapBuilder {
public:
    explicit CMapBuilder(uint8_t riffType = MAP_RIFF_TYPE_CLIENT);
    ~CMapBuilder();
    CMapBuilder(const CMapBuilder&) = delete;
    CMapBuilder& operator=(const CMapBuilder&) = delete;

    // The Data chunk of a kind in a stage (an empty payload drops it).
    void SetData(uint32_t kind, uint32_t stage, const MapBytes& payload);
    // The kind's dependency list in a stage, through MapPathWrite.
    void SetDependencies(uint32_t kind, uint32_t stage, const std::vector<std::u16string>& names);
    // Any chunk by id, for the tests of bad ids and lists.
    void SetChunk(uint32_t id, const MapBytes& bytes);
    MapBytes Image() const;

private:
    HRiff m_riff;
};

// The chunks of a map image: {id, bytes} in file order, for dumps and tests.
struct MapChunkView {
    uint32_t id;
    MapBytes bytes;
};
std::vector<MapChunkView> MapReadChunks(const MapBytes& image);

// Payloads.
MapBytes MapWriteHeader(uint32_t version = 3);
// The GUID words of params are written scrambled with the key of filename.
MapBytes MapWriteParams(const MapParams& params, const char16_t* filename);
// Params of a map of chunksX x chunksY terrain chunks centred on the
// origin, texture level 3.
MapParams MapWriteParamsOfChunks(uint32_t chunksX, uint32_t chunksY, const uint32_t guid[4]);

struct MapWriteStartPoint {
    int32_t x, y;
    int8_t angle;      // in 127ths of pi
    uint32_t value;
};
struct MapWriteMission {
    CVector3 eye, target;
    std::vector<MapWriteStartPoint> points[2];
    std::vector<std::pair<uint32_t, uint32_t>> words;   // type 2
    bool writeLists = true;                            // false: the payload ends after the camera
};
MapBytes MapWriteMissionPayload(const MapWriteMission& mission);

struct MapWriteLight {
    int32_t x, y, z;
    uint32_t nearRange, farRange;
    uint8_t red, green, blue, code;
};
MapBytes MapWriteLightPayload(const std::vector<MapWriteLight>& lights);

// VisData: a chunk record per terrain chunk (row-major, chunksPerRow x
// chunkRows), none where cells is empty, else its 256 occluder steps (0:
// none) at z = base + step x scale, run-coded by MapWriteVisRuns.
struct MapWriteVisChunk {
    float base = 0, scale = 1;
    std::vector<uint8_t> cells;
};
MapBytes MapWriteVisDataPayload(float margin, uint32_t chunksPerRow, uint32_t chunkRows,
                                const std::vector<MapWriteVisChunk>& chunks);
// The run codes of 256 cells: a byte per cell, a byte repeated right after
// itself followed by how many more cells it stands for.
void MapWriteVisRuns(const uint8_t* cells, MapBytes* out);

// A small world, deterministic for a seed: Header, Map Parameters (chunks x
// chunks terrain chunks, a GUID from the seed, scrambled for the archive
// name of fileId), Mission (start points and the mission camera), Locations,
// Collision (the world's outer border) and Light (a few omni lights), as
// the Stripped map the file server sends, and Terrain (a generated height
// field with tiles and shadows, or the relief of heightMap, width x height
// 16-bit samples, when given) naming its tile textures as the five file
// ids after fileId.
MapBytes MapWriteWorld(uint32_t fileId, uint32_t seed, uint32_t chunks, const std::vector<uint16_t>& heightMap = {},
                       uint32_t mapWidth = 0, uint32_t mapHeight = 0);
// The same world with a Path chunk (ground seeds, checksum 0) and no props:
// its path maps come from the terrain and the collision border alone.
MapBytes MapWriteWorldWithPath(uint32_t fileId, uint32_t seed, uint32_t chunks);
// The same world with props standing on its terrain (a Props chunk): their
// model and texture files, from file id fileId + 1 + TRN_TEST_GROUNDS on, go
// to *files. It has a Path chunk too, whose path maps the client builds from
// the terrain, the collision border and the props' outlines (the bridge's
// deck a map of its own), with checksum 0 until settled.
MapBytes MapWriteWorldWithProps(uint32_t fileId, uint32_t seed, uint32_t chunks, std::vector<PropsWorldFile>* files,
                                const std::vector<uint16_t>& heightMap = {}, uint32_t mapWidth = 0,
                                uint32_t mapHeight = 0);
// The world with the checksum word of its Stripped Path chunk set to what
// the client's own build of its path maps gives: the image is converted as
// the client converts a download (its props' files must be in the default
// archive). False, leaving *image, when it does not convert.
bool MapWriteWorldSettlePathChecksum(const std::u16string& name, MapBytes* image);
// The world's water and sky textures: 32 frames of tiling noise and the
// pattern, from file id fileId + MAP_WORLD_WATER_FILES on (after the props'
// files); then from fileId + MAP_WORLD_SKY_FILES on the day's dome, its
// painted clouds, the misty dome over the lake, the sun, the cloud layer's
// texture, the high clouds, the fireworks' spark and smoke (for viewers
// that start fireworks: the game server names its own) and the shores' foam.
constexpr uint32_t MAP_WORLD_WATER_FILES = 0x13;
constexpr uint32_t MAP_WORLD_WATER_FILE_COUNT = 33;
constexpr uint32_t MAP_WORLD_SKY_FILES = 0x34;
constexpr uint32_t MAP_WORLD_SKY_FILE_COUNT = 9;
constexpr uint32_t MAP_WORLD_FIREWORKS_SPARK = MAP_WORLD_SKY_FILES + 6;
constexpr uint32_t MAP_WORLD_FIREWORKS_SMOKE = MAP_WORLD_SKY_FILES + 7;
constexpr uint32_t MAP_WORLD_SHORE_FOAM = MAP_WORLD_SKY_FILES + 8;
// The ambient sounds the Sound chunk names (the sound engine's content
// provides them; until it does they stay silent): the two defaults (wind,
// birdsong), the lake's lapping and frogs, the woods' leaves and birds.
constexpr uint32_t MAP_WORLD_SOUND_FILES = MAP_WORLD_SKY_FILES + MAP_WORLD_SKY_FILE_COUNT;
constexpr uint32_t MAP_WORLD_SOUND_FILE_COUNT = 6;
// The ground cover's plants (the props' world writer's cover files), after
// the sounds.
constexpr uint32_t MAP_WORLD_COVER_FILES = MAP_WORLD_SOUND_FILES + MAP_WORLD_SOUND_FILE_COUNT;
std::vector<PropsWorldFile> MapWriteWorldWaterFiles(uint32_t fileId, uint32_t seed);
// The player's spot in the scripts' world (scripts/run, scripts/demo-world):
// on level ground west of the middle, where the meadow leaves a clearing of
// this radius (its bushes would hide the player and those around).
constexpr float MAP_WORLD_SPOT_X = -6256, MAP_WORLD_SPOT_Y = 208;
constexpr float MAP_WORLD_CLEARING_RADIUS = 700;
// Where the world's lake and darker valley lie, from its heights.
struct MapWorldPlaces {
    float lakeX, lakeY, lakeRadius;
    float valleyX, valleyY, valleyRadius;
};
MapWorldPlaces MapWorldFindPlaces(uint32_t seed, uint32_t chunks, const std::vector<uint16_t>& heightMap = {},
                                  uint32_t mapWidth = 0, uint32_t mapHeight = 0);
// The archive name of a file id as the map code uses it.
std::u16string MapArchiveName(uint32_t fileId);
