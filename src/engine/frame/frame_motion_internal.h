// The frame system's own calls into the motion sender.
#pragma once

// Once per tick, after FRAME_MSG_TICK.
void FrameMotionTick();
// Shutdown: the bindings and the moving state go.
void FrameMotionReset();
