// The render cache part of a frame: its entry in the render cache.
// Filled in with the render cache; until then a frame has no entry.
#include "engine/frame/frame_record.h"

void FrameRenderInit(Frame*) {}
void FrameRenderOnState(Frame*, uint32_t, uint32_t) {}
void FrameRenderDestroy(Frame*) {}
void FrameRenderInvalidateHitList() {}
