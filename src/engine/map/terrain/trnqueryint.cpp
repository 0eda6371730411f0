// Segments and rays against the surface. The chunk grid is walked along the
// segment and chunks whose height box the segment misses are skipped; in a
// chunk the tiles the segment's footprint crosses, with a tile to spare on
// each side so that rounding at tile borders loses nothing, are tested by
// their planes, and the nearest hit of the first chunk that has one wins.
#include "engine/map/terrain/trnquery.h"

#include "core/error/error.h"
#include "engine/services/gridray.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
// Hits on a triangle's border count for both triangles that share it.
constexpr float TRN_EDGE_SLACK = 0.001f;

// The part [*t0, *t1] of p + t d (t in [0, 1] initially) inside the closed
// rectangle; false when nothing is.
bool ClipToRect(const CVector3& p, const CVector3& d, float x0, float y0, float x1, float y1, float* t0,
                float* t1) {
    const float lo[2] = {x0, y0}, hi[2] = {x1, y1};
    const float pos[2] = {p.x, p.y}, dir[2] = {d.x, d.y};
    for (int axis = 0; axis < 2; ++axis) {
        if (dir[axis] == 0) {
            if (pos[axis] < lo[axis] || pos[axis] > hi[axis])
                return false;
            continue;
        }
        float a = (lo[axis] - pos[axis]) / dir[axis], b = (hi[axis] - pos[axis]) / dir[axis];
        if (a > b)
            std::swap(a, b);
        *t0 = std::fmax(*t0, a);
        *t1 = std::fmin(*t1, b);
    }
    return *t0 <= *t1;
}

// The plane test: the segment s + t d meets the plane through the triangle
// from above; t of the crossing, or false.
bool PlaneHit(const CVector3& a, const CVector3& b, const CVector3& c, const CVector3& s, const CVector3& d,
              float* t) {
    const CVector3 u = {c.x - b.x, c.y - b.y, c.z - b.z};
    const CVector3 v = {a.x - b.x, a.y - b.y, a.z - b.z};
    const CVector3 n = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    if (n.x * d.x + n.y * d.y + n.z * d.z > 0)
        return false;
    const float d0 = n.x * (s.x - a.x) + n.y * (s.y - a.y) + n.z * (s.z - a.z);
    const float d1 = d0 + n.x * d.x + n.y * d.y + n.z * d.z;
    if ((d0 > 0 && d1 > 0) || (d0 < 0 && d1 < 0))
        return false;
    *t = d0 == d1 ? 0.0f : d0 / (d0 - d1);
    return *t >= 0;
}

struct SegmentWalk {
    const ITerrain::Terrain* terrain;
    CVector3 s, d;   // the whole segment
    float best;      // nearest hit so far
};

// Tests tile (tx, ty) for hits before walk->best.
void TestTile(SegmentWalk* walk, uint32_t tx, uint32_t ty) {
    const ITerrain::Terrain* terrain = walk->terrain;
    const TBlockGrid<float>& h = terrain->mapMgr.heights;
    const float west = terrain->mapRect.x0 + XY_DIST * float(tx);
    const float north = terrain->mapRect.y1 - XY_DIST * float(ty);
    const CVector3 tl = {west, north, h.Cell(tx, ty)};
    const CVector3 tr = {west + XY_DIST, north, h.Cell(tx + 1, ty)};
    const CVector3 bl = {west, north - XY_DIST, h.Cell(tx, ty + 1)};
    const CVector3 br = {west + XY_DIST, north - XY_DIST, h.Cell(tx + 1, ty + 1)};
    float t;
    if (PlaneHit(tl, tr, bl, walk->s, walk->d, &t) && t < walk->best) {
        const float fx = walk->s.x + t * walk->d.x - west, fy = north - (walk->s.y + t * walk->d.y);
        if (fx >= -TRN_EDGE_SLACK && fy >= -TRN_EDGE_SLACK && fx + fy <= XY_DIST + TRN_EDGE_SLACK)
            walk->best = t;
    }
    if (PlaneHit(tr, br, bl, walk->s, walk->d, &t) && t < walk->best) {
        const float fx = walk->s.x + t * walk->d.x - west, fy = north - (walk->s.y + t * walk->d.y);
        if (fx <= XY_DIST + TRN_EDGE_SLACK && fy <= XY_DIST + TRN_EDGE_SLACK && fx + fy >= XY_DIST - TRN_EDGE_SLACK)
            walk->best = t;
    }
}

// The tiles of chunk (cx, cy) under the part [t0, t1] of the segment.
void TestChunk(SegmentWalk* walk, uint32_t cx, uint32_t cy, float t0, float t1) {
    const ITerrain::Terrain* terrain = walk->terrain;
    const CRect& map = terrain->mapRect;
    const float west = map.x0 + CHUNK_WORLD_SIZE * float(cx);
    const float north = map.y1 - CHUNK_WORLD_SIZE * float(cy);
    const CVector3& s = walk->s;
    const CVector3& d = walk->d;
    if (!ClipToRect(s, d, west - XY_DIST, north - CHUNK_WORLD_SIZE - XY_DIST, west + CHUNK_WORLD_SIZE + XY_DIST,
                    north + XY_DIST, &t0, &t1))
        return;
    const float* bounds = &terrain->mapMgr.chunkBounds[cy * terrain->chunkDims.x + cx].min;
    for (uint32_t row = 0; row < CHUNK_SIZE; ++row) {
        // The part of the segment over the row's band, a unit wider on each
        // side.
        const float top = north - XY_DIST * float(row) + 1.0f, bottom = top - XY_DIST - 2.0f;
        float r0 = t0, r1 = t1;
        if (d.y == 0) {
            if (s.y < bottom || s.y > top)
                continue;
        } else {
            float a = (bottom - s.y) / d.y, b = (top - s.y) / d.y;
            if (a > b)
                std::swap(a, b);
            r0 = std::fmax(r0, a);
            r1 = std::fmin(r1, b);
            if (r0 > r1)
                continue;
        }
        // Above the chunk's highest sample all along the row: no crossing.
        const float za = s.z + r0 * d.z, zb = s.z + r1 * d.z;
        if (std::fmax(za, zb) < bounds[0])
            continue;
        const float segLow = std::fmax(za, zb);
        const float xa = s.x + r0 * d.x - west, xb = s.x + r1 * d.x - west;
        const float lo = (std::fmin(xa, xb) - 1.0f) / XY_DIST, hi = (std::fmax(xa, xb) + 1.0f) / XY_DIST;
        const int32_t c0 = std::max(0, int32_t(std::floor(std::fmax(lo, -1.0f))));
        const int32_t c1 = std::min(int32_t(CHUNK_SIZE) - 1, int32_t(std::floor(std::fmin(hi, float(CHUNK_SIZE)))));
        const TBlockGrid<float>& h = terrain->mapMgr.heights;
        const uint32_t ty = cy * CHUNK_SIZE + row;
        for (int32_t col = c0; col <= c1; ++col) {
            const uint32_t tx = cx * CHUNK_SIZE + uint32_t(col);
            // The segment passes above all four corners: no crossing.
            const float highest = std::fmin(std::fmin(h.Cell(tx, ty), h.Cell(tx + 1, ty)),
                                        std::fmin(h.Cell(tx, ty + 1), h.Cell(tx + 1, ty + 1)));
            if (segLow < highest)
                continue;
            TestTile(walk, tx, ty);
        }
    }
}

}  // namespace

bool TrnIntersectSegment(const ITerrain::Terrain* terrain, const CVector3& start, const CVector3& end,
                         float* fraction) {
    ASSERT_MSG(terrain, "terrain");
    ASSERT(fraction);
    *fraction = 0;
    if (!std::isfinite(start.x) || !std::isfinite(start.y) || !std::isfinite(start.z) || !std::isfinite(end.x) ||
        !std::isfinite(end.y) || !std::isfinite(end.z))
        return false;
    const CRect& map = terrain->mapRect;
    const CVector3 d = {end.x - start.x, end.y - start.y, end.z - start.z};
    float t0 = 0, t1 = 1;
    if (!ClipToRect(start, d, map.x0, map.y0, map.x1, map.y1, &t0, &t1))
        return false;

    float floorT = INF;
    if ((terrain->createFlags & TRN_CREATE_ZERO_FLOOR) && !(-d.z > 0)) {
        const float d0 = -start.z, d1 = -end.z;
        if (!((d0 > 0 && d1 > 0) || (d0 < 0 && d1 < 0))) {
            const float t = d0 == d1 ? 0.0f : d0 / (d0 - d1);
            const float x = start.x + t * d.x, y = start.y + t * d.y;
            if (t >= 0 && x >= map.x0 && x < map.x1 && y >= map.y0 && y < map.y1)
                floorT = t;
        }
    }

    SegmentWalk walk = {terrain, start, d, INF};
    const CVector3 a = {start.x + t0 * d.x, start.y + t0 * d.y, start.z + t0 * d.z};
    const CVector3 b = {start.x + t1 * d.x, start.y + t1 * d.y, start.z + t1 * d.z};
    const TrnBox segBox = {{std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)},
                           {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)}};
    GridRay ray;
    GridRayInit(&ray, {map.x0, map.y0, map.x1, map.y1}, terrain->chunkDims.x, terrain->chunkDims.y);
    if (GridRayBegin(&ray, {a.x, a.y}, {b.x, b.y})) {
        do {
            const TrnCoord chunk = {uint32_t(ray.col), uint32_t(ray.row)};
            TrnBox box;
            TrnGetChunkBox(terrain->mapMgr.chunkBounds, terrain->chunkDims, map, chunk, &box);
            if (segBox.min.x <= box.max.x && segBox.max.x >= box.min.x && segBox.min.y <= box.max.y &&
                segBox.max.y >= box.min.y && segBox.min.z <= box.max.z && segBox.max.z >= box.min.z) {
                TestChunk(&walk, chunk.x, chunk.y, t0, t1);
                if (walk.best < INF)
                    break;
            }
        } while (GridRayNext(&ray));
    }
    const float hit = std::fmin(walk.best, floorT);
    if (!(hit < INF))
        return false;
    *fraction = hit;
    return true;
}

bool TrnIntersectRay(const ITerrain::Terrain* terrain, const CVector3& origin, const CVector3& direction,
                     float* distance) {
    ASSERT_MSG(terrain, "terrain");
    ASSERT(distance);
    const float length = std::fmin(*distance, TRN_RAY_MAX_DISTANCE);
    const CVector3 end = {origin.x + direction.x * length, origin.y + direction.y * length,
                          origin.z + direction.z * length};
    float fraction;
    if (!TrnIntersectSegment(terrain, origin, end, &fraction))
        return false;
    *distance = fraction * length;
    return true;
}
