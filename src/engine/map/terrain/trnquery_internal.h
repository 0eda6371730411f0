// What the terrain queries share among their files.
#pragma once

#include "base/rtl/math/math.h"

// The triangle test of the altitude queries: corners relative to the
// disc's centre (clockwise in world x-y), radius r. True when the triangle
// touches the disc; then *altitude (when given) is lowered to the highest
// point of the triangle over the disc and the triangle's unit normal is
// added to *normalSum (when given).
bool ITrnTriangleAltitude(const CVector3* corner, float r, float* altitude, CVector3* normalSum);
