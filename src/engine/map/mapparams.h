// Map parameters (chunk kind 12): the world rectangle, the flags with the
// texture level, and the map GUID, stored scrambled with a key made from
// the map's name.
#pragma once

#include "engine/map/mapdata.h"
#include "engine/map/record/maprecord.h"

#include <cstdint>

constexpr uint32_t MAP_PARAMS_SIGNATURE = 0x5943EEEF;
constexpr uint8_t MAP_PARAMS_VERSION = 2;
constexpr uint32_t MAP_PARAMS_BYTES = 5 + 36;

// A map of dims world units, taken to whole chunks (at least one each
// way), centred on the origin; texture level 3; no GUID. Sets the model
// texture mode on.
void MapParamsCreate(const MapDims& dims, MapParams* params);
// False for a payload that is not Map Parameters, or whose rectangle is
// not usable (MapRectIsUsable).
bool MapParamsLoad(const char16_t* filename, uint32_t dataBytes, const void* data, MapParams* params);
// The key the GUID words are XORed with: 2 x StrHashI(name without its
// first character) XOR StrHashI(name); hashed over the name's 16-bit units.
uint32_t MapParamsGuidKey(const char16_t* filename);
// Model texture mode on for texture levels of 3 and more; off.
void MapParamsApplyTextureMode(const MapParams& params);
void MapParamsResetTextureMode();
