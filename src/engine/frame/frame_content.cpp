// The content part of a frame: its content layers and opacity.
// Filled in with the content layers; until then a frame has no content.
#include "engine/frame/frame_record.h"

void FrameContentInit(Frame*) {}
void FrameContentStyleInit(Frame*) {}
void FrameContentOnState(Frame*, uint32_t, uint32_t) {}
void FrameContentDestroy(Frame*) {}
HGrModel FrameContentAddMaterialQuad(Frame*, uint32_t, const FrameRect*, HGrMaterial) { return nullptr; }
void FrameContentGetModels(Frame*, TArray<HGrModel>*) {}
