// What the water's files share.
#pragma once

#include "engine/map/water/water.h"

// Closes every texture and material but the reflection target.
void IWaterReleaseTextures(MapWater* water);
// Closes the model and asks for a rebuild on the next update.
void IWaterInvalidate(MapWater* water);
// The technique for the parameters, built when it must be (watertech.cpp).
void IWaterPrepare(MapWater* water, const WaterParams& params);
// The frame's transforms, colours and noise frame (watertech.cpp).
void IWaterApply(MapWater* water, float elapsed, const CVector3& camera, const CVector3& sunDirection,
                 const uint8_t sunColour[3], const WaterParams& params);
// Re-creates the reflection target when the back buffer asks for another
// size: 1 when it did.
uint32_t IWaterSizeTarget(MapWater* water);
void IWaterCloseTarget(MapWater* water);
// The process-wide scroll offsets and noise phase back to 0.
void IWaterResetScroll();
