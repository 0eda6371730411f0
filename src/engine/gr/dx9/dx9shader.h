// Shader objects: what a material's pass sets on the device.
//
// Every material the front end draws has a shader object in the context's
// shaderArray, by material id: the fixed-function stage shader compiled from
// its stage definitions (dx9shaderstage.h) or the binary shader of its DX9S
// chunk (dx9shaderbinary.h). Vertex shaders come from the shader cache
// (dx9shadercache.h), which generates them (dx9shadergen.h) or wraps a
// binary one.
//
// State reaches the device only through the shadows of the context: a
// state program is the packed list of the non-default states a pass wants;
// applying it puts back to its default whatever the previous program
// changed and this one does not set, and sends only values that differ.
//
//   render-state program:   mask of states 0-31, mask of 32-63, then one
//                           value per set bit, lowest first (2 + bits words)
//   sampler or stage program: mask of states 0-31, then the values (1 + bits)
//
// Programs of downloaded shaders are checked with Dx9ShaderCheck*Program
// when the chunk is read; the appliers trust what reaches them.
#pragma once

#include "engine/gr/dx9/dx9context.h"

#include <cstdint>

// A state the shaders do not manage: no program may set it.
constexpr uint32_t SHADER_NODEF = 0xFFFFFFFF;
constexpr uint32_t SHADER_MAX_PASSES = 8;
constexpr uint32_t SHADER_NO_REGISTER = 0xFFFFFFFF;

// The named constants: ids 0 to 53; a material constant registered with the
// front end is SHADER_CONST_COUNT plus its front-end id.
constexpr uint32_t SHADER_CONST_PROJECTION = 0;
constexpr uint32_t SHADER_CONST_VIEW = 1;
constexpr uint32_t SHADER_CONST_VIEW_PROJ = 2;
constexpr uint32_t SHADER_CONST_WORLD = 3;
constexpr uint32_t SHADER_CONST_WORLD_VIEW = 4;
constexpr uint32_t SHADER_CONST_WORLD_VIEW_PROJ = 5;
constexpr uint32_t SHADER_CONST_LIGHT_AMBIENT = 6;
constexpr uint32_t SHADER_CONST_LIGHT_DIR_DIFFUSE0 = 7;    // to 14
constexpr uint32_t SHADER_CONST_LIGHT_DIR_DIR0 = 15;       // to 22
constexpr uint32_t SHADER_CONST_LIGHT_PT_DIFFUSE0 = 23;    // to 30; w: range
constexpr uint32_t SHADER_CONST_LIGHT_PT_POS0 = 31;        // to 38; w: attenuation
constexpr uint32_t SHADER_CONST_TEX_TRANS0 = 39;           // to 46, 3 registers each
constexpr uint32_t SHADER_CONST_CAMERA_POSITION = 47;
constexpr uint32_t SHADER_CONST_MODEL_COLOR = 48;
constexpr uint32_t SHADER_CONST_TIME = 49;
constexpr uint32_t SHADER_CONST_HAZE_COLOR = 50;
constexpr uint32_t SHADER_CONST_HAZE_HEIGHT = 51;
constexpr uint32_t SHADER_CONST_HAZE_PARAMS = 52;
constexpr uint32_t SHADER_CONST_BONES = 53;
constexpr uint32_t SHADER_CONST_COUNT = 54;

// A constant's register word: register in the low 16 bits, count in the
// high 16.
constexpr uint32_t ShaderRegisterWord(uint32_t reg, uint32_t count) { return reg | count << 16; }

// One (constant id, register word) pair of a shader's constants map.
struct Dx9ShaderConstPair {
    uint32_t id;
    uint32_t reg;
};
// A constants map: pairs sorted by id.
struct Dx9ShaderConstMap {
    const Dx9ShaderConstPair* pairs;
    uint32_t count;
};

// A draw item's material constant: the front-end id and its value.
struct Dx9ShaderDrawConst {
    uint32_t id;
    float value[4];
};

// What ApplyPass hands the draw code.
struct Dx9ShaderPassOut {
    Dx9ShaderConstMap pixelConstants;   // empty for the fixed-function shader
    uint32_t samplerCount;
    const int32_t* textureLayers;        // per sampler, -1: no texture
    uint32_t texCoordCount;
    const uint32_t* texCoords;           // per coordinate (dx9shadergen.h)
    const uint32_t* transforms;          // per coordinate: -1, or an index with 0x100
    uint32_t passFlags;                  // SHADER_PASS_*
};
constexpr uint32_t SHADER_PASS_NO_COLOR_WRITES = 0x4;
constexpr uint32_t SHADER_PASS_ALPHA_WRITES_ONLY = 0x8;
constexpr uint32_t SHADER_PASS_LATER = 0x10;

// What the vertex side of a pass needs.
struct Dx9ShaderVertexParams {
    uint32_t binaryId;                   // a cache id, or SHADER_NO_REGISTER for a generated shader
    uint32_t flags;                      // key bits 8 and up, shifted down by 8
    uint32_t texCoordCount;
    const uint32_t* texCoords;
};

class Dx9Shader {
public:
    Dx9Shader(Dx9Context* context, uint32_t shaderId);
    virtual ~Dx9Shader();
    Dx9Shader(const Dx9Shader&) = delete;
    Dx9Shader& operator=(const Dx9Shader&) = delete;

    // 1 with the pass's states sent, 0 when the pass cannot be drawn.
    virtual uint32_t ApplyPass(uint32_t pass, Dx9ShaderPassOut* out) = 0;
    virtual uint32_t GetPassCount() const = 0;
    virtual void GetVertexParams(uint32_t pass, Dx9ShaderVertexParams* out) const = 0;
    virtual bool IsValid() const = 0;

    Dx9Context* Context() const { return m_context; }
    uint32_t ShaderId() const { return m_shaderId; }

protected:
    Dx9Context* m_context;
    uint32_t m_shaderId;
};

// The material's shader, made on first use: the binary shader when the
// material carries one that can draw, else the fixed-function shader.
Dx9Shader* Dx9ShaderGet(Dx9Context* context, uint32_t shaderId);
// The release of id type 7.
void Dx9ShaderDestroy(Dx9Context* context, uint32_t shaderId);
// Command 32: DDI_RESULT_OK when the shader can draw, else
// DDI_RESULT_UNSUPPORTED.
uint32_t Dx9ShaderValidate(Dx9Context* context, uint32_t shaderId);
// Sends pass `pass` of the material: 0 when it has no passes, else the
// shader's answer; *lastPass says whether it was the last.
uint32_t Dx9ShaderApplyPass(Dx9Context* context, uint32_t shaderId, uint32_t pass, Dx9ShaderPassOut* out,
                            uint32_t* lastPass);
// Binds the vertex shader of the pass and its declaration, sends the draw's
// material constants and fills registerMap (SHADER_CONST_COUNT words: the
// register word of each named constant, or SHADER_NO_REGISTER). 1 when
// bound; 0 when the device takes no vertex shader for the draw (logged),
// which the draw then skips.
uint32_t Dx9ShaderBindVertexShader(Dx9Context* context, uint32_t shaderId, uint32_t drawFlags, uint32_t pass,
                               uint32_t fvf, uint32_t dirLights, uint32_t pointLights,
                               const Dx9ShaderDrawConst* drawConsts, uint32_t drawConstCount, uint32_t* registerMap);

// The vertex-shader key: light counts, haze mode, and the pass's
// vertex-shader flags from bit 8 on.
constexpr uint32_t SHADER_KEY_DIR_LIGHTS = 0x7;
constexpr uint32_t SHADER_KEY_POINT_LIGHTS = 0x38;
constexpr uint32_t SHADER_KEY_HAZE = 0xC0;
constexpr uint32_t SHADER_HAZE_DISTANCE = 0;
constexpr uint32_t SHADER_HAZE_HEIGHT = 1;
constexpr uint32_t SHADER_HAZE_NONE = 2;
constexpr uint32_t SHADER_VS_DIFFUSE = 0x100;
constexpr uint32_t SHADER_VS_DUAL = 0x200;
constexpr uint32_t SHADER_VS_FACING = 0x400;
constexpr uint32_t SHADER_VS_WRAPPED = 0x800;
constexpr uint32_t SHADER_VS_HALVED = 0x1000;
constexpr uint32_t SHADER_MAX_LIGHTS = 7;

// Draw flags the binding reads.
constexpr uint32_t SHADER_DRAW_HAZE_OFF = 0x100;
constexpr uint32_t SHADER_DRAW_WRAPPED_LIGHTING = 0x800;

void Dx9ShaderApplyRsProgram(Dx9Context* context, uint32_t count, const uint32_t* program);
void Dx9ShaderApplySamplerProgram(Dx9Context* context, uint32_t sampler, uint32_t count, const uint32_t* program);
void Dx9ShaderApplyTssProgram(Dx9Context* context, uint32_t stage, uint32_t count, const uint32_t* program);
void Dx9ShaderSetRenderState(Dx9Context* context, uint32_t state, uint32_t value);

uint32_t Dx9ShaderGetRsDefault(uint32_t state);
uint32_t Dx9ShaderGetSamplerDefault(uint32_t state);
// The texture-coordinate index of a stage defaults to the stage's number.
uint32_t Dx9ShaderGetTssDefault(uint32_t stage, uint32_t state);

// Checks of programs that come with content: true when the program is as
// long as its masks say and sets only managed states, so that applying it
// can neither read past it nor meet an unmanaged state later.
bool Dx9ShaderCheckRsProgram(uint32_t count, const uint32_t* program);
bool Dx9ShaderCheckSamplerProgram(uint32_t count, const uint32_t* program);
bool Dx9ShaderCheckTssProgram(uint32_t stage, uint32_t count, const uint32_t* program);

// The id of a named constant, SHADER_CONST_COUNT for any other name.
uint32_t Dx9ShaderConstLookup(const char* name);
// The name of a named-constant id (null beyond 53).
const char* Dx9ShaderConstName(uint32_t id);

// After the device is made or reset: every managed state to its default,
// the constant shadows sent again, the cache made if there is none.
void Dx9ShaderReset(Dx9Context* context);
// Before the back end draws its overlays with pre-transformed vertices.
void Dx9ShaderRestoreFixed(Dx9Context* context);
// Destroys every shader object, then the cache.
void Dx9ShaderShutdown(Dx9Context* context);

// Sends the fog colour when it differs from the shadow's; passes choose it
// while haze is on, and no program manages it.
void Dx9ShaderSetFogColor(Dx9Context* context, uint32_t color);
// Sets a pixel shader on the device when it is not the current one.
void Dx9ShaderSetPixelShader(Dx9Context* context, SysD3d9PixelShader* shader);

// Command 32: whether the material's shader can draw (DDI_RESULT_OK or
// DDI_RESULT_UNSUPPORTED); DDI_RESULT_NO_DEVICE without a device and
// DDI_RESULT_LOST while it is lost.
uint32_t Dx9CmdValidateMaterial(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes);
