// The 3-D model view on the recording model engine and graphics front end:
// the models it creates, animates, plays and releases, the light it makes,
// and what one draw leaves behind (every save popped, the light off again).
#include "base/file/file.h"
#include "engine/controls/ctl3dmodel.h"
#include "engine/controls/ctl3dmodelcalls.h"
#include "engine/controls/ctl_test_util.h"
#include "engine/model/model_testing.h"

#include <algorithm>
#include <string>

namespace ctltest {
namespace {

// Drives the view through its public calls and messages, steps whole frames, and checks what the
// recording model engine and the graphics readback logged. The fixture swaps in the recording call
// table for the whole life of every view, and View() gives a test one that is ready to draw. The
// tests depend on order: a light and a model are set before the first Step, and the drawn models
// are read only after one.
constexpr uint32_t FILE_ID = 184467;

// The buffer holds at most two characters and a terminator, which the conversion to a string
// relies on.
std::u16string ArchivePath(uint32_t fileId) {
    char16_t path[3];
    FormatArchiveFileId(fileId, path);
    return path;
}

// The initialisers follow the member order of Ctl3dModelCalls. The table is static because the
// view's code is handed its address, not built from it per test.
const Ctl3dModelCalls s_recording{ModelFakeCreate, ModelFakeAnimate, ModelFakeSeqPlay};

class Ctl3dModelTest : public CtlTest {
protected:
    void SetUp() override {
        // The recording table goes in before the base set-up, so no view can be made on the
        // engine's own calls.
        Ctl3dModelSetCalls(&s_recording);
        CtlTest::SetUp();
        // Clears the log last, so that calls made during set-up do not count and the first model a
        // test creates is number 1.
        ModelFakeReset();
    }
    void TearDown() override {
        // The base goes first: tests that leave their view alive count on it to destroy the
        // frames, and only then can the live count below be 0.
        CtlTest::TearDown();
        Ctl3dModelSetCalls(nullptr);
        EXPECT_EQ(ModelFakeLiveCount(), 0u) << "every model created was released";
        ModelFakeReset();
    }

    // A view with a model and a light, ready to draw.
    FrameId View(uint32_t fileId = FILE_ID) {
        // Light and model are both in place before any Step. The camera stands 100 units from the
        // target and looks level along +y.
        FrameId view = Make(m_parent, Ctl3dModelProc, 0, {100, 100}, {300, 200});
        Light(view, 0.8f, 0.3f);
        Ctl3dModelSetModel(view, fileId);
        const GrVector3 eye{0, -100, -40};
        Ctl3dModelSetEye(view, &eye);
        const GrVector3 target{0, 0, -40};
        // The target has no helper function, so the message is sent directly; the cast is there
        // only because messages carry a void pointer.
        FrameSendMsg(view, CTL_3D_MODEL_MSG_SET_TARGET, const_cast<GrVector3*>(&target), nullptr);
        return view;
    }
    static void Light(FrameId view, float lightIntensity, float ambientIntensity) {
        const GrVector3 direction{0, 1, 1};
        // The two intensities swap places here: Ctl3dModelSetLight takes the ambient one before
        // the light's.
        Ctl3dModelSetLight(view, &direction, 0x00FFE0C0, ambientIntensity, 0x00202040, lightIntensity);
    }
    // The graphics models drawn in the last frame that carry a light zone:
    // the view's, as nothing else here is lit.
    static std::vector<GrReadbackDrawn> Lit() {
        // Needs at least one recorded frame, as back() is taken without a check.
        std::vector<GrReadbackDrawn> lit;
        for (const GrReadbackDrawn& drawn : GrReadbackFrames().back().drawn)
            if (drawn.lightZone)
                lit.push_back(drawn);
        return lit;
    }
};

TEST_F(Ctl3dModelTest, CreatesAnimatesAndReleasesItsModels) {
    FrameId view = View();
    std::vector<ModelFakeCall> created = ModelFakeCallsOf(MODEL_FAKE_CREATE);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].fileName, ArchivePath(FILE_ID));
    EXPECT_EQ(created[0].flags, 50u) << "no impostor, full detail, shown at once";
    EXPECT_EQ(created[0].position.x, 0);
    EXPECT_EQ(created[0].blitTextures, 0u);
    std::vector<ModelFakeCall> animated = ModelFakeCallsOf(MODEL_FAKE_ANIMATE);
    ASSERT_EQ(animated.size(), 1u);
    EXPECT_EQ(animated[0].seconds, 0) << "animated by nothing to find its graphics models";

    // Every frame animates the model by the elapsed time and draws it.
    Step(16);
    Step(16);
    animated = ModelFakeCallsOf(MODEL_FAKE_ANIMATE);
    // One call from setting the model and one from each of the two steps, so index 2 is the second
    // step's.
    ASSERT_EQ(animated.size(), 3u);
    EXPECT_GT(animated[2].seconds, 0);
    EXPECT_TRUE(animated[2].list);
    EXPECT_EQ(Lit().size(), 1u);

    // A new model replaces the old one, which is released at once.
    Ctl3dModelSetModel(view, FILE_ID + 1);
    std::vector<ModelFakeCall> destroyed = ModelFakeCallsOf(MODEL_FAKE_DESTROY);
    ASSERT_EQ(destroyed.size(), 1u);
    // Models are numbered in order of creation: 1 is the replaced one, 2 its successor.
    EXPECT_EQ(destroyed[0].model, 1u);
    EXPECT_EQ(ModelFakeCallsOf(MODEL_FAKE_CREATE).back().fileName, ArchivePath(FILE_ID + 1));
    EXPECT_EQ(ModelFakeLiveCount(), 1u);
    Step();
    EXPECT_EQ(ModelFakeCallsOf(MODEL_FAKE_ANIMATE).back().model, 2u);

    // Destroying the frame must free the model, the light and the light's zone together.
    FrameDestroy(view);
    EXPECT_EQ(ModelFakeLiveCount(), 0u);
    EXPECT_TRUE(GrTestLiveLights().empty());
    EXPECT_EQ(GrReadbackLiveCount(GR_READBACK_LIGHT_ZONE), 0u);
}

TEST_F(Ctl3dModelTest, PlayingASequenceUsesTheAnimationIdAndFlags) {
    FrameId view = View();
    Ctl3dModelPlaySequence(view, 12, 0x2);
    Ctl3dModelSetModel(view, FILE_ID + 1);
    Ctl3dModelPlaySequence(view, 40, 0x10);
    std::vector<ModelFakeCall> played = ModelFakeCallsOf(MODEL_FAKE_SEQ_PLAY);
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].model, 1u);
    EXPECT_EQ(played[0].animationId, 12u);
    EXPECT_EQ(played[0].flags, 0x2u);
    EXPECT_EQ(played[1].model, 2u) << "the replacing model plays the second";
    EXPECT_EQ(played[1].animationId, 40u);
    EXPECT_EQ(played[1].flags, 0x10u);
}

TEST_F(Ctl3dModelTest, TheModelIsDrawnLitInItsOwnViewAndEverySettingIsRestored) {
    View();
    // The light exists as soon as it is set, before any draw; its zone is kept to compare with the
    // drawn model's.
    std::vector<GrTestLightInfo> lights = GrTestLiveLights();
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(lights[0].type, GR_LIGHT_DIRECTIONAL);
    // 0x00FFE0C0 at 0.8 and 0x00202040 at 0.3, blue first.
    EXPECT_FLOAT_EQ(lights[0].diffuse[0], 0xC0 * 0.8f / 255);
    // Index 0 is blue and 2 is red: 192 * 0.8 / 255 is about 0.602, while the full red gives 0.8.
    EXPECT_FLOAT_EQ(lights[0].diffuse[2], 0xFF * 0.8f / 255);
    EXPECT_FLOAT_EQ(lights[0].ambient[0], 0x40 * 0.3f / 255);
    EXPECT_FLOAT_EQ(lights[0].ambient[1], 0x20 * 0.3f / 255);
    // (0, 1, 1), normalised by the fast approximation.
    EXPECT_EQ(lights[0].vector.x, 0);
    // The exact value is 1 / sqrt(2); the tolerance covers the approximation. Below, z must equal
    // y exactly, since equal components are scaled alike.
    EXPECT_NEAR(lights[0].vector.y, 0.7071f, 0.005f);
    EXPECT_EQ(lights[0].vector.z, lights[0].vector.y);
    EXPECT_EQ(lights[0].enabled, 0u) << "off until the view draws";

    Step();
    std::vector<GrReadbackDrawn> lit = Lit();
    ASSERT_EQ(lit.size(), 1u);
    EXPECT_EQ(lit[0].lightZone, lights[0].zone);
    EXPECT_EQ(lit[0].lightsOn, 1u) << "the light is on while the model draws";
    EXPECT_EQ(lit[0].hazeFar, 0u) << "without haze";
    EXPECT_TRUE(GrReadbackModelHasView(lit[0].model));
    const std::vector<uint32_t>& clears = GrReadbackFrames().back().clearFlags;
    // A frame may hold other clears too; one with exactly these flags is enough.
    EXPECT_NE(std::find(clears.begin(), clears.end(), 2u), clears.end()) << "the depth buffer is cleared";
    EXPECT_EQ(GrTestLiveLights()[0].enabled, 0u);
    // A depth of 0 means that each push during the draw was matched by a pop.
    EXPECT_EQ(GrTestTransformDepth(GR_TRANSFORM_PROJECTION), 0u);
    EXPECT_EQ(GrTestTransformDepth(GR_TRANSFORM_VIEW), 0u);
    EXPECT_EQ(GrTestHazeDepth(), 0u);
}

TEST_F(Ctl3dModelTest, ALightOfNoIntensityLeavesTheViewWithout) {
    FrameId view = View();
    Light(view, 0, 0);
    EXPECT_TRUE(GrTestLiveLights().empty());
    EXPECT_EQ(GrReadbackLiveCount(GR_READBACK_LIGHT_ZONE), 0u);
    // Either intensity makes a light again.
    Light(view, 0, 0.5f);
    EXPECT_EQ(GrTestLiveLights().size(), 1u);
    // A count of 2 here would mean the ambient-only light had not been released.
    Light(view, 0.5f, 0);
    EXPECT_EQ(GrTestLiveLights().size(), 1u) << "the old light went with the new one";
    Step();
    EXPECT_EQ(Lit().size(), 1u);
}

TEST_F(Ctl3dModelTest, DrawingWithoutAModelOrALightIsAFault) {
    // A recording class on top sees the draw and lets the view answer it.
    frametest::RecSetBase(1, Ctl3dModelProc);
    // The handler captures this by reference, so each later assignment changes which assertion the
    // next draw must raise.
    std::string expected;
    uint32_t draws = 0;
    RecOn(1, FRAME_MSG_DRAW, [&](const FrameMsgHdr* hdr, void* msg, void* out) {
        ++draws;
        EXPECT_ASSERT(FrameCallBaseProc(hdr, msg, out), expected.c_str());
        return 0;
    });
    // Made without View(), which would set both. With neither set the model is reported first, so
    // the light's check is reached only once a model is there.
    FrameId view = Make(m_parent, RecClass(1), 0, {100, 100}, {300, 200});
    expected = "m_model";
    Step();
    Ctl3dModelSetModel(view, FILE_ID);
    expected = "m_light";
    Step();
    // Proves the handler ran in both steps; without it the expectations inside could be skipped
    // unnoticed.
    EXPECT_EQ(draws, 2u);
    EXPECT_EQ(GrTestTransformDepth(GR_TRANSFORM_VIEW), 0u) << "nothing was pushed";
}

TEST_F(Ctl3dModelTest, AModelFileWithNothingToDrawIsKept) {
    // Only this file gets no graphics models; the next id keeps the fake's default, which draws
    // one.
    ModelFakeSetGraphicsModels(ArchivePath(FILE_ID).c_str(), 0);
    FrameId view = View();
    Step();
    EXPECT_TRUE(Lit().empty());
    Ctl3dModelSetModel(view, FILE_ID + 1);
    Step();
    EXPECT_EQ(Lit().size(), 1u);
}

}  // namespace
}  // namespace ctltest
