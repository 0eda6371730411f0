// The draw-batch executor: how the front end's draws reach the device.
//
// The front end sends one draw batch (command 21) per queue: sub-packets
// that select a shader (25), select a texture collage (22) and draw a piece
// of dynamic (23) or static (24) geometry. The executor prepares every
// draw's geometry while it parses, orders the draws of each sort group so
// that those of one vertex format run together, runs multi-pass shaders
// pass by pass over each run, sets only the states, lights, transforms and
// constants that changed, and draws. It also keeps the haze and the lights
// (commands 9, 10, 29) the draws use.
//
// The shaders come from the shader subsystem through two entries: choosing
// a pass of a material, and binding the vertex shader of a draw. Until that
// subsystem fills them (DX9_SHADER_HOOKS) no draw can select its shader and
// nothing is drawn.
#pragma once

#include "engine/gr/device/ddi.h"

#include <cstdint>

struct Dx9Context;

constexpr uint32_t DX9_BATCH_MAX_STAGES = 7;
constexpr uint32_t DX9_NAMED_CONSTANTS = 54;   // ids below this are the named constants
constexpr uint32_t DX9_FIRST_BONE_REGISTER = 53;
// Lights one draw passes to its vertex shader, by kind: 7 directional and 7
// point lights, not 8, since the shader key keeps three bits of each count
// (count & 7) and an eighth light would read as none. A point light's term
// is weighed by 32 / range over its distance (full strength at range / 32);
// a light without a range sends attenuation 0 and is not weighed at all.
constexpr uint32_t DX9_MAX_LIGHTS_PER_KIND = 7;

// What selecting one pass of a material gives the executor.
struct Dx9PassInfo {
    // Pixel-shader constants the pass reads: (constant id, register word)
    // pairs, the register in the word's low 16 bits.
    const uint32_t* pixelConstants;
    uint32_t pixelConstantCount;
    uint32_t samplerCount;
    int32_t samplerLayers[DX9_BATCH_MAX_STAGES];   // collage layer per sampler, -1 none
    uint32_t texCoordCount;
    uint32_t texCoordWords[8];      // the model's texture projection per coordinate set
    uint32_t transformWords[DX9_BATCH_MAX_STAGES];   // bump transform per stage (0x100: has one)
    uint32_t passFlags;             // DX9_PASS_*
    uint32_t lastPass;              // this is the material's last pass
};

// Pass flags the executor reads.
constexpr uint32_t DX9_PASS_NO_COLOR = 0x4;
constexpr uint32_t DX9_PASS_ALPHA_ONLY = 0x8;
constexpr uint32_t DX9_PASS_DEPTH_LESS_EQUAL = 0x10;
constexpr uint32_t DX9_PASS_NO_DEPTH_TEST = 0x20;
constexpr uint32_t DX9_PASS_NO_DEPTH_WRITE = 0x40;
constexpr uint32_t DX9_PASS_BUMP_MATRICES = 0x400;
constexpr uint32_t DX9_PASS_TEXTURE_PROJECTIONS = 0x800;

// The vertex shader's request: which named constants it uses, as register
// words (register in the low 16 bits, count in the high 16; all ones when
// unused).
struct Dx9VertexShaderRequest {
    uint32_t shaderId;
    uint32_t renderFlags;
    uint32_t pass;
    uint32_t fvf;                   // the Direct3D vertex format of the draw
    uint32_t directionalLights;
    uint32_t pointLights;
    const void* constants;          // the draw's material-constant overrides
    uint32_t constantCount;
};

struct Dx9ShaderHooks {
    // 1 with the pass described, 0 when the material cannot draw it.
    uint32_t (*applyPass)(Dx9Context* context, uint32_t shaderId, uint32_t pass, Dx9PassInfo* out);
    // Binds the draw's vertex shader and vertex format and fills the
    // register map (DX9_NAMED_CONSTANTS words); 0 when the device takes no
    // vertex shader for the draw, which is then skipped.
    uint32_t (*bindVertexShader)(Dx9Context* context, const Dx9VertexShaderRequest& request,
                                 uint32_t* registerMap);
    // Unsets the pixel and vertex shaders after a batch.
    void (*unbindShaders)(Dx9Context* context);
};
// The shader subsystem's entries, filled in by dx9commands.cpp.
extern const Dx9ShaderHooks DX9_SHADER_HOOKS;
// For tests: other entries (null: DX9_SHADER_HOOKS again).
void Dx9BatchSetShaderHooks(const Dx9ShaderHooks* hooks);

// The handlers: draw batch (21), haze (9), haze height (10), light (29).
uint32_t Dx9CmdDrawBatch(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes);
uint32_t Dx9CmdSetHaze(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes);
uint32_t Dx9CmdSetHazeHeight(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes);
uint32_t Dx9CmdSetLight(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes);

// Constant registers through the context's shadows, which the shaders
// share: a register that already holds the values is not sent. Vertex
// registers from SHADER_MAX_VS_CONST on (the bones) are always sent.
void Dx9BatchSetVertexConstants(Dx9Context* context, uint32_t firstRegister, const float* values, uint32_t count);
void Dx9BatchSetPixelConstant(Dx9Context* context, uint32_t reg, const float* values);

// The draw-state cache back to its first values (every device reset), and
// the executor's records freed (destroy).
void Dx9BatchResetState(Dx9Context* context);
void Dx9BatchDestroy(Dx9Context* context);
// The vertex format and buffers bound are forgotten (after the buffers are
// released, and after the back end drew something of its own).
void Dx9BatchForgetBindings(Dx9Context* context);
