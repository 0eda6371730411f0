// The cursor part of a frame.
#include "engine/frame/frame_record.h"

void FrameCursorInit(Frame*) {}
void FrameCursorDestroy(Frame*) {}
