// The game view's live world over the real agent views on a test field: the
// agent under a screen point is the nearest view the ray meets among those
// the filter takes, and the views' kinds and allegiances are read back.
#include "engine/agentview/avselect.h"
#include "engine/agentview/avview_fixture.h"
#include "engine/gr/transform/grtransform.h"
#include "ui/game/gmviewlive.h"

namespace {

// A view at full opacity (a new view fades in from nothing, and what
// cannot be seen cannot be picked).
class CPickView : public CAvTestView {
public:
    using CAvTestView::CAvTestView;
    void Opaque() { m_alpha = 255; }
};

class GmViewLiveTest : public AvViewFixture {
protected:
    // Looks from above and behind (x, y) down at it, as the game camera does.
    void LookAt(float x, float y) {
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 48000.0f, 4.0f / 3.0f, GR_PERSPECTIVE_HORIZONTAL);
        const GrVector3 eye{x - 600, y, -400}, target{x, y, -50}, up{0, 0, -1};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    }
    CAvTestView* Stand(AgentId id, float x, float y, uint32_t type = AV_TYPE_CHARACTER) {
        MakeAgent(id, x, y);
        auto* view = new CPickView(id, type);
        if (!ManagerAddView(view))
            return nullptr;
        view->SetPos({x, y, 0});
        view->SetBounds(40, 100);
        view->Opaque();
        return view;
    }
    const GmViewWorldCalls& Live() const { return *GmViewLiveWorldCalls(); }
};

TEST_F(GmViewLiveTest, ThePickFindsTheNearestViewUnderThePointThatTheFilterTakes) {
    ASSERT_TRUE(Stand(1, 2000, 2000));
    ASSERT_TRUE(Stand(2, 2060, 2000));   // just behind agent 1 along the view
    ASSERT_TRUE(Stand(3, 2000, 2600));   // off to the side
    LookAt(2000, 2000);
    const uint32_t all = 0x40026DB | 0x2000000;

    EXPECT_EQ(Live().pick(0, 0, all), 1u) << "the nearer of two in line";
    EXPECT_EQ(Live().pick(0.95f, 0.95f, all), 0u) << "the sky";
    EXPECT_EQ(Live().pick(0, 0, 0x200), 0u) << "gadgets only";
    EXPECT_EQ(Live().viewType(1), AV_TYPE_CHARACTER);
    EXPECT_EQ(Live().viewType(99), 0u);
    EXPECT_EQ(Live().allegiance(99), AV_ALLEGIANCE_NONE);
    // Agent 1 leaves; the one behind it is picked.
    ManagerDestroyView(ManagerFindAgent(1));
    EXPECT_EQ(Live().pick(0, 0, all), 2u);
}

// The view hands the agent under the pointer to the selection as the
// hovered one, which lights that view; nothing under it clears the hover.
TEST_F(GmViewLiveTest, TheAgentUnderThePointerBecomesTheHoveredOne) {
    CAvTestView* near = Stand(1, 2000, 2000);
    ASSERT_TRUE(near);
    LookAt(2000, 2000);
    ASSERT_TRUE(Live().setHover);
    Live().setHover(Live().pick(0, 0, 0x40026DB | 0x2000000));
    EXPECT_EQ(AvSelectGetHover(), 1u);
    EXPECT_TRUE(near->Flags() & AV_FLAG_HOVER);
    Live().setHover(Live().pick(0.95f, 0.95f, 0x40026DB | 0x2000000));
    EXPECT_EQ(AvSelectGetHover(), 0u);
    EXPECT_FALSE(near->Flags() & AV_FLAG_HOVER);
}

TEST_F(GmViewLiveTest, TheFramesModelsComeWithReferencesThatTheViewReleases) {
    ASSERT_TRUE(Stand(1, 2000, 2000));
    TArray<HGrModel> models;
    Live().agentsCollect(0.016f, &models);
    Live().releaseModels(&models);
    EXPECT_EQ(models.Count(), 0u);
    Live().agentsStep(0.016f);
    Live().agentsCamera({0, 0, -1000}, {10, 0, 0});
    EXPECT_FLOAT_EQ(AvGetCameraEye().z, -1000);
}

}  // namespace
