// The map record: one per loaded map, holding one field per layer. The
// current map of a thread lives in slot 5 of its property context. Layers
// reach each other through this record and the accessors below, never
// through the map facade, so that they sit below it.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/math/rect.h"
#include "base/rtl/mem/array.h"

#include <cstdint>

struct HandleRecord;
struct CubeMaps;
struct MapCollision;
struct MapEnvironment;
struct MapLight;
struct MapLocations;
struct MapOverlayList;
struct MapSound;
struct Occluders;
struct MapWater;
struct PathState;
struct PathEngineObject;
struct Sight;
struct VisData;
namespace ITerrain {
struct Terrain;
}

// A terrain tile is 96 world units, a terrain chunk 32 tiles.
constexpr float MAP_TILE_SIZE = 96.0f;
constexpr float MAP_CHUNK_SIZE = 3072.0f;

// Map parameters, read from the Map Parameters chunk.
struct MapParams {
    CRect rect;          // minX, minY, maxX, maxY in world units
    uint32_t flags;      // bits 24..31 the texture level; bit 5 set when it is 3 or more
    uint32_t guid[4];    // the map's identity
};
constexpr uint32_t MAP_PARAMS_TEXTURE_LEVEL_SHIFT = 24;
constexpr uint32_t MAP_PARAMS_FLAG_HIGH_TEXTURES = 0x20;

// A start point of the mission; type 2 points keep two words in x and y.
struct MapStartPoint {
    float x, y;
    float angle;   // radians
    uint32_t value;
};
constexpr uint32_t MAP_MISSION_START_TYPES = 3;

struct MapMission {
    TArray<MapStartPoint> startPoints[MAP_MISSION_START_TYPES]{TArray<MapStartPoint>(16), TArray<MapStartPoint>(16),
                                                               TArray<MapStartPoint>(16)};
    CVector3 cameraEye{};
    CVector3 cameraTarget{};
};

// The fields a layer's issue has not typed yet stay void pointers until it
// does.
struct MapRecord {
    uint32_t type = 0;
    MapParams params{};
    MapLocations* locations = nullptr;
    MapMission mission;
    PathState* path = nullptr;
    PathEngineObject* pathEngine = nullptr;
    void* props = nullptr;
    Sight* sight = nullptr;
    ITerrain::Terrain* terrain = nullptr;
    MapCollision* collision = nullptr;
    uint32_t id = 0;
    uint32_t updateCounter = 0;
    CVector3 cameraEye{}, cameraTarget{}, cameraUp{};
    uint32_t streamingPaused = 0;
    uint32_t cameraFlags = 0;
    CubeMaps* cubeMap = nullptr;
    uint32_t pathOverlayShown = 0;
    MapEnvironment* environment = nullptr;
    MapLight* light = nullptr;
    uint32_t renderFlags = 0xFFFFFFFF;
    TArray<HandleRecord*> renderModels{64};
    Occluders* occluders = nullptr;
    void* shore = nullptr;
    MapSound* sound = nullptr;
    VisData* visData = nullptr;
    MapWater* water = nullptr;
    void* zones = nullptr;
    MapOverlayList* overlays = nullptr;   // created with the first overlay
};

// What a conversion builds from its own output for the later bloat steps
// (the path and sight builds read them); destroyed when it ends.
struct MapConvertState {
    MapParams params{};
    void* props = nullptr;
    void* zones = nullptr;
    ITerrain::Terrain* terrain = nullptr;
    MapCollision* collision = nullptr;
};

// The calling thread's current map, or null.
MapRecord* MapGetCurrent();
void MapSetCurrent(MapRecord* map);

// The current map's rectangle; there must be a current map.
CRect* MapGetRect(CRect* rect);
uint32_t MapGetId();
void MapSetId(uint32_t id);

// Every grid of a map (terrain, visibility, obstacles, partitions) is sized
// by its rectangle, so a rectangle from a file is used only when it is
// finite, has an area, and keeps every coordinate and extent inside the
// rounding helpers' range and the terrain's largest grid (4096 tiles).
constexpr float MAP_RECT_MAX_COORD = 2097151.0f;   // 0x1FFFFF
constexpr float MAP_RECT_MAX_EXTENT = 4096.0f * MAP_TILE_SIZE;
bool MapRectIsUsable(const CRect& rect);
