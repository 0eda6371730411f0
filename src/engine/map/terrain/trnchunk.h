// Terrain chunks: the unit of drawing and of work, 32 x 32 tiles with their
// 33 x 33 samples, held in a chunk table over the terrain's chunk grid. Each
// chunk decides which of its boxes to split for the camera (its level of
// detail), triangulates its leaf boxes with the splits that keep it free of
// cracks inside and across its borders, and builds the index list of the
// result over the shared 33 x 33 vertices.
//
// The steps are driven by the update manager's tasks, in this order for one
// camera: TrnChunkRefine for every chunk (each change appends chunks to the
// triangulation list); TrnChunkTriangulate then TrnChunkSendEdgeSplits for
// every listed chunk (the list may grow); TrnChunkApplyEdgeSplits for every
// entry of the stitch list (which may grow too); TrnChunkBuildIndices for
// every chunk that was triangulated or stitched.
//
// The level-of-detail scratch (split requests, edge-split nodes, the
// scratch stacks and the LOD factor) is process-wide and not reentrant: all
// of it runs on the game context's thread.
#pragma once

#include "engine/gr/gr.h"
#include "engine/map/terrain/trnchunkbox.h"
#include "engine/map/terrain/trnmapmgr.h"
#include "engine/map/terrain/trntypes.h"
#include "base/rtl/container/list.h"
#include "base/rtl/math/math.h"
#include "base/rtl/math/rect.h"
#include "base/rtl/mem/array.h"

#include <cstdint>

constexpr uint32_t CHUNK_FLAG_NEAR_PENDING = 0x1;
constexpr uint32_t CHUNK_FLAG_AWAITING_TRIANGULATION = 0x2;
constexpr uint32_t CHUNK_FLAG_AWAITING_MODELING = 0x4;
constexpr uint32_t CHUNK_FLAG_AWAITING_INSTALL = 0x8;
constexpr uint32_t CHUNK_FLAG_BUILT = 0x10;
constexpr uint32_t CHUNK_FLAG_BUILD_STAGED = 0x20;
constexpr uint32_t CHUNK_FLAG_LIGHTING = 0x40;
constexpr uint32_t CHUNK_FLAG_TEXTURING = 0x80;
constexpr uint32_t CHUNK_FLAG_DESTROYED = 0x100;
constexpr uint32_t CHUNK_FLAG_GEOMETRY_DIRTY = 0x200;
constexpr uint32_t CHUNK_FLAG_MODEL_NEAR = 0x400;
constexpr uint32_t CHUNK_FLAG_INITIAL = 0x800;
constexpr uint32_t CHUNK_FLAG_REGEOSET = 0x1000;
constexpr uint32_t CHUNK_FLAG_NEAR = 0x2000;
constexpr uint32_t CHUNK_FLAG_FULL_DETAIL = 0x4000;
constexpr uint32_t CHUNK_FLAG_NEAR_GEOSET = 0x8000;
constexpr uint32_t CHUNK_FLAG_NEAR_MATERIAL = 0x10000;
constexpr uint32_t CHUNK_FLAG_QUEUED_BUILD = 0x20000;
constexpr uint32_t CHUNK_FLAG_QUEUED_LIGHT = 0x40000;
constexpr uint32_t CHUNK_FLAG_QUEUED_PREDECIMATE = 0x80000;
constexpr uint32_t CHUNK_FLAG_QUEUED_TEXTURE = 0x100000;

// World units across a chunk.
constexpr float CHUNK_WORLD_SIZE = XY_DIST * float(CHUNK_SIZE);

// The size of each of the four scratch stacks: 4094 four-byte entries, one
// per triangle of a chunk's trees that can be split, which bounds the split
// requests of one triangulation.
constexpr uint32_t TRN_SCRATCH_STACK_BYTES = 16376;
constexpr uint32_t TRN_SCRATCH_STACKS = 4;

namespace ITerrain {

struct EdgeNode {
    uint16_t box;
    EdgeNode* next;
};

// Splits a chunk made on one of its sides, most recent first: the boxes of
// the neighbour whose side facing the chunk must carry its midpoint.
struct EdgeList {
    uint32_t m_count = 0;
    EdgeNode* m_head = nullptr;
};

struct IndexList {
    uint32_t count = 0;
    uint32_t vertexCount = 0;
    uint16_t* indices = nullptr;
};

struct Chunk {
    TrnCoord coord = {0, 0};
    float origin[2] = {0, 0};                  // world x, y of the north-west corner
    Chunk* neighbours[DIRECTIONS] = {};        // built neighbours
    float distance = 0;                        // Chebyshev distance from the camera over the LOD factor
    float cornerHeights[4] = {};               // north-west, north-east, south-west, south-east
    uint8_t* m_errorField = nullptr;           // 341 bytes after the peak field
    IndexList m_indexBuffer;                   // built by modeling, not yet installed
    uint8_t* m_peakField = nullptr;            // 682 bytes: u16 per box
    float minZ = 0, maxZ = 0;
    BoxMap current;
    BoxMap previous;
    BoxMap* inUse = nullptr;                   // what the drawn triangulation follows
    uint32_t flags = 0;
    int32_t wantedTextureLevel = -1;
    int32_t textureLevel = -1;
    uint32_t triangleCount = 0;
    EdgeList edgeSplits[DIRECTIONS];
    uint8_t edgeBits = 0;                      // bit d: the neighbour d holds splits for this chunk
    uint8_t m_splitsToBeSent = 0;              // bit d: a stitch of side d is queued
    HGrGeoset installedGeoset = nullptr;
    HGrGeoset stagedGeoset = nullptr;
    HGrMaterial installedMaterial = nullptr;
    HGrMaterial stagedMaterial = nullptr;
    HGrModel model = nullptr;
    HGrTexture lightMap = nullptr;             // from the last texture build; the light queries read it
    HGrModel outline = nullptr;
    TLink reuseLink;

    bool FlagTest(uint32_t flag) const { return (flags & flag) != 0; }
    void FlagSet(uint32_t flag) { flags |= flag; }
    void FlagClear(uint32_t flag) { flags &= ~flag; }
};

struct ChunkTable {
    ChainAlloc m_chunkBuffer;
    TList<Chunk> m_reuse{&Chunk::reuseLink};
    TrnCoord m_gridDims = {0, 0};
    Chunk** m_grid = nullptr;
};

// Walks the chunks of a rect of the grid (x1, y1 exclusive) row by row.
struct ChunkCursor {
    const ChunkTable* m_mgr = nullptr;
    TrnRect rect = {0, 0, 0, 0};
    uint32_t x = 0, y = 0;
};

// A stitch: apply the edge splits of chunk (x, y) on its side dir to the
// neighbour there.
struct StitchRequest {
    uint32_t x, y, dir;
};

}  // namespace ITerrain

// The answers of TrnChunkUpdateDistance.
constexpr uint32_t CHUNK_DISTANCE_NOTHING = 0;
constexpr uint32_t CHUNK_DISTANCE_RETEXTURE = 1;
constexpr uint32_t CHUNK_DISTANCE_REBUILD = 2;

// ---------------------------------------------------------------------------
// The chunk table

void TrnChunkTableCreate(ITerrain::ChunkTable* table, TrnCoord gridDims);
void TrnChunkTableDestroy(ITerrain::ChunkTable* table);
ITerrain::Chunk* TrnChunkTableGet(const ITerrain::ChunkTable* table, TrnCoord coord);
ITerrain::Chunk* TrnChunkAcquire(ITerrain::ChunkTable* table, TrnCoord coord);
void TrnChunkRelease(ITerrain::ChunkTable* table, TrnCoord coord);
void TrnChunkReset(ITerrain::Chunk* chunk, ITerrain::ChunkTable* table);
void TrnChunkCursorInit(ITerrain::ChunkCursor* cursor, const ITerrain::ChunkTable* table, TrnRect rect);
// The next chunk of the rect that exists, or null past its end.
ITerrain::Chunk* TrnChunkCursorNext(ITerrain::ChunkCursor* cursor);
void TrnChunkDestroy(ITerrain::Chunk* chunk);
// Origin = (x0 + 3072 cx, y1 - 3072 cy) of the map rectangle.
void TrnChunkSetCoord(ITerrain::Chunk* chunk, TrnCoord coord, const CRect& mapRect);
void TrnChunkSetCornerHeights(ITerrain::Chunk* chunk, const float heights[4]);
void TrnChunkFreeIndices(ITerrain::Chunk* chunk);
// Each keeps a duplicate of the handle and closes the one staged before.
// A geoset or material staged while the chunk is in near mode is of the
// near kind, which a model of the other kind cannot take.
void TrnChunkStageGeoset(ITerrain::Chunk* chunk, HGrGeoset geoset);
void TrnChunkStageMaterial(ITerrain::Chunk* chunk, HGrMaterial material);
void TrnChunkSetLightMap(ITerrain::Chunk* chunk, HGrTexture texture);
// At a chunk's first build: links it and its built neighbours both ways and
// sets the edge bits of splits that wait on either side.
void TrnLinkNeighbours(ITerrain::ChunkTable* table, TrnCoord coord);

// ---------------------------------------------------------------------------
// Level of detail

// A larger factor refines: distances are divided by it. At least 0.1; 1 at
// start.
void TrnSetLodFactor(float factor);
float TrnGetLodFactor();
// The level-of-detail metric of a point for the camera: about 1.0 at 5000
// units, 4.0 at 15000 and 22 at 30000 at factor 1.
float TrnLodMetric(const CVector3& camera, const CVector3& point);

// The distance state for the camera and the texturing's quality q (0..4):
// texture level, full detail and near mode. Answers CHUNK_DISTANCE_*.
uint32_t TrnChunkUpdateDistance(ITerrain::Chunk* chunk, const CVector3& camera, uint32_t quality);

// The split decision into the current box map: true when its leaves changed;
// *edgeMask gets the chunk sides whose splits changed.
bool TrnChunkComputeSplits(ITerrain::Chunk* chunk, const CVector3& camera, uint32_t* edgeMask);
// The predecimate step: a new split set, and the chunk (and neighbours
// whose shared side changed) on the triangulation list when it changed.
void TrnChunkRefine(ITerrain::Chunk* chunk, const CVector3& camera, TArray<TrnCoord>* triangulationList);

// ---------------------------------------------------------------------------
// Triangulation, stitching, modeling

void TrnChunkTriangulate(ITerrain::Chunk* chunk, TrnCoord chunkDims, TArray<ITerrain::StitchRequest>* stitchList,
                         TArray<TrnCoord>* triangulationList);
void TrnChunkSendEdgeSplits(ITerrain::Chunk* chunk, TArray<ITerrain::StitchRequest>* stitchList);
// Applies chunk's splits of side dir to the neighbour there.
void TrnChunkApplyEdgeSplits(ITerrain::Chunk* chunk, TrnCoord chunkDims, ITerrain::Chunk* neighbour, uint32_t dir,
                             TArray<ITerrain::StitchRequest>* stitchList);
void TrnChunkBuildIndices(ITerrain::Chunk* chunk);

// ---------------------------------------------------------------------------
// Installing (at a sequence boundary): the staged geoset and material go
// into the chunk's model, or a new model of both when the kinds differ,
// and the index list into the installed geoset. With overlay texturing the
// model's texture transform maps the chunk's 0..1 coordinates onto its part
// of the map-wide texture.
void TrnChunkInstall(ITerrain::Chunk* chunk, TrnCoord chunkDims, bool overlayTexture);
// The chunk-outline debug view: ridges along the chunk's north and west
// edges (and the middle lines of the chunks next to the grid's edges) while
// show is set; closed when it is not.
void TrnChunkUpdateOutline(ITerrain::Chunk* chunk, const ITerrain::MapMgr* mapMgr, TrnCoord chunkDims, bool show);

// ---------------------------------------------------------------------------
// Scratch stacks (index 0..3) of TRN_SCRATCH_STACK_BYTES from the shared
// buffer space; the triangulation uses stack 0, the terrain queries the
// others.
void* TrnScratchTake(uint32_t index);
void* TrnScratchGet(uint32_t index);
void TrnScratchReturn(uint32_t index);

// Edge-split nodes in use (for tests), and the LOD state back to its start.
uint32_t TrnEdgeNodesInUse();
void TrnLodReset();
