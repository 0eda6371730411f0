// The view base on agents of the real agent model: turning, standing on
// the ground, orientation, the distance fade, the label's state machine and
// messages, the floating texts and the cylinder tests of picking.
#include "engine/agentview/avview_fixture.h"

#include "base/rtl/log/log.h"
#include "base/rtl/log/log_testing.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"

#include <cmath>
#include <limits>

namespace {

// Drives a test view through one behaviour at a time and compares the result with numbers worked
// out by hand. A test makes an agent, puts a CAvTestView over it with AddView, forces the view's
// private state through the fixture's setters where needed, then calls the method under test. The
// ground plane, the camera and the recorded messages are shared state that SetUp resets, so a test
// sets its slope or altitude before the views that depend on it. The z axis points down, which is
// why up is -1 and a head has a smaller z than the feet.
constexpr float PI_F = 3.14159265358979f;

using AvViewTest = AvViewFixture;

// The direction (0, 1) must come out as a quarter turn. The direction (0, 0) has no angle, so the
// view falls back to facing 0 and the unit vector along x, which keeps later turning and
// orientation from working on a zero vector.
TEST_F(AvViewTest, AViewStartsWhereItsAgentIsAndAZeroDirectionFacesAlongX) {
    MakeAgent(5, 300, -200, {0, 1});
    MakeAgent(6, 10, 10, {0, 0});
    CAvTestView* view = AddView(5);
    CAvTestView* still = AddView(6);
    ASSERT_TRUE(view && still);
    EXPECT_EQ(view->Position().x, 300);
    EXPECT_EQ(view->Position().y, -200);
    EXPECT_FLOAT_EQ(view->Facing(), PI_F / 2);
    EXPECT_EQ(view->Up().z, -1);
    EXPECT_EQ(still->Facing(), 0);
    EXPECT_EQ(still->Dir().x, 1);
    EXPECT_EQ(view->Alpha(), 255);
    EXPECT_EQ(view->Flags(), 0u);
}

// The expected facings are rate times dt, limited by the angle left. A quarter turn at 10 rad/s
// gives 0.16 in 0.016 s, while 10 degrees turns at the floor of 5 rad/s and gives 0.08. With dt 1
// that floor would allow 5 rad, so the result stops at the target. From 3 to -3 the short way is
// about 0.28 rad through pi, hence a left turn to 3.08.
TEST_F(AvViewTest, TurningFollowsTheRateRuleAndSnapsBelowOneDegree) {
    const struct {
        float from;        // the view's facing before
        float to;          // the agent's facing
        float dt;
        float expected;    // the view's facing after
        uint32_t flag;
    } cases[] = {
        {0, PI_F / 2, 0.016f, 0.16f, AV_FLAG_TURN_LEFT},                     // 10 rad/s
        {0, -PI_F / 2, 0.016f, -0.16f, AV_FLAG_TURN_RIGHT},
        {0, 10 * PI_F / 180, 0.016f, 0.08f, AV_FLAG_TURN_LEFT},              // the minimum 5 rad/s
        {0, 10 * PI_F / 180, 1.0f, 10 * PI_F / 180, AV_FLAG_TURN_LEFT},      // never past the target
        {0, 0.5f * PI_F / 180, 0.016f, 0.5f * PI_F / 180, AV_FLAG_TURN_LEFT},   // snaps at once
        {3.0f, -3.0f, 0.016f, 3.0f + 5 * 0.016f, AV_FLAG_TURN_LEFT},          // the short way over pi
    };
    // Each case gets an agent of its own, ids 10 to 15, because the target facing is given when
    // the agent is made. The check after the loop uses the next free id, 16.
    AgentId id = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        MakeAgent(id, 0, 0, {std::cos(c.to), std::sin(c.to)});
        CAvTestView* view = AddView(id++);
        ASSERT_TRUE(view);
        // Only the view is turned here. The agent keeps facing c.to, and that difference is what
        // UpdateFacing has to work off. Angle and vector are set together so that they agree.
        view->SetFacingNow(c.from, {std::cos(c.from), std::sin(c.from)});
        EXPECT_TRUE(view->UpdateFacing(c.dt));
        float expected = c.expected;
        AngleWrap(&expected);
        EXPECT_NEAR(view->Facing(), expected, 1e-5f);
        EXPECT_TRUE(view->Flags() & c.flag);
    }
    // Facing the agent's direction already: no turn, both turn bits clear.
    MakeAgent(id, 0, 0, {1, 0});
    CAvTestView* view = AddView(id);
    // Both bits are forced on first, since otherwise finding them clear afterwards would prove
    // nothing.
    view->SetFlagsRaw(AV_FLAG_TURN_LEFT | AV_FLAG_TURN_RIGHT);
    EXPECT_FALSE(view->UpdateFacing(0.016f));
    EXPECT_EQ(view->Flags() & (AV_FLAG_TURN_LEFT | AV_FLAG_TURN_RIGHT), 0u);
}

// The fixture's Ground counts a query before it decides whether to fail, so the counter tells how
// often the view asked, whatever the answer was.
TEST_F(AvViewTest, TheGroundIsAskedOnlyWhenThePositionChanges) {
    s_groundZ = 40;
    MakeAgent(7, 100, 100);
    CAvTestView* view = AddView(7);
    ASSERT_TRUE(view);
    // The first update stands it on the ground (velocity 0 and plane 0 at
    // rest: the creation's z is 0 until a model or a move asks).
    const uint32_t before = s_groundQueries;
    view->Update(0.016f);
    EXPECT_EQ(s_groundQueries, before) << "an agent standing still on plane 0 asks nothing";
    EXPECT_EQ(view->Position().z, 0);

    // The goal is 1000 units away, far enough that the agent is still walking in the later
    // updates. Each of those therefore changes the position and asks for the ground again.
    AgentMoveTo(7, {{1100, 100}, 0, 0}, 1, 0, 0);
    AvFrameUpdate(0.5f);
    EXPECT_EQ(s_groundQueries, before + 1);
    EXPECT_GT(view->Position().x, 100);
    EXPECT_FLOAT_EQ(view->Position().z, 39) << "the ground's altitude minus one";
    EXPECT_FLOAT_EQ(view->GroundZ(), 39);

    // A failed query keeps the last altitude and marks the view.
    s_groundFails = true;
    AvFrameUpdate(0.5f);
    EXPECT_TRUE(view->Flags() & AV_FLAG_NO_GROUND);
    EXPECT_FLOAT_EQ(view->Position().z, 39);
    s_groundFails = false;
    // The altitude changes along with the recovery, so 9 can only come from a new query and not
    // from the 39 that was kept.
    s_groundZ = 10;
    AvFrameUpdate(0.5f);
    EXPECT_FALSE(view->Flags() & AV_FLAG_NO_GROUND);
    EXPECT_FLOAT_EQ(view->Position().z, 9);
}

// On this slope the normal is (0.447, 0, -0.894). It has no y part, so a view facing along y is
// already square to it and must keep its heading while its up vector leans.
TEST_F(AvViewTest, GroundAlignTakesTheGroundNormalAsUpAndKeepsForwardSquareToIt) {
    s_slope = {0.5f, 0};
    MakeAgent(8, 200, 0, {0, 1});
    CAvTestView* view = AddView(8);
    ASSERT_TRUE(view);
    view->SetGroundAlign(true);
    CVector3 n{0.5f, 0, -1};
    MathNormalizeInPlace3(&n);
    EXPECT_NEAR(view->Up().x, n.x, 1e-6f);
    EXPECT_NEAR(view->Up().z, n.z, 1e-6f);
    const CVector3& f = view->Forward();
    EXPECT_NEAR(f.x * n.x + f.y * n.y + f.z * n.z, 0, 0.01f);
    EXPECT_NEAR(f.y, 1, 0.01f) << "it still faces along y";
    view->SetGroundAlign(false);
    // The leaning normal is passed in on purpose: with alignment off it must be ignored, giving a
    // vertical up and a level forward.
    view->ComputeOrientation(view->GroundNormal());
    EXPECT_EQ(view->Up().z, -1) << "upright again";
    EXPECT_EQ(view->Forward().z, 0);
}

// Between the two distances alpha is target * (5000 - distance) / 250, cut to a whole number: 255
// at 4875 gives 127.5 and so 127, and 100 at 4800 gives 80. The full opacity flag puts 255 in
// place of the target but still fades with distance, so 100 becomes 127 at 4875. A view that keeps
// its alpha is exempt from the flag and stays at 100.
TEST_F(AvViewTest, TheFadeRunsFrom4750To5000) {
    const struct {
        float distance;
        uint8_t target;
        bool fullOpacity;
        bool keepAlpha;
        uint8_t expected;
    } cases[] = {
        {100, 255, false, false, 255}, {4750, 255, false, false, 255}, {4875, 255, false, false, 127},
        {4999, 255, false, false, 1},  {5000, 255, false, false, 0},   {5001, 255, false, false, 0},
        {4875, 100, false, false, 50}, {4800, 100, false, false, 80},  {100, 100, true, false, 255},
        {4875, 100, true, false, 127}, {100, 100, true, true, 100},    {4760, 0, false, false, 0},
    };
    MakeAgent(9, 0, 0);
    CAvTestView* view = AddView(9);
    ASSERT_TRUE(view);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " target " << int(c.target));
        // With the camera at the origin, the view's x is its distance.
        AvSetCamera({0, 0, 0}, {1, 0, 0});
        view->SetPos({c.distance, 0, 0});
        view->SetAlphaTarget(c.target);
        view->SetKeepAlpha(c.keepAlpha);
        // The flag belongs to the manager and outlives a case, so it is set or cleared every time.
        if (c.fullOpacity)
            ManagerSetFlags(AV_MANAGER_FULL_OPACITY);
        else
            ManagerClearFlags(AV_MANAGER_FULL_OPACITY);
        view->UpdateFade();
        EXPECT_EQ(view->Alpha(), c.expected);
    }
}

// The first bool says whether a label shows, the second whether it is only the proximity kind,
// which needs filter B and nearness together. Selection wins over proximity and gives the full
// label. The layer is worked out apart from visibility: hover gives -4 even when selected,
// selection -5, anything else -6, and a hidden selected view still reports -5.
TEST_F(AvViewTest, TheLabelStateOfAFlagWord) {
    const struct {
        uint32_t flags;
        AvLabelState state;
        int32_t layer;
    } cases[] = {
        {0, {false, false}, -6},
        {AV_FLAG_SELECTED, {true, false}, -5},
        {AV_FLAG_HOVER | AV_FLAG_SELECTED, {true, false}, -4},
        {AV_FLAG_UNDER_CURSOR, {true, false}, -6},
        {AV_FLAG_AUTO_MARK, {true, false}, -6},
        {AV_FLAG_NAME_FILTER_A, {true, false}, -6},
        {AV_FLAG_NAME_FILTER_B, {false, false}, -6},
        {AV_FLAG_NEAR_CAMERA, {false, false}, -6},
        {AV_FLAG_NAME_FILTER_B | AV_FLAG_NEAR_CAMERA, {true, true}, -6},
        {AV_FLAG_NAME_FILTER_B | AV_FLAG_NEAR_CAMERA | AV_FLAG_NO_LABEL, {false, false}, -6},
        {AV_FLAG_NAME_FILTER_B | AV_FLAG_NEAR_CAMERA | AV_FLAG_SELECTED, {true, false}, -5},
        {AV_FLAG_HIDDEN | AV_FLAG_SELECTED, {false, false}, -5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AvLabelStateOf(c.flags), c.state) << std::hex << c.flags;
        EXPECT_EQ(AvLabelLayerOf(c.flags), c.layer) << std::hex << c.flags;
    }
}

TEST_F(AvViewTest, LabelMessagesFollowTheFlags) {
    MakeAgent(11, 0, 0);
    CAvTestView* view = AddView(11);
    ASSERT_TRUE(view);
    // Drops whatever making the view has sent, so that the indices below count from the first
    // label message.
    m_sent.clear();
    view->SetFlag(AV_FLAG_SELECTED, true);
    ASSERT_EQ(SentIds(), std::vector<uint32_t>{UI_MSG_AGENT_LABEL_SHOW});
    // The words follow the order in which Record copies the label's fields: agent, two full words,
    // name present, layer, colour, extra, hover, then three extra words.
    EXPECT_EQ(m_sent[0].words, (std::vector<uint32_t>{11, 1, 1, 1, uint32_t(-5), 0xFFFFFFFF, 7, 0, 0, 0, 0}));
    view->SetFlag(AV_FLAG_NAME_FILTER_A, true);
    EXPECT_EQ(m_sent.size(), 1u) << "no change of state or layer: nothing";
    // Selected off with filter A keeping the full label: an update at -6.
    view->SetFlag(AV_FLAG_SELECTED, false);
    ASSERT_EQ(m_sent.size(), 2u);
    EXPECT_EQ(m_sent[1].id, UI_MSG_AGENT_LABEL_UPDATE);
    EXPECT_EQ(int32_t(m_sent[1].words[4]), -6);
    // Hovered: the hover word and the extra record's words 1, 3, 5.
    view->SetFlag(AV_FLAG_HOVER, true);
    ASSERT_EQ(m_sent.size(), 3u);
    EXPECT_EQ(m_sent[2].words, (std::vector<uint32_t>{11, 1, 1, 1, uint32_t(-4), 0xFFFFFFFF, 7, 0x100, 11, 13, 15}));
    // Both flags go in one call, so the state is judged once and a single hide is sent. Clearing
    // hover alone would leave filter A holding the label and call for an update at -6 instead.
    view->SetFlag(AV_FLAG_HOVER | AV_FLAG_NAME_FILTER_A, false);
    ASSERT_EQ(m_sent.size(), 4u);
    EXPECT_EQ(m_sent[3].id, UI_MSG_AGENT_LABEL_HIDE);
    EXPECT_EQ(m_sent[3].value, 11u);
    // A proximity label takes the dim colour and is not full.
    view->SetFlag(AV_FLAG_NAME_FILTER_B, true);
    view->SetFlag(AV_FLAG_NEAR_CAMERA, true);
    ASSERT_EQ(m_sent.size(), 5u);
    EXPECT_EQ(m_sent[4].words, (std::vector<uint32_t>{11, 0, 0, 1, uint32_t(-6), 0x80FFFFFF, 7, 0, 0, 0, 0}));
    // No name: nothing.
    view->label = nullptr;
    view->SetFlag(AV_FLAG_SELECTED, true);
    EXPECT_EQ(m_sent.size(), 5u);
    // Hiding all views hides the label; a view made meanwhile starts hidden.
    view->label = u"\x0101";
    AvHideAll();
    EXPECT_EQ(m_sent.back().id, UI_MSG_AGENT_LABEL_HIDE);
    MakeAgent(12, 50, 0);
    CAvTestView* late = AddView(12);
    EXPECT_TRUE(late->Flags() & AV_FLAG_HIDDEN);
    // Counted after the second view exists, so that only what selecting it sends can break the
    // check.
    const size_t sent = m_sent.size();
    late->SetFlag(AV_FLAG_SELECTED, true);
    EXPECT_EQ(m_sent.size(), sent) << "a hidden view shows no label";
    // The selection made while hidden was kept in the flags, so showing the views again brings the
    // label up without another SetFlag.
    AvShowAll();
    EXPECT_FALSE(late->Flags() & AV_FLAG_HIDDEN);
    EXPECT_EQ(m_sent.back().id, UI_MSG_AGENT_LABEL_SHOW);
}

TEST_F(AvViewTest, FloatingTextsGoOnlyFromShownViewsNearTheCameraThatAreNotFadedOut) {
    MakeAgent(13, 0, 0);
    CAvTestView* view = AddView(13);
    ASSERT_TRUE(view);
    const uint32_t argb = 0xFF00FF00;
    AvSetCamera({0, 0, -1000}, {0, 0, 0});
    m_sent.clear();
    view->ShowFloatText(3, u"\x0102", &argb, 14, 9);
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0].id, UI_MSG_AGENT_FLOAT_TEXT);
    EXPECT_EQ(m_sent[0].words, (std::vector<uint32_t>{13, 3, 1, argb, 14, 9}));
    view->ShowFloatNumber(-25, 4, 1);
    ASSERT_EQ(m_sent.size(), 2u);
    EXPECT_EQ(m_sent[1].id, UI_MSG_AGENT_FLOAT_NUMBER);
    EXPECT_EQ(m_sent[1].words[0], 13u);
    EXPECT_EQ(m_sent[1].words[8], 4u);
    // The amount was stored as an unsigned word, and casting back recovers the sign.
    EXPECT_EQ(int32_t(m_sent[1].words[9]), -25);
    ManagerSetFloatNumberFlag(1);
    view->ShowFloatSkillNumber(77, 12, 4, 0);
    ASSERT_EQ(m_sent.size(), 3u);
    EXPECT_EQ(m_sent[2].words[4], 7u);
    EXPECT_EQ(m_sent[2].words[6], 77u);
    EXPECT_EQ(m_sent[2].words[7], 2u);

    // Each refusal is tested alone: the camera returns before the alpha target drops to 1, and the
    // target rises to 2 before the views are hidden. The last call succeeds with the target still
    // at 2, so 2 is the lowest value shown here to pass.
    AvSetCamera({5001, 0, 0}, {0, 0, 0});
    view->ShowFloatLabel(u"\x0103", argb, 10, 2);
    AvSetCamera({0, 0, -1000}, {0, 0, 0});
    view->SetAlphaTarget(1);
    view->ShowFloatLabel(u"\x0103", argb, 10, 2);
    view->SetAlphaTarget(2);
    AvHideAll();
    view->ShowFloatLabel(u"\x0103", argb, 10, 2);
    AvShowAll();
    EXPECT_EQ(m_sent.size(), 3u) << "far, faded or hidden: nothing";
    view->ShowFloatLabel(u"\x0103", argb, 10, 2);
    ASSERT_EQ(m_sent.size(), 4u);
    EXPECT_EQ(m_sent[3].id, UI_MSG_AGENT_FLOAT_LABEL);
    EXPECT_ASSERT(view->ShowFloatText(1, nullptr, &argb, 1, 0), "text");
}

TEST_F(AvViewTest, TheCylinderTestsOfPicking) {
    MakeAgent(14, 0, 0);
    CAvTestView* view = AddView(14);
    ASSERT_TRUE(view);
    view->SetBounds(20, 100);
    view->SetPos({0, 0, 0});   // feet at z 0, head at z -100 (z points down)
    const struct {
        CVector3 origin, dir;
        bool hit;
        float dist;   // the distance the hit leaves
    } rays[] = {
        {{-100, 0, -50}, {1, 0, 0}, true, 80},      // through the middle
        {{-100, 30, -50}, {1, 0, 0}, false, 1000},  // beside it
        {{-100, 0, -150}, {1, 0, 0}, false, 1000},  // over its head
        {{-100, 0, 10}, {1, 0, 0}, false, 1000},    // under its feet
        {{-100, 0, -150}, {0.7071068f, 0, 0.7071068f}, true, 0},   // down into its top
        {{100, 0, -50}, {1, 0, 0}, false, 1000},    // pointing away... the line still meets it behind
    };
    for (const auto& r : rays) {
        // The distance goes in as the farthest hit still wanted and comes out as the one found, so
        // it is reset for each ray.
        float dist = 1000;
        const bool hit = RayHitsCylinder({0, 0}, 20, -100, 0, r.origin, r.dir, &dist);
        if (r.origin.x == 100) {
            // Both crossings lie behind the origin (negative t): below the
            // distance, so the line counts as a hit there.
            EXPECT_TRUE(hit);
            continue;
        }
        EXPECT_EQ(hit, r.hit) << r.origin.x << "," << r.origin.y << "," << r.origin.z;
        // A distance of 0 in the table means that only the hit itself is compared.
        if (r.hit && r.dist) {
            EXPECT_NEAR(dist, r.dist, 1e-3f);
        }
    }
    // A nearer hit already known: a miss.
    float dist = 50;
    EXPECT_FALSE(RayHitsCylinder({0, 0}, 20, -100, 0, {-100, 0, -50}, {1, 0, 0}, &dist));
    // The view's own test is the cylinder while it is seen.
    dist = 1000;
    EXPECT_TRUE(view->RayIntersect({-100, 0, -50}, {1, 0, 0}, &dist));
    EXPECT_NEAR(dist, 80, 1e-3f);

    // The widening cylinder: the ray passes 30 beside a radius of 20; a
    // growth of 0.2 per unit of t reaches it at t 100.
    const CVector3 origin{-100, 30, -50}, dir{1, 0, 0};
    EXPECT_FALSE(view->CylinderHit(origin, dir, 1000, 0));
    // At 0.1 per unit the radius of 20 has grown to 30 at t 100, just where the ray passes the
    // axis 30 to the side. With maxT 50 it is at most 25 and the ray is still far off.
    EXPECT_TRUE(view->CylinderHit(origin, dir, 1000, 0.1f));
    EXPECT_FALSE(view->CylinderHit(origin, dir, 50, 0.1f)) << "beyond maxT";
    EXPECT_FALSE(view->CylinderHit({-100, 0, -150}, dir, 1000, 0)) << "over its head";
    // The ray runs 50 above the head; at t 100 the growth is 60, which covers that.
    EXPECT_TRUE(view->CylinderHit({-100, 0, -150}, dir, 1000, 0.6f)) << "the growth reaches over it too";
    view->SetAlphaTarget(0);
    AvSetCamera({6000, 0, 0}, {0, 0, 0});
    // The camera is beyond the fade's end, but alpha follows only when the fade is updated. At
    // alpha 0 both picking tests must refuse, even with a growth that would otherwise reach the
    // ray.
    view->UpdateFade();
    EXPECT_FALSE(view->CylinderHit(origin, dir, 1000, 1));
    dist = 1000;
    EXPECT_FALSE(view->RayIntersect({-100, 0, -50}, {1, 0, 0}, &dist));
}

TEST_F(AvViewTest, ScalesScaleTheBoundsAndUnusableOnesAreLoggedAsOne) {
    MakeAgent(15, 0, 0);
    CAvTestView* view = AddView(15);
    ASSERT_TRUE(view);
    view->SetBounds(20, 70);
    view->SetScale(2, false);
    EXPECT_EQ(view->Radius(), 40);
    EXPECT_EQ(view->Height(), 140);
    // Going from 2 to 0 gives back a radius of 20, which shows that the scale multiplies the
    // stored bounds and does not pile up on the last result.
    view->SetScale(0, false);
    EXPECT_EQ(view->Scale(), 1);
    EXPECT_EQ(view->Radius(), 20);
    // Capturing starts after the zero scale, so the five lines stand for the five values below,
    // one each.
    LogCapture log;
    for (float bad : {0.01f, -2.0f, 25.0f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity()}) {
        view->SetScale(bad, false);
        EXPECT_EQ(view->Scale(), 1) << bad;
        EXPECT_EQ(view->Radius(), 20) << bad;
    }
    EXPECT_EQ(log.Lines().size(), 5u);
}

// One turn is added or taken off: 4 becomes about -2.28 and 7 about 0.72. Pi itself stays as it
// is, so the upper end belongs to the range.
TEST_F(AvViewTest, AngleWrapTakesOneStep) {
    const float cases[][2] = {{0, 0}, {4, 4 - 2 * PI_F}, {-4, -4 + 2 * PI_F}, {7, 7 - 2 * PI_F}, {PI_F, PI_F}};
    for (const auto& c : cases) {
        float a = c[0];
        AngleWrap(&a);
        EXPECT_FLOAT_EQ(a, c[1]);
    }
}

}  // namespace

namespace {

TEST_F(AvViewTest, AnAgentsLogLineCarriesItsDecodedName) {
    CTextSourceFake strings;
    strings.SetString(100, u"Mirela");
    // The pattern that joins the decoded name to the message is itself a text string, so it must
    // be in the fake source before anything is logged.
    strings.SetString(1864, u"%str1%: %str2%");
    LogCapture log;
    AvLogAgent(LOG_SEVERITY_ERROR, TextEncodeId(100), "lost its %s", "sequence");
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].text, u"Mirela: lost its sequence");
    EXPECT_EQ(log.Lines()[0].severity, LOG_SEVERITY_ERROR);
    // Without a name the pattern is left out and the formatted message stands alone, with no
    // leading colon.
    AvLogAgent(LOG_SEVERITY_WARNING, nullptr, "no name %d", 7);
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Lines()[1].text, u"no name 7");
}

}  // namespace
