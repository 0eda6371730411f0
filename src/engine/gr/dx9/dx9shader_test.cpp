/*
 * Runs state programs, constant names and shader objects against the recording back end and
 * compares what it logged or left in the context. The state tests make a hidden device and take a
 * mark just before the action, so the calls of device creation stay out of the comparison. The
 * shader object tests send packets to context 1 and look at its shader array, with the material's
 * passes scripted through the shared front end. The fixture clears that script before each test,
 * so no scripted pass carries over.
 */
#include "engine/gr/dx9/dx9shader_fixture.h"

#include <cstring>

namespace {

using StateProgramTest = ShaderTest;

// Gives only the position inside a mask word; the test picks the word itself. State 55 is bit 23
// and has to go in the second word.
constexpr uint32_t Bit(uint32_t state) { return 1u << (state % 32); }

TEST_F(StateProgramTest, ARenderStateProgramSendsOnlyWhatChangesAndResetsWhatItDropped) {
    Dx9Context* context = MakeHidden();
    // A render-state program is two mask words followed by one value per set bit, in rising state
    // order: here 19 gets 5, 20 gets 6 and 27 gets 1.
    const uint32_t blend[] = {Bit(19) | Bit(20) | Bit(27), 0, 5, 6, 1};
    const uint32_t cull[] = {Bit(22), Bit(55), 1, 3};
    const uint32_t empty[] = {0, 0};
    struct Step {
        const uint32_t* program;
        uint32_t count;
        std::vector<std::string> sent;
    };
    // The steps share one context, so each expectation depends on the step before. The cull
    // program lacks 19, 20 and 27, so these first go back to their defaults 2, 1 and 0, and only
    // then are its own two states sent.
    const Step steps[] = {
        {blend, 5, {"SetRenderState(19, 5)", "SetRenderState(20, 6)", "SetRenderState(27, 1)"}},
        {blend, 5, {}},   // the same program again sends nothing
        {cull, 4,
         {"SetRenderState(19, 2)", "SetRenderState(20, 1)", "SetRenderState(27, 0)", "SetRenderState(22, 1)",
          "SetRenderState(55, 3)"}},
        {empty, 2, {"SetRenderState(22, 3)", "SetRenderState(55, 1)"}},   // back to the defaults
        {empty, 2, {}},
    };
    for (const Step& step : steps) {
        const size_t mark = Mark();
        Dx9ShaderApplyRsProgram(context, step.count, step.program);
        EXPECT_EQ(Calls(mark), step.sent);
    }
    // A mask bit stands for a state that differs from its default, so after the empty program both
    // words must be clear.
    EXPECT_EQ(context->rsMask[0], 0u);
    EXPECT_EQ(context->rsMask[1], 0u);
}

TEST_F(StateProgramTest, ARenderStateSetToItsDefaultLeavesNothingForTheNextProgramToReset) {
    Dx9Context* context = MakeHidden();
    size_t mark = Mark();
    Dx9ShaderSetRenderState(context, SYS_D3DRS_CULLMODE, SYS_D3DCULL_NONE);
    // The repeated value matches the shadow and must not reach the device, which is why one call
    // is expected for two sets.
    Dx9ShaderSetRenderState(context, SYS_D3DRS_CULLMODE, SYS_D3DCULL_NONE);
    EXPECT_EQ(Calls(mark), (std::vector<std::string>{"SetRenderState(22, 1)"}));
    EXPECT_EQ(context->rsMask[0], Bit(22));
    mark = Mark();
    // 3 is the default of state 22, so this set clears the mask bit. The empty program below then
    // finds nothing to reset, and the single logged call is this one.
    Dx9ShaderSetRenderState(context, SYS_D3DRS_CULLMODE, SYS_D3DCULL_CCW);
    EXPECT_EQ(context->rsMask[0], 0u);
    const uint32_t empty[] = {0, 0};
    Dx9ShaderApplyRsProgram(context, 2, empty);
    EXPECT_EQ(Calls(mark), (std::vector<std::string>{"SetRenderState(22, 3)"}));
}

TEST_F(StateProgramTest, SamplerAndStageProgramsKeepAShadowPerSamplerAndStage) {
    Dx9Context* context = MakeHidden();
    // Sampler and stage programs have a single mask word, so two states make three words and a
    // lone zero is the empty program.
    const uint32_t clamp[] = {Bit(1) | Bit(2), 3, 3};
    const uint32_t reset[] = {0};
    size_t mark = Mark();
    Dx9ShaderApplySamplerProgram(context, 2, 3, clamp);
    Dx9ShaderApplySamplerProgram(context, 3, 3, clamp);
    // Sampler 2 already holds these values, so this call logs nothing. The reset after it touches
    // sampler 2 alone; sampler 3 keeps its 3s.
    Dx9ShaderApplySamplerProgram(context, 2, 3, clamp);
    Dx9ShaderApplySamplerProgram(context, 2, 1, reset);
    EXPECT_EQ(Calls(mark), (std::vector<std::string>{"SetSamplerState(2, 1, 3)", "SetSamplerState(2, 2, 3)",
                                                     "SetSamplerState(3, 1, 3)", "SetSamplerState(3, 2, 3)",
                                                     "SetSamplerState(2, 1, 1)", "SetSamplerState(2, 2, 1)"}));

    // Resetting a stage's coordinate index gives the stage its own set.
    const uint32_t index[] = {Bit(SYS_D3DTSS_TEXCOORDINDEX), 5};
    mark = Mark();
    Dx9ShaderApplyTssProgram(context, 0, 2, index);
    Dx9ShaderApplyTssProgram(context, 4, 2, index);
    Dx9ShaderApplyTssProgram(context, 0, 1, reset);
    Dx9ShaderApplyTssProgram(context, 4, 1, reset);
    EXPECT_EQ(Calls(mark),
              (std::vector<std::string>{"SetTextureStageState(0, 11, 5)", "SetTextureStageState(4, 11, 5)",
                                        "SetTextureStageState(0, 11, 0)", "SetTextureStageState(4, 11, 4)"}));
}

TEST_F(StateProgramTest, DefaultsFollowTheTables) {
    EXPECT_EQ(Dx9ShaderGetRsDefault(SYS_D3DRS_FILLMODE), 3u);
    EXPECT_EQ(Dx9ShaderGetRsDefault(SYS_D3DRS_STENCILFUNC), 8u);
    // SHADER_NODEF marks a state without a default. The program checks further down refuse stencil
    // enable, Z enable and border colour, which all answer this here.
    EXPECT_EQ(Dx9ShaderGetRsDefault(SYS_D3DRS_STENCILENABLE), SHADER_NODEF);
    EXPECT_EQ(Dx9ShaderGetRsDefault(SYS_D3DRS_ZENABLE), SHADER_NODEF);
    EXPECT_EQ(Dx9ShaderGetSamplerDefault(SYS_D3DSAMP_MAXANISOTROPY), 1u);
    EXPECT_EQ(Dx9ShaderGetSamplerDefault(SYS_D3DSAMP_BORDERCOLOR), SHADER_NODEF);
    // Stage 0 modulates by default while later stages are disabled, so the default of a stage
    // state depends on the stage as well as the state.
    EXPECT_EQ(Dx9ShaderGetTssDefault(0, SYS_D3DTSS_COLOROP), 4u);
    EXPECT_EQ(Dx9ShaderGetTssDefault(1, SYS_D3DTSS_COLOROP), 1u);
    EXPECT_EQ(Dx9ShaderGetTssDefault(0, SYS_D3DTSS_ALPHAOP), 2u);
    EXPECT_EQ(Dx9ShaderGetTssDefault(0, SYS_D3DTSS_TEXCOORDINDEX), 0u);
    EXPECT_EQ(Dx9ShaderGetTssDefault(6, SYS_D3DTSS_TEXCOORDINDEX), 6u);
    EXPECT_EQ(Dx9ShaderGetTssDefault(2, SYS_D3DTSS_RESULTARG), SHADER_NODEF);
}

TEST_F(StateProgramTest, ProgramsFromContentAreCheckedForLengthAndManagedStates) {
    const uint32_t good[] = {Bit(22), 0, 1};
    // One bit needs 2 + 1 = 3 words, which this has. The next program sets two bits and would need
    // four, so a count of 3 is refused.
    const uint32_t shortOne[] = {Bit(22) | Bit(19), 0, 1};
    const uint32_t stencilEnable[] = {0, Bit(52), 1};
    const uint32_t zEnable[] = {Bit(7), 0, 1};
    EXPECT_TRUE(Dx9ShaderCheckRsProgram(3, good));
    EXPECT_FALSE(Dx9ShaderCheckRsProgram(3, shortOne));
    // A count of 1 cannot even hold the two mask words, so it must be refused before the second
    // mask is used.
    EXPECT_FALSE(Dx9ShaderCheckRsProgram(1, good));
    EXPECT_FALSE(Dx9ShaderCheckRsProgram(3, stencilEnable)) << "stencil is enabled by nothing the shaders manage";
    EXPECT_FALSE(Dx9ShaderCheckRsProgram(3, zEnable));
    const uint32_t sampler[] = {Bit(6), 2};
    const uint32_t border[] = {Bit(4), 2};
    EXPECT_TRUE(Dx9ShaderCheckSamplerProgram(2, sampler));
    EXPECT_FALSE(Dx9ShaderCheckSamplerProgram(2, border));
    // An empty sampler program still needs its mask word; a count of 0 is not a program.
    EXPECT_FALSE(Dx9ShaderCheckSamplerProgram(0, sampler));
    const uint32_t index[] = {Bit(SYS_D3DTSS_TEXCOORDINDEX), 1};
    EXPECT_TRUE(Dx9ShaderCheckTssProgram(0, 2, index));
    EXPECT_TRUE(Dx9ShaderCheckTssProgram(3, 2, index));
}

TEST_F(StateProgramTest, AProgramShorterThanItsMasksIsFatal) {
    Dx9Context* context = MakeHidden();
    const uint32_t program[] = {Bit(22) | Bit(19), 0, 1};
    // Applying asserts where the check functions return false, so programs that come from content
    // have to pass the check before they get here.
    EXPECT_ASSERT(Dx9ShaderApplyRsProgram(context, 3, program), "count == 2 + bits");
}

TEST_F(StateProgramTest, ResetSendsEveryDefaultAndTheConstantShadows) {
    Dx9Context* context = MakeHidden();
    // Written straight into the shadow without a device call, so the value can reach the log only
    // if the reset sends the shadow.
    context->vsConstants[7][2] = 0.5f;
    const size_t mark = Mark();
    Dx9ShaderReset(context);
    EXPECT_EQ(SysD3d9LogLines({SYS_D3D9_CALL_SetRenderState}, mark).size(), 11u);
    EXPECT_EQ(SysD3d9LogLines({SYS_D3D9_CALL_SetSamplerState}, mark).size(), 8u * 7);
    // 12 defaults on stage 0, 11 on the others (their coordinate index is
    // their own number, which the device starts with).
    EXPECT_EQ(SysD3d9LogLines({SYS_D3D9_CALL_SetTextureStageState}, mark).size(), 12u + 7 * 11);
    const std::vector<SysD3d9Call>& log = SysD3d9GetLog();
    bool sawVs = false;
    for (size_t i = mark; i < log.size(); ++i) {
        if (log[i].call != SYS_D3D9_CALL_SetVertexShaderConstantF)
            continue;
        sawVs = true;
        EXPECT_EQ(log[i].args[0], 0u);
        EXPECT_EQ(log[i].args[1], SHADER_MAX_VS_CONST);
        ASSERT_EQ(log[i].data.size(), 4u * SHADER_MAX_VS_CONST);
        float value;
        // Register 7, component 2 is element 7 * 4 + 2 = 30 of the logged data; its bits are
        // copied into a float for the comparison.
        std::memcpy(&value, &log[i].data[7 * 4 + 2], 4);
        EXPECT_EQ(value, 0.5f);
    }
    // Without this the loop would pass unnoticed if no vertex constants had been sent at all.
    EXPECT_TRUE(sawVs);
}

TEST_F(StateProgramTest, RestoringTheFixedStatesForOverlays) {
    Dx9Context* context = MakeHidden();
    const size_t mark = Mark();
    // The list includes states whose value equals the default, such as 4 for state 1 of stage 0:
    // the restore sends them all the same.
    Dx9ShaderRestoreFixed(context);
    EXPECT_EQ(Calls(mark),
              (std::vector<std::string>{"SetRenderState(19, 5)", "SetRenderState(20, 6)", "SetRenderState(27, 1)",
                                        "SetSamplerState(0, 5, 1)", "SetSamplerState(0, 6, 1)",
                                        "SetTextureStageState(0, 1, 4)", "SetTextureStageState(0, 2, 2)",
                                        "SetTextureStageState(0, 3, 0)", "SetTextureStageState(0, 4, 4)",
                                        "SetTextureStageState(0, 5, 2)"}));
}

TEST(ShaderConstTest, NamedConstantsAreFoundByName) {
    EXPECT_EQ(Dx9ShaderConstLookup("grBones"), 53u);
    EXPECT_EQ(Dx9ShaderConstLookup("grWorld"), 3u);
    EXPECT_EQ(Dx9ShaderConstLookup("grLightPtPos7"), 38u);
    EXPECT_EQ(Dx9ShaderConstLookup("grTexTrans0"), 39u);
    // SHADER_CONST_COUNT is the answer for an unknown name. The next two names are one letter
    // short and one letter long, so a match on a prefix alone would show up.
    EXPECT_EQ(Dx9ShaderConstLookup("waterFresnel"), SHADER_CONST_COUNT);
    EXPECT_EQ(Dx9ShaderConstLookup("grWorl"), SHADER_CONST_COUNT);
    EXPECT_EQ(Dx9ShaderConstLookup("grWorldViewProjX"), SHADER_CONST_COUNT);
    EXPECT_EQ(Dx9ShaderConstLookup(""), SHADER_CONST_COUNT);
    // The round trip also proves the names distinct: if two ids shared a name, one of them would
    // come back as the other.
    for (uint32_t id = 0; id < SHADER_CONST_COUNT; ++id)
        EXPECT_EQ(Dx9ShaderConstLookup(Dx9ShaderConstName(id)), id) << Dx9ShaderConstName(id);
}

using ShaderObjectTest = ShaderTest;

TEST_F(ShaderObjectTest, ValidationAnswersWhetherTheMaterialCanDraw) {
    MakeHidden();
    ShaderFront().getPass = [](uint32_t, uint32_t*, std::vector<DdiStageDef>* defs, uint32_t*, uint32_t*) {
        *defs = {StageTexture(0), StageFrame(0)};
        return true;
    };
    DdiCmdValidateMaterial validate{};
    validate.shaderId = 4;
    EXPECT_EQ(Dx9Packets().Add(validate).Send(1), DDI_RESULT_OK);
    // The array grows to hold the id as an index, so shader 4 makes five entries.
    ASSERT_EQ(Dx9ContextGet(1)->shaderArray.size(), 5u);
    EXPECT_NE(Dx9ContextGet(1)->shaderArray[4], nullptr);
    EXPECT_EQ(ShaderFront().dirty, (std::vector<std::pair<uint32_t, uint32_t>>{{DDI_ID_SHADER, 4}}));

    // A material the front end has no pass for cannot draw.
    ShaderFront().getPass = nullptr;
    // With no script the fixture's pass slot returns 0, which ends as an unsupported result for
    // this id.
    validate.shaderId = 2;
    EXPECT_EQ(Dx9Packets().Add(validate).Send(1), DDI_RESULT_UNSUPPORTED);

    // The release of id type 7 takes the shader away.
    DdiCmdRelease release{};
    release.idType = DDI_ID_SHADER;
    release.id = 4;
    EXPECT_EQ(Dx9Packets().Add(release).Send(1), DDI_RESULT_OK);
    EXPECT_EQ(Dx9ContextGet(1)->shaderArray[4], nullptr);
    release.id = 99;
    EXPECT_EQ(Dx9Packets().Add(release).Send(1), DDI_RESULT_OK) << "ids past the array are ignored";
}

TEST_F(ShaderObjectTest, ValidationWithoutADeviceOrWhileLost) {
    ASSERT_EQ(Create(1), DDI_RESULT_OK);
    DdiCmdValidateMaterial validate{};
    EXPECT_EQ(Dx9Packets().Add(validate).Send(1), DDI_RESULT_NO_DEVICE);
    // MakeHidden creates context 1 again and expects that to succeed, so the one without a device
    // has to go first.
    Destroy(1);
    Dx9Context* context = MakeHidden();
    context->devLost = 1;
    // The entry reports a lost device as done.
    EXPECT_EQ(Dx9Packets().Add(validate).Send(1), DDI_RESULT_OK);
    // The result alone does not tell a skipped validation from a finished one; the empty array
    // shows that no shader was made.
    EXPECT_TRUE(context->shaderArray.empty());
    context->devLost = 0;
}

TEST_F(ShaderObjectTest, ShaderLevelChangesRemakeTheShaders) {
    Dx9Context* context = MakeHidden();
    EXPECT_EQ(context->shaderLevel, DX9_DEFAULT_SHADER_LEVEL);
    ShaderFront().getPass = [](uint32_t, uint32_t*, std::vector<DdiStageDef>* defs, uint32_t*, uint32_t*) {
        *defs = {StageTexture(0), StageFrame(0)};
        return true;
    };
    // Puts a shader into the array, so that finding it empty after the update means something.
    Dx9ShaderGet(context, 1);
    // Metric 9 supplies the shader level. It takes effect only with the update packet, whose mask
    // names the shaders alone.
    Dx9FakeFrontEndSetMetric(9, 1);
    DdiCmdApplySettings update{};
    update.changeMask = DX9_UPDATE_SHADERS;
    EXPECT_EQ(Dx9Packets().Add(update).Send(1), DDI_RESULT_OK);
    EXPECT_TRUE(context->shaderArray.empty());
    EXPECT_EQ(context->shaderLevel, 1u);
}

}  // namespace
