#include "engine/gr/dx9/dx9clip.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/gr/device/ddi.h"
#include "engine/gr/dx9/dx9compat.h"
#include "engine/gr/dx9/dx9context.h"
#include "sys/d3d9/d3d9.h"

#include <cmath>
#include <cstring>

namespace {

// The general inverse of a 4 x 4 matrix by cofactors; false for a singular
// one. A mirrored view (a reflection camera, the usual reason for a clip
// plane) has a negative determinant and inverts like any other.
bool Invert(const float* m, float* out) {
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (!(std::fabs(det) > 1e-8f))
        return false;
    const float scale = 1.0f / det;
    for (uint32_t i = 0; i < 16; ++i)
        out[i] = inv[i] * scale;
    return true;
}

// a x b for row-vector 4 x 4 matrices.
void Multiply(const float* a, const float* b, float* out) {
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            out[4 * r + c] = a[4 * r] * b[c] + a[4 * r + 1] * b[4 + c] + a[4 * r + 2] * b[8 + c] +
                             a[4 * r + 3] * b[12 + c];
}

// The plane as a row times m.
void PlaneTimes(const float* plane, const float* m, float* out) {
    for (uint32_t c = 0; c < 4; ++c)
        out[c] = plane[0] * m[c] + plane[1] * m[4 + c] + plane[2] * m[8 + c] + plane[3] * m[12 + c];
}

bool InProjection(const Dx9Context* context) {
    return (context->desc.compatFlags & COMPAT_CLIP_PLANES_IN_PROJECTION) != 0;
}

}  // namespace

bool Dx9ClipToClipSpace(const float* viewProjection, const float* plane, float* out) {
    float inverse[16];
    if (!Invert(viewProjection, inverse)) {
        std::memset(out, 0, 4 * sizeof(float));
        return false;
    }
    // The plane times the inverse's transpose: each output the dot product
    // of the plane with a row of the inverse.
    for (uint32_t r = 0; r < 4; ++r)
        out[r] = inverse[4 * r] * plane[0] + inverse[4 * r + 1] * plane[1] + inverse[4 * r + 2] * plane[2] +
                 inverse[4 * r + 3] * plane[3];
    return true;
}

void Dx9ClipApply(Dx9Context* context, const float* matrix) {
    if (!matrix)
        context->frustumId = DDI_INVALID_ID;
    if (InProjection(context))
        return;
    // A plane the device cannot take is refused by it; clipping is the
    // device's and no call here reports to the front end.
    for (uint32_t i = 0; i < context->clipPlanes; ++i) {
        float plane[4];
        if (matrix)
            PlaneTimes(context->clipPlane[i], matrix, plane);
        else
            std::memcpy(plane, context->clipPlane[i], sizeof plane);
        context->device->SetClipPlane(i, plane);
    }
    context->device->SetRenderState(SYS_D3DRS_CLIPPLANEENABLE, (1u << context->clipPlanes) - 1);
    context->clipPlanesApplied = context->clipPlanes;
}

void Dx9ClipForView(Dx9Context* context, uint32_t viewId, const float* view, float* projection) {
    if (!context->clipPlanes)
        return;
    float viewProjection[16];
    Multiply(view, projection, viewProjection);
    if (!InProjection(context)) {
        if (context->frustumId == viewId)
            return;
        float inverse[16], inverseTranspose[16];
        if (!Invert(viewProjection, inverse))
            std::memset(inverse, 0, sizeof inverse);
        for (uint32_t r = 0; r < 4; ++r)
            for (uint32_t c = 0; c < 4; ++c)
                inverseTranspose[4 * c + r] = inverse[4 * r + c];
        Dx9ClipApply(context, inverseTranspose);
        context->frustumId = viewId;
        return;
    }
    // The projection has one near plane to give. More planes come from the
    // content (the front end passes them on as they are): they are left out
    // and the scene is drawn unclipped rather than stopped.
    if (context->clipPlanes != 1) {
        LogMsgLimited(LOG_SEVERITY_ERROR, __FILE__, __LINE__,
                      "Dx9: %u clip planes where the adapter takes one in its projection; drawing unclipped",
                      context->clipPlanes);
        return;
    }
    // The plane in the view's clip space becomes the clip-space depth: the
    // projection's third column turns into the projection times that plane,
    // so depth 0 lies on the plane and the side it keeps has depth above 0.
    float clip[4];
    if (!Dx9ClipToClipSpace(viewProjection, context->clipPlane[0], clip))
        return;   // no view to clip in: a depth of 0 everywhere would draw worse than no clipping
    float column[4];
    for (uint32_t r = 0; r < 4; ++r)
        column[r] = projection[4 * r] * clip[0] + projection[4 * r + 1] * clip[1] + projection[4 * r + 2] * clip[2] +
                    projection[4 * r + 3] * clip[3];
    for (uint32_t r = 0; r < 4; ++r)
        projection[4 * r + 2] = column[r];
}

uint32_t Dx9CmdClipPlanes(uint32_t, Dx9Context* context, const uint8_t* packet, uint32_t bytes) {
    DdiCmdClipPlanes cmd;
    std::memcpy(static_cast<void*>(&cmd), packet, sizeof cmd);
    // The planes follow the record; a count the packet does not hold is a
    // fault of its writer's, and a count above what any device clips by
    // keeps the planes a device can take.
    uint32_t count = cmd.count;
    const uint32_t room = (bytes - uint32_t(sizeof cmd)) / uint32_t(sizeof(DdiPlane));
    if (NEVER(count > room))
        count = room;
    if (count > SYS_D3D9_CLIP_PLANES) {
        LogMsgLimited(LOG_SEVERITY_ERROR, __FILE__, __LINE__, "Dx9: %u clip planes, keeping the first %u", count,
                      SYS_D3D9_CLIP_PLANES);
        count = SYS_D3D9_CLIP_PLANES;
    }
    context->clipPlanes = count;
    if (count)
        std::memcpy(context->clipPlane, packet + sizeof cmd, size_t(count) * sizeof(DdiPlane));
    if (cmd.applyNow && !context->devLost)
        Dx9ClipApply(context, nullptr);
    return DDI_RESULT_OK;
}
