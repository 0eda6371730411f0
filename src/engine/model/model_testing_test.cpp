// The recording model engine: what it logs, the graphics models it hands
// out, and that a model lives until its last handle goes.
#include "base/rtl/mem/array.h"
#include "engine/gr/readback/grreadback_testing.h"
#include "engine/model/model_testing.h"
#include "testing/zv_test.h"

namespace {

// Drives the recording calls as an owner would, then reads back their log, numbers, graphics
// models and live count. The log and the settings are process-wide state, so the fixture resets
// them around each test, which is what lets a test expect its first model to be number 1. A test
// must close its handles before it ends, since TearDown counts what is still alive.
class ModelFakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        GrReadbackReset();
        ModelFakeReset();
    }
    void TearDown() override {
        // Checked before the reset, so that a leaked model or graphics object fails the test that
        // leaked it and not a later one.
        EXPECT_EQ(ModelFakeLiveCount(), 0u);
        EXPECT_EQ(GrReadbackLiveObjects(), 0u) << GrReadbackDescribeLive();
        ModelFakeReset();
    }
};

TEST_F(ModelFakeTest, LogsCreationAnimationAndSequences) {
    const GrVector3 position{1, 2, 3};
    HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
    const uint32_t argb = 0xFF00FF00;
    blits[2] = GrTextureCreateSolidEx(&argb, 0);
    HModel model = ModelFakeCreate(u"hero", &position, MODEL_CREATE_SHOW_AT_ONCE, blits);
    // The test gives up its own texture handle here; left open, it would show up in TearDown's
    // count of live objects.
    HandleClose(blits[2]);
    EXPECT_EQ(ModelFakeNumber(model), 1u);

    TArray<HGrModel> list;
    ModelFakeAnimate(model, 0.25f, &list, 0);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0], ModelFakeGraphicsModels(model)[0]);
    ModelFakeAnimate(model, 0.5f, nullptr, 0);
    ModelFakeAnimate(model, 0.5f, &list, MODEL_ANIMATE_UPDATE_ONLY);
    EXPECT_EQ(list.Count(), 1u) << "update only adds nothing";
    ModelFakeSeqPlay(model, 77, MODEL_SEQ_PLAY_CUT);
    HandleClose(model);

    // One create, three animates, one play and one destroy make the six entries, with the destroy
    // last because the handle was closed after the play.
    const std::vector<ModelFakeCall>& calls = ModelFakeCalls();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].op, MODEL_FAKE_CREATE);
    EXPECT_EQ(calls[0].fileName, u"hero");
    EXPECT_EQ(calls[0].position.z, 3);
    EXPECT_EQ(calls[0].flags, MODEL_CREATE_SHOW_AT_ONCE);
    // Counts the slots that hold a texture, not the length of the array: only blits[2] was filled.
    EXPECT_EQ(calls[0].blitTextures, 1u);
    EXPECT_EQ(calls[1].op, MODEL_FAKE_ANIMATE);
    EXPECT_EQ(calls[1].seconds, 0.25f);
    EXPECT_TRUE(calls[1].list);
    EXPECT_FALSE(calls[2].list);
    EXPECT_EQ(calls[4].op, MODEL_FAKE_SEQ_PLAY);
    EXPECT_EQ(calls[4].animationId, 77u);
    EXPECT_EQ(calls[4].flags, MODEL_SEQ_PLAY_CUT);
    EXPECT_EQ(calls[5].op, MODEL_FAKE_DESTROY);
    EXPECT_EQ(calls[5].model, 1u);
}

TEST_F(ModelFakeTest, TheLastHandleDestroysTheModel) {
    const GrVector3 origin{};
    HModel model = ModelFakeCreate(u"a", &origin, 0, nullptr);
    HModel second = HandleDuplicate(model);
    HandleClose(model);
    EXPECT_EQ(ModelFakeLiveCount(), 1u);
    EXPECT_TRUE(ModelFakeCallsOf(MODEL_FAKE_DESTROY).empty());
    HandleClose(second);
    EXPECT_EQ(ModelFakeLiveCount(), 0u);
    EXPECT_EQ(ModelFakeCallsOf(MODEL_FAKE_DESTROY).size(), 1u);
}

TEST_F(ModelFakeTest, GraphicsModelsPerFile) {
    ModelFakeSetGraphicsModels(u"empty", 0);
    ModelFakeSetGraphicsModels(u"pair", 2);
    const GrVector3 origin{};
    struct Case {
        const char16_t* file;
        uint32_t count;
    };
    // "other" was given no setting and so shows the default of one graphics model.
    for (const Case& c : {Case{u"empty", 0}, Case{u"pair", 2}, Case{u"other", 1}}) {
        HModel model = ModelFakeCreate(c.file, &origin, 0, nullptr);
        TArray<HGrModel> list;
        ModelFakeAnimate(model, 0, &list, 0);
        EXPECT_EQ(list.Count(), c.count);
        HandleClose(model);
    }
    EXPECT_ASSERT(ModelFakeCreate(nullptr, &origin, 0, nullptr), "fileName");
}

}  // namespace
