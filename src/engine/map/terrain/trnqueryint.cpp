// Segments and rays against the surface. The chunk grid is walked along the
// segment and chunks whose heights the segment's stretch over them passes
// above or below are skipped; in a chunk the tiles are walked in the order
// the segment crosses them, skipped the same way on their four samples, and
// the first tile with a hit gives it. Hits on a triangle's border count for
// both triangles, so a walk that rounds to one side of a border loses none.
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
        *t0 = std::max(*t0, a);
        *t1 = std::min(*t1, b);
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

// The 33 x 33 samples of one chunk: its own block of the height grid and
// the first column and row of the blocks east and south of it (a chunk is
// one block).
static_assert(CHUNK_SIZE == BLOCK_GRID_SIDE, "a chunk reads its samples from one block and its neighbours");
struct ChunkSamples {
    const float* block[2][2];   // [south][east]
    float At(uint32_t col, uint32_t row) const {
        return block[row / CHUNK_SIZE][col / CHUNK_SIZE][(row % CHUNK_SIZE) * CHUNK_SIZE + col % CHUNK_SIZE];
    }
};

struct SegmentWalk {
    CVector3 s, d;   // the whole segment
    float best;      // nearest hit so far
};

// Tests tile (col, row) of a chunk whose north-west corner is (west, north)
// for hits before walk->best.
void TestTile(SegmentWalk* walk, const ChunkSamples& h, uint32_t col, uint32_t row, float west, float north) {
    const CVector3 tl = {west, north, h.At(col, row)};
    const CVector3 tr = {west + XY_DIST, north, h.At(col + 1, row)};
    const CVector3 bl = {west, north - XY_DIST, h.At(col, row + 1)};
    const CVector3 br = {west + XY_DIST, north - XY_DIST, h.At(col + 1, row + 1)};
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

// Heights within this of a tile's or a chunk's highest or lowest sample are
// still tested, so that rounding of the segment's ends never skips a hit on
// a border.
constexpr float Z_SLACK = 0.01f;

// The tiles of chunk (cx, cy) that the part [t0, t1] of the segment
// crosses, in the order it crosses them (a grid walk over the chunk's
// tiles); a tile wholly under the segment's stretch over it, or wholly
// above it, is skipped on its four samples, the rest tested by their
// planes. Stops at the first tile with a hit: later tiles lie further
// along the segment.
void TestChunk(SegmentWalk* walk, const ITerrain::Terrain* terrain, uint32_t cx, uint32_t cy, float t0, float t1) {
    const CRect& map = terrain->mapRect;
    const float west = map.x0 + CHUNK_WORLD_SIZE * float(cx);
    const float north = map.y1 - CHUNK_WORLD_SIZE * float(cy);
    const CVector3& s = walk->s;
    const CVector3& d = walk->d;
    // A unit beyond the chunk on each side: a segment along its border
    // still meets the chunk's tiles.
    if (!ClipToRect(s, d, west - 1, north - CHUNK_WORLD_SIZE - 1, west + CHUNK_WORLD_SIZE + 1, north + 1, &t0, &t1))
        return;
    // The part above the chunk's highest sample or below its lowest all
    // along: no crossing from above.
    const ITerrain::ChunkBounds& bounds = terrain->mapMgr.chunkBounds[cy * terrain->chunkDims.x + cx];
    const float za = s.z + t0 * d.z, zb = s.z + t1 * d.z;
    if (std::max(za, zb) < bounds.min - Z_SLACK || std::min(za, zb) > bounds.max + Z_SLACK)
        return;

    const TBlockGrid<float>& grid = terrain->mapMgr.heights;
    const ChunkSamples h = {{{grid.Block(cx, cy), grid.Block(cx + 1, cy)},
                             {grid.Block(cx, cy + 1), grid.Block(cx + 1, cy + 1)}}};
    // Tile coordinates: u east, v south, in tiles from the chunk's corner.
    const float u0 = (s.x + t0 * d.x - west) / XY_DIST, v0 = (north - (s.y + t0 * d.y)) / XY_DIST;
    int32_t col = std::clamp(int32_t(std::floor(u0)), 0, int32_t(CHUNK_SIZE) - 1);
    int32_t row = std::clamp(int32_t(std::floor(v0)), 0, int32_t(CHUNK_SIZE) - 1);
    const int32_t stepCol = d.x > 0 ? 1 : -1, stepRow = d.y < 0 ? 1 : -1;
    // The segment's t at the next column and row border, and per tile.
    const float deltaU = d.x != 0 ? XY_DIST / std::fabs(d.x) : INF;
    const float deltaV = d.y != 0 ? XY_DIST / std::fabs(d.y) : INF;
    float nextU = d.x != 0 ? (west + XY_DIST * float(col + (d.x > 0)) - s.x) / d.x : INF;
    float nextV = d.y != 0 ? (north - XY_DIST * float(row + (d.y < 0)) - s.y) / d.y : INF;
    float enter = t0;
    for (;;) {
        // (At the first tile of a walk that starts in the margin beside the
        // chunk, the next border may already lie behind it.)
        const float leave = std::max(enter, std::min(std::min(nextU, nextV), t1));
        const float zEnter = s.z + enter * d.z, zLeave = s.z + leave * d.z;
        const float segHigh = std::min(zEnter, zLeave), segLow = std::max(zEnter, zLeave);
        const float c0 = h.At(uint32_t(col), uint32_t(row)), c1 = h.At(uint32_t(col) + 1, uint32_t(row));
        const float c2 = h.At(uint32_t(col), uint32_t(row) + 1), c3 = h.At(uint32_t(col) + 1, uint32_t(row) + 1);
        const float highest = std::min(std::min(c0, c1), std::min(c2, c3));
        const float lowest = std::max(std::max(c0, c1), std::max(c2, c3));
        if (segLow >= highest - Z_SLACK && segHigh <= lowest + Z_SLACK) {
            TestTile(walk, h, uint32_t(col), uint32_t(row), west + XY_DIST * float(col),
                     north - XY_DIST * float(row));
            if (walk->best < INF)
                return;
        }
        if (leave >= t1)
            return;
        enter = leave;
        if (nextU <= nextV) {
            col += stepCol;
            nextU += deltaU;
            if (col < 0 || col >= int32_t(CHUNK_SIZE))
                return;
        } else {
            row += stepRow;
            nextV += deltaV;
            if (row < 0 || row >= int32_t(CHUNK_SIZE))
                return;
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

    SegmentWalk walk = {start, d, INF};
    const CVector3 a = {start.x + t0 * d.x, start.y + t0 * d.y, start.z + t0 * d.z};
    const CVector3 b = {start.x + t1 * d.x, start.y + t1 * d.y, start.z + t1 * d.z};
    GridRay ray;
    GridRayInit(&ray, {map.x0, map.y0, map.x1, map.y1}, terrain->chunkDims.x, terrain->chunkDims.y);
    if (GridRayBegin(&ray, {a.x, a.y}, {b.x, b.y})) {
        do {
            TestChunk(&walk, terrain, uint32_t(ray.col), uint32_t(ray.row), t0, t1);
            if (walk.best < INF)
                break;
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
