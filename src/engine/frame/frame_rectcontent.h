// Solid rectangles as frame content, for windows that fill an area with one
// colour (a swatch, a shade behind text) without art of their own.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// A solid quad of one ARGB colour over rect (blended by the colour's
// alpha), snapped to the pixel grid like every content rect; only while the
// frame paints its layers.
void FrameAddRectContent(FrameId frameId, const FrameRect* rect, uint32_t argb, uint32_t layer, HGrModel* outModel);
