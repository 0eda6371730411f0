// Views with models of the model engine on the graphics front end over the
// recording back end: the model's bounds, standing it on the ground,
// drawing it through the manager with its pick meshes, its action points,
// the pitch-only orientation of models that ask for it, and giving it up.
#include "engine/agentview/avdevice_fixture.h"

#include "engine/agentview/avanimdata.h"
#include "engine/gr/img/imgreg.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "engine/model/writer/mdlbuild_testing.h"

#include <cmath>

namespace {

constexpr uint32_t HAND_KEY = 0x1234;

class AvViewModelTest : public AvDeviceFixture {
protected:
    void TearDown() override {
        for (HModel model : m_models)
            HandleClose(model);
        AvDeviceFixture::TearDown();
    }
    HModel Figure(const std::string& name, uint32_t classFlags = 0) {
        CModelFile file;
        MdlBuildCharacter(&file, u"figure.tga", {AnimSequenceKey(0x33E46F23, 'u')}, {HAND_KEY});
        file.geom.classFlags = classFlags;
        std::vector<uint8_t> bytes;
        MdlWriteFile(file, CMdlFileExtras(), &bytes);
        const std::u16string path = m_archive.PutLoose(name, bytes);
        const GrVector3 at{0, 0, 0};
        HModel model = ModelCreatePlain(path.c_str(), &at);
        EXPECT_EQ(ModelIsReady(model), 1u);
        m_models.push_back(model);
        return model;
    }

    std::vector<HModel> m_models;
};

TEST_F(AvViewModelTest, TheModelStandsOnTheGroundAndIsDrawnWithItsPickMeshes) {
    s_slope = {0.1f, 0};
    MakeAgent(40, 500, 0, {0, 1});
    CAvTestView* view = AddView(40);
    ASSERT_TRUE(view);
    view->SetModel(Figure("figure.mdl"));
    EXPECT_NEAR(view->Radius(), std::sqrt(14.0f * 14 + 9 * 9) + 1, 1e-4f) << "the model's bounding cylinder";
    EXPECT_FLOAT_EQ(view->Height(), 70);
    EXPECT_FLOAT_EQ(view->Position().z, 49) << "the ground's altitude minus one";
    CVector3 anchor;
    view->GetAnchorPoint(HAND_KEY, &anchor);
    EXPECT_FLOAT_EQ(anchor.z, 49 - 35) << "not animated yet: the body's centre";

    TArray<HGrModel> drawn;
    AvRender(0.016f, &drawn);
    ASSERT_GT(drawn.Count(), 0u);
    EXPECT_TRUE(view->Flags() & AV_FLAG_ANIMATED);
    EXPECT_EQ(view->m_pickMeshFirst, 0u);
    EXPECT_EQ(view->m_pickMeshCount, drawn.Count());
    // A ray across the body meets the drawn mesh; one beside it does not.
    bool hit = false, beside = false;
    for (HGrModel mesh : drawn) {
        float dist = 1000;
        hit |= view->PickMeshHit(mesh, {500, -300, 49 - 20}, {0, 1, 0}, &dist);
        float far = 1000;
        beside |= view->PickMeshHit(mesh, {600, -300, 49 - 20}, {0, 1, 0}, &far);
    }
    EXPECT_TRUE(hit);
    EXPECT_FALSE(beside);
    for (HGrModel model : drawn)
        HandleClose(model);
    drawn.SetCount(0);
    // Animated, the anchor is the action point where the pose put it: at
    // the figure's feet, where the view placed the model.
    view->GetAnchorPoint(HAND_KEY, &anchor);
    EXPECT_NEAR(anchor.x, 500, 0.5f);
    EXPECT_NEAR(anchor.z, 49, 0.5f);

    // Moving on up the slope takes the model along.
    AgentMoveTo(40, {{700, 0}, 0, 0}, 1, 0, 0);
    AvFrameUpdate(1.0f);
    EXPECT_FLOAT_EQ(view->Position().z, 0.1f * view->Position().x - 1);
    AvRender(0.016f, &drawn);
    for (HGrModel model : drawn)
        HandleClose(model);
    drawn.SetCount(0);
    ActionPointGet(view->Model(), HAND_KEY, &anchor);
    EXPECT_NEAR(anchor.x, view->Position().x, 0.5f);

    view->ReleaseModel();
    EXPECT_EQ(view->Model(), nullptr);
    EXPECT_ASSERT(view->ReleaseModel(), "m_model");
    AvFrameUpdate(0.016f);   // closes the handle it gave up
}

TEST_F(AvViewModelTest, AModelThatAsksForPitchLeansWithTheSlopeAlongItsFacing) {
    s_slope = {0.5f, 0};
    MakeAgent(41, 100, 0, {1, 0});
    MakeAgent(42, 100, 300, {0, 1});
    CAvTestView* along = AddView(41);
    CAvTestView* across = AddView(42);
    along->SetModel(Figure("pitch.mdl", 8));
    across->SetModel(Figure("pitch2.mdl", 8));
    for (CAvTestView* view : {along, across})
        view->ComputeOrientation(view->GroundNormal());
    // Facing down the slope (z grows with x; up is -z): the forward vector
    // follows the ground down, (1, 0, 0.5) normalised.
    EXPECT_NEAR(along->Forward().x, 0.894f, 0.02f);
    EXPECT_NEAR(along->Forward().z, 0.447f, 0.02f);
    const CVector3 f = along->Forward(), u = along->Up();
    EXPECT_NEAR(f.x * u.x + f.y * u.y + f.z * u.z, 0, 0.02f);
    // Facing across the slope: no pitch.
    EXPECT_NEAR(across->Forward().z, 0, 0.02f);
    EXPECT_NEAR(across->Up().z, -1, 0.02f);
}

}  // namespace
