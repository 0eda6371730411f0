// The altitude under a disc: every agent reads the ground through it every
// frame, so it walks the height samples of the tiles under the disc's
// bounding square directly and allocates nothing.
#include "engine/map/terrain/trnquery.h"
#include "engine/map/terrain/trnquery_internal.h"

#include "core/error/error.h"

#include <cmath>
#include <limits>

namespace {

// Finds the highest ground under a disc and the averaged normal of the surface it touches. World z
// points down, so the highest ground is the smallest z and heights are merged with fmin.
// TrnQueryAltitude shifts the samples so that the disc's centre is the origin, cuts each tile into
// two triangles and passes both to ITrnTriangleAltitude, which folds them into a running minimum
// and a running sum. The minimum must therefore start at INF and the sum at zero.
constexpr float INF = std::numeric_limits<float>::infinity();

// (x, y) lies on the inner side of every edge of a clockwise triangle (in
// world x-y), boundaries included.
bool InsideTriangle(const CVector3* corner, float x, float y) {
    for (int i = 0; i < 3; ++i) {
        const CVector3& v = corner[i];
        const CVector3& w = corner[i == 2 ? 0 : i + 1];
        const float ex = w.x - v.x, ey = w.y - v.y;
        // A positive cross product puts the point left of the edge, which is outside for clockwise
        // corners.
        if (ex * (y - v.y) - ey * (x - v.x) > 0)
            return false;
    }
    return true;
}

}  // namespace

// Corners are clockwise and relative to the disc's centre. The highest point within the disc is a
// corner inside it, a crossing of an edge with the rim, or the uphill point of the rim, so these
// are tried in turn. Both outputs accumulate, may be null, and stay untouched when the result is
// false.
bool ITrnTriangleAltitude(const CVector3* corner, float r, float* altitude, CVector3* normalSum) {
    const float r2 = r * r;
    float low = INF;
    bool touches = false;
    for (int i = 0; i < 3; ++i) {
        const CVector3& p = corner[i];
        const CVector3& q = corner[i == 2 ? 0 : i + 1];
        const float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
        const float pp = p.x * p.x + p.y * p.y;
        const float qq = q.x * q.x + q.y * q.y;
        if (pp < r2 && qq < r2) {
            low = std::fmin(low, std::fmin(p.z, q.z));
            touches = true;
            continue;
        }
        // A corner inside the disc can be its highest point even when both
        // of its edges leave the disc.
        if (pp < r2 || qq < r2) {
            low = std::fmin(low, pp < r2 ? p.z : q.z);
            touches = true;
        }
        // Solves |p + t * (q - p)| = r for t. With r = 5, p = (-10, 3) and q = (10, 3), a = 400, b
        // = -400, c = 84 and root = 160, so t0 = 0.3 and t1 = 0.7: the rim points (-4, 3) and (4,
        // 3).
        const float a = dx * dx + dy * dy;
        const float b = 2 * (p.x * dx + p.y * dy);
        const float c = pp - r2;
        const float disc = b * b - 4 * a * c;
        if (disc < 0)
            continue;
        if (a == 0) {
            const float t = -c / b;
            if (t >= 0 && t <= 1) {
                low = std::fmin(low, p.z + t * dz);
                touches = true;
            }
            continue;
        }
        const float root = std::sqrt(disc);
        const float t0 = (-b - root) / (2 * a), t1 = (root - b) / (2 * a);
        if (t0 >= 0 && t0 <= 1) {
            low = std::fmin(low, p.z + t0 * dz);
            touches = true;
        }
        if (t1 >= 0 && t1 <= 1) {
            low = std::fmin(low, p.z + t1 * dz);
            touches = true;
        }
    }
    bool discInside = false;
    if (!touches) {
        bool cornerInside = false;
        for (int i = 0; i < 3; ++i)
            cornerInside |= corner[i].x * corner[i].x + corner[i].y * corner[i].y < r2;
        if (cornerInside) {
            low = std::fmin(corner[0].z, std::fmin(corner[1].z, corner[2].z));
            touches = true;
        } else if (InsideTriangle(corner, 0, 0)) {
            // No corner is inside and no edge meets the rim, so the disc is wholly within the
            // triangle or wholly outside it, and its centre decides.
            discInside = touches = true;
        } else {
            return false;
        }
    }
    const CVector3& A = corner[0];
    const CVector3& B = corner[1];
    const CVector3& C = corner[2];
    const CVector3 u = {C.x - B.x, C.y - B.y, C.z - B.z};
    const CVector3 v = {A.x - B.x, A.y - B.y, A.z - B.z};
    // For clockwise corners this points up, which is negative z.
    const CVector3 n = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    if (altitude) {
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (length > 0) {
            const float a = n.x / length, b = n.y / length, c = n.z / length;
            const float d = -(a * A.x + b * A.y + c * A.z);
            if (a == 0 && b == 0) {
                low = std::fmin(low, A.z);
            } else if (c != 0) {
                const float ab = a * a + b * b;
                // The plane's height at the centre, raised by r times its slope. The point of that
                // height nearest the centre is k * (a, b), on the rim, and it counts only if the
                // triangle reaches that far. With normal (0.6, 0, -0.8), d = 0 and r = 4, z = -3
                // at the point (-4, 0).
                const float z = -d / c - r * std::sqrt(ab) / std::fabs(c);
                const float k = -(c * z + d) / ab;
                if (discInside || InsideTriangle(corner, k * a, k * b))
                    low = std::fmin(low, z);
            }
        }
        *altitude = std::fmin(*altitude, low);
    }
    if (normalSum) {
        float scale = n.x * n.x + n.y * n.y + n.z * n.z;
        if (scale > 0) {
            MathFastRecipSqrt(&scale);
            normalSum->x += n.x * scale;
            normalSum->y += n.y * scale;
            normalSum->z += n.z * scale;
        }
    }
    return true;
}

bool TrnQueryAltitude(const ITerrain::Terrain* terrain, const CCircle& circle, float* altitude, CVector3* normal) {
    ASSERT_MSG(terrain, "terrain");
    ASSERT_MSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrain->type == TERRAIN_TYPE_CLIENT");
    if (normal)
        *normal = {0, 0, 0};
    // Positions come from the server: what is not a number misses.
    if (!std::isfinite(circle.x) || !std::isfinite(circle.y) || !std::isfinite(circle.r)) {
        if (altitude)
            *altitude = 0;
        return false;
    }
    ASSERT_MSG(circle.r >= 0, "circle.radius >= 0");
    // Widened so that a query with radius 0 still covers some ground.
    const float r = std::fmax(circle.r, 1.0f);
    const CRect& map = terrain->mapRect;
    const float sx0 = std::fmax(circle.x - r, map.x0), sx1 = std::fmin(circle.x + r, map.x1);
    const float sy0 = std::fmax(circle.y - r, map.y0), sy1 = std::fmin(circle.y + r, map.y1);
    if (!(sx0 < sx1) || !(sy0 < sy1)) {
        if (altitude)
            *altitude = 0;
        return false;
    }
    const TrnCoord dims = terrain->dims;
    // Tile ranges are half open, and rows count southwards from the map's north edge. A square
    // from 2.3 to 5.1 tiles gives tx0 = 2 and tx1 = 6, so tiles 2 to 5 are read.
    const uint32_t tx0 = MathFloorToUnsigned((sx0 - map.x0) / XY_DIST);
    const uint32_t tx1 = std::min(MathCeilToUnsigned((sx1 - map.x0) / XY_DIST), dims.x);
    const uint32_t ty0 = MathFloorToUnsigned((map.y1 - sy1) / XY_DIST);
    const uint32_t ty1 = std::min(MathCeilToUnsigned((map.y1 - sy0) / XY_DIST), dims.y);
    const uint32_t cx0 = tx0 / CHUNK_SIZE, cx1 = (tx1 + CHUNK_SIZE - 1) / CHUNK_SIZE;
    const uint32_t cy0 = ty0 / CHUNK_SIZE, cy1 = (ty1 + CHUNK_SIZE - 1) / CHUNK_SIZE;
    const TBlockGrid<float>& heights = terrain->mapMgr.heights;

    float best = INF;
    CVector3 sum = {0, 0, 0};
    bool touched = false;
    for (uint32_t cy = cy0; cy < cy1; ++cy) {
        const uint32_t rowEnd = std::min(ty1, (cy + 1) * CHUNK_SIZE);
        for (uint32_t cx = cx0; cx < cx1; ++cx) {
            const uint32_t colEnd = std::min(tx1, (cx + 1) * CHUNK_SIZE);
            for (uint32_t ty = std::max(ty0, cy * CHUNK_SIZE); ty < rowEnd; ++ty) {
                const float north = map.y1 - XY_DIST * float(ty) - circle.y;
                const float south = north - XY_DIST;
                for (uint32_t tx = std::max(tx0, cx * CHUNK_SIZE); tx < colEnd; ++tx) {
                    const float west = map.x0 + XY_DIST * float(tx) - circle.x;
                    const float east = west + XY_DIST;
                    const CVector3 tl = {west, north, heights.Cell(tx, ty)};
                    const CVector3 tr = {east, north, heights.Cell(tx + 1, ty)};
                    const CVector3 bl = {west, south, heights.Cell(tx, ty + 1)};
                    const CVector3 br = {east, south, heights.Cell(tx + 1, ty + 1)};
                    const CVector3 first[3] = {tl, tr, bl};
                    const CVector3 second[3] = {tr, br, bl};
                    // The |= does not short-circuit, so the second triangle is merged even when
                    // the first touched. best is filled even without an altitude pointer, because
                    // the floor test below needs it.
                    touched |= ITrnTriangleAltitude(first, r, &best, normal ? &sum : nullptr);
                    touched |= ITrnTriangleAltitude(second, r, &best, normal ? &sum : nullptr);
                }
            }
        }
    }
    // Ground below z = 0 is covered by the floor: best = 35 gives 0, while best = -20 is higher
    // and stands. An untouched best is still INF, so the floor also answers where no triangle was
    // met.
    if ((terrain->createFlags & TRN_CREATE_ZERO_FLOOR) && best > 0) {
        if (altitude)
            *altitude = 0;
        if (normal)
            *normal = {0, 0, -1};
        return true;
    }
    // The bounding square can overlap the map while the disc itself misses it.
    if (!touched) {
        if (altitude)
            *altitude = 0;
        return false;
    }
    if (altitude)
        *altitude = best;
    if (normal) {
        float scale = sum.x * sum.x + sum.y * sum.y + sum.z * sum.z;
        if (scale > 0) {
            MathFastRecipSqrt(&scale);
            *normal = {sum.x * scale, sum.y * scale, sum.z * scale};
        }
    }
    return true;
}
