// The views' triggers: their order on the double clock from the start of a
// session to days into it, delivery to a view or a callback, cancelling
// and firing at once, the actions riding on them, and the record pools.
#include "engine/agentview/avview_fixture.h"

#include "engine/agentview/avtrigger.h"

#include <algorithm>
#include <random>
#include <vector>

namespace {

// The trigger callback is a plain function with no room for a test object, so it reaches the
// running test's m_fired through this pointer, which SetUp sets and TearDown clears.
std::vector<uintptr_t>* s_trigFired = nullptr;
void TrigRecord(CTrigger* trigger) { s_trigFired->push_back(trigger->m_value); }

class AvTriggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        TriggersReset();
        s_trigFired = &m_fired;
    }
    // The pointer is cleared last, so it still leads to a live vector while the triggers and pools
    // are being shut down.
    void TearDown() override {
        TriggersShutdown();
        CharPoolsShutdown();
        s_trigFired = nullptr;
    }
    std::vector<uintptr_t> m_fired;
};

// Starting at the clock value of each row, triggers armed 1 ms apart (half
// way between frames) in reverse order fire one per 1 ms frame, earliest first; with single-float
// fire times the later rows lump them together or fire them late.
TEST_F(AvTriggerTest, TriggersAMillisecondApartFireInOrderAndOnTimeFromHoursToDaysIntoASession) {
    // The rows climb to where a float is too coarse: at forty days, 3456000 seconds, neighbouring
    // floats lie 0.25 s apart, while the triggers below lie 0.001 s apart.
    const struct {
        const char* name;
        double clock;
    } rows[] = {
        {"start", 0},
        {"one hour", 3600},
        {"ten hours", 36000},
        {"three days", 3 * 86400.0},
        {"forty days", 40 * 86400.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The clock is set before arming because a delay counts from the clock's present value.
        TriggersSetClock(row.clock);
        m_fired.clear();
        // The index runs from 9 down to 0. Trigger 3 is due at 3.5 ms and must fire in frame 3,
        // which takes the clock from 3 to 4 ms; the half millisecond keeps rounding from moving a
        // trigger into a neighbouring frame.
        for (uintptr_t i = 10; i-- > 0;)
            TriggerCreateCallback(1, 0.0005f + 0.001f * float(i), i, nullptr, TrigRecord);
        for (uintptr_t frame = 0; frame < 10; ++frame) {
            TriggersAdvance(0.001f);
            ASSERT_EQ(m_fired.size(), frame + 1) << "frame " << frame;
            EXPECT_EQ(m_fired.back(), frame);
        }
        EXPECT_EQ(TriggersPending(), 0u);
        EXPECT_NEAR(TriggersClock(), row.clock + 0.010, 1e-6);
    }
}

TEST_F(AvTriggerTest, EqualFireTimesAllFireInOneAdvanceInTheOrderTheyWereMade) {
    TriggersSetClock(2 * 86400.0 + 0.25);
    for (uintptr_t i = 0; i < 6; ++i)
        TriggerCreateCallback(1, 0.5f, i, nullptr, TrigRecord);
    // Made last but due first, so creation order may decide only between equal times.
    TriggerCreateCallback(1, 0.4f, 100, nullptr, TrigRecord);
    TriggersAdvance(0.49f);
    EXPECT_EQ(m_fired, (std::vector<uintptr_t>{100}));
    // The clock goes from 0.49 to 0.51 past its start, so all six triggers due at 0.5 fall into
    // this one step.
    TriggersAdvance(0.02f);
    EXPECT_EQ(m_fired, (std::vector<uintptr_t>{100, 0, 1, 2, 3, 4, 5}));
}

// Against a sorted reference over random delays with cancellations.
TEST_F(AvTriggerTest, RandomArmingAndCancellingFiresTheRestInTimeThenCreationOrder) {
    // A fixed seed gives the same delays on each run, so a failure can be repeated.
    std::mt19937 random(119);
    TriggersSetClock(5 * 86400.0);
    struct Ref {
        double time;
        uintptr_t id;
    };
    std::vector<Ref> reference;
    std::vector<CTrigger*> made;
    for (uintptr_t i = 0; i < 2000; ++i) {
        // Only 300 different delays, 0 to 2.99 s, are shared by 2000 triggers, so many fire times
        // are equal and the creation order is really tested.
        const float delay = float(random() % 300) * 0.01f;
        made.push_back(TriggerCreateCallback(1, delay, i, nullptr, TrigRecord));
        reference.push_back({TriggersClock() + double(delay), i});
    }
    // Nothing has advanced yet, so each pointer in made still names a pending trigger when it is
    // cancelled.
    for (uintptr_t i = 0; i < 2000; i += 7) {
        TriggerCancel(made[i]);
        // Real fire times start at 432000, so a negative time can mark the cancelled rows without
        // removing them here, which would shift the indices.
        reference[i].time = -1;
    }
    std::erase_if(reference, [](const Ref& r) { return r.time < 0; });
    // The sort must be stable: it leaves equal times in creation order, the order expected of the
    // triggers.
    std::stable_sort(reference.begin(), reference.end(), [](const Ref& a, const Ref& b) { return a.time < b.time; });
    // 200 frames of 1/60 s cover about 3.33 s, past the longest delay of 2.99 s.
    for (int frame = 0; frame < 200; ++frame)
        TriggersAdvance(1.0f / 60);
    ASSERT_EQ(m_fired.size(), reference.size());
    for (size_t i = 0; i < reference.size(); ++i)
        ASSERT_EQ(m_fired[i], reference[i].id) << i;
}

TEST_F(AvTriggerTest, CancelTakesATriggerOutOfItsOwnersListAndUnlinksItsActionsWithoutFreeingThem) {
    TList<CTrigger> owner(&CTrigger::m_ownerLink);
    CTrigger* trigger = TriggerCreateCallback(1, 1, 7, nullptr, TrigRecord);
    owner.Link(trigger, LIST_LINK_BEFORE);
    ActionChar* action = ActionCharAlloc();
    EXPECT_EQ(action->code, 0u);
    EXPECT_FALSE(action->queueLink.IsLinked());
    trigger->m_actions.Link(action, LIST_LINK_BEFORE);
    TriggerCancel(trigger);
    EXPECT_FALSE(owner.Head());
    EXPECT_FALSE(action->triggerLink.IsLinked());
    EXPECT_EQ(TriggersPending(), 0u);
    // The step goes past the one second delay, so a trigger still armed would show up in m_fired.
    TriggersAdvance(2);
    EXPECT_TRUE(m_fired.empty());
    // The record is still the test's to free, as cancelling only unlinked it.
    ActionCharFree(action);
}

TEST_F(AvTriggerTest, FireDeliversAtOnceAndShutdownDropsTheRestUndelivered) {
    // The delay of 100 s is never waited for; only TriggerFire can deliver this one.
    CTrigger* now = TriggerCreateCallback(1, 100, 1, nullptr, TrigRecord);
    TriggerCreateCallback(1, 0, 2, nullptr, TrigRecord);
    TriggerFire(now);
    EXPECT_EQ(m_fired, (std::vector<uintptr_t>{1}));
    EXPECT_EQ(TriggersPending(), 1u);
    // TearDown shuts the triggers down again, so a second shutdown has to be harmless.
    TriggersShutdown();
    EXPECT_EQ(TriggersPending(), 0u);
    EXPECT_EQ(m_fired.size(), 1u);
}

TEST_F(AvTriggerTest, ActionAndEffectRecordsComeBackUnlinkedFromThePools) {
    ActionChar* action = ActionCharAlloc();
    EffectChar* effect = EffectCharAlloc();
    TList<ActionChar> queue(&ActionChar::queueLink);
    queue.Link(action, LIST_LINK_BEFORE);
    action->effects.Link(effect, LIST_LINK_BEFORE);
    // Freeing an action takes it off its queue and lets go of its effects, but the effect record
    // stays allocated and is freed by itself below.
    ActionCharFree(action);
    EXPECT_FALSE(queue.Head());
    EXPECT_FALSE(effect->effectLink.IsLinked());
    EffectCharFree(effect);
    // The pool hands the same records out again, clean.
    ActionChar* again = ActionCharAlloc();
    EXPECT_FALSE(again->queueLink.IsLinked());
    EXPECT_FALSE(again->effects.Head());
    ActionCharFree(again);
}

class CTrigTestView : public CAvTestView {
public:
    using CAvTestView::CAvTestView;
    void OnTrigger(void* trigger) override { types.push_back(static_cast<CTrigger*>(trigger)->GetType()); }
    std::vector<uint32_t> types;
};

class AvTriggerViewTest : public AvViewFixture {};

TEST_F(AvTriggerViewTest, AnAgentsTriggerReachesItsViewAndNothingOnceTheViewIsGone) {
    MakeAgent(5, 0, 0);
    MakeAgent(6, 100, 0);
    auto* view = new CTrigTestView(5);
    ASSERT_TRUE(ManagerAddView(view));
    auto* gone = new CTrigTestView(6);
    ASSERT_TRUE(ManagerAddView(gone));
    TriggerCreate(40, 0.1f, 0, nullptr, 5);
    TriggerCreate(41, 0.1f, 0, nullptr, 6);
    // The view goes while its trigger is still pending; the trigger must then end without reaching
    // the deleted view.
    ManagerDestroyView(gone);
    AvFrameUpdate(0.05f);
    EXPECT_TRUE(view->types.empty());
    // The two updates add up to 0.11 s, just past the 0.1 s delay.
    AvFrameUpdate(0.06f);
    EXPECT_EQ(view->types, (std::vector<uint32_t>{40}));
    EXPECT_EQ(TriggersPending(), 0u);
}

}  // namespace
