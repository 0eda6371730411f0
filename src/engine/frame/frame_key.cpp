// The key part of a frame: key registrations and focus data.
#include "engine/frame/frame_record.h"

void FrameKeyInit(Frame*) {}
void FrameKeyStyleInit(Frame*) {}
void FrameKeyOnState(Frame*, uint32_t, uint32_t) {}
void FrameKeyDestroyFirst(Frame*) {}
void FrameKeyDestroySecond(Frame*) {}

// Focus moves come with the keyboard part; until then nothing takes it.
uint32_t FrameSetFocus(FrameId) { return 0; }
