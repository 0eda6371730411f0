// CubeMap payloads and cube images for tests, fuzz seeds and tools/mapgen.
// Never in the product.
#pragma once

#include "base/rtl/math/math.h"

#include <cstdint>
#include <vector>

struct CubeMapWriteSample {
    CVector3 position;
    uint32_t flags;
    std::vector<uint8_t> image;   // a whole image file
};
std::vector<uint8_t> CubeMapWritePayload(const std::vector<CubeMapWriteSample>& samples);

// A DDS cube of six side x side ARGB faces written by the image library's
// DDS writer: the sky's gradient from horizon to zenith above the horizon
// (up is -z), the ground's colour below it. Colours are 0xAARRGGBB.
std::vector<uint8_t> CubeMapWriteSkyImage(uint32_t side, uint32_t zenith, uint32_t horizon, uint32_t ground);
