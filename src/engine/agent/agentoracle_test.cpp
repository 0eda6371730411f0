// The agent model against slow, obvious oracles: the cell grid against a
// search over every pair, and contact and obstacle event times against a
// fixed-step integrator of the same motions (1 ms steps, agreeing within
// one step); and random scenarios that must run without an assertion or a
// NaN.
#include "engine/agent/agent_fixture.h"

#include <cmath>
#include <random>
#include <set>

namespace {

using AgentOracle = AgentFixture;

// Both integrator tests read this before giving a command and subtract it from the notified time,
// so what earlier rounds left on the clock does not matter.
uint32_t OracleNow() { return AgentGetContext()->world[WORLD_PREDICTED].timerQueue.Time(); }

// The check runs one way: a pair within contact distance must be in the query's bits, while
// further ids in them are no error. Both (a, b) and (b, a) are tried, because each agent has to
// find the other from its own sensor rectangle.
TEST_F(AgentOracle, TheCellsFindEveryPairInContact) {
    std::mt19937 random(116);
    std::uniform_real_distribution<float> coord(-4000, 4000), radius(0, 150);
    const uint32_t count = 600;
    for (AgentId id = 1; id <= count; ++id) {
        const float r = radius(random);
        Create(Params(id, coord(random), coord(random), 100, r, AGENT_FLAG_SOLID, 1 + id % 3));
    }
    AgentWorld& world = AgentGetContext()->world[WORLD_PREDICTED];
    CBitArray scratch;
    uint32_t pairs = 0;
    for (AgentId a = 1; a <= count; ++a) {
        const CAgent* agent = Predicted(a);
        const CBitArray& found = world.cells.Query(&scratch, AGENT_LINK_BODY, agent->SensorRect());
        for (AgentId b = 1; b <= count; ++b) {
            if (a == b)
                continue;
            const CAgent* other = Predicted(b);
            const float dx = agent->Point().position.x - other->Point().position.x;
            const float dy = agent->Point().position.y - other->Point().position.y;
            if (dx * dx + dy * dy > agent->ContactDistanceSq(*other))
                continue;
            ++pairs;
            EXPECT_TRUE(found.BitTest(b)) << a << " misses " << b;
        }
    }
    // Without at least one pair the loops above would pass having checked nothing.
    EXPECT_GT(pairs, 0u);
}

// Two agents closing on each other, each heading for the other: the first
// touch comes when the integrated motions first come within the contact
// distance.
TEST_F(AgentOracle, ContactTimesMatchAnIntegrator) {
    std::mt19937 random(2116);
    std::uniform_real_distribution<float> unit(0, 1);
    for (uint32_t round = 0; round < 150; ++round) {
        m_seen.clear();
        const AgentId a = 1 + 2 * round, b = a + 1;
        const CVector2 pa = {-2500 + 5000 * unit(random), -2500 + 5000 * unit(random)};
        const float angle = 6.2831853f * unit(random);
        // The gap is at least 200 and the radii at most 70 each, so the pair never starts in
        // contact (140), and expect stays 0 only if no touch is found.
        const float gap = 200 + 1200 * unit(random);
        const CVector2 pb = {pa.x + gap * std::cos(angle), pa.y + gap * std::sin(angle)};
        const float va = 50 + 350 * unit(random), vb = 5 + (va / 4) * unit(random);
        const float ra = 10 + 60 * unit(random), rb = 10 + 60 * unit(random);
        Create(Params(a, pa.x, pa.y, va, ra, AGENT_FLAG_SOLID, 1));
        Create(Params(b, pb.x, pb.y, vb, rb, AGENT_FLAG_SOLID, 2));
        // b heads for a point a little beside a's start.
        const float side = (unit(random) - 0.5f) * 2 * ra;
        // The offset lies across the line from a to b and is at most ra, less than the contact
        // distance ra + rb. With ra = 40 and a draw of 0.75, side is 20.
        const CVector2 bTarget = {pa.x - side * std::sin(angle), pa.y + side * std::cos(angle)};
        const uint32_t start = OracleNow();
        Predicted(a)->MoveTo({pb, 0, 0}, b, -1);
        Predicted(b)->MoveTo({bTarget, 0, 0}, a, -1);
        // Read after both commands, with the clock unmoved, so t = 0 starts both motions. These
        // are the agents' own velocities: the integrator tests the event time, not the choice of
        // speed or direction.
        const CVector2 velA = Predicted(a)->Velocity(), velB = Predicted(b)->Velocity();
        const float d2 = (ra + rb) * (ra + rb);
        uint32_t expect = 0;
        // Each step works from the start positions, so rounding does not build up. Crossing the
        // widest gap, 1400, at the slowest va of 50 takes 28 s, well inside the 100 s searched.
        for (uint32_t t = 0; t < 100000; ++t) {
            const float dx = (pb.x + velB.x * float(t) / 1000) - (pa.x + velA.x * float(t) / 1000);
            const float dy = (pb.y + velB.y * float(t) / 1000) - (pa.y + velA.y * float(t) / 1000);
            if (dx * dx + dy * dy <= d2) {
                expect = t;
                break;
            }
        }
        AgentWorldAdvance(WORLD_PREDICTED, expect + 5);
        const std::vector<AgentSeen> arrived = Seen(NOTIFY_ARRIVED);
        ASSERT_FALSE(arrived.empty()) << "round " << round;
        EXPECT_NE(arrived[0].other, 0u) << "round " << round << ": touched, not at the point";
        EXPECT_NEAR(double(arrived[0].time - start), double(expect), 1.0) << "round " << round;
        Destroy(a);
        Destroy(b);
        AgentWorldAdvance(WORLD_PREDICTED, 0);
    }
}

// An agent heading for a point inside an obstacle stops when it touches
// the obstacle: when the integrated motion first comes within the sum of
// the radii.
TEST_F(AgentOracle, ObstacleTimesMatchAnIntegrator) {
    // The fixture's own field is dropped for one with these circles. The test framework calls
    // TearDown again after the body, which then takes down the new field.
    TearDown();
    std::vector<CCircle> circles;
    // Centres fall at -2500, -500 and 1500 on each axis, with radii of 30, 70 or 110. Agents start
    // at most 760 from their circle's centre and centres are at least 2000 apart, so no
    // neighbouring circle gets in the way.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            circles.push_back({-3000.0f + 2000 * float(i) + 500, -3000.0f + 2000 * float(j) + 500,
                               30.0f + 40.0f * float((i + j) % 3)});
    SetUpField({2, 512, circles});
    std::mt19937 random(3116);
    std::uniform_real_distribution<float> unit(0, 1);
    AgentId id = 1;
    for (const CCircle& circle : circles) {
        for (uint32_t round = 0; round < 12; ++round, ++id) {
            m_seen.clear();
            const float angle = 6.2831853f * unit(random);
            const float distance = circle.r + 150 + 500 * unit(random);
            const float radius = 5 + 40 * unit(random);
            const float speed = 40 + 400 * unit(random);
            const CVector2 p = {circle.x + distance * std::cos(angle), circle.y + distance * std::sin(angle)};
            Create(Params(id, p.x, p.y, speed, radius));
            // At most 0.15 r from the centre on each axis, 16.5 for the largest circle, so the
            // point cannot be reached and the motion has to end at the rim.
            const CVector2 inside = {circle.x + circle.r * 0.3f * (unit(random) - 0.5f),
                                     circle.y + circle.r * 0.3f * (unit(random) - 0.5f)};
            const uint32_t start = OracleNow();
            Predicted(id)->MoveTo({inside, 0, 0}, 0, -1);
            const CVector2 v = Predicted(id)->Velocity();
            const float reach = (circle.r + radius) * (circle.r + radius);
            uint32_t expect = 0;
            for (uint32_t t = 0; t < 100000; ++t) {
                const float dx = p.x + v.x * float(t) / 1000 - circle.x, dy = p.y + v.y * float(t) / 1000 - circle.y;
                if (dx * dx + dy * dy <= reach) {
                    expect = t;
                    break;
                }
            }
            AgentWorldAdvance(WORLD_PREDICTED, expect + 5);
            const std::vector<AgentSeen> halted = Seen(NOTIFY_HALTED);
            // With target agent 0 and a point it cannot reach, the move ends as halted, not as
            // arrived like the touches in the contact test.
            ASSERT_EQ(halted.size(), 1u) << "agent " << id;
            EXPECT_NEAR(double(halted[0].time - start), double(expect), 1.0) << "agent " << id;
            Destroy(id);
            AgentWorldAdvance(WORLD_PREDICTED, 0);
        }
    }
}

// Crowds with obstacles, commands at random and random steps of time, on
// both worlds: nothing asserts, no position is NaN or leaves the world.
TEST_F(AgentOracle, RandomScenariosKeepTheirInvariants) {
    TearDown();
    SetUpField({2, 512, {{0, 0, 200}, {1500, -800, 120}, {-1200, 900, 300}}});
    const CRect dims = AgentGetContext()->worldDims;
    for (uint32_t seed = 0; seed < 6; ++seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> coord(-2900, 2900), unit(0, 1);
        const uint32_t count = 60;
        std::set<AgentId> alive;
        AgentId nextId = 1;
        // Positions are not filtered, so an agent may start on an obstacle or on another agent.
        // Ids only go up within a seed, so a replacement never gets a destroyed agent's id.
        auto spawn = [&] {
            AgentCreateParams p = Params(nextId, coord(random), coord(random), 50 + 500 * unit(random),
                                         5 + 60 * unit(random), unit(random) < 0.8f ? AGENT_FLAG_SOLID : 0,
                                         1 + uint32_t(unit(random) * 3));
            p.flags |= unit(random) < 0.1f ? AGENT_FLAG_INVISIBLE : 0;
            p.flags |= unit(random) < 0.2f ? AGENT_FLAG_PERSISTENT_ROTATION : 0;
            p.flags |= unit(random) < 0.2f ? AGENT_FLAG_KEEP_BLOCKED_TARGET : 0;
            p.teamToken = uint32_t(unit(random) * 3);
            p.teamRadius = p.boundingRadius * unit(random);
            Create(p);
            alive.insert(nextId++);
        };
        for (uint32_t i = 0; i < count; ++i)
            spawn();
        for (uint32_t step = 0; step < 600; ++step) {
            // A float draw times the size can round up to the size itself, so the index is held to
            // the last element below.
            const uint32_t pick = uint32_t(unit(random) * float(alive.size()));
            const AgentId id = *std::next(alive.begin(), std::min<size_t>(pick, alive.size() - 1));
            const float what = unit(random);
            const uint32_t world = unit(random) < 0.5f ? WORLD_SYNC : WORLD_PREDICTED;
            CAgent* copy = AgentFindCopy(world, id);
            if (what < 0.45f) {
                const AgentId target = unit(random) < 0.2f ? *alive.begin() : 0;
                copy->MoveTo({{coord(random), coord(random)}, 0, 0}, target == id ? 0 : target, -1);
            } else if (what < 0.55f) {
                copy->Rotate(unit(random) < 0.1f ? INFINITY : (unit(random) - 0.5f) * 6.28f, 0.1f + 10 * unit(random));
            } else if (what < 0.6f) {
                copy->Halt();
            } else if (what < 0.65f) {
                copy->StopRotation();
            } else if (what < 0.7f) {
                copy->SetMaxSpeed(20 + 600 * unit(random));
            } else if (what < 0.74f) {
                copy->Place({{coord(random), coord(random)}, 0, 0});
            } else if (what < 0.76f && !copy->IsMoving()) {
                // A moving agent fails this condition and falls to the next branch, which sets its
                // team token instead.
                copy->SetFlags(copy->Flags() ^ AGENT_FLAG_INVISIBLE);
            } else if (what < 0.78f) {
                copy->SetTeamToken(uint32_t(unit(random) * 3));
            } else if (what < 0.8f) {
                // id is a value, not an iterator, so it outlives the erase; copy must not be used
                // after this call. Spawning at once keeps the crowd at 60.
                Destroy(id);
                alive.erase(id);
                spawn();
            } else if (what < 0.82f && world == WORLD_PREDICTED) {
                copy->CopyFromServer(Server(id), unit(random) < 0.5f);
            }
            // The predicted clock is advanced every step and the server's every third, so the two
            // worlds run at different times. A step may also be 0 ms.
            AgentWorldAdvance(WORLD_PREDICTED, uint32_t(unit(random) * 120));
            if (step % 3 == 0)
                AgentWorldAdvance(WORLD_SYNC, uint32_t(unit(random) * 120));
            for (AgentId check : alive) {
                for (uint32_t w = 0; w < AGENT_WORLDS; ++w) {
                    CAgent* agent = AgentFindCopy(w, check);
                    ASSERT_TRUE(agent);
                    // Each copy is asked at its own world's clock. PositionAt clamps a position in
                    // motion but returns the segment point as it stands once the segment has
                    // ended, so the bounds check also covers stored end points.
                    const AgentPoint p = agent->PositionAt(AgentGetContext()->world[w].timerQueue.Time());
                    ASSERT_FALSE(std::isnan(p.position.x) || std::isnan(p.position.y)) << "seed " << seed;
                    ASSERT_TRUE(p.position.x >= dims.x0 && p.position.x <= dims.x1) << "seed " << seed;
                    ASSERT_TRUE(p.position.y >= dims.y0 && p.position.y <= dims.y1) << "seed " << seed;
                    ASSERT_FALSE(std::isnan(agent->FacingAngleAt(AgentGetContext()->world[w].timerQueue.Time())));
                }
            }
        }
        AgentClearAll(1);
        m_seen.clear();
    }
}

// Thousands of agents created at one world time: each arms a timer for
// that time, and the queue runs them all.
TEST_F(AgentOracle, TenThousandAgentsAtOneTime) {
    TearDown();
    SetUpField({22, 4096, {}});
    std::mt19937 random(10000);
    std::uniform_real_distribution<float> coord(-33000, 33000);
    for (AgentId id = 1; id <= 10000; ++id)
        Create(Params(id, coord(random), coord(random), 100, 20));
    // No time passes, so the timers armed at creation fire at one clock value. The queue counts
    // repeats per timer, which is why 10000 different timers do not trip its limit on repeats at
    // one time.
    AgentWorldAdvance(WORLD_PREDICTED, 0);
    AgentWorldAdvance(WORLD_SYNC, 0);
    // One for each agent, not two, since only the server copy queues NOTIFY_CREATE.
    EXPECT_EQ(Seen(NOTIFY_CREATE).size(), 10000u);
    for (AgentId id = 1; id <= 10000; id += 97)
        AgentMoveTo(id, {{0, 0}, 0, 0}, 1, 1, 0);
    AgentWorldAdvance(WORLD_PREDICTED, 1000);
    EXPECT_TRUE(Seen(NOTIFY_HALTED).size() + Seen(NOTIFY_ARRIVED).size() < 10000u);
}

}  // namespace
