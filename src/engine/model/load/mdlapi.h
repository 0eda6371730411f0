// The model engine's own view of a model handle: the instance behind it,
// and the fade routine that the fade setter, the links and the animation
// step share.
#pragma once

#include "engine/model/model.h"

#include <cstdint>

class CModel;

// The instance of a model handle; asserts "iModel" when the handle yields
// none. Every engine function that takes an HModel goes through it.
CModel* ModelObject(HModel model);

// What a fade value sets: the opacity asked for (ModelSetFade and the
// links), or the opacity applied now (the animation step), which also
// chooses the material set when the model becomes or stops being opaque.
constexpr uint32_t MODEL_FADE_MODE_FADE = 0;
constexpr uint32_t MODEL_FADE_MODE_ALPHA = 1;
// Nothing for a placeholder or an unchanged value; else the value is
// stored, the model is marked to recompute its colours, and every model
// linked below it that inherits fade gets the same value in the same mode.
void ModelApplyFade(CModel* model, uint32_t value, uint32_t mode);
