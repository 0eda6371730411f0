// Binary shaders: the shader object of a material whose file carries a
// Direct3D 9 shader chunk ("DX9S", little-endian, relative offsets counted
// from the field that holds them):
//
//   0 tag, 4 bytes after these 8, 8 sampler-block count, 12 their table,
//   16 shader count, 20 their table (records as dx9shadercache.h reads
//   them), 24 technique count, 28 their table.
//   sampler block: texture layer, word count, offset of a sampler program
//   technique "TECH": 0 tag, 4 size, 8 name, 16 pass count, 20 pass table,
//   24 minimum vertex-shader version (16 bits), 26 pixel-shader version
//   pass "PASS": 8 render-state program length, 12 the program, 16 sampler
//   count, 20 sampler-block indices, 24 pixel shader, 28 vertex shader
//   (the shader count or more: none), 32 texture-coordinate count (at most
//   7), 36 their words, 40 transform references, 44 vertex-shader flags,
//   48 pass flags (SHADER_BINARY_PASS_*).
//
// The chunk is downloaded content: it is checked whole when the shader is
// made, its shaders by the stand-in's checker as the device would, and any
// fault leaves the material to the fixed-function shader.
#pragma once

#include "engine/gr/dx9/dx9shader.h"

#include <cstdint>

constexpr uint32_t MMAT_DATA_CHUNK_DX9S = 0x53395844;
constexpr uint32_t MMAT_DATA_CHUNK_TECHNIQUE = 0x48434554;
constexpr uint32_t MMAT_DATA_CHUNK_PASS = 0x53534150;

constexpr uint32_t SHADER_BINARY_PASS_CULL_CCW = 0x1;
constexpr uint32_t SHADER_BINARY_PASS_CULL_CW = 0x2;
constexpr uint32_t SHADER_BINARY_PASS_FOG_BLACK = 0x80;
constexpr uint32_t SHADER_BINARY_PASS_FOG_GREY = 0x100;
constexpr uint32_t SHADER_BINARY_PASS_FOG_WHITE = 0x200;

// A binary shader for the material; one without passes when its chunk
// cannot be used (the caller destroys it then).
Dx9Shader* Dx9ShaderBinaryCreate(Dx9Context* context, uint32_t shaderId);
