/*
 * Walks a ray through the cells of a uniform grid, one cell per call, and answers two questions
 * about polygons. GridRayInit sets the grid, GridRayBegin or GridRayBeginClipped finds the first
 * cell, and GridRayNext then crosses one cell edge at a time; a return of 0 ends the walk. The
 * GridRay carries the state between calls: position, distance remaining, current cell and that
 * cell's four edges, which have to move together. Rows count downward from maxY, so a rising y
 * means a falling row.
 */
#include "engine/services/gridray.h"

#include "core/error/error.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

enum { EDGE_TOP, EDGE_BOTTOM, EDGE_LEFT, EDGE_RIGHT };

// The edges of rect, each as a start and a vector, the way round a cell's
// edges run.
void SetEdges(CVector2 start[4], CVector2 vector[4], const PartitionRect& r) {
    // With y upward the edges run clockwise: the top goes right from (minX, maxY), and the right
    // edge goes down from where the top ends.
    const float w = r.maxX - r.minX, h = r.maxY - r.minY;
    start[EDGE_TOP] = {r.minX, r.maxY};
    vector[EDGE_TOP] = {w, 0};
    start[EDGE_BOTTOM] = {r.maxX, r.minY};
    vector[EDGE_BOTTOM] = {-w, 0};
    start[EDGE_LEFT] = {r.minX, r.minY};
    vector[EDGE_LEFT] = {0, h};
    start[EDGE_RIGHT] = {r.maxX, r.maxY};
    vector[EDGE_RIGHT] = {0, -h};
}

// The distance along the walk's direction at which it meets the edge, when
// that is within [0, limit] and the meeting point on the edge. This is the
// line intersection of the maths library, with the same arithmetic, written
// out so that the walk's inner loop makes no call and skips the edge's
// fraction when the distance already fails.
bool Meets(const GridRay* walk, const CVector2& start, const CVector2& vector, float limit, float* t) {
    const CVector2& d = walk->dir;
    // Zero when the edge is parallel to the ray or the direction is zero, and then there is no
    // single meeting point. From (0.5, 0.5) going (0, 1) to the edge from (0, 1) along (1, 0),
    // denom is 1, along 0.5 and u 0.5.
    const float denom = vector.x * d.y - vector.y * d.x;
    if (denom == 0)
        return false;
    const CVector2 w = {walk->pos.x - start.x, walk->pos.y - start.y};
    const float along = (w.x * vector.y - w.y * vector.x) / denom;
    // Written as a negated test so that a distance that is not a number fails too.
    if (!(along >= 0 && along <= limit))
        return false;
    const float u = (w.x * d.y - w.y * d.x) / denom;
    if (!(u >= 0 && u <= 1))
        return false;
    *t = along;
    return true;
}

// The direction has unit length, so t is a distance and can be taken off remaining directly. An
// infinite remaining stays infinite.
void Advance(GridRay* walk, float t) {
    walk->pos.x += t * walk->dir.x;
    walk->pos.y += t * walk->dir.y;
    walk->remaining -= t;
}

bool InsideGrid(const GridRay* walk, int32_t col, int32_t row) {
    if (walk->restricted)
        return col >= walk->x0 && col < walk->x1 && row >= walk->y0 && row < walk->y1;
    return col >= 0 && col < int32_t(walk->cols) && row >= 0 && row < int32_t(walk->rows);
}

int LocateFirstCell(GridRay* walk) {
    const PartitionRect& r = walk->rect;
    // Checked first, because the cell numbers below are converted to integers from this position.
    if (!std::isfinite(walk->pos.x) || !std::isfinite(walk->pos.y))
        return 0;
    CVector2& p = walk->pos;
    // The maximum sides count as outside, so a start exactly on one must meet an edge, at distance
    // 0. With no direction it finds no cell.
    if (!(p.x >= r.minX && p.y >= r.minY && p.x < r.maxX && p.y < r.maxY)) {
        if (walk->dir.x == 0 && walk->dir.y == 0)
            return 0;
        CVector2 start[4], vector[4];
        SetEdges(start, vector, r);
        // Each hit lowers the limit for the next edge, which leaves the nearest entry point.
        float best = walk->remaining;
        bool hit = false;
        for (int edge = 0; edge < 4; ++edge) {
            float t;
            if (Meets(walk, start[edge], vector[edge], best, &t)) {
                best = t;
                hit = true;
            }
        }
        if (!hit)
            return 0;
        Advance(walk, best);
    }
    // Rounding in Advance can leave the point just off the rect. With four columns over 0 to 8, x
    // = 8 gives column 4, which the minimum below turns into 3.
    p.x = std::clamp(p.x, r.minX, r.maxX);
    p.y = std::clamp(p.y, r.minY, r.maxY);
    const int32_t col = std::min(int32_t(std::floor((p.x - r.minX) / walk->cellWidth)), int32_t(walk->cols) - 1);
    const int32_t row = std::min(int32_t(std::floor((r.maxY - p.y) / walk->cellHeight)), int32_t(walk->rows) - 1);
    // A first cell outside the clip ends the walk at once; it is not carried on to the clip.
    if (walk->restricted && !InsideGrid(walk, col, row))
        return 0;
    walk->col = col;
    walk->row = row;
    PartitionRect cell;
    GridRayGetCellRect(walk, &cell);
    SetEdges(walk->edgeStart, walk->edgeVector, cell);
    return 1;
}

// All cells have the same size, so moving the starts is enough and the edge vectors stay.
void MoveEdges(GridRay* walk, float dx, float dy) {
    for (CVector2& s : walk->edgeStart) {
        s.x += dx;
        s.y += dy;
    }
}

}  // namespace

void GridRayInit(GridRay* walk, const PartitionRect& rect, uint32_t cols, uint32_t rows) {
    // The upper limit lets column and row numbers, and one past them, fit a signed 32-bit integer.
    ASSERT(cols && rows && cols < 0x7FFFFFFF && rows < 0x7FFFFFFF);
    ASSERT(rect.maxX > rect.minX && rect.maxY > rect.minY);
    walk->rect = rect;
    walk->cols = cols;
    walk->rows = rows;
    walk->cellWidth = (rect.maxX - rect.minX) / float(cols);
    walk->cellHeight = (rect.maxY - rect.minY) / float(rows);
    walk->restricted = false;
}

int GridRayBegin(GridRay* walk, const CVector2& from, const CVector2& to) {
    const float dx = to.x - from.x, dy = to.y - from.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A length of zero, or one that is not a number, gives a walk that stays in the first cell.
    // The restricted flag is left as it is; GridRayInit clears it.
    if (length > 0) {
        walk->dir = {dx / length, dy / length};
        walk->remaining = length;
    } else {
        walk->dir = {0, 0};
        walk->remaining = 0;
    }
    walk->pos = from;
    return LocateFirstCell(walk);
}

int GridRayBeginClipped(GridRay* walk, const CVector2& start, const CVector2& unitDirection,
                        const PartitionRect& clip) {
    const PartitionRect& r = walk->rect;
    walk->restricted = true;
    // No length limit applies here; the cell bounds end the walk.
    walk->remaining = std::numeric_limits<float>::infinity();
    // A clip rect that is not a number, or far outside, restricts the walk
    // to nothing rather than to a cell number that does not fit.
    auto cell = [](float value, bool up) {
        value = up ? std::ceil(value) : std::floor(value);
        return std::isfinite(value) && std::fabs(value) < 2147483520.0f ? int32_t(value) : 0;
    };
    // Lower bounds round down and upper bounds up, so partly covered cells count. With cells 2
    // wide from 0, a clip from 3 to 5 gives x0 = 1 and x1 = 3, columns 1 and 2. The rows start
    // from maxY, the top.
    walk->x0 = cell((std::max(clip.minX, r.minX) - r.minX) / walk->cellWidth, false);
    walk->y0 = cell((r.maxY - std::min(clip.maxY, r.maxY)) / walk->cellHeight, false);
    walk->x1 = cell((std::min(clip.maxX, r.maxX) - r.minX) / walk->cellWidth, true);
    walk->y1 = cell((r.maxY - std::max(clip.minY, r.minY)) / walk->cellHeight, true);
    walk->pos = start;
    walk->dir = unitDirection;
    return LocateFirstCell(walk);
}

int GridRayNext(GridRay* walk) {
    float t;
    const CVector2* s = walk->edgeStart;
    const CVector2* v = walk->edgeVector;
    // Tests just the edges the ray heads for, so the edge it came in by is not met again. At an
    // exact corner the row changes first and the column on a later call, at distance 0.
    if (walk->dir.y > 0 && Meets(walk, s[EDGE_TOP], v[EDGE_TOP], walk->remaining, &t)) {
        Advance(walk, t);
        --walk->row;
        MoveEdges(walk, 0, walk->cellHeight);
    } else if (walk->dir.y < 0 && Meets(walk, s[EDGE_BOTTOM], v[EDGE_BOTTOM], walk->remaining, &t)) {
        Advance(walk, t);
        ++walk->row;
        MoveEdges(walk, 0, -walk->cellHeight);
    } else if (walk->dir.x > 0 && Meets(walk, s[EDGE_RIGHT], v[EDGE_RIGHT], walk->remaining, &t)) {
        Advance(walk, t);
        ++walk->col;
        MoveEdges(walk, walk->cellWidth, 0);
    } else if (walk->dir.x < 0 && Meets(walk, s[EDGE_LEFT], v[EDGE_LEFT], walk->remaining, &t)) {
        Advance(walk, t);
        --walk->col;
        MoveEdges(walk, -walk->cellWidth, 0);
    } else {
        // No edge lies within the remaining distance, so the ray ends inside the current cell.
        return 0;
    }
    // On leaving the grid, col and row already name the cell outside, so they are not to be used
    // after a 0.
    return InsideGrid(walk, walk->col, walk->row) ? 1 : 0;
}

// Needs col and row set. In a grid of 4 by 4 over 0 to 8, column 1 of row 0 spans x 2 to 4 and y 6
// to 8.
void GridRayGetCellRect(const GridRay* walk, PartitionRect* out) {
    const PartitionRect& r = walk->rect;
    *out = {r.minX + float(walk->col) * walk->cellWidth, r.maxY - float(walk->row + 1) * walk->cellHeight,
            r.minX + float(walk->col + 1) * walk->cellWidth, r.maxY - float(walk->row) * walk->cellHeight};
}

int PolygonContainsPoint(const CVector2& point, const CVector2* polygon, uint32_t count) {
    int32_t winding = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const CVector2& a = polygon[i];
        const CVector2& b = polygon[i + 1 == count ? 0 : i + 1];
        // In extended precision, cut to a whole number before the sign
        // counts: a point within a unit of cross product of the line is on it.
        using X = long double;
        const X cross = std::trunc((X(b.x) - X(a.x)) * (X(point.y) - X(a.y)) - (X(point.x) - X(a.x)) * (X(b.y) - X(a.y)));
        // The lower end of an edge counts and the upper does not, so a shared vertex is not
        // counted twice and a level edge not at all. For the square (0, 0), (10, 0), (10, 10), (0,
        // 10) and the point (5, 5), the right edge has cross 50 and adds one; the left edge has 50
        // too, not below 0, and the sum stays 1.
        if (a.y <= point.y && point.y < b.y && cross > 0)
            ++winding;
        else if (b.y <= point.y && point.y < a.y && cross < 0)
            --winding;
    }
    return winding != 0;
}

void PolygonBoundingCircle(const CVector2* polygon, uint32_t count, CVector2* centre, float* radiusSq) {
    // The centre is the mean of the vertices, so the circle need not be the smallest, and a count
    // of 0 would divide by zero. The square (0, 0), (2, 0), (2, 2), (0, 2) gives the centre (1, 1)
    // and a squared radius of 2.
    ASSERT(count >= 1);
    float sx = 0, sy = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sx += polygon[i].x;
        sy += polygon[i].y;
    }
    *centre = {sx / float(count), sy / float(count)};
    float largest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const float dx = polygon[i].x - centre->x, dy = polygon[i].y - centre->y;
        largest = std::max(largest, dx * dx + dy * dy);
    }
    *radiusSq = largest;
}
