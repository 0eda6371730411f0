// The view manager: the view table, the frame's fixed order and its hooks,
// the hide counter, the filters, the range query, drawing with culling and
// the target cycle's score and steps.
#include "engine/agentview/avview_fixture.h"

#include "base/rtl/log/log_testing.h"
#include "engine/gr/transform/grtransform.h"

#include <cmath>
#include <string>

namespace {

// Points at the running test's m_order. The hook lambdas capture nothing, so this pointer is how
// they reach the list; it is null between tests.
std::vector<std::string>* s_order = nullptr;
// The answer of the actionsStalled hook. It outlives a test, so SetUp puts it back to false.
bool s_stalled = false;

// Does nothing without a list, so a hook that fires outside a test's body does no harm.
void Note(const char* what) {
    if (s_order)
        s_order->push_back(what);
}

// Records the calls of hooks and views as strings in one list, so that a test can compare the
// whole sequence with one vector. A test installs just the hooks it wants noted.
class AvManagerTest : public AvViewFixture {
protected:
    void SetUp() override {
        AvViewFixture::SetUp();
        s_order = &m_order;
        s_stalled = false;
    }
    void TearDown() override {
        // Cleared before the base teardown: anything that teardown still calls finds null in Note
        // and leaves no entry.
        s_order = nullptr;
        AvViewFixture::TearDown();
    }
    // Must follow SetUp and come before the frame under test. The stalled hook notes its question
    // and then answers with s_stalled, so a test picks the branch by setting that flag first.
    void InstallFrameHooks() {
        g_avHooks.pendingGhostsUpdate = [] { Note("ghosts"); };
        g_avHooks.musicUpdate = [](float) { Note("music"); };
        g_avHooks.triggersAdvance = [](float) { Note("triggers"); };
        g_avHooks.advanceCharData = [](float) { Note("chardata"); };
        g_avHooks.actionsStalled = [] {
            Note("stalled?");
            return s_stalled;
        };
        g_avHooks.flushDefaultView = [] { Note("flush default"); };
        g_avHooks.selectUpdate = [](float) { Note("select"); };
        g_avHooks.shadowCompleteTransitions = [] { Note("shadows"); };
    }

    // Compared whole, so an extra, a missing or a misplaced entry fails the test alike.
    std::vector<std::string> m_order;
};

// A test view that notes its own turn with its agent id, so that view calls and hook calls land in
// the same sequence.
class CAvOrderView : public CAvTestView {
public:
    using CAvTestView::CAvTestView;
    void Update(float dt) override {
        Note(("update " + std::to_string(AgentIdOf())).c_str());
        CAvTestView::Update(dt);
    }
    // Notes the call and does not pass it on to the base, unlike Update.
    void FlushActions() override { Note(("flush " + std::to_string(AgentIdOf())).c_str()); }
};

TEST_F(AvManagerTest, TheFrameRunsInItsFixedOrder) {
    InstallFrameHooks();
    // Added as 9 then 4 but expected as 4 then 9: the update goes by agent id, not by the order of
    // adding.
    MakeAgent(9, 0, 0);
    MakeAgent(4, 100, 0);
    ASSERT_TRUE(ManagerAddView(new CAvOrderView(9)));
    ASSERT_TRUE(ManagerAddView(new CAvOrderView(4)));
    const uint32_t clock = AgentGetContext()->world[WORLD_PREDICTED].timerQueue.Time();
    AvFrameUpdate(0);
    EXPECT_TRUE(m_order.empty()) << "0 seconds: nothing at all";
    EXPECT_EQ(AgentGetContext()->world[WORLD_PREDICTED].timerQueue.Time(), clock);
    // 16.6 ms must move the clock by 17; cutting off the fraction would give 16.
    AvFrameUpdate(0.0166f);
    EXPECT_EQ(AgentGetContext()->world[WORLD_PREDICTED].timerQueue.Time(), clock + 17) << "rounded milliseconds";
    EXPECT_EQ(m_order, (std::vector<std::string>{"ghosts", "music", "triggers", "chardata", "stalled?", "update 4",
                                                  "update 9", "select", "shadows"}));
}

// Composite models are built first in the draw pass, so that a character
// whose body was just made shows in the same frame.
TEST_F(AvManagerTest, TheDrawPassBuildsTheCompositesFirst) {
    // Only the three draw hooks are noted here, so the expected list holds nothing of the frame
    // update.
    g_avHooks.compositeUpdate = [] { Note("composites"); };
    g_avHooks.drawBeforeViews = [](float, TArray<HGrModel>*) { Note("before views"); };
    g_avHooks.drawAfterViews = [](float, TArray<HGrModel>*) { Note("after views"); };
    TArray<HGrModel> out;
    AvRender(0.016f, &out);
    EXPECT_EQ(m_order, (std::vector<std::string>{"composites", "before views", "after views"}));
}

TEST_F(AvManagerTest, ACongestedSequenceQueueFlushesTheCharacterViewsInIdOrder) {
    InstallFrameHooks();
    // The ids are neither made nor added in rising order, so the expected 20, 25, 30 can come only
    // from sorting by id.
    for (AgentId id : {30u, 20u, 25u})
        MakeAgent(id, float(id) * 10, 0);
    ASSERT_TRUE(ManagerAddView(new CAvOrderView(30)));
    // The gadget sits between the two characters by id. It is updated like them but gets no flush,
    // which shows that the flush picks by type.
    ASSERT_TRUE(ManagerAddView(new CAvOrderView(25, AV_TYPE_GADGET)));
    ASSERT_TRUE(ManagerAddView(new CAvOrderView(20)));
    s_stalled = true;
    LogCapture log;
    // Calls the manager directly instead of AvFrameUpdate, so the ghosts, music, triggers, select
    // and shadows entries of the full frame are absent. All flushes come before the first update.
    ManagerUpdate(0.1f);
    EXPECT_TRUE(log.Saw(u"Sequence queue congestion"));
    EXPECT_EQ(m_order, (std::vector<std::string>{"chardata", "stalled?", "flush default", "flush 20", "flush 30",
                                                  "update 20", "update 25", "update 30"}));
}

TEST_F(AvManagerTest, TheTableIsBoundedAndShrinksPastTrailingEmptySlots) {
    MakeAgent(3, 0, 0);
    MakeAgent(70, 0, 0);
    MakeAgent(71, 0, 0);
    CAvTestView* a = AddView(3);
    CAvTestView* b = AddView(70);
    CAvTestView* c = AddView(71);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(ManagerFindAgent(70), b);
    EXPECT_EQ(ManagerFindAgent(69), nullptr);
    EXPECT_EQ(ManagerFindAgent(AGENT_ID_LIMIT + 5), nullptr) << "past the table: null, no assertion";
    EXPECT_EQ(AvCharFind(3), a);
    EXPECT_EQ(ManagerFindGadget(3), nullptr);

    LogCapture log;
    // Three different refusals follow, each giving null and one log line: an id at the limit, an
    // id without an agent, and an id that already has a view. The count stays at 3.
    EXPECT_EQ(AddView(AGENT_ID_LIMIT), nullptr);
    EXPECT_EQ(AddView(500), nullptr) << "no such agent";
    EXPECT_EQ(AddView(70), nullptr) << "a second view";
    EXPECT_EQ(log.Lines().size(), 3u);
    EXPECT_EQ(ManagerViewCount(), 3u);

    // 70 goes first, leaving an empty slot below 71. When 71 goes too, both slots are trailing
    // ones. The manager destroys the views, so b and c are dangling from here on.
    ManagerDestroyView(b);
    ManagerDestroyView(c);
    EXPECT_EQ(ManagerFindAgent(71), nullptr);
    EXPECT_EQ(ManagerViewCount(), 1u);
    // An id above all earlier ones must still be accepted after the table has shrunk.
    MakeAgent(72, 0, 0);
    EXPECT_TRUE(AddView(72));
}

TEST_F(AvManagerTest, HidesNestAndAShowWithoutAHideIsRemembered) {
    g_avHooks.selectSaveAndClear = [] { Note("save selection"); };
    g_avHooks.selectRestore = [] { Note("restore selection"); };
    MakeAgent(5, 0, 0);
    CAvTestView* view = AddView(5);
    // Two hides need two shows. The selection is saved once and restored once, at the outer pair,
    // not at each call.
    ManagerHide();
    ManagerHide();
    EXPECT_TRUE(view->Flags() & AV_FLAG_HIDDEN);
    ManagerShow();
    EXPECT_TRUE(view->Flags() & AV_FLAG_HIDDEN);
    EXPECT_FALSE(ManagerIsShown());
    ManagerShow();
    EXPECT_FALSE(view->Flags() & AV_FLAG_HIDDEN);
    EXPECT_EQ(m_order, (std::vector<std::string>{"save selection", "restore selection"}));
    // The count goes up with a show and down with a hide: two hides and three shows leave 1. The
    // next hide brings it to 0, which still counts as shown.
    ManagerShow();
    EXPECT_EQ(ManagerHideCount(), 1);
    ManagerHide();
    EXPECT_TRUE(ManagerIsShown()) << "one hide after a stray show does not hide";
    EXPECT_FALSE(view->Flags() & AV_FLAG_HIDDEN);
    // The windows' calls pair up and assert on a stray show.
    AvHideAll();
    EXPECT_TRUE(AvAreAllHidden());
    AvShowAll();
    EXPECT_FALSE(AvAreAllHidden());
    EXPECT_ASSERT(AvShowAll(), "s_hideCount");
}

TEST_F(AvManagerTest, FiltersMarkTheViewsTheyMatch) {
    MakeAgent(5, 0, 0);
    MakeAgent(6, 0, 0);
    CAvTestView* character = AddView(5);
    CAvTestView* gadget = AddView(6, AV_TYPE_GADGET);
    ManagerSetFilterA(AV_TYPE_CHARACTER);
    // Filter B takes both types while A takes characters only, so the gadget must carry B's mark
    // without A's.
    ManagerSetFilterB(AV_TYPE_GADGET | AV_TYPE_CHARACTER);
    EXPECT_TRUE(character->Flags() & AV_FLAG_NAME_FILTER_A);
    EXPECT_FALSE(gadget->Flags() & AV_FLAG_NAME_FILTER_A);
    EXPECT_TRUE(gadget->Flags() & AV_FLAG_NAME_FILTER_B);
    MakeAgent(7, 0, 0);
    EXPECT_TRUE(AddView(7)->Flags() & AV_FLAG_NAME_FILTER_A) << "a new view takes the filters";
    // A new mask is applied to the views already there, so mask 0 takes the mark off again.
    ManagerSetFilterA(0);
    EXPECT_FALSE(character->Flags() & AV_FLAG_NAME_FILTER_A);
    TArray<AgentId> ids;
    ManagerCollect(AV_TYPE_CHARACTER, &ids);
    EXPECT_EQ(std::vector<AgentId>(ids.begin(), ids.end()), (std::vector<AgentId>{5, 7}));
}

TEST_F(AvManagerTest, TheRangeQueryGathersEachViewOnce) {
    MakeAgent(5, 0, 0);
    MakeAgent(6, 2000, 0);
    MakeAgent(7, -2500, 2500);
    for (AgentId id : {5u, 6u, 7u})
        ASSERT_TRUE(AddView(id));
    ManagerFindAgent(5)->SetScale(1, false);
    // With a radius of 900 the view lies in more than one partition chunk, and the query must
    // still report it once.
    static_cast<CAvTestView*>(ManagerFindAgent(5))->SetBounds(900, 100);   // spans several chunks
    ManagerUpdate(0.01f);
    TArray<AgentId> ids;
    // Agent 6 at x 2000 is inside the rectangle; agent 7 at (-2500, 2500) is outside on both axes.
    ManagerCollectNear({-1000, -1000, 2500, 1000}, AV_TYPE_CHARACTER, &ids);
    std::vector<AgentId> got(ids.begin(), ids.end());
    // The range query promises no order, unlike ManagerCollect, so the ids are sorted before the
    // comparison.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<AgentId>{5, 6}));
}

TEST_F(AvManagerTest, DrawingCullsTheViewsFarFromTheCameraAndDrawsCharactersFirst) {
    MakeAgent(5, 0, 0);
    MakeAgent(6, 100, 0);
    MakeAgent(7, 2500, -2500);
    CAvTestView* gadget = AddView(5, AV_TYPE_GADGET);
    CAvTestView* near = AddView(6);
    CAvTestView* far = AddView(7);
    // The camera looks along the diagonal on which agent 7 lies, so 7 is culled for its distance,
    // about 7600, and not for being off to the side. The other two are about 4100 to 4200 away.
    AvSetCamera({-2900, 2900, -100}, {0, 0, 0});
    TArray<HGrModel> out;
    AvRender(0.016f, &out);
    EXPECT_EQ(out.Count(), 0u) << "no models";
    EXPECT_FALSE(near->lastCulled);
    EXPECT_FALSE(gadget->lastCulled);
    EXPECT_TRUE(far->lastCulled);
    EXPECT_EQ(near->renders, 1u);
    EXPECT_EQ(gadget->renders, 1u);
}

// The cycle from a controlled agent at the origin facing along x.
class AvCycleTest : public AvManagerTest {
protected:
    void SetUp() override {
        AvManagerTest::SetUp();
        // The controlled agent's own view is a gadget, so the character filters used below do not
        // match it.
        MakeAgent(1, 0, 0, {1, 0});
        ASSERT_TRUE(AddView(1, AV_TYPE_GADGET));
        ManagerSetControlledAgent(1);
    }
    CAvTestView* At(AgentId id, float x, float y) {
        MakeAgent(id, x, y);
        return AddView(id);
    }
};

TEST_F(AvCycleTest, TheScoreWeighsAngleDistanceAndPriority) {
    // The score is the distance, plus the angle off the facing times 3.1830988, plus 750 for each
    // step of priority. Straight behind adds 10 and sideways adds 5. Priority 5 at distance 100
    // gives 3850; priority 6 gives 4600, over the limit of 4500.
    const struct {
        float x, y, priority;
        bool candidate;
        float score;
    } cases[] = {
        {-100, 0, 0, true, 3.14159265f * 3.1830988f + 100},   // behind at 100: about 110
        {100, 0, 0, true, 100},
        {0, 100, 0, true, 1.5707963f * 3.1830988f + 100},
        {0, -100, 0, true, 1.5707963f * 3.1830988f + 100},
        {4600, 0, 0, false, 4600},                              // ahead but too far
        {100, 0, 5, true, 3850},
        {100, 0, 6, false, 4600},
    };
    AgentId id = 10;
    for (const auto& c : cases) {
        CAvTestView* view = At(id++, c.x, c.y);
        view->priority = c.priority;
        float score = -1;
        // A view over the limit is refused but its score is still written, which the next check
        // relies on.
        EXPECT_EQ(CycleScore(view, AV_TYPE_CHARACTER, &score), c.candidate) << c.x << "," << c.y;
        EXPECT_NEAR(score, c.score, 0.01f);
    }
    EXPECT_NEAR(3.14159265f * 3.1830988f + 100, 110, 0.01f);
    float score;
    EXPECT_FALSE(CycleScore(ManagerFindAgent(10), AV_TYPE_GADGET, &score)) << "the filter";
    // View 11 was a candidate a moment ago, so only the lost origin can refuse it now.
    ManagerSetControlledAgent(0);
    EXPECT_FALSE(CycleScore(ManagerFindAgent(11), AV_TYPE_CHARACTER, &score)) << "no origin";
}

TEST_F(AvCycleTest, NextWalksByScoreAndStartsAgainFromTheOldest) {
    // All lie straight ahead, so the score equals the distance and the walk goes 11, 12, 10.
    At(10, 300, 0);
    At(11, 100, 0);
    At(12, 200, 0);
    At(13, 4700, 0);   // no candidate
    EXPECT_EQ(CycleNearest(AV_TYPE_CHARACTER)->AgentIdOf(), 11u);
    EXPECT_EQ(CycleNext(AV_TYPE_CHARACTER)->AgentIdOf(), 12u);
    EXPECT_EQ(CycleNext(AV_TYPE_CHARACTER)->AgentIdOf(), 10u);
    EXPECT_EQ(CycleNext(AV_TYPE_CHARACTER)->AgentIdOf(), 11u) << "all visited: the oldest again";
    EXPECT_EQ(CycleNext(AV_TYPE_CHARACTER)->AgentIdOf(), 12u);
    EXPECT_EQ(CyclePrevious(AV_TYPE_CHARACTER)->AgentIdOf(), 11u);
    // A view that goes leaves the cycle; the current one hands over.
    ManagerDestroyView(ManagerFindAgent(11));
    // Destroying the current view must leave some other view current; which one is left open.
    EXPECT_NE(CycleCurrent(), nullptr);
    EXPECT_NE(CycleCurrent()->AgentIdOf(), 11u);
    // Another filter starts a new cycle.
    EXPECT_EQ(CycleNext(AV_TYPE_CHARACTER | AV_TYPE_ITEM)->AgentIdOf(), 12u);
    CycleReset();
    EXPECT_EQ(CycleCurrent(), nullptr);
}

TEST_F(AvCycleTest, ScreenStepsGoToTheNearestOnTheSideAndWrapToTheFarthest) {
    // The camera behind the controlled agent looking along x: world -y is
    // screen right.
    const GrVector3 eye{-400, 0, -200}, target{400, 0, 0}, up{0, 0, -1};
    // The screen steps read the current view and projection, so both are set before the first step
    // and put back to identity at the end for later tests.
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 4000, 1.5f, GR_PERSPECTIVE_HORIZONTAL);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    // The first four share one depth, so y alone sets their order on the screen, from the left:
    // 33, 30, 31, 32.
    At(30, 400, 0);      // the middle
    At(31, 400, -150);   // right
    At(32, 400, -300);   // farther right
    At(33, 400, 200);    // left
    // Its score is about 3031, within the limit, so only its place off the screen keeps it out of
    // the steps.
    At(34, 400, 3000);   // a candidate off the screen
    At(35, -1200, 0);    // behind the camera
    // Without a current view the middle of the screen is the start, and a
    // view exactly there is on neither side.
    EXPECT_EQ(CycleScreenRight(AV_TYPE_CHARACTER)->AgentIdOf(), 31u);
    EXPECT_EQ(CycleScreenRight(AV_TYPE_CHARACTER)->AgentIdOf(), 32u);
    EXPECT_EQ(CycleScreenRight(AV_TYPE_CHARACTER)->AgentIdOf(), 33u) << "none to the right: the leftmost";
    EXPECT_EQ(CycleScreenLeft(AV_TYPE_CHARACTER)->AgentIdOf(), 32u) << "none to the left: the rightmost";
    EXPECT_EQ(CycleScreenLeft(AV_TYPE_CHARACTER)->AgentIdOf(), 31u);
    EXPECT_EQ(CycleScreenLeft(AV_TYPE_CHARACTER)->AgentIdOf(), 30u);
    for (AgentId id : {30u, 32u, 33u})
        ManagerDestroyView(ManagerFindAgent(id));
    // Without the reset the step would start from the view that took over when 30 was destroyed,
    // not from the middle of the screen.
    CycleReset();
    EXPECT_EQ(CycleScreenLeft(AV_TYPE_CHARACTER)->AgentIdOf(), 31u) << "only one on the screen";
    EXPECT_EQ(CycleScreenLeft(AV_TYPE_CHARACTER)->AgentIdOf(), 31u) << "no other candidate: it stays";
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
}

TEST_F(AvCycleTest, NearestTakesTheFirstInIdOrderOnATie) {
    // Both are 150 away at a right angle, so both score 155 and the lower id wins. The next step
    // then takes the other.
    At(20, 0, 150);
    At(21, 0, -150);
    EXPECT_EQ(CycleNearest(AV_TYPE_CHARACTER)->AgentIdOf(), 20u);
    EXPECT_EQ(CycleNext(AV_TYPE_CHARACTER)->AgentIdOf(), 21u);
    // Straight ahead at 5000 it scores over 4500, so once the other two are gone no candidate is
    // left.
    At(22, 5000, 0);
    CycleReset();
    ManagerDestroyView(ManagerFindAgent(20));
    ManagerDestroyView(ManagerFindAgent(21));
    EXPECT_EQ(CycleNearest(AV_TYPE_CHARACTER), nullptr);
}

}  // namespace
