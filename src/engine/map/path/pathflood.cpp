// The ground's walls: the terrain's height samples flooded from the map's
// seed points over a grid of triangles, the flooded area's boundary traced
// into loops, each loop simplified and cut into segments of map 0. Also the
// segment adder for the raw pathing records of props and collision lines.
// Runs only while a Path chunk is bloated.
#include "engine/map/path/pathbuild.h"

#include "base/rtl/container/fifo.h"
#include "base/rtl/context/pseudorandom.h"
#include "base/rtl/log/log.h"
#include "base/rtl/math/math.h"
#include "engine/gr/transform/grmatrix.h"
#include "engine/services/gridray.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace {

// World units between neighbouring height samples, and so the side of a grid cell and the spacing
// of the lattice the loops run on. FloodClassify builds its slopes from it as well: a rise of 96
// from one sample to the next is 45 degrees, so changing it changes which ground can be crossed.
constexpr float FLOOD_CELL = 96.0f;
// Height grids larger than this on a side are no terrain the client makes.
constexpr uint32_t FLOOD_MAX_SAMPLES = 4096;

// The low two bits hold one class value, not two separate bits: 0 is open ground, 1 blocked, 2
// steep. The higher bits are independent and are set on top of the class, so a class test must
// mask first.
constexpr uint32_t TRI_CLASS_MASK = 0x3;
constexpr uint32_t TRI_BLOCKED = 1;
constexpr uint32_t TRI_STEEP = 2;
constexpr uint32_t TRI_FLOODED = 0x4;
constexpr uint32_t TRI_ON_GUIDE = 0x10;
constexpr uint32_t TRI_NEAR_GUIDE = 0x20;
constexpr uint32_t LOOP_TERMINATOR = 0x40;

// The slope angle is in radians, 0 for level ground. It outlives FloodMark, which resets only the
// flags, so FloodFrom can still compare a marked triangle with a steep neighbour.
struct FloodTri {
    float angle;
    uint32_t flags;
};

// Each cell is cut by the diagonal from its top right to its bottom left corner; triangle 0 is the
// upper left half, triangle 1 the lower right. Rows count downward from gy1 while world y grows
// upward. A row holds an even number of triangles, so an even index is a triangle 0 everywhere,
// which FloodFrom relies on.
struct FloodGrid {
    uint32_t cols = 0, rows = 0;   // cells, the outer ring included
    int32_t a = 0;                 // triangles per row
    float gx0 = 0, gy1 = 0, gx1 = 0, gy0 = 0;
    std::vector<FloodTri> tris;

    FloodTri& Tri(uint32_t c, uint32_t r, uint32_t k) { return tris[size_t(r) * uint32_t(a) + c * 2 + k]; }
    // Takes a signed index because edge collection and tracing step to neighbours by plain
    // arithmetic; an index off either end simply counts as not flooded.
    bool Flooded(int64_t index) const {
        return index >= 0 && index < int64_t(tris.size()) && (tris[size_t(index)].flags & TRI_FLOODED);
    }
};

struct LoopVertex {
    CVector2 pos;
    uint32_t flags;
};

// 5 x 5 cells around (c, r) near a mark, the cell itself on it.
void FloodMark(FloodGrid* grid, int64_t c, int64_t r) {
    // The bounds are signed and clamped, so a centre outside the grid still marks the part of its
    // square that overlaps: with c = -1 that is columns 0 and 1.
    for (int64_t rr = std::max<int64_t>(r - 2, 0); rr <= std::min<int64_t>(r + 2, grid->rows - 1); ++rr) {
        for (int64_t cc = std::max<int64_t>(c - 2, 0); cc <= std::min<int64_t>(c + 2, grid->cols - 1); ++cc) {
            grid->Tri(uint32_t(cc), uint32_t(rr), 0).flags |= TRI_NEAR_GUIDE;
            grid->Tri(uint32_t(cc), uint32_t(rr), 1).flags |= TRI_NEAR_GUIDE;
        }
    }
    // Assigning instead of or-ing drops the class, which opens blocked or steep ground to the
    // flood. It would drop TRI_FLOODED too, so marking belongs after FloodClassify, which
    // overwrites the flags, and before the first flood.
    if (c >= 0 && r >= 0 && c < grid->cols && r < grid->rows) {
        grid->Tri(uint32_t(c), uint32_t(r), 0).flags = TRI_ON_GUIDE | TRI_NEAR_GUIDE;
        grid->Tri(uint32_t(c), uint32_t(r), 1).flags = TRI_ON_GUIDE | TRI_NEAR_GUIDE;
    }
}

void FloodWalkInit(const FloodGrid& grid, GridRay* walk) {
    GridRayInit(walk, PartitionRect{grid.gx0, grid.gy0, grid.gx1, grid.gy1}, grid.cols, grid.rows);
}

// Samples are counted from 1 here, so sample (1, 1) is the top left corner of cell (1, 1) and
// column 0 and row 0 stay free for the outer ring. The triangles' points are local to their cell,
// with y going negative for the lower row.
void FloodClassify(FloodGrid* grid, const PathFloodInput& in, float steep, float blocking) {
    auto sample = [&](uint32_t i, uint32_t j) { return in.heights[size_t(j - 1) * in.width + (i - 1)]; };
    for (uint32_t r = 1; r < in.height; ++r) {
        for (uint32_t c = 1; c < in.width; ++c) {
            const float h00 = sample(c, r), h10 = sample(c + 1, r);
            const float h01 = sample(c, r + 1), h11 = sample(c + 1, r + 1);
            const float corners[2][3] = {{h00, h10, h01}, {h10, h11, h01}};
            const GrVector3 local[2][3] = {{{0, 0, h00}, {FLOOD_CELL, 0, h10}, {0, -FLOOD_CELL, h01}},
                                           {{FLOOD_CELL, 0, h10}, {FLOOD_CELL, -FLOOD_CELL, h11}, {0, -FLOOD_CELL, h01}}};
            for (uint32_t k = 0; k < 2; ++k) {
                GrPlane plane;
                GrPlaneFromPoints(&plane, &local[k][0], &local[k][1], &local[k][2]);
                // The fast normalisation can leave the normal a little
                // longer than one; the arc cosine would give no number.
                const float angle = std::acos(std::clamp(-plane.z, -1.0f, 1.0f));
                uint32_t cls = 0;
                // The order decides: with the flag bit, a first corner at 0 or higher opens the
                // triangle before height or slope is looked at. Otherwise three corners above 40
                // block it, whatever its slope. The negated comparison also blocks an angle that
                // is not a number, which a plain greater-than would let through.
                if (in.flagBit && corners[k][0] >= 0)
                    cls = 0;
                else if ((corners[k][0] > 40 && corners[k][1] > 40 && corners[k][2] > 40) || !(angle <= blocking))
                    cls = TRI_BLOCKED;
                else if (angle > steep)
                    cls = TRI_STEEP;
                grid->Tri(c, r, k) = FloodTri{angle, cls};
            }
        }
    }
    // A grid of width samples has only width - 1 cells between them, so the last column, and below
    // it the last row, repeat their neighbour. The rows come second so that the bottom right cell
    // copies a column already filled. With a width of 1 the copy comes from column 0, which still
    // holds its zeroes because the ring is written later.
    for (uint32_t r = 1; r < in.height; ++r) {
        grid->Tri(in.width, r, 0) = grid->Tri(in.width - 1, r, 0);
        grid->Tri(in.width, r, 1) = grid->Tri(in.width - 1, r, 1);
    }
    for (uint32_t c = 1; c <= in.width; ++c) {
        grid->Tri(c, in.height, 0) = grid->Tri(c, in.height - 1, 0);
        grid->Tri(c, in.height, 1) = grid->Tri(c, in.height - 1, 1);
    }
}

// Breadth-first flood over triangles that share a side. TRI_FLOODED stays set between calls, so a
// later seed adds to the area of the earlier ones, and a start that is already flooded adds
// nothing.
void FloodFrom(FloodGrid* grid, uint32_t start, float stepAngle) {
    if ((grid->tris[start].flags & TRI_CLASS_MASK) == TRI_BLOCKED)
        return;
    TFifo<uint32_t> queue;
    queue.Push(start);
    const int64_t total = int64_t(grid->tris.size());
    while (queue.Count()) {
        const uint32_t index = queue.Pop();
        FloodTri& tri = grid->tris[index];
        // A triangle can be queued from several sides before it is popped; the copies after the
        // first end here.
        if (tri.flags & TRI_FLOODED)
            continue;
        tri.flags |= TRI_FLOODED;
        const bool second = index & 1;
        // Triangle 0 borders the left cell, its own other half and the cell above; triangle 1 its
        // other half, the right cell and the cell below. With 44 triangles per row, cell (3, 2)
        // has triangle 0 at 94, and its neighbours are 93, 95 and 94 - 44 + 1 = 51, triangle 1 of
        // cell (3, 1). Nothing checks for a wrap from one row to the next: the blocked ring keeps
        // the flood off the outermost cells.
        const int64_t across = second ? int64_t(index) + grid->a - 1 : int64_t(index) - grid->a + 1;
        const int64_t neighbours[3] = {int64_t(index) - 1, int64_t(index) + 1, across};
        for (const int64_t n : neighbours) {
            if (n < 0 || n >= total)
                continue;
            const FloodTri& next = grid->tris[size_t(n)];
            const uint32_t cls = next.flags & TRI_CLASS_MASK;
            if (cls == TRI_BLOCKED || (next.flags & TRI_FLOODED))
                continue;
            // Steep ground is entered only where the slope changes little. With the narrow limits,
            // a 33 degree triangle is reached from one of 20 degrees (13 apart, under 15) but not
            // from one of 10. The test belongs to the pair, so a triangle refused from one side
            // may still be entered from another.
            if (cls != TRI_STEEP || std::fabs(next.angle - tri.angle) < stepAngle)
                queue.Push(uint32_t(n));
        }
    }
}

// One directed lattice edge with the flooded triangle it belongs to. The type, 0 to 5, gives both
// its direction and which side of which half it is, and indexes the turn table.
struct TraceEdge {
    uint32_t si, sj, ei, ej;
    uint32_t type;
    uint32_t tri;
    bool removed;
};

// Sixteen bits per coordinate are enough because FLOOD_MAX_SAMPLES keeps the lattice below 4100.
// Direction is part of the key: the same two points in reverse make another edge.
uint64_t EdgeKey(uint32_t si, uint32_t sj, uint32_t ei, uint32_t ej) {
    return uint64_t(si) | uint64_t(sj) << 16 | uint64_t(ei) << 32 | uint64_t(ej) << 48;
}

// The boundary edges of every flooded triangle, in scan order, each directed
// with the flooded triangle on its right.
void FloodCollectEdges(const FloodGrid& grid, uint32_t w, uint32_t h, std::vector<TraceEdge>* edges,
                       std::unordered_map<uint64_t, uint32_t>* table) {
    edges->clear();
    table->clear();
    // The table maps an edge to its position in the list, so both must grow together. No key comes
    // twice: a lattice side is added only when exactly one of its two triangles is flooded, and
    // that triangle fixes the direction.
    auto add = [&](uint32_t si, uint32_t sj, uint32_t ei, uint32_t ej, uint32_t type, uint32_t tri) {
        table->emplace(EdgeKey(si, sj, ei, ej), uint32_t(edges->size()));
        edges->push_back(TraceEdge{si, sj, ei, ej, type, tri, false});
    };
    const int64_t a = grid.a;
    for (uint32_t r = 1; r <= h; ++r) {
        for (uint32_t c = 1; c <= w; ++c) {
            const int64_t t0 = int64_t(r) * a + c * 2;
            const int64_t t1 = t0 + 1;
            if (grid.Flooded(t0)) {
                if (!grid.Flooded(t1))
                    add(c + 1, r, c, r + 1, 5, uint32_t(t0));
                if (!grid.Flooded(t0 - 1))
                    add(c, r + 1, c, r, 2, uint32_t(t0));
                if (!grid.Flooded(t0 - a + 1))
                    add(c, r, c + 1, r, 0, uint32_t(t0));
            }
            if (grid.Flooded(t1)) {
                if (!grid.Flooded(t1 + 1))
                    add(c + 1, r, c + 1, r + 1, 3, uint32_t(t1));
                if (!grid.Flooded(t0))
                    add(c, r + 1, c + 1, r, 4, uint32_t(t1));
                if (!grid.Flooded(t1 + a - 1))
                    add(c + 1, r + 1, c, r + 1, 1, uint32_t(t1));
            }
        }
    }
}

// The turn table of the trace: from an edge of type t, candidate k is taken
// when the triangle at off[t][k + 1] is not flooded; the next edge has type
// next[t][k], lies on the triangle at off[t][k] and moves the end vertex by
// (dx, dy) (lattice units, rows downward).
constexpr int32_t TRACE_NEXT[6][5] = {{5, 3, 0, 4, 2}, {4, 2, 1, 5, 3}, {0, 4, 2, 1, 5},
                                      {1, 5, 3, 0, 4}, {3, 0, 4, 2, 1}, {2, 1, 5, 3, 0}};
// Example for type 0, the top side of a triangle 0 walked to the right: if the other half of the
// cell (offset 1) is not flooded, k = 0 stays on the same triangle and turns back along the
// diagonal as type 5, moving by (-1, 1). If it is flooded but the cell to the right is not, k = 1
// goes down the right side as type 3, moving by (0, 1).
constexpr int32_t TRACE_DX[6][5] = {{-1, 0, 1, 1, 0}, {1, 0, -1, -1, 0}, {1, 1, 0, -1, -1},
                                    {-1, -1, 0, 1, 1}, {0, 1, 1, 0, -1}, {0, -1, -1, 0, 1}};
constexpr int32_t TRACE_DY[6][5] = {{1, 1, 0, -1, -1}, {-1, -1, 0, 1, 1}, {0, -1, -1, 0, 1},
                                    {0, 1, 1, 0, -1}, {1, 0, -1, -1, 0}, {-1, 0, 1, 1, 0}};
// Offsets as (constant, multiple of a).
constexpr int32_t TRACE_OFF[6][6][2] = {
    {{0, 0}, {1, 0}, {2, 0}, {3, -1}, {2, -1}, {1, -1}},     {{0, 0}, {-1, 0}, {-2, 0}, {-3, 1}, {-2, 1}, {-1, 1}},
    {{0, 0}, {1, -1}, {0, -1}, {-1, -1}, {-2, 0}, {-1, 0}},  {{0, 0}, {-1, 1}, {0, 1}, {1, 1}, {2, 0}, {1, 0}},
    {{0, 0}, {1, 0}, {2, -1}, {1, -1}, {0, -1}, {-1, 0}},    {{0, 0}, {-1, 0}, {-2, 1}, {-1, 1}, {0, 1}, {1, 0}},
};

// Traces every collected edge into closed loops (lattice vertices with the
// flags of their edge's triangle). False when the edges do not close, which
// the flood's own output never gives.
bool FloodTrace(const FloodGrid& grid, std::vector<TraceEdge>* edges, std::unordered_map<uint64_t, uint32_t>* table,
                std::vector<std::vector<std::pair<int32_t, int32_t>>>* loops,
                std::vector<std::vector<uint32_t>>* loopFlags) {
    // The cursor never needs to go back, because removed edges stay removed; the count of edges
    // left guarantees that it stops inside the list.
    size_t cursor = 0;
    size_t left = edges->size();
    while (left) {
        while ((*edges)[cursor].removed)
            ++cursor;
        TraceEdge first = (*edges)[cursor];
        (*edges)[cursor].removed = true;
        table->erase(EdgeKey(first.si, first.sj, first.ei, first.ej));
        --left;
        // The start vertex is stored along with the first end, and tracing stops when the first
        // edge comes up again. The last vertex pushed is then the start vertex, so a single
        // flooded triangle gives four entries, the first and last equal.
        std::vector<std::pair<int32_t, int32_t>> loop{{int32_t(first.si), int32_t(first.sj)},
                                                      {int32_t(first.ei), int32_t(first.ej)}};
        const uint32_t firstFlags = grid.tris[first.tri].flags;
        std::vector<uint32_t> flags{firstFlags, firstFlags};
        uint32_t type = first.type;
        int64_t tri = first.tri;
        int64_t ei = first.ei, ej = first.ej;
        for (;;) {
            int32_t k = 0;
            for (; k < 5; ++k) {
                // Six triangles meet at the end vertex. The probe turns around it from the current
                // triangle until it finds one that is not flooded, and the next edge is the side
                // just before that one. Taking the first gap keeps two flooded areas that touch
                // only in this point from being joined across it.
                const int64_t probe = tri + TRACE_OFF[type][k + 1][0] + int64_t(TRACE_OFF[type][k + 1][1]) * grid.a;
                if (!grid.Flooded(probe))
                    break;
            }
            if (k == 5)
                return false;   // no adjacent edge
            const uint32_t nextType = uint32_t(TRACE_NEXT[type][k]);
            const int64_t nextTri = tri + TRACE_OFF[type][k][0] + int64_t(TRACE_OFF[type][k][1]) * grid.a;
            const int64_t ni = ei + TRACE_DX[type][k], nj = ej + TRACE_DY[type][k];
            if (nextType == first.type && nextTri == int64_t(first.tri))
                break;
            if (ni < 0 || nj < 0 || ni > 0xFFFF || nj > 0xFFFF)
                return false;
            // The turn table only predicts the next edge; it must also be an unused collected edge
            // of the same type and triangle. Together with the removal below, this makes each edge
            // part of one loop only and the trace finite.
            const auto found = table->find(EdgeKey(uint32_t(ei), uint32_t(ej), uint32_t(ni), uint32_t(nj)));
            if (found == table->end())
                return false;
            TraceEdge& e = (*edges)[found->second];
            if (e.type != nextType || int64_t(e.tri) != nextTri)
                return false;
            e.removed = true;
            table->erase(found);
            --left;
            loop.push_back({int32_t(ni), int32_t(nj)});
            flags.push_back(grid.tris[size_t(nextTri)].flags);
            type = nextType;
            tri = nextTri;
            ei = ni;
            ej = nj;
        }
        loops->push_back(std::move(loop));
        loopFlags->push_back(std::move(flags));
    }
    return table->empty();
}

// With y upward, the result is positive when b points to the left of a. The flooded ground lies to
// the right of a loop's edges, so the sign tells on which side of a chord a vertex lies.
float Cross(const CVector2& a, const CVector2& b) { return a.x * b.y - a.y * b.x; }
CVector2 Sub(const CVector2& a, const CVector2& b) { return {a.x - b.x, a.y - b.y}; }
float Dot(const CVector2& a, const CVector2& b) { return a.x * b.x + a.y * b.y; }

// Whether the chord from a to b crosses a cell on a guide line or a seed.
bool ChordMeetsGuide(const FloodGrid& grid, const CVector2& a, const CVector2& b) {
    GridRay walk;
    FloodWalkInit(grid, &walk);
    if (!GridRayBegin(&walk, a, b))
        return false;
    // A chord crosses at most its length in cells twice over; the bound
    // keeps a walk that cannot end from running on.
    for (uint32_t steps = 0; steps < 4 * (grid.cols + grid.rows) + 8; ++steps) {
        if (walk.col >= 0 && walk.row >= 0 && uint32_t(walk.col) < grid.cols && uint32_t(walk.row) < grid.rows) {
            const uint32_t c = uint32_t(walk.col), r = uint32_t(walk.row);
            const FloodGrid& g = grid;
            const size_t base = size_t(r) * uint32_t(g.a) + c * 2;
            // Either half of the cell counts, since FloodMark marks both. Flooding only adds a
            // bit, so the mark is still there when the loops are simplified.
            if ((g.tris[base].flags | g.tris[base + 1].flags) & TRI_ON_GUIDE)
                return true;
        }
        if (!GridRayNext(&walk))
            break;
    }
    return false;
}

// Tells whether the vertices strictly between anchor and j can be replaced by one straight wall.
// With j = anchor + 1 there are none and the answer is true, which SimplifyLoop needs in order to
// advance.
bool ChordAcceptable(const FloodGrid& grid, const std::vector<LoopVertex>& v, size_t anchor, size_t j) {
    const CVector2 a = v[anchor].pos;
    const CVector2 chord = Sub(v[j].pos, a);
    float lengthSq = Dot(chord, chord);
    float recip = lengthSq;
    if (lengthSq > 0)
        MathFastRecip(&recip);
    float sum = 0;
    bool nearGuide = false;
    for (size_t m = anchor + 1; m < j; ++m) {
        const CVector2 offset = Sub(v[m].pos, a);
        // A skipped vertex must lie on the chord or to its left, the side away from the flooded
        // ground. The chord therefore cuts corners off the flooded side and does not reach out
        // past the vertices it replaces.
        if (Cross(chord, offset) < 0)
            return false;
        // The nearest point of the chord, as a fraction of its length; the clamp keeps it between
        // the end points. When the chord runs from a loop's first vertex to its last, both are the
        // same point, so the fraction is 0 and distances are measured from the anchor.
        const float s = lengthSq > 0 ? std::clamp(Dot(offset, chord) * recip, 0.0f, 1.0f) : 0.0f;
        const CVector2 away = {offset.x - s * chord.x, offset.y - s * chord.y};
        const float distSq = Dot(away, away);
        // 18496 is 136 squared: one skipped vertex may lie up to 136 units off the chord, a little
        // more than a cell's diagonal, and all of them together up to 300.
        if (distSq > 18496.0f)
            return false;
        sum += std::sqrt(distSq);
        if (sum > 300.0f)
            return false;
        if (v[m].flags & TRI_NEAR_GUIDE)
            nearGuide = true;
    }
    // The cell walk runs only when a skipped vertex lies near a mark and the cheaper tests have
    // passed. A chord through a marked cell is refused, so that shortening does not draw a wall
    // across a guide line or a seed.
    return !nearGuide || !ChordMeetsGuide(grid, a, v[j].pos);
}

// Simplifies a closed loop (last vertex = first); empty when 3 or fewer
// vertices stay.
std::vector<LoopVertex> SimplifyLoop(const FloodGrid& grid, const std::vector<LoopVertex>& v) {
    std::vector<LoopVertex> out;
    const size_t n = v.size();
    if (n < 3)
        return out;
    out.push_back(v[0]);
    size_t anchor = 0;
    while (anchor + 1 < n) {
        size_t best = anchor + 1;
        uint32_t failures = 0;
        // Looks for the farthest acceptable vertex and not just the first run of them: a chord can
        // fail at one vertex and fit again at the next. Seven failures in a row end the search,
        // and a success resets the count.
        for (size_t j = anchor + 1; j < n; ++j) {
            if (ChordAcceptable(grid, v, anchor, j)) {
                best = j;
                failures = 0;
            } else if (++failures == 7) {
                break;
            }
        }
        const LoopVertex& next = v[best];
        // When the last two kept points and the new one lie on one line, the new one replaces the
        // middle one, so straight stretches chosen in several steps become one wall.
        if (out.size() >= 2 &&
            Cross(Sub(out[out.size() - 1].pos, out[out.size() - 2].pos), Sub(next.pos, out[out.size() - 2].pos)) == 0)
            out.back() = next;
        else
            out.push_back(next);
        // Two equal vertices in a row would make a zero-length wall.
        if (out.size() >= 2 && out[out.size() - 1].pos.x == out[out.size() - 2].pos.x &&
            out[out.size() - 1].pos.y == out[out.size() - 2].pos.y)
            out.pop_back();
        anchor = best;
    }
    if (out.size() > 3) {
        // Blunts narrow spikes. The first and last entries are left out because they are the same
        // point, and moving one alone would open the loop. Each step sees the previous vertex
        // where the step before left it.
        for (size_t i = 1; i + 1 < out.size(); ++i) {
            CVector2& p0 = out[i].pos;
            const CVector2 p = Sub(out[i - 1].pos, p0);
            const CVector2 q = Sub(out[i + 1].pos, p0);
            const float pq = Dot(p, q);
            const float pp = Dot(p, p), qq = Dot(q, q);
            if (!(pq > 0) || pp == 0 || qq == 0)
                continue;
            const float cosSq = pq * pq / (pp * qq);
            // The squared cosine avoids a square root; pq > 0 above has already ruled out right
            // and obtuse angles. Above 0.75 the angle is under 30 degrees; above about 0.5 it is
            // under 45, which counts only if one of the arms is at most 136 long.
            if (cosSq > 0.75f || (cosSq > 0.49999997f && (pp <= 18496.0f || qq <= 18496.0f))) {
                // The tip moves to the foot of the shorter arm's end on the longer arm. With the
                // tip at (0, 0) and neighbours at (300, 0) and (100, 20), pq / pp is 30000 /
                // 90000, so the tip goes to (100, 0) and the corner there becomes a right angle.
                if (qq < pp) {
                    p0.x += pq / pp * p.x;
                    p0.y += pq / pp * p.y;
                } else {
                    p0.x += pq / qq * q.x;
                    p0.y += pq / qq * q.y;
                }
                p0.x = std::nearbyint(p0.x);
                p0.y = std::nearbyint(p0.y);
            }
        }
    }
    // Moving and rounding can put a vertex exactly on its neighbour, so equal neighbours are
    // dropped once more before the size is judged.
    std::vector<LoopVertex> result;
    for (const LoopVertex& x : out) {
        if (result.empty() || result.back().pos.x != x.pos.x || result.back().pos.y != x.pos.y)
            result.push_back(x);
    }
    // A closed triangle already takes four entries, A B C A; three or fewer enclose nothing.
    if (result.size() <= 3)
        result.clear();
    return result;
}

// The upper end has the greater y, or at equal y the greater x, so the vector never points upward
// and the walking direction of the loop is lost. Callers keep equal points out, which would give a
// zero vector.
PathBuildSegment MakeSegment(const CVector2& p, const CVector2& q, uint16_t map, int16_t portal) {
    const bool pUpper = p.y > q.y || (p.y == q.y && p.x >= q.x);
    const CVector2& u = pUpper ? p : q;
    const CVector2& l = pUpper ? q : p;
    PathBuildSegment s;
    s.upper = {double(u.x), double(u.y)};
    s.lower = {double(l.x), double(l.y)};
    s.vector = {s.lower.x - s.upper.x, s.lower.y - s.upper.y};
    s.map = map;
    s.portal = portal;
    return s;
}

}   // namespace

// Classifies, marks guides and seeds, blocks the ring, then floods and traces seed by seed. Walls
// are appended only after the last seed, so a return of false leaves the output as it was. On
// success they are added to what the caller already holds, and the final shuffle mixes both.
bool PathFloodTerrain(const PathFloodInput& in, std::vector<PathBuildSegment>* segments) {
    if (in.guideCount % 2) {
        LogMsg(2, "Path flood: odd guide point count %u", in.guideCount);
        return false;
    }
    if (!in.width || !in.height || in.width > FLOOD_MAX_SAMPLES || in.height > FLOOD_MAX_SAMPLES ||
        !std::isfinite(in.x0) || !std::isfinite(in.y1)) {
        LogMsg(2, "Path flood: height grid %u x %u cannot be flooded", in.width, in.height);
        return false;
    }
    // Limits in radians. Variants from 2 up call ground steep above 40 degrees and blocked above
    // 45, with steps onto steep ground under 10 degrees; the others use 30, 35 and 15.
    const bool wide = in.variant >= 2;
    const float steep = wide ? 0.69813174f : 0.5235988f;
    const float blocking = wide ? 0.7853982f : 0.6108653f;
    const float stepAngle = wide ? 0.17453294f : 0.2617994f;

    FloodGrid grid;
    // One ring cell on each side, with the origin moved out by a cell to match. Lattice point (1,
    // 1) therefore lies exactly on (x0, y1), the first height sample.
    grid.cols = in.width + 2;
    grid.rows = in.height + 2;
    grid.a = int32_t(2 * grid.cols);
    grid.gx0 = in.x0 - FLOOD_CELL;
    grid.gy1 = in.y1 + FLOOD_CELL;
    grid.gx1 = grid.gx0 + FLOOD_CELL * float(grid.cols);
    grid.gy0 = grid.gy1 - FLOOD_CELL * float(grid.rows);
    grid.tris.assign(size_t(grid.rows) * uint32_t(grid.a), FloodTri{0, 0});

    FloodClassify(&grid, in, steep, blocking);

    // A point far off the grid (or not a number) lands a cell beyond its
    // edge, so that its cell index stays an integer's.
    auto cellOf = [&](double x, double y, int64_t* c, int64_t* r, double* fx, double* fy) {
        const auto bound = [](double t, uint32_t cells) {
            return t >= -1.0 && t <= double(cells) + 1 ? t : t > 0 ? double(cells) + 1 : -1.0;
        };
        // For x0 = 1000 and 20 samples, gx0 is 904, so x = 1816 gives 912 / 96 = 9.5: column 9,
        // half way across. A value far to the right becomes 23 with 22 columns, and one that is
        // not a number becomes -1; both fail the seed loop's range check.
        const double u = bound((x - grid.gx0) / FLOOD_CELL, grid.cols);
        const double v = bound((grid.gy1 - y) / FLOOD_CELL, grid.rows);
        *c = int64_t(std::floor(u));
        *r = int64_t(std::floor(v));
        *fx = u - std::floor(u);
        *fy = v - std::floor(v);
    };
    // Guide points come in pairs, each a line of its own. The cells it passes through are opened
    // for the flood whatever their slope, so a guide can lead across a ridge.
    for (uint32_t g = 0; g + 1 < in.guideCount; g += 2) {
        const CVector2 a{float(in.guides[g].x), float(in.guides[g].y)};
        const CVector2 b{float(in.guides[g + 1].x), float(in.guides[g + 1].y)};
        GridRay walk;
        FloodWalkInit(grid, &walk);
        if (!GridRayBegin(&walk, a, b))
            continue;
        for (uint32_t steps = 0; steps < 4 * (grid.cols + grid.rows) + 8; ++steps) {
            FloodMark(&grid, walk.col, walk.row);
            if (!GridRayNext(&walk))
                break;
        }
    }
    // A seed opens its own cell, so it can start on ground that is otherwise blocked. All seeds
    // are marked before the first flood, because marking clears the flooded bit.
    for (uint32_t s = 0; s < in.seedCount; ++s) {
        const double x = std::isfinite(in.seeds[s].x) ? std::clamp<double>(in.seeds[s].x, grid.gx0, grid.gx1) : grid.gx0;
        const double y = std::isfinite(in.seeds[s].y) ? std::clamp<double>(in.seeds[s].y, grid.gy0, grid.gy1) : grid.gy0;
        int64_t c, r;
        double fx, fy;
        cellOf(x, y, &c, &r, &fx, &fy);
        FloodMark(&grid, c, r);
    }
    // Must come after the marks, which would open ring cells, and before the flood, which has no
    // other limit at the sides of a row.
    for (uint32_t c = 0; c < grid.cols; ++c) {
        for (uint32_t r = 0; r < grid.rows; ++r) {
            if (c == 0 || r == 0 || c == grid.cols - 1 || r == grid.rows - 1) {
                const FloodTri ring{std::bit_cast<float>(0x3FC90FDBu), TRI_BLOCKED};
                grid.Tri(c, r, 0) = ring;
                grid.Tri(c, r, 1) = ring;
            }
        }
    }

    std::vector<LoopVertex> vertices;
    std::vector<TraceEdge> edges;
    std::unordered_map<uint64_t, uint32_t> table;
    for (uint32_t s = 0; s < in.seedCount; ++s) {
        int64_t c, r;
        double fx, fy;
        cellOf(in.seeds[s].x, in.seeds[s].y, &c, &r, &fx, &fy);
        if (!std::isfinite(in.seeds[s].x) || !std::isfinite(in.seeds[s].y) || c < 0 || r < 0 || c >= grid.cols ||
            r >= grid.rows) {
            // Its marks were clamped onto the grid; its flood would start
            // outside it.
            LogMsg(2, "Path flood: seed (%g, %g) lies outside the flood grid and is skipped", in.seeds[s].x,
                   in.seeds[s].y);
            continue;
        }
        // The two fractions add up to 1 along the cell's diagonal, so a sum above 1 picks the
        // lower right half. Fractions 0.5 and 0.3125 give 0.8125, the upper left one.
        const uint32_t start = uint32_t(r) * uint32_t(grid.a) + uint32_t(c) * 2 + (fx + fy > 1 ? 1 : 0);
        FloodFrom(&grid, start, stepAngle);

        // Collects the boundary of everything flooded so far, not just this seed's share. The
        // loops of earlier seeds are therefore traced and stored again in each later pass.
        FloodCollectEdges(grid, in.width, in.height, &edges, &table);
        std::vector<std::vector<std::pair<int32_t, int32_t>>> loops;
        std::vector<std::vector<uint32_t>> loopFlags;
        if (!FloodTrace(grid, &edges, &table, &loops, &loopFlags)) {
            LogMsg(2, "Path flood: the flooded area's boundary does not close");
            return false;
        }
        for (size_t l = 0; l < loops.size(); ++l) {
            std::vector<LoopVertex> loop;
            for (size_t k = 0; k < loops[l].size(); ++k) {
                loop.push_back(LoopVertex{{grid.gx0 + FLOOD_CELL * float(loops[l][k].first),
                                           grid.gy1 - FLOOD_CELL * float(loops[l][k].second)},
                                          loopFlags[l][k]});
            }
            std::vector<LoopVertex> simple = SimplifyLoop(grid, loop);
            if (simple.size() <= 3)
                continue;
            vertices.insert(vertices.end(), simple.begin(), simple.end());
            vertices.push_back(LoopVertex{{0, 0}, LOOP_TERMINATOR});
        }
    }

    // Each loop already ends on its first vertex, so joining neighbours up to the terminator
    // closes it; no wall is drawn from one loop to the next.
    size_t begin = 0;
    for (size_t k = 0; k < vertices.size(); ++k) {
        if (!(vertices[k].flags & LOOP_TERMINATOR))
            continue;
        for (size_t m = begin; m + 1 < k; ++m) {
            const CVector2& p = vertices[m].pos;
            const CVector2& q = vertices[m + 1].pos;
            if (p.x == q.x && p.y == q.y)
                continue;   // simplification leaves none; a wall needs a length
            segments->push_back(MakeSegment(p, q, 0, -1));
        }
        begin = k + 1;
    }

    // A fixed seed shuffles the walls out of their loop order in the same way each time, so equal
    // input gives an equal list. With no segments the loop does not run, and the remainder by n is
    // not taken.
    RandomMinStd random;
    RandomMinStdSeed(&random, 0);
    const size_t n = segments->size();
    for (size_t k = n; k-- > 0;) {
        const size_t j = RandomMinStdNext(&random) % n;
        std::swap((*segments)[k], (*segments)[j]);
    }
    return true;
}

// Adds the segment from a raw record to the next point p. firstPortal is where the current group
// starts in the shared portal list, and the segment stores its portal relative to that.
void PathAddSegment(const PathRawRecord& r, const PathBuildPoint& p, uint32_t firstPortal,
                    std::vector<PathBuildSegment>* segments, std::vector<PathBuildPortal>* portals) {
    const bool pUpper = p.y > double(r.y) || (p.y == double(r.y) && p.x >= double(r.x));
    const PathBuildPoint rp{double(r.x), double(r.y)};
    PathBuildSegment s;
    s.upper = pUpper ? p : rp;
    s.lower = pUpper ? rp : p;
    s.vector = {s.lower.x - s.upper.x, s.lower.y - s.upper.y};
    s.map = r.map;
    s.portal = -1;
    // Leaves before the portal is filed, so a dropped segment has no entry in the portal list.
    if (s.vector.x == 0 && s.vector.y == 0) {
        LogMsg(0, "Degenerate pathing segment at (%g, %g)", s.upper.x, s.upper.y);
        return;
    }
    if (r.flags & PATH_RAW_PORTAL) {
        // Taken before the push, so it is the index the new portal is about to get: with 2 portals
        // in the list and firstPortal 1, the segment stores 1.
        s.portal = int16_t(portals->size() - firstPortal);
        // The passing bits refer to the stored upper and lower ends, not to the record's order. If
        // p becomes the upper end, forward is 2 and back is 1; otherwise they change places. Both
        // together give 3 either way.
        uint8_t flags = 0;
        if (r.flags & PATH_RAW_PASS_FORWARD)
            flags = pUpper ? 2 : 1;
        if (r.flags & PATH_RAW_PASS_BACK)
            flags = uint8_t(flags + (pUpper ? 1 : 2));
        portals->push_back(PathBuildPortal{r.map, r.target, r.link, flags, {0, 0}});
    }
    segments->push_back(s);
}
