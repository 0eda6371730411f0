// The ground cover's records, shared by the layer's files.
#pragma once

#include "engine/map/zones/zones.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

using HModel = HHandle;

// A model of the model table (layers of levels 1..4): what its collision
// data says, read on first use.
struct ZoneModelRecord {
    std::u16string name;
    float radius = 0;
    float height = 0;
    float viewDistance = 3000.0f;
    bool neverFades = false;   // the collision data's flag bit 6
};

// A card texture (level-0 models): 1-based index in order of first
// appearance and the size of its size code.
struct ZoneCardTexture {
    std::u16string name;
    uint32_t index = 0;
    uint32_t width = 8, height = 8;
};

struct ZoneModel {
    float weight = 0;   // cumulative, rising to 1
    uint32_t flags = 0;
    std::u16string name;
    bool looked = false;                 // the record below was looked up
    ZoneModelRecord* record = nullptr;   // levels 1..4
    uint32_t cardIndex = 0;              // level 0: 1-based, 0 none
    float viewDistance = 0;
};

struct ZoneLayer {
    uint32_t mipLevel = 0;
    uint32_t sizeClass = 0;
    float viewDistance = 0;
    float spacing = 0;
    float clearance = 0;
    float density = 0;
    float scale = 0;
    uint8_t pattern = 0;
    uint32_t firstModel = 0;   // into the definition's models
    uint32_t modelCount = 0;
};

struct ZoneDef {
    std::u16string name;
    uint32_t id = 0;
    uint32_t refCount = 0;
    std::vector<ZoneLayer> layers;
    std::vector<ZoneModel> models;
};

namespace IZones {

struct Zone {
    uint32_t coverageOffset = 0;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;   // coverage cells; x1, y1 exclusive
    int32_t bspRoot = -1;
    ZoneDef* def = nullptr;
    uint8_t seed = 0;
    float altitude = 0;
    uint32_t vertexCount = 0;
    uint32_t firstVertex = 0;
    CRect bounds{};
};

}  // namespace IZones

struct ZoneBspNode {
    float x, y;     // a point on the splitting line
    float dx, dy;   // the edge's direction, not normalised
    int32_t front = -1, back = -1;
};

// A placed plant.
struct ZoneProp {
    HModel model = nullptr;
    uint32_t cardIndex = 0;   // level 0
    uint8_t mipLevel = 0;
    uint8_t modelIndex = 0;
    uint8_t slot = 0;
    CVector3 position{};
    CVector3 forward{};
    CVector3 up{};
    float scale = 1;
    float delay = 1.5f;
    float opacity = 1.0f;
    const ZoneLayer* layer = nullptr;
    const ZoneModel* zoneModel = nullptr;
    int32_t link = -1;
    uint32_t animatedFrame = 0xFFFFFFFF;
    uint32_t grAdded = 0;   // graphics models its last animation added
};

// A level's window of populated cells: a ring buffer of (2h)^2 cell words
// indexed by the cells' own coordinates modulo 2h, so moving the window
// touches only the cells that enter and leave it.
struct ZoneWindow {
    int32_t half = 0;   // h
    int32_t side = 0;   // 2h
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;   // in cells, x1 and y1 exclusive; empty at first
    std::vector<uint32_t> words;
};

// The cell word.
constexpr uint32_t ZONE_CELL_INDEX_MASK = 0x00FFFFFF;
constexpr uint32_t ZONE_CELL_SLOTS_SHIFT = 24;
constexpr uint32_t ZONE_CELL_COUNT_SHIFT = 29;

// A 4 x 4 block of level-0 cells drawn as one graphics model.
struct ZoneCluster {
    CVector3 position{};
    CVector2 chunkOffset{};
    HGrModel model = nullptr;
    HGrMaterial material = nullptr;
    HGrTexture lightMap = nullptr;   // the terrain chunk's under the block, once it has one
    bool soft = false;               // its cards carry the further flag
    uint8_t fade = 0;
    uint32_t flags = 0;
    int32_t bx = 0, by = 0;
    bool listed[2] = {false, false};
};
constexpr uint32_t CLUSTER_FLAG_MULTITEXTURED = 0x1;
constexpr uint32_t CLUSTER_FLAG_ALPHA = 0x2;

// A card as the atlas holds it.
struct ZoneCardEntry {
    HGrGeoset geoset = nullptr;
    HGrTexture texture = nullptr;
    uint32_t width = 8, height = 8;
    uint32_t atlasX = 0, atlasY = 0;
    uint32_t flags = 0;
};

struct Zones {
    CRect rect{};
    uint32_t mapType = 0;
    float detail = 1;
    ITerrain::Terrain* terrain = nullptr;
    MapEnvironment* environment = nullptr;

    // Definitions, by id and by name; ids freed for reuse.
    std::unordered_map<uint32_t, std::unique_ptr<ZoneDef>> defs;
    std::unordered_map<std::u16string, ZoneDef*> defsByName;
    std::vector<uint32_t> freeIds;
    uint32_t idCount = 1;   // one past the largest id given out; id 0 is never one
    uint32_t changeCounter = 0;

    // The model tables.
    std::unordered_map<std::u16string, std::unique_ptr<ZoneCardTexture>> cards;   // upper-case names
    std::vector<ZoneCardTexture*> cardList;                                        // by index - 1
    std::unordered_map<std::u16string, std::unique_ptr<ZoneModelRecord>> models;

    // The zone store.
    std::vector<CVector2> vertices;
    std::vector<std::unique_ptr<IZones::Zone>> zones;
    std::vector<uint8_t> coverage;
    std::vector<ZoneBspNode> nodes;
    // Zones by the 1536-unit chunks their bounds touch.
    int32_t gridCols = 0, gridRows = 0;
    std::vector<std::vector<uint32_t>> grid;

    // Streaming.
    ZoneWindow windows[ZONE_LEVEL_COUNT];
    std::vector<ZoneProp> runs[SLOTS_PER_CHUNK];   // records of runs of length k + 1
    std::vector<uint32_t> freeRuns[SLOTS_PER_CHUNK];
    bool haveTile = false;
    int32_t tileX = 0, tileY = 0;
    bool built = false;
    bool enabled = true;
    bool propsInvalid = true;
    CVector3 eye{}, target{};
    CVector3 viewDir{};
    float viewLength = 0;
    std::vector<ZoneProp*> lists[2];
    std::vector<ZoneCluster*> clusterLists[2];
    std::unordered_map<uint64_t, std::unique_ptr<ZoneCluster>> clusters;

    // Export mode.
    bool exporting = false;
    std::unordered_set<uint64_t> exported;
    std::vector<ZonePlacement>* exportOut = nullptr;
    uint32_t exportMinLevel = 0;
    bool exportSkipZero = false;

    // Cards and their atlas.
    std::vector<ZoneCardEntry> cardEntries;   // by card index - 1
    HGrTexture atlas = nullptr;
    uint32_t atlasWidth = 0, atlasHeight = 0;
    float phase = 0;
    bool programsFailed = false;
    bool programValidated = false;
    HGrMaterialProgram cardPrograms[2] = {};   // pixel, vertex: made on first use
    bool loggedBadTile = false;

    // A plant's records of one cell, gathered for a population.
    ZoneProp cellProps[SLOTS_PER_CHUNK];
};

// Reach P of a level for a detail factor, the window half-width, the cell
// size of a level.
float ZonesLevelReach(uint32_t level, float detail);
int32_t ZonesWindowHalf(uint32_t level, float detail);
inline float ZonesCellSize(uint32_t level) { return ZONE_CELL_SIZE * float(1u << level); }

// Definitions (zndef).
// The layer's level, size class and view distance from its spacing.
void ZonesDeriveLayer(ZoneLayer* layer, float detail);
// Adds a definition (id 0 takes a free id); false for an id in use.
ZoneDef* ZonesAddDef(Zones* zones, std::unique_ptr<ZoneDef> def);
ZoneDef* ZonesFindDef(const Zones* zones, uint32_t id);
void ZonesFreeUnusedDefs(Zones* zones);

// The model tables (znmodel).
ZoneModelRecord* ZonesModelRecord(Zones* zones, const std::u16string& name);
ZoneCardTexture* ZonesFindCard(const Zones* zones, const std::u16string& name);
std::u16string ZonesUpper(const std::u16string& name);
// (width, height) of a card's 4-bit size code.
void ZonesCardSize(uint32_t code, uint32_t* width, uint32_t* height);

// The zone store (znzone).
void ZonesStoreInit(Zones* zones);
// Appends a zone with its vertices and builds its BSP; the coverage is the
// caller's.
IZones::Zone* ZonesAddZone(Zones* zones, ZoneDef* def, uint8_t seed, float altitude, const CVector2* vertices,
                           uint32_t count);
void ZonesLinkZone(Zones* zones, uint32_t zoneIndex);
// The zones linked to the 1536-unit chunk holding (x, y).
const std::vector<uint32_t>* ZonesAt(const Zones* zones, float x, float y);

// The BSP (znzonebsp).
int32_t ZonesBuildBsp(Zones* zones, const CVector2* vertices, uint32_t count);
bool ZonesBspContains(const Zones* zones, int32_t root, const CVector2& p);
bool ZonesBspContainsMargin(const Zones* zones, int32_t root, const CVector2& p, float margin);
// Whether some part of the segment from a along e lies inside, and whether
// no part lies outside.
void ZonesBspSegment(const Zones* zones, int32_t root, const CVector2& a, const CVector2& e, bool* someInside,
                     bool* wholeInside);
// The zone's cell rectangle clipped to the map, and its codes appended to
// the coverage array.
void ZonesComputeCoverage(Zones* zones, IZones::Zone* zone);
// The code of coverage cell (x, y) of the zone (0 outside its rectangle).
uint32_t ZonesCoverageCode(const Zones* zones, const IZones::Zone* zone, int32_t x, int32_t y);

// Population (znzonepop).
float ZonesNoise(int32_t ix, int32_t iy, float f);
extern const float g_zonesNoise[256];
void ZonesPopulateCell(Zones* zones, uint32_t level, int32_t cx, int32_t cy);

// Streaming (znmap).
// The plants of a cell of a level inside its window: count and first.
ZoneProp* ZonesCellPlants(Zones* zones, uint32_t level, int32_t cx, int32_t cy, uint32_t* count, uint32_t* slots);
// Stores a populated cell's plants (in slot order) with the cell.
void ZonesStoreCell(Zones* zones, uint32_t level, int32_t cx, int32_t cy, const ZoneProp* props, uint32_t count,
                    uint32_t slots);
void ZonesInitialBuild(Zones* zones);
void ZonesReleaseAll(Zones* zones);
void ZonesRecentre(Zones* zones, uint32_t level, int32_t cx, int32_t cy);
float ZonesPlantOpacityAt(const Zones* zones, const ZoneProp& prop);

// Cards and clusters (znmapcluster).
void ZonesBuildAtlas(Zones* zones);
void ZonesFreeAtlas(Zones* zones);
void ZonesBuildCluster(Zones* zones, int32_t bx, int32_t by);
void ZonesReleaseCluster(Zones* zones, int32_t bx, int32_t by);
void ZonesRenderClusters(Zones* zones, uint32_t pass, TArray<HGrModel>* models);
// Clusters built before the terrain had the light map under them take it
// once it has: once per update.
void ZonesLightClusters(Zones* zones);

// The card material for the current device: a built-in block whose
// technique runs the card programs, a program material, or the atlas
// alone (layered) where the device has no programs, they failed before, or
// no light map is given. Sets or clears CLUSTER_FLAG_MULTITEXTURED (and
// CLUSTER_FLAG_ALPHA for soft cards) in *flags.
enum ZoneCardMaterialKind : uint32_t { ZONE_CARD_LAYERED, ZONE_CARD_BLOCK, ZONE_CARD_PROGRAM };
HGrMaterial ZonesCardMaterial(Zones* zones, HGrTexture lightMap, bool soft, uint32_t* flags,
                              ZoneCardMaterialKind* kind);
uint64_t ZonesKey(int32_t a, int32_t b);

// Atlas packing, by class (class k: 8 * 2^((k + 1) / 2) by 8 * 2^(k / 2)).
// Sizes of the textures in; placements and the atlas size out; false when
// the budget (one 2048 x 2048 atlas) is exceeded, every texture then at the
// origin of a 2048 x 2048 atlas.
struct ZoneAtlasPlace {
    uint32_t x, y;
};
bool ZonesPackAtlas(const std::vector<std::pair<uint32_t, uint32_t>>& sizes, std::vector<ZoneAtlasPlace>* places,
                    uint32_t* atlasWidth, uint32_t* atlasHeight);
