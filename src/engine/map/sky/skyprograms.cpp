// The sky's programs as listings, assembled once, its material blocks and
// the layered form of its materials.
#include "engine/map/sky/skyprograms.h"

#include "engine/gr/materials/grmatblock.h"
#include "engine/gr/materials/grmaterial.h"
#include "sys/d3d9/d3d9_shader.h"

#include <string>

namespace {

constexpr const char* s_pixelConstants[SKY_PIXEL_CONSTANTS] = {"skyBlendWeights0", "skyBlendWeights1", "grFogColor"};
constexpr const char* s_vertexConstants[SKY_VERTEX_CONSTANTS] = {
    "grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2", "grWorldViewProjT3",
    "skyCloudScroll1",   "skyCloudScroll2",   "skyHazeScale"};

// The vertex's grey rises from the horizon to the top of the dome; less
// the haze offset, squared and scaled by the haze distance's inverse
// square, it is how much of the sky shows through the haze (oD0.a).
// c0-c3 the position's transform, c4 and c5 the scrolls, c6 the haze.
constexpr const char* s_vertexDome = R"(vs_1_1
dcl_position v0
dcl_color v5
dcl_texcoord v7
m4x4 oPos, v0, c0
mov oT0, v7
add oT1.x, v7.x, c4.x
mov oT1.y, v7.y
mov oT2, v7
add oT3.x, v7.x, c4.x
mov oT3.y, v7.y
add r0.x, v5.x, c6.y
mul r0.x, r0.x, r0.x
mul r0.x, r0.x, c6.x
mov oD0.xyz, v5
min oD0.w, r0.x, v5.w
)";
constexpr const char* s_vertexHigh = R"(vs_1_1
dcl_position v0
dcl_color v5
dcl_texcoord v7
m4x4 oPos, v0, c0
add oT0.x, v7.x, c5.x
mov oT0.y, v7.y
add oT1.x, v7.x, c5.x
mov oT1.y, v7.y
add r0.x, v5.x, c6.y
mul r0.x, r0.x, r0.x
mul r0.x, r0.x, c6.x
mov oD0.xyz, v5
min oD0.w, r0.x, v5.w
)";
// c0 and c1 the layers' weights in alpha, c2 the haze colour.
constexpr const char* s_pixelDome1 = R"(ps_1_1
tex t0
tex t1
lrp r0, t1.a, t1, t0
lrp r0.rgb, v0.a, r0, c2
)";
constexpr const char* s_pixelDome2 = R"(ps_1_1
tex t0
tex t1
tex t2
tex t3
lrp r0, t1.a, t1, t0
lrp r1, t3.a, t3, t2
mul r0, r0, c0.a
mad r0, r1, c1.a, r0
lrp r0.rgb, v0.a, r0, c2
)";
constexpr const char* s_pixelHigh1 = R"(ps_1_1
tex t0
mov r0.rgb, t0
mul r0.a, t0.a, v0.a
)";
constexpr const char* s_pixelHigh2 = R"(ps_1_1
tex t0
tex t1
mul r0, t0, c0.a
mad r0, t1, c1.a, r0
mul r0.a, r0.a, v0.a
)";

constexpr const char* const s_listings[6] = {s_pixelDome1, s_pixelDome2, s_pixelHigh1,
                                             s_pixelHigh2, s_vertexHigh, s_vertexDome};

struct Assembled {
    std::vector<uint32_t> tokens;
    bool tried = false, ok = false;
};

SkyProgram Of(uint32_t which) {
    static Assembled s_programs[6];
    Assembled& a = s_programs[which];
    if (!a.tried) {
        a.tried = true;
        std::string error;
        a.ok = SysD3d9Assemble(s_listings[which], &a.tokens, &error);
    }
    if (!a.ok)
        return {nullptr, 0};
    return {a.tokens.data(), uint32_t(a.tokens.size() * 4)};
}

// The file's code of a front-end texture operation.
uint32_t FileOp(uint32_t op) {
    for (uint32_t code = 0; code < 16; ++code)
        if (GrMaterialFileTexOp(code) == op)
            return code;
    return 0;
}

}  // namespace

SkyProgram SkyPixelProgram(uint32_t which) { return which < 4 ? Of(which) : SkyProgram{nullptr, 0}; }
SkyProgram SkyVertexProgram(uint32_t which) { return which < 2 ? Of(4 + which) : SkyProgram{nullptr, 0}; }
const char* const* SkyPixelConstants() { return s_pixelConstants; }
const char* const* SkyVertexConstants() { return s_vertexConstants; }

SkyLayering SkyDomeLayering(uint32_t count, bool twoSkies) {
    // Texture operations: load, and blend by the layer texture's alpha.
    constexpr uint32_t LOAD = 0, BLEND = 7;
    SkyLayering l{};
    l.count = count;
    for (uint32_t i = 0; i < 4; ++i) {
        l.ops[i] = i ? BLEND : LOAD;
        l.transforms[i] = -1;
    }
    // The second texture of a sky holds its painted clouds, which scroll.
    const auto scroll = [&](uint32_t i) {
        l.flags[i] = GR_TEXFLAG_TRANSFORM;
        l.transforms[i] = 0;
    };
    if (count == 2 && !twoSkies)
        scroll(1);
    if (count == 4) {
        scroll(1);
        scroll(3);
    }
    return l;
}

SkyLayering SkyHighLayering(uint32_t count) {
    SkyLayering l{};
    l.count = count;
    for (uint32_t i = 0; i < 4; ++i) {
        l.ops[i] = 7;
        l.flags[i] = GR_TEXFLAG_TRANSFORM;
        l.transforms[i] = 1;
    }
    l.ops[0] = 0;
    return l;
}

std::vector<uint8_t> SkyMaterialBlock(uint32_t layers, uint32_t textures, bool high) {
    const SkyLayering l = high ? SkyHighLayering(textures) : SkyDomeLayering(textures, layers == 2 && textures == 2);
    // One coordinate set, two transform slots, sort code 1 (the dome) or
    // the code of sort group 7 (the high clouds, which must lie over the
    // dome whatever order the two come in); 0x400 is the file's flag of a
    // transformed layer.
    std::vector<GrMaterialBlockLayer> rows;
    for (uint32_t i = 0; i < l.count; ++i)
        rows.push_back({FileOp(l.ops[i]), 0, l.transforms[i], (l.flags[i] & GR_TEXFLAG_TRANSFORM) ? 0x400u : 0u,
                        int32_t(i)});
    std::vector<uint8_t> block = GrMaterialBlockWrite({1, uint8_t(l.count), 2, uint8_t(high ? 4 : 1)}, rows);

    // The technique for the back end: the dome's or the high clouds' own
    // programs, fading into the haze (the fireworks' night is a black haze
    // over the whole dome) and blending the layers by their weights, which
    // the layer program cannot do. The high clouds lie over the dome by
    // their alpha.
    const SkyProgram p = Of(high ? (layers == 2 ? 3 : 2) : (layers == 2 ? 1 : 0)), v = Of(high ? 4 : 5);
    if (p.tokens && v.tokens && l.count == (high ? layers : 2 * layers)) {
        GrShaderChunkProgram pixel{static_cast<const uint32_t*>(p.tokens), p.bytes,
                                   {{"skyBlendWeights0", 0}, {"skyBlendWeights1", 1}}};
        if (!high)
            pixel.constants.push_back({"grHazeColor", 2});
        GrShaderChunkProgram vertex{static_cast<const uint32_t*>(v.tokens), v.bytes,
                                    {{"grWorldViewProj", 0, 4},
                                     {high ? "skyCloudScroll2" : "skyCloudScroll1", high ? 5u : 4u},
                                     {"skyHazeScale", 6}}};
        GrShaderChunkPass pass;
        pass.textures = l.count;
        pass.wrap = true;
        pass.blendByAlpha = high;
        pass.coordWords.assign(l.count, 0);
        const std::vector<uint8_t> shaders = GrMaterialShaderChunk(pixel, vertex, pass);
        block.insert(block.end(), shaders.begin(), shaders.end());
    }
    return block;
}
