// The geometry update of a chunk: its shared 33 x 33 vertices with normals
// for the level-of-detail mesh, the per-tile quads of near mode, and the
// peak field and height range the queries and the level of detail read.
#pragma once

#include "engine/map/terrain/trnmapmgr.h"
#include "engine/map/terrain/trntable.h"
#include "base/rtl/math/rect.h"

#include <cstdint>

namespace ITerrain {

// A vertex of the shared grid, stored at the sample's vertex number.
struct SharedVertex {
    float x, y, z;
    float nx, ny, nz;   // not unit
    float u, v;
};

// A near-mode vertex, four per tile. The blending values are the
// texturing's, filled from the tile's NearTile record.
struct NearVertex {
    float x, y, z;
    float nx, ny, nz;
    uint8_t blend[24];
    float u, v;
};
static_assert(sizeof(NearVertex) == 56);

struct NearTile {
    uint8_t cornerIds[4];   // tile ids at (c, r), (c + 1, r), (c, r + 1), (c + 1, r + 1)
    uint8_t twoBit;
};

constexpr uint32_t NEAR_VERTEX_COUNT = CHUNK_SIZE * CHUNK_SIZE * 4;
constexpr uint32_t PEAK_FIELD_BYTES = TRN_BOX_SPLITTABLE * 2;
constexpr uint32_t ERROR_FIELD_BYTES = TRN_BOX_SPLITTABLE;

}  // namespace ITerrain

// The normal of sample (x, y): the height differences to its east-west and
// north-south neighbours over 96, and -2; a neighbour beyond the terrain's
// samples is replaced by the sample itself.
void TrnSampleNormal(const ITerrain::MapMgr* mapMgr, uint32_t x, uint32_t y, float normal[3]);

// The chunk's 33 x 33 vertices into out (TRN_VERT_COUNT), each at its
// sample's vertex number. mapRect is the map's rectangle: rows count down
// from its y1.
void TrnUpdateSharedVertices(const ITerrain::MapMgr* mapMgr, const CRect& mapRect, TrnCoord chunk,
                             ITerrain::SharedVertex* out);

// Four vertices per tile, tiles row by row, in the order (c, r), (c + 1, r),
// (c, r + 1), (c + 1, r + 1), with the blending values cleared; tiles
// (1024) gets each tile's corner ids and two-bit value.
void TrnUpdateNearQuads(const ITerrain::MapMgr* mapMgr, const CRect& mapRect, TrnCoord chunk,
                        ITerrain::NearVertex* out, ITerrain::NearTile* tiles);

// Per box 0..340 the vertex number of its highest sample (smallest z; the
// first of equals), as u16 in peakField (PEAK_FIELD_BYTES), and the
// chunk's smallest and largest z.
void TrnUpdatePeakField(const ITerrain::MapMgr* mapMgr, TrnCoord chunk, uint8_t* peakField, float* minZ,
                        float* maxZ);
// Entry box of a peak field.
uint16_t TrnPeakFieldGet(const uint8_t* peakField, uint32_t box);
