// Seeds of the expansion's fuzz targets, from the model writer, and the
// in-memory archive the bloat target expands against. Linked as
// engine_model_testing; never in the product.
#pragma once

#include "engine/model/mdlmemarchive_testing.h"

#include <string>
#include <utility>
#include <vector>

using MdlSeeds = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// The file id under which fuzz inputs are expanded, and the archive's
// lineage files: 0x200 names the expanded model back (a cycle) and 0x300;
// 0x300 is there; 0x400 is not.
constexpr uint32_t MDL_SEED_MODEL_ID = 0x100;
void MdlBuildSeedArchive(CMdlMemArchive* archive);

// Inputs of fuzz_mdl_bloat: compact files ("ffwm"), or a tag byte and one
// compact chunk: 'G' geometry, 'S' skeleton, 'C' a cloth count byte and
// cloth records. One seed per refusal the expansion makes.
void MdlBuildBloatSeeds(MdlSeeds* seeds);
// Inputs of fuzz_mdl_vle: 'D', a count byte and delta-delta codes; 'W', a
// previous value (u16) and signed delta codes; 'R', three angle words.
void MdlBuildVleSeeds(MdlSeeds* seeds);
