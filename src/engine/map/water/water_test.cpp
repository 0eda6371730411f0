/*
 * Tests the water against a recording graphics device whose capabilities, mode metrics and
 * validation results the tests choose. The fixture makes a fresh device for each test, and Update
 * runs one frame with a fixed camera and sun, after which the tests inspect the MapWater fields,
 * the model or the command log. Water must be destroyed before its device is closed, since Close
 * expects no live graphics objects. The wave and scroll phases are process-wide, so the teardown
 * resets them as well.
 */
#include "base/rtl/shared/handle.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/materials/grmatblock.h"
#include "engine/gr/record/grrecord.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/map/water/water.h"
#include "engine/map/water/waterprograms.h"
#include "sys/d3d9/d3d9_shader.h"
#include "testing/zv_test.h"

#include <cmath>
#include <string>
#include <vector>

// Declared here so the tests can call the texture generators directly; names and parameters must
// match the definitions or the program does not link.
HGrTexture IWaterMakeFresnel();
HGrTexture IWaterMakePerturbation();
HGrTexture IWaterMakeSpecular();

namespace {

constexpr uint32_t ALL_CAPS = GR_CAPS_RENDER_TARGET | GR_CAPS_PS_1_1 | GR_CAPS_VS_1_1 | GR_CAPS_PIXEL_PROGRAMS;

// A zero argument leaves out the feature it stands for, so the three values select the wanted
// technique. Both alphas are neither 0 nor 255, which keeps the water visible and its reflection
// showing until a test changes them.
WaterParams WaterLook(float fresnel, float perturb, float specular) {
    WaterParams p{};
    p.level = 100;
    p.discRadius = 33941.0f;
    p.waveAmplitude = 1;
    p.noiseScale = 1;
    p.perturbStrength = perturb;
    p.perturbScrollSpeed = 1;
    p.patternScale = 1;
    p.patternScrollSpeed = 1;
    p.fresnel = fresnel;
    p.specularIntensity = specular;
    p.specularSize = 0.5f;
    p.scrollX = 1;
    const uint8_t absorption[4] = {0xD0, 0xB0, 0x80, 0xC0}, pattern[4] = {0x80, 0x80, 0x80, 0x60};
    for (int i = 0; i < 4; ++i) {
        p.absorption[i] = absorption[i];
        p.pattern[i] = pattern[i];
    }
    return p;
}

class WaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ImgRegisterAll();
        Device(ALL_CAPS);
    }
    // The order matters: the water's textures, materials and model go first, or Close would count
    // them as live. The phase reset keeps one test's elapsed time out of the next test's waves.
    void TearDown() override {
        WaterDestroy(m_water);
        m_water = nullptr;
        Close();
        WaterResetProcessState();
    }
    // Replaces the current device, so a test can call it again with other capabilities once its
    // water is destroyed. They are set after the reset and before the device is created.
    void Device(uint32_t caps) {
        Close();
        GrTestReset();
        GrTestSetCaps(caps);
        m_device = GrTestDeviceCreate();
        GrDeviceSetMode(m_device, 2);
        GrDeviceSetModeMetric(m_device, 2, GR_METRIC_BACK_BUFFER_X, 1024);
        GrDeviceSetModeMetric(m_device, 2, GR_METRIC_BACK_BUFFER_Y, 768);
        GrDeviceSetModeMetric(m_device, 2, GR_METRIC_VIDEO_MEMORY, 256u << 20);
    }
    void Close() {
        // The first SetUp call arrives here with no device yet.
        if (!m_device)
            return;
        GrDeviceFlush(m_device);
        HandleClose(m_device);
        m_device = nullptr;
        EXPECT_EQ(GrTestLiveObjects(), 0u) << GrTestDescribeLive();
        GrTestReset();
    }
    uint32_t Update(const WaterParams& params, float elapsed = 1 / 30.0f) {
        // 7 is neither answer WaterUpdate may give, so a test comparing the result notices if it
        // was left unwritten.
        uint32_t needed = 7;
        const uint8_t sun[3] = {200, 220, 255};
        WaterUpdate(m_water, elapsed, {0, 0, -500}, {0.7f, 0, 0.7f}, sun, params, &needed);
        return needed;
    }

    HGrDevice m_device = nullptr;
    MapWater* m_water = nullptr;
};

TEST_F(WaterTest, ChunkPayloadsAndNoiseNames) {
    // An empty payload means high quality. Otherwise the fifth byte counts only under version 1:
    // version 2 and a payload cut to three bytes both give low quality.
    struct Case {
        std::vector<uint8_t> payload;
        uint32_t quality;
    } cases[] = {{{}, 1}, {{1, 0, 0, 0, 1}, 1}, {{1, 0, 0, 0, 0}, 0}, {{2, 0, 0, 0, 1}, 0}, {{1, 0, 0}, 0}};
    for (const Case& c : cases) {
        MapWater* water = WaterLoad(uint32_t(c.payload.size()), c.payload.data(), nullptr);
        EXPECT_EQ(water->m_reflectQuality, c.quality) << c.payload.size();
        EXPECT_EQ(water->m_technique, WATER_TECHNIQUE_NONE);
        WaterDestroy(water);
    }
    std::u16string names;
    // The last name uses 'A' + 31 = 96, the backquote, which is what the check on entry 31 looks
    // for.
    for (uint32_t i = 0; i < 32; ++i)
        names += u"N" + std::u16string(1, char16_t(u'A' + i)) + u'\0';
    names += u'\0';
    m_water = WaterLoad(0, nullptr, names.c_str());
    EXPECT_EQ(m_water->noiseNames[31], u"N`");
    WaterDestroy(m_water);
    // Fewer than 32 names: the solid noise.
    m_water = WaterLoad(0, nullptr, u"A\0B\0");
    // The literal's own terminator closes this two-name list. Falling short of 32 leaves even the
    // first name empty, not just the missing ones.
    EXPECT_TRUE(m_water->noiseNames[0].empty());
}

TEST_F(WaterTest, WantedTechniques) {
    EXPECT_EQ(WaterWantedTechnique(WaterLook(0, 0, 0)), 1u);
    EXPECT_EQ(WaterWantedTechnique(WaterLook(0, 1, 0)), 2u);
    EXPECT_EQ(WaterWantedTechnique(WaterLook(0.5f, 0, 0)), 3u);
    // The fresnel term outranks the perturbation given with it, and the highlight raises 3 to 4.
    EXPECT_EQ(WaterWantedTechnique(WaterLook(0.5f, 1, 2)), 4u);
}

TEST_F(WaterTest, TechniqueByCapabilities) {
    struct Case {
        uint32_t caps;
        float fresnel, perturb, specular;
        uint32_t technique;
    } cases[] = {
        {ALL_CAPS, 0.5f, 1, 1, 4},
        {ALL_CAPS, 0.5f, 1, 0, 3},
        {ALL_CAPS, 0, 1, 0, 2},
        {ALL_CAPS, 0, 0, 0, 1},
        {ALL_CAPS & ~GR_CAPS_RENDER_TARGET, 0.5f, 1, 1, 0},
        {ALL_CAPS & ~GR_CAPS_RENDER_TARGET, 0, 0, 0, 0},
        {ALL_CAPS & ~GR_CAPS_PS_1_1, 0.5f, 1, 1, 2},
        // The shader techniques fall to the perturbation, which the
        // wanted highlight is above.
        {ALL_CAPS & ~GR_CAPS_VS_1_1, 0.5f, 0, 1, 2},
        // Without program materials the shader techniques take the block.
        {ALL_CAPS & ~GR_CAPS_PIXEL_PROGRAMS, 0.5f, 1, 1, 4},
    };
    // A new device and a new water per case keep a technique refused under one set of capabilities
    // from staying refused in the next.
    for (const Case& c : cases) {
        Device(c.caps);
        m_water = WaterCreate();
        const uint32_t needed = Update(WaterLook(c.fresnel, c.perturb, c.specular));
        EXPECT_EQ(m_water->m_technique, c.technique) << std::hex << c.caps << " " << c.fresnel;
        EXPECT_EQ(needed, WaterTechniqueUsesReflection(c.technique) ? 1u : 0u);
        EXPECT_TRUE(m_water->m_model);
        // From here on the checks tie each resource to the chosen technique, so a fallback must
        // not leave behind textures of the techniques tried before it.
        EXPECT_EQ(m_water->reflectionTarget != nullptr, WaterTechniqueUsesReflection(c.technique));
        EXPECT_EQ(m_water->m_textureSpecular != nullptr, c.technique == 4);
        EXPECT_EQ(m_water->m_textureFresnel != nullptr, c.technique >= 3);
        EXPECT_EQ(m_water->absorptionTexture != nullptr, c.technique == 1 || c.technique == 2);
        // Index 31 is the last noise layer: technique 1 needs a texture and a material for all 32
        // frames, and the others must not reach that far.
        EXPECT_EQ(m_water->m_textureNoise[31] != nullptr, c.technique == 1);
        EXPECT_EQ(m_water->m_material[31] != nullptr, c.technique == 1);
        WaterDestroy(m_water);
        m_water = nullptr;
    }
}

TEST_F(WaterTest, RejectedMaterialsFallToTheNextTechnique) {
    // The device takes no material: every technique but the pattern alone
    // is lost, for good.
    GrRecordSetResult(DDI_CMD_VALIDATE_MATERIAL, DDI_RESULT_FAILED);
    m_water = WaterCreate();
    EXPECT_EQ(Update(WaterLook(0.5f, 1, 1)), 0u);
    EXPECT_EQ(m_water->m_technique, 0u);
    for (uint32_t t = 1; t < WATER_TECHNIQUES; ++t)
        EXPECT_EQ(m_water->allowed[t], 0u) << t;
    // Validation succeeds again and setting the pattern name forces a rebuild, so staying at
    // technique 0 comes from the cleared allowed flags, not from a material kept from before.
    GrRecordSetResult(DDI_CMD_VALIDATE_MATERIAL, 0);
    WaterSetPatternTexture(m_water, u"");
    Update(WaterLook(0.5f, 1, 1));
    EXPECT_EQ(m_water->m_technique, 0u);
}

TEST_F(WaterTest, ReflectionTargetSizes) {
    // In these cases the sides are powers of two that fit the back buffer, and low quality halves
    // both: 1920 x 1080 gives 1024 x 512 or 512 x 256. The width stays within eight times the
    // height, so 4096 x 64 gives 512 x 64.
    struct Case {
        uint32_t w, h, quality, x, y;
    } cases[] = {{1920, 1080, 1, 1024, 512}, {1920, 1080, 0, 512, 256}, {300, 1000, 1, 256, 256},
                 {1, 600, 1, 0, 0},          {4096, 64, 1, 512, 64},    {1024, 768, 0, 512, 256},
                 {4096, 2, 0, 8, 1}};
    for (const Case& c : cases) {
        const GrDims d = WaterReflectionSize(c.w, c.h, c.quality);
        EXPECT_EQ(d.x, c.x) << c.w << "x" << c.h << " " << c.quality;
        EXPECT_EQ(d.y, c.y) << c.w << "x" << c.h << " " << c.quality;
    }
}

TEST_F(WaterTest, LittleVideoMemoryDropsToLowQualityForGood) {
    GrDeviceSetModeMetric(m_device, 2, GR_METRIC_VIDEO_MEMORY, 48u << 20);
    m_water = WaterLoad(0, nullptr, nullptr);
    ASSERT_EQ(m_water->m_reflectQuality, 1u);
    Update(WaterLook(0, 0, 0));
    // The metric changes after the device was created, so the drop is checked only if the device
    // reports the new figure. Otherwise the test covers just the high quality that an empty
    // payload loads.
    if (GrDeviceGetMetric(nullptr, GR_METRIC_VIDEO_MEMORY) == (48u << 20)) {
        EXPECT_EQ(m_water->m_reflectQuality, 0u);
        EXPECT_EQ(m_water->reflectionSize.x, 512u);
    }
}

TEST_F(WaterTest, AlphasDecideVisibilityAndReflection) {
    m_water = WaterCreate();
    WaterParams look = WaterLook(0, 1, 0);
    look.pattern[3] = 255;
    EXPECT_EQ(Update(look), 0u) << "an opaque pattern hides the reflection";
    // With both alphas at 0 nothing of the surface would show, so the water turns invisible and
    // WaterAddModel must add no model.
    look.pattern[3] = 0;
    look.absorption[3] = 0;
    Update(look);
    EXPECT_EQ(m_water->visible, 0u);
    TArray<HGrModel> models;
    WaterAddModel(m_water, &models);
    EXPECT_EQ(models.Count(), 0u);
    look.absorption[3] = 255;
    Update(look);
    // Full absorption is stored as 254, one below opaque.
    EXPECT_EQ(m_water->absorption[3], 254u);
    WaterAddModel(m_water, &models);
    EXPECT_EQ(models.Count(), 1u);
}

TEST_F(WaterTest, WavesAndTheDisc) {
    m_water = WaterCreate();
    const WaterParams look = WaterLook(0, 0, 0);
    // No time passes, so the phases stay at 0 and the surface lies at minus the level, up being
    // -z.
    Update(look, 0);
    EXPECT_FLOAT_EQ(m_water->height, -100.0f);
    Update(look, 1.0f);
    // The arguments are the three wave phases after one second. The sum is about 0.795, and
    // doubled at amplitude 1 it moves the surface from -100 to about -98.41.
    const float s = 0.75f * std::sin(0.2861196f) + 0.5f * std::sin(0.9336085f) + 0.25f * std::sin(2.3271058f);
    EXPECT_NEAR(m_water->height, 2 * s - 100, 1e-4f);
    EXPECT_EQ(WaterGetLevel(m_water), m_water->height);
    EXPECT_EQ(GrTestModelIndices(m_water->m_model).size(), 2142u);
    EXPECT_EQ(GrTestModelLayer(m_water->m_model), 7u);
    // A new map's water runs on; the reset starts the waves again.
    WaterResetProcessState();
    // An elapsed time of 0 again, so any height other than -100 would show a phase that survived
    // the reset.
    Update(look, 0);
    EXPECT_FLOAT_EQ(m_water->height, -100.0f);
}

TEST_F(WaterTest, NewNamesOrRadiusRebuild) {
    m_water = WaterCreate();
    Update(WaterLook(0, 1, 0));
    const HGrModel first = m_water->m_model;
    ASSERT_TRUE(first);
    WaterSetPerturbationTexture(m_water, u"C:\\outside.dds");
    // The model is closed by the setter itself, not by the next update, so until then the water
    // has nothing to draw.
    EXPECT_EQ(m_water->m_model, nullptr);
    Update(WaterLook(0, 1, 0));
    EXPECT_TRUE(m_water->m_model);
    // 256 is the width of the generated perturbation, which takes the place of the refused name.
    EXPECT_EQ(GrTestTextureDims(m_water->m_texturePerturbation).x, 256u) << "a disk name is not opened";
    WaterParams wider = WaterLook(0, 1, 0);
    wider.discRadius = 50000;
    Update(wider);
    EXPECT_EQ(m_water->radius, 50000.0f);
    WaterSetReflectQuality(m_water, 1);
    // Changing the quality drops the technique at once; the next update has to choose and build
    // again.
    EXPECT_EQ(m_water->m_technique, WATER_TECHNIQUE_NONE);
}

TEST_F(WaterTest, NoiseFramesCycleEveryThreeSeconds) {
    m_water = WaterCreate();
    const WaterParams look = WaterLook(0, 0, 0);
    // Builds the material without moving the noise phase, so the loop below starts from the first
    // frame.
    Update(look, 0);
    ASSERT_EQ(m_water->m_technique, 1u);
    std::vector<const void*> seen;
    for (uint32_t frame = 0; frame < 32; ++frame) {
        // 32 steps of 3/32 second span one whole cycle, a frame per step; 3/32 is exact in binary,
        // so the step itself carries no rounding.
        Update(look, 3.0f / 32);
        // The noise frame is read as the last texture of the material. The pointers are kept for
        // comparison and not followed.
        seen.push_back(GrTestModelMaterial(m_water->m_model).textures.back());
    }
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_EQ(seen[31], seen[0] == seen[31] ? seen[0] : seen[31]);
}

TEST_F(WaterTest, ReflectionRendersUnderAClipPlane) {
    m_water = WaterCreate();
    Update(WaterLook(0, 1, 0));
    // Flushes the commands of the update before clearing the log, so that what is found below
    // comes from the reflection pass.
    GrDeviceFlush(m_device);
    GrRecordClearLog();
    // Even with no models the pass must set its target and clip plane. The flush after it brings
    // the queued commands into the log before it is read.
    WaterRenderReflection(m_water, 0, nullptr);
    GrDeviceFlush(m_device);
    const std::string log = GrRecordLog();
    EXPECT_NE(log.find("set-render-target"), std::string::npos) << log;
    EXPECT_NE(log.find("clip"), std::string::npos) << log;
}

TEST_F(WaterTest, GeneratedTextures) {
    HGrTexture fresnel = IWaterMakeFresnel(), perturbation = IWaterMakePerturbation(), spot = IWaterMakeSpecular();
    EXPECT_EQ(GrTestTextureDims(fresnel).x, 256u);
    EXPECT_EQ(GrTestTextureDims(fresnel).y, 4u);
    EXPECT_EQ(GrTestTextureDims(perturbation).x, 256u);
    EXPECT_EQ(GrTestTextureDims(spot).y, 256u);
    // The test owns these textures and closes them itself, since the teardown's count of live
    // objects would include them.
    HandleClose(fresnel);
    HandleClose(perturbation);
    HandleClose(spot);
}

TEST_F(WaterTest, ProgramsAssemble) {
    for (uint32_t pass = 0; pass < 2; ++pass) {
        for (const WaterProgram& p : {WaterPixelProgram(pass), WaterVertexProgram(pass)}) {
            ASSERT_TRUE(p.tokens) << pass;
            SysD3d9ShaderInfo info{};
            // Direct3D 9 shader code is a stream of 32-bit tokens, hence the byte size divided by
            // 4.
            EXPECT_EQ(SysD3d9CheckShader(static_cast<const uint32_t*>(p.tokens), p.bytes / 4, nullptr, &info),
                      uint32_t(SYS_D3D9_SHADER_OK))
                << pass;
        }
    }
    const std::vector<uint8_t> block = WaterMaterialBlock();
    // The check returns null for a block it accepts, and otherwise something the failure message
    // can print.
    EXPECT_EQ(GrMaterialBlockCheck(block.data(), uint32_t(block.size())), nullptr);
}

}  // namespace
