// A terrain of chunks driven through the level-of-detail steps for a camera,
// in the order the update manager runs them, for tests and benchmarks.
#pragma once

#include "engine/map/terrain/trnchunk.h"
#include "engine/map/terrain/trnmapmgr.h"

#include <cstdint>
#include <vector>

struct TrnLodWorld {
    ITerrain::MapMgr mapMgr;
    ITerrain::ChunkTable table;
    CRect mapRect = {0, 0, 0, 0};
    TrnCoord chunkDims = {0, 0};
    uint32_t quality = 0;   // the texturing's quality, 0..4
    TrnRect active = {0, 0, 0, 0};   // the chunks built (all unless a test narrows it)
    // Chunks triangulated, stitched or modeled by the last update.
    uint32_t triangulated = 0, stitched = 0, modeled = 0;
    std::vector<TrnCoord> modeledChunks;
};

// heights: (32 gx + 1) x (32 gy + 1) samples, row-major. The map rectangle
// starts at (0, 0) and rows count down from its y1.
void TrnLodWorldCreate(TrnLodWorld* world, TrnCoord chunkDims, const std::vector<float>& heights);
void TrnLodWorldDestroy(TrnLodWorld* world);
// Releases the chunks outside the active rect, builds the active chunks not
// built yet (fields, links), then runs one sequence over the built ones:
// distances, refinement, triangulation, stitching and modeling.
void TrnLodWorldUpdate(TrnLodWorld* world, const CVector3& camera);

// The triangles a chunk draws as sample coords of the whole terrain, three
// (x, y) pairs each; near-mode chunks as their full-detail tree.
void TrnLodChunkTriangles(const TrnLodWorld* world, TrnCoord chunk, std::vector<uint32_t>* xy);
uint32_t TrnLodTriangleCount(const TrnLodWorld* world);
