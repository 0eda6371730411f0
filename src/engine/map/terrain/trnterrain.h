// The terrain record of a map and its update manager: a square window of
// chunks around the camera, whose work (vertices, level of detail,
// triangulation, stitching, lighting, texturing) runs as small tasks of
// fixed costs a little at a time in the map's per-frame update, under a
// work budget; the results of one sequence of tasks reach the scene
// together. Also the terrain's creation (flat default or from the Terrain
// chunk), destruction, preferences and settings.
//
// Everything runs on the game context's thread: the level-of-detail
// scratch and the preferences are process-wide.
#pragma once

#include "engine/gr/gr.h"
#include "engine/map/terrain/trnchunk.h"
#include "engine/map/terrain/trnmapmgr.h"
#include "engine/map/terrain/trntask.h"
#include "engine/map/terrain/trntexmgr.h"
#include "engine/map/terrain/trnupdategeo.h"
#include "base/rtl/math/math.h"
#include "base/rtl/math/rect.h"
#include "base/rtl/mem/array.h"

#include <climits>
#include <cstdint>

constexpr int32_t TERRAIN_TYPE_CLIENT = 0;
constexpr uint32_t MAP_TERRAIN_BUDGETS = 3;

// Update manager flags.
constexpr uint32_t TRN_UPDATE_DISABLED = 0x2;
constexpr uint32_t TRN_UPDATE_REEVALUATE = 0x4;
constexpr uint32_t TRN_UPDATE_BOOST_CARRIED = 0x8;

// Flags of QueueRect, RefreshRect, TrnRebuildRect and TrnRefreshWindow.
constexpr uint32_t TRN_QUEUE_GEOMETRY = 0x1;
constexpr uint32_t TRN_QUEUE_LIGHT = 0x2;

// Map terrain flags.
constexpr uint32_t TRN_CREATE_ZERO_FLOOR = 0x1;
constexpr uint32_t TRN_CREATE_SHINE_TEXTURE = 0x8;
constexpr uint32_t TRN_CREATE_ALT_MATERIALS = 0x20;

// The widest window radius: 25 x 25 chunks, the visibility window.
constexpr uint32_t TRN_WINDOW_RADIUS_MAX = 12;
constexpr uint32_t TRN_VIS_ROWS = 2 * TRN_WINDOW_RADIUS_MAX + 1;

namespace ITerrain {

struct UpdateMgr {
    int32_t installedSequence = 0;
    TrnRect window = {0, 0, 0, 0};
    uint32_t sequence = 0;
    uint32_t boost = 3;
    uint32_t budget = 3;
    int32_t scratchOwner[2] = {-1, -1};
    CVector3 camera = {-50000.0f, 50000.0f, 0.0f};
    CVector3 target = {0, 0, 0};
    int32_t cameraChunk[2] = {INT_MIN, INT_MIN};
    int32_t cameraCell[2] = {INT_MIN, INT_MIN};
    uint32_t flags = 0;
    uint32_t modelingCursor = 0, stitchCursor = 0, triangulationCursor = 0;
    TArray<TrnCoord> installList{32};
    TArray<TrnCoord> modelingList{32};
    TArray<StitchRequest> stitchList{21};
    TArray<TrnCoord> triangulationList{32};
    SharedVertex* scratchVertices = nullptr;   // TRN_VERT_COUNT
    NearVertex* nearVertices = nullptr;        // NEAR_VERTEX_COUNT, handed to the geoset
    NearTile* nearTiles = nullptr;             // the tiles of the near chunk being built
    uint32_t range = 8;
    // Units the runs spent, for the tests and the debug view.
    uint64_t lastRunUnits = 0;
    uint64_t lastRunBudget = 0;
};

struct Terrain {
    int32_t type = TERRAIN_TYPE_CLIENT;
    TrnCoord dims = {0, 0};
    TrnCoord chunkDims = {0, 0};
    uint32_t createFlags = 0;
    CRect mapRect = {0, 0, 0, 0};
    MapMgr mapMgr;
    uint32_t chunkOutline = 0;
    ChunkTable chunks;
    TaskMgr tasks;
    TexMgr texMgr;
    UpdateMgr update;
    HGrTexture cubeMap = nullptr;   // the map's cube map for the shine, when it has one
    // The map's cube map nearest to a chunk's (origin x, origin y, minimum
    // z), when the map gives one; it then serves before cubeMap.
    HGrTexture (*cubeSource)(void* context, const CVector3& point) = nullptr;
    void* cubeSourceContext = nullptr;
};

}  // namespace ITerrain

// ---------------------------------------------------------------------------
// Creation, destruction, preferences

// The terrain grid for a map rectangle: per axis the extent in tiles
// rounded to the nearest (0 becomes 64, otherwise up to a multiple of 32),
// the rectangle grown east and south from (x0, y1). False (nothing set)
// when the rectangle is not usable or needs more than 4096 tiles a side.
bool TrnAdjustRect(const CRect& mapRect, TrnCoord* adjDims, CRect* adjRect);
// A flat terrain over the rectangle: heights -100, tile 0, full light, no
// shadows, the white tile texture. interactive: graphics objects are made.
ITerrain::Terrain* TrnCreate(const CRect& mapRect, uint32_t flags, bool interactive = true);
// An empty record for dims (multiples of 32) over mapRect: its map manager,
// chunk table, task queues, texturing and update manager, with the
// preferences applied; no heights or tile maps yet.
ITerrain::Terrain* TrnCreateRecord(TrnCoord dims, const CRect& mapRect, uint32_t flags, bool interactive);
void TrnDestroy(ITerrain::Terrain* terrain);

// The stored preferences reach a live terrain: a new texture quality
// rebuilds the window.
void TrnApplyPrefs(ITerrain::Terrain* terrain);

// ---------------------------------------------------------------------------
// The per-frame drive

// The camera update, then, when run is true, one run with the default
// budget.
void TrnUpdate(ITerrain::Terrain* terrain, const CVector3& camera, const CVector3& target, bool run);
// Budget index 0, 1, 2: 3000, 5000, 5000000.
void TrnSetBudget(ITerrain::Terrain* terrain, uint32_t budget);
// Returns the new flag word.
uint32_t TrnEnableUpdates(ITerrain::Terrain* terrain, bool enable);
// The models of the window's built chunks that are visible: visRows is the
// map's 25 x 25 visibility window centred on the camera chunk (bit
// x - cx + 12 of row y - cy + 12), null when every chunk counts as visible.
void TrnGetModels(ITerrain::Terrain* terrain, const uint32_t* visRows, TArray<HGrModel>* models);
// One run with the budget 5000 when any task is queued.
void TrnFlush(ITerrain::Terrain* terrain);
// Runs until the chunk has been triangulated once (updates enabled for it).
void TrnWaitForChunk(ITerrain::Terrain* terrain, ITerrain::Chunk* chunk, uint32_t budget);
// round(distance / 3072) chunks, at least 3.
void TrnSetUpdateRange(ITerrain::UpdateMgr* update, float distance);
// Process-wide: factor, or 1 for 0.
void TrnSetRangeFactor(uint32_t factor);
uint32_t TrnGetRangeFactor();

// The update manager's scratch and lists.
void TrnUpdateMgrInit(ITerrain::UpdateMgr* update);
void TrnUpdateMgrDestroy(ITerrain::UpdateMgr* update);
// One run; budget 0 takes the manager's (the larger of budget and boost).
void TrnRun(ITerrain::Terrain* terrain, uint32_t budget);
// New sequence, every chunk of rect rebuilt (and the two columns east of
// it refreshed).
void TrnRebuildRect(ITerrain::Terrain* terrain, TrnRect rect, uint32_t flags);
// New sequence, every built chunk of the window re-textured (flags:
// TRN_QUEUE_GEOMETRY rebuilds near chunks, TRN_QUEUE_LIGHT re-lights).
void TrnRefreshWindow(ITerrain::Terrain* terrain, uint32_t flags);

// ---------------------------------------------------------------------------
// Settings; each refreshes the window as it needs.

void TrnSetDisplayMode(ITerrain::Terrain* terrain, uint32_t mode);
void TrnSetOverlayTexture(ITerrain::Terrain* terrain, HGrTexture texture);
void TrnSetMaterialVariant(ITerrain::Terrain* terrain, uint32_t value);
void TrnSetAmbient(ITerrain::Terrain* terrain, float level);
void TrnSetDiffuse(ITerrain::Terrain* terrain, float level);
void TrnSetLightAngle(ITerrain::Terrain* terrain, float angle);
void TrnSetTerrainColor(ITerrain::Terrain* terrain, uint8_t blue, uint8_t green, uint8_t red);
void TrnSetTerrainColor565(ITerrain::Terrain* terrain, uint16_t value);
void TrnSetTileTextures(ITerrain::Terrain* terrain, uint32_t count, const char16_t* const* names);
void TrnSetShine(ITerrain::Terrain* terrain, const char* textureName, float strength, float scale, float nScale,
                 float height);
// The map's cube map for the shining chunks (a duplicate is kept; null:
// none).
void TrnSetCubeMap(ITerrain::Terrain* terrain, HGrTexture cube);
// Where shining chunks take the cube map nearest to them (the source keeps
// its textures); null source: the one cube map above.
void TrnSetCubeMapSource(ITerrain::Terrain* terrain, HGrTexture (*source)(void* context, const CVector3& point),
                         void* context);
void TrnToggleChunkOutline(ITerrain::Terrain* terrain);
const uint16_t* TrnGetTileColors(const ITerrain::Terrain* terrain, uint32_t* count);
