// Content of our own that the material builders use: the built-in material
// blocks for shader materials on devices without program materials, and
// the glow program for devices with them.
#include "engine/model/materials/mdlmtlbuild.h"

#include "engine/gr/materials/grmatblock.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace {

struct CBlockLayer {
    uint32_t op;       // the material file's operation code
    uint32_t flags;    // the material file's layer flags
    int32_t texture;   // the material's texture the layer samples
};

// A material block: the header (texture count, sort code 1, every texture
// at every quality) and a layer program.
std::vector<uint8_t> Block(uint32_t textureCount, std::initializer_list<CBlockLayer> layers) {
    std::vector<GrMaterialBlockLayer> rows;
    for (const CBlockLayer& l : layers)
        rows.push_back({l.op, 0, -1, l.flags, l.texture});   // the first coordinate set, no transform
    return GrMaterialBlockWrite({1, uint8_t(textureCount), 0, 1}, rows);
}

// The texture mode's layer flag in the material file's coding.
constexpr uint32_t FILE_FLAG_TEXTURE_MODE = 0x200000;
constexpr uint32_t OP_LOAD = 0, OP_MODULATE = 3, OP_ADD = 4, OP_MODULATE_2X = 13;

// The glow: the base texture plus the glow texture in the glow colour,
// pulsing with the animation constant. Assembled from this listing (a test
// checks that the tokens are still what it assembles to):
//   ps_1_1
//   tex t0
//   tex t1
//   mul r1, t1, c4
//   mad r0, r1, c3, t0
constexpr uint32_t s_glowTokens[] = {
    0xFFFF0101, 0x00000042, 0xB00F0000, 0x00000042, 0xB00F0001, 0x00000005, 0x800F0001, 0xB0E40001,
    0xA0E40004, 0x00000004, 0x800F0000, 0x80E40001, 0xA0E40003, 0xB0E40000, 0x0000FFFF,
};
constexpr const char* s_glowConstants[] = {"grConstColor", "mdlGlowExtrude", "grCamera",     "mdlGlowAnim",
                                           "mdlGlowColor", "grZhot",         "grViewProjT0", "grViewProjT1",
                                           "grViewProjT2", "grViewProjT3",   "grOne",        "grHalf"};

}  // namespace

const std::vector<uint8_t>& ModelMtlBlockBytes(ModelMtlBlock block) {
    // A draws the second texture over what is there, B adds it; C
    // modulates the second texture by the third, doubled.
    static const std::vector<uint8_t> s_blocks[] = {
        Block(2, {{OP_LOAD, 0, 1}}),
        Block(2, {{OP_LOAD, FILE_FLAG_TEXTURE_MODE, 1}}),
        Block(2, {{OP_LOAD, 0, 0}, {OP_ADD, 0, 1}}),
        Block(2, {{OP_LOAD, 0, 0}, {OP_ADD, FILE_FLAG_TEXTURE_MODE, 1}}),
        Block(3, {{OP_LOAD, 0, 1}, {OP_MODULATE, 0, 0}, {OP_MODULATE_2X, FILE_FLAG_TEXTURE_MODE, 2}}),
    };
    return s_blocks[block];
}

const uint32_t* ModelGlowProgramTokens(uint32_t* bytes) {
    *bytes = sizeof(s_glowTokens);
    return s_glowTokens;
}

const char* const* ModelGlowProgramConstants(uint32_t* count) {
    *count = sizeof(s_glowConstants) / sizeof(s_glowConstants[0]);
    return s_glowConstants;
}
