// The sky's shader-model-1.1 programs and its material blocks for devices
// that take shaders but not program materials.
#pragma once

#include <cstdint>
#include <vector>

struct SkyProgram {
    const void* tokens;   // null when the listing does not assemble
    uint32_t bytes;
};

// Pixel programs: 0 the dome of one layer, 1 of two layers (the layers
// blended by "skyBlendWeights0/1"), 2 and 3 the high clouds of one and two
// layers. Vertex programs: 0 the high clouds (scrolled by
// "skyCloudScroll2"), 1 the dome (its painted clouds scrolled by
// "skyCloudScroll1"). Both fade into the haze by "skyHazeScale".
SkyProgram SkyPixelProgram(uint32_t which);
SkyProgram SkyVertexProgram(uint32_t which);
constexpr uint32_t SKY_PIXEL_CONSTANTS = 3;
constexpr uint32_t SKY_VERTEX_CONSTANTS = 7;
const char* const* SkyPixelConstants();
const char* const* SkyVertexConstants();
// The material blocks: the dome of one or two layers (first and second
// textures of each), the high clouds of one or two layers.
std::vector<uint8_t> SkyMaterialBlock(uint32_t layers, uint32_t textures, bool high);

// The layered form of the dome's material: texture operations and flags
// for 1, 2 or 4 layers (the second and fourth scrolled by transform 0); and
// of the high clouds' for 1 or 2.
struct SkyLayering {
    uint32_t count;
    uint32_t ops[4];
    uint32_t flags[4];
    int32_t transforms[4];
};
SkyLayering SkyDomeLayering(uint32_t count, bool twoSkies);
SkyLayering SkyHighLayering(uint32_t count);
