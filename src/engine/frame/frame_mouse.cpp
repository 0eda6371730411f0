// The mouse part of a frame: mouse flags and drag data.
#include "engine/frame/frame_record.h"

void FrameMouseInit(Frame*) {}
void FrameMouseStyleInit(Frame*) {}
void FrameMouseOnState(Frame*, uint32_t, uint32_t) {}
void FrameMouseDestroyFirst(Frame*) {}
void FrameMouseDestroySecond(Frame*) {}
