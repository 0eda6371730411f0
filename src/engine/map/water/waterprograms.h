// The water's shader-model-1.1 programs and its material block for devices
// that take shader techniques but not program materials.
#pragma once

#include <cstdint>
#include <vector>

struct WaterProgram {
    const void* tokens;   // null when the listing does not assemble
    uint32_t bytes;
};

// Pass 0: the reflection, distorted by the perturbation, tinted by the
// absorption colour and overlaid by the pattern, its alpha the fresnel
// ramp's. Pass 1: the sun's spot, distorted the same way, added.
WaterProgram WaterPixelProgram(uint32_t pass);
WaterProgram WaterVertexProgram(uint32_t pass);
// The names of the programs' constants, register by register: the vertex
// programs' 25 and the pixel programs' 6 (a pixel program of this model
// has 8 constant registers).
constexpr uint32_t WATER_VERTEX_CONSTANTS = 25;
constexpr uint32_t WATER_PIXEL_CONSTANTS = 6;
const char* const* WaterVertexConstants();
const char* const* WaterPixelConstants();
// The material block: perturbation, reflection, fresnel and pattern.
std::vector<uint8_t> WaterMaterialBlock();
