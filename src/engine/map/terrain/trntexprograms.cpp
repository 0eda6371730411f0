// The terrain's shader programs and its fixed material blocks for devices
// without programs. The programs are shader model 1.1 code assembled from
// the listings beside them (a test checks that the tokens are still what
// they assemble to).
#include "engine/map/terrain/trntexmaterial.h"

#include "core/error/error.h"
#include "engine/gr/materials/grmatblock.h"
#include "sys/d3d9/d3d9_shader.h"

#include <initializer_list>
#include <string>

namespace {

// Near plain: c = lerp(lerp(t0, t1, t1.a), t2, t2.a) of the three atlas
// layers, then lerp(Cl c, Cs c, t3.a) with the light map's darkness; Cl is
// c0 ("lightDiffusePlusAmbient"), Cs c1 ("lightAmbient").
//   ps_1_1
//   tex t0
//   tex t1
//   tex t2
//   tex t3
//   lrp r0, t1.a, t1, t0
//   lrp r0, t2.a, t2, r0
//   mul r1, r0, c1
//   mul r0, r0, c0
//   lrp r0, t3.a, r1, r0
constexpr uint32_t s_nearPlain[] = {
    0xFFFF0101, 0x00000042, 0xB00F0000, 0x00000042, 0xB00F0001, 0x00000042, 0xB00F0002, 0x00000042,
    0xB00F0003, 0x00000012, 0x800F0000, 0xB0FF0001, 0xB0E40001, 0xB0E40000, 0x00000012, 0x800F0000,
    0xB0FF0002, 0xB0E40002, 0x80E40000, 0x00000005, 0x800F0001, 0x80E40000, 0xA0E40001, 0x00000005,
    0x800F0000, 0x80E40000, 0xA0E40000, 0x00000012, 0x800F0000, 0xB0FF0003, 0x80E40001, 0x80E40000,
    0x0000FFFF};

// Far plain: lerp(Cl t0, Cs t0, t1.a) over the colour image and the light
// map.
//   ps_1_1
//   tex t0
//   tex t1
//   mul r1, t0, c1
//   mul r0, t0, c0
//   lrp r0, t1.a, r1, r0
constexpr uint32_t s_farPlain[] = {0xFFFF0101, 0x00000042, 0xB00F0000, 0x00000042, 0xB00F0001, 0x00000005,
                                   0x800F0001, 0xB0E40000, 0xA0E40001, 0x00000005, 0x800F0000, 0xB0E40000,
                                   0xA0E40000, 0x00000012, 0x800F0000, 0xB0FF0001, 0x80E40001, 0x80E40000,
                                   0x0000FFFF};

// The shine passes are assembled from their listings when first asked for.
//
// The shine pass with the shine texture: the shine texture is a normal map
// (biased and doubled; the flat default is the up normal), turned into the
// world by the tangent frame rows of coordinate sets 1-3; the cube map
// (stage 3) is sampled in the eye direction reflected about that normal,
// times the fade colour.
constexpr const char* s_shineTexturedText =
    "ps_1_1\n"
    "tex t0\n"
    "texm3x3pad t1, t0_bx2\n"
    "texm3x3pad t2, t0_bx2\n"
    "texm3x3vspec t3, t0_bx2\n"
    "mul r0, t3, v0\n";

// The simple shine pass: the cube map times the fade colour.
constexpr const char* s_shineSimpleText =
    "ps_1_1\n"
    "tex t0\n"
    "mul r0, t0, v0\n";

// The shine vertex programs: the position by c0-c3, the world position P
// by c4-c6; the fade u = clamp((P.z c7.x + c8.x) c8.y, c9.x, c9.z), fade =
// c9.z - (3 - 2u) u^2, times "trnShinyStrength" into the first colour; the
// normalised eye vector E = ("grCamera" - P) and world normal N.
constexpr const char* s_shineVertexHead =
    "vs_1_1\n"
    "dcl_position v0\n"
    "dcl_normal v3\n"
    "m4x4 oPos, v0, c0\n"
    "m4x3 r0.xyz, v0, c4\n"
    "mad r1.x, r0.z, c7.x, c8.x\n"
    "mul r1.x, r1.x, c8.y\n"
    "max r1.x, r1.x, c9.x\n"
    "min r1.x, r1.x, c9.z\n"
    "mad r2.x, r1.x, c8.z, c8.w\n"
    "mul r1.y, r1.x, r1.x\n"
    "mul r2.x, r2.x, r1.y\n"
    "add r2.x, c9.z, -r2.x\n"
    "mul oD0, r2.x, c10\n"
    "add r3.xyz, c11, -r0\n"
    "dp3 r3.w, r3, r3\n"
    "rsq r3.w, r3.w\n"
    "mul r3.xyz, r3, r3.w\n"
    "m3x3 r4.xyz, v3, c4\n"
    "dp3 r4.w, r4, r4\n"
    "rsq r4.w, r4.w\n"
    "mul r4.xyz, r4, r4.w\n";

// Textured: the shine texture's coordinates P.xy times "trnShinyScale";
// the tangent frame from N and the axis "trnConst0" (B = N x X, T = B x N;
// the ground is never vertical, so N is never along X), T and B scaled by
// "trnNScale" (how far the normal map bends N); row i of the frame
// (T_i, B_i, N_i) with E_i in w into coordinate set 1 + i.
constexpr const char* s_shineVertexTexturedTail =
    "mul r5.xyz, r4.yzxw, c13.zxyw\n"
    "mad r5.xyz, -r4.zxyw, c13.yzxw, r5\n"
    "dp3 r5.w, r5, r5\n"
    "rsq r5.w, r5.w\n"
    "mul r5.xyz, r5, r5.w\n"
    "mul r6.xyz, r5.yzxw, r4.zxyw\n"
    "mad r6.xyz, -r5.zxyw, r4.yzxw, r6\n"
    "mul r5.xyz, r5, c14.x\n"
    "mul r6.xyz, r6, c14.x\n"
    "mov oT1.x, r6.x\n"
    "mov oT1.y, r5.x\n"
    "mov oT1.z, r4.x\n"
    "mov oT1.w, r3.x\n"
    "mov oT2.x, r6.y\n"
    "mov oT2.y, r5.y\n"
    "mov oT2.z, r4.y\n"
    "mov oT2.w, r3.y\n"
    "mov oT3.x, r6.z\n"
    "mov oT3.y, r5.z\n"
    "mov oT3.z, r4.z\n"
    "mov oT3.w, r3.z\n"
    "mul oT0.xy, r0, c12\n"
    "mov oT0.zw, c13.yyyx\n";

// Simple: the eye direction reflected about N into the cube coordinates.
constexpr const char* s_shineVertexSimpleTail =
    "dp3 r5.x, r4, r3\n"
    "add r5.x, r5.x, r5.x\n"
    "mad oT0.xyz, r4, r5.x, -r3\n";

struct Assembled {
    std::vector<uint32_t> tokens;
    bool ok = false;
};

Assembled Assemble(const std::string& text) {
    Assembled a;
    std::string error;
    a.ok = SysD3d9Assemble(text.c_str(), &a.tokens, &error);
    ASSERT_MSG(a.ok, "the terrain's shine programs assemble");
    return a;
}

const Assembled& ShineProgram(uint32_t program) {
    static const Assembled s_programs[4] = {
        Assemble(s_shineTexturedText),
        Assemble(s_shineSimpleText),
        Assemble(std::string(s_shineVertexHead) + s_shineVertexTexturedTail),
        Assemble(std::string(s_shineVertexHead) + s_shineVertexSimpleTail),
    };
    return s_programs[program - TRN_PROGRAM_SHINE_TEXTURED];
}

constexpr const char* s_pixelConstants[] = {"lightDiffusePlusAmbient", "lightAmbient"};
constexpr const char* s_vertexConstants[] = {
    "grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2", "grWorldViewProjT3", "grWorldT0",
    "grWorldT1",         "grWorldT2",         "trnShinyHeight",    "trnShinyStep",      "grZhot",
    "trnShinyStrength",  "grCamera",          "trnShinyScale",     "trnConst0",         "trnNScale"};

// Clamped u and v in the material file's coding of layer flags.
constexpr uint32_t FILE_FLAGS_CLAMP = 0xC0;

struct BlockLayer {
    uint32_t op;        // the material file's operation code
    int32_t texArray;   // the coordinate set
    int32_t texture;    // the material's texture the layer samples
};

// A material block: the header (texture count, sort code 1, every texture
// at every quality) and a layer program.
std::vector<uint8_t> Block(uint32_t textureCount, uint32_t coordSets, std::initializer_list<BlockLayer> layers) {
    // Every layer clamps its coordinates, as the layer flag word of the
    // layered materials does: a chunk's images end at its border, and
    // wrapping there drew the far side's texels along every chunk seam.
    std::vector<GrMaterialBlockLayer> rows;
    for (const BlockLayer& l : layers)
        rows.push_back({l.op, l.texArray, -1, FILE_FLAGS_CLAMP, l.texture});
    return GrMaterialBlockWrite({uint8_t(coordSets), uint8_t(textureCount), 0, 1}, rows);
}

// The shader chunk of a plain block: one technique for every shader level
// of one pass, the plain pixel program over the block's textures (texture
// k in stage k, coordinate set coordSets[k]) with the light constants, and
// a generated vertex shader; clamped, filtered linearly between texels, the
// nearest level. A device or a level without it draws the block's layer
// program instead.
std::vector<uint8_t> Technique(const uint32_t* tokens, uint32_t tokenBytes, std::initializer_list<uint32_t> coordSets) {
    const GrShaderChunkProgram pixel{tokens, tokenBytes, {{s_pixelConstants[0], 0}, {s_pixelConstants[1], 1}}};
    GrShaderChunkPass pass;
    pass.textures = uint32_t(coordSets.size());
    pass.mipPoint = true;
    pass.coordWords.assign(coordSets.begin(), coordSets.end());
    return GrMaterialShaderChunk(pixel, GrShaderChunkProgram{}, pass);
}

// The shader chunk of a shine block: the plain pass as above over the
// ground's textures, then the shine pass added over it: its own vertex
// program (the fade, the reflection and, textured, the tangent frame) and
// the shine pixel program over the cube map (stage 3 when textured, behind
// the shine texture's normal at stage 0; else stage 0).
std::vector<uint8_t> ShineTechnique(const uint32_t* plainTokens, uint32_t plainBytes,
                                    std::initializer_list<uint32_t> plainCoords, uint32_t textures, uint32_t cube,
                                    bool textured) {
    GrShaderChunkPassDef plain;
    plain.pixel = {plainTokens, plainBytes, {{s_pixelConstants[0], 0}, {s_pixelConstants[1], 1}}};
    for (uint32_t i = 0; i < plainCoords.size(); ++i)
        plain.textures.push_back(i);
    plain.coordWords.assign(plainCoords.begin(), plainCoords.end());
    GrShaderChunkPassDef shine;
    uint32_t bytes = 0;
    const uint32_t* pixel = TrnTexProgramTokens(textured ? TRN_PROGRAM_SHINE_TEXTURED : TRN_PROGRAM_SHINE_SIMPLE, &bytes);
    shine.pixel = {pixel, bytes, {}};
    const uint32_t* vertex =
        TrnTexProgramTokens(textured ? TRN_PROGRAM_SHINE_VERTEX_TEXTURED : TRN_PROGRAM_SHINE_VERTEX_SIMPLE, &bytes);
    // The back end's own matrices and camera stand for the program's
    // transposed rows; the rest are the terrain's device-wide constants.
    shine.vertex = {vertex,
                    bytes,
                    {{"grWorldViewProj", 0, 4},
                     {"grWorld", 4, 3},
                     {"trnShinyHeight", 7},
                     {"trnShinyStep", 8},
                     {"grZhot", 9},
                     {"trnShinyStrength", 10},
                     {"grCameraPosition", 11},
                     {"trnShinyScale", 12},
                     {"trnConst0", 13},
                     {"trnNScale", 14}}};
    const uint32_t shineTexture = textures - 1;
    shine.textures = textured ? std::vector<uint32_t>{shineTexture, shineTexture, shineTexture, cube}
                              : std::vector<uint32_t>{cube};
    shine.coordWords = textured ? std::vector<uint32_t>{0, 1, 2, 3} : std::vector<uint32_t>{0};
    shine.blend = GR_SHADER_CHUNK_BLEND_ADD;
    return GrMaterialShaderChunkPasses(textures, false, true, {plain, shine});
}

// Layer operations in the material file's coding, which is not the front
// end's: load, add (its operation 3), blend by the layer's alpha (its 7),
// the layer plus what lies below times one less the layer's alpha (its
// 11); modulate (its 13, the file's 12) no pass of ours uses. The file's
// 4 and 7 are operations no single texture stage draws: a block with them
// became the default pass.
constexpr uint32_t OP_LOAD = 0, OP_ADD = 3, OP_BLEND = 6, OP_BLEND_PM = 10;

}  // namespace

const uint32_t* TrnTexProgramTokens(uint32_t program, uint32_t* bytes) {
    if (program >= TRN_PROGRAM_SHINE_TEXTURED) {
        const Assembled& a = ShineProgram(program);
        *bytes = uint32_t(a.tokens.size() * 4);
        return a.tokens.data();
    }
    static const struct {
        const uint32_t* tokens;
        uint32_t bytes;
    } s_programs[2] = {
        {s_nearPlain, sizeof(s_nearPlain)},
        {s_farPlain, sizeof(s_farPlain)},
    };
    *bytes = s_programs[program].bytes;
    return s_programs[program].tokens;
}

const char* const* TrnTexProgramConstants(uint32_t program, uint32_t* count) {
    if (program >= TRN_PROGRAM_SHINE_VERTEX_TEXTURED) {
        *count = sizeof(s_vertexConstants) / sizeof(s_vertexConstants[0]);
        return s_vertexConstants;
    }
    *count = program <= TRN_PROGRAM_FAR_PLAIN ? 2 : 0;
    return s_pixelConstants;
}

const std::vector<uint8_t>& TrnTexBlockBytes(uint32_t block) {
    // Without programs the light map's colour (the terrain colour, dark) is
    // laid over the ground by its alpha, the darkness, as the programs move
    // each pixel towards the shadowed colour. The alternate blocks (maps of
    // the high texture level) scale the ground by the light, one less the
    // darkness, and add the terrain colour: the shadows keep more of the
    // ground. The shine blocks add the cube map (and the shine texture).
    // The plain blocks carry the plain programs as a technique, which a
    // device with pixel shaders draws: the layer programs are for those
    // without.
    const auto with = [](std::vector<uint8_t> block, const std::vector<uint8_t>& technique) {
        block.insert(block.end(), technique.begin(), technique.end());
        return block;
    };
    static const std::vector<uint8_t> s_near = Technique(s_nearPlain, sizeof(s_nearPlain), {0, 1, 2, 3});
    static const std::vector<uint8_t> s_far = Technique(s_farPlain, sizeof(s_farPlain), {0, 0});
    // The shine blocks' layer programs add the cube map alone: the shine
    // texture is a normal map, and laying it over the colour (a modulate)
    // turned the shining ground into the flat normal's blue.
    static const std::vector<uint8_t> s_blocks[TRN_BLOCKS] = {
        with(Block(4, 4, {{OP_LOAD, 0, 0}, {OP_BLEND, 1, 1}, {OP_BLEND, 2, 2}, {OP_BLEND, 3, 3}}), s_near),
        with(Block(4, 4, {{OP_LOAD, 0, 0}, {OP_BLEND, 1, 1}, {OP_BLEND, 2, 2}, {OP_BLEND_PM, 3, 3}}), s_near),
        with(Block(2, 1, {{OP_LOAD, 0, 0}, {OP_BLEND, 0, 1}}), s_far),
        with(Block(2, 1, {{OP_LOAD, 0, 0}, {OP_BLEND_PM, 0, 1}}), s_far),
        with(Block(5, 4, {{OP_LOAD, 0, 0}, {OP_BLEND, 1, 1}, {OP_BLEND, 2, 2}, {OP_BLEND, 3, 3}, {OP_ADD, 0, 4}}),
             ShineTechnique(s_nearPlain, sizeof(s_nearPlain), {0, 1, 2, 3}, 5, 4, false)),
        with(Block(6, 4, {{OP_LOAD, 0, 0}, {OP_BLEND, 1, 1}, {OP_BLEND, 2, 2}, {OP_BLEND, 3, 3}, {OP_ADD, 0, 4}}),
             ShineTechnique(s_nearPlain, sizeof(s_nearPlain), {0, 1, 2, 3}, 6, 4, true)),
        with(Block(3, 1, {{OP_LOAD, 0, 0}, {OP_BLEND, 0, 1}, {OP_ADD, 0, 2}}),
             ShineTechnique(s_farPlain, sizeof(s_farPlain), {0, 0}, 3, 2, false)),
        with(Block(4, 1, {{OP_LOAD, 0, 0}, {OP_BLEND, 0, 1}, {OP_ADD, 0, 2}}),
             ShineTechnique(s_farPlain, sizeof(s_farPlain), {0, 0}, 4, 2, true)),
    };
    return s_blocks[block];
}
