// Seeds of the expansion's fuzz targets, from the model writer, and the
// in-memory archive the bloat target expands against. Linked as
// engine_model_testing; never in the product.
#pragma once

#include "engine/model/writer/mdlmemarchive_testing.h"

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

// Inputs of fuzz_mdl_load: up to MDL_LOAD_MAX_FILES files of the archive ids
// from MDL_LOAD_FIRST_ID on, each a selector byte (0 the compact form,
// stream 0; else the full form, stream 2), a u32 length and its bytes; the
// first is loaded. Its ancestors lie in the archive already: a whole model,
// one without sequences, one whose lineage names the loaded file back, and
// one only in the compact form.
constexpr uint32_t MDL_LOAD_FIRST_ID = 0x100;
constexpr uint32_t MDL_LOAD_MAX_FILES = 4;
constexpr uint32_t MDL_LOAD_ANCESTOR = 0x200;
constexpr uint32_t MDL_LOAD_ANCESTOR_BARE = 0x201;
constexpr uint32_t MDL_LOAD_ANCESTOR_BACK = 0x202;
constexpr uint32_t MDL_LOAD_ANCESTOR_COMPACT = 0x203;
struct MdlSeedStream {
    uint32_t fileId;
    uint32_t stream;
    std::vector<uint8_t> bytes;
};
void MdlBuildLoadAncestors(std::vector<MdlSeedStream>* streams);
// One seed per way the loader takes: full and compact files, each kind of
// ancestor, a lineage loop, a second file of the input, names outside the
// content, and bytes that are no model.
void MdlBuildLoadSeeds(MdlSeeds* seeds);
