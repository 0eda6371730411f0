/*
 * Exercises the agent context through the public agent calls and compares the server's copies with
 * the predicted ones. The fixture's helpers set up agents and gather their notifications, while
 * the tests step the predicted world by hand to deliver queued notices or let motion run. A step
 * of 0 ms delivers without moving the clock. The last test does without the fixture and builds its
 * own property context, so that it can destroy one with agents still inside.
 */
#include "engine/agent/agent_fixture.h"

#include <cmath>

namespace {

using AgentContextTest = AgentFixture;

TEST_F(AgentContextTest, WorldBoundsWidenTheMapAndGiveTheCellRectangle) {
    struct Case {
        CRect map;
        CRect dims;
        AgentCellRect cells;
    };
    // The second map widens to exactly -4096..4096, on cell edges: -4096 / 2048 gives cell -2, and
    // 4096 / 2048 gives 2, plus 1 for the exclusive end. In the third, -1124 floors to cell -1
    // rather than truncating to 0.
    const Case cases[] = {
        {{0, 0, 4096, 4096}, {-1024, -1024, 5120, 5120}, {-1, -1, 3, 3}},
        {{-3072, -3072, 3072, 3072}, {-4096, -4096, 4096, 4096}, {-2, -2, 3, 3}},
        {{-100, 10, 100, 20}, {-1124, -1014, 1124, 1044}, {-1, -1, 1, 1}},
    };
    for (const Case& c : cases) {
        AgentSetWorldBounds(c.map.x0, c.map.y0, c.map.x1, c.map.y1);
        const AgentContext* context = AgentGetContext();
        EXPECT_EQ(context->worldDims.x0, c.dims.x0);
        EXPECT_EQ(context->worldDims.y0, c.dims.y0);
        EXPECT_EQ(context->worldDims.x1, c.dims.x1);
        EXPECT_EQ(context->worldDims.y1, c.dims.y1);
        for (const AgentWorld& world : context->world)
            EXPECT_TRUE(world.cells.Dims() == c.cells) << c.map.x1;
    }
    // A map wider than the cells reach keeps its agents inside them.
    AgentSetWorldBounds(-400000, 0, 100, 100);
    // The widened edge would be -401024, but the lowest cell, -128, starts at -262144, so the
    // rectangle is cut there.
    EXPECT_EQ(AgentGetContext()->worldDims.x0, -128 * CELL_SIZE);
    EXPECT_EQ(AgentGetContext()->world[0].cells.Dims().x0, -128);
}

struct FactoryCall {
    AgentId agent;
    uint32_t defData, serverData;
};
std::vector<FactoryCall> s_factoryCalls;
// The factory signature has no context parameter, so calls are recorded in a file-level vector.
// Its address doubles as the agent's object, a value the test can recognise later.
void CountingFactory(AgentId agent, uint32_t defData, uint32_t serverData, AgentNotifyFunc* func, void** object,
                     float*, uint32_t*) {
    s_factoryCalls.push_back({agent, defData, serverData});
    *func = [](const AgentNotification&) {};
    *object = &s_factoryCalls;
}
void RadiusFactory(AgentId, uint32_t, uint32_t, AgentNotifyFunc* func, void**, float* radius, uint32_t*) {
    *func = [](const AgentNotification&) {};
    // A nonzero first radius is what trips the assert for a client agent below.
    radius[0] = 5;
}

TEST_F(AgentContextTest, DefinitionsCallTheirFactoryForTheServerCopyOnly) {
    s_factoryCalls.clear();
    AgentRegisterDef(4, CountingFactory);
    AgentCreateParams p = Params(7, 0, 0);
    p.agentDef = 4;
    p.defData = 0x30000012;
    Create(p);
    // Create leaves a copy in both worlds, yet only one factory call may be counted.
    ASSERT_EQ(s_factoryCalls.size(), 1u);
    EXPECT_EQ(s_factoryCalls[0].agent, 7u);
    EXPECT_EQ(s_factoryCalls[0].defData, 0x30000012u);
    EXPECT_EQ(s_factoryCalls[0].serverData, 0u);
    // Starts at a value that neither outcome gives: success must write 4, and a missing agent must
    // write 0.
    uint32_t def = 99;
    void* object = nullptr;
    EXPECT_EQ(AgentGetDefObject(7, &def, &object), 1u);
    EXPECT_EQ(def, 4u);
    EXPECT_EQ(object, &s_factoryCalls);
    EXPECT_EQ(AgentGetDefObject(8, &def, &object), 0u);
    EXPECT_EQ(def, 0u);
    EXPECT_EQ(object, nullptr);
    // An id far past the array must fail quietly instead of asserting.
    EXPECT_EQ(AgentGetDefObject(1000000, &def, &object), 0u);

    // A later registration replaces the factory; ids outside 1..8 assert.
    AgentRegisterDef(4, Factory);
    p.agent = 8;
    Create(p);
    // Still one recorded call, so agent 8 went through the replacement factory.
    EXPECT_EQ(s_factoryCalls.size(), 1u);
    EXPECT_ASSERT(AgentRegisterDef(0, Factory), "agentDef");
    EXPECT_ASSERT(AgentRegisterDef(9, Factory), "agentDef < AGENT_MAX_DEF_COUNT");
    EXPECT_EQ(AgentGetContext()->def[4].spacingRadius, 56.0f);
    EXPECT_EQ(AgentGetContext()->def[4].reserved, 0u);

    // A client agent has no visibility radius.
    AgentRegisterDef(6, RadiusFactory);
    p.agent = 9;
    p.agentDef = 6;
    // Built directly so that the assert fires inside the constructor, which has by then entered
    // the copy in the array.
    EXPECT_ASSERT(new CAgent(WORLD_SYNC, p), "!visibilityRadius[0]");
    AgentGetContext()->world[WORLD_SYNC].agentArray[9] = nullptr;   // the half-made copy is abandoned
    // No ordinary removal will run for this copy, so its tracker entry is undone by hand as well.
    AgentTrackRemoveAgent(9);
}

TEST_F(AgentContextTest, IsActiveIsZeroPastTheArrayForNoneAndOnceRemovalIsQueued) {
    EXPECT_EQ(AgentIsActive(0), 0u);
    EXPECT_EQ(AgentIsActive(12345), 0u);
    Create(Params(3, 0, 0));
    EXPECT_EQ(AgentIsActive(3), 1u);
    // Id 2 lies inside the array that agent 3 needs, but its entry is null.
    EXPECT_EQ(AgentIsActive(2), 0u);
    Destroy(3);
    EXPECT_EQ(AgentIsActive(3), 0u) << "the removal is queued, not yet delivered";
    EXPECT_TRUE(Predicted(3));
    // Advancing by 0 ms delivers the queued removal, after which neither world holds the agent.
    AgentWorldAdvance(WORLD_PREDICTED, 0);
    EXPECT_FALSE(Predicted(3));
    EXPECT_FALSE(Server(3));
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{NOTIFY_CREATE, NOTIFY_REMOVE}));
}

// Rates are clamped into [pi/100, 20 pi]; an infinite target turns for ever.
TEST_F(AgentContextTest, RotateClampsItsRate) {
    Create(Params(1, 0, 0));
    struct Case {
        float rate;
        float expect;
    } cases[] = {{100, 62.831856f}, {0.001f, 0.03141593f}, {1, 1}};
    for (const Case& c : cases) {
        AgentRotate(1, 1.0f, c.rate, 0);
        EXPECT_EQ(Predicted(1)->RotationRate(), c.expect);
        // Stopping between cases makes each rate start from an agent at rest.
        AgentStopRotation(1, 0);
    }
    AgentRotate(1, INFINITY, 1, 5);
    EXPECT_EQ(Predicted(1)->TimeRotationEnd(), AgentGetContext()->world[1].timerQueue.Time() + AGENT_TIME_NEVER);
    // At 1 radian per second, 100 seconds is nearly 16 full turns, and the agent must still be
    // turning.
    AgentWorldAdvance(WORLD_PREDICTED, 100000);
    EXPECT_TRUE(Predicted(1)->IsRotating());
    // A finite angle of 4 is refused although infinity is accepted above.
    EXPECT_ASSERT(AgentRotate(1, 4.0f, 1, 0), "targetAngle");
    // A rate of 0 asserts, whereas the small positive 0.001 is raised to the minimum.
    EXPECT_ASSERT(AgentRotate(1, 1.0f, 0, 0), "rotationRate > 0");
}

TEST_F(AgentContextTest, MoveToTakesSpeedsAtTheLimitsAndLeavesEqualOnesAlone) {
    Create(Params(1, 0, 0));
    EXPECT_EQ(AgentMoveTo(1, {{500, 0}, 0, 0}, 0.01f, 1, 7), 1u);
    EXPECT_EQ(Predicted(1)->MoveSpeed(), 0.01f);
    EXPECT_EQ(AgentMoveTo(1, {{500, 0}, 0, 0}, 1.0f, 2, 7), 1u);
    EXPECT_EQ(Predicted(1)->Facing(), 2u);
    // Speed and facing repeat the previous order and only the target changes; the velocity must
    // stay at 100 along x.
    EXPECT_EQ(AgentMoveTo(1, {{600, 0}, 0, 0}, 1.0f, 2, 7), 1u);
    EXPECT_EQ(Predicted(1)->Velocity().x, 100.0f);
    // The limits are inclusive: 0.01 and 1.0 passed above, while values just outside them assert.
    EXPECT_ASSERT(AgentMoveTo(1, {{600, 0}, 0, 0}, 0.009f, 2, 7), "moveSpeed >= AGENT_MIN_MOVE_SPEED");
    EXPECT_ASSERT(AgentMoveTo(1, {{600, 0}, 0, 0}, 1.01f, 2, 7), "moveSpeed <= AGENT_MAX_MOVE_SPEED");
    EXPECT_ASSERT(AgentMoveTo(1, AGENT_INVALID_POSITION, 1, 2, 7), "targetPoint.position != AGENT_INVALID_POSITION");
    EXPECT_ASSERT(AgentMoveTo(1, {{1e6f, 0}, 0, 0}, 1, 2, 7), "worldDims");
    EXPECT_ASSERT(AgentGetPosition(99), "index < m_count");
    // The move orders left the agent under client control, which lasts here until it is released
    // explicitly.
    EXPECT_TRUE(AgentTrackIsControlled(1));
    AgentReleaseControl(1);
    EXPECT_FALSE(AgentTrackIsControlled(1));
}

TEST_F(AgentContextTest, ClearAllRemovesEveryAgentOfBothWorlds) {
    struct Case {
        uint32_t agents;
        // Covers an empty and a filled world, each with and without delivery inside AgentClearAll.
        uint32_t run;
    } cases[] = {{0, 1}, {0, 0}, {5, 1}, {5, 0}};
    for (const Case& c : cases) {
        m_seen.clear();
        // Ids 3, 6, 9, 12 and 15 leave gaps, so the clearing walk also meets null entries.
        for (AgentId id = 1; id <= c.agents; ++id)
            Create(Params(id * 3, float(id) * 100, 0));
        AgentWorldAdvance(WORLD_PREDICTED, 0);
        const uint32_t time = AgentGetContext()->world[WORLD_PREDICTED].timerQueue.Time();
        EXPECT_EQ(AgentClearAll(c.run), 0u);
        // Delivering the removals must not move the predicted clock.
        EXPECT_EQ(AgentGetContext()->world[WORLD_PREDICTED].timerQueue.Time(), time);
        // Without run the removals are still queued, so the test delivers them itself.
        if (!c.run)
            AgentWorldAdvance(WORLD_PREDICTED, 0);
        // Each agent reports one removal although both worlds held a copy: 5 here, not 10.
        EXPECT_EQ(Seen(NOTIFY_REMOVE).size(), c.agents);
        for (const AgentWorld& world : AgentGetContext()->world) {
            for (CAgent* agent : world.agentArray)
                EXPECT_FALSE(agent);
        }
        EXPECT_EQ(AgentGetContext()->tracker.m_agentCount, 0u);
    }
}

TEST_F(AgentContextTest, ReadersSeeThePredictedCopy) {
    AgentCreateParams p = Params(2, 10, 20);
    p.teamToken = 4;
    p.teamRadius = 10;
    p.facingDir = {0, 1};
    Create(p);
    // Changed on the predicted copy alone, so the reader must give 9 while the server's copy keeps
    // 4.
    Predicted(2)->SetTeamToken(9);
    EXPECT_EQ(AgentGetTeamToken(2), 9u);
    EXPECT_EQ(Server(2)->TeamToken(), 4u);
    AgentPoint at = AgentGetPosition(2);
    EXPECT_EQ(at.position.x, 10.0f);
    EXPECT_EQ(at.position.y, 20.0f);
    EXPECT_EQ(AgentGetPositionXY(2).y, 20.0f);
    EXPECT_EQ(AgentGetFacingDir(2).y, 1.0f);
    // The direction is normalised: (-3, 0) reads back as (-1, 0).
    AgentSetFacing(2, {-3, 0}, 1);
    EXPECT_EQ(AgentGetFacingDir(2).x, -1.0f);
    EXPECT_EQ(Server(2)->FacingVector().y, 1.0f);
    AgentMoveTo(2, {{110, 20}, 0, 0}, 1, 1, 0);
    EXPECT_EQ(AgentGetVelocity(2).x, 100.0f);
    AgentWorldAdvance(WORLD_PREDICTED, 500);
    // From x = 10 at 100 units a second, 500 ms adds 50 and gives 60.
    EXPECT_EQ(AgentGetPositionXY(2).x, 60.0f);
    EXPECT_EQ(AgentGetTimeMs(), 0u) << "only the server's messages move the server clock";
    AgentDisableSyncCheck();
    EXPECT_EQ(AgentGetContext()->syncCheckDisabled, 1u);
}

}  // namespace

namespace {

// A context that goes away with agents still in it takes them along (and,
// with no map of its own, its agents meet no obstacles).
TEST(AgentContextLifetime, AContextGoesWithItsAgents) {
    // The current context is kept and put back at the end, so later tests do not run on the
    // destroyed one.
    PropContext* previous = PropContextGet();
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    ASSERT_FALSE(MapIsCreated());
    AgentSetWorldBounds(-3000, -3000, 3000, 3000);
    AgentRegisterDef(1, [](AgentId, uint32_t, uint32_t, AgentNotifyFunc* func, void**, float*, uint32_t*) {
        *func = [](const AgentNotification&) {};
    });
    for (AgentId id = 1; id <= 3; ++id) {
        AgentCreateParams p;
        p.agent = id;
        p.agentDef = 1;
        p.flags = AGENT_FLAG_SOLID;
        p.position = {{float(id) * 100, 0}, 0, 0};
        p.maxSpeed = 100;
        p.boundingRadius = 10;
        // The pointers are dropped on purpose: each copy enters itself in its world's array, and
        // AgentContextDestroy deletes it from there.
        new CAgent(WORLD_SYNC, p);
        new CAgent(WORLD_PREDICTED, p);
    }
    // Sets one agent walking, so that teardown also meets a copy in mid-motion.
    AgentMoveTo(2, {{2000, 0}, 0, 0}, 1, 1, 0);
    AgentWorldAdvance(WORLD_PREDICTED, 100);
    // Destroyed while still current, so teardown code that calls AgentGetContext has a context to
    // look in. Nothing is checked afterwards: the test passes if teardown completes without an
    // assert or a crash.
    PropContextDestroy(context);
    PropContextSet(previous);
}

}  // namespace
