// The obstacle grid: round obstacles (blocking ground-cover placements) in
// cells of 1024 x 1024 world units over the map rectangle. Column 0 starts
// at the rectangle's x0, row 0 is the row at its top (y1), rows count down.
// A circle that overlaps several cells is stored once per cell. The grid
// keeps no rectangle of its own: every query is given the map's.
//
// Its record (tag 13 of the Path chunk, little-endian): u16 cellsX, u16
// cellsY, u16 circle count n, cellsX x cellsY cells of {u8 count, u16 first
// circle}, n circles of {f32 x, f32 y, f32 radius}.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/math/rect.h"
#include "base/rtl/mem/array.h"

#include <cstdint>

constexpr float PATH_OBSTACLE_CELL_SIZE = 1024.0f;
// What the record can express.
constexpr uint32_t PATH_OBSTACLE_MAX_PER_CELL = 255;
constexpr uint32_t PATH_OBSTACLE_MAX_CIRCLES = 65535;

struct PathObstacleCell {
    uint32_t count;
    uint32_t first;   // into the circles
};

struct PathObstacleGrid {
    uint32_t cellsX = 0, cellsY = 0;
    TArray<PathObstacleCell> cells;
    TArray<CCircle> circles;
};

// The grid's dimensions for a map rectangle: ceil(extent / 1024) each way.
// False when the rectangle cannot carry a grid the record can express.
bool PathObstacleGridDims(const CRect& mapRect, uint32_t* cellsX, uint32_t* cellsY);

// Builds the grid from placements (centre and radius each) over the map
// rectangle. A placement of radius 0 adds nothing. Circles beyond what the
// record can hold (255 in a cell, 65535 in all) are dropped, with one log
// line saying how many.
bool PathObstacleGridBuild(const CRect& mapRect, uint32_t count, const CCircle* placements, PathObstacleGrid* grid);
// Appends the record's body.
void PathObstacleGridWrite(const PathObstacleGrid& grid, TArray<uint8_t>* output);
// Reads the record's body, which must end exactly at end. Fails when it is
// short, when its dimensions disagree with the map rectangle's, or when a
// cell's circles run past the circle list.
bool PathObstacleGridRead(const uint8_t** cursor, const uint8_t* end, const CRect& mapRect, PathObstacleGrid* grid);

// 1 when the point lies strictly inside a circle of its cell.
int PathObstacleContains(const PathObstacleGrid& grid, const CRect& mapRect, const CVector2& point);
// The fraction of direction after which a circle of radius moving from
// start first touches an obstacle, looking in the cells of bounds cut to the
// map rectangle: the first cell along the ray with a hit decides. +infinity
// when none; 0 when the start already touches one it moves towards.
float PathObstacleIntersect(const PathObstacleGrid& grid, const CRect& mapRect, const CVector2& start,
                            const CVector2& direction, float radius, const CRect& bounds, CVector2* outCenter,
                            float* outRadius);
