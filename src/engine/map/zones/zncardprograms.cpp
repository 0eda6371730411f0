// The cards' programs as listings, assembled once, and their material
// blocks.
#include "engine/map/zones/zncardprograms.h"

#include "engine/gr/gr.h"
#include "engine/gr/materials/grmatblock.h"
#include "engine/gr/materials/grmatconst.h"
#include "sys/d3d9/d3d9_shader.h"

#include <array>
#include <iterator>
#include <string>

namespace {

// One register layout for both programs, so that a program material can
// name the same constants for each. The cluster's vertices lie in its own
// model space, so the position takes the world-view-projection.
constexpr const char* s_constants[] = {
    "grConstColor",      "lightAmbient",      "lightDiffusePlusAmbient", "znAfs",         "znConst3",
    "znConst1",          "znConst2",          "grZhot",                  "grWorldViewProjT0", "grWorldViewProjT1",
    "grWorldViewProjT2", "grWorldViewProjT3", "grWorldViewT0",           "grWorldViewT1", "grWorldViewT2",
    ZONES_CARD_LIGHT_ROW_U, ZONES_CARD_LIGHT_ROW_V, "grWorldT0",             "grWorldT1",     "grWorldT2",
    "grHazeParams",      "grHazeHeight"};
constexpr uint32_t PIXEL_CONSTANTS = 3;   // the pixel program reads c0-c2

// A card bends about its foot: each point moves along the wind (x and y
// alike) by its height above the foot times the lean in "znAfs".y, at most
// "znAfs".x units, times the cosine of the wave, which runs along x one
// block (384 units) a turn, so that the waves of neighbouring clusters
// meet, and turns with the phase "znAfs".w. The cosine is the polynomial
// of "znConst2" and "znConst1" on the angle reduced into [-pi, pi).
// The light map's coordinates come from the point's map x and y (before
// the bend) through the cluster's two rows. The haze is the back end's
// own shaders': by the view depth, and with a height range (a positive
// height scale) the lower of that and the height's, at least one less the
// depth times the half scale.
//   c3 znAfs, c4 znConst3 (1 / 2 pi), c5 znConst1 (2 pi, -pi, 1, -0.5),
//   c6 znConst2, c8-c11 the position's transform, c12-c14 the world-view
//   rows, c15-c16 the light map's rows, c17-c19 the world rows, c20 the
//   haze's distances, c21 its heights.
constexpr const char* s_vertex = R"(vs_1_1
dcl_position v0
dcl_texcoord v7
dcl_texcoord1 v8
def c27, 0.0026041667, 0.70710678, 0, 1
add r0.x, v8.y, -v0.y
max r0.x, r0.x, c27.z
mul r0.x, r0.x, c3.y
min r0.x, r0.x, c3.x
mov r1.x, c3.w
mul r1.x, r1.x, c4.x
mad r1.x, v8.x, c27.x, r1.x
frc r1.y, r1.x
mad r1.x, r1.y, c5.x, c5.y
mul r1.y, r1.x, r1.x
mad r1.z, r1.y, c6.x, c6.y
mad r1.z, r1.z, r1.y, c6.z
mad r1.z, r1.z, r1.y, c6.w
mad r1.z, r1.z, r1.y, c5.w
mad r1.z, r1.z, r1.y, c5.z
mul r0.x, r0.x, r1.z
mul r0.x, r0.x, c27.y
mov r2, v0
add r2.x, v0.x, r0.x
add r2.z, v0.z, -r0.x
m4x4 oPos, r2, c8
mov oT0.xy, v7
mov r3.xw, v0
mov r3.y, -v0.z
mov r3.z, c27.z
dp4 oT1.x, r3, c15
dp4 oT1.y, r3, c16
dp4 r4.z, r2, c14
dp4 r4.y, r2, c19
mad r5.x, -r4.z, c20.z, c20.w
mad r5.y, -r4.y, c21.z, c21.w
mad r5.z, -r4.z, c21.y, c27.w
min r5.w, r5.x, r5.y
max r5.w, r5.w, r5.z
slt r6.x, c27.z, c21.z
add r5.w, r5.w, -r5.x
mad oFog.x, r5.w, r6.x, r5.x
)";

// The atlas lit as the terrain is: lerp(Cl c, Cs c, darkness) with the
// light map's alpha the darkness, Cl "lightDiffusePlusAmbient" and Cs
// "lightAmbient"; the alpha is the card's faded by the cluster's colour.
constexpr const char* s_pixel = R"(ps_1_1
tex t0
tex t1
mul r1, t0, c1
mul r0, t0, c2
lrp r0.rgb, t1.a, r1, r0
mul r0.a, t0.a, c0.a
)";

struct Assembled {
    std::vector<uint32_t> tokens;
    bool ok = false;
};

const Assembled& Program(uint32_t program) {
    static const std::array<Assembled, 2> s_programs = [] {
        std::array<Assembled, 2> a;
        const char* listings[2] = {s_pixel, s_vertex};
        for (uint32_t i = 0; i < 2; ++i) {
            std::string error;
            a[i].ok = SysD3d9Assemble(listings[i], &a[i].tokens, &error);
        }
        return a;
    }();
    return s_programs[program == ZONES_CARD_VERTEX ? 1 : 0];
}

// The file's code of the front end's operation 1: opaque where the
// texture's alpha passes the test.
constexpr uint32_t FILE_OP_ALPHA_TESTED = 1;
constexpr uint32_t ALPHA_REF_HARD = 128, ALPHA_REF_SOFT = 64;

std::vector<uint8_t> Block(bool soft, bool filtered) {
    // Two coordinate sets, two textures (the atlas, the light map), sort
    // code 1. The layer program of a device that draws no technique: the
    // atlas alone, alpha-tested. Set 1 holds the cards' feet, not the light
    // map's coordinates, which only the vertex program makes.
    std::vector<uint8_t> block = GrMaterialBlockWrite({2, 2, 0, 1}, {{FILE_OP_ALPHA_TESTED, 0, -1, 0, 0}});

    uint32_t pixelBytes = 0, vertexBytes = 0;
    const uint32_t* pixel = ZonesCardProgramTokens(ZONES_CARD_PIXEL, &pixelBytes);
    const uint32_t* vertex = ZonesCardProgramTokens(ZONES_CARD_VERTEX, &vertexBytes);
    if (!pixel || !vertex)
        return block;
    const GrShaderChunkProgram ps{
        pixel, pixelBytes, {{"grModelColor", 0}, {"lightAmbient", 1}, {"lightDiffusePlusAmbient", 2}}};
    const GrShaderChunkProgram vs{vertex,
                                  vertexBytes,
                                  {{"znAfs", 3},
                                   {"znConst3", 4},
                                   {"znConst1", 5},
                                   {"znConst2", 6},
                                   {"grWorldViewProj", 8, 4},
                                   {"grWorldView", 12, 3},
                                   {ZONES_CARD_LIGHT_ROW_U, 15},
                                   {ZONES_CARD_LIGHT_ROW_V, 16},
                                   {"grWorld", 17, 3},
                                   {"grHazeParams", 20},
                                   {"grHazeHeight", 21}}};
    GrShaderChunkPass pass;
    pass.textures = 2;
    pass.mipPoint = !filtered;
    pass.blendByAlpha = soft;
    pass.alphaTest = soft ? ALPHA_REF_SOFT : ALPHA_REF_HARD;
    pass.coordWords = {0, 0};
    const std::vector<uint8_t> shaders = GrMaterialShaderChunk(ps, vs, pass);
    block.insert(block.end(), shaders.begin(), shaders.end());
    return block;
}

void SetConstant(const char* name, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    GrDeviceSetConstant(nullptr, GrMatConstGetId(name), v);
}

}  // namespace

const uint32_t* ZonesCardProgramTokens(uint32_t program, uint32_t* bytes) {
    const Assembled& a = Program(program);
    *bytes = a.ok ? uint32_t(a.tokens.size() * 4) : 0;
    return a.ok ? a.tokens.data() : nullptr;
}

const char* const* ZonesCardProgramConstants(uint32_t program, uint32_t* count) {
    *count = program == ZONES_CARD_VERTEX ? uint32_t(std::size(s_constants)) : PIXEL_CONSTANTS;
    return s_constants;
}

const std::vector<uint8_t>& ZonesCardBlockBytes(uint32_t block) {
    static const std::vector<uint8_t> s_blocks[ZONES_CARD_BLOCKS] = {Block(false, false), Block(false, true),
                                                                     Block(true, false), Block(true, true)};
    return s_blocks[block % ZONES_CARD_BLOCKS];
}

void ZonesCardSetConstants() {
    SetConstant("znConst1", 6.2831855f, -3.1415927f, 1.0f, -0.5f);
    SetConstant("znConst2", -2.5239851e-07f, 2.4760900e-05f, -0.0013888397f, 0.041666642f);
    SetConstant("znConst3", 0.15915494f, 0.25f, 0.001f, 0.0f);
    SetConstant("znAfs", 0, 0, 0, 0);
}

void ZonesCardSetPhase(float phase) { SetConstant("znAfs", 16.0f, 0.2f, 0.0f, phase); }
