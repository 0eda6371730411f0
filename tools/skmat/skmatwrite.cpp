#include "skmatwrite.h"

#include "engine/gr/dx9/dx9shader.h"
#include "engine/gr/dx9/dx9shader_testing.h"
#include "engine/gr/materials/grmatblock_fixture.h"
#include "sys/d3d9/d3d9.h"

#include <cstdio>

namespace {

// The icon's quad: the icon's own coordinates (set 0) and the frame cell's
// in the atlas (set 1).
constexpr const char* VS_ICON = "vs_1_1\n"
                                "dcl_position v0\n"
                                "dcl_texcoord0 v1\n"
                                "dcl_texcoord1 v2\n"
                                "m4x4 oPos, v0, c0\n"
                                "mov oT0.xy, v1\n"
                                "mov oT1.xy, v2\n";

// The icon premultiplied by its own alpha, the frame laid over it by the
// frame's alpha; the opacity is the model colour's (c0).
constexpr const char* PS_ICON = "ps_1_1\n"
                                "tex t0\n"
                                "tex t1\n"
                                "mul r1.rgb, t0, t0.a\n"
                                "lrp r0.rgb, t1.a, t1, r1\n"
                                "mov r0.a, c0\n";

// The same with the icon keeping a quarter of its colour over its
// luminance.
constexpr const char* PS_ICON_DESATURATED = "ps_1_1\n"
                                            "def c1, 0.2125, 0.7154, 0.0721, 0\n"
                                            "def c2, 0.25, 0.25, 0.25, 0.25\n"
                                            "tex t0\n"
                                            "tex t1\n"
                                            "mul r1.rgb, t0, t0.a\n"
                                            "dp3 r0.rgb, r1, c1\n"
                                            "lrp r1.rgb, c2, r1, r0\n"
                                            "lrp r0.rgb, t1.a, t1, r1\n"
                                            "mov r0.a, c0\n";

constexpr uint32_t ADDRESS_CLAMP = 3;
// File texture-operation codes of the layer program: load, and blend by
// the texture's alpha (operations 0 and 7); modulate (13) for the grey.
constexpr uint32_t FILE_OP_LOAD = 0;
constexpr uint32_t FILE_OP_BLEND_TEXTURE_ALPHA = 6;
constexpr uint32_t FILE_OP_MODULATE = 12;

void AppendArray(std::string* out, const char* name, const std::vector<uint8_t>& bytes) {
    *out += "constexpr uint8_t ";
    *out += name;
    *out += "[] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0)
            *out += "\n    ";
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X,", bytes[i]);
        *out += hex;
        *out += i % 16 == 15 || i + 1 == bytes.size() ? "" : " ";
    }
    *out += "\n};\n";
}

}  // namespace

std::vector<uint8_t> SkMatWriteIconBlock(bool desaturated) {
    const std::vector<uint32_t> vs = Dx9TestAssemble(VS_ICON);
    const std::vector<uint32_t> ps = Dx9TestAssemble(desaturated ? PS_ICON_DESATURATED : PS_ICON);
    if (vs.empty() || ps.empty())
        return {};
    Dx9TestChunk chunk;
    const uint32_t samplerMask = 1u << SYS_D3DSAMP_ADDRESSU | 1u << SYS_D3DSAMP_ADDRESSV |
                                 1u << SYS_D3DSAMP_MAGFILTER | 1u << SYS_D3DSAMP_MINFILTER;
    Dx9TestPass pass;
    for (uint32_t layer = 0; layer < 2; ++layer) {
        chunk.samplers.push_back(
            {layer, {samplerMask, ADDRESS_CLAMP, ADDRESS_CLAMP, SYS_D3DTEXF_LINEAR, SYS_D3DTEXF_LINEAR}});
        pass.samplers.push_back(layer);
    }
    chunk.shaders.push_back(Dx9TestShaderRecord(ps, {{"grModelColor", ShaderRegisterWord(0, 1)}}));
    chunk.shaders.push_back(Dx9TestShaderRecord(vs, {{"grWorldViewProj", ShaderRegisterWord(0, 4)}}));
    pass.pixelShader = 0;
    pass.vertexShader = 1;
    // Drawn over what is below by the model colour's alpha.
    pass.renderStates = {1u << SYS_D3DRS_SRCBLEND | 1u << SYS_D3DRS_DESTBLEND | 1u << SYS_D3DRS_ALPHABLENDENABLE, 0,
                         SYS_D3DBLEND_SRCALPHA, SYS_D3DBLEND_INVSRCALPHA, 1};
    chunk.techniques.push_back({"high", 0x0101, 0x0101, {pass}});

    GrMmatHeader header;
    header.textureCount = uint8_t(desaturated ? 3 : 2);
    header.texArrayRange = 2;
    GrMmatBytes block = GrMmatBlock();
    GrMmatChunk(&block, "GRMT", GrMmatHeaderData(header));
    // Where no pixel program runs: the frame over the icon, and for the
    // desaturated icon a grey over both.
    if (desaturated)
        GrMmatChunk(&block, "GRSN",
                    GrMmatLayers(3, {FILE_OP_LOAD, FILE_OP_BLEND_TEXTURE_ALPHA, FILE_OP_MODULATE}, {}, {0, 1, 0}));
    else
        GrMmatChunk(&block, "GRSN", GrMmatLayers(2, {FILE_OP_LOAD, FILE_OP_BLEND_TEXTURE_ALPHA}, {}, {0, 1}));
    const std::vector<uint8_t> dx9s = Dx9TestChunkBytes(chunk);
    block.insert(block.end(), dx9s.begin(), dx9s.end());
    return block;
}

std::string SkMatSource() {
    std::string out =
        "// The skill icons' material blocks: the icon over its frame cell, plain\n"
        "// and desaturated (a vertex and a pixel program of shader model 1.1, and\n"
        "// a layer program where no pixel program runs).\n"
        "// Generated by tools/skmat, which holds the listings; its test keeps the\n"
        "// two equal. Made again by running\n"
        "//   build/debug/bin/skmat src/ui/game/skills/gmskmatblocks.cpp\n"
        "#include \"ui/game/skills/gmskmatblocks.h\"\n\n"
        "namespace {\n\n";
    AppendArray(&out, "s_icon", SkMatWriteIconBlock(false));
    out += "\n";
    AppendArray(&out, "s_iconDesaturated", SkMatWriteIconBlock(true));
    out += "\n}  // namespace\n\n"
           "const GmSkMatBlock g_gmSkIconBlock = {sizeof s_icon, s_icon};\n"
           "const GmSkMatBlock g_gmSkIconDesaturatedBlock = {sizeof s_iconDesaturated, s_iconDesaturated};\n";
    return out;
}
