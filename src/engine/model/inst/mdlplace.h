// Placing model instances in the world: the matrix their position, facing
// and scale make, for the animation step and for everything that needs a
// model's frame (collision queries, sounds).
#pragma once

#include "engine/gr/gr.h"

#include <cstdint>

class CModel;

// Multiplies the model's placement onto the current world matrix: its
// position with its forward and up axes when it is oriented (else the
// position alone), then its scale when that is not exactly 1. With
// storeSlots the result is also world slot 0 of both graphics models.
void ModelApplyPlacement(const CModel* model, uint32_t storeSlots);

// The placement without the scale: the position with the axes when the
// model is oriented, else the position alone.
void MdlApplyPlacementUnscaled(const CModel* model);

// The three rows of ModelCalcPlacementAxes (model.h) for the model's own
// position and axes, with the given scale.
void MdlPlacementAxes(const CModel* model, float scale, float row0[4], float row1[4], float row2[4]);
