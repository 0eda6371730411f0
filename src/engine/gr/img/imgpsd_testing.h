// PSD content for tests and benchmarks: image editors store planes as
// PackBits rows, which our writer never produces.
#pragma once

#include <cstdint>
#include <vector>

// Packs one row of count bytes as PackBits packets (a run packet where bytes
// repeat, literal packets of up to 128 bytes otherwise) at the end of out.
void ImgPsdTestPackRow(const uint8_t* row, uint32_t count, std::vector<uint8_t>* out);
