// The ground-cover layer of a map: polygons ("zones") over the terrain,
// each naming a definition that says which plants grow inside it, how
// dense, how large and on which ground. Nothing is stored per plant: the
// zones are populated around the camera, cell by cell and deterministically
// from the cell's coordinates and the zone's seed, so a cell dropped when
// the camera leaves is rebuilt the same when it comes back.
//
// Five levels of square cells (96 units at level 0, doubling) each keep a
// window of populated cells around the eye. Levels 1..4 grow model
// instances; level 0 grows cards, drawn as one graphics model per 4 x 4
// block of cells over one shared texture atlas.
//
// The Zones chunk comes Stripped (definitions with names, zones with a
// 16-bit altitude code) and is bloated into the form the client loads,
// which adds every zone's coverage of the 192-unit cells. Payloads come
// from downloaded maps: every read is bounded, and a payload that does not
// hold together (a duplicate or unknown definition, a bad model or card
// index, a value out of range) fails the chunk rather than asserting.
//
// Everything runs on the game context's thread.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/math/rect.h"
#include "base/rtl/mem/array.h"
#include "engine/gr/gr.h"

#include <cstdint>
#include <string>
#include <vector>

struct Zones;
struct MapEnvironment;
namespace ITerrain {
struct Terrain;
}

constexpr uint32_t ZONES_SIGNATURE = 0x59220320;
constexpr uint32_t ZONES_VERSION = 10;

// Sub-record tags of the payload.
constexpr uint32_t ZONES_TAG_DEFINITIONS = 1;
constexpr uint32_t ZONES_TAG_CARDS = 2;
constexpr uint32_t ZONES_TAG_ZONES = 3;
constexpr uint32_t ZONES_TAG_COVERAGE = 4;

constexpr uint32_t ZONE_LEVEL_COUNT = 5;
constexpr uint32_t SLOTS_PER_CHUNK = 5;
constexpr uint32_t ZONE_MAX_VERTICES = 100;
constexpr float ZONE_CELL_SIZE = 96.0f;        // a level-0 cell; level L is 2^L times that
constexpr float ZONE_COVERAGE_CELL = 192.0f;   // the coverage bits' cells

// Model flags of a definition's models.
constexpr uint32_t ZONE_MODEL_NO_EXPORT = 0x02;
constexpr uint32_t ZONE_MODEL_ON_NORMAL = 0x04;
constexpr uint32_t ZONE_MODEL_CLIFF = 0x08;
constexpr uint32_t ZONE_MODEL_FLAT_ONLY = 0x10;
constexpr uint32_t ZONE_MODEL_LEAN = 0x20;
constexpr uint32_t ZONE_MODEL_ZONE_ALTITUDE = 0x40;
constexpr uint32_t ZONE_MODEL_BELOW_ZONE = 0x80;
constexpr uint32_t ZONE_MODEL_DEEP = 0x100;
constexpr uint32_t ZONE_MODEL_ON_FORBIDDEN = 0x200;
constexpr uint32_t ZONE_MODEL_ONLY_ALLOWED = 0x400;
constexpr uint32_t ZONE_MODEL_SCALE_DOWN = 0x800;

// Tile surface bits the terrain test reads.
constexpr uint32_t ZONE_TILE_NO_COVER = 0x02;
constexpr uint32_t ZONE_TILE_ALLOW_COVER = 0x40;

// One exported plant (the path obstacles and the sight build read them).
struct ZonePlacement {
    std::u16string modelName;
    CVector3 position;
    CVector3 forward;
    CVector3 up;
    float size;    // the model's radius times the scale
    float scale;
};

// The visibility grids as the update reads them: per visibility level (0..4)
// the two bit layers (normal, reflection) as rows of words counted from the
// grid's origin, which lies at originX, originY tiles from the map's top
// left corner; a level's cell is 2^(level + 1) tiles. A null layer counts
// every cell as visible.
struct ZonesVisGrid {
    const uint32_t* layers[ZONE_LEVEL_COUNT][2] = {};
    uint32_t cells[ZONE_LEVEL_COUNT] = {};        // cells a side
    uint32_t wordsPerRow[ZONE_LEVEL_COUNT] = {};
    int32_t originX = 0, originY = 0;             // in tiles
};

// The chunk table's create: empty zones over the map rectangle. The map
// type is kept with the streaming state.
Zones* ZonesCreate(const CRect& mapRect, uint32_t mapType);
// Builds zones from a Bloated payload; null when it does not hold together.
// names: the dependency list, wide strings ended by an empty one.
Zones* ZonesLoad(const CRect& mapRect, uint32_t mapType, uint32_t dataBytes, const uint8_t* data,
                 const char16_t* names);
// Writes the Bloated payload of a Stripped one into output (appended);
// false (output left partial) when it does not hold together.
bool ZonesBloat(const CRect& mapRect, uint32_t mapType, uint32_t dataBytes, const uint8_t* data,
                const char16_t* names, TArray<uint8_t>* output);
void ZonesDestroy(Zones* zones);

void ZonesSetTerrain(Zones* zones, ITerrain::Terrain* terrain);
void ZonesSetEnvironment(Zones* zones, MapEnvironment* environment);
// The detail factor (1, or 2 in the map's high-detail mode) of zones made
// later; 0 means 1.
void ZonesSetDetail(float factor);

// Off suspends fading plants that stand between the eye and the target.
void ZonesEnable(Zones* zones, bool on);
// Once per map update: moves the windows, populates what enters them and
// rebuilds the draw lists. vis may be null (everything visible).
void ZonesUpdate(Zones* zones, const CVector3& eye, const CVector3& target, const ZonesVisGrid* vis);
// Whether an update has run since the eye, the target or the windows last
// changed: drawing needs one.
bool ZonesIsUpdated(const Zones* zones);
// Pass 0 normal, 1 reflection: animates and fades the listed plants and
// appends the graphics models to draw.
void ZonesRender(Zones* zones, uint32_t pass, float timeStep, float windFactor, uint32_t frame,
                 TArray<HGrModel>* models);
// The plants of every level from minLevel up over the whole map, as the
// path and sight builds take them; level-0 cards are never exported.
void ZonesGetPlacements(Zones* zones, uint32_t minLevel, bool skipSizeZero, std::vector<ZonePlacement>* out);

// The card loader (the model engine's ModelGetClusterInfo by default): the
// geoset, texture index and cluster flags of each card model file, and the
// distinct textures. Tests install their own; null brings back the engine's.
using ZonesCardLoader = void (*)(uint32_t count, const char16_t* const* fileNames, HGrGeoset* geosets,
                                 uint32_t* textureCount, uint32_t* textureIndices, HGrTexture* textures,
                                 uint32_t* clusterFlags);
void ZonesSetCardLoader(ZonesCardLoader loader);

// What tests and tools read.
uint32_t ZonesGetZoneCount(const Zones* zones);
uint32_t ZonesGetDefinitionCount(const Zones* zones);
// The animation phase of the cards (0 <= phase < 2 pi); SetPhase fixes it
// for pictures.
float ZonesGetPhase(const Zones* zones);
void ZonesSetPhase(Zones* zones, float phase);
