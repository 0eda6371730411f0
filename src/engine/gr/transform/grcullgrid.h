// Grid culling: which cells of a regular ground grid the current camera may
// see, row by row.
//
// The view volume is projected straight down onto the x-y plane, its
// outline bounded by at most five 2-D lines, and each requested row gets a
// conservative half-open range of cell columns: a cell that might be seen is
// never left out. Row r covers y from r * step.y to (r + 1) * step.y, column
// k likewise in x; row and column numbers are absolute. No state, no
// allocation.
#pragma once

#include "engine/gr/transform/grmatrix.h"

#include <cstdint>

// A half-open range of rows or columns; {0, 0} is a row not seen.
struct GrCullRange {
    int32_t min, max;
};

// Writes one column range per row of horzLineRange into horzLineData (which
// may be null only for an empty range) and the overall rectangle (first
// column, first row, end column, end row) into overallBounds when given.
void GrCullGrid(const float* gridStep, const GrCullRange* horzLineRange, GrCullRange* horzLineData,
                int32_t* overallBounds);
// The same for a volume given by its five planes and five points (a view's,
// grview.h).
void IGrCullGridVolume(const GrPlane* planes, const GrVector3* points, const float* gridStep,
                       const GrCullRange* horzLineRange, GrCullRange* horzLineData, int32_t* overallBounds);
