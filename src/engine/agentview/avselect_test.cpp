// The selection and the pick ray on the view manager: the manual,
// automatic and hover targets with their marks and the change message, the
// re-selection of a character whose view comes back, hiding, the cone
// score and its stickiness, the every-second-frame evaluation, the nearest
// agent, the target cycle's commands, and the pick ray against a
// brute-force reference over random placements.
#include "engine/agentview/avview_fixture.h"

#include "base/rtl/log/log_testing.h"
#include "engine/agentview/avcharview.h"
#include "engine/agentview/avinterface.h"
#include "engine/agentview/avselect.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/map/map.h"

#include <cmath>
#include <map>
#include <random>
#include <vector>

namespace {

std::map<AgentId, uint32_t>* s_selAllegiance = nullptr;
uint32_t SelAllegiance(AgentId agent) {
    auto it = s_selAllegiance->find(agent);
    return it == s_selAllegiance->end() ? 1 : it->second;
}
uint32_t s_selMapKind = MISSION_MAP_GAME;
uint32_t SelMapKind() { return s_selMapKind; }
bool SelClass(uint32_t classId, AvCharClass* out) {
    *out = {classId == 2 ? 0x10000u : 0u, 0, 1, 0};
    return true;
}

class AvSelectTest : public AvViewFixture {
protected:
    void SetUp() override {
        AvViewFixture::SetUp();
        s_selAllegiance = &m_allegiance;
        s_selMapKind = MISSION_MAP_GAME;
        AvCharClient client{};
        client.allegiance = SelAllegiance;
        client.mapKind = SelMapKind;
        client.classData = SelClass;
        AvSetCharClient(&client);
        // The selection reads the map kind when the views start.
        AvShutdown();
        AvInit();
        // The views stand on the map's ground, which the pick ray ends at.
        s_groundZ = MapGetTerrainAltitude(0, 0, 0);
        AvSetCamera({0, -1000, s_groundZ - 500}, {0, 0, s_groundZ});
        ManagerSetFocusPoint({0, 0, s_groundZ});
    }
    void TearDown() override {
        AvSetCharClient(nullptr);
        s_selAllegiance = nullptr;
        AvViewFixture::TearDown();
    }
    CAvTestView* At(AgentId id, float x, float y) {
        MakeAgent(id, x, y);
        CAvTestView* view = AddView(id);
        if (view)
            view->SetPos({x, y, s_groundZ});
        return view;
    }
    // A character view made as the character client makes it.
    bool Char(AgentId id, float x, float y, uint32_t allegiance, uint32_t classId = 1) {
        MakeAgent(id, x, y);
        m_allegiance[id] = allegiance;
        return AvCharCreate(id, classId);
    }
    void Draw() {
        TArray<HGrModel> drawn;
        AvRender(0.016f, &drawn);
        for (HGrModel model : drawn)
            HandleClose(model);
    }
    static uint32_t Flags(AgentId id) { return ManagerFindAgent(id)->Flags(); }

    std::map<AgentId, uint32_t> m_allegiance;
};

// The fixture's recorder keeps no words of the selection's record: this
// test's own broadcast does.
std::vector<UiMsgAgentSelection>* s_selSeen = nullptr;
void SelRecord(uint32_t id, void* msg, void*) {
    if (id == UI_MSG_AGENT_SELECTION_CHANGED && s_selSeen)
        s_selSeen->push_back(*static_cast<const UiMsgAgentSelection*>(msg));
}

class AvSelectMsgTest : public AvSelectTest {
protected:
    void SetUp() override {
        AvSelectTest::SetUp();
        s_selSeen = &m_seen;
        AvSetBroadcast(SelRecord);
    }
    void TearDown() override {
        AvSetBroadcast(nullptr);
        s_selSeen = nullptr;
        AvSelectTest::TearDown();
    }
    std::vector<UiMsgAgentSelection> m_seen;
};

TEST_F(AvSelectMsgTest, EachChangeIsAnnouncedOnceWithWhatChanged) {
    At(10, 100, 0);
    At(11, 200, 0);
    AvSelectSet(10, 0);
    ASSERT_EQ(m_seen.size(), 1u);
    EXPECT_EQ(m_seen[0].target, 10u);
    EXPECT_EQ(m_seen[0].targetChanged, 1u);
    EXPECT_EQ(m_seen[0].manualTarget, 10u);
    EXPECT_EQ(m_seen[0].manualTargetChanged, 1u);
    EXPECT_EQ(m_seen[0].autoTargetChanged, 0u);
    EXPECT_TRUE(Flags(10) & AV_FLAG_SELECTED);
    // The same pair again: nothing.
    AvSelectSet(10, 0);
    EXPECT_EQ(m_seen.size(), 1u);
    // An automatic target beside the manual one: the current one stays.
    AvSelectSet(10, 11);
    ASSERT_EQ(m_seen.size(), 2u);
    EXPECT_EQ(m_seen[1].target, 10u);
    EXPECT_EQ(m_seen[1].targetChanged, 0u);
    EXPECT_EQ(m_seen[1].autoTarget, 11u);
    EXPECT_EQ(m_seen[1].autoTargetChanged, 1u);
    EXPECT_FALSE(Flags(11) & AV_FLAG_SELECTED);
    // Without a manual target the automatic one is the current one.
    AvSelectSetTarget(0);
    EXPECT_EQ(AvSelectGetTarget(), 11u);
    EXPECT_TRUE(Flags(11) & AV_FLAG_SELECTED);
    EXPECT_FALSE(Flags(10) & AV_FLAG_SELECTED);
    // An agent without a view (the server's observer messages can name
    // one) is logged and changes nothing.
    LogCapture log;
    const size_t before = m_seen.size();
    AvSelectSet(77, 0);
    AvSelectSetHover(78);
    EXPECT_EQ(m_seen.size(), before);
    EXPECT_EQ(AvSelectGetManualTarget(), 0u);
    EXPECT_EQ(AvSelectGetHover(), 0u);
    EXPECT_TRUE(log.Saw(u"agent 77 has no view"));
}

TEST_F(AvSelectTest, TheAutomaticTargetIsMarkedBesideAManualTargetThatIsNoFoe) {
    ASSERT_TRUE(Char(10, 100, 0, 1));
    ASSERT_TRUE(Char(11, 200, 0, 3));
    ASSERT_TRUE(Char(12, 300, 0, 3));
    AvSelectSet(10, 11);
    EXPECT_TRUE(Flags(11) & AV_FLAG_AUTO_MARK) << "a friendly manual target, a hostile automatic one";
    AvSelectSet(12, 11);
    EXPECT_FALSE(Flags(11) & AV_FLAG_AUTO_MARK) << "a manual target of allegiance 3";
    AvSelectSet(11, 11);
    EXPECT_FALSE(Flags(11) & AV_FLAG_AUTO_MARK) << "one agent both";
    AvSelectSet(0, 11);
    EXPECT_FALSE(Flags(11) & AV_FLAG_AUTO_MARK);
}

TEST_F(AvSelectTest, HoverMovesItsFlagAndEndsWithItsView) {
    At(10, 100, 0);
    At(11, 200, 0);
    AvSelectSetHover(10);
    EXPECT_TRUE(Flags(10) & AV_FLAG_HOVER);
    AvSelectSetHover(11);
    EXPECT_FALSE(Flags(10) & AV_FLAG_HOVER);
    EXPECT_TRUE(Flags(11) & AV_FLAG_HOVER);
    AvSelectRefresh(11);
    EXPECT_TRUE(Flags(11) & AV_FLAG_HOVER);
    EXPECT_EQ(AvSelectGetHover(), 11u);
    ManagerDestroyView(ManagerFindAgent(11));
    EXPECT_EQ(AvSelectGetHover(), 0u);
    AvSelectSetHover(10);
    AvSelectClear();
    EXPECT_EQ(AvSelectGetHover(), 0u);
    EXPECT_FALSE(Flags(10) & AV_FLAG_HOVER);
}

TEST_F(AvSelectTest, AManualTargetWhoseViewGoesIsSelectedAgainWhenItComesBack) {
    ASSERT_TRUE(Char(10, 100, 0, 3));
    ASSERT_TRUE(Char(20, 200, 0, 3, 2));   // a class that asks not to be selected again
    AvSelectSetTarget(10);
    AvCharDestroy(10);
    EXPECT_EQ(AvSelectGetManualTarget(), 0u);
    EXPECT_EQ(SelectPendingTarget(), 10u);
    ASSERT_TRUE(AvCharCreate(10, 1));
    EXPECT_EQ(AvSelectGetManualTarget(), 10u);
    EXPECT_TRUE(Flags(10) & AV_FLAG_SELECTED);
    EXPECT_EQ(SelectPendingTarget(), 0u);
    AvSelectSetTarget(20);
    AvCharDestroy(20);
    ASSERT_TRUE(AvCharCreate(20, 2));
    EXPECT_EQ(AvSelectGetManualTarget(), 0u);
    // An automatic target that goes is simply gone.
    AvSelectSet(0, 10);
    AvCharDestroy(10);
    EXPECT_EQ(AvSelectGetAutoTarget(), 0u);
    EXPECT_EQ(SelectPendingTarget(), 20u) << "an automatic target leaves nothing pending";
}

TEST_F(AvSelectTest, HidingTheViewsSavesTheSelectionAndShowingBringsItBack) {
    At(10, 100, 0);
    At(11, 200, 0);
    AvSelectSet(10, 11);
    AvSelectSetHover(11);
    AvHideAll();
    EXPECT_EQ(AvSelectGetTarget(), 0u);
    EXPECT_EQ(AvSelectGetHover(), 0u);
    AvSelectSet(11, 0);   // suppressed while hidden
    EXPECT_EQ(AvSelectGetManualTarget(), 0u);
    AvShowAll();
    EXPECT_EQ(AvSelectGetManualTarget(), 10u);
    EXPECT_EQ(AvSelectGetAutoTarget(), 0u) << "only the manual target comes back";
    EXPECT_EQ(AvSelectGetHover(), 11u);
    // A saved target whose view went meanwhile stays gone.
    AvHideAll();
    ManagerDestroyView(ManagerFindAgent(10));
    AvShowAll();
    EXPECT_EQ(AvSelectGetManualTarget(), 0u);
}

TEST(AvSelectCone, TheScoreOfDistanceAndAim) {
    const CVector2 ahead{0, 1};
    EXPECT_FLOAT_EQ(SelectConeScore({0, 0}, ahead), 1.0f) << "at the focus";
    EXPECT_EQ(SelectConeScore({0, 1250.1f}, ahead), 0.0f) << "beyond the range";
    EXPECT_GT(SelectConeScore({0, 1250}, ahead), 0.0f);
    const struct {
        CVector2 offset;
    } rows[] = {{{0, 100}}, {{0, 600}}, {{300, 300}}, {{100, -500}}, {{-50, 20}}};
    for (const auto& row : rows) {
        const float h = std::hypot(row.offset.x, row.offset.y);
        const float n = std::max((168 - h) / 168, 0.0f), f = std::max((12499.997f - h) / 12499.997f, 0.0f);
        const float c = row.offset.y / h;
        const float aim = c <= 0.5f ? 0 : std::pow((c - 0.5f) * 2, 3.0f);
        const float expected = ((1 - (1 - n) * (1 - n)) * 0.2f + n + (f - n) * aim) / 1.2f;
        EXPECT_NEAR(SelectConeScore(row.offset, ahead), expected, 1e-5) << row.offset.x << "," << row.offset.y;
    }
    // Ahead beats aside at the same distance, near beats far straight ahead.
    EXPECT_GT(SelectConeScore({0, 500}, ahead), SelectConeScore({500, 0}, ahead));
    EXPECT_GT(SelectConeScore({0, 300}, ahead), SelectConeScore({0, 900}, ahead));
}

// The rings' animations per kind and layer: the dashed ring turns, the
// character ring's two layers breathe in size and opacity and the second
// also spreads and fades, the plain ring stands still. Every pulse starts
// where the ring looks standing still.
TEST(AvSelectRings, EachLayerOfEachKindMovesAsItsAnimationsSay) {
    const struct {
        uint32_t kind, layer;
        float seconds;
        AvRingLayerLook look;
    } rows[] = {
        {0, 0, 0.0f, {0, 1, 1}},
        {0, 0, 2.0f, {1.5707964f, 1, 1}},
        {0, 0, 9.0f, {0.7853982f, 1, 1}},   // a full turn and an eighth
        {0, 1, 2.0f, {0, 1, 1}},            // no second layer
        {1, 0, 0.0f, {0, 1, 1}},
        {1, 0, 1.0f, {0, 1.1f, 0.625f}},    // a quarter breath; a third of the fade
        {1, 0, 4.0f, {0, 1, 0.625f}},       // a whole breath; four thirds of the fade
        {1, 1, 0.0f, {0, 1, 1}},
        {1, 1, 1.0f / 3, {0, 1.05f * 1.2f, 0.9415111f * 0.5f}},
        {1, 1, 0.5f, {0, 1.0707107f * 1.3f, 0.875f * 0.25f}},
        {2, 0, 0.0f, {0, 1, 1}},
        {2, 0, 5.0f, {0, 1, 1}},
    };
    for (const auto& row : rows) {
        const AvRingLayerLook look = AvRingLayerAt(row.kind, row.layer, row.seconds);
        EXPECT_NEAR(look.angle, row.look.angle, 1e-4) << row.kind << "/" << row.layer << " at " << row.seconds;
        EXPECT_NEAR(look.scale, row.look.scale, 1e-4) << row.kind << "/" << row.layer << " at " << row.seconds;
        EXPECT_NEAR(look.alpha, row.look.alpha, 1e-4) << row.kind << "/" << row.layer << " at " << row.seconds;
    }
    EXPECT_ASSERT(AvRingLayerAt(AV_SELECT_ART, 0, 0), "art < SELECT_ART");
}

TEST_F(AvSelectTest, TheAutomaticTargetFollowsTheConeEverySecondFrameAndSticksAMoment) {
    CAvTestView* a = At(10, 0, 600);
    ASSERT_TRUE(a);
    AvSetAutoTargetCone(true);   // evaluates at once
    EXPECT_EQ(AvSelectGetAutoTarget(), 10u);
    EXPECT_TRUE(Flags(10) & AV_FLAG_SELECTED);
    // A rival a little better (less than 10 percent) right after the
    // change does not take the place; once the moment is over it does.
    CAvTestView* b = At(11, 0, 560);
    ASSERT_TRUE(b);
    const float sa = SelectConeScore({0, 600}, {0, 1}), sb = SelectConeScore({0, 560}, {0, 1});
    ASSERT_GT(sb, sa);
    ASSERT_LT(sb, sa * 1.1f);
    SelectEvaluate();
    EXPECT_EQ(AvSelectGetAutoTarget(), 10u);
    // The frames: the evaluation runs on every second one.
    SelectUpdate(0.3f);
    const AgentId first = AvSelectGetAutoTarget();
    SelectUpdate(0.01f);
    const AgentId second = AvSelectGetAutoTarget();
    EXPECT_TRUE((first == 11 && second == 11) || (first == 10 && second == 11)) << first << " " << second;
    // A rival far better wins at once.
    b->SetPos({0, 1100, s_groundZ});
    CAvTestView* c = At(12, 0, 50);
    ASSERT_TRUE(c);
    SelectEvaluate();
    EXPECT_EQ(AvSelectGetAutoTarget(), 12u);
    // Cone off: the nearest one within 200 of the focus, if on.
    AvSetAutoTargetCone(false);
    EXPECT_EQ(AvSelectGetAutoTarget(), 0u);
    AvSetAutoTargetNearest(true);
    EXPECT_EQ(AvSelectGetAutoTarget(), 12u);
    c->SetPos({0, 250, s_groundZ});
    SelectEvaluate();
    EXPECT_EQ(AvSelectGetAutoTarget(), 0u) << "none within 200";
}

TEST_F(AvSelectTest, EveryOtherFrameCountsFromTheLastEvaluation) {
    AvSetAutoTargetCone(true);
    SelectUpdate(0.016f);   // evaluates (the countdown starts at 0)
    At(10, 0, 300);
    SelectUpdate(0.016f);
    EXPECT_EQ(AvSelectGetAutoTarget(), 0u);
    SelectUpdate(0.016f);
    EXPECT_EQ(AvSelectGetAutoTarget(), 10u);
    // Hidden views give no candidate.
    AvHideAll();
    SelectEvaluate();
    AvShowAll();
    EXPECT_EQ(AvSelectGetAutoTarget(), 0u);
}

TEST_F(AvSelectTest, TheTargetCycleCommandsSetTheManualTarget) {
    MakeAgent(1, 0, 0, {1, 0});
    ASSERT_TRUE(AddView(1, AV_TYPE_GADGET));
    ManagerSetControlledAgent(1);
    At(20, 150, 0);
    At(21, 300, 0);
    EXPECT_EQ(AvSelectNearest(AV_TYPE_CHARACTER), 20u);
    EXPECT_EQ(AvSelectGetManualTarget(), 20u);
    EXPECT_EQ(AvSelectNext(AV_TYPE_CHARACTER), 21u);
    EXPECT_EQ(AvSelectGetManualTarget(), 21u);
    EXPECT_EQ(AvSelectNearest(AV_TYPE_ITEM), 0u);
    EXPECT_EQ(AvSelectGetManualTarget(), 0u);
    TArray<uint32_t> ids;
    AvCollectAgents(AV_TYPE_CHARACTER, &ids);
    EXPECT_EQ(ids.Count(), 2u);
    ids.SetCount(0);
    AvCollectAgentsNear(300, 0, 10, AV_TYPE_CHARACTER, &ids);
    ASSERT_GE(ids.Count(), 1u);
}

// ---- the pick ray --------------------------------------------------------------

// The reference, stepping along the ray: it passes through the view's
// cylinder when some point of the stretch above the view's circle lies
// between the top and the bottom, at the distance where that stretch
// starts.
bool SelBruteEntry(const CAgentView* view, const CVector3& o, const CVector3& d, float limit, float* t) {
    const float r = view->Radius(), top = view->Position().z - view->Height(), bottom = view->Position().z;
    bool inside = false, through = false;
    float enter = 0;
    for (float s = 0; s <= limit; s += 0.1f) {
        const float x = o.x + s * d.x - view->Position().x, y = o.y + s * d.y - view->Position().y;
        const float z = o.z + s * d.z;
        if (x * x + y * y <= r * r) {
            if (!inside)
                enter = s;
            inside = true;
            through |= z > top && z < bottom;
        } else if (inside) {
            break;
        }
    }
    *t = enter;
    return through;
}

TEST_F(AvSelectTest, ThePickRayFindsWhatABruteForceSearchFinds) {
    std::mt19937 random(122);
    std::uniform_real_distribution<float> place(-600, 600), size(10, 40), tall(40, 160), prio(0, 2);
    uint32_t picked = 0, none = 0;
    for (int round = 0; round < 60; ++round) {
        std::vector<CAvTestView*> views;
        for (AgentId id = 10; id < 16; ++id) {
            CAvTestView* view = At(id, place(random), place(random));
            ASSERT_TRUE(view);
            view->SetBounds(size(random), tall(random));
            view->priority = std::floor(prio(random));
            views.push_back(view);
        }
        Draw();
        // A ray from above toward a random ground point near the views.
        const CVector3 origin{place(random), place(random) - 1500, s_groundZ - 900};
        // Half the rays aim near a view (within one and a half of its
        // radius), the others anywhere around them.
        CVector3 goal{place(random) * 1.5f, place(random) * 1.5f, s_groundZ - 30};
        if (round % 2 == 0) {
            const CAvTestView* aim = views[size_t(random() % views.size())];
            goal.x = aim->Position().x + aim->Radius() * 1.5f * (place(random) / 600);
            goal.y = aim->Position().y + aim->Radius() * 1.5f * (place(random) / 600);
        }
        CVector3 dir{goal.x - origin.x, goal.y - origin.y, goal.z - origin.z};
        const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
        dir = {dir.x / length, dir.y / length, dir.z / length};
        AgentId expected = 0;
        float best = 5000, runnerUp = 5000;
        for (CAvTestView* view : views) {
            float t = 0;
            if (!SelBruteEntry(view, origin, dir, 5000, &t))
                continue;
            const float score = std::min(view->priority * 200 + t, 5000.0f);
            if (score <= 500)
                continue;
            if (score <= best) {
                runnerUp = best;
                best = score;
                expected = view->AgentIdOf();
            } else {
                runnerUp = std::min(runnerUp, score);
            }
        }
        // Near-ties are below the reference's step.
        if (!expected || runnerUp - best > 0.5f) {
            EXPECT_EQ(AvPickRay(AV_TYPE_CHARACTER, origin, dir), expected) << "round " << round;
            (expected ? picked : none) += 1;
        }
        for (CAvTestView* view : views)
            ManagerDestroyView(view);
        AgentClearAll(1);
    }
    EXPECT_GT(picked, 5u) << none;
    EXPECT_GT(none, 5u) << picked;
}

TEST_F(AvSelectTest, PickingSkipsNearViewsUnseenViewsAndOtherMasksAndMarksWhatIsUnderTheCursor) {
    CAvTestView* near = At(10, 0, -500);
    CAvTestView* far = At(11, 0, 300);
    CAvTestView* unseen = At(12, 0, 5900);   // beyond the fade around the eye
    for (CAvTestView* view : {near, far, unseen})
        view->SetBounds(40, 100);
    Draw();
    const float g = s_groundZ;
    const CVector3 origin{0, -1000, g - 50}, dir{0, 1, 0};
    EXPECT_EQ(AvPickRay(AV_TYPE_CHARACTER, {0, 4800, g - 50}, dir), 0u) << "not seen by the last drawing";
    AvSetCamera({0, 5000, g - 500}, {0, 5900, g});
    Draw();
    EXPECT_EQ(AvPickRay(AV_TYPE_CHARACTER, {0, 4800, g - 50}, dir), 12u);
    AvSetCamera({0, -1000, g - 500}, {0, 0, g});
    Draw();
    // The near one is closer than 500 from the eye: the far one is picked.
    EXPECT_EQ(AvPickRay(AV_TYPE_CHARACTER, origin, dir), 11u);
    EXPECT_TRUE(Flags(10) & AV_FLAG_UNDER_CURSOR);
    EXPECT_TRUE(Flags(11) & AV_FLAG_UNDER_CURSOR);
    // With a controlled agent at 600 from the eye the minimum is 540.
    MakeAgent(1, 0, -400);
    CAvTestView* self = AddView(1, AV_TYPE_GADGET);
    self->SetPos({0, -400, g});
    ManagerSetControlledAgent(1);
    EXPECT_EQ(AvPickRay(AV_TYPE_CHARACTER, origin, dir), 11u);
    near->SetPos({0, -350, g});
    EXPECT_EQ(AvPickRay(AV_TYPE_CHARACTER, origin, dir), 10u) << "650 is past 540";
    EXPECT_EQ(AvPickRay(AV_TYPE_ITEM, origin, dir), 0u) << "the mask";
    EXPECT_FALSE(Flags(10) & AV_FLAG_UNDER_CURSOR) << "no longer matching";
    // The mark stays while the ray is within the wider cylinder and goes
    // beyond it.
    AvPickRay(AV_TYPE_CHARACTER, origin, dir);
    const CVector3 aside{0.06f, 0.998f, 0};
    AvPickRay(AV_TYPE_CHARACTER, origin, aside);
    EXPECT_TRUE(Flags(11) & AV_FLAG_UNDER_CURSOR);
    const CVector3 away{0.3f, 0.954f, 0};
    AvPickRay(AV_TYPE_CHARACTER, origin, away);
    EXPECT_FALSE(Flags(11) & AV_FLAG_UNDER_CURSOR);
    // Straight down onto a view (a camera looking down on the cursor).
    const CVector3 above{0, 300, g - 3000}, down{0, 0, 1};
    EXPECT_EQ(AvPickRay(AV_TYPE_CHARACTER, above, down), 11u);
    EXPECT_TRUE(Flags(11) & AV_FLAG_UNDER_CURSOR);
}

TEST_F(AvSelectTest, APointOfTheScreenPicksTheViewDrawnThere) {
    CAvTestView* view = At(10, 0, 800);
    view->SetBounds(40, 100);
    const float g = s_groundZ;
    const GrVector3 eye{0, -1000, g - 300}, target{0, 800, g - 50}, up{0, 0, -1};
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 6000, 1.5f, GR_PERSPECTIVE_HORIZONTAL);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    Draw();
    // Where the view's middle lands on the screen.
    GrVector3 p{0, 800, g - 50};
    GrTransformPoints(GR_TRANSFORM_VIEW, 0, 1, &p);
    GrTransformPoints(GR_TRANSFORM_PROJECTION, 0, 1, &p);
    const float sx = p.x / p.z, sy = p.y / p.z;
    EXPECT_EQ(AvPickAgent(AV_TYPE_CHARACTER, sx, sy), 10u);
    EXPECT_EQ(AvPickAgent(AV_TYPE_CHARACTER, sx + 0.5f, sy), 0u);
    EXPECT_EQ(AvPickAtScreen(AV_TYPE_CHARACTER, (sx + 1) / 2 * 640, (1 - sy) / 2 * 480, 640, 480), 10u);
    EXPECT_EQ(AvPickAtScreen(AV_TYPE_CHARACTER, 1, 1, 0, 0), 0u);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
}

}  // namespace
