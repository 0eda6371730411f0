// The text style part of a frame, inherited from its parent.
#include "engine/frame/frame_record.h"

void FrameTextStyleInit(Frame*, const Frame*) {}
void FrameTextStyleOnState(Frame*, uint32_t, uint32_t) {}
void FrameTextStyleDestroy(Frame*) {}
