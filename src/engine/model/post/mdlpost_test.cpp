// Post-processing on the graphics front end and the recording back end:
// the render targets and their revalidation, the passes each set of
// effects draws, the pass models, the fade overlay and the springs.
#include "base/rtl/mem/array.h"
#include "engine/gr/models/grmodel.h"
#include "engine/model/post/mdlpostpass.h"
#include "engine/model/post/mdlpostspring.h"
#include "engine/model/post/mdlrender_fixture.h"
#include "engine/model/model.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Drives the post-processing through its public calls and checks what reached the recorded device.
// The fixture supplies metrics under which the passes run and one grey quad as the scene; Render
// draws a frame and turns the pass trace into a string that the tests compare. Other tests read
// the recorded packets, the model colours or the output values. The spring tests need no device
// and compare single springs with a formula. Since the effect state is global, the fixture shuts
// it down after each test.
constexpr uint32_t CAPS_POST = 0x80000 | 0x4000;

class MdlPostTest : public MdlRenderTest {
protected:
    void SetUp() override {
        MdlRenderTest::SetUp();
        // Together with the next two metrics this satisfies the checks in PostProcInit and
        // PostProcRender; a test that wants the direct path lowers one of them.
        SetMetric(GR_METRIC_CAPS, CAPS_POST);
        SetMetric(25, 64u << 20);
        SetMetric(GR_METRIC_SHADER_QUALITY, 3);
        // Neither side divides by 4, so the quarter targets show the rounding: 1023 / 4 = 255 and
        // 767 / 4 = 191.
        SetScreen(1023, 767);
        const uint32_t grey = 0xFF808080;
        HGrMaterial material = GrMaterialCreateSolidPlain(&grey);
        const GrRectF rect{0, 0, 1, 1};
        m_scene = GrModelCreateQuad(&rect, 0.5f, 1, material);
        HandleClose(material);
        for (uint32_t kind : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD})
            GrTransformIdentity(kind);
        GrModelSetView(m_scene);
    }
    void TearDown() override {
        // Tracing is switched off by hand because PostProcShutdown leaves it as it is, and the
        // setting would carry over into the next test.
        IPostProcTrace(false);
        // Comes before the base TearDown, so the targets and pass models are closed while the
        // fixture's device is still there.
        PostProcShutdown();
        HandleCloseSafe(m_scene);
        MdlRenderTest::TearDown();
    }

    void SetScreen(uint32_t width, uint32_t height) {
        SetMetric(GR_METRIC_BACK_BUFFER_X, width);
        SetMetric(GR_METRIC_BACK_BUFFER_Y, height);
    }
    static GrDims DimsOf(HGrTexture texture) {
        const Coord2u dims = IGrTexture2dGetData(IGrTextureFromHandle(texture))->m_dims;
        return {dims.x, dims.y};
    }
    static uint32_t ColorOf(HGrModel model) { return IGrModelFromHandle(model)->m_submodel[0].color; }
    // Counts since the last GrRecordClearLog, so a test clears the log just before the call it
    // measures.
    static uint32_t RenderTargetPackets() { return uint32_t(GrRecordPacketsOf(DDI_CMD_SET_RENDER_TARGET).size()); }

    // The frame's passes as "slot:source>destination" (a copy by the device
    // is "copy:0>d"), with the combine's block named.
    std::string Render(bool withOverlay = false) {
        // Switching the trace on also empties it, which limits the string to this one frame.
        IPostProcTrace(true);
        TArray<HGrModel> models;
        models.Add(m_scene);
        TArray<HGrModel> overlay;
        overlay.Add(m_scene);
        PostProcRender(&models, withOverlay ? &overlay : nullptr, 1, 0xFF000000);
        uint32_t count = 0;
        // The entries have to be read before tracing is switched off below, as that clears them.
        const PostProcPassTrace* trace = IPostProcGetTrace(&count);
        std::string out;
        for (uint32_t i = 0; i < count; ++i) {
            const PostProcPassTrace& t = trace[i];
            if (!out.empty())
                out += " ";
            // A device copy has no pass slot and is recorded with the slot number POSTPROC_SLOTS.
            // Everything else is named by the address of its material block.
            out += t.slot == POSTPROC_SLOTS ? std::string("copy") : Name(t.material);
            out += ":" + std::to_string(t.source) + ">" + std::to_string(t.destination);
        }
        IPostProcTrace(false);
        return out;
    }
    static std::string Name(const void* block) {
        // The order must follow the block ids, since the index found in g_mdlPostBlocks picks the
        // name.
        static const char* const s_names[MDL_POST_BLOCKS] = {"down", "blurX", "blurY", "copy", "motion",
                                                             "add",  "screen", "sat", "tint", "distort"};
        for (uint32_t id = 0; id < MDL_POST_BLOCKS; ++id)
            if (g_mdlPostBlocks[id].data == block)
                return s_names[id];
        return "?";
    }

    HGrModel m_scene = nullptr;
};

// Target 3 is the scene, 1 and 2 are the quarter targets. The chain ends in 1, where the combine
// reads the bloom.
constexpr const char* BLOOM_CHAIN = "down:3>1 blurX:1>2 blurY:2>1 blurX:1>2 blurY:2>1";

TEST_F(MdlPostTest, TargetsAreMadeAtQuarterAndFullSizeAndResizedInPlace) {
    PostProcInit();
    ASSERT_EQ(PostProcIsInitialized(), 1u);
    EXPECT_EQ(PostProcGetTarget(POSTPROC_TARGET_BACK), nullptr);
    EXPECT_EQ(PostProcGetTarget(POSTPROC_TARGET_FULL_B), nullptr) << "target 4 is not asked for";
    // The handles are kept to compare them after the resize: an equal handle shows that the
    // texture was resized and not replaced.
    const HGrTexture quarterA = PostProcGetTarget(1), quarterB = PostProcGetTarget(2), scene = PostProcGetTarget(3);
    ASSERT_TRUE(quarterA && quarterB && scene);
    EXPECT_EQ(DimsOf(quarterA).x, 255u);
    EXPECT_EQ(DimsOf(quarterA).y, 191u);
    EXPECT_EQ(DimsOf(quarterB).x, 255u);
    EXPECT_EQ(DimsOf(scene).x, 1023u);
    EXPECT_EQ(DimsOf(scene).y, 767u);

    // A new screen size makes PostProcPrepareTargets size all wanted targets again; 1024 x 768
    // gives quarters of 256 x 192.
    SetScreen(1024, 768);
    ASSERT_TRUE(PostProcPrepareTargets());
    EXPECT_EQ(PostProcGetTarget(1), quarterA) << "resized, not made again";
    EXPECT_EQ(PostProcGetTarget(3), scene);
    EXPECT_EQ(DimsOf(quarterA).x, 256u);
    EXPECT_EQ(DimsOf(quarterA).y, 192u);
    EXPECT_EQ(DimsOf(scene).x, 1024u);

    // A side of 0, for which no target can be sized.
    SetScreen(0, 768);
    EXPECT_FALSE(PostProcPrepareTargets());
}

TEST_F(MdlPostTest, AResetRebindsEachTargetOnceAndKeepsThem) {
    PostProcInit();
    const HGrTexture scene = PostProcGetTarget(3);
    // Drops the packets from init, so the next count covers only the second preparation.
    GrRecordClearLog();
    ASSERT_TRUE(PostProcPrepareTargets());
    EXPECT_EQ(RenderTargetPackets(), 0u) << "nothing changed";

    // The screen size stays the same and only the reset count moves, which leads to the branch
    // that checks the targets without resizing them.
    GrDeviceReset(m_gr);
    GrRecordClearLog();
    ASSERT_TRUE(PostProcPrepareTargets());
    // Targets 3, 1 and 2 once each (4 is not made), then the back buffer.
    const std::vector<GrRecordPacket> binds = GrRecordPacketsOf(DDI_CMD_SET_RENDER_TARGET);
    ASSERT_EQ(binds.size(), 4u) << GrRecordLog();
    const uint32_t ids[3] = {IGrTextureGetId(IGrTextureFromHandle(PostProcGetTarget(3))),
                             IGrTextureGetId(IGrTextureFromHandle(PostProcGetTarget(1))),
                             IGrTextureGetId(IGrTextureFromHandle(PostProcGetTarget(2)))};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(binds[i].As<DdiCmdSetRenderTarget>().textureId, ids[i]) << i;
        EXPECT_EQ(binds[i].As<DdiCmdSetRenderTarget>().useDepth, 0u) << i;
    }
    EXPECT_EQ(binds[3].As<DdiCmdSetRenderTarget>().textureId, DDI_INVALID_ID);
    EXPECT_EQ(binds[3].As<DdiCmdSetRenderTarget>().useDepth, 1u);
    // The branch that resizes ends in a device reset, so the absence of that packet shows it was
    // not taken.
    EXPECT_TRUE(GrRecordPacketsOf(DDI_CMD_RESET_DEVICE).empty()) << "kept, not made again";
    EXPECT_EQ(PostProcGetTarget(3), scene);

    GrRecordClearLog();
    EXPECT_TRUE(PostProcPrepareTargets());
    EXPECT_EQ(RenderTargetPackets(), 0u) << "the new reset count was stored";
}

TEST_F(MdlPostTest, TargetsThatFailValidationTurnTheSetOffUntilInit) {
    PostProcInit();
    GrDeviceReset(m_gr);
    // The changed size goes past the check of unchanged targets, straight to resizing and the
    // validation after it.
    SetScreen(800, 600);
    // Makes binding a target fail in the back end, which ValidateTargets sees as a flush that does
    // not return 1.
    GrRecordSetResult(DDI_CMD_SET_RENDER_TARGET, 1);
    EXPECT_FALSE(PostProcPrepareTargets());
    EXPECT_EQ(PostProcGetTarget(3), nullptr) << "released";
    GrRecordSetResult(DDI_CMD_SET_RENDER_TARGET, 0);
    // The back end would succeed again here; the failed flag alone refuses.
    EXPECT_FALSE(PostProcPrepareTargets()) << "no new attempt before init";
    // Turns an effect on, so the empty trace below comes from the missing targets and not from a
    // frame without effects.
    PostProcSetBlur(1);
    PostProcFadeIn(0);
    PostProcUpdate(0.1f);
    EXPECT_EQ(Render(), "") << "the frame is drawn directly";
    // Clears the failed flag. The wanted bits are added to those of the first init, so 0 still
    // brings back targets 1, 2 and 3.
    PostProcPassesInit(0);
    EXPECT_TRUE(PostProcPrepareTargets());
    EXPECT_NE(PostProcGetTarget(3), nullptr);
}

// One row of the table test. The setter is a plain function pointer, which a lambda converts to as
// long as it captures nothing.
struct PassCase {
    const char* what;
    void (*set)();
    bool overlay;
};

TEST_F(MdlPostTest, EachSetOfEffectsDrawsItsPassesInOrder) {
    const std::string bloomAnd = std::string(BLOOM_CHAIN) + " ";
    const std::vector<PassCase> cases = {
        {"nothing on", [] {}, false},
        {"blur: the additive combine", [] { PostProcSetBlur(0.5f); }, false},
        {"blur, screen blending", [] { PostProcSetBlur(0.5f); PostProcSetBlurBase(0, 1); }, false},
        {"tint", [] { PostProcSetTint(0.5f, 0xFFFF8000, 1); }, false},
        {"desaturation only", [] { PostProcSetTint(0, 0xFFFFFFFF, 0.5f); }, false},
        {"distortion with a blur", [] { PostProcSetDistortion(0.01f, 1.7575f, 0.5f); PostProcSetBlur(0.5f); },
         false},
        {"motion blur", [] { PostProcSetMotionBlur(0.9f, 1.05f); }, false},
        {"motion blur and a blur", [] { PostProcSetMotionBlur(0.9f, 1.05f); PostProcSetBlur(0.5f); }, false},
        {"an overlay only", [] {}, true},
    };
    // Matched to the cases by index, so a new case needs its string at the same place.
    const std::vector<std::string> expected = {
        "",
        bloomAnd + "add:3>0",
        bloomAnd + "screen:3>0",
        bloomAnd + "tint:3>0",
        bloomAnd + "sat:3>0",
        bloomAnd + "distort:3>0",
        "motion:3>0 copy:0>3",
        "motion:3>0 copy:0>3 " + bloomAnd + "add:3>0",
        "copy:3>0",
    };
    PostProcInit();
    for (size_t i = 0; i < cases.size(); ++i) {
        // The state is global and would leak from case to case. The screen blending case, for one,
        // would leave its flag set and the tint case after it would hit the assert in
        // BloomAndCombine.
        PostProcReset();
        cases[i].set();
        PostProcFadeIn(0.25f);
        // 30 frames of 1/30 are one second, four times the fade's smooth time, which brings the
        // weight close to 1 and the outputs well past their thresholds.
        for (int frame = 0; frame < 30; ++frame)
            PostProcUpdate(1 / 30.0f);
        EXPECT_EQ(Render(cases[i].overlay), expected[i]) << cases[i].what;
        // A target still bound after the frame would trip the assert at the start of the next
        // PostProcPrepareTargets.
        EXPECT_EQ(IPostProcActiveTarget(), nullptr) << cases[i].what;
    }
}

TEST_F(MdlPostTest, MultisamplingDrawsTheSceneToTheBackBufferAndCopiesIt) {
    SetMetric(5, 4);
    PostProcInit();
    PostProcSetBlur(0.5f);
    PostProcFadeIn(0);
    PostProcUpdate(0.1f);
    // The trace opens with the copy because the scene went to the back buffer first. Scene draws
    // themselves are not traced.
    EXPECT_EQ(Render(), std::string("copy:0>3 ") + BLOOM_CHAIN + " add:3>0");
}

TEST_F(MdlPostTest, ShaderQualityZeroDrawsDirectlyWithTheFadeOverlay) {
    SetMetric(GR_METRIC_SHADER_QUALITY, 0);
    PostProcInit();
    PostProcSetBlurBase(0.5f, 0);
    // The base reaches blurOut only through an update. No fade-in is needed, as the base is the
    // output at weight 0.
    PostProcUpdate(0.1f);
    TArray<HGrModel> models;
    models.Add(m_scene);
    PostProcRender(&models, nullptr, 1, 0);
    ASSERT_EQ(models.Count(), 2u);
    EXPECT_EQ(models[1], IPostProcGetFadeOverlay());
    // floor(128 + 255 x 0.5 x 0.25) = 159; with screen blending x 0.125: 143.
    EXPECT_EQ(ColorOf(models[1]), 0x9F9F9F9Fu);
    PostProcSetBlurBase(0.5f, 1);
    PostProcUpdate(0.1f);
    // Drops the overlay that the previous frame appended, otherwise the count would be 3.
    models.SetCount(1);
    PostProcRender(&models, nullptr, 1, 0);
    ASSERT_EQ(models.Count(), 2u);
    EXPECT_EQ(ColorOf(models[1]), 0x8F8F8F8Fu);

    // While a render target is set the frame is drawn as it is.
    const GrDims small{64, 64};
    HGrTexture target = Keep(GrTextureCreateRenderTarget(&small, 0));
    // Bound on the device itself, as a caller drawing into a texture would do, and not through the
    // passes.
    GrDeviceSetRenderTarget(m_gr, target, 0);
    models.SetCount(1);
    PostProcRender(&models, nullptr, 1, 0);
    EXPECT_EQ(models.Count(), 1u);
    GrDeviceSetRenderTarget(m_gr, nullptr, 1);
}

TEST_F(MdlPostTest, APassModelIsMadeOnceAndItsMaterialOnlyWhenItsSourcesChange) {
    PostProcInit();
    ASSERT_TRUE(PostProcPrepareTargets());
    IPostProcTrace(true);
    // The passes are called directly, without PostProcRender, so each trace entry belongs to one
    // call. The two additive and the screen combine share a slot, and so do the two copies.
    PostProcCombineAdd(0.5f);
    PostProcCombineAdd(0.5f);
    PostProcCombineScreen(0.5f);
    PostProcCopy(3, 0);
    PostProcCopy(1, 0);
    uint32_t count = 0;
    const PostProcPassTrace* trace = IPostProcGetTrace(&count);
    ASSERT_EQ(count, 5u);
    EXPECT_TRUE(trace[0].madeMaterial);
    EXPECT_FALSE(trace[1].madeMaterial) << "the second additive combine binds nothing new";
    EXPECT_TRUE(trace[2].madeMaterial) << "another block on the slot";
    EXPECT_TRUE(trace[3].madeMaterial);
    EXPECT_TRUE(trace[4].madeMaterial) << "another source on the slot";
    PostProcSceneEnd();

    // The grid: 40 x 40 vertices, 39 x 39 x 6 indices.
    const float tint[2] = {0.5f, 1}, color[3] = {1, 1, 1};
    // The distortion is the pass that draws the grid, so the grid's counts are 0 until this call.
    PostProcCombineDistort(0.5f, tint, color, 0.01f, 1.7575f, 0);
    uint32_t vertices = 0, indices = 0;
    IPostProcGridCounts(&vertices, &indices);
    EXPECT_EQ(vertices, 1600u);
    EXPECT_EQ(indices, 9126u);
    PostProcSceneEnd();
}

TEST_F(MdlPostTest, CopyingTheBackBufferIntoAQuarterTargetIsRefused) {
    PostProcInit();
    ASSERT_TRUE(PostProcPrepareTargets());
    // The back buffer is 1023 x 767 and target 1 is 255 x 191; the device copy does not scale, so
    // the sizes must agree.
    EXPECT_ASSERT(PostProcCopy(0, 1), "s_renderTargets.GetDims(source) == s_renderTargets.GetDims(dest)");
    PostProcCopy(0, 3);
    // The single packet is from the second copy, which goes to the full-size target 3. The refused
    // one sent nothing.
    EXPECT_EQ(GrRecordPacketsOf(DDI_CMD_COPY_TO_TEXTURE).size(), 1u);
}

// The springs against the closed form of a critically damped spring:
// x(t) = target + (c + (v + w c) t) e^(-w t), w = 2 / T.
TEST(MdlPostSpring, StepsFollowTheClosedForm) {
    struct Case {
        float smoothTime, start, target, velocity;
    };
    // One start at rest below its target and two whose velocity points away from the target, so
    // the velocity term is tested in both directions.
    for (const Case& c : {Case{0.5f, 0, 1, 0}, Case{1, 3, -1, 2}, Case{2, -0.5f, 0.25f, -1}}) {
        TPostSpring<1> spring;
        spring.smoothTime = c.smoothTime;
        spring.current[0] = c.start;
        spring.target[0] = c.target;
        spring.velocity[0] = c.velocity;
        // Worked out in double from the elapsed time, not step by step, so the errors of the steps
        // add up in the spring alone.
        const double w = 2.0 / c.smoothTime, change = c.start - c.target;
        for (int frame = 1; frame <= 120; ++frame) {
            PostSpringStep(&spring, 1 / 60.0f);
            const double t = frame / 60.0;
            const double expected = c.target + (change + (c.velocity + w * change) * t) * std::exp(-w * t);
            // The tolerance leaves room for the cubic that replaces exp and for float rounding
            // over 120 steps.
            ASSERT_NEAR(spring.current[0], expected, 2e-3) << "T " << c.smoothTime << " frame " << frame;
        }
    }
}

TEST(MdlPostSpring, ASmoothTimeOfZeroOrLessReachesTheTargetAtOnce) {
    for (float smoothTime : {0.0f, -1.0f}) {
        TPostSpring<2> spring;
        spring.smoothTime = smoothTime;
        spring.target[0] = 1;
        spring.target[1] = -2;
        // A velocity that is not 0 shows that the jump also stops the spring.
        spring.velocity[0] = 5;
        PostSpringStep(&spring, 1 / 60.0f);
        EXPECT_EQ(spring.current[0], 1.0f);
        EXPECT_EQ(spring.current[1], -2.0f);
        EXPECT_EQ(spring.velocity[0], 0.0f);
    }
}

TEST_F(MdlPostTest, AFadeInOfZeroIsImmediateInsteadOfNaN) {
    // No init is called: setters and update work on the values alone and need no targets.
    PostProcSetBlur(1);
    PostProcFadeIn(0);
    PostProcUpdate(1 / 60.0f);
    EXPECT_EQ(IPostProcGetWeight(), 1.0f);
    float blur = 0, motion[2], tint[2], color[3];
    uint32_t effects = 0, setFlags = 0;
    IPostProcGetOutputs(&blur, motion, tint, color, &effects, &setFlags);
    // A separate spring with the default smooth time repeats the blur's one step. With base 0 and
    // weight 1 the output is the spring's own value.
    TPostSpring<1> blurSpring;
    blurSpring.target[0] = 1;
    PostSpringStep(&blurSpring, 1 / 60.0f);
    EXPECT_FLOAT_EQ(blur, blurSpring.current[0]) << "the blur at full weight";
    EXPECT_EQ(setFlags, 1u);
}

TEST_F(MdlPostTest, TheUpdateMovesTheOutputsWithTheWeight) {
    float blur = 0, motion[2], tint[2], color[3];
    uint32_t effects = 0, setFlags = 0;

    // The blur rises from its base in step with the weight (two steps of
    // the weight per frame once effects are on).
    PostProcSetBlurBase(0.2f, 0);
    PostProcFadeIn(0.5f);
    PostProcSetBlur(1);
    PostProcUpdate(1 / 60.0f);
    IPostProcGetOutputs(&blur, motion, tint, color, &effects, &setFlags);
    TPostSpring<1> weight;
    weight.smoothTime = 0.5f;
    weight.target[0] = 1;
    PostSpringStep(&weight, 1 / 60.0f);
    PostSpringStep(&weight, 1 / 60.0f);
    EXPECT_FLOAT_EQ(IPostProcGetWeight(), weight.current[0]);
    TPostSpring<1> blurSpring;
    // Starts at the base, as the first PostProcSetBlur does.
    blurSpring.current[0] = 0.2f;
    blurSpring.target[0] = 1;
    PostSpringStep(&blurSpring, 1 / 60.0f);
    EXPECT_FLOAT_EQ(blur, 0.2f + (blurSpring.current[0] - 0.2f) * weight.current[0]);
    EXPECT_EQ(setFlags, 1u);

    // Puts weight and target at 0 at once, so the next update takes the branch that outputs exact
    // base values and clears the flags.
    PostProcFadeOut(0);
    PostProcUpdate(1 / 60.0f);
    IPostProcGetOutputs(&blur, motion, tint, color, &effects, &setFlags);
    EXPECT_EQ(setFlags, 0u);
    EXPECT_EQ(blur, 0.2f);

    // Tint: amount 0 and saturation 1 is off, saturation 0.97 on.
    PostProcReset();
    PostProcFadeIn(0);
    PostProcSetTint(0, 0xFFFFFFFF, 1);
    PostProcUpdate(1 / 60.0f);
    IPostProcGetOutputs(&blur, motion, tint, color, &effects, &setFlags);
    EXPECT_EQ(effects & 8, 0u);
    // The tint is set already, so this moves the target only. The saturation has to ease from 1 to
    // 0.97 and pass 0.98 on the way, hence the 120 frames.
    PostProcSetTint(0, 0xFFFFFFFF, 0.97f);
    for (int frame = 0; frame < 120; ++frame)
        PostProcUpdate(1 / 60.0f);
    IPostProcGetOutputs(&blur, motion, tint, color, &effects, &setFlags);
    EXPECT_EQ(effects & 8, 8u);

    // The motion value starts at its target; only the weight makes it grow.
    PostProcReset();
    PostProcFadeIn(0.5f);
    PostProcSetMotionBlur(0.9f, 1.05f);
    PostProcUpdate(1 / 60.0f);
    IPostProcGetOutputs(&blur, motion, tint, color, &effects, &setFlags);
    // The weight is read back instead of computed, which keeps the check independent of how far it
    // moved in the frame.
    const float w = IPostProcGetWeight();
    EXPECT_FLOAT_EQ(motion[0], 0.9f * w);
    EXPECT_FLOAT_EQ(motion[1], 1 + 0.05f * w);

    // A second distortion while one is set changes its targets only; the
    // phase keeps running.
    PostProcSetDistortion(0.01f, 1.7575f, 0.5f);
    // The speed starts at its target of 0.5, so half a second gives a phase of 0.25.
    PostProcUpdate(0.5f);
    const float phase = IPostProcGetPhase();
    EXPECT_GT(phase, 0.0f);
    PostProcSetDistortion(0.02f, 2, 1);
    PostProcUpdate(0.1f);
    // The speed is at most 1 here, so a phase restarted from 0 would reach no more than 0.1 in
    // this update and fail against 0.25.
    EXPECT_GT(IPostProcGetPhase(), phase);
}

}  // namespace
