// What the progress bar looks share among their files.
#pragma once

#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlprogress.h"

#include <vector>

// The rate arrows (image 0 points left, falling; 1 right, rising), held by
// the mission bar and the stat bar and counted.
UiClassArt& UiCtlProgressRateArrowArt();

// A fill source whose art is an image of a list: the list's material and
// the image's place.
void UiCtlProgressSourceFromImage(UiCtlProgressFillSource* source, HFrameImageList list, uint32_t index, GrDims dims,
                                  uint32_t edgeStart, uint32_t edgeEnd);
// Draws an art file into the next free image of list, which must be index.
void UiCtlProgressDrawArtImage(HFrameImageList list, uint32_t index, uint32_t artId);
void UiCtlProgressReleaseSource(UiCtlProgressFillSource* source);

// The models a bar keeps: closed when their layer is drawn again or the
// bar goes.
void UiCtlProgressCloseModel(HGrModel* model);
void UiCtlProgressCloseModels(std::vector<HGrModel>* models);

// A vertical bar is built in a rect turned by a quarter turn; its models
// then get the opposite turn.
void UiCtlProgressTurnBack(const std::vector<HGrModel>& models);

// The graphics calls that tint models and recolour textures. Tests that
// run on the recording fake, whose models and textures the front end's
// own calls cannot read, put recorders in their place.
struct UiCtlProgressGrCalls {
    void (*setModelColor)(HGrModel model, const uint32_t* argb);
    void (*adjustTexture)(HGrTexture texture, float brightness, float contrast, float hue, float saturation,
                          float lightness);
};
UiCtlProgressGrCalls& UiCtlProgressGr();

// The ARGB of a colour with its alpha replaced.
inline uint32_t UiCtlProgressWithAlpha(uint32_t argb, uint32_t alpha) { return (argb & 0x00FFFFFFu) | alpha << 24; }
