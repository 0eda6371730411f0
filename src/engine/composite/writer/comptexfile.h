// The content writer's texture files.
#pragma once

#include "engine/gr/img/imgfmt.h"

#include <cstdint>
#include <vector>

// A DDS file of the format from "ARGB 8888" pixels (rows from the top),
// with its full chain of levels.
std::vector<uint8_t> CompositeTextureFile(uint32_t format, Coord2u dims, const std::vector<uint32_t>& pixels);
