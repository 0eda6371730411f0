#include "engine/agent/agent_fixture.h"

#include <cmath>

namespace {

using AgentContact = AgentFixture;

uint32_t ContactNow() { return AgentGetContext()->world[WORLD_PREDICTED].timerQueue.Time(); }

TEST_F(AgentContact, ContactDistanceDependsOnDefinitionAndTeam) {
    struct Case {
        const char* name;
        uint32_t defA, defB, teamA, teamB;
        float boundA, boundB, teamRadiusA, teamRadiusB;
        bool targeting;
        float distance;
    };
    const Case cases[] = {
        {"same team", 1, 1, 5, 5, 30, 20, 12, 8, false, 16},
        {"same team, one targets the other", 1, 1, 5, 5, 30, 20, 12, 8, true, 106},
        {"team 0", 1, 1, 0, 0, 30, 20, 12, 8, false, 106},
        {"other teams", 1, 1, 5, 6, 30, 20, 12, 8, false, 106},
        {"other definitions", 1, 2, 5, 5, 30, 20, 12, 8, false, 50},
    };
    AgentId id = 1;
    for (const Case& c : cases) {
        AgentCreateParams a = Params(id, 0, float(id) * 500, 100, c.boundA, AGENT_FLAG_SOLID, c.defA);
        a.teamToken = c.teamA;
        a.teamRadius = c.teamRadiusA;
        AgentCreateParams b = Params(id + 1, 1000, float(id) * 500, 100, c.boundB, AGENT_FLAG_SOLID, c.defB);
        b.teamToken = c.teamB;
        b.teamRadius = c.teamRadiusB;
        Create(a);
        Create(b);
        if (c.targeting)
            Predicted(id)->MoveTo({{900, float(id) * 500}, 0, 0}, id + 1, -1);
        EXPECT_EQ(Predicted(id)->ContactDistanceSq(*Predicted(id + 1)), c.distance * c.distance) << c.name;
        EXPECT_EQ(Predicted(id + 1)->ContactDistanceSq(*Predicted(id)), c.distance * c.distance) << c.name;
        id += 2;
    }
    EXPECT_EQ(Predicted(1)->BodyRadius(), 28.0f + 30.0f);
}

// The cell event: the time the circle's leading edge needs to reach the far
// side of its cells, capped at a minute.
TEST_F(AgentContact, CellEventsComeWhenTheCircleLeavesItsCells) {
    struct Case {
        float speed;
        uint32_t delay;
    } cases[] = {{100, 1500}, {1, 60000}, {3000, 50}};
    AgentId id = 1;
    for (const Case& c : cases) {
        // Body radius 28 + 22 = 50: the circle's right edge lies 150 units
        // short of its rectangle's far side at x = 2048.
        const float y = float(id) * 300;
        const float x = CELL_SIZE - 150 - 50;
        Create(Params(id, x, y, c.speed, 22));
        ASSERT_EQ(Predicted(id)->SensorRect().x1, 1) << c.speed;
        AgentMoveTo(id, {{x + 1000, y}, 0, 0}, 1, 1, 0);
        EXPECT_EQ(Predicted(id)->TimeCellEvent(), ContactNow() + c.delay) << c.speed;
        ++id;
    }
    // Advancing to the event moves the agent's registration on.
    AgentWorldAdvance(WORLD_PREDICTED, 1499);
    EXPECT_EQ(Predicted(1)->SensorRect().x1, 1);
    AgentWorldAdvance(WORLD_PREDICTED, 1);
    EXPECT_EQ(Predicted(1)->SensorRect().x1, 2);
}

// A field with one obstacle between start and target: the agent goes round
// it (one detour) and arrives, never overlapping it.
TEST_F(AgentContact, AnObstacleIsGoneRound) {
    TearDown();
    SetUpField({2, 512, {{0, 0, 100}}});
    Create(Params(1, -1000, 10, 200, 20));
    AgentMoveTo(1, {{1000, 0}, 0, 0}, 1, 1, 3);
    float closest = 1e9f;
    uint32_t detours = 0;
    for (uint32_t t = 0; t < 20000 && Seen(NOTIFY_ARRIVED).empty(); t += 5) {
        AgentWorldAdvance(WORLD_PREDICTED, 5);
        const CVector2 p = AgentGetPositionXY(1);
        closest = std::fmin(closest, std::sqrt(p.x * p.x + p.y * p.y));
        detours = std::max(detours, Predicted(1)->DetourCount());
    }
    ASSERT_EQ(Seen(NOTIFY_ARRIVED).size(), 1u);
    EXPECT_EQ(Seen(NOTIFY_ARRIVED)[0].value, 3u);
    EXPECT_GE(closest, 120.0f - 0.5f) << "the circles never overlap";
    EXPECT_GE(detours, 1u);
    EXPECT_EQ(AgentGetPositionXY(1).x, 1000.0f);
    EXPECT_TRUE(Seen(NOTIFY_HALTED).empty());
}

// Within one stretch toward the target the seventh detour is never taken:
// an agent that has gone round six times keeps its segment into the next
// obstacle; with five it goes round once more.
TEST_F(AgentContact, TheSeventhDetourIsNeverTaken) {
    TearDown();
    SetUpField({2, 512, {{0, 0, 100}}});
    struct Case {
        uint32_t detoursSoFar;
        bool goesRound;
    } cases[] = {{5, true}, {6, false}, {0, true}};
    AgentId id = 1;
    for (const Case& c : cases) {
        AgentCreateParams p = Params(id, -1000, 0, 100, 20);
        p.timeStopMovement = ContactNow() + 15000;
        p.segmentStartMs = ContactNow();
        p.velocity = {100, 0};
        p.segmentPoint = {{500, 0}, 0, 0};
        p.targetPoint = {{1000, 0}, 0, 0};
        p.detourCount = c.detoursSoFar;
        Create(p);
        float closest = 1e9f;
        for (uint32_t t = 0; t < 12000; t += 5) {
            AgentWorldAdvance(WORLD_PREDICTED, 5);
            const CVector2 at = AgentGetPositionXY(id);
            closest = std::fmin(closest, std::sqrt(at.x * at.x + at.y * at.y));
        }
        EXPECT_EQ(closest >= 119.5f, c.goesRound) << c.detoursSoFar << " detours so far, closest " << closest;
        Destroy(id);
        AgentWorldAdvance(WORLD_PREDICTED, 0);
        ++id;
    }
}

// A target inside an obstacle stops the agent at contact, unless it keeps
// such targets: then no way round exists (the target lies within reach of
// the obstacle) and it goes on into the obstacle to its target.
TEST_F(AgentContact, ATargetInsideAnObstacleStopsTheAgentAtContact) {
    TearDown();
    SetUpField({2, 512, {{0, 0, 100}, {0, 1500, 100}}});
    Create(Params(1, -1000, 0, 200, 20));
    Create(Params(2, -1000, 1500, 200, 20, AGENT_FLAG_SOLID | AGENT_FLAG_KEEP_BLOCKED_TARGET));
    AgentMoveTo(1, {{0, 0}, 0, 0}, 1, 1, 11);
    AgentMoveTo(2, {{0, 1500}, 0, 0}, 1, 1, 12);
    AgentWorldAdvance(WORLD_PREDICTED, 10000);
    const std::vector<AgentSeen> halted = Seen(NOTIFY_HALTED);
    ASSERT_EQ(halted.size(), 1u);
    EXPECT_EQ(halted[0].agent, 1u);
    EXPECT_EQ(halted[0].value, 11u);
    EXPECT_EQ(halted[0].time, 4400u) << "(1000 - 120) / 200 s";
    EXPECT_NEAR(AgentGetPositionXY(1).x, -120.0f, 0.01f);
    const std::vector<AgentSeen> arrived = Seen(NOTIFY_ARRIVED);
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].agent, 2u);
    EXPECT_EQ(arrived[0].value, 12u);
    EXPECT_EQ(arrived[0].time, 5000u);
    EXPECT_EQ(AgentGetPositionXY(2).x, 0.0f);
}

// Touching agents: the target agent is an arrival naming it; anything else
// solid is gone round, or stops the agent when it cannot be.
TEST_F(AgentContact, TouchingTheTargetAgentArrives) {
    Create(Params(1, 0, 0, 100, 20));
    Create(Params(2, 500, 0, 100, 20, AGENT_FLAG_SOLID, 2));
    Predicted(1)->SetMovementValue(8);
    Predicted(1)->MoveTo({{500, 0}, 0, 0}, 2, -1);
    AgentWorldAdvance(WORLD_PREDICTED, 10000);
    const std::vector<AgentSeen> arrived = Seen(NOTIFY_ARRIVED);
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].other, 2u);
    EXPECT_EQ(arrived[0].value, 8u);
    EXPECT_EQ(arrived[0].time, 4600u) << "(500 - 40) / 100 s";
    EXPECT_NEAR(AgentGetPositionXY(1).x, 460.0f, 0.01f);
}

TEST_F(AgentContact, AnotherAgentInTheWayIsGoneRound) {
    Create(Params(1, 0, 0, 100, 20));
    Create(Params(2, 500, 0, 100, 20, AGENT_FLAG_SOLID, 2));
    AgentMoveTo(1, {{1000, 0}, 0, 0}, 1, 1, 0);
    AgentWorldAdvance(WORLD_PREDICTED, 30000);
    EXPECT_EQ(Seen(NOTIFY_ARRIVED).size(), 1u);
    EXPECT_TRUE(Seen(NOTIFY_HALTED).empty());
    EXPECT_EQ(AgentGetPositionXY(1).x, 1000.0f);
}

// An invisible agent has no body in the cells: nobody meets it, while its
// sensor still finds the others.
TEST_F(AgentContact, NobodyMeetsAnInvisibleAgent) {
    Create(Params(1, 0, 0, 100, 20));
    Create(Params(2, 500, 0, 100, 20, AGENT_FLAG_SOLID | AGENT_FLAG_INVISIBLE, 2));
    Create(Params(3, 0, 1000, 100, 20, AGENT_FLAG_SOLID | AGENT_FLAG_INVISIBLE, 3));
    Create(Params(4, 500, 1000, 100, 20, AGENT_FLAG_SOLID, 2));
    Predicted(1)->MoveTo({{1000, 0}, 0, 0}, 2, -1);   // straight through its invisible target
    Predicted(3)->MoveTo({{500, 1000}, 0, 0}, 4, -1);
    AgentWorldAdvance(WORLD_PREDICTED, 20000);
    std::vector<AgentSeen> arrived = Seen(NOTIFY_ARRIVED);
    ASSERT_EQ(arrived.size(), 2u);
    EXPECT_EQ(arrived[0].agent, 3u);
    EXPECT_EQ(arrived[0].other, 4u) << "the invisible agent touched the visible one";
    EXPECT_EQ(arrived[1].agent, 1u);
    EXPECT_EQ(arrived[1].other, 0u) << "agent 1 went through to its point";
}

// The blocked-way test sees agents ahead within 60 degrees only.
TEST_F(AgentContact, AWayIsBlockedByAnAgentAheadOrTheMap) {
    TearDown();
    SetUpField({2, 512, {{0, 500, 50}}});
    Create(Params(1, 0, 0, 100, 20));
    Create(Params(2, 30, 0, 100, 20, AGENT_FLAG_SOLID, 2));
    CAgent* a = Predicted(1);
    EXPECT_TRUE(a->IsWayBlocked(a->Point(), {{200, 0}, 0, 0}));
    EXPECT_TRUE(a->IsWayBlocked(a->Point(), {{200, 100}, 0, 0})) << "within 60 degrees";
    EXPECT_FALSE(a->IsWayBlocked(a->Point(), {{0, -200}, 0, 0}));
    EXPECT_FALSE(a->IsWayBlocked(a->Point(), {{-200, 0}, 0, 0}));
    Predicted(1)->Place({{0, 430}, 0, 0});
    EXPECT_TRUE(a->IsWayBlocked(a->Point(), {{0, 800}, 0, 0})) << "the obstacle touches the agent";
    EXPECT_FALSE(a->IsWayBlocked(a->Point(), {{0, -800}, 0, 0}));
}

}  // namespace
