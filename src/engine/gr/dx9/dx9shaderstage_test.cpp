/*
 * Checks how stage definitions turn into device calls and pass data for fixed-function materials.
 * Each test installs a front-end callback that supplies definitions for material 1, has the shader
 * compiled on first use, and compares recorded calls or returned fields with literal values. The
 * call lists hold raw Direct3D numbers in ascending state order, because the programs walk their
 * mask bits upwards. A compiled material keeps its passes, so a test that changes the definitions
 * has to destroy it first.
 */
#include "engine/gr/dx9/dx9compat.h"
#include "engine/gr/dx9/dx9shader_fixture.h"
#include "engine/gr/dx9/dx9shaderstage.h"

namespace {

class StageShaderTest : public ShaderTest {
protected:
    // Material 1 with a single pass of these definitions.
    void OnePass(std::vector<DdiStageDef> defs, uint32_t materialFlags = 0) {
        // The lambda holds copies of the arguments because it runs later, when the shader is
        // created. Setting last to 1 on the first request gives the material a single pass.
        ShaderFront().getPass = [defs, materialFlags](uint32_t, uint32_t*, std::vector<DdiStageDef>* out,
                                                      uint32_t* flags, uint32_t* last) {
            *out = defs;
            *flags = materialFlags;
            *last = 1;
            return true;
        };
    }
    // The calls applying pass 0 of material 1 makes on a freshly reset
    // device, and what it hands back.
    std::vector<std::string> Apply(Dx9ShaderPassOut* out = nullptr, uint32_t pass = 0) {
        // The reset sends a long run of defaults, so it has to come before the mark. It also
        // empties the state masks, so each state a program lists is sent, whatever an earlier pass
        // left set.
        Dx9ShaderReset(m_context);
        const size_t mark = Mark();
        Dx9ShaderPassOut local{};
        uint32_t last = 0;
        EXPECT_EQ(Dx9ShaderApplyPass(m_context, 1, pass, out ? out : &local, &last), 1u);
        return Calls(mark);
    }
    std::vector<std::string> RenderStates(Dx9ShaderPassOut* out = nullptr) {
        std::vector<std::string> states;
        for (const std::string& line : Apply(out))
            if (line.rfind("SetRenderState", 0) == 0)
                states.push_back(line);
        return states;
    }

    void SetUp() override {
        ShaderTest::SetUp();
        m_context = MakeHidden();
    }
    Dx9Context* m_context = nullptr;
};

TEST_F(StageShaderTest, AnOpaqueSingleTexturePassProgramsItsStageAndTwoRenderStates) {
    OnePass({StageTexture(0), StageFrame(0)});
    Dx9ShaderPassOut out{};
    // Only states that differ from their defaults are listed: the colour operation of stage 0 is
    // missing because modulate is its default. The program 0 that disables stage 1 sends nothing
    // either, as the mask of that stage is already empty.
    EXPECT_EQ(Apply(&out), (std::vector<std::string>{
                               "SetTextureStageState(0, 3, 0)",   // colour: texture times diffuse
                               "SetTextureStageState(0, 4, 4)",   // alpha: the same
                               "SetTextureStageState(0, 6, 0)",
                               "SetSamplerState(0, 5, 2)",        // linear, point mips
                               "SetSamplerState(0, 6, 2)",
                               "SetSamplerState(0, 7, 1)",
                               "SetRenderState(22, 1)",           // no culling
                               "SetRenderState(55, 3)",           // stencil pass replaces
                           }));
    EXPECT_EQ(out.samplerCount, 1u);
    EXPECT_EQ(out.texCoordCount, 1u);
    EXPECT_EQ(out.texCoords[0], 0u);
    EXPECT_EQ(out.textureLayers[0], 0);
    EXPECT_EQ(out.transforms[0], 0xFFFFFFFFu);
    EXPECT_EQ(out.passFlags, 0u);
    EXPECT_EQ(out.pixelConstants.count, 0u);

    Dx9ShaderVertexParams params{};
    m_context->shaderArray[1]->GetVertexParams(0, &params);
    EXPECT_EQ(params.binaryId, SHADER_NO_REGISTER);
    EXPECT_EQ(params.flags, 0u);
    EXPECT_EQ(params.texCoordCount, 1u);
}

TEST_F(StageShaderTest, BlendModesProgramBlendingAndTheAlphaTest) {
    struct Case {
        uint32_t mode;
        uint32_t texFlags;   // of the texture stage
        std::vector<std::string> states;
    };
    // Mode 7 blends by source alpha (5 and 6) and passes alpha of at least 1, so fully transparent
    // pixels are dropped; mode 8 swaps the factors and passes alpha up to 254. Mode 5 lists no
    // reference value and mode 13 no destination factor, since both are at their defaults.
    const Case cases[] = {
        {0, 0, {"SetRenderState(22, 1)", "SetRenderState(55, 3)"}},
        {2, STAGE_TEXFLAG_HIGH_ALPHA_REF,
         {"SetRenderState(15, 1)", "SetRenderState(22, 1)", "SetRenderState(24, 63)", "SetRenderState(25, 4)",
          "SetRenderState(27, 1)", "SetRenderState(55, 3)"}},
        {1, 0,
         {"SetRenderState(15, 1)", "SetRenderState(22, 1)", "SetRenderState(24, 128)", "SetRenderState(25, 7)",
          "SetRenderState(27, 1)", "SetRenderState(55, 3)"}},
        {5, 0,
         {"SetRenderState(15, 1)", "SetRenderState(20, 5)", "SetRenderState(22, 1)", "SetRenderState(25, 7)",
          "SetRenderState(27, 1)", "SetRenderState(55, 3)"}},
        {7, 0,
         {"SetRenderState(15, 1)", "SetRenderState(19, 5)", "SetRenderState(20, 6)", "SetRenderState(22, 1)",
          "SetRenderState(24, 1)", "SetRenderState(25, 7)", "SetRenderState(27, 1)", "SetRenderState(55, 3)"}},
        {8, 0,
         {"SetRenderState(15, 1)", "SetRenderState(19, 6)", "SetRenderState(20, 5)", "SetRenderState(22, 1)",
          "SetRenderState(24, 254)", "SetRenderState(25, 4)", "SetRenderState(27, 1)", "SetRenderState(55, 3)"}},
        {13, 0,
         {"SetRenderState(19, 9)", "SetRenderState(22, 1)", "SetRenderState(27, 1)", "SetRenderState(55, 3)"}},
        {3, STAGE_TEXFLAG_WIREFRAME,   // the wireframe flag counts on the frame's definition only
         {"SetRenderState(20, 2)", "SetRenderState(22, 1)", "SetRenderState(27, 1)", "SetRenderState(55, 3)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        // Without this the shader compiled for the previous case would be applied again and the
        // new definitions would not be read.
        Dx9ShaderDestroy(m_context, 1);
        DdiStageDef stage = StageTexture(0);
        stage.texFlags = c.texFlags;
        OnePass({stage, StageFrame(int32_t(c.mode))});
        EXPECT_EQ(RenderStates(), c.states);
    }
}

TEST_F(StageShaderTest, MaterialFlagsSetCullingStencilAndWrites) {
    struct Case {
        uint32_t materialFlags;
        uint32_t frameFlags;
        std::vector<std::string> states;
        uint32_t passFlags;
    };
    // Counter-clockwise culling is the default, so the first case has no state 22. The stencil
    // increment and decrement bits are both part of STAGE_MAT_NO_COLOR, and the decrement case
    // shows that this wins over STAGE_MAT_ALPHA_ONLY.
    const Case cases[] = {
        {STAGE_MAT_CULL_CCW, 0, {"SetRenderState(55, 3)"}, 0},
        {STAGE_MAT_CULL_CW | STAGE_MAT_STENCIL_LESS, 0,
         {"SetRenderState(22, 2)", "SetRenderState(55, 3)", "SetRenderState(56, 2)"}, 0},
        {STAGE_MAT_STENCIL_INCR, 0, {"SetRenderState(22, 1)", "SetRenderState(55, 4)"},
         SHADER_PASS_NO_COLOR_WRITES},
        {STAGE_MAT_STENCIL_DECR | STAGE_MAT_ALPHA_ONLY, 0, {"SetRenderState(22, 1)", "SetRenderState(55, 5)"},
         SHADER_PASS_NO_COLOR_WRITES},
        {STAGE_MAT_ALPHA_ONLY, STAGE_TEXFLAG_WIREFRAME,
         {"SetRenderState(8, 2)", "SetRenderState(22, 1)", "SetRenderState(55, 3)"}, SHADER_PASS_ALPHA_WRITES_ONLY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.materialFlags);
        Dx9ShaderDestroy(m_context, 1);
        OnePass({StageTexture(0), StageFrame(0, c.frameFlags)}, c.materialFlags);
        Dx9ShaderPassOut out{};
        EXPECT_EQ(RenderStates(&out), c.states);
        EXPECT_EQ(out.passFlags, c.passFlags);
    }
}

TEST_F(StageShaderTest, TextureCoordinateWordsFollowTheSource) {
    struct Case {
        int32_t set;
        uint32_t texFlags;
        int32_t transform;
        uint32_t word;
        uint32_t transformWord;
        uint32_t passFlags;
    };
    // A set of 0 or more goes into the word as it is, while a negative one selects another source
    // and adds 0x200. Transform -1 gives 0xFFFFFFFF; transform 2 is handed on and adds 0x8000 to
    // the coordinate word. In the last case 0x100 and 0x10000 take the place of those two bits,
    // the transform word becomes 5 | 0x100, and the pass flags are 0x400 | 0x800 = 0xC00.
    const Case cases[] = {
        {3, 0, -1, 3, 0xFFFFFFFF, 0},
        {-1, 0, -1, 44 | 0x200, 0xFFFFFFFF, 0},
        {-2, 0, -1, 43 | 0x200, 0xFFFFFFFF, 0},
        {-3, 0, -1, 0x2028 | 0x200, 0xFFFFFFFF, 0},   // view-space reflection
        {1, 0, 2, 1 | 0x8000, 2, 0x800},
        {-1, STAGE_TEXFLAG_PROJECTED | DDI_TEXFLAG_PROCEDURAL_3D | STAGE_TEXFLAG_TRANSFORM, 5,
         44 | 0x100 | 0x10000, 5 | 0x100, 0xC00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "set " << c.set);
        Dx9ShaderDestroy(m_context, 1);
        DdiStageDef stage = StageTexture(2, c.set);
        stage.texFlags = c.texFlags;
        stage.texTransform = c.transform;
        OnePass({stage, StageFrame(0)});
        Dx9ShaderPassOut out{};
        Apply(&out);
        EXPECT_EQ(out.texCoords[0], c.word);
        EXPECT_EQ(out.transforms[0], c.transformWord);
        EXPECT_EQ(out.passFlags, c.passFlags);
        EXPECT_EQ(out.textureLayers[0], 2);
    }
    // A stage without a texture has no coordinates.
    Dx9ShaderDestroy(m_context, 1);
    OnePass({StageTexture(-1), StageFrame(0)});
    Dx9ShaderPassOut out{};
    Apply(&out);
    EXPECT_EQ(out.texCoords[0], 0xFFFFFFFFu);
}

TEST_F(StageShaderTest, AnUnsupportedOperationIsRefittedIntoFewerStages) {
    // The offer counts the frame's definition too, so 3 texture stages are offered as 4. After the
    // failure in the second texture stage the front end is asked again with 2, which is room for
    // one texture stage and the frame.
    m_context->desc.textureStages = 3;
    std::vector<uint32_t> offered;
    ShaderFront().getPass = [&offered](uint32_t, uint32_t* stageCount, std::vector<DdiStageDef>* defs, uint32_t*,
                                       uint32_t* last) {
        offered.push_back(*stageCount);
        if (*stageCount >= 3)
            *defs = {StageTexture(0), StageTexture(1, 0, 1), StageFrame(0)};   // op 1 is not supported
        else
            *defs = {StageTexture(0), StageFrame(0)};
        *last = 1;
        return true;
    };
    Dx9ShaderPassOut out{};
    Apply(&out);
    EXPECT_EQ(offered, (std::vector<uint32_t>{4, 2}));
    EXPECT_EQ(out.samplerCount, 1u);
}

TEST_F(StageShaderTest, ARefitThatLeavesNoTextureStageLeavesTheMaterialUndrawn) {
    ShaderFront().getPass = [](uint32_t, uint32_t*, std::vector<DdiStageDef>* defs, uint32_t*, uint32_t*) {
        *defs = {StageTexture(0, 0, 1), StageFrame(0)};
        return true;
    };
    EXPECT_EQ(Dx9ShaderValidate(m_context, 1), DDI_RESULT_UNSUPPORTED);
}

TEST_F(StageShaderTest, StagesAndSamplersFollowTheirFlags) {
    // With 4x and 8x anisotropy but not 16x, sampler state 10 comes out as 8, the highest level
    // the device claims.
    m_context->desc.caps = (m_context->desc.caps & ~DX9_CAPS_ANISOTROPY_16) | DX9_CAPS_ANISOTROPY_4 |
                           DX9_CAPS_ANISOTROPY_8;
    DdiStageDef first = StageTexture(0);
    first.texFlags = STAGE_TEXFLAG_ANISOTROPIC | STAGE_TEXFLAG_CLAMP_U | STAGE_TEXFLAG_LOD_BIAS_DOWN |
                     STAGE_TEXFLAG_MIP_LINEAR;
    DdiStageDef second = {0x4 | 0x100 | 0x1000 | 0x2, 3, 16, STAGE_TEXFLAG_CLAMP_V, 1, 1, -1, -1, -1};
    OnePass({first, second, StageFrame(0)});
    const std::vector<std::string> calls = Apply();
    // Each stage sends its texture-stage states, then its sampler states, and the render states
    // come last. 3204448256 is 0xBF000000, the bits of the float -0.5, because Direct3D takes the
    // LOD bias as a float in a DWORD. Anisotropy changes only the minifying filter (state 6 is 3).
    // In stage 1, 19 is the factor argument 3 with the complement bit 0x10.
    const std::vector<std::string> expected = {
        "SetTextureStageState(0, 3, 0)",  "SetTextureStageState(0, 4, 4)",  "SetTextureStageState(0, 6, 0)",
        "SetSamplerState(0, 1, 3)",       "SetSamplerState(0, 5, 2)",       "SetSamplerState(0, 6, 3)",
        "SetSamplerState(0, 7, 2)",       "SetSamplerState(0, 8, 3204448256)",    "SetSamplerState(0, 10, 8)",
        // Stage 1: the factor plus the complemented factor; alpha takes
        // argument 2.
        "SetTextureStageState(1, 1, 7)",  "SetTextureStageState(1, 2, 3)",  "SetTextureStageState(1, 3, 19)",
        "SetTextureStageState(1, 4, 3)",  "SetSamplerState(1, 2, 3)",       "SetSamplerState(1, 5, 2)",
        "SetSamplerState(1, 6, 2)",       "SetSamplerState(1, 7, 1)",       "SetRenderState(22, 1)",
        "SetRenderState(55, 3)",
    };
    EXPECT_EQ(calls, expected);
}

TEST_F(StageShaderTest, HazeTurnsTheFogTowardsTheBlendModesColour) {
    m_context->hazeEnabled = 1;
    m_context->hazeColor = 0xff204060;
    // Mode 3 adds to the frame buffer, so black fog adds nothing; mode 13 multiplies, so white fog
    // changes nothing. Mode 7 has no colour of its own and returns the second argument.
    EXPECT_EQ(Dx9ShaderStageFogColor(3, 1), 0u);
    EXPECT_EQ(Dx9ShaderStageFogColor(13, 1), 0xFFFFFFFFu);
    EXPECT_EQ(Dx9ShaderStageFogColor(14, 1), 0xFF7F7F7Fu);
    EXPECT_EQ(Dx9ShaderStageFogColor(7, 1), 1u);
    OnePass({StageTexture(0), StageFrame(7)});
    std::vector<std::string> calls = Apply();
    ASSERT_FALSE(calls.empty());
    // 4280303712 is 0xFF204060, the haze colour set above, and it goes out ahead of the stage
    // programs.
    EXPECT_EQ(calls[0], "SetRenderState(34, 4280303712)");
    // The same colour is not sent twice.
    const size_t mark = Mark();
    // The pass is applied directly here, because Apply would reset the device and every listed
    // state would be sent again.
    Dx9ShaderPassOut out{};
    uint32_t last = 0;
    Dx9ShaderApplyPass(m_context, 1, 0, &out, &last);
    EXPECT_TRUE(Calls(mark).empty());
    EXPECT_EQ(last, 1u);
}

TEST_F(StageShaderTest, LaterPassesAreMarkedAndTheLastPassIsReported) {
    ShaderFront().getPass = [](uint32_t pass, uint32_t*, std::vector<DdiStageDef>* defs, uint32_t* flags,
                               uint32_t* last) {
        // The layer equals the pass number, so the loop below can tell that each pass is applied
        // from its own record. Pass 2 escapes the later-pass mark through its texture flag,
        // although the material flags are the same for all three.
        DdiStageDef stage = StageTexture(int32_t(pass));
        if (pass == 2)
            stage.texFlags = STAGE_TEXFLAG_NOT_LATER;
        *defs = {stage, StageFrame(pass ? 3 : 0)};
        *flags = 0x4000000;
        *last = pass == 2;
        return true;
    };
    Dx9Shader* shader = Dx9ShaderGet(m_context, 1);
    ASSERT_EQ(shader->GetPassCount(), 3u);
    const uint32_t expected[] = {0, SHADER_PASS_LATER, 0};
    for (uint32_t pass = 0; pass < 3; ++pass) {
        Dx9ShaderPassOut out{};
        // 7 is neither of the expected results, so a call that leaves last unwritten fails the
        // check.
        uint32_t last = 7;
        EXPECT_EQ(Dx9ShaderApplyPass(m_context, 1, pass, &out, &last), 1u);
        EXPECT_EQ(out.passFlags, expected[pass]);
        EXPECT_EQ(out.textureLayers[0], int32_t(pass));
        EXPECT_EQ(last, pass == 2 ? 1u : 0u);
    }
}

TEST_F(StageShaderTest, BumpMappingIsRefusedWhereTheDriverCannotDoIt) {
    // The flag has to be set before Dx9ShaderValidate, where the pass is first compiled. Operation
    // 23 is D3DTOP_BUMPENVMAPLUMINANCE.
    m_context->desc.compatFlags |= COMPAT_NO_BUMP_LUMINANCE;
    OnePass({StageTexture(0, 0, 23), StageFrame(0)});
    EXPECT_EQ(Dx9ShaderValidate(m_context, 1), DDI_RESULT_UNSUPPORTED);
}

TEST_F(StageShaderTest, DiffuseArgumentsAskForLighting) {
    DdiStageDef stage = StageTexture(0);
    // These argument bits raise bit 0 of the vertex-shader flags; the arguments StageTexture
    // supplies by itself leave the flags at 0, as the opaque pass test shows.
    stage.argMask = 0x10 | 0x400;
    OnePass({stage, StageFrame(0)});
    Dx9Shader* shader = Dx9ShaderGet(m_context, 1);
    Dx9ShaderVertexParams params{};
    shader->GetVertexParams(0, &params);
    EXPECT_EQ(params.flags, 1u);
}

}  // namespace
