// The generated world loaded as a download leaves it, and the solids of its
// placed models read back from their model files: what brute-force
// references and benchmarks of the sight layer compare against. Never in
// the product.
#pragma once

#include "base/rtl/math/math.h"

#include <cstdint>
#include <string>
#include <vector>

// Writes the generated world with props (its files and tile textures, the
// Stripped image in stream 0 and the client's Bloated conversion in stream
// 1) into the default archive, which the caller has set, and loads it as
// the current map. False, with why, when it does not convert or load.
bool MapTestLoadWorldWithProps(uint32_t fileId, uint32_t seed, uint32_t chunks, std::string* why);

struct MapTestSolid {
    uint32_t flags;               // the plane group's kind in the model file
    std::vector<CPlane> planes;   // model space
};
struct MapTestPlacedSolids {
    float rows[3][4];   // model to world
    std::vector<MapTestSolid> solids;
    uint32_t id;        // SIGHT_NO_ID for none
};
// Every placement of the current map with the solids of its model file
// (stream 2, as the sight build reads it). False, with why, when a model
// file is missing.
bool MapTestReadPlacedSolids(std::vector<MapTestPlacedSolids>* out, std::string* why);
