// The timer part of a frame: its list of timers.
#include "engine/frame/frame_record.h"

void FrameTimerInit(Frame*) {}
void FrameTimerDestroy(Frame*) {}
