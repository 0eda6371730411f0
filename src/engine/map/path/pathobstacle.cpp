/*
 * Sorts circular obstacles into a grid of square cells over the map rectangle, so that a point or
 * ray query tests only the circles listed in the cells it meets. Each cell is a start and a count
 * into one shared circle array, where a circle appears once for every cell that lists it. A grid
 * is either built from placements and written out as a record, or read back from one with its
 * ranges checked. Cells store no position, so building, reading and querying must all use the same
 * map rectangle.
 */
#include "engine/map/path/pathobstacle.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/map/record/maprecord.h"
#include "engine/map/services/mapreader.h"
#include "engine/services/gridray.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float INV_CELL = 1.0f / PATH_OBSTACLE_CELL_SIZE;
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float START_LIMIT = 16777216.0f;   // eight times the largest map coordinate

// The cell of a point strictly inside the rectangle; false when rounding
// puts it on the far edge of the grid.
bool CellOf(const PathObstacleGrid& grid, const CRect& r, const CVector2& p, uint32_t* cell) {
    // Columns count from the left edge, but rows count down from the top, y1. A point half a cell
    // right of x0 and one and a half cells below y1 is in column 0, row 1.
    const uint32_t col = MathFloorToUnsigned((p.x - r.x0) * INV_CELL);
    const uint32_t row = MathFloorToUnsigned((r.y1 - p.y) * INV_CELL);
    if (col >= grid.cellsX || row >= grid.cellsY)
        return false;
    *cell = row * grid.cellsX + col;
    return true;
}

// Lets the MapWrite functions append to a TArray. It only borrows the array.
struct TArrayBuffer {
    TArray<uint8_t>* bytes;
    void Add(uint8_t value) { bytes->Add(value); }
    void Append(const uint8_t* p, size_t n) { bytes->Append(p, n); }
};

}  // namespace

// Rounds up, so a width of 2.5 cells gives 3 columns and the last one hangs over the edge. Build
// and read both take their dimensions from here, which keeps them in agreement.
bool PathObstacleGridDims(const CRect& mapRect, uint32_t* cellsX, uint32_t* cellsY) {
    if (!MapRectIsUsable(mapRect))
        return false;
    *cellsX = MathCeilToUnsigned((mapRect.x1 - mapRect.x0) * INV_CELL);
    *cellsY = MathCeilToUnsigned((mapRect.y1 - mapRect.y0) * INV_CELL);
    // The record stores each dimension in 16 bits, and a grid without cells is refused.
    return *cellsX && *cellsY && *cellsX <= 0xFFFF && *cellsY <= 0xFFFF;
}

// Works in passes: find each placement's cells, count per cell, turn the counts into starts, then
// copy the circles. It fails only for a rectangle that PathObstacleGridDims refuses, before
// touching the grid; dropped circles still give true.
bool PathObstacleGridBuild(const CRect& r, uint32_t count, const CCircle* placements, PathObstacleGrid* grid) {
    uint32_t cellsX, cellsY;
    if (!PathObstacleGridDims(r, &cellsX, &cellsY))
        return false;
    grid->cellsX = cellsX;
    grid->cellsY = cellsY;
    // Cannot overflow: 65535 * 65535 still fits in 32 bits.
    const uint32_t cellCount = cellsX * cellsY;

    // Each placement's range of cells, then the cells filled in row-major
    // order with their circles in placement order, as lists per cell would.
    struct Range {
        uint32_t col0, col1, row0, row1;
    };
    TArray<Range> ranges;
    ranges.SetAlloc(count, count);
    for (uint32_t i = 0; i < count; ++i) {
        const CCircle& c = placements[i];
        Range& range = ranges[i];
        // An empty range, which the later passes loop over zero times. Circles of no radius or
        // outside the map keep it.
        range = {0, 0, 0, 0};
        ASSERT(c.r >= 0);
        if (c.r == 0)
            continue;
        // The circle's bounding square, widened by 100 and cut to the map. PathObstacleIntersect
        // visits only the cells under its line, so the margin is what lets it find circles beside
        // that line for a moving radius up to 100. A circle at (500, 500) of radius 20 covers 380
        // to 620 on both axes.
        const CRect cut = {std::max(c.x - c.r - 100, r.x0), std::max(c.y - c.r - 100, r.y0),
                           std::min(c.x + c.r + 100, r.x1), std::min(c.y + c.r + 100, r.y1)};
        if (MathRectIsEmpty(cut))
            continue;
        // Rows run downward, so the upper edge of the cut gives the first row and the lower edge
        // the end.
        range.row0 = MathFloorToUnsigned((r.y1 - cut.y1) * INV_CELL);
        range.row1 = std::min(MathCeilToUnsigned((r.y1 - cut.y0) * INV_CELL), cellsY);
        range.col0 = MathFloorToUnsigned((cut.x0 - r.x0) * INV_CELL);
        range.col1 = std::min(MathCeilToUnsigned((cut.x1 - r.x0) * INV_CELL), cellsX);
    }
    grid->cells.SetAlloc(cellCount, cellCount);
    for (PathObstacleCell& cell : grid->cells)
        cell = {0, 0};
    // The record holds at most 255 circles in a cell and 65535 in all: the
    // ones beyond are dropped, counted for one log line.
    uint32_t dropped = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Range& range = ranges[i];
        for (uint32_t row = range.row0; row < range.row1; ++row) {
            for (uint32_t col = range.col0; col < range.col1; ++col) {
                PathObstacleCell& cell = grid->cells[row * cellsX + col];
                if (cell.count < PATH_OBSTACLE_MAX_PER_CELL)
                    ++cell.count;
                else
                    ++dropped;
            }
        }
    }
    // The running total turns counts into starts: counts of 2, 0 and 3 give starts of 0, 2 and 2
    // and a total of 5.
    uint32_t total = 0;
    for (PathObstacleCell& cell : grid->cells) {
        cell.first = std::min(total, PATH_OBSTACLE_MAX_CIRCLES);
        if (total + cell.count > PATH_OBSTACLE_MAX_CIRCLES) {
            // With 65530 circles placed and 10 in this cell, 5 are kept and 5 dropped; the cells
            // after it keep none.
            const uint32_t keep = total < PATH_OBSTACLE_MAX_CIRCLES ? PATH_OBSTACLE_MAX_CIRCLES - total : 0;
            dropped += cell.count - keep;
            cell.count = keep;
        }
        total += cell.count;
    }
    grid->circles.SetAlloc(total, total);
    TArray<uint32_t> filled;
    filled.SetAlloc(cellCount, cellCount);
    for (uint32_t& n : filled)
        n = 0;
    // Must visit placements and cells as the counting pass did. Comparing with the cell's final
    // count drops the same circles that were counted as dropped, so the earliest placements keep
    // their places.
    for (uint32_t i = 0; i < count; ++i) {
        const Range& range = ranges[i];
        for (uint32_t row = range.row0; row < range.row1; ++row) {
            for (uint32_t col = range.col0; col < range.col1; ++col) {
                const uint32_t index = row * cellsX + col;
                const PathObstacleCell& cell = grid->cells[index];
                if (filled[index] < cell.count)
                    grid->circles[cell.first + filled[index]++] = placements[i];
            }
        }
    }
    if (dropped)
        LogMsg(LOG_SEVERITY_WARNING, "PathObstacleGridBuild: %u obstacle circles dropped beyond the grid's limits",
               dropped);
    return true;
}

// Six bytes of header, three for each cell and twelve for each circle, in the order
// PathObstacleGridRead takes them. The narrowing casts lose nothing for a built grid, whose limits
// fit these sizes.
void PathObstacleGridWrite(const PathObstacleGrid& grid, TArray<uint8_t>* output) {
    TArrayBuffer out{output};
    MapWriteU16(&out, uint16_t(grid.cellsX));
    MapWriteU16(&out, uint16_t(grid.cellsY));
    MapWriteU16(&out, uint16_t(grid.circles.Count()));
    for (const PathObstacleCell& cell : grid.cells) {
        MapWriteU8(&out, uint8_t(cell.count));
        MapWriteU16(&out, uint16_t(cell.first));
    }
    for (const CCircle& c : grid.circles) {
        MapWriteF32(&out, c.x);
        MapWriteF32(&out, c.y);
        MapWriteF32(&out, c.r);
    }
}

// Moves the cursor only on success. A failure at a cell's range leaves the grid partly filled, so
// the caller must not use it then.
bool PathObstacleGridRead(const uint8_t** cursor, const uint8_t* end, const CRect& mapRect, PathObstacleGrid* grid) {
    CMapReader in(*cursor, end);
    uint16_t cellsX, cellsY, circleCount;
    if (!in.U16(&cellsX) || !in.U16(&cellsY) || !in.U16(&circleCount))
        return false;
    const uint32_t cellCount = uint32_t(cellsX) * cellsY;
    // Checked before anything is allocated, so a short record cannot ask for a large array, and
    // the reads below need no checks of their own. A grid of 2 by 2 with 3 circles needs 12 + 36 =
    // 48 bytes.
    if (!in.Has(size_t(cellCount) * 3 + size_t(circleCount) * 12))
        return false;
    // Queries find cells from the map rectangle: a grid of other dimensions
    // would send them to cells that are not there.
    uint32_t wantX, wantY;
    if (!PathObstacleGridDims(mapRect, &wantX, &wantY) || wantX != cellsX || wantY != cellsY) {
        LogMsg(LOG_SEVERITY_WARNING, "Path: obstacle grid %ux%u does not fit the map", cellsX, cellsY);
        return false;
    }
    grid->cellsX = cellsX;
    grid->cellsY = cellsY;
    grid->cells.SetAlloc(cellCount, cellCount);
    for (PathObstacleCell& cell : grid->cells) {
        uint8_t count = 0;
        uint16_t first = 0;
        in.U8(&count);
        in.U16(&first);
        // Added in 32 bits, where the sum cannot wrap. An empty cell may start right at the end of
        // the circles.
        if (uint32_t(first) + count > circleCount)
            return false;
        cell = {count, first};
    }
    grid->circles.SetAlloc(circleCount, circleCount);
    for (CCircle& c : grid->circles) {
        in.F32(&c.x);
        in.F32(&c.y);
        in.F32(&c.r);
    }
    *cursor = in.Cursor();
    return true;
}

// Returns 1 if a circle holds the point, else 0. One cell is enough, since a circle is listed in
// the cells its widened square covers. Points on the map's edge give 0.
int PathObstacleContains(const PathObstacleGrid& grid, const CRect& r, const CVector2& p) {
    if (!(r.x0 < p.x && p.x < r.x1 && r.y0 < p.y && p.y < r.y1))
        return 0;
    uint32_t index;
    if (!CellOf(grid, r, p, &index))
        return 0;
    const PathObstacleCell& cell = grid.cells[index];
    for (uint32_t i = 0; i < cell.count; ++i) {
        const CCircle& c = grid.circles[cell.first + i];
        const float dx = c.x - p.x, dy = c.y - p.y;
        // A point on the rim is outside: for a radius of 20 and an offset of (12, 16), 400 > 400
        // fails.
        if (c.r * c.r > dx * dx + dy * dy)
            return 1;
    }
    return 0;
}

// Moves a circle of the given radius from s along d and returns the contact as a multiple of d,
// not as a distance, and not limited to 1. Without a hit the result and the centre are INF and the
// radius 0.
float PathObstacleIntersect(const PathObstacleGrid& grid, const CRect& r, const CVector2& s, const CVector2& d,
                            float radius, const CRect& bounds, CVector2* outCenter, float* outRadius) {
    *outCenter = {INF, INF};
    *outRadius = 0;
    if (d.x == 0 && d.y == 0)
        return INF;
    if (!grid.cellsX || !grid.cellsY || !MapRectIsUsable(r))
        return INF;
    // A direction so short that its square vanishes has no direction to
    // walk the grid in, nor one so long that it overflows.
    const float dd = d.x * d.x + d.y * d.y;
    if (!(dd > 0) || !std::isfinite(dd))
        return INF;
    // A start beyond any map (a bad position from the server) would walk
    // the grid in arithmetic that overflows; it meets no obstacle.
    if (!(std::fabs(s.x) <= START_LIMIT && std::fabs(s.y) <= START_LIMIT))
        return INF;
    GridRay walk;
    GridRayInit(&walk, {r.x0, r.y0, r.x1, r.y1}, grid.cellsX, grid.cellsY);
    const float length = std::sqrt(dd);
    // The grid walk gets a unit direction, while the hit below is solved with d itself.
    const CVector2 unit = {d.x / length, d.y / length};
    if (!std::isfinite(unit.x) || !std::isfinite(unit.y))
        return INF;
    if (!GridRayBeginClipped(&walk, s, unit, {bounds.x0, bounds.y0, bounds.x1, bounds.y1}))
        return INF;
    // A continue in this loop goes on to GridRayNext, so a skipped cell still advances the walk.
    do {
        // The walk's cells follow the rectangle, the grid's the record; both
        // are the same by the import's check, but a cell is looked up only
        // when it is there.
        if (walk.col < 0 || walk.row < 0 || uint32_t(walk.col) >= grid.cellsX || uint32_t(walk.row) >= grid.cellsY)
            continue;
        const PathObstacleCell& cell = grid.cells[uint32_t(walk.row) * grid.cellsX + uint32_t(walk.col)];
        float best = INF;
        for (uint32_t i = 0; i < cell.count; ++i) {
            const CCircle& c = grid.circles[cell.first + i];
            const CVector2 w = {s.x - c.x, s.y - c.y};
            // Negative only when moving toward the centre. Other circles are passed over even if
            // the start overlaps them, so a mover can leave an obstacle it is in.
            const float m = w.x * d.x + w.y * d.y;
            if (!(m < 0))
                continue;
            const float sum = radius + c.r;
            const float k = sum * sum;
            const float q = w.x * w.x + w.y * w.y;
            // Already overlapping and heading inward: contact is immediate, and the cell's other
            // circles do not matter.
            if (k > q) {
                *outCenter = {c.x, c.y};
                *outRadius = c.r;
                return 0;
            }
            float hit = INF;
            // From |w + t * d|^2 = k. With s = (0, 0), d = (10, 0), radius 5 and a circle of
            // radius 20 at (50, 0), m is -500 and disc 62500, so t = (500 - 250) / 100 = 2.5,
            // which is 25 units along. A path that just grazes has disc 0 and does not count.
            const float disc = m * m - dd * (q - k);
            if (disc > 0) {
                const float t = (-m - std::sqrt(disc)) / dd;
                if (t >= 0)
                    hit = t;
            }
            if (hit < best) {
                best = hit;
                *outCenter = {c.x, c.y};
                *outRadius = c.r;
            }
        }
        // The first cell with a hit ends the walk, with the smallest t among that cell's circles.
        if (best != INF)
            return best;
    } while (GridRayNext(&walk));
    return INF;
}
