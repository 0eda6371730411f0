/*
 * Builds shader chunks in memory, lets the Direct3D 9 back end make shaders from them and checks
 * what it chose, set and refused. A test hands chunk bytes to the fake front end under a shader id
 * and asks for that shader. It then applies a pass or binds a vertex shader and reads the results
 * from the output structures, the context's state and the log of device calls. Since that log
 * keeps growing, a test takes a mark first and reads the calls made after it. Device levels and
 * versions, where a test changes them, are set before the shader is made.
 */
#include "base/rtl/log/log_testing.h"
#include "engine/gr/dx9/dx9shader_fixture.h"
#include "engine/gr/dx9/dx9shader_testing.h"
#include "engine/gr/dx9/dx9shaderbinary.h"
#include "engine/gr/dx9/dx9shaderstage.h"
#include "engine/gr/materials/grmatblock.h"

namespace shaderbinary {

constexpr const char* PIXEL = "ps_2_0\ndcl t0\nmov oC0, t0\n";
// Reads c1, so the chunk's record for this program has to place "tint" at register 1.
constexpr const char* PIXEL_TINT = "ps_2_0\ndcl t0\nmul oC0, t0, c1\n";
// The matrix multiply takes c0 to c3 and the texture output c5, which is why the record gives
// grWorldViewProj four registers from 0 and waveHeight one at 5.
constexpr const char* VERTEX = "vs_2_0\ndcl_position v0\nm4x4 oPos, v0, c0\nmov oT0, c5\n";

// Fixture with one context and a chunk that is valid until a test alters it. Tests change one
// thing at a time in that chunk, so a different outcome can be put down to that change.
class BinaryShaderTest : public ShaderTest {
protected:
    void SetUp() override {
        ShaderTest::SetUp();
        m_context = MakeHidden();
        // Gives the fixed-function shader a pass of two stages to build. Materials whose chunk is
        // refused end up there, and the broken-chunk test expects the result to validate.
        ShaderFront().getPass = [](uint32_t, uint32_t*, std::vector<DdiStageDef>* defs, uint32_t*, uint32_t*) {
            *defs = {StageTexture(0), StageFrame(0)};
            return true;
        };
    }
    // A chunk of one pixel shader, one vertex shader with a material
    // constant, two sampler blocks and the techniques given.
    static Dx9TestChunk Basic(std::vector<Dx9TestTechnique> techniques) {
        // Order matters here: passes name shaders and sampler blocks by index, so shader 0 is the
        // pixel shader, shader 1 the vertex shader, and blocks 0 and 1 belong to texture layers 3
        // and 4.
        Dx9TestChunk chunk;
        chunk.shaders.push_back(Dx9TestShaderRecord(Dx9TestAssemble(PIXEL_TINT), {{"tint", ShaderRegisterWord(1, 1)}}));
        chunk.shaders.push_back(Dx9TestShaderRecord(
            Dx9TestAssemble(VERTEX),
            {{"grWorldViewProj", ShaderRegisterWord(0, 4)}, {"waveHeight", ShaderRegisterWord(5, 1)}}));
        // A sampler program is a mask with one bit per state number, followed by a value for each
        // bit set. Here bit 6 with the value 1 becomes SetSamplerState(0, 6, 1) when block 0 sits
        // on sampler 0.
        chunk.samplers.push_back({3, {1u << SYS_D3DSAMP_MINFILTER, SYS_D3DTEXF_POINT}});
        chunk.samplers.push_back({4, {1u << SYS_D3DSAMP_ADDRESSU, 3}});
        chunk.techniques = std::move(techniques);
        return chunk;
    }
    // Makes a technique of one pass that matches the indices in Basic(). The name matters beyond
    // its label, because its first letter decides at which shader level the technique is taken.
    static Dx9TestTechnique Technique(const char* name, uint16_t minVs = 0x200, uint16_t minPs = 0x200) {
        Dx9TestPass pass;
        pass.samplers = {0, 1};
        pass.vertexShader = 1;
        // One word per texture coordinate, and one transform reference beside each. 0x100 in the
        // first word asks for projection; the 1 in the second picks a vector.
        pass.texCoords = {0x100, 1};
        // All bits set means no transform. In 0x101 the low part, 1, is looked up in the front
        // end's transform map and the 0x100 is kept, so with a map of {40, 41} the pass reports 41
        // | 0x100.
        pass.transforms = {0xFFFFFFFF, 0x101};
        pass.vsFlags = 1;
        // Render-state programs start with two mask words, for states 0 to 31 and 32 to 63, and
        // the values follow. This one sets state 27, alpha blending, to 1.
        pass.renderStates = {1u << SYS_D3DRS_ALPHABLENDENABLE, 0, 1};
        return {name, minVs, minPs, {pass}};
    }
    // The bytes have to be in the front end before the shader is asked for. Tests that use an id
    // again destroy its shader first, so that it is made from the new chunk.
    Dx9Shader* Make(const std::vector<uint8_t>& chunk, uint32_t id = 5) {
        ShaderFront().binary[id] = chunk;
        return Dx9ShaderGet(m_context, id);
    }
    // Looks at the vertex shader of pass 0 alone. False therefore has two meanings: the material
    // fell back to the fixed-function shader, or its chunk was taken but that pass has a generated
    // vertex shader.
    bool IsBinary(uint32_t id = 5) {
        Dx9ShaderVertexParams params{};
        m_context->shaderArray[id]->GetVertexParams(0, &params);
        return params.binaryId != SHADER_NO_REGISTER;
    }
    Dx9Context* m_context = nullptr;
};

TEST_F(BinaryShaderTest, ATechniqueIsChosenByShaderLevelAndVersions) {
    struct Case {
        uint32_t level;
        uint32_t vsVersion;
        int chosen;   // index of the technique by its pass's vertex-shader flags, -1: none
    };
    // Levels 3, 2 and 1 take "high", "medium" and "low". Level 0 matches none of them, and in the
    // last case the device's version 0x0101 is below the 0x0200 that all three techniques require.
    const Case cases[] = {
        {3, 0xFFFE0200, 0}, {2, 0xFFFE0200, 1}, {1, 0xFFFE0200, 2}, {0, 0xFFFE0200, -1}, {3, 0xFFFE0101, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level);
        m_context->shaderLevel = c.level;
        m_context->desc.vsVersion = c.vsVersion;
        std::vector<Dx9TestTechnique> techniques = {Technique("high"), Technique("medium"), Technique("low")};
        // The vertex-shader flags come back through GetVertexParams, so a different value in each
        // technique shows which one was chosen.
        for (uint32_t i = 0; i < 3; ++i)
            techniques[i].passes[0].vsFlags = i;
        Dx9ShaderDestroy(m_context, 5);
        Dx9Shader* shader = Make(Dx9TestChunkBytes(Basic(techniques)));
        if (c.chosen < 0) {
            EXPECT_FALSE(IsBinary()) << "the fixed-function shader stands in";
            continue;
        }
        ASSERT_TRUE(IsBinary());
        Dx9ShaderVertexParams params{};
        shader->GetVertexParams(0, &params);
        EXPECT_EQ(params.flags, uint32_t(c.chosen));
    }
}

// An unknown first letter costs a line in the log but not the technique. The flags tell the two
// apart: 7 is from "xtra", while "high" would give the 1 that Technique() sets.
TEST_F(BinaryShaderTest, ATechniqueOfAnotherLetterIsTakenAtOnce) {
    LogCapture log;
    std::vector<Dx9TestTechnique> techniques = {Technique("xtra"), Technique("high")};
    techniques[0].passes[0].vsFlags = 7;
    Dx9Shader* shader = Make(Dx9TestChunkBytes(Basic(techniques)));
    Dx9ShaderVertexParams params{};
    shader->GetVertexParams(0, &params);
    EXPECT_EQ(params.flags, 7u);
    EXPECT_TRUE(log.Saw(u"Invalid shader technique name for 5."));
}

TEST_F(BinaryShaderTest, APassSetsItsStatesShadersAndOutputs) {
    Dx9FakeFrontEndSetMetric(12, 1);
    Dx9FakeFrontEndSetMetric(19, 0x8);
    ShaderFront().transformMap = {40, 41};
    // The cull flag should arrive as render state 22 with the value 1, no culling, and 0x1000 as
    // the extra 0x10 in the vertex-shader flags checked at the end.
    ShaderFront().binaryFlags = STAGE_MAT_CULL_NONE | 0x1000;
    Make(Dx9TestChunkBytes(Basic({Technique("high")})));
    ASSERT_TRUE(IsBinary());
    Dx9ShaderReset(m_context);
    // Taken after the reset, so that the calls compared below are those of the pass and not of the
    // reset.
    const size_t mark = Mark();
    Dx9ShaderPassOut out{};
    uint32_t last = 0;
    ASSERT_EQ(Dx9ShaderApplyPass(m_context, 5, 0, &out, &last), 1u);
    const std::vector<std::string> calls = Calls(mark);
    const std::vector<std::string> expected = {
        "SetRenderState(27, 1)", "SetRenderState(22, 1)",
        "SetTextureStageState(0, 24, 256)",   // four components: projected
        // The point-filtered block stays as it is; the next is upgraded to
        // anisotropic filtering of the device's level.
        "SetSamplerState(0, 6, 1)", "SetSamplerState(1, 1, 3)", "SetSamplerState(1, 6, 3)",
        "SetSamplerState(1, 7, 2)", "SetSamplerState(1, 10, 16)",
    };
    // Guards the iterator arithmetic below and leaves room for the pixel shader call after the
    // expected ones. Only the start and the last call are compared, so calls between them are not
    // checked.
    ASSERT_GE(calls.size(), expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + long(expected.size())), expected);
    EXPECT_EQ(calls.back().rfind("SetPixelShader(#", 0), 0u);
    EXPECT_EQ(last, 1u);
    EXPECT_EQ(out.samplerCount, 2u);
    EXPECT_EQ(out.textureLayers[0], 3);
    EXPECT_EQ(out.textureLayers[1], 4);
    EXPECT_EQ(out.texCoordCount, 2u);
    EXPECT_EQ(out.transforms[0], 0xFFFFFFFFu);
    EXPECT_EQ(out.transforms[1], 41u | 0x100);
    ASSERT_EQ(out.pixelConstants.count, 1u);
    // Ids below SHADER_CONST_COUNT belong to the built-in constants, so material constant 0 has
    // the id SHADER_CONST_COUNT.
    EXPECT_EQ(out.pixelConstants.pairs[0].id, SHADER_CONST_COUNT + 0);   // "tint", registered first

    Dx9ShaderVertexParams params{};
    m_context->shaderArray[5]->GetVertexParams(0, &params);
    EXPECT_EQ(params.flags, 1u | 0x10) << "the material's halved colour";
}

// The built-in blocks' chunk writer (grmatblock.h) gives a chunk the back
// end reads: shader-model-1.1 programs of one pass over the block's
// textures, with its own vertex program or a generated one.
TEST_F(BinaryShaderTest, TheBuiltInBlocksChunkIsTaken) {
    // The low 16 bits hold the version, here 1.1. The chunk has to ask for no more than that to be
    // taken.
    m_context->desc.vsVersion = 0xFFFE0101;
    m_context->desc.psVersion = 0xFFFF0101;
    const std::vector<uint32_t> pixel = Dx9TestAssemble("ps_1_1\ntex t0\ntex t1\nlrp r0, t1.a, t1, t0\nmul r0, r0, c1\n");
    const std::vector<uint32_t> vertex =
        Dx9TestAssemble("vs_1_1\ndcl_position v0\ndcl_texcoord v7\nm4x4 oPos, v0, c0\nmov oT0, v7\nadd oT1, v7, c5\n");
    // The program points at the token vector, which must live until the chunk is written, and its
    // size is in bytes, hence the times 4. In {"tint", 1} the 1 is a plain register number, unlike
    // the packed register and count that Dx9TestShaderRecord takes.
    const GrShaderChunkProgram ps{pixel.data(), uint32_t(pixel.size() * 4), {{"tint", 1}}};
    const GrShaderChunkProgram vs{vertex.data(), uint32_t(vertex.size() * 4),
                                  {{"grWorldViewProj", 0, 4}, {"waveHeight", 5}}};
    GrShaderChunkPass pass;
    pass.textures = 2;
    pass.wrap = true;
    pass.coordWords = {0, 0};
    Make(GrMaterialShaderChunk(ps, vs, pass));
    ASSERT_TRUE(IsBinary()) << "its own vertex program";
    Dx9ShaderPassOut out{};
    uint32_t last = 0;
    ASSERT_EQ(Dx9ShaderApplyPass(m_context, 5, 0, &out, &last), 1u);
    EXPECT_EQ(last, 1u);
    EXPECT_EQ(out.samplerCount, 2u);
    EXPECT_EQ(out.textureLayers[0], 0);
    EXPECT_EQ(out.textureLayers[1], 1);
    ASSERT_EQ(out.pixelConstants.count, 1u);

    // Without a vertex program the back end generates one.
    Make(GrMaterialShaderChunk(ps, GrShaderChunkProgram{}, pass), 6);
    // False is expected even though the chunk is usable, since the pass has no vertex program of
    // its own; the pass is applied as well to show that it works.
    EXPECT_FALSE(IsBinary(6));
    ASSERT_EQ(Dx9ShaderApplyPass(m_context, 6, 0, &out, &last), 1u);
    EXPECT_EQ(out.samplerCount, 2u);
}

// A built-in block's pass that lays its colour over the frame by its alpha
// sets the blend states, one that tests its alpha the test's states; a
// plain one leaves the frame's defaults.
TEST_F(BinaryShaderTest, ABuiltInBlocksPassBlendsByItsAlphaWhenAsked) {
    m_context->desc.vsVersion = 0xFFFE0101;
    m_context->desc.psVersion = 0xFFFF0101;
    const std::vector<uint32_t> pixel = Dx9TestAssemble("ps_1_1\ntex t0\nmov r0, t0\n");
    const GrShaderChunkProgram ps{pixel.data(), uint32_t(pixel.size() * 4), {}};
    GrShaderChunkPass pass;
    pass.textures = 1;
    pass.coordWords = {0};
    // Applies pass 0 from a reset state and returns just its alpha-test and blend calls, in the
    // order made. Without the reset, states left by the previous case could hide or add calls.
    const auto blendCalls = [&](uint32_t id) {
        Dx9ShaderReset(m_context);
        const size_t mark = Mark();
        Dx9ShaderPassOut out{};
        uint32_t last = 0;
        EXPECT_EQ(Dx9ShaderApplyPass(m_context, id, 0, &out, &last), 1u);
        std::vector<std::string> blend;
        for (const std::string& call : Calls(mark))
            for (const char* state : {"(15,", "(19,", "(20,", "(24,", "(25,", "(27,"})
                if (call.rfind(std::string("SetRenderState") + state, 0) == 0)
                    blend.push_back(call);
        return blend;
    };
    // In Direct3D's numbering, 19 and 20 are the source and destination blend factors, with 5 for
    // source alpha and 6 for its inverse. 15 turns the alpha test on, 24 is its reference and 25
    // its comparison, where 7 is greater or equal.
    const struct {
        bool blend;
        uint32_t alphaTest;
        std::vector<std::string> calls;
    } cases[] = {
        {false, 0, {}},
        {true, 0, {"SetRenderState(19, 5)", "SetRenderState(20, 6)", "SetRenderState(27, 1)"}},
        // Tested at 128 or more (the test's states in the order of their
        // numbers), then blended at 64 or more.
        {false, 128, {"SetRenderState(15, 1)", "SetRenderState(24, 128)", "SetRenderState(25, 7)"}},
        {true,
         64,
         {"SetRenderState(15, 1)", "SetRenderState(19, 5)", "SetRenderState(20, 6)", "SetRenderState(24, 64)",
          "SetRenderState(25, 7)", "SetRenderState(27, 1)"}},
    };
    // A new id for each case gives each its own shader, so nothing has to be destroyed between
    // them.
    uint32_t id = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(id);
        pass.blendByAlpha = c.blend;
        pass.alphaTest = c.alphaTest;
        Make(GrMaterialShaderChunk(ps, GrShaderChunkProgram{}, pass), id);
        EXPECT_EQ(blendCalls(id), c.calls);
        ++id;
    }
}

// A block of two passes: the second draws its own textures (stage k the
// texture it names) with its own vertex program, added over the first.
TEST_F(BinaryShaderTest, ABuiltInBlockOfTwoPassesAddsTheSecond) {
    m_context->desc.vsVersion = 0xFFFE0101;
    m_context->desc.psVersion = 0xFFFF0101;
    const std::vector<uint32_t> plain = Dx9TestAssemble("ps_1_1\ntex t0\ntex t1\nmul r0, t0, t1\n");
    const std::vector<uint32_t> shine = Dx9TestAssemble("ps_1_1\ntex t0\nmul r0, t0, v0\n");
    const std::vector<uint32_t> vertex =
        Dx9TestAssemble("vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0\nmov oD0, c4\nmov oT0, v0\n");
    GrShaderChunkPassDef first;
    first.pixel = {plain.data(), uint32_t(plain.size() * 4), {}};
    first.textures = {0, 1};
    first.coordWords = {0, 0};
    GrShaderChunkPassDef second;
    second.pixel = {shine.data(), uint32_t(shine.size() * 4), {}};
    second.vertex = {vertex.data(), uint32_t(vertex.size() * 4), {{"grWorldViewProj", 0, 4}, {"shineColour", 4}}};
    // Texture 2 goes on stage 0 of this pass, so the pass reports one sampler whose layer is 2.
    second.textures = {2};
    second.coordWords = {0};
    second.blend = GR_SHADER_CHUNK_BLEND_ADD;
    Make(GrMaterialShaderChunkPasses(3, false, true, {first, second}));
    ASSERT_EQ(m_context->shaderArray[5]->GetPassCount(), 2u);
    EXPECT_FALSE(IsBinary()) << "the first pass's vertex shader is generated";
    // Resets before applying, so the calls returned are those the pass needs by itself rather than
    // the difference from the pass before.
    const auto pass = [&](uint32_t index, Dx9ShaderPassOut* out, uint32_t* last) {
        Dx9ShaderReset(m_context);
        const size_t mark = Mark();
        EXPECT_EQ(Dx9ShaderApplyPass(m_context, 5, index, out, last), 1u);
        std::vector<std::string> blend;
        for (const std::string& call : Calls(mark))
            if (call.rfind("SetRenderState(19,", 0) == 0 || call.rfind("SetRenderState(20,", 0) == 0 ||
                call.rfind("SetRenderState(27,", 0) == 0)
                blend.push_back(call);
        return blend;
    };
    Dx9ShaderPassOut out{};
    // Starts at 1 so that the 0 expected after the first of two passes must have been written by
    // the call.
    uint32_t last = 1;
    EXPECT_TRUE(pass(0, &out, &last).empty());
    EXPECT_EQ(last, 0u);
    ASSERT_EQ(out.samplerCount, 2u);
    EXPECT_EQ(out.textureLayers[0], 0);
    EXPECT_EQ(out.textureLayers[1], 1);
    // Factor 2 is one for both source and destination, which adds the second pass's colour to the
    // first's.
    EXPECT_EQ(pass(1, &out, &last),
              (std::vector<std::string>{"SetRenderState(19, 2)", "SetRenderState(20, 2)", "SetRenderState(27, 1)"}));
    EXPECT_EQ(last, 1u);
    ASSERT_EQ(out.samplerCount, 1u);
    EXPECT_EQ(out.textureLayers[0], 2);
    Dx9ShaderVertexParams params{};
    // IsBinary() asks about pass 0, so the second pass is queried directly.
    m_context->shaderArray[5]->GetVertexParams(1, &params);
    EXPECT_NE(params.binaryId, SHADER_NO_REGISTER) << "the second pass's own vertex program";
}

// Follows "waveHeight" in register 5 through its sources: the draw's value wins, then the
// device's, and with neither the register keeps what it had.
TEST_F(BinaryShaderTest, MaterialConstantsComeFromTheDrawThenTheDevice) {
    Make(Dx9TestChunkBytes(Basic({Technique("high")})));
    uint32_t registerMap[SHADER_CONST_COUNT];
    // "waveHeight" is the first material constant the front end hears of.
    const Dx9ShaderDrawConst draw[] = {{0, {1, 2, 3, 4}}};
    ShaderFront().deviceConstants = {5, 6, 7, 8};
    size_t mark = Mark();
    ASSERT_EQ(Dx9ShaderBindVertexShader(m_context, 5, 0, 0, 0x2, 0, 0, draw, 1, registerMap), 1u);
    // A built-in constant is not sent by the bind, which logs a call for register 5 alone; its
    // place is reported through the map.
    EXPECT_EQ(registerMap[SHADER_CONST_WORLD_VIEW_PROJ], ShaderRegisterWord(0, 4));
    EXPECT_EQ(SysD3d9LogLines({SYS_D3D9_CALL_SetVertexShaderConstantF}, mark),
              (std::vector<std::string>{"SetVertexShaderConstantF(5, 1)"}));
    EXPECT_EQ(m_context->vsConstants[5][2], 3.0f);
    // Without the draw's value the device's; the same value is not sent twice.
    mark = Mark();
    // The first bind replaces the draw's 1, 2, 3, 4 with 5, 6, 7, 8. The second finds the same
    // values in the context's copy of the registers, so both together make one call.
    ASSERT_EQ(Dx9ShaderBindVertexShader(m_context, 5, 0, 0, 0x2, 0, 0, nullptr, 0, registerMap), 1u);
    ASSERT_EQ(Dx9ShaderBindVertexShader(m_context, 5, 0, 0, 0x2, 0, 0, nullptr, 0, registerMap), 1u);
    EXPECT_EQ(SysD3d9LogLines({SYS_D3D9_CALL_SetVertexShaderConstantF}, mark).size(), 1u);
    EXPECT_EQ(m_context->vsConstants[5][0], 5.0f);
    // Beyond the device's constants the register is left alone.
    ShaderFront().deviceConstants = {};
    mark = Mark();
    ASSERT_EQ(Dx9ShaderBindVertexShader(m_context, 5, 0, 0, 0x2, 0, 0, nullptr, 0, registerMap), 1u);
    EXPECT_TRUE(SysD3d9LogLines({SYS_D3D9_CALL_SetVertexShaderConstantF}, mark).empty());
    EXPECT_EQ(m_context->vsConstants[5][0], 5.0f);
}

// Two ids are made from the same bytes, and the first is destroyed after its pass was applied and
// while a pixel shader is bound. The second must still apply its pass afterwards.
TEST_F(BinaryShaderTest, SharedShadersAreReleasedWithTheirLastMaterial) {
    const std::vector<uint8_t> chunk = Dx9TestChunkBytes(Basic({Technique("high")}));
    Make(chunk, 5);
    Make(chunk, 6);
    Dx9ShaderPassOut a{}, b{};
    uint32_t last = 0;
    Dx9ShaderApplyPass(m_context, 5, 0, &a, &last);
    Dx9ShaderApplyPass(m_context, 6, 0, &b, &last);
    EXPECT_EQ(m_context->currentPixelShader != nullptr, true);
    Dx9ShaderDestroy(m_context, 5);
    EXPECT_EQ(Dx9ShaderApplyPass(m_context, 6, 0, &b, &last), 1u);
    Dx9ShaderDestroy(m_context, 6);
}

// Chunks are downloaded content: whatever is wrong with one, the material
// falls back to the fixed-function shader with a line in the log.
TEST_F(BinaryShaderTest, BrokenChunksFallBackToTheStageShader) {
    // Changes the chunk before it is written, so the writer lays out counts and offsets to match
    // and the change itself is the one thing wrong.
    const auto with = [](auto change) {
        Dx9TestChunk chunk = Basic({Technique("high")});
        change(chunk);
        return Dx9TestChunkBytes(chunk);
    };
    // Overwrites one word of finished bytes, for the tags, counts and offsets that the writer
    // fills in itself. The bytes come by value, so the good chunk stays intact for the next case.
    const auto patch = [](std::vector<uint8_t> bytes, size_t at, uint32_t value) {
        std::memcpy(&bytes[at], &value, 4);
        return bytes;
    };
    const std::vector<uint8_t> good = Dx9TestChunkBytes(Basic({Technique("high")}));
    const auto word = [&](size_t at) {
        uint32_t value;
        std::memcpy(&value, &good[at], 4);
        return size_t(value);
    };
    // Offsets count from the field that holds them, so each step adds the field's position to its
    // content. If the word at 28 were 4, the table would start at 32, and its first entry would
    // again be relative to 32.
    const size_t techniqueTable = 28 + word(28);
    const size_t technique = techniqueTable + word(techniqueTable);
    const size_t passTable = technique + 20 + word(technique + 20);
    const size_t pass = passTable + word(passTable);
    struct Case {
        const char* name;
        std::vector<uint8_t> chunk;
    };
    // Some cases sit just past a limit. A mask of 3 needs two values and gets one; bit 20 of the
    // second mask is state 52, the stencil switch; index 2 is one too many for two shaders or two
    // blocks. The pass count of 0x40000000 times 4 bytes is 2^32, which is 0 in 32 bits, so the
    // size of that table must not be worked out in 32 bits.
    const Case cases[] = {
        {"program shorter than its masks", with([](Dx9TestChunk& c) { c.techniques[0].passes[0].renderStates = {3, 0, 1}; })},
        {"stencil enable is not managed",
         with([](Dx9TestChunk& c) { c.techniques[0].passes[0].renderStates = {0, 1u << 20, 1}; })},
        {"sampler program of an unmanaged state", with([](Dx9TestChunk& c) { c.samplers[1].program = {1u << 4, 0}; })},
        {"pixel shader index", with([](Dx9TestChunk& c) { c.techniques[0].passes[0].pixelShader = 2; })},
        {"pixel shader that is a vertex shader", with([](Dx9TestChunk& c) { c.techniques[0].passes[0].pixelShader = 1; })},
        {"sampler-block index", with([](Dx9TestChunk& c) { c.techniques[0].passes[0].samplers = {0, 2}; })},
        {"eight samplers", with([](Dx9TestChunk& c) { c.techniques[0].passes[0].samplers.assign(8, 0); })},
        {"vector 14", with([](Dx9TestChunk& c) { c.techniques[0].passes[0].texCoords[1] = 14; })},
        {"eight coordinates", with([](Dx9TestChunk& c) {
             // Coordinates and transforms grow together, which leaves the count of 8, above the
             // limit of 7, as the fault.
             c.techniques[0].passes[0].texCoords.assign(8, 0);
             c.techniques[0].passes[0].transforms.assign(8, 0xFFFFFFFF);
         })},
        {"no tokens", with([](Dx9TestChunk& c) { c.shaders[0] = Dx9TestShaderRecord({}); })},
        {"bytecode that is not", with([](Dx9TestChunk& c) { c.shaders[0] = Dx9TestShaderRecord({0xFFFF0200, 0x12345678, 7}); })},
        {"a shader above the device", with([](Dx9TestChunk& c) {
             c.shaders[0] = Dx9TestShaderRecord(Dx9TestAssemble("ps_3_0\nmov oC0, c0\n"));
         })},
        {"a constant of no registers", with([](Dx9TestChunk& c) {
             // A bare 1 is register 1 with a count of zero, where ShaderRegisterWord(1, 1) would
             // give it one register.
             c.shaders[0] = Dx9TestShaderRecord(Dx9TestAssemble(PIXEL_TINT), {{"tint", 1}});
         })},
        {"technique tag", patch(good, technique, 0)},
        {"pass tag", patch(good, pass, MMAT_DATA_CHUNK_TECHNIQUE)},
        {"pass count past the end", patch(good, technique + 16, 0x40000000)},
        {"chunk tag", patch(good, 0, 0x12345678)},
        {"technique table past the end", patch(good, 28, 0x7FFFFFFF)},
        {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2))},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so a line logged for an earlier chunk cannot satisfy the
        // check for this one.
        LogCapture log;
        Dx9ShaderDestroy(m_context, 5);
        Make(c.chunk);
        EXPECT_FALSE(IsBinary());
        EXPECT_EQ(Dx9ShaderValidate(m_context, 5), DDI_RESULT_OK) << "the stage shader draws it";
        EXPECT_TRUE(log.Saw(u"Invalid shader data for 5."));
    }
}

}  // namespace shaderbinary
