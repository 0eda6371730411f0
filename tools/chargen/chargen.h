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
