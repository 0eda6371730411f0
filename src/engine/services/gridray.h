// The grid walk: steps a segment or a ray across a rectangle divided into
// equal cells, cell by cell in the order it crosses them, for path-finding
// and terrain code. World y grows upward; cell rows count from the top down.
// A walk lives on the caller's stack: init, begin, then next until it gives
// 0. A ray through a cell corner moves vertically first.
#pragma once

#include "base/rtl/math/math.h"
#include "engine/services/partition.h"

#include <cstdint>

struct GridRay {
    // Cells outside [x0, x1) x [y0, y1) end the walk when restricted.
    bool restricted = false;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float remaining = 0;   // +infinity for rays
    uint32_t cols = 0, rows = 0;
    PartitionRect rect{};
    float cellWidth = 0, cellHeight = 0;
    CVector2 pos{}, dir{};
    int32_t col = 0, row = 0;   // the current cell, for the caller
    // The current cell's edges as start and vector: top, bottom, left, right.
    CVector2 edgeStart[4]{}, edgeVector[4]{};
};

// Stores the grid (cols x rows cells over rect) and clears the restriction.
void GridRayInit(GridRay* walk, const PartitionRect& rect, uint32_t cols, uint32_t rows);
// 1 when the segment from -> to has a first cell in the grid; the
// restriction stays as it was.
int GridRayBegin(GridRay* walk, const CVector2& from, const CVector2& to);
// 1 when the ray from start along the unit direction has a first cell inside
// the cells clip touches, to which the walk is then restricted.
int GridRayBeginClipped(GridRay* walk, const CVector2& start, const CVector2& unitDirection,
                        const PartitionRect& clip);
// 1 and the next cell, or 0 when the walk has ended.
int GridRayNext(GridRay* walk);
// The current cell's world rect.
void GridRayGetCellRect(const GridRay* walk, PartitionRect* out);

// Polygons are arrays of (x, y) vertices; the edge after the last vertex
// returns to the first.

// 1 when the polygon winds around point a non-zero number of times; a point
// within less than one unit of cross product of an edge's line counts as on
// it.
int PolygonContainsPoint(const CVector2& point, const CVector2* polygon, uint32_t count);
// The mean of the vertices and the largest squared distance from it to a
// vertex (a square, not a length). The polygon has at least one vertex.
void PolygonBoundingCircle(const CVector2* polygon, uint32_t count, CVector2* centre, float* radiusSq);
