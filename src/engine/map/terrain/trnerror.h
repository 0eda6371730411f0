// The box error field: per splittable box of a chunk, one byte saying how
// far its height samples stray from the box's two triangles. The level of
// detail compares these bytes to decide which boxes must be split.
#pragma once

#include "engine/map/terrain/trnmapmgr.h"
#include "engine/map/terrain/trntypes.h"

#include <cstdint>

// Four times the root mean square of the samples' distances from the box's
// two triangles (cut from its north-east to its south-west corner), over
// the (s + 1)^2 samples of a box of s tiles whose north-west sample is
// origin; rounded and limited to 255. sizeUnits is 96 s.
uint8_t TrnBoxError(TrnCoord origin, uint32_t size, float sizeUnits, const ITerrain::MapMgr* mapMgr);

// errorField[n] for the chunk's boxes 0..340.
void TrnComputeBoxErrors(const ITerrain::MapMgr* mapMgr, TrnCoord chunk, uint8_t* errorField);
