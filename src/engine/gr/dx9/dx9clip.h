// User clip planes: command 1 stores them, the device update puts them back
// after a reset, and the draw-batch executor carries them into each view.
//
// Planes are given in world space. A device that clips for itself takes
// them through SetClipPlane, carried into clip space by the view the draws
// use (the generated vertex shaders hand positions over in clip space). On
// adapters marked COMPAT_CLIP_PLANES_IN_PROJECTION (every hardware adapter)
// the one plane the back end supports there becomes the near plane of the
// view's projection instead.
#pragma once

#include <cstdint>

struct Dx9Context;

// Sends the stored planes to the device, each multiplied by matrix (the
// 4 x 4 to carry it by, row-vector form; null: as stored), and enables
// them. Nothing on adapters that clip through the projection. Without a
// matrix the planes hold for no view: the next draw carries them again.
void Dx9ClipApply(Dx9Context* context, const float* matrix);

// For the executor, on a view's first draw: view and projection are the
// view's row-vector matrices, projection is changed in place to clip by the
// plane on adapters that clip through the projection; otherwise the planes
// go to the device for this view unless they are there already.
void Dx9ClipForView(Dx9Context* context, uint32_t viewId, const float* view, float* projection);

// The plane (a, b, c, d) of world space in the clip space of
// viewProjection: the plane times the inverse transpose. False, with a
// zero plane, when viewProjection has no inverse.
bool Dx9ClipToClipSpace(const float* viewProjection, const float* plane, float* out);

// The command handler: clip planes (1).
uint32_t Dx9CmdClipPlanes(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes);
