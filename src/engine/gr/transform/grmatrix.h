// The affine matrix record of the graphics system and its operations.
//
// A GrMatrix is three rows of four floats, the linear part in the first
// three columns and the translation in the fourth, with an implicit fourth
// row (0, 0, 0, 1). Points are column vectors: p' = M (p, 1), and A x B
// applies B first. The flags word says what the linear part may hold, so
// that callers can take cheaper paths (a rigid inverse, no scale); every
// operation keeps it up to date.
//
// Functions whose output may be one of their inputs say so.
#pragma once

#include "engine/gr/gr.h"

#include <cstdint>

constexpr uint32_t GR_MATRIX_ROTATION = 1;            // off-diagonal terms
constexpr uint32_t GR_MATRIX_SCALE = 2;               // axes not of unit length
constexpr uint32_t GR_MATRIX_NON_UNIFORM_SCALE = 4;
constexpr uint32_t GR_MATRIX_SHEAR = 8;
constexpr uint32_t GR_MATRIX_ORTHO = 16;

// GrMatrixStrip's mask.
constexpr uint32_t GR_STRIP_TRANSLATION = 1;
constexpr uint32_t GR_STRIP_ROTATION = 2;
constexpr uint32_t GR_STRIP_SCALE = 4;

struct GrMatrix {
    float m[3][4];
    uint32_t flags;
};
static_assert(sizeof(GrMatrix) == 13 * 4, "twelve floats and the flags word");

// A plane (nx, ny, nz, d): p lies outside when n . p + d > 0.
struct GrPlane {
    float x, y, z, d;
};

void GrMatrixIdentity(GrMatrix* out);
// out = a x b; out may be a or b.
void GrMatrixMultiply(GrMatrix* out, const GrMatrix* a, const GrMatrix* b);
// out = R x m with R the matrix of the three 4-float rows; out may be m.
void GrMatrixMultiplyRowsLeft(GrMatrix* out, const float* row0, const float* row1, const float* row2, uint32_t flags,
                              const GrMatrix* m);
// out = m x R; out may be m.
void GrMatrixMultiplyRowsRight(GrMatrix* out, const GrMatrix* m, const float* row0, const float* row1,
                               const float* row2, uint32_t flags);
// out = T(v) x m; out may be m.
void GrMatrixTranslateLeft(GrMatrix* out, const GrVector3* v, const GrMatrix* m);
// out = m x T(v); out may be m.
void GrMatrixTranslateRight(GrMatrix* out, const GrMatrix* m, const GrVector3* v);
// The general inverse; a singular or mirrored matrix (determinant of at most
// 1e-8) becomes the zero matrix. Flags are kept.
void GrMatrixInvert(GrMatrix* m);
// The inverse of a rotation with uniform scale (asserts on non-uniform scale
// or shear). Flags are kept.
void GrMatrixInvertRigid(GrMatrix* m);
// Removes the translation, rotation and/or scale (GR_STRIP_*).
void GrMatrixStrip(GrMatrix* m, uint32_t mask);
// The largest axis scale; 1 when the flags say there is no scale.
float GrMatrixGetMaxScale(const GrMatrix* m);
// The matrix of three 4-float rows, flags derived from them.
void GrMatrixFromRows(GrMatrix* out, const float* row0, const float* row1, const float* row2);
// The 2-D texture matrix u' = a.x u + a.y v + a.z, v' = b.x u + b.y v + b.z.
void GrMatrixFromRows2d(GrMatrix* out, const float* a, const float* b);
// The viewing matrix of an eye looking along the unit vector forward.
void GrMatrixLookDirection(GrMatrix* out, const GrVector3* eye, const GrVector3* forward, const GrVector3* up);

// m (p, 1) and the linear part times v; out may be p or v.
void GrMatrixTransformPoint(GrVector3* out, const GrMatrix* m, const GrVector3* p);
void GrMatrixTransformVector(GrVector3* out, const GrMatrix* m, const GrVector3* v);
// The inverse mapping by a rotation with uniform scale, without inverting
// the matrix; out may be p or v.
void GrMatrixUntransformPoint(GrVector3* out, const GrMatrix* m, const GrVector3* p);
void GrMatrixUntransformVector(GrVector3* out, const GrMatrix* m, const GrVector3* v);

// The plane through a, b and c: n = (c - b) x (a - b) scaled to about unit
// length (the fast reciprocal square root), d = -(n . a).
void GrPlaneFromPoints(GrPlane* out, const GrVector3* a, const GrVector3* b, const GrVector3* c);

// Device forms, the 4 x 4 row-vector matrices the back end uploads
// (out[row * 4 + column]).
// Affine: the transpose of m with (0, 0, 0, 1) as the fourth column.
void GrMatrixToDeviceAffine(float* out, const GrMatrix* m);
// Perspective: the projection whose third row is (0, 0, e, 0), with depth
// 0 at a 1024th of the far distance and 1 at the far plane after the divide.
void GrMatrixToDevicePerspective(float* out, const GrMatrix* projection);
