// Prediction against the server: predicted copies follow the server's
// recorded paths, and the client's own commands keep control while the
// server's positions stay on the path the client predicted.
#include "engine/agent/agent_fixture.h"
#include "engine/agent/agenttrack.h"

#include <random>

namespace {

class AgentHistoryTest : public AgentFixture {
protected:
    // One frame: the server's tick, then the client's advance.
    static void Frames(uint32_t count, uint32_t ms = 16) {
        for (uint32_t i = 0; i < count; ++i) {
            AgentServerTick(ms);
            AgentAdvance(ms);
        }
    }
    static AgentTrackState& State(AgentId id) { return AgentGetContext()->tracker.states[id]; }
    static uint32_t HistoryLength(AgentId id) {
        uint32_t n = 0;
        for (const AgentHistoryNode* node = State(id).history; node; node = node->next)
            ++n;
        return n;
    }
    static CVector2 At(CAgent* copy, uint32_t world) {
        return copy->PositionAt(AgentGetContext()->world[world].timerQueue.Time()).position;
    }
};

TEST_F(AgentHistoryTest, PredictedCopyFollowsTheServersPathToItsEnd) {
    Create(Params(1, 1000, 1000, 100));
    Server(1)->MoveTo({{1500, 1000}, 0, 0}, 0, -1);
    EXPECT_NE(State(1).history, nullptr);
    Frames(1);
    EXPECT_TRUE(Predicted(1)->IsMoving());
    EXPECT_EQ(Predicted(1)->TargetPoint().position.x, 1500.0f);
    for (int i = 0; i < 30; ++i) {
        Frames(10);
        EXPECT_NEAR(At(Predicted(1), WORLD_PREDICTED).x, At(Server(1), WORLD_SYNC).x, 25.0f);
    }
    Frames(200);
    EXPECT_TRUE(AgentSamePosition(At(Predicted(1), WORLD_PREDICTED), CVector2{1500, 1000}));
    EXPECT_FALSE(AgentTrackIsControlled(1));
}

TEST_F(AgentHistoryTest, AServerCopyFarFromThePredictedOneMakesItJump) {
    struct Case {
        CVector2 placed;
        bool jumps;
    };
    const Case cases[] = {{{1300, 1000}, true}, {{1026, 1000}, true}, {{1020, 1000}, false}};
    AgentId id = 1;
    for (const Case& c : cases) {
        Create(Params(id, 1000, 1000, 100));
        Frames(1);
        Server(id)->Place({c.placed, 0, 0});
        Frames(1);
        const CVector2 p = At(Predicted(id), WORLD_PREDICTED);
        EXPECT_EQ(AgentSamePosition(p, c.placed), c.jumps) << c.placed.x;
        if (!c.jumps) {
            EXPECT_TRUE(AgentSamePosition(p, CVector2{1000, 1000})) << c.placed.x;
        }
        ++id;
    }
}

TEST_F(AgentHistoryTest, ServerOnTheClientsPathKeepsControlAndCutsOlderHistory) {
    Create(Params(1, 1000, 1000, 100));
    const CVector2 legs[] = {{1000, 700}, {1300, 700}, {1300, 1000}};
    for (const CVector2& to : legs) {
        AgentMoveTo(1, {to, 0, 0}, 1, 1, 0);
        Frames(200);
    }
    ASSERT_TRUE(AgentTrackIsControlled(1));
    ASSERT_GE(HistoryLength(1), 4u);   // three legs and the rest at the end
    // On the last leg only, 60 units off it: the rest and the last leg stay.
    Server(1)->Place({{1360, 900}, 0, 0});
    EXPECT_TRUE(AgentTrackIsControlled(1));
    EXPECT_EQ(HistoryLength(1), 2u);
    EXPECT_TRUE(AgentSamePosition(At(Predicted(1), WORLD_PREDICTED), CVector2{1300, 1000}));
}

TEST_F(AgentHistoryTest, ServerOffTheClientsPathReleasesControlAndResyncs) {
    Create(Params(1, 1000, 1000, 100));
    Create(Params(2, 2000, 2000, 100));
    AgentMoveTo(1, {{1200, 1000}, 0, 0}, 1, 1, 0);
    Frames(30);
    ASSERT_TRUE(AgentTrackIsControlled(1));
    Server(1)->Place({{1000, 1800}, 0, 0});
    EXPECT_FALSE(AgentTrackIsControlled(1));
    EXPECT_TRUE(AgentSamePosition(At(Predicted(1), WORLD_PREDICTED), CVector2{1000, 1800}));
    EXPECT_FALSE(Predicted(1)->IsMoving());
}

TEST_F(AgentHistoryTest, HistoryBlocksAreReusedOnceOld) {
    Create(Params(1, 1000, 1000, 100));
    // A new direction every frame records a node every frame.
    for (uint32_t i = 0; i < 2000; ++i) {
        Server(1)->MoveTo({{1000.0f + float(i % 2) * 100, 1000.0f + float(i % 7) * 10}, 0, 0}, 0, -1);
        Frames(1);
    }
    // 16 ms a node, a block lives about 5 s past its newest: at most about
    // 5000 / 16 / 256 + 2 blocks.
    EXPECT_LE(AgentGetContext()->tracker.blocks.Count(), 4u);
    EXPECT_LE(HistoryLength(1), 2000u);
    Destroy(1);
    Frames(1);
    EXPECT_EQ(AgentGetContext()->tracker.blocks.Count(), 0u);
}

}  // namespace

namespace {

// Two motions recorded at clock 0: the older one has a newer neighbour whose
// time reads as none, and the walk passes it by.
TEST_F(AgentHistoryTest, MotionsRecordedAtClockZeroAreWalkedPast) {
    Create(Params(1, 1000, 1000, 100));
    Server(1)->MoveTo({{1500, 1000}, 0, 0}, 0, -1);
    Server(1)->MoveTo({{1000, 1500}, 0, 0}, 0, -1);
    ASSERT_EQ(HistoryLength(1), 2u);
    Predicted(1)->MoveTo({{900, 900}, 0, 0}, 0, -1);
    Frames(3);
    EXPECT_EQ(Predicted(1)->TargetPoint().position.y, 1500.0f);
}

// A server that keeps moving an agent while its clock stands still records
// a node each time; the blocks stop growing at their bound and the agent's
// history keeps its newest motions.
TEST_F(AgentHistoryTest, HistoryBlocksStayBoundedWhileTheServerClockStands) {
    Create(Params(1, 1000, 1000, 100));
    const uint32_t placements = (AGENT_HISTORY_MAX_BLOCKS + 3) * AGENT_HISTORY_BLOCK_NODES;
    for (uint32_t i = 0; i < placements; ++i)
        Server(1)->Place({{1000.0f + float(i % 2) * 10, 1000}, 0, 0});
    EXPECT_EQ(AgentGetContext()->tracker.blocks.Count(), AGENT_HISTORY_MAX_BLOCKS);
    ASSERT_NE(State(1).history, nullptr);
    EXPECT_GT(HistoryLength(1), 0u);
    EXPECT_LE(HistoryLength(1), AGENT_HISTORY_MAX_BLOCKS * AGENT_HISTORY_BLOCK_NODES);
    Frames(1);
}

}  // namespace

namespace {

// Followers on the server's path are passed over until something changes.
// Twins prove it changes nothing: every agent has a twin given the same
// commands at the same point, whose follower is looked at every frame (its
// window cleared before each), and the two stay the same to the bit.
TEST_F(AgentHistoryTest, PassingOverQuietFollowersChangesNothing) {
    constexpr AgentId kPairs = 60;
    std::mt19937 random(117);
    std::uniform_real_distribution<float> coord(-2500, 2500);
    std::uniform_int_distribution<uint32_t> die(0, 999);
    for (AgentId id = 1; id <= kPairs; ++id) {
        const float x = coord(random), y = coord(random), speed = 40.0f + float(id % 9) * 30.0f;
        Create(Params(id, x, y, speed, 0, 0));
        Create(Params(id + kPairs, x, y, speed, 0, 0));
    }
    AgentTracker& tracker = AgentGetContext()->tracker;
    uint32_t passed = 0;
    for (uint32_t frame = 0; frame < 3000; ++frame) {
        for (uint32_t k = 0; k < 2; ++k) {
            const uint32_t roll = die(random);
            const AgentId id = 1 + die(random) % kPairs;
            const AgentPoint to = {{coord(random), coord(random)}, 0, 0};
            for (const AgentId a : {id, id + kPairs}) {
                if (roll < 250)
                    Server(a)->MoveTo(to, 0, -1);
                else if (roll < 260)
                    Server(a)->Place(to);
                else if (roll < 270)
                    Server(a)->Halt();
                else if (roll < 275)
                    Server(a)->SetMaxSpeed(60.0f + float(roll % 5) * 40.0f);
                else if (roll < 280)
                    Predicted(a)->SetFacing({1, float(roll % 3)}, 1);
            }
        }
        // Ticks now and then, a stall for a while; twice the server's clock
        // leaps a minute and more ahead (the predicted clock follows at
        // once, past every window), and twice both clocks are set.
        if ((frame / 500) % 4 != 2 && die(random) < 700)
            AgentServerTick(16 + die(random) % 40);
        if (frame == 700 || frame == 2300)
            AgentServerTick(61000 + frame);
        if (frame == 1200 || frame == 2700) {
            AgentGetContext()->notifyQueue.Run();
            AgentServerSetTime(AgentGetTimeMs() + (frame == 1200 ? 90000u : 0xFFFF0000u));
        }
        const uint32_t now = AgentGetContext()->world[WORLD_PREDICTED].timerQueue.Time();
        for (AgentId id = 1; id <= kPairs; ++id)
            passed += tracker.quietUntil[id] && Later(tracker.quietUntil[id], now);
        for (AgentId id = kPairs + 1; id <= 2 * kPairs; ++id)
            AgentTrackWake(tracker, id);
        AgentAdvance(15 + die(random) % 4);
        for (AgentId id = 1; id <= kPairs; ++id) {
            const CAgent* a = Predicted(id);
            const CAgent* b = Predicted(id + kPairs);
            ASSERT_TRUE(a->Point().position.x == b->Point().position.x && a->Point().position.y == b->Point().position.y &&
                        a->Velocity().x == b->Velocity().x && a->Velocity().y == b->Velocity().y &&
                        a->SegmentStartMs() == b->SegmentStartMs() && a->TimeStopMovement() == b->TimeStopMovement() &&
                        a->TargetPoint().position.x == b->TargetPoint().position.x &&
                        a->TargetPoint().position.y == b->TargetPoint().position.y)
                << "agent " << id << " at frame " << frame;
            ASSERT_EQ(HistoryLength(id), HistoryLength(id + kPairs)) << "agent " << id << " at frame " << frame;
        }
    }
    // Most frames of most followers were passed over.
    EXPECT_GT(passed, 3000u * kPairs / 2);
}

}  // namespace
