// The layout part of a frame: its layout nodes.
#include "engine/frame/frame_record.h"

void FrameLayoutInit(Frame*) {}
void FrameLayoutDestroy(Frame*) {}
