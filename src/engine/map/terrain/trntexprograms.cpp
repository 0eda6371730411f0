// The terrain's shader programs and its fixed material blocks for devices
// without programs. The programs are shader model 1.1 code assembled from
// the listings beside them (a test checks that the tokens are still what
// they assemble to).
#include "engine/map/terrain/trntexmaterial.h"

#include "engine/gr/materials/grmatblock.h"

#include <initializer_list>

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

// The shine pass with the shine texture: the cube map in the reflected eye
// direction, modulated by the shine texture and the fade colour.
//   ps_1_1
//   tex t0
//   tex t1
//   mul r0, t0, t1
//   mul r0, r0, v0
constexpr uint32_t s_shineTextured[] = {0xFFFF0101, 0x00000042, 0xB00F0000, 0x00000042, 0xB00F0001,
                                        0x00000005, 0x800F0000, 0xB0E40000, 0xB0E40001, 0x00000005,
                                        0x800F0000, 0x80E40000, 0x90E40000, 0x0000FFFF};

// The simple shine pass: the cube map times the fade colour.
//   ps_1_1
//   tex t0
//   mul r0, t0, v0
constexpr uint32_t s_shineSimple[] = {0xFFFF0101, 0x00000042, 0xB00F0000, 0x00000005,
                                      0x800F0000, 0xB0E40000, 0x90E40000, 0x0000FFFF};

// The shine vertex programs: the position by c0-c3, the world position P
// by c4-c6; the fade u = clamp((P.z c7.x + c8.x) c8.y, c9.x, c9.z), fade =
// c9.z - (3 - 2u) u^2, times "trnShinyStrength" into the first colour; the
// eye vector ("grCamera" - P) reflected about the world normal into the
// cube coordinates. The textured one scales the normal by "trnNScale" and
// puts P.xy times "trnShinyScale" into the second coordinates.
//   vs_1_1
//   dcl_position v0
//   dcl_normal v3
//   m4x4 oPos, v0, c0
//   m4x3 r0.xyz, v0, c4
//   mad r1.x, r0.z, c7.x, c8.x
//   mul r1.x, r1.x, c8.y
//   max r1.x, r1.x, c9.x
//   min r1.x, r1.x, c9.z
//   mad r2.x, r1.x, c8.z, c8.w
//   mul r1.y, r1.x, r1.x
//   mul r2.x, r2.x, r1.y
//   add r2.x, c9.z, -r2.x
//   mul oD0, r2.x, c10
//   add r3.xyz, c11, -r0
//   dp3 r3.w, r3, r3
//   rsq r3.w, r3.w
//   mul r3.xyz, r3, r3.w
//   m3x3 r4.xyz, v3, c4
//   mul r4.xyz, r4, c14.x          (textured only)
//   dp3 r4.w, r4, r4
//   rsq r4.w, r4.w
//   mul r4.xyz, r4, r4.w
//   dp3 r5.x, r4, r3
//   add r5.x, r5.x, r5.x
//   mad oT0.xyz, r4, r5.x, -r3
//   mul oT1.xy, r0, c12            (textured only)
//   mov oT1.zw, c13.yyyx           (textured only)
constexpr uint32_t s_shineVertexTextured[] = {
    0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000, 0x0000001F, 0x80000003, 0x900F0003, 0x00000014,
    0xC00F0000, 0x90E40000, 0xA0E40000, 0x00000015, 0x80070000, 0x90E40000, 0xA0E40004, 0x00000004,
    0x80010001, 0x80AA0000, 0xA0000007, 0xA0000008, 0x00000005, 0x80010001, 0x80000001, 0xA0550008,
    0x0000000B, 0x80010001, 0x80000001, 0xA0000009, 0x0000000A, 0x80010001, 0x80000001, 0xA0AA0009,
    0x00000004, 0x80010002, 0x80000001, 0xA0AA0008, 0xA0FF0008, 0x00000005, 0x80020001, 0x80000001,
    0x80000001, 0x00000005, 0x80010002, 0x80000002, 0x80550001, 0x00000002, 0x80010002, 0xA0AA0009,
    0x81000002, 0x00000005, 0xD00F0000, 0x80000002, 0xA0E4000A, 0x00000002, 0x80070003, 0xA0E4000B,
    0x81E40000, 0x00000008, 0x80080003, 0x80E40003, 0x80E40003, 0x00000007, 0x80080003, 0x80FF0003,
    0x00000005, 0x80070003, 0x80E40003, 0x80FF0003, 0x00000017, 0x80070004, 0x90E40003, 0xA0E40004,
    0x00000005, 0x80070004, 0x80E40004, 0xA000000E, 0x00000008, 0x80080004, 0x80E40004, 0x80E40004,
    0x00000007, 0x80080004, 0x80FF0004, 0x00000005, 0x80070004, 0x80E40004, 0x80FF0004, 0x00000008,
    0x80010005, 0x80E40004, 0x80E40003, 0x00000002, 0x80010005, 0x80000005, 0x80000005, 0x00000004,
    0xE0070000, 0x80E40004, 0x80000005, 0x81E40003, 0x00000005, 0xE0030001, 0x80E40000, 0xA0E4000C,
    0x00000001, 0xE00C0001, 0xA015000D, 0x0000FFFF};
constexpr uint32_t s_shineVertexSimple[] = {
    0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000, 0x0000001F, 0x80000003, 0x900F0003, 0x00000014,
    0xC00F0000, 0x90E40000, 0xA0E40000, 0x00000015, 0x80070000, 0x90E40000, 0xA0E40004, 0x00000004,
    0x80010001, 0x80AA0000, 0xA0000007, 0xA0000008, 0x00000005, 0x80010001, 0x80000001, 0xA0550008,
    0x0000000B, 0x80010001, 0x80000001, 0xA0000009, 0x0000000A, 0x80010001, 0x80000001, 0xA0AA0009,
    0x00000004, 0x80010002, 0x80000001, 0xA0AA0008, 0xA0FF0008, 0x00000005, 0x80020001, 0x80000001,
    0x80000001, 0x00000005, 0x80010002, 0x80000002, 0x80550001, 0x00000002, 0x80010002, 0xA0AA0009,
    0x81000002, 0x00000005, 0xD00F0000, 0x80000002, 0xA0E4000A, 0x00000002, 0x80070003, 0xA0E4000B,
    0x81E40000, 0x00000008, 0x80080003, 0x80E40003, 0x80E40003, 0x00000007, 0x80080003, 0x80FF0003,
    0x00000005, 0x80070003, 0x80E40003, 0x80FF0003, 0x00000017, 0x80070004, 0x90E40003, 0xA0E40004,
    0x00000008, 0x80080004, 0x80E40004, 0x80E40004, 0x00000007, 0x80080004, 0x80FF0004, 0x00000005,
    0x80070004, 0x80E40004, 0x80FF0004, 0x00000008, 0x80010005, 0x80E40004, 0x80E40003, 0x00000002,
    0x80010005, 0x80000005, 0x80000005, 0x00000004, 0xE0070000, 0x80E40004, 0x80000005, 0x81E40003,
    0x0000FFFF};

constexpr const char* s_pixelConstants[] = {"lightDiffusePlusAmbient", "lightAmbient"};
constexpr const char* s_vertexConstants[] = {
    "grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2", "grWorldViewProjT3", "grWorldT0",
    "grWorldT1",         "grWorldT2",         "trnShinyHeight",    "trnShinyStep",      "grZhot",
    "trnShinyStrength",  "grCamera",          "trnShinyScale",     "trnConst0",         "trnNScale"};

void Put32(std::vector<uint8_t>* b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b->push_back(uint8_t(v >> (8 * i)));
}

void Chunk(std::vector<uint8_t>* b, const char (&id)[5], const std::vector<uint8_t>& data) {
    b->insert(b->end(), id, id + 4);
    Put32(b, uint32_t(data.size()));
    b->insert(b->end(), data.begin(), data.end());
}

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
    std::vector<uint8_t> block{'M', 'M', 'A', 'T'};
    Put32(&block, 4);
    std::vector<uint8_t> header{uint8_t(coordSets), uint8_t(textureCount), 0, 1, 0, 0, 0, 0};
    for (int level = 0; level < 4; ++level)
        Put32(&header, 0xFFFFFFFF);
    Chunk(&block, "GRMT", header);
    const uint32_t n = uint32_t(layers.size());
    std::vector<uint8_t> program;
    Put32(&program, n);
    // Each array's offset counts from its own field, which lies 12 + 4 a
    // bytes into the chunk; the arrays follow the six words of the head.
    for (uint32_t a = 0; a < 5; ++a)
        Put32(&program, 32 + a * 4 * n - (12 + 4 * a));
    for (const BlockLayer& l : layers)
        Put32(&program, l.op);
    for (const BlockLayer& l : layers)
        Put32(&program, uint32_t(l.texArray));
    for (size_t i = 0; i < n; ++i)
        Put32(&program, uint32_t(-1));   // no transform
    // Every layer clamps its coordinates, as the layer flag word of the
    // layered materials does: a chunk's images end at its border, and
    // wrapping there drew the far side's texels along every chunk seam.
    for (size_t i = 0; i < n; ++i)
        Put32(&program, FILE_FLAGS_CLAMP);
    for (const BlockLayer& l : layers)
        Put32(&program, uint32_t(l.texture));
    Chunk(&block, "GRSN", program);
    return block;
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

// Layer operations in the material file's coding, which is not the front
// end's: load, add (its operation 3), blend by the layer's alpha (its 7),
// the layer plus what lies below times one less the layer's alpha (its
// 11), modulate (its 13). The file's 4 and 7 are operations no single
// texture stage draws: a block with them became the default pass.
constexpr uint32_t OP_LOAD = 0, OP_ADD = 3, OP_BLEND = 6, OP_BLEND_PM = 10, OP_MODULATE = 12;

}  // namespace

const uint32_t* TrnTexProgramTokens(uint32_t program, uint32_t* bytes) {
    static const struct {
        const uint32_t* tokens;
        uint32_t bytes;
    } s_programs[TRN_PROGRAMS] = {
        {s_nearPlain, sizeof(s_nearPlain)},
        {s_farPlain, sizeof(s_farPlain)},
        {s_shineTextured, sizeof(s_shineTextured)},
        {s_shineSimple, sizeof(s_shineSimple)},
        {s_shineVertexTextured, sizeof(s_shineVertexTextured)},
        {s_shineVertexSimple, sizeof(s_shineVertexSimple)},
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
    static const std::vector<uint8_t> s_blocks[TRN_BLOCKS] = {
        with(Block(4, 4, {{OP_LOAD, 0, 0}, {OP_BLEND, 1, 1}, {OP_BLEND, 2, 2}, {OP_BLEND, 3, 3}}), s_near),
        with(Block(4, 4, {{OP_LOAD, 0, 0}, {OP_BLEND, 1, 1}, {OP_BLEND, 2, 2}, {OP_BLEND_PM, 3, 3}}), s_near),
        with(Block(2, 1, {{OP_LOAD, 0, 0}, {OP_BLEND, 0, 1}}), s_far),
        with(Block(2, 1, {{OP_LOAD, 0, 0}, {OP_BLEND_PM, 0, 1}}), s_far),
        Block(5, 4, {{OP_LOAD, 0, 0}, {OP_BLEND, 1, 1}, {OP_BLEND, 2, 2}, {OP_BLEND, 3, 3}, {OP_ADD, 0, 4}}),
        Block(6, 4,
              {{OP_LOAD, 0, 0}, {OP_BLEND, 1, 1}, {OP_BLEND, 2, 2}, {OP_BLEND, 3, 3}, {OP_ADD, 0, 4},
               {OP_MODULATE, 0, 5}}),
        Block(3, 1, {{OP_LOAD, 0, 0}, {OP_BLEND, 0, 1}, {OP_ADD, 0, 2}}),
        Block(4, 1, {{OP_LOAD, 0, 0}, {OP_BLEND, 0, 1}, {OP_ADD, 0, 2}, {OP_MODULATE, 0, 3}}),
    };
    return s_blocks[block];
}
