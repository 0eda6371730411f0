// The vertex-shader generator: Direct3D 9 vertex-shader code of version
// 2.x written directly as tokens, with no compiler, for a shader key
// (dx9shader.h), a vertex format and a pass's texture-coordinate words.
//
// A texture-coordinate word passes a vertex set through or generates a
// vector, optionally reflected, mapped into 0..1 and transformed by the
// stage's texture matrix, written to the next texture output or to a colour
// output; 0xFFFFFFFF is no coordinate (the output still counts):
//
//   bits 0-3   vector: 0-7 vertex set, 8 eye direction, 9 half angle,
//              10 direction to light 0, 11 normal, 12 position, 13 depth
//   bits 4-7   space: 0 object, 1 tangent, 2 view, 3 world
//   0x100 four components   0x200 three components   0x400 map -1..1 to 0..1
//   0x2000 reflect about the space's normal   0x8000 2-D and 0x10000 3-D
//   transform   0x20000 to a colour output   0x40000 colour swizzled wyzx
#pragma once

#include "engine/gr/dx9/dx9shader.h"

#include <cstdint>
#include <vector>

constexpr uint32_t SHADER_TEX_NONE = 0xFFFFFFFF;
constexpr uint32_t SHADER_TEX_VECTOR = 0xF;
constexpr uint32_t SHADER_TEX_SPACE = 0xF0;
constexpr uint32_t SHADER_TEX_FOUR = 0x100;
constexpr uint32_t SHADER_TEX_THREE = 0x200;
constexpr uint32_t SHADER_TEX_RANGE = 0x400;
constexpr uint32_t SHADER_TEX_REFLECT = 0x2000;
constexpr uint32_t SHADER_TEX_TRANSFORM_2D = 0x8000;
constexpr uint32_t SHADER_TEX_TRANSFORM_3D = 0x10000;
constexpr uint32_t SHADER_TEX_COLOR = 0x20000;
constexpr uint32_t SHADER_TEX_COLOR_WYZX = 0x40000;
constexpr uint32_t SHADER_TEX_DEPTH = 13;
constexpr uint32_t SHADER_MAX_TEXCOORDS = 7;

// The version token of the generated code.
constexpr uint32_t SHADER_VS_VERSION = 0xFFFE0201;

// Writes the shader into tokens and its constants into constants (pairs of
// named-constant id and register word, in order of allocation). False when
// the key needs more constant registers than lie below the bone palette:
// the caller lowers the key as for a shader the device refuses.
bool Dx9ShaderGenerate(std::vector<uint32_t>* tokens, std::vector<Dx9ShaderConstPair>* constants, uint32_t key,
                       uint32_t fvf, uint32_t texCoordCount, const uint32_t* texCoords, uint32_t boneCount);

// Whether the generator can take a texture-coordinate word that comes with
// content (vectors 14 and 15 have no meaning).
bool Dx9ShaderGenTexCoordValid(uint32_t word);
