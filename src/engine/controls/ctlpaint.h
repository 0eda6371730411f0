// The controls' built-in looks are flat colours; this is the one place that
// knows how a flat colour becomes frame content.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Fills rect (frame content coordinates) with argb in layer; outModel (may be
// null) receives the quad's model. Callers drop empty rects themselves, since
// each look decides whether a zero-width edge still draws.
void CtlPaintSolid(FrameId frameId, const FrameRect& rect, uint32_t argb, uint32_t layer, HGrModel* outModel);
