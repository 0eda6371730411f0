/*
 * Checks the vertex-shader generator by reading what it writes rather than by running it. Generate
 * gathers the tokens, the constant list and the success flag for one key, vertex format and set of
 * texture-coordinate words. ExpectValid passes the tokens to the Direct3D 9 shader checker, and
 * Listing turns them into text lines that the tests compare with expected instructions. Register
 * numbers are part of those lines, so a change in the order in which constants or temporaries are
 * allocated shows up here even when the shader would compute the same result.
 */
#include "engine/gr/dx9/dx9shadergen.h"
#include "sys/d3d9/d3d9_shader.h"
#include "testing/zv_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t FVF_XYZ = 0x2;
// Position plus one blend value stored as a D3DCOLOR. It reaches the shader as byte / 255, with
// the lowest byte in z, which is why the skinned listing reads the bone index from v1.z.
constexpr uint32_t FVF_GROUP = 0x8006;
constexpr uint32_t FVF_NORMAL = 0x10;
constexpr uint32_t FVF_DIFFUSE = 0x40;
constexpr uint32_t FVF_TEX1 = 0x100;
// The format holds a number of texture sets here, not one bit per set: 0x200 means sets 0 and 1
// exist, so a word asking for set 3 finds nothing.
constexpr uint32_t FVF_TEX2 = 0x200;
constexpr uint32_t FVF_FRAME = 0x40000;
// The haze mode sits above the six bits of light counts. A key that leaves it out has mode 0,
// which generates distance haze and takes constants of its own.
constexpr uint32_t HAZE_NONE = SHADER_HAZE_NONE << 6;

struct Generated {
    std::vector<uint32_t> tokens;
    std::vector<Dx9ShaderConstPair> constants;
    // The generator's return value. The constants and tokens are read even when this is false.
    bool fits = false;
};

// With no words the generator receives a count of 0, and the pointer beside it may then be null.
Generated Generate(uint32_t key, uint32_t fvf, std::vector<uint32_t> words = {}, uint32_t bones = 67) {
    Generated out;
    out.fits = Dx9ShaderGenerate(&out.tokens, &out.constants, key, fvf, uint32_t(words.size()), words.data(), bones);
    return out;
}

// One entry for each disassembled line, without its line break; a break at the very end adds no
// empty entry.
std::vector<std::string> Listing(const Generated& shader) {
    std::vector<std::string> lines;
    std::istringstream text(SysD3d9Disassemble(shader.tokens.data(), shader.tokens.size()));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

// The shader passes the stand-in's checker against a vs 2.0 device with
// 256 constants and 32 temporaries.
void ExpectValid(const Generated& shader) {
    SysD3d9ShaderLimits limits{};
    limits.maxVersion = SHADER_VS_VERSION;
    limits.maxTemps = 32;
    limits.maxConstants = 256;
    SysD3d9ShaderInfo info{};
    EXPECT_EQ(SysD3d9CheckShader(shader.tokens.data(), shader.tokens.size(), &limits, &info), SYS_D3D9_SHADER_OK)
        << SysD3d9ShaderErrorName(info.error) << " at " << info.errorAt << "\n"
        << SysD3d9Disassemble(shader.tokens.data(), shader.tokens.size());
}

// Gives the packed register word, with the count in the upper half and the first register in the
// lower: three registers from c5 are 0x00030005.
uint32_t RegisterOf(const Generated& shader, uint32_t id) {
    for (const Dx9ShaderConstPair& pair : shader.constants)
        if (pair.id == id)
            return pair.reg;
    return SHADER_NO_REGISTER;
}

TEST(ShaderGenTest, AnUnlitShaderWithoutHazeOnlyTransformsThePosition) {
    const Generated shader = Generate(HAZE_NONE, FVF_XYZ);
    ExpectValid(shader);
    EXPECT_EQ(Listing(shader), (std::vector<std::string>{"vs_2_x", "dcl_position v0", "m4x4 oPos, v0, c0"}));
    // The end token has no line in the listing, so it is checked on the raw tokens.
    EXPECT_EQ(shader.tokens.back(), 0xFFFFu);
    ASSERT_EQ(shader.constants.size(), 1u);
    EXPECT_EQ(shader.constants[0].id, SHADER_CONST_WORLD_VIEW_PROJ);
    EXPECT_EQ(shader.constants[0].reg, ShaderRegisterWord(0, 4));
}


// Matches the whole line, register numbers and write masks included.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
size_t CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    return size_t(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

TEST(ShaderGenTest, AWrappedDirectionalLightWithDistanceHaze) {
    const Generated shader = Generate(SHADER_VS_DIFFUSE | SHADER_VS_WRAPPED | 1, FVF_XYZ | FVF_NORMAL);
    ExpectValid(shader);
    EXPECT_TRUE(shader.fits);
    // Literals share def registers in order of first use.
    EXPECT_EQ(Listing(shader), (std::vector<std::string>{
                                   "vs_2_x",
                                   "def c14, 0.5, 0, 1, 0",
                                   "dcl_position v0",
                                   "dcl_normal v2",
                                   "m4x4 oPos, v0, c0",
                                   "mov r0, c4",
                                   "m3x3 r2.xyz, v2, c5",
                                   "dp3 r2.w, r2, r2",
                                   "rsq r2.w, r2.w",
                                   "mul r2.xyz, r2, r2.w",
                                   "dp3 r1.x, r2, -c8",
                                   "mad r1.x, r1.x, c14.x, c14.x",
                                   "mul r1.x, r1.x, r1.x",
                                   "max r1.x, r1.x, c14.y",
                                   "mad r0, r1.x, c9, r0",
                                   "mov oD0.xyz, r0",
                                   "mov oD0.w, c14.z",
                                   "dp4 r0.z, v0, c13",
                                   "mad oFog.x, -r0.z, c10.z, c10.w",
                               }));
    EXPECT_EQ(RegisterOf(shader, SHADER_CONST_LIGHT_AMBIENT), ShaderRegisterWord(4, 1));
    EXPECT_EQ(RegisterOf(shader, SHADER_CONST_WORLD), ShaderRegisterWord(5, 3));
    EXPECT_EQ(RegisterOf(shader, SHADER_CONST_HAZE_PARAMS), ShaderRegisterWord(10, 1));
    // All three rows are reserved although the haze reads only the third, c13, for the view depth.
    EXPECT_EQ(RegisterOf(shader, SHADER_CONST_WORLD_VIEW), ShaderRegisterWord(11, 3));
}

// Each case names only the lines that matter to it. They are looked up one by one, so neither
// their order nor their being adjacent is checked.
TEST(ShaderGenTest, ListingsFollowTheKeyFormatAndWords) {
    const uint32_t lit = SHADER_VS_DIFFUSE | HAZE_NONE;
    struct Case {
        const char* name;
        uint32_t key, fvf;
        std::vector<uint32_t> words;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // In the reflected case, r1 is the eye vector e and r2 the normal n. The dp3 and add leave
    // -2(e.n) in r3, and the mad then yields 2(e.n)n - e. In the skinned case, bone 66 must reach
    // 53 + 3 * 66 = 251, so its rows are c251-c253.
    const Case cases[] = {
        {"vertex colour wins over normals", lit | SHADER_VS_DUAL | 3, FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE, {},
         {"mov oD0, v5", "mov oD1, v5"}, {"m3x3 r2.xyz, v2, c4"}},
        {"no normals: white", lit | 3, FVF_XYZ, {}, {"mov oD0, c4.x"}, {"dcl_normal v2"}},
        {"dual without diffuse skips light 0", SHADER_VS_DUAL | HAZE_NONE | 2, FVF_XYZ | FVF_NORMAL, {},
         {"dp3 r1.x, r2, -c8", "mov oD1.xyz, r0"}, {"mov oD0.xyz, r0"}},
        {"halved single colour", lit | SHADER_VS_HALVED | 1, FVF_XYZ | FVF_NORMAL, {},
         {"mul oD0.xyz, r0, c10.y", "mov oD0.w, c10.z"}, {}},
        {"skinned reads the palette at 53", lit | 1, FVF_GROUP | FVF_NORMAL, {},
         {"mul r0.x, v1.z, c7.x", "mova a0.x, r0.x", "m4x3 r0.xyz, v0, c[a0.x + 53]", "m4x4 oPos, r0, c0",
          "m3x3 r3.xyz, v2, c[a0.x + 53]"},
         {}},
        {"reflected eye vector in view space", HAZE_NONE, FVF_XYZ | FVF_NORMAL, {0x2228},
         {"mul r1.xyz, -r0, r1.w", "dp3 r3, -r1, r2", "add r3, r3, r3", "mad r3.xyz, -r3, r2, -r1",
          "mov oT0.xyz, r3"},
         {}},
        {"view normal and position in three components", HAZE_NONE, FVF_XYZ | FVF_NORMAL, {43 | 0x200, 44 | 0x200},
         {"mov oT0.xyz, r0", "mov oT1.xyz, r1"}, {}},
        {"a missing vertex set still takes its output", HAZE_NONE, FVF_XYZ | FVF_TEX2, {3, SHADER_TEX_NONE, 1},
         {"mov oT0.xy, c4.x", "mov oT1.xy, c4.x", "mov oT2.xy, v8"}, {}},
        {"depth keeps the clip position", HAZE_NONE, FVF_XYZ, {13},
         {"m4x4 r0, v0, c0", "mov oPos, r0", "rcp r1.y, r0.w", "mul r1.x, r0.z, r1.y", "mov oT0.xy, r1"}, {}},
        {"mapped and transformed world normal", HAZE_NONE, FVF_XYZ | FVF_NORMAL, {0x3b | 0x400 | 0x8000},
         {"mad r1.x, r0.x, c10.x, c10.x", "mad r1.y, -r0.y, c10.x, c10.x", "mov r2.xy, r1", "mov r2.zw, c10.y",
          "dp4 r3.x, r2, c7", "dp4 r3.y, r2, c8", "mov oT0.xy, r3"},
         {}},
        {"unhandled combination gives zero", HAZE_NONE, FVF_XYZ, {0x08 | 0x200}, {"mov oT0.xyz, c4.x"}, {}},
        {"a colour output swizzled", HAZE_NONE, FVF_XYZ, {0x3a | 0x20000 | 0x40000},
         {"mov r0, c4", "mov r0, -r0", "mad oD0, r0.wyzx, c5.x, c5.x"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Generated shader = Generate(c.key, c.fvf, c.words);
        ExpectValid(shader);
        const std::vector<std::string> lines = Listing(shader);
        for (const std::string& line : c.present)
            EXPECT_TRUE(Has(lines, line)) << line << "\n" << SysD3d9Disassemble(shader.tokens.data(), shader.tokens.size());
        for (const std::string& line : c.absent)
            EXPECT_FALSE(Has(lines, line)) << line;
    }
}

TEST(ShaderGenTest, ASharedValueIsComputedOnce) {
    // The world normal serves the lights, the facing term and a coordinate.
    const Generated shader = Generate(SHADER_VS_DIFFUSE | SHADER_VS_FACING | HAZE_NONE | 2,
                                      FVF_XYZ | FVF_NORMAL, {0x3b | 0x200, 0x3b});
    ExpectValid(shader);
    const std::vector<std::string> lines = Listing(shader);
    // The trailing space and the opcode matter: m3x3 rotates the normal, while positions go
    // through m4x3 or m4x4 and are not counted.
    EXPECT_EQ(CountPrefix(lines, "m3x3 "), 1u);
    EXPECT_EQ(CountPrefix(lines, "def "), 1u);
}

TEST(ShaderGenTest, KeysThatNeedTooManyConstantsDoNotFit) {
    // 7 directional and 7 point lights with seven texture transforms need
    // more registers than lie below the palette.
    std::vector<uint32_t> words(7, 0x3b | 0x8000);
    const Generated many = Generate(SHADER_VS_DIFFUSE | 0x3f, FVF_XYZ | FVF_NORMAL, words);
    EXPECT_FALSE(many.fits);
    // The same lights and haze without texture words. Each transform reserves three registers, so
    // the seven above add 21, and they alone make the difference between fitting and not.
    const Generated fewer = Generate(SHADER_VS_DIFFUSE | 0x3f, FVF_XYZ | FVF_NORMAL, {});
    EXPECT_TRUE(fewer.fits);
    ExpectValid(fewer);
    // In a skinned shader the literals must not reach the palette either:
    // keys whose named constants fit but whose literals would not are
    // refused too.
    uint32_t literalOverflows = 0;
    // The low six bits hold two counts of 0 to 7, directional and point lights, so this loop
    // covers each pair of them.
    for (uint32_t lights = 0; lights < 64; ++lights) {
        for (uint32_t transforms = 0; transforms <= 7; ++transforms) {
            const Generated skinned = Generate(SHADER_VS_DIFFUSE | lights, FVF_GROUP | FVF_NORMAL,
                                               std::vector<uint32_t>(transforms, 0x3b | 0x8000));
            // Registers are handed out in order: what the named constants
            // need is the sum of their counts.
            uint32_t top = 0;
            // The palette is left out because it starts at SHADER_MAX_VS_CONST, above the
            // registers being counted.
            for (const Dx9ShaderConstPair& pair : skinned.constants)
                if (pair.id != SHADER_CONST_BONES)
                    top += pair.reg >> 16;
            // Each def line fills one register with up to four literals, so the lines count
            // registers, not values.
            const uint32_t defs = uint32_t(CountPrefix(Listing(skinned), "def "));
            // Relies on a refused shader still reporting its full constants and defs; a generator
            // that stopped at the first overflow would break this comparison.
            EXPECT_EQ(skinned.fits, top + defs <= SHADER_MAX_VS_CONST) << lights << " " << transforms;
            // Counts keys refused for their literals alone: with a limit of 53, named constants
            // filling all 53 and a single def make 54.
            literalOverflows += top <= SHADER_MAX_VS_CONST && top + defs > SHADER_MAX_VS_CONST;
        }
    }
    // Without at least one such key the sweep would pass while never exercising the literal check.
    EXPECT_GT(literalOverflows, 0u);
}

TEST(ShaderGenTest, TexCoordWordsFromContentAreChecked) {
    // SHADER_TEX_NONE also has 15 in its vector bits, so it must be accepted as a whole word
    // before those bits are tested; 0x3f below has the same vector and is refused.
    EXPECT_TRUE(Dx9ShaderGenTexCoordValid(SHADER_TEX_NONE));
    EXPECT_TRUE(Dx9ShaderGenTexCoordValid(0x2228));
    EXPECT_TRUE(Dx9ShaderGenTexCoordValid(13));
    EXPECT_FALSE(Dx9ShaderGenTexCoordValid(14));
    EXPECT_FALSE(Dx9ShaderGenTexCoordValid(0x3f));
}

}  // namespace
