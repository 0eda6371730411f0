// The predicted clock's pacing against the server's ticks, the messages
// that report a stalled tick stream, and the clock messages' steps.
#include "engine/agent/agent_fixture.h"
#include "engine/agent/agenttrack.h"

#include <cstring>
#include <vector>

namespace {

std::vector<uint32_t>* s_clockSent = nullptr;
MsgConn* const kClockConn = reinterpret_cast<MsgConn*>(uintptr_t(0x5eed));

void ClockRecordSend(MsgConn* conn, uint32_t bytes, const void* record) {
    ASSERT_EQ(conn, kClockConn);
    ASSERT_EQ(bytes, 4u);
    uint32_t id;
    std::memcpy(&id, record, 4);
    s_clockSent->push_back(id);
}

uint32_t ClockNow(uint32_t world) { return AgentGetContext()->world[world].timerQueue.Time(); }

// Both worlds' timers by the same ms, without pacing or following.
void AdvanceBoth(uint32_t ms) {
    for (AgentWorld& world : AgentGetContext()->world)
        world.timerQueue.Advance(ms);
    AgentGetContext()->notifyQueue.Run();
}

class AgentClockTest : public AgentFixture {
protected:
    void SetUp() override {
        AgentFixture::SetUp();
        s_clockSent = &m_sent;
    }
    void TearDown() override {
        s_clockSent = nullptr;
        AgentFixture::TearDown();
    }
    std::vector<uint32_t> m_sent;
};

TEST_F(AgentClockTest, RateFollowsLagAndClockDifference) {
    struct Case {
        uint32_t lag;
        int32_t diff;
        uint32_t rate;
    };
    const Case cases[] = {
        {0, 0, 32},        {1249, 0, 32},    {1250, 0, 32},      {2250, 0, 16},      {3249, 0, 1},
        {3250, 0, 0},      {100000, 0, 0},   {0, 251, 33},       {0, 250, 32},       {0, -50, 32},
        {0, -51, 31},      {1250, 5000, 32}, {1300, -5000, 32},  {UINT32_MAX, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AgentTrackRate(c.lag, c.diff), c.rate) << c.lag << " " << c.diff;
}

TEST_F(AgentClockTest, PacingCarriesTheRemainder) {
    AgentContext* context = AgentGetContext();
    context->clockDiff = -51;   // the predicted clock is ahead: rate 31
    const uint32_t steps[] = {16, 16, 17}, remainders[] = {15, 30, 13};
    for (int i = 0; i < 3; ++i) {
        const uint32_t before = ClockNow(WORLD_PREDICTED);
        AgentAdvance(17);
        EXPECT_EQ(ClockNow(WORLD_PREDICTED) - before, steps[i]);
        EXPECT_EQ(context->tracker.rateRemainder, remainders[i]);
    }
}

TEST_F(AgentClockTest, StalledTicksSlowThenStopThePredictedClock) {
    uint32_t total = 0;
    for (int frame = 0; frame < 250; ++frame)   // 4000 ms without a tick
        AgentAdvance(16);
    total = ClockNow(WORLD_PREDICTED);
    // Full speed to 1250, slowing to nothing by 3250: a little over 2250 ms.
    EXPECT_GT(total, 1250u + 900u);
    EXPECT_LT(total, 1250u + 1100u);
    const uint32_t stopped = ClockNow(WORLD_PREDICTED);
    AgentAdvance(500);
    EXPECT_EQ(ClockNow(WORLD_PREDICTED), stopped);
}

TEST_F(AgentClockTest, StallAndResumeAreSentOnceEach) {
    AgentSetMsgConn(kClockConn, ClockRecordSend);
    for (int frame = 0; frame < 100; ++frame)   // 1600 ms: past 1250
        AgentAdvance(16);
    EXPECT_EQ(m_sent, (std::vector<uint32_t>{AGENT_MSG_TICKS_STALLED}));
    AgentAdvance(2000);
    EXPECT_EQ(m_sent.size(), 1u);
    AgentServerTick(3600);
    EXPECT_EQ(m_sent.size(), 1u);   // the tick only resets the lag
    AgentAdvance(16);
    EXPECT_EQ(m_sent, (std::vector<uint32_t>{AGENT_MSG_TICKS_STALLED, AGENT_MSG_TICKS_RESUMED}));
    AgentAdvance(16);
    EXPECT_EQ(m_sent.size(), 2u);

    // Without a connection the same stall sends nothing.
    AgentSetMsgConn(nullptr, ClockRecordSend);
    AgentAdvance(1300);
    AgentServerTick(1300);
    AgentAdvance(16);
    EXPECT_EQ(m_sent.size(), 2u);
}

TEST_F(AgentClockTest, TickCatchesUpAFarBehindPredictedClock) {
    struct Case {
        uint32_t tick;
        uint32_t predictedAfter;
        int32_t diffAfter;
    };
    // From both clocks at 0: a difference above 1000 is made up at once.
    const Case cases[] = {{1000, 0, 1000}, {1001, 1001, 0}, {250, 0, 250}};
    for (const Case& c : cases) {
        AgentServerSetTime(0);
        AgentServerTick(c.tick);
        EXPECT_EQ(ClockNow(WORLD_SYNC), c.tick);
        EXPECT_EQ(ClockNow(WORLD_PREDICTED), c.predictedAfter) << c.tick;
        EXPECT_EQ(AgentGetContext()->clockDiff, c.diffAfter) << c.tick;
        EXPECT_EQ(AgentGetContext()->lag, 0u);
    }
}

TEST_F(AgentClockTest, PredictedClockFarAheadIsSetBackInTwoTicks) {
    Create(Params(1, 0, 0, 100));
    CAgent* predicted = Predicted(1);
    predicted->MoveTo({{1000, 0}, 0, 0}, 0, -1);   // 10 s at 100 units/s
    predicted->Rotate(3.0f, AGENT_MIN_ROTATION_RATE);
    AgentGetContext()->world[WORLD_PREDICTED].timerQueue.Advance(20000);
    AgentServerTick(0);   // the predicted clock is 20000 ahead
    EXPECT_EQ(AgentGetContext()->clockDiff, 0);
    EXPECT_EQ(Predicted(1)->PositionAt(ClockNow(WORLD_PREDICTED)).position.x, 1000.0f);
    EXPECT_EQ(AgentGetContext()->world[WORLD_PREDICTED].timerQueue.Count(), 0u);
    AgentServerTick(16);
    EXPECT_EQ(ClockNow(WORLD_PREDICTED), ClockNow(WORLD_SYNC));
}

TEST_F(AgentClockTest, SetTimeMovesBothClocksKeepingDelays) {
    Create(Params(1, 0, 0, 100));
    Predicted(1)->MoveTo({{100, 0}, 0, 0}, 0, -1);
    AgentAdvance(100);
    const int32_t remaining = AgentGetContext()->world[WORLD_PREDICTED].timerQueue.Advance(0);
    AgentGetContext()->clockDiff = 400;
    AgentGetContext()->lag = 900;
    AgentServerSetTime(0xFFFFFF00u);
    EXPECT_EQ(ClockNow(WORLD_SYNC), 0xFFFFFF00u);
    EXPECT_EQ(ClockNow(WORLD_PREDICTED), 0xFFFFFF00u);
    EXPECT_EQ(AgentGetContext()->clockDiff, 0);
    EXPECT_EQ(AgentGetContext()->lag, 0u);
    EXPECT_EQ(AgentGetContext()->world[WORLD_PREDICTED].timerQueue.Advance(0), remaining);
}

// The copies' own times move with the clocks: a moving and turning agent
// goes on from where it was, arrives on time, and can still be placed and
// removed (its timer would otherwise lie in the new clock's past).
TEST_F(AgentClockTest, SetTimeCarriesTheAgentsAlong) {
    for (const uint32_t to : {0xFFFFFF00u, 16252928u, 5u, 0u}) {
        AgentServerSetTime(1000);
        Create(Params(1, 0, 0, 100));
        Create(Params(2, 500, 500, 100));
        Server(1)->MoveTo({{100, 0}, 0, 0}, 0, -1);
        Predicted(1)->MoveTo({{100, 0}, 0, 0}, 0, -1);
        Server(2)->Rotate(3.0f, 1.0f);
        AdvanceBoth(400);
        const float x = Predicted(1)->PositionAt(ClockNow(WORLD_PREDICTED)).position.x;
        m_seen.clear();
        AgentServerSetTime(to);
        EXPECT_EQ(Predicted(1)->PositionAt(to).position.x, x) << to;
        EXPECT_EQ(Server(1)->PositionAt(to).position.x, x) << to;
        AdvanceBoth(599);
        EXPECT_TRUE(Seen(NOTIFY_ARRIVED).empty()) << to;
        AdvanceBoth(2);
        EXPECT_EQ(Seen(NOTIFY_ARRIVED).size(), 1u) << to;
        EXPECT_FALSE(Server(1)->IsMoving()) << to;
        EXPECT_TRUE(Server(2)->IsRotating()) << to;
        Server(2)->Place({{600, 600}, 0, 0});
        AgentClearAll(1);
    }
}

}  // namespace
