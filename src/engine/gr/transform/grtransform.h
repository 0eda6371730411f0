// The transform stacks: one current matrix per transform kind (gr.h), built
// up with stack operations, and a private sixth stack that holds the exact
// inverse of the projection, kept in step with every projection operation
// from each factor's closed-form inverse.
//
// Each stack keeps its matrices in fixed slots: an operation writes its
// result into the next slot, so a pushed matrix survives anything done after
// the push, and a push saves only a slot number. Every change of the
// projection or the view kind drops the current view (grview.h).
// Single-threaded: the rendering thread only.
#pragma once

#include "engine/gr/gr.h"
#include "engine/gr/transform/grmatrix.h"

#include <cstdint>

constexpr uint32_t GR_TRANSFORM_PUSH_COUNT = 30;
constexpr uint32_t GR_TRANSFORM_MATRIX_COUNT = 96;

// A rectangle x0, y0, x1, y1.
struct GrRect4 {
    float x0, y0, x1, y1;
};

// The operations gr.h does not declare.
void GrTransformLoad(uint32_t kind, const GrMatrix* matrix);
void GrTransformScale(uint32_t kind, float scale);
void GrTransformScaleXyz(uint32_t kind, const GrVector3* scale);
void GrTransformRotate(uint32_t kind, float angle, const GrVector3* axis);
// Three orthonormal rows of four floats (the fourth the translation).
void GrTransformAxes(uint32_t kind, const float* row0, const float* row1, const float* row2);
// GrTransformPerspective with the aspect of the current device's back buffer
// (metrics 10 / 11), 1 when either is 0.
void GrTransformPerspectiveWindow(uint32_t kind, float fov, float depth, uint32_t type);
void GrTransformOrtho(uint32_t kind, const GrRect4* rect, float depth);
void GrTransformFrustum(uint32_t kind, const GrRect4* rect, float depth);
void GrTransformRectToRect(uint32_t kind, const GrRect4* a, const GrRect4* b, const float* offset,
                           const float* scale, uint32_t projective);
void GrTransformMultiplyViewInverse(uint32_t kind);
void GrTransformStrip(uint32_t kind, uint32_t mask);
void GrTransformRevert(uint32_t kind, uint32_t popCount);
void GrTransformPopInverse(uint32_t kind);
const GrMatrix* GrTransformGetCurrent(uint32_t kind);
void GrTransformPoints(uint32_t kind, uint32_t inverse, uint32_t count, GrVector3* points);
void GrTransformVectors(uint32_t kind, uint32_t inverse, uint32_t count, GrVector3* vectors);
// Each (x, y, z, w) times the perspective device form of the projection.
void GrTransformProjectPoints(uint32_t count, float* points);
void GrTransformScreenToWorldDir(GrVector3* out, float x, float y);
void GrTransformGetFovTangents(float* out);

// Called on every change of the projection or the view kind; null for none.
using GrTransformChangeHook = void (*)();
void IGrTransformSetChangeHook(GrTransformChangeHook hook);
// The current inverse of the projection.
const GrMatrix* IGrTransformGetInverseProjection();
// Whether the stack can take pushes more pushes and matrices more matrices
// (a deep skeleton checks before it walks down).
bool GrTransformHasRoom(uint32_t kind, uint32_t pushes, uint32_t matrices);
// The stack's position, for tests and diagnostics.
uint32_t IGrTransformGetPushIndex(uint32_t kind);
uint32_t IGrTransformGetMatrixIndex(uint32_t kind);
uint32_t IGrTransformGetInversePushIndex();
uint32_t IGrTransformGetInverseMatrixIndex();
// Every stack back to its state at start-up (slot 0, identity) and the
// current view dropped: for test programs that share one process.
void IGrTransformResetAll();
