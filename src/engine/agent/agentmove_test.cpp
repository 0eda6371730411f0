#include "engine/agent/agent_fixture.h"

#include <cmath>

namespace {

using AgentMove = AgentFixture;

constexpr float kPi = 3.14159265f;

uint32_t PredictedTime() { return AgentGetContext()->world[WORLD_PREDICTED].timerQueue.Time(); }

// Straight segments: the duration is floor(distance x 1000 / speed) and the
// position in between is linear in time.
TEST_F(AgentMove, SegmentsTakeTheirDurationAndArriveWithTheirValue) {
    struct Case {
        CVector2 from, to;
        float maxSpeed, moveSpeed;
        uint32_t duration;
        std::vector<std::pair<uint32_t, CVector2>> samples;
    };
    const Case cases[] = {
        {{0, 0}, {300, 400}, 100, 1, 5000, {{0, {0, 0}}, {1000, {60, 80}}, {2500, {150, 200}}, {5000, {300, 400}}}},
        {{0, 0}, {-100, 0}, 300, 0.5f, 666, {{333, {-49.95f, 0}}, {666, {-100, 0}}, {700, {-100, 0}}}},
        {{10, 10}, {10, 10.5f}, 100, 1, 1, {{0, {10, 10.5f}}, {1, {10, 10.5f}}}},   // taken at once
        {{0, 0}, {0, 2}, 1000000, 1, 0, {{0, {0, 2}}}},                             // faster than a ms
    };
    AgentId id = 1;
    for (const Case& c : cases) {
        m_seen.clear();
        AgentCreateParams p = Params(id, c.from.x, c.from.y, c.maxSpeed);
        Create(p);
        const uint32_t start = PredictedTime();
        AgentMoveTo(id, {{c.to.x, c.to.y}, 0, 0}, c.moveSpeed, 1, 40 + id);
        EXPECT_EQ(Predicted(id)->TimeStopMovement(), AgentEventTime(start + c.duration)) << id;
        uint32_t at = 0;
        for (auto [t, point] : c.samples) {
            AgentWorldAdvance(WORLD_PREDICTED, t - at);
            at = t;
            const CVector2 xy = AgentGetPositionXY(id);
            EXPECT_NEAR(xy.x, point.x, 1e-3f) << id << " at " << t;
            EXPECT_NEAR(xy.y, point.y, 1e-3f) << id << " at " << t;
        }
        AgentWorldAdvance(WORLD_PREDICTED, std::max(c.duration + 2, at) - at);
        const std::vector<AgentSeen> arrived = Seen(NOTIFY_ARRIVED);
        ASSERT_EQ(arrived.size(), 1u) << id;
        EXPECT_EQ(arrived[0].value, 40 + id);
        EXPECT_EQ(arrived[0].time, start + c.duration) << id;
        EXPECT_FALSE(Predicted(id)->IsMoving());
        EXPECT_EQ(Predicted(id)->Velocity().x, 0.0f);
        EXPECT_EQ(Predicted(id)->MovementValue(), 0u);
        Destroy(id);
        AgentWorldAdvance(WORLD_PREDICTED, 0);
        ++id;
    }
}

// A point within one unit is taken at once; the arrival follows 1 ms later.
TEST_F(AgentMove, APointHalfAUnitAwayIsTakenAtOnce) {
    Create(Params(1, 100, 100));
    AgentMoveTo(1, {{100.5f, 100}, 0, 0}, 1, 1, 9);
    EXPECT_EQ(AgentGetPositionXY(1).x, 100.5f);
    EXPECT_EQ(Predicted(1)->TimeStopMovement(), PredictedTime() + 1);
    AgentWorldAdvance(WORLD_PREDICTED, 0);
    EXPECT_TRUE(Seen(NOTIFY_ARRIVED).empty());
    AgentWorldAdvance(WORLD_PREDICTED, 1);
    ASSERT_EQ(Seen(NOTIFY_ARRIVED).size(), 1u);
    EXPECT_EQ(Seen(NOTIFY_ARRIVED)[0].time, 1u);
    EXPECT_EQ(Seen(NOTIFY_ARRIVED)[0].value, 9u);
}

TEST_F(AgentMove, TheSixteenFacingModes) {
    const float s = 1 / std::sqrt(5.0f);
    struct Case {
        uint32_t mode;
        CVector2 facing;   // for travel along (1, 0) from a facing of (0, 1)
    } cases[] = {
        {0, {0, 1}},          {1, {1, 0}},           {2, {2 * s, -s}},      {3, {2 * s, s}},
        {4, {-1, 0}},         {5, {-1 / std::sqrt(2.0f), -1 / std::sqrt(2.0f)}},
        {6, {-1 / std::sqrt(2.0f), 1 / std::sqrt(2.0f)}},
        {7, {0, -1}},         {8, {0, 1}},           {9, {0, 1}},           {10, {0, 1}},
        {11, {0, 1}},         {12, {0, 1}},          {13, {0, 1}},          {14, {0, 1}},
        {15, {0, 1}},
    };
    for (const Case& c : cases) {
        const AgentId id = c.mode + 1;
        AgentCreateParams p = Params(id, 0, float(id) * 200);
        p.facingDir = {0, 1};
        Create(p);
        const float before = Predicted(id)->FacingAngleAt(PredictedTime());
        AgentMoveTo(id, {{500, float(id) * 200}, 0, 0}, 1, c.mode, 0);
        const CVector2 f = AgentGetFacingDir(id);
        EXPECT_NEAR(f.x, c.facing.x, 1e-6f) << c.mode;
        EXPECT_NEAR(f.y, c.facing.y, 1e-6f) << c.mode;
        if (c.mode == 0 || c.mode >= 9) {
            EXPECT_EQ(Predicted(id)->FacingAngleAt(PredictedTime()), before) << "angle unchanged, mode " << c.mode;
        }
    }
}

TEST_F(AgentMove, RotationTurnsAtItsRateAndNotifiesItsEnd) {
    AgentCreateParams p = Params(1, 0, 0);
    p.facingDir = {1, 0};
    Create(p);
    AgentRotate(1, 1.0f, 1.0f, 17);   // one radian in one second
    EXPECT_EQ(Predicted(1)->TimeRotationEnd(), 1000u);
    AgentWorldAdvance(WORLD_PREDICTED, 500);
    EXPECT_NEAR(Predicted(1)->FacingAngleAt(PredictedTime()), 0.5f, 1e-6f);
    EXPECT_NEAR(AgentGetFacingDir(1).x, std::cos(0.5f), 1e-6f);
    AgentWorldAdvance(WORLD_PREDICTED, 500);
    ASSERT_EQ(Seen(NOTIFY_ROTATION_FINISHED).size(), 1u);
    EXPECT_EQ(Seen(NOTIFY_ROTATION_FINISHED)[0].value, 17u);
    EXPECT_EQ(Seen(NOTIFY_ROTATION_FINISHED)[0].time, 1000u);
    EXPECT_NEAR(AgentGetFacingDir(1).x, std::cos(1.0f), 1e-6f);

    // The shorter way round: from 1 to -2.5 turns up through pi.
    AgentRotate(1, -2.5f, 2, 0);
    EXPECT_EQ(Predicted(1)->TimeRotationEnd(), 1000u + 1391);
    AgentWorldAdvance(WORLD_PREDICTED, 1100);
    EXPECT_NEAR(Predicted(1)->FacingAngleAt(PredictedTime()), 3.2f - 2 * kPi, 1e-5f);
    AgentStopRotation(1, 23);
    AgentWorldAdvance(WORLD_PREDICTED, 0);
    ASSERT_EQ(Seen(NOTIFY_ROTATION_STOPPED).size(), 1u);
    EXPECT_EQ(Seen(NOTIFY_ROTATION_STOPPED)[0].value, 23u);
    EXPECT_FALSE(Predicted(1)->IsRotating());
    AgentWorldAdvance(WORLD_PREDICTED, 1000);
    EXPECT_EQ(Seen(NOTIFY_ROTATION_FINISHED).size(), 1u) << "stopped rotations never finish";
}

// Rotation and movement: a rotate request while moving is ignored, and a
// new segment drops a rotation, unless the rotation is persistent.
TEST_F(AgentMove, PersistentRotationSurvivesSegments) {
    for (uint32_t flags : {AGENT_FLAG_SOLID, AGENT_FLAG_SOLID | AGENT_FLAG_PERSISTENT_ROTATION}) {
        const bool persistent = flags & AGENT_FLAG_PERSISTENT_ROTATION;
        const AgentId id = persistent ? 2 : 1;
        Create(Params(id, 0, float(id) * 300, 100, 20, flags));
        AgentRotate(id, 1, 1, 0);
        AgentMoveTo(id, {{500, float(id) * 300}, 0, 0}, 1, 0, 0);
        EXPECT_EQ(Predicted(id)->IsRotating(), persistent);
        AgentRotate(id, -1, 1, 0);
        EXPECT_EQ(Predicted(id)->IsRotating(), persistent);
        if (persistent) {
            EXPECT_EQ(Predicted(id)->TargetAngle(), -1.0f);
        }
    }
}

// Every change rebases: a new speed in the middle of a segment goes on from
// where the agent is.
TEST_F(AgentMove, ChangingTheSpeedRebasesAndReissuesTheMovement) {
    Create(Params(1, 0, 0, 100));
    AgentMoveTo(1, {{1000, 0}, 0, 0}, 1, 1, 0);
    AgentWorldAdvance(WORLD_PREDICTED, 2000);
    Predicted(1)->SetMaxSpeed(400);
    EXPECT_EQ(Predicted(1)->Point().position.x, 200.0f);
    EXPECT_EQ(Predicted(1)->SegmentStartMs(), 2000u);
    EXPECT_EQ(Predicted(1)->TimeStopMovement(), 4000u);
    AgentWorldAdvance(WORLD_PREDICTED, 1000);
    EXPECT_EQ(AgentGetPositionXY(1).x, 600.0f);
    AgentWorldAdvance(WORLD_PREDICTED, 1000);
    EXPECT_EQ(Seen(NOTIFY_ARRIVED).size(), 1u);
}

// A speed of 0, NaN or infinity must not reach an agent (the messages
// refuse them); should one, the agent halts instead of moving for an
// undefined time.
TEST_F(AgentMove, ASpeedWithoutADurationHaltsTheAgent) {
    const float bad[] = {0.0f, NAN, INFINITY, -5.0f};
    AgentId id = 1;
    for (float speed : bad) {
        Create(Params(id, 0, float(id) * 100, 100));
        AgentMoveTo(id, {{900, float(id) * 100}, 0, 0}, 1, 1, 0);
        AgentWorldAdvance(WORLD_PREDICTED, 100);
        ZvExpectUnexpected unexpected;
        Predicted(id)->SetMaxSpeed(speed);
        EXPECT_EQ(unexpected.Count(), 1) << speed;
        EXPECT_FALSE(Predicted(id)->IsMoving()) << speed;
        EXPECT_FALSE(std::isnan(AgentGetPositionXY(id).x));
        ++id;
    }
    AgentWorldAdvance(WORLD_PREDICTED, 0);
    EXPECT_EQ(Seen(NOTIFY_HALTED).size(), 4u);

    // A rate or an angle without a duration stops the rotation instead.
    for (auto [angle, rate] : {std::pair{1.0f, 0.0f}, {1.0f, NAN}, {NAN, 1.0f}, {1.0f, INFINITY}}) {
        AgentRotate(1, 0.5f, 1, 0);
        ZvExpectUnexpected unexpected;
        Predicted(1)->Rotate(angle, rate);
        EXPECT_EQ(unexpected.Count(), 1);
        EXPECT_FALSE(Predicted(1)->IsRotating());
        EXPECT_FALSE(std::isnan(AgentGetFacingDir(1).x));
    }
}

// Ids from a server are bounded before they index anything: a copy with an
// id or a definition past the bounds is refused.
TEST_F(AgentMove, IdsAndDefinitionsAreBounded) {
    AgentCreateParams p = Params(AGENT_ID_LIMIT, 0, 0);
    EXPECT_ASSERT(new CAgent(WORLD_PREDICTED, p), "m_agent < AGENT_ID_LIMIT");
    p = Params(1, 0, 0, 100, 20, AGENT_FLAG_SOLID, AGENT_MAX_DEF_COUNT);
    EXPECT_ASSERT(new CAgent(WORLD_PREDICTED, p), "agentDef < arrsize(context->def)");
    EXPECT_EQ(AgentGetContext()->world[WORLD_PREDICTED].agentArray.Count(), 0u);
}

TEST_F(AgentMove, HaltStopsWhereTheAgentIsWithItsValue) {
    Create(Params(1, 0, 0, 100));
    AgentMoveTo(1, {{1000, 0}, 0, 0}, 1, 1, 5);
    AgentWorldAdvance(WORLD_PREDICTED, 250);
    AgentHalt(1, 66);
    AgentWorldAdvance(WORLD_PREDICTED, 0);
    EXPECT_EQ(AgentGetPositionXY(1).x, 25.0f);
    ASSERT_EQ(Seen(NOTIFY_HALTED).size(), 1u);
    EXPECT_EQ(Seen(NOTIFY_HALTED)[0].value, 66u);
    AgentWorldAdvance(WORLD_PREDICTED, 10000);
    EXPECT_EQ(AgentGetPositionXY(1).x, 25.0f);
    EXPECT_TRUE(Seen(NOTIFY_ARRIVED).empty());
    EXPECT_FALSE(Predicted(1)->IsLinked()) << "nothing left to time";
}

// Creation: the server copy arrives mid-segment or at rest; a segment end
// of 0 means rest whatever the velocity says.
TEST_F(AgentMove, CreationTakesAMovementInProgress) {
    AgentCreateParams p = Params(1, 0, 0);
    p.velocity = {100, 0};
    Create(p);
    AgentCreateParams q = Params(2, 0, 500);
    q.timeStopMovement = 1000;
    q.velocity = {100, 0};
    q.segmentPoint = {{100, 500}, 0, 0};
    q.targetPoint = {{400, 500}, 0, 0};
    Create(q);
    EXPECT_TRUE(Predicted(2)->Flags() & INTERNAL_FLAG_DETOUR) << "the target lies beyond the segment";
    AgentWorldAdvance(WORLD_PREDICTED, 500);
    EXPECT_EQ(AgentGetPositionXY(2).x, 50.0f);
    AgentWorldAdvance(WORLD_PREDICTED, 500);
    EXPECT_EQ(AgentGetPositionXY(2).x, 100.0f);
    EXPECT_TRUE(Predicted(2)->IsMoving()) << "heads on to its target";
    AgentWorldAdvance(WORLD_PREDICTED, 3000);
    EXPECT_EQ(AgentGetPositionXY(2).x, 400.0f);
    ASSERT_EQ(Seen(NOTIFY_ARRIVED).size(), 1u);
    EXPECT_EQ(Seen(NOTIFY_ARRIVED)[0].time, 4000u);
    EXPECT_EQ(AgentGetPositionXY(1).x, 0.0f) << "a segment end of 0 is rest whatever the velocity";
}

// The two-step destroy: out of the world and its cells at once, deleted
// only once the removal notification has been delivered.
TEST_F(AgentMove, DestroyIsTwoSteps) {
    Create(Params(1, 0, 0));
    Create(Params(2, 100, 0));
    AgentMoveTo(1, {{1000, 0}, 0, 0}, 1, 1, 0);
    CAgent* predicted = Predicted(1);
    Destroy(1);
    EXPECT_TRUE(predicted->IsDestroying());
    EXPECT_FALSE(predicted->IsInWorld());
    EXPECT_FALSE(predicted->IsMoving());
    EXPECT_TRUE(predicted->BodyRect() == AGENT_CELL_RECT_EMPTY);
    EXPECT_TRUE(predicted->SensorRect() == AGENT_CELL_RECT_EMPTY);
    Destroy(1);   // again: nothing
    // Notifications naming a destroyed agent are dropped.
    Predicted(1)->SetTeamToken(3);
    Predicted(2)->SetTeamToken(3);
    AgentWorldAdvance(WORLD_PREDICTED, 0);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{NOTIFY_CREATE, NOTIFY_CREATE, NOTIFY_REMOVE, NOTIFY_TEAM}));
    EXPECT_FALSE(Predicted(1));
    EXPECT_TRUE(Predicted(2));
}

// The invisible flag changes only at rest, where it takes the agent's body
// out of the cells (or back).
TEST_F(AgentMove, InvisibilityLeavesTheBodyLinkAtRest) {
    Create(Params(1, 0, 0));
    EXPECT_FALSE(Predicted(1)->BodyRect() == AGENT_CELL_RECT_EMPTY);
    Predicted(1)->SetFlags(AGENT_FLAG_SOLID | AGENT_FLAG_INVISIBLE);
    EXPECT_TRUE(Predicted(1)->BodyRect() == AGENT_CELL_RECT_EMPTY);
    EXPECT_FALSE(Predicted(1)->SensorRect() == AGENT_CELL_RECT_EMPTY);
    EXPECT_TRUE(Predicted(1)->Flags() & INTERNAL_FLAG_IN_WORLD) << "internal flags are kept";
    Predicted(1)->SetFlags(AGENT_FLAG_SOLID);
    EXPECT_FALSE(Predicted(1)->BodyRect() == AGENT_CELL_RECT_EMPTY);
    AgentMoveTo(1, {{1000, 0}, 0, 0}, 1, 1, 0);
    EXPECT_ASSERT(Predicted(1)->SetFlags(AGENT_FLAG_INVISIBLE), "!IsMoving()");
}

// A resync puts every predicted copy where its server copy is and sends it
// the same way.
TEST_F(AgentMove, ResyncCopiesTheServerCopies) {
    Create(Params(1, 0, 0, 100));
    Create(Params(2, 0, 500, 100));
    Server(1)->MoveTo({{1000, 0}, 0, 0}, 0, -1);
    AgentMoveTo(2, {{0, 900}, 0, 0}, 1, 1, 0);
    AgentResyncAll();
    AgentWorldAdvance(WORLD_PREDICTED, 0);
    EXPECT_TRUE(Predicted(1)->IsMoving());
    EXPECT_EQ(Predicted(1)->TargetPoint().position.x, 1000.0f);
    EXPECT_FALSE(Predicted(2)->IsMoving()) << "the server copy stands";
    EXPECT_FALSE(AgentTrackIsControlled(2));
    EXPECT_EQ(Seen(NOTIFY_HALTED).size(), 1u);
}

}  // namespace
