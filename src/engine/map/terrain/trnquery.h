// Questions about the terrain's surface: the altitude and normal under a
// disc, smoothed and per-tile normals, the first hit of a segment or a ray,
// the light map at a point, and the conversions between world positions,
// height samples and chunks.
//
// The surface is the full-resolution one: tile (c, r) is the triangles
// (TL, TR, BL) and (TR, BR, BL), its diagonal from TR to BL. World x grows
// east, y north, z down (a larger z lies lower, normals point to -z).
//
// Positions reach these queries from the server: a point off the map, or
// one that is not a number, answers the expected miss (altitude 0, no hit,
// the up normal) rather than tripping an assertion. Synchronous, never
// changing the surface, on the game context's thread.
#pragma once

#include "engine/gr/gr.h"
#include "engine/map/terrain/trnterrain.h"
#include "engine/map/terrain/trntypes.h"
#include "base/rtl/math/math.h"
#include "base/rtl/math/rect.h"

#include <cstdint>

// The element sizes TrnGetElementSize knows.
constexpr uint32_t TRN_ELEMENT_CHUNK = 0;
constexpr uint32_t TRN_ELEMENT_TILE = 1;
// A ray looks no further than this.
constexpr float TRN_RAY_MAX_DISTANCE = 40000.0f;

// The highest surface point (smallest z) under the disc, and the normalized
// sum of the normals of the triangles it touches (null: not wanted). False
// with altitude 0 (a wanted normal (0, 0, 0)) when no surface lies under
// the disc. A radius below 1 counts as 1. With the zero-floor flag, ground
// below z = 0 answers 0 facing up.
bool TrnQueryAltitude(const ITerrain::Terrain* terrain, const CCircle& circle, float* altitude, CVector3* normal);

// The weighted average of the sample normals inside the circle (weight
// 1 - d^2 / r^2); a radius below 96, or a circle whose samples all lie on
// the map's border, answers the tile normal at the centre, and a circle off
// the map the up normal.
void TrnQueryNormal(const ITerrain::Terrain* terrain, const CCircle& circle, CVector3* normal);
// The normal of the full-resolution triangle under (x, y); the up normal off
// the map.
void TrnQueryTileNormal(const ITerrain::Terrain* terrain, const CVector3& point, CVector3* normal);

// The first point where the segment meets the surface from above (or, with
// the zero-floor flag, the plane z = 0 inside the map): true with its
// fraction along the segment; false with fraction 0.
bool TrnIntersectSegment(const ITerrain::Terrain* terrain, const CVector3& start, const CVector3& end,
                         float* fraction);
// The ray from origin along direction for *distance (at most 40000): on a
// hit, *distance becomes the hit's fraction times that length.
bool TrnIntersectRay(const ITerrain::Terrain* terrain, const CVector3& origin, const CVector3& direction,
                     float* distance);

// The surface triangles near a circle (or in a convex quadrilateral whose
// corners run clockwise in world x-y), within the update manager's chunk
// window: a drawn chunk gives the triangles it draws, another its
// full-resolution tiles. The result is a triangle-list geoset of world
// positions in *geoset with a signature of the vertices: when that matches
// *signature, *changed is 0 and the geoset stays; otherwise the old geoset
// is closed, a new one made and *changed set. No triangles: the geoset is
// closed and cleared, the signature 0. More than TRN_GATHER_MAX_VERTICES
// vertices: the same, and false (logged once): a decal that large is not
// drawn rather than drawn in part.
constexpr uint32_t TRN_GATHER_MAX_VERTICES = 16 * 1024;
bool TrnQueryGeometryCircle(ITerrain::Terrain* terrain, const CCircle& circle, HGrGeoset* geoset,
                            uint32_t* signature, uint32_t* changed);
bool TrnQueryGeometryQuad(ITerrain::Terrain* terrain, const CVector2* corners, HGrGeoset* geoset,
                          uint32_t* signature, uint32_t* changed);
// The vertices of the last gathering (for tests).
const CVector3* ITrnGatherVertices(uint32_t* count);

// (3072, 3072) for a chunk, (96, 96) for a tile.
void TrnGetElementSize(uint32_t element, CVector2* size);
// The nearest sample of a world point (rounded half to even); false more
// than half a tile outside the sample grid.
bool TrnWorldToVertex(const ITerrain::Terrain* terrain, const CVector3& point, TrnCoord* coord);
// (0, 0, dims.x + 1, dims.y + 1).
void TrnGetVertexDims(const ITerrain::Terrain* terrain, TrnRect* rect);
// The samples of a world rectangle re-centred on the sample nearest its
// centre, clipped to the map, right and bottom exclusive; with alignment a
// (a power of two) above 1 the left and top round down and the right and
// bottom up to multiples of a (then limited to dims). The optional centre
// is the snapped centre's sample, the optional size the rectangle's extent
// in samples. True when the result is not empty.
bool TrnGetVertexRect(const ITerrain::Terrain* terrain, const CRect& worldRect, uint32_t alignment,
                      TrnRect* vertexRect, CVector2* centre, TrnCoord* size);

// A new handle to the light map of the chunk holding the sample, and its
// level; null (level 0) when the chunk has none. The caller closes it.
HGrTexture TrnGetLightMap(const ITerrain::Terrain* terrain, TrnCoord coord, uint32_t* level);
// True when the light map stores no light at all at the point.
bool TrnIsFullyDark(const ITerrain::Terrain* terrain, const CVector3& point);
