// A writer of model-effects files for tests and the fuzz seeds. Linked as
// engine_model_testing; never in the product.
#pragma once

#include "engine/model/materials/mdleffects.h"
#include "engine/model/writer/mdlseeds_testing.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct MmetWriteLayer {
    uint32_t op;          // the stored operation code
    uint32_t texType;
    uint32_t texIndex;
    uint32_t flags;       // the stored layer flags
    int32_t texArray;
};

struct MmetWriteEntry {
    uint32_t fileId = 0;
    std::u16string fileName;
    std::vector<uint32_t> texType, texIndex;
    std::vector<ModelEffectItem> items;
};

struct MmetWriteKey {
    uint32_t key = 0;
    uint32_t flags = 0;
    std::vector<MmetWriteLayer> layers;
    std::vector<MmetWriteEntry> entries;   // one per material name, missing ones empty
};

struct MmetWriteFile {
    uint32_t flags = 0;
    std::vector<MmetWriteKey> keys;        // written in this order
    std::vector<uint32_t> nameIds;         // archive mode
    std::vector<std::u16string> names;     // path mode
    std::vector<std::string> constNames;
    std::vector<std::array<float, 4>> constValues;
    std::vector<uint32_t> texIds;
    std::vector<std::u16string> texNames;
    std::vector<uint32_t> colors;
};

// The header's self-relative offsets, by field position.
constexpr uint32_t MMET_FIELD_KEYS = 20;
constexpr uint32_t MMET_FIELD_LAYER_RECORDS = 28;
constexpr uint32_t MMET_FIELD_NAMES = 36;
constexpr uint32_t MMET_FIELD_ENTRIES = 40;
constexpr uint32_t MMET_FIELD_CONST_NAMES = 48;
constexpr uint32_t MMET_FIELD_TEXTURES = 56;
constexpr uint32_t MMET_FIELD_COLORS = 64;
constexpr uint32_t MMET_FIELD_CONST_VALUES = 72;

std::vector<uint8_t> MmetWrite(const MmetWriteFile& file);

// A Linux path (of the tests' temporary files) in the program's form.
inline std::u16string MmetTestPath(const std::string& path) {
    std::u16string wide;
    for (char c : path)
        wide += c == '/' ? u'\\' : char16_t(uint8_t(c));
    return wide;
}

// A small file of each mode: archive mode with two keys (5: two layers, a
// colour and a table texture, flags 1; 9: one layer, flags 2) and two
// material ids, each with a replacement under key 5 and constants; path
// mode likewise with names.
MmetWriteFile MmetSampleArchive();
MmetWriteFile MmetSamplePath();

// The effects our content ships in place of the game's (archive mode, flat
// colour layers that need no texture fetched): the hover highlight (key 5,
// a light grey added over the figure's own layers) and key 0x51.
constexpr uint32_t MMET_CONTENT_HOVER_KEY = 5;
MmetWriteFile MmetContentEffects();

// Inputs of fuzz_mmet: the samples, and the ways a file can be refused.
void MdlBuildMmetSeeds(MdlSeeds* seeds);
