// Shader bytecode to GLSL for the OpenGL back end: vs 1.1, 2.0 and 2.x and
// ps 1.1-1.4 and 2.0 become one "#version 330 core" shader of one stage.
//
// The tokens come from downloaded content, so they are checked first with
// the stand-in's checker and every register, index and count is bounded
// again while translating: a stream the translator cannot express is refused
// (false and a reason in error), never a crash, and the output stays a few
// hundred bytes per instruction.
//
// Names the generated GLSL shares with the renderer's own shaders (so that a
// translated stage pairs with a fixed-function one, either way round):
//   varyings      vec4 zv_Color0, zv_Color1; vec4 zv_Tex[8]; float zv_Fog;
//                 all declared in both stages; outputs start at (0,0,0,0),
//                 fog at 1.0; point size is gl_PointSize. The colours are
//                 flat under SHADEMODE FLAT; the vertex side's outputs sit in
//                 the unnamed block ZvVertex when a geometry stage follows
//                 (SysD3d9GlslVaryings writes them for every generator).
//   uniforms      vec4 zv_VsC[256]; ivec4 zv_VsI[16]; int zv_VsB[16];
//                 vec4 zv_PsC[32]; ivec4 zv_PsI[16]; int zv_PsB[16];
//                 vec4 zv_BumpMat[8] (00, 01, 10, 11); vec2 zv_BumpLum[8]
//                 (scale, offset); sampler2D|samplerCube|sampler3D zv_S0..15,
//                 declared only when used.
//   inputs        layout(location = N) in vec4 zv_In<N>; N is the order of
//                 the vertex shader's dcl tokens (see inputs).
//   finishing     the vertex shader ends with zv_VertexOut(pos) and the
//                 pixel shader with zv_PixelOut(color); both are declared
//                 here and defined by the renderer in a second shader object
//                 of the stage (half-pixel offset, depth range, clip planes,
//                 gl_Position; fog, alpha test, the colour output).
//
// Ranges, as the hardware of the pixel shader 1.x generation kept them:
//   ps 1.1-1.3  every write to r# or t# is clamped to [-1, 1]; texcoord
//               clamps the coordinates it reads to [0, 1].
//   ps 1.4      every write to r# is clamped to [-8, 8] (texcrd included).
//   ps 1.x      constants (uniform or def) are clamped to [-1, 1] when read;
//               _sat clamps to [0, 1] on top.
//   ps 2.0, vs  full float range; _sat clamps to [0, 1]. Vertex colour
//               outputs are saturated on their way out.
// Results of ps 1.x shifts (_x2, _x4, _x8, _d2, _d4, _d8) are scaled before
// the clamps, as the hardware did. D3DTTFF_PROJECTED (key.projected) divides
// the coordinates of ps 1.1-1.3 tex; 1.4 and 2.0 project with _dw/texldp.
//
// Other choices where Direct3D leaves a value undefined or a shader could
// hold the GPU:
// - A relative constant read outside c0-c255 gives (0, 0, 0, 0).
// - mov to a0 in vs 1.1 floors; mova rounds to the nearest.
// - Loop and rep counts are clamped to 0-255 as the format allows, and all
//   loops of one shader invocation share a budget of 65536 iterations, so
//   nested loops end in bounded time.
// - Calls are refused when they recurse, name a missing label, or would
//   expand (GLSL inlines them) beyond 65536 lines; blocks nest at most 8 deep.
// - Shader model 3.0 and texldl are refused, as are constants beyond the
//   register files (c255 in vertex, c31 in pixel shaders) read without def.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SysD3d9GlslInput { uint8_t usage, usageIndex, location; };   // one per dcl'd vertex input

// How the stages pass the varyings (SysD3d9GlslKey::varyings).
constexpr uint32_t SYS_D3D9_GLSL_FLAT_COLORS = 1;    // zv_Color0/1 not interpolated (SHADEMODE FLAT)
constexpr uint32_t SYS_D3D9_GLSL_VERTEX_BLOCK = 2;   // vertex outputs in block ZvVertex, a geometry stage follows

struct SysD3d9GlslKey {                    // what a translation depends on beyond the tokens
    uint32_t samplerKinds;                 // 2 bits per sampler: 0 2-D, 1 cube, 2 volume (ps 1.x has no dcl)
    uint32_t projected;                    // bit per stage: ps 1.x texture coordinates divided by .w (D3DTTFF_PROJECTED)
    uint32_t varyings;                     // SYS_D3D9_GLSL_FLAT_COLORS | SYS_D3D9_GLSL_VERTEX_BLOCK
};

// The varying declarations of one side: "out" ones for the vertex side,
// "in" ones for the pixel side, in the given form.
std::string SysD3d9GlslVaryings(bool vertexSide, uint32_t form);

constexpr uint32_t SYS_D3D9_GLSL_SAMPLER_2D = 0;
constexpr uint32_t SYS_D3D9_GLSL_SAMPLER_CUBE = 1;
constexpr uint32_t SYS_D3D9_GLSL_SAMPLER_VOLUME = 2;

struct SysD3d9GlslShader {
    std::string source;                    // a complete "#version 330 core" shader of one stage
    std::vector<SysD3d9GlslInput> inputs;  // vertex shaders
    uint32_t samplersUsed;                 // bit per sampler
    std::string error;                     // why translation failed
};

// Translates count tokens (version token first) into out. False, with the
// reason in out->error and the other fields cleared, for a stream the checker
// refuses or that has something the translator does not express.
bool SysD3d9GlslTranslate(const uint32_t* tokens, uint32_t count, const SysD3d9GlslKey& key, SysD3d9GlslShader* out);
