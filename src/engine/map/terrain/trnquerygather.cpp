// The surface triangles under a circle or a convex quadrilateral, for
// projected decals: chunks that are drawn give the triangles they draw,
// the others their full-resolution tiles. A decal that does not move costs
// one hash per update: the geoset is rebuilt only when the gathered
// vertices change.
#include "engine/map/terrain/trnquery.h"

#include "base/os/hashbytes.h"
#include "base/rtl/log/log.h"
#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/gr/models/grfvf.h"
#include "engine/map/terrain/trntable.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace {

// Collects the terrain triangles that a circle or quadrilateral touches and turns them into a
// geoset. The two public queries wrap their input in a CGatherShape and pass it with its bounds to
// GatherGeometry, which visits the chunks inside both the bounds and the update window.
// GatherDrawn or GatherTiles descends each chunk, using the shape's tests to prune, and appends
// corners to the shared s_gatherVertices. A hash of that array is compared with the caller's
// signature, so geoset and signature must be kept together between calls.
struct Square {
    float x0, y0, x1, y1;   // world, y1 north
};

// What a gathering keeps: the shape's tests and the vertices so far.
class CGatherShape {
public:
    virtual ~CGatherShape() = default;
    // Prunes the quadtrees: a square that fails is dropped with everything below it, so an answer
    // may be too generous but must not miss a square the shape touches.
    virtual bool SquareCounts(const Square& s) const = 0;
    virtual bool TriangleCounts(const CVector3* t) const = 0;
};

class CGatherCircle : public CGatherShape {
public:
    explicit CGatherCircle(const CCircle& c) : m_c(c) {}
    bool SquareCounts(const Square& s) const override {
        if (m_c.r == 0)
            return m_c.x >= s.x0 && m_c.x <= s.x1 && m_c.y >= s.y0 && m_c.y <= s.y1;
        // Tests the circle's bounding box, so a square near its corner can pass without touching
        // the circle.
        return m_c.x - m_c.r < s.x1 && m_c.x + m_c.r > s.x0 && m_c.y - m_c.r < s.y1 && m_c.y + m_c.r > s.y0;
    }
    // A triangle counts if a corner is inside the circle, if an edge crosses the rim, or if the
    // circle lies wholly within the triangle. The tests run in that order because the last one is
    // conclusive only through the centre.
    bool TriangleCounts(const CVector3* t) const override {
        const float r2 = m_c.r * m_c.r;
        bool cornerInside = false, crosses = false;
        for (int i = 0; i < 3; ++i) {
            const CVector3& p = t[i];
            const CVector3& q = t[(i + 1) % 3];
            const float px = p.x - m_c.x, py = p.y - m_c.y, dx = q.x - p.x, dy = q.y - p.y;
            cornerInside |= px * px + py * py < r2;
            const float a = dx * dx + dy * dy, b = 2 * (px * dx + py * dy), c = px * px + py * py - r2;
            const float disc = b * b - 4 * a * c;
            // An edge without x-y length would divide by zero; its ends are covered by the corner
            // test.
            if (a > 0 && disc >= 0) {
                const float root = std::sqrt(disc);
                const float t0 = (-b - root) / (2 * a), t1 = (root - b) / (2 * a);
                crosses |= (t0 >= 0 && t0 <= 1) || (t1 >= 0 && t1 <= 1);
            }
        }
        if (cornerInside || crosses)
            return true;
        // The centre inside the triangle (clockwise in world x-y).
        for (int i = 0; i < 3; ++i) {
            const CVector3& v = t[i];
            const CVector3& w = t[(i + 1) % 3];
            if ((w.x - v.x) * (m_c.y - v.y) - (w.y - v.y) * (m_c.x - v.x) > 0)
                return false;
        }
        return true;
    }

private:
    CCircle m_c;
};

class CGatherQuad : public CGatherShape {
public:
    explicit CGatherQuad(const CVector2* corners) { std::copy(corners, corners + 4, m_q); }
    bool SquareCounts(const Square& s) const override {
        for (int i = 0; i < 4; ++i)
            if (EdgeMeetsSquare(m_q[i], m_q[(i + 1) % 4], s))
                return true;
        // No edge meets the square, so it is wholly inside or wholly outside the quadrilateral and
        // one corner decides for all of it.
        return Inside(s.x1, s.y1);
    }
    bool TriangleCounts(const CVector3* t) const override {
        for (int i = 0; i < 4; ++i) {
            const CVector2 p = m_q[i], d = {m_q[(i + 1) % 4].x - p.x, m_q[(i + 1) % 4].y - p.y};
            for (int k = 0; k < 3; ++k) {
                const CVector2 tp = {t[k].x, t[k].y}, td = {t[(k + 1) % 3].x - t[k].x, t[(k + 1) % 3].y - t[k].y};
                if (MathSegmentsIntersect(p, d, tp, td))
                    return true;
            }
        }
        // Without crossing edges, one shape contains the other or they are apart. One corner of
        // each, tested against the other shape, tells these cases apart.
        bool firstInside = true;
        for (int i = 0; i < 3; ++i) {
            const CVector3& v = t[i];
            const CVector3& w = t[(i + 1) % 3];
            if ((w.x - v.x) * (m_q[0].y - v.y) - (w.y - v.y) * (m_q[0].x - v.x) > 0)
                firstInside = false;
        }
        return firstInside || Inside(t[0].x, t[0].y);
    }

private:
    // Strictly right of every directed edge: inside a clockwise quadrilateral.
    bool Inside(float x, float y) const {
        for (int i = 0; i < 4; ++i) {
            const CVector2& v = m_q[i];
            const CVector2& w = m_q[(i + 1) % 4];
            if (!((w.x - v.x) * (y - v.y) - (w.y - v.y) * (x - v.x) < 0))
                return false;
        }
        return true;
    }
    // Some of the edge is left after clipping it to the closed square, slab
    // by slab: x first, then y.
    static bool EdgeMeetsSquare(const CVector2& a, const CVector2& b, const Square& s) {
        // t0 to t1 is the part of the edge still inside. For (0, 0) to (10, 5) and a square with x
        // 4 to 6 and y 0 to 1, x leaves 0.4 to 0.6 and y allows 0 to 0.2, so t0 = 0.4 exceeds t1 =
        // 0.2 and the edge misses.
        float t0 = 0, t1 = 1;
        const float pos[2] = {a.x, a.y}, dir[2] = {b.x - a.x, b.y - a.y};
        const float lo[2] = {s.x0, s.y0}, hi[2] = {s.x1, s.y1};
        for (int axis = 0; axis < 2; ++axis) {
            // An edge parallel to the slab cannot be divided by its zero direction: it is within
            // the slab along its whole length or not at all.
            if (dir[axis] == 0) {
                if (pos[axis] < lo[axis] || pos[axis] > hi[axis])
                    return false;
                continue;
            }
            float u = (lo[axis] - pos[axis]) / dir[axis], v = (hi[axis] - pos[axis]) / dir[axis];
            if (u > v)
                std::swap(u, v);
            t0 = std::fmax(t0, u);
            t1 = std::fmin(t1, v);
            if (t0 > t1)
                return false;
        }
        return true;
    }
    CVector2 m_q[4];
};

// The shared vertex array of the gatherings, kept between calls.
std::vector<CVector3> s_gatherVertices;
// Keeps the warning to one per run, since an oversized gathering may repeat at each update.
bool s_loggedOverLimit = false;

struct Gather {
    const ITerrain::Terrain* terrain;
    const CGatherShape* shape;
    float west, north;   // of the chunk
    uint32_t cx, cy;
};

// x and y are sample offsets within the chunk and may equal CHUNK_SIZE, which reads the border
// samples shared with the next chunk.
CVector3 Sample(const Gather& g, uint32_t x, uint32_t y) {
    return {g.west + XY_DIST * float(x), g.north - XY_DIST * float(y),
            g.terrain->mapMgr.heights.Cell(g.cx * CHUNK_SIZE + x, g.cy * CHUNK_SIZE + y)};
}

Square BoxSquare(const Gather& g, uint32_t x, uint32_t y, uint32_t size) {
    // Grid y grows southwards, so y + size gives the smaller world y.
    return {g.west + XY_DIST * float(x), g.north - XY_DIST * float(y + size), g.west + XY_DIST * float(x + size),
            g.north - XY_DIST * float(y)};
}

// A chunk without a drawn triangulation: its tiles, found down the quadtree.
void GatherTiles(const Gather& g) {
    struct Node {
        uint32_t x, y, size;
    };
    // A split pops one node and pushes four, so the stack grows by three per level. Seven levels
    // need 1 + 3 * 7 = 22 entries, which fits.
    Node stack[4 * 6];
    uint32_t top = 0;
    stack[top++] = {0, 0, CHUNK_SIZE};
    while (top) {
        const Node n = stack[--top];
        if (!g.shape->SquareCounts(BoxSquare(g, n.x, n.y, n.size)))
            continue;
        if (n.size > 1) {
            const uint32_t h = n.size / 2;
            stack[top++] = {n.x + h, n.y + h, h};
            stack[top++] = {n.x, n.y + h, h};
            stack[top++] = {n.x + h, n.y, h};
            stack[top++] = {n.x, n.y, h};
            continue;
        }
        const CVector3 tl = Sample(g, n.x, n.y), tr = Sample(g, n.x + 1, n.y);
        const CVector3 bl = Sample(g, n.x, n.y + 1), br = Sample(g, n.x + 1, n.y + 1);
        // Both halves of the tile are taken without TriangleCounts, so some may lie just outside
        // the shape. They share the tr to bl diagonal, the same cut as in the altitude query.
        s_gatherVertices.insert(s_gatherVertices.end(), {tl, tr, bl, br, tr, bl});
    }
}

// A drawn chunk: the leaves of its box map and their triangle trees.
void GatherDrawn(const Gather& g, const ITerrain::BoxMap* map) {
    uint16_t boxes[4 * 6];
    uint32_t top = 0;
    boxes[top++] = 0;
    while (top) {
        const uint32_t box = boxes[--top];
        TrnBoxInfo info;
        TrnBoxGetInfo(box, &info);
        if (!g.shape->SquareCounts(BoxSquare(g, info.x, info.y, info.size)))
            continue;
        if (map->IsSplit(box)) {
            // The children of box n are 4n + 1 to 4n + 4; pushing them in reverse makes the first
            // one come off the stack first.
            for (uint32_t k = 4; k >= 1; --k)
                boxes[top++] = uint16_t(4 * box + k);
            continue;
        }
        // The vertex tables are laid out for a box of 32 tiles, and the shift scales them down.
        // For a box of 8 the shift is 5 - 3 = 2, so a table coordinate of 16 becomes 4.
        const uint32_t shift = 5 - uint32_t(std::countr_zero(uint32_t(info.size)));
        uint16_t tris[64];
        uint32_t count = 0;
        // Triangles 0 and 1 are the two roots of a box, and triangle n has the children 2n + 2 and
        // 2n + 3: 0 splits into 2 and 3, 1 into 4 and 5.
        tris[count++] = 1;
        tris[count++] = 0;
        while (count) {
            const uint32_t tri = tris[--count];
            const TrnTriInfo& t = g_trnTables.tri[tri];
            CVector3 corner[3];
            const uint16_t v[3] = {t.apex, t.left, t.right};
            for (int i = 0; i < 3; ++i)
                corner[i] = Sample(g, info.x + (g_trnTables.vertX[v[i]] >> shift),
                                   info.y + (g_trnTables.vertY[v[i]] >> shift));
            // The shape's tests want the corners clockwise in world x-y.
            const float cross = (corner[1].x - corner[0].x) * (corner[2].y - corner[0].y) -
                                (corner[1].y - corner[0].y) * (corner[2].x - corner[0].x);
            if (cross > 0)
                std::swap(corner[1], corner[2]);
            // A miss here drops the triangle's whole subtree, not just the triangle.
            if (!g.shape->TriangleCounts(corner))
                continue;
            // The level test comes first so that no presence bit is looked up for children of the
            // finest triangles. One child's bit stands for the pair.
            const bool split =
                tri < TrnTriFirstFinest(info.size) && map->IsTriPresent(info.bitOffset + 2 * tri + 2);
            if (split) {
                ASSERT(count + 2 <= std::size(tris));
                tris[count++] = uint16_t(2 * tri + 3);
                tris[count++] = uint16_t(2 * tri + 2);
            } else {
                s_gatherVertices.insert(s_gatherVertices.end(), corner, corner + 3);
            }
        }
    }
}

// bounds: the shape's bounding rectangle, null for no geometry.
bool GatherGeometry(ITerrain::Terrain* terrain, const CGatherShape& shape, const CRect* bounds, HGrGeoset* geoset,
                    uint32_t* signature, uint32_t* changed) {
    s_gatherVertices.clear();
    const CRect& map = terrain->mapRect;
    // Null bounds become 1 to 0, an empty range, so the chunk loop is skipped and the call ends in
    // the branch that clears the geoset.
    const float bx0 = bounds ? std::fmax(bounds->x0, map.x0) : 1, bx1 = bounds ? std::fmin(bounds->x1, map.x1) : 0;
    const float by0 = bounds ? std::fmax(bounds->y0, map.y0) : 1, by1 = bounds ? std::fmin(bounds->y1, map.y1) : 0;
    if (bx0 <= bx1 && by0 <= by1) {
        const TrnRect& window = terrain->update.window;
        const uint32_t cx0 = std::max(MathFloorToUnsigned((bx0 - map.x0) / CHUNK_WORLD_SIZE), window.x0);
        const uint32_t cx1 = std::min({MathCeilToUnsigned((bx1 - map.x0) / CHUNK_WORLD_SIZE), window.x1,
                                       terrain->chunkDims.x});
        const uint32_t cy0 = std::max(MathFloorToUnsigned((map.y1 - by1) / CHUNK_WORLD_SIZE), window.y0);
        const uint32_t cy1 = std::min({MathCeilToUnsigned((map.y1 - by0) / CHUNK_WORLD_SIZE), window.y1,
                                       terrain->chunkDims.y});
        for (uint32_t cy = cy0; cy < cy1; ++cy)
            for (uint32_t cx = cx0; cx < cx1; ++cx) {
                const Gather g = {terrain, &shape, map.x0 + CHUNK_WORLD_SIZE * float(cx),
                                  map.y1 - CHUNK_WORLD_SIZE * float(cy), cx, cy};
                // The wait must precede the read of inUse, which decides whether the chunk is
                // gathered as drawn or as plain tiles.
                ITerrain::Chunk* chunk = TrnChunkTableGet(&terrain->chunks, {cx, cy});
                if (chunk)
                    TrnWaitForChunk(terrain, chunk, 3);
                if (chunk && chunk->inUse)
                    GatherDrawn(g, chunk->inUse);
                else
                    GatherTiles(g);
            }
    }
    const uint32_t count = uint32_t(std::min<size_t>(s_gatherVertices.size(), UINT32_MAX));
    // A geoset holds fewer than 16K vertices: a larger gathering draws
    // nothing rather than a part.
    const bool over = count >= TRN_GATHER_MAX_VERTICES;
    // *changed is set even if the geoset was already null, so callers see 1 at each empty or
    // oversized update.
    if (!count || over) {
        if (over && !s_loggedOverLimit) {
            s_loggedOverLimit = true;
            LogMsg(LOG_SEVERITY_WARNING, "TrnQueryGeometry() %u vertices: more than a geoset holds, nothing drawn",
                   count);
        }
        HandleCloseSafe(*geoset);
        *geoset = nullptr;
        *signature = 0;
        *changed = 1;
        return !over;
    }
    const uint32_t hash = HashBytes(s_gatherVertices.data(), s_gatherVertices.size() * sizeof(CVector3)) ^ count;
    // The geoset is tested as well because a cleared one leaves signature 0, which a hash could
    // also produce. Equal hashes are taken to mean equal vertices.
    if (*geoset && hash == *signature) {
        *changed = 0;
        return true;
    }
    *signature = hash;
    HandleCloseSafe(*geoset);
    // Rounds the index count up to an even number, the spare index repeating the last vertex: 9
    // vertices give 10 indices, 0 to 8 and then 8 again. The vertex limit above keeps the values
    // within 16 bits.
    const uint32_t indexCount = (count + 1) & ~1u;
    std::vector<uint16_t> indices(indexCount);
    for (uint32_t i = 0; i < indexCount; ++i)
        indices[i] = uint16_t(std::min(i, count - 1));
    *geoset = GrGeosetCreate(count, GR_FVF_POSITION, s_gatherVertices.data(), indexCount, indices.data(), 0);
    *changed = 1;
    return true;
}

}  // namespace

bool TrnQueryGeometryCircle(ITerrain::Terrain* terrain, const CCircle& circle, HGrGeoset* geoset,
                            uint32_t* signature, uint32_t* changed) {
    ASSERT_MSG(terrain, "terrain");
    ASSERT(geoset && signature && changed);
    const CGatherCircle shape(circle);
    // A radius of 0 gives no geometry; positions that are not numbers none
    // either.
    const bool usable = circle.r > 0 && std::isfinite(circle.x) && std::isfinite(circle.y) && std::isfinite(circle.r);
    const CRect bounds = {circle.x - circle.r, circle.y - circle.r, circle.x + circle.r, circle.y + circle.r};
    // Unusable input still goes through GatherGeometry, because that call releases the geoset of
    // an earlier update.
    return GatherGeometry(terrain, shape, usable ? &bounds : nullptr, geoset, signature, changed);
}

bool TrnQueryGeometryQuad(ITerrain::Terrain* terrain, const CVector2* corners, HGrGeoset* geoset,
                          uint32_t* signature, uint32_t* changed) {
    ASSERT_MSG(terrain, "terrain");
    ASSERT(corners && geoset && signature && changed);
    const CGatherQuad shape(corners);
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    // Tracked separately because fmin and fmax ignore a NaN operand, so the bounds could look
    // valid although a corner is not.
    bool finite = true;
    for (int i = 0; i < 4; ++i) {
        finite &= std::isfinite(corners[i].x) && std::isfinite(corners[i].y);
        x0 = std::fmin(x0, corners[i].x), x1 = std::fmax(x1, corners[i].x);
        y0 = std::fmin(y0, corners[i].y), y1 = std::fmax(y1, corners[i].y);
    }
    const CRect bounds = {x0, y0, x1, y1};
    return GatherGeometry(terrain, shape, finite ? &bounds : nullptr, geoset, signature, changed);
}

// Exposes the array of the latest gathering, including one that was too large to draw. The pointer
// holds only until the next query, which clears and refills the array.
const CVector3* ITrnGatherVertices(uint32_t* count) {
    *count = uint32_t(s_gatherVertices.size());
    return s_gatherVertices.data();
}
