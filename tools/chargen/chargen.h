// chargen's parts shared between its files.
#pragma once

#include "engine/composite/compdata.h"

#include <cstdint>
#include <vector>

// The fuzz seeds of the composite data file.
std::vector<std::vector<uint8_t>> ChargenDataSeeds();
// An empty table of rows rows.
CompositeDataContent ChargenEmptyContent(uint32_t rows);
std::vector<uint16_t>& ChargenList(CompositeDataContent& c, uint32_t row, uint32_t profession, uint32_t type);
// The footprint texture (a DDS file), empty when it cannot be written.
std::vector<uint8_t> ChargenFootprintTexture();
// Its archive file: the footprints' own.
constexpr uint32_t CHARGEN_FOOTPRINT_FILE = 87548;
// The sound every step of the sample characters names (a sound tool writes
// it).
constexpr uint32_t CHARGEN_STEP_SOUND_FILE = 0x50300;
