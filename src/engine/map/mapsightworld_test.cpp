// The generated world's sight layer, built by the client while it converts
// the downloaded map from the props' model files, against brute force over
// every solid of every placement; the door's solid switched by its state.
#include "engine/map/map.h"
#include "engine/map/maparchive_fixture.h"
#include "engine/map/props/props.h"
#include "engine/map/props/prworld_testing.h"
#include "engine/map/record/maprecord.h"
#include "engine/map/sight/sight.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/map/testing/mapsolids_testing.h"

#include "testing/zv_test.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t SIGHT_WORLD_ID = 0x7A00;
constexpr uint32_t SIGHT_WORLD_SEED = 3;

struct SwPlacement {
    double rows[3][4];   // model to world
    std::vector<MapTestSolid> solids;
    uint32_t id;
    uint32_t state = 0;
};

struct SwD3 {
    double x, y, z;
};

SwD3 SwToModel(const double m[3][4], SwD3 p) {
    const double a = m[0][0], b = m[0][1], c = m[0][2], d = m[1][0], e = m[1][1], f = m[1][2], g = m[2][0],
                 h = m[2][1], i = m[2][2];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    const SwD3 r = {p.x - m[0][3], p.y - m[1][3], p.z - m[2][3]};
    return {(r.x * (e * i - f * h) - b * (r.y * i - f * r.z) + c * (r.y * h - e * r.z)) / det,
            (a * (r.y * i - f * r.z) - r.x * (d * i - f * g) + c * (d * r.z - r.y * g)) / det,
            (a * (e * r.z - r.y * h) - b * (d * r.z - r.y * g) + r.x * (d * h - e * g)) / det};
}

// The textbook clip of a segment against a convex set grown by grow.
double SwClip(const std::vector<CPlane>& planes, SwD3 a, SwD3 b, double grow, bool thick) {
    double enter = 0, leave = 1;
    bool inside = true;
    for (const CPlane& p : planes) {
        const double sa = p.nx * a.x + p.ny * a.y + p.nz * a.z + p.d - grow;
        const double sb = p.nx * b.x + p.ny * b.y + p.nz * b.z + p.d - grow;
        if (sa > 0)
            inside = false;
        if (sa > 0 && sb > 0)
            return -1;
        if (sa > 0 && sb <= 0)
            enter = std::max(enter, sa / (sa - sb));
        else if (sa <= 0 && sb > 0)
            leave = std::min(leave, sa / (sa - sb));
    }
    if (inside)
        return thick ? 0 : -1;
    return enter <= leave ? enter : -1;
}

double SwBrute(const std::vector<SwPlacement>& world, const CVector3& from, const CVector3& to, uint32_t mask,
               double radius, double grow) {
    if (!(mask & 0xC))
        mask |= 8;
    double best = 2;
    for (const SwPlacement& p : world) {
        const SwD3 a = SwToModel(p.rows, {from.x, from.y, from.z}), b = SwToModel(p.rows, {to.x, to.y, to.z});
        for (const MapTestSolid& s : p.solids) {
            if (!(s.flags & mask & 0xC) || ((s.flags & 1) && p.state != 1) || ((s.flags & 2) && p.state != 2))
                continue;
            const double t = SwClip(s.planes, a, b, radius + grow, radius > 0);
            if (t >= 0 && t < best)
                best = t;
        }
    }
    return best;
}

class MapSightWorld : public ::testing::Test {
protected:
    void SetUp() override {
        MapTestEnsureArchive();
        MapResetProcessState();
        MapStartup();
        std::string why;
        ASSERT_TRUE(MapTestLoadWorldWithProps(SIGHT_WORLD_ID, SIGHT_WORLD_SEED, 4, &why)) << why;
        // Brute force reads every placement's solids from its model file.
        std::vector<MapTestPlacedSolids> placed;
        ASSERT_TRUE(MapTestReadPlacedSolids(&placed, &why)) << why;
        for (const MapTestPlacedSolids& p : placed) {
            SwPlacement w{};
            for (uint32_t r = 0; r < 3; ++r)
                for (uint32_t c = 0; c < 4; ++c)
                    w.rows[r][c] = p.rows[r][c];
            w.solids = p.solids;
            w.id = p.id;
            m_solids += uint32_t(w.solids.size());
            m_world.push_back(w);
        }
    }
    void TearDown() override {
        MapUnload();
        MapResetProcessState();
    }
    void SetState(uint32_t id, uint32_t state) {
        MapSetSightState(id, state);
        for (SwPlacement& p : m_world)
            if (p.id == id)
                p.state = state;
    }
    std::vector<SwPlacement> m_world;
    uint32_t m_solids = 0;
};

TEST_F(MapSightWorld, EveryPlacedModelWithSolidsIsInTheSightLayer) {
    MapRecord* map = MapGetCurrent();
    ASSERT_TRUE(map->sight);
    EXPECT_GT(m_world.size(), 10u);
    EXPECT_GE(m_solids, m_world.size());   // every model of the world has solids
    EXPECT_EQ(SightGetPlacementCount(map->sight), m_world.size());
}

// Segments among the props, as a table of masks, radii, door states and the
// terrain, each against brute force over every solid (and the terrain's own
// segment test where asked).
TEST_F(MapSightWorld, LineOfSightMatchesBruteForce) {
    MapRecord* map = MapGetCurrent();
    CRect rect;
    MapGetRect(&rect);
    const float cx = (rect.x0 + rect.x1) / 2, cy = (rect.y0 + rect.y1) / 2;
    struct Case {
        const char* name;
        uint32_t flags;
        float radius;
        uint32_t doorState;
    };
    const Case cases[] = {
        {"camera class, thin", 4, 0, 0},          {"sound classes, thin", 12, 0, 1},
        {"class 8, door open", 8, 0, 2},          {"camera with a radius", 4, 25, 1},
        {"both with a radius", 12, 60, 0},        {"sound with the terrain", 0x1C, 0, 1},
    };
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> spread(-5500, 5500), unit(0, 1);
    for (const Case& c : cases) {
        SetState(PROPS_WORLD_DOOR_ID, c.doorState);
        uint32_t compared = 0, blocked = 0;
        for (uint32_t i = 0; i < 400; ++i) {
            const float fx = cx + spread(rng), fy = cy + spread(rng);
            const float tx = fx + spread(rng) * 0.4f, ty = fy + spread(rng) * 0.4f;
            const CVector3 from = {fx, fy, MapGetTerrainAltitude(fx, fy, 0) - 20 - unit(rng) * 300};
            const CVector3 to = {tx, ty, MapGetTerrainAltitude(tx, ty, 0) - 20 - unit(rng) * 300};
            double expected = SwBrute(m_world, from, to, c.flags, c.radius, 0);
            const double near = SwBrute(m_world, from, to, c.flags, c.radius, -0.05);
            const double far = SwBrute(m_world, from, to, c.flags, c.radius, 0.05);
            if ((near <= 1) != (far <= 1) || std::fabs(near - far) > 1e-3)
                continue;   // grazes a solid
            if (c.flags & MAP_SIGHT_TERRAIN) {
                float hit = 0;
                if (TrnIntersectSegment(map->terrain, from, to, &hit) && hit < expected)
                    expected = hit;
            }
            float fraction = 5;
            const bool got = MapLineOfSight(from, to, c.flags, &fraction, c.radius);
            ++compared;
            blocked += got;
            EXPECT_EQ(got, expected <= 1) << c.name << " segment " << i;
            EXPECT_NEAR(got ? fraction : 2.0f, expected <= 1 ? expected : 2.0, 2e-3) << c.name << " segment " << i;
        }
        EXPECT_GT(compared, 350u) << c.name;
        EXPECT_GT(blocked, 5u) << c.name;
    }
}

// A segment into the door's front: shut (state 1) the door stops it, open
// (state 2) the wall behind it does, later; a fresh map has it open.
TEST_F(MapSightWorld, TheDoorBlocksOnlyWhileShut) {
    const SwPlacement* door = nullptr;
    for (const SwPlacement& p : m_world)
        if (p.id == PROPS_WORLD_DOOR_ID)
            door = &p;
    ASSERT_TRUE(door);
    auto world = [&](double x, double y, double z) {
        const auto& m = door->rows;
        return CVector3{float(m[0][0] * x + m[0][1] * y + m[0][2] * z + m[0][3]),
                        float(m[1][0] * x + m[1][1] * y + m[1][2] * z + m[1][3]),
                        float(m[2][0] * x + m[2][1] * y + m[2][2] * z + m[2][3])};
    };
    float fractions[3];
    for (uint32_t state = 0; state < 3; ++state) {
        if (state)
            SetState(PROPS_WORLD_DOOR_ID, state);
        // From well in front of the door to its back, both sides in turn.
        float best = 2;
        for (double side : {-1.0, 1.0}) {
            float fraction = 2;
            if (MapLineOfSight(world(0, side * 150, -100), world(0, side * -9, -100), 4, &fraction, 0))
                best = std::min(best, fraction);
        }
        fractions[state] = best;
    }
    EXPECT_NEAR(fractions[1], 140.0f / 159.0f, 1e-3);   // at the door's face, 10 units from its middle
    EXPECT_GT(fractions[2], fractions[1] + 1e-3f);
    EXPECT_EQ(fractions[0], fractions[2]);
}

}  // namespace
