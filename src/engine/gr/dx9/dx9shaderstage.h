// The fixed-function stage shader: the shader object of every material
// without a usable binary shader. Each pass is compiled once, at creation,
// from the stage definitions the front end fits into the device's texture
// stages, into one packed record:
//
//   0  frame-buffer blend mode          1  pass flags (SHADER_PASS_*, 0x400/0x800 transforms)
//   2  vertex-shader flags (bit 0: diffuse lighting)
//   then n texture-coordinate words, n texture layers, n transform words,
//   a texture-stage and a sampler program per texture stage (n - 1 of them),
//   two programs 0 that disable the stage after them, the render-state
//   program.
//
// Drawing a pass applies those programs; vertices always go through a
// generated vertex shader chosen by the texture-coordinate words.
#pragma once

#include "engine/gr/dx9/dx9shader.h"

#include <cstdint>

// Texture flags of a stage definition (DdiStageDef::texFlags) read here.
constexpr uint32_t STAGE_TEXFLAG_VERTEX_COLOR = 0x60;
constexpr uint32_t STAGE_TEXFLAG_CLAMP_U = 0x80;
constexpr uint32_t STAGE_TEXFLAG_CLAMP_V = 0x100;
constexpr uint32_t STAGE_TEXFLAG_PROJECTED = 0x1000;
constexpr uint32_t STAGE_TEXFLAG_ANISOTROPIC = 0x2000;
constexpr uint32_t STAGE_TEXFLAG_LOD_BIAS_UP = 0x4000;
constexpr uint32_t STAGE_TEXFLAG_LOD_BIAS_DOWN = 0x8000;
constexpr uint32_t STAGE_TEXFLAG_MIP_POINT = 0x10000;
constexpr uint32_t STAGE_TEXFLAG_MIP_LINEAR = 0x20000;
constexpr uint32_t STAGE_TEXFLAG_HIGH_ALPHA_REF = 0x40000;
constexpr uint32_t STAGE_TEXFLAG_NOT_LATER = 0x80000;
constexpr uint32_t STAGE_TEXFLAG_WIREFRAME = 0x400000;
constexpr uint32_t STAGE_TEXFLAG_TRANSFORM = 0x800000;
constexpr uint32_t DDI_TEXFLAG_PROCEDURAL_3D = 0x1000000;

// Material flags that come with each pass.
constexpr uint32_t STAGE_MAT_CULL_CCW = 0x4;
constexpr uint32_t STAGE_MAT_CULL_CW = 0x8;
constexpr uint32_t STAGE_MAT_CULL_NONE = 0x10;   // binary shaders only
constexpr uint32_t STAGE_MAT_NO_COLOR = 0x1800020;
constexpr uint32_t STAGE_MAT_ALPHA_ONLY = 0x40;
constexpr uint32_t STAGE_MAT_STENCIL_INCR = 0x800000;
constexpr uint32_t STAGE_MAT_STENCIL_DECR = 0x1000000;
constexpr uint32_t STAGE_MAT_STENCIL_LESS = 0x2000000;
constexpr uint32_t STAGE_MAT_LATER_PASSES = 0x44000000;

Dx9Shader* Dx9ShaderStageCreate(Dx9Context* context, uint32_t shaderId);

// The fog colour a blend mode draws towards while haze is on: its own, or
// hazeColor.
uint32_t Dx9ShaderStageFogColor(uint32_t blendMode, uint32_t hazeColor);
