// The tooltip part of a frame: none until a tooltip is set.
#include "engine/frame/frame_record.h"

void FrameTooltipDestroy(Frame*) {}
