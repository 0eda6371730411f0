// The water's programs as listings, assembled once, and its material block.
#include "engine/map/water/waterprograms.h"

#include "engine/gr/materials/grmatblock.h"
#include "sys/d3d9/d3d9_shader.h"

#include <string>

namespace {

constexpr const char* s_vertexConstants[WATER_VERTEX_CONSTANTS] = {
    "grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2", "grWorldViewProjT3", "grWorldViewT0",
    "grWorldViewT1",     "grWorldViewT2",     "grZhot",            "grTexTrans0T0",     "grTexTrans0T1",
    "grTexTrans1T0",     "grTexTrans1T1",     "grTexTrans1T2",     "grTexTrans3T0",     "grTexTrans3T1",
    "grWorldT0",         "grWorldT1",         "grWorldT2",         "grCamera",          "waterFresnel",
    "waterPattern",      "waterAbsorption",   "grFogColor",        "grOne",             "waterSpecularColor"};
constexpr const char* s_pixelConstants[WATER_PIXEL_CONSTANTS] = {
    "waterAbsorption", "waterFresnel", "waterPattern", "waterSpecularColor", "grFogColor", "grOne"};

// c0-c3 the position's transform, c8-c9 the perturbation's, c10-c12 the
// reflection's projection, c13-c14 the sun spot's, c15-c17 the world
// transform, c18 the eye, c23 (1, 0.5, 0, 0).
constexpr const char* s_vertexPass0 = R"(vs_1_1
dcl_position v0
dcl_texcoord v7
m4x4 r0, v0, c0
mov oPos, r0
dp4 oT0.x, v7, c8
dp4 oT0.y, v7, c9
dp4 oT1.x, r0, c10
dp4 oT1.y, r0, c11
dp4 oT1.z, r0, c12
m4x3 r1.xyz, v0, c15
add r2.xyz, c18, -r1
dp3 r2.w, r2, r2
rsq r2.w, r2.w
mul r2.z, r2.z, r2.w
mov oT2.x, -r2.z
mov oT2.y, c23.y
dp4 oT3.x, v7, c10
dp4 oT3.y, v7, c11
)";
constexpr const char* s_vertexPass1 = R"(vs_1_1
dcl_position v0
dcl_texcoord v7
m4x4 r0, v0, c0
mov oPos, r0
dp4 oT0.x, v7, c8
dp4 oT0.y, v7, c9
dp4 oT1.x, r0, c13
dp4 oT1.y, r0, c14
mov oT1.z, r0.w
m4x3 r1.xyz, v0, c15
add r2.xyz, c18, -r1
dp3 r2.w, r2, r2
rsq r2.w, r2.w
mul r2.z, r2.z, r2.w
mov oT2.x, -r2.z
mov oT2.y, c23.y
)";
// c0 the absorption colour, c1 the fresnel factor, c2 the pattern colour,
// c3 the sun's specular colour.
constexpr const char* s_pixelPass0 = R"(ps_1_1
tex t0
texbem t1, t0
tex t2
tex t3
mul r0, t1, c0
mul r1, t3, c2
lrp r0.rgb, r1.a, r1, r0
mul r0.a, t2.a, c1.a
)";
constexpr const char* s_pixelPass1 = R"(ps_1_1
tex t0
texbem t1, t0
tex t2
mul r0, t1, c3
mul r0, r0, t2.a
)";

struct Assembled {
    std::vector<uint32_t> tokens;
    bool ok = false;
};

const Assembled& Assemble(const char* listing) {
    static Assembled s_programs[4];
    static const char* const s_listings[4] = {s_pixelPass0, s_pixelPass1, s_vertexPass0, s_vertexPass1};
    for (uint32_t i = 0; i < 4; ++i) {
        if (s_listings[i] != listing)
            continue;
        if (!s_programs[i].ok && s_programs[i].tokens.empty()) {
            std::string error;
            s_programs[i].ok = SysD3d9Assemble(listing, &s_programs[i].tokens, &error);
            if (!s_programs[i].ok)
                s_programs[i].tokens.assign(1, 0);   // tried: not again
        }
        return s_programs[i];
    }
    static const Assembled s_none;
    return s_none;
}

WaterProgram Of(const char* listing) {
    const Assembled& a = Assemble(listing);
    if (!a.ok)
        return {nullptr, 0};
    return {a.tokens.data(), uint32_t(a.tokens.size() * 4)};
}

}  // namespace

WaterProgram WaterPixelProgram(uint32_t pass) { return Of(pass ? s_pixelPass1 : s_pixelPass0); }
WaterProgram WaterVertexProgram(uint32_t pass) { return Of(pass ? s_vertexPass1 : s_vertexPass0); }
const char* const* WaterVertexConstants() { return s_vertexConstants; }
const char* const* WaterPixelConstants() { return s_pixelConstants; }

std::vector<uint8_t> WaterMaterialBlock() {
    // The header: four textures, two coordinate sets, sort code 1, every
    // texture at every quality; then the layer program the front end draws
    // where the device has no program for it: the reflection, projected
    // from the view-space position by the reflection's slot, with the
    // pattern over it in the ground's coordinates, scrolled by the
    // pattern's slot. (A layer program has no way to read the fresnel ramp
    // against the eye, nor to bump: those stay with the programs.)
    // The file's operation codes: load, blend by the layer's alpha (6);
    // its flags: 0x400 transformed, 0x800 projected.
    return GrMaterialBlockWrite({2, 4, 4, 1}, {{0, -1, 1, 0x400 | 0x800, 1}, {6, 0, 0, 0x400, 3}});
}
