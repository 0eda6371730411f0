// Normals of the surface: per full-resolution triangle, and smoothed over
// a circle from the sample normals.
#include "engine/map/terrain/trnquery.h"

#include "core/error/error.h"

#include <algorithm>
#include <cmath>

namespace {

// Height grows towards negative z, so up is -1.
constexpr CVector3 TRN_UP = {0, 0, -1};

// The bounds are inclusive on all four sides, and a NaN coordinate fails every comparison and so
// counts as off the map.
bool OnMap(const CRect& map, float x, float y) {
    return x >= map.x0 && x <= map.x1 && y >= map.y0 && y <= map.y1;
}

}  // namespace

void TrnQueryTileNormal(const ITerrain::Terrain* terrain, const CVector3& point, CVector3* normal) {
    ASSERT_MSG(terrain, "terrain");
    ASSERT(normal);
    const CRect& map = terrain->mapRect;
    // Off the map (or not a number) the ground is taken as level.
    if (!OnMap(map, point.x, point.y)) {
        *normal = TRN_UP;
        return;
    }
    // Rows run south from the map's north edge while y grows north, hence map.y1 - point.y.
    const float dx = point.x - map.x0, dy = map.y1 - point.y;
    // A point exactly on the east or south edge would index one chunk too far, so it is held to
    // the last one. With four chunks of 32 tiles of 96 units, dx = 12288 gives chunk 4, held to 3;
    // then ox = 3072 gives tile 32, held to 31, and fx = 96.
    const uint32_t cx = std::min(MathFloorToUnsigned(dx / CHUNK_WORLD_SIZE), terrain->chunkDims.x - 1);
    const uint32_t cy = std::min(MathFloorToUnsigned(dy / CHUNK_WORLD_SIZE), terrain->chunkDims.y - 1);
    const float ox = std::fmax(dx - CHUNK_WORLD_SIZE * float(cx), 0.0f);
    const float oy = std::fmax(dy - CHUNK_WORLD_SIZE * float(cy), 0.0f);
    const uint32_t ix = std::min(MathFloorToUnsigned(ox / XY_DIST), CHUNK_SIZE - 1);
    const uint32_t iy = std::min(MathFloorToUnsigned(oy / XY_DIST), CHUNK_SIZE - 1);
    const float fx = ox - XY_DIST * float(ix), fy = oy - XY_DIST * float(iy);
    const uint32_t tx = cx * CHUNK_SIZE + ix, ty = cy * CHUNK_SIZE + iy;
    const TBlockGrid<float>& h = terrain->mapMgr.heights;
    CVector3 n;
    // The tile is split from its north-east to its south-west corner. Offsets (20, 30) sum to 50,
    // within 96, and pick the north-west triangle; a point on the diagonal goes there too.
    if (fx + fy <= XY_DIST) {
        const float tl = h.Cell(tx, ty), tr = h.Cell(tx + 1, ty), bl = h.Cell(tx, ty + 1);
        // Level ground gives (0, 0, -XY_DIST * XY_DIST), which normalizes to up. Ground that rises
        // to the east has tr < tl, so the normal leans west.
        n = {XY_DIST * (tr - tl), XY_DIST * (tl - bl), -XY_DIST * XY_DIST};
    } else {
        const float tr = h.Cell(tx + 1, ty), br = h.Cell(tx + 1, ty + 1), bl = h.Cell(tx, ty + 1);
        n = {XY_DIST * (br - bl), XY_DIST * (tr - br), -XY_DIST * XY_DIST};
    }
    MathNormalizeFast3(normal, n);
}

// Averages the normals of the samples inside the circle, weighted towards its centre, and falls
// back to the single triangle under the centre when there is nothing to average.
void TrnQueryNormal(const ITerrain::Terrain* terrain, const CCircle& circle, CVector3* normal) {
    ASSERT_MSG(terrain, "terrain");
    ASSERT(normal);
    if (!std::isfinite(circle.x) || !std::isfinite(circle.y) || !std::isfinite(circle.r)) {
        *normal = TRN_UP;
        return;
    }
    ASSERT_MSG(circle.r >= 0, "circle.radius >= 0");
    const CVector3 centre = {circle.x, circle.y, 0};
    if (circle.r < XY_DIST) {
        TrnQueryTileNormal(terrain, centre, normal);
        return;
    }
    const CRect& map = terrain->mapRect;
    const float bx0 = std::fmax(circle.x - circle.r, map.x0), bx1 = std::fmin(circle.x + circle.r, map.x1);
    const float by0 = std::fmax(circle.y - circle.r, map.y0), by1 = std::fmin(circle.y + circle.r, map.y1);
    // A circle wholly off the map looks at level ground.
    if (!(bx0 < bx1) || !(by0 < by1)) {
        *normal = TRN_UP;
        return;
    }
    const TrnCoord dims = terrain->dims;
    // Each sample reads its four neighbours, so the outermost rows and columns are left out: c
    // starts at 1 and stays below dims.x - 1.
    const uint32_t c0 = std::max(1u, MathFloorToUnsigned((bx0 - map.x0) / XY_DIST));
    const uint32_t c1 = std::min(MathCeilToUnsigned((bx1 - map.x0) / XY_DIST), dims.x - 1);
    const uint32_t r0 = std::max(1u, MathFloorToUnsigned((map.y1 - by1) / XY_DIST));
    const uint32_t r1 = std::min(MathCeilToUnsigned((map.y1 - by0) / XY_DIST), dims.y - 1);
    const TBlockGrid<float>& h = terrain->mapMgr.heights;
    const float inv = 1.0f / (circle.r * circle.r);
    CVector3 sum = {0, 0, 0};
    bool any = false;
    for (uint32_t r = r0; r < r1; ++r) {
        const float dy = map.y1 - XY_DIST * float(r) - circle.y;
        for (uint32_t c = c0; c < c1; ++c) {
            const float dx = map.x0 + XY_DIST * float(c) - circle.x;
            // The weight is 1 at the centre and 0 on the rim: with radius 200, a sample 100 away
            // gets 1 - 10000 / 40000 = 0.75. Samples in the corners of the box come out negative
            // and are skipped.
            const float w = 1.0f - (dx * dx + dy * dy) * inv;
            if (!(w >= 0))
                continue;
            CVector3 n;
            // The height differences span two tiles, which the -2 * XY_DIST matches without a
            // division.
            MathNormalizeFast3(&n, {h.Cell(c + 1, r) - h.Cell(c - 1, r), h.Cell(c, r - 1) - h.Cell(c, r + 1),
                                    -2 * XY_DIST});
            sum.x += w * n.x;
            sum.y += w * n.y;
            sum.z += w * n.z;
            any = true;
        }
    }
    // No sample may be left near the map's border, and rim samples of weight 0 add up to no
    // direction. The negated comparison also catches a NaN sum.
    if (!any || !(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z > 0)) {
        TrnQueryTileNormal(terrain, centre, normal);
        return;
    }
    MathNormalizeFast3(normal, sum);
}
