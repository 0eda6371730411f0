// The rect part of a frame: placement, sizes and the computed rects.
#include "engine/frame/frame_record.h"

void FrameRectInit(Frame*) {}
void FrameRectStyleInit(Frame*) {}
void FrameRectDestroy(Frame*) {}
