// The generated world's sight layer, built by the client while it converts
// the downloaded map from the props' model files, against brute force over
// every solid of every placement; the door's solid switched by its state.
#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "engine/map/map.h"
#include "engine/map/maparchive_fixture.h"
#include "engine/map/mapdata.h"
#include "engine/map/props/props.h"
#include "engine/map/props/prworld_testing.h"
#include "engine/map/record/maprecord.h"
#include "engine/map/sight/sight.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/map/terrain/trntexture_testing.h"
#include "engine/map/testing/mapwrite_testing.h"
#include "engine/model/collision/mdlcoll.h"
#include "engine/model/compact/mdldecomp.h"
#include "engine/model/model.h"

#include "testing/zv_test.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t SIGHT_WORLD_ID = 0x7A00;
constexpr uint32_t SIGHT_WORLD_SEED = 3;

void SwWriteStream(uint32_t fileId, uint32_t stream, const MapBytes& bytes) {
    HFile file = ArchiveFileOpen(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleClose(file);
}

struct SwSolid {
    uint32_t flags;
    std::vector<CPlane> planes;
};

struct SwPlacement {
    double rows[3][4];   // model to world
    std::vector<SwSolid> solids;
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
        for (const SwSolid& s : p.solids) {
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
        std::vector<PropsWorldFile> files;
        const MapBytes image = MapWriteWorldWithProps(SIGHT_WORLD_ID, SIGHT_WORLD_SEED, 4, &files);
        for (const PropsWorldFile& file : files)
            SwWriteStream(file.fileId, 0, file.bytes);
        for (uint32_t k = 0; k < TRN_TEST_GROUNDS; ++k)
            SwWriteStream(SIGHT_WORLD_ID + 1 + k, 0, TrnTestTileTexture(TrnTestGround(k), SIGHT_WORLD_SEED));
        const std::u16string name = MapArchiveName(SIGHT_WORLD_ID);
        TArray<uint8_t> bloated;
        MsProgress progress;
        ASSERT_TRUE(MapConvert(name.c_str(), uint32_t(image.size()), image.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOATED,
                               &progress, &bloated, nullptr, nullptr));
        SwWriteStream(SIGHT_WORLD_ID, 0, image);
        SwWriteStream(SIGHT_WORLD_ID, 1, MapBytes(bloated.Ptr(), bloated.Term()));
        ASSERT_EQ(MapLoad(name.c_str(), 0, nullptr, nullptr), 1u);
        // Brute force reads every placement's solids from its model file.
        TArray<PropsPlacement> placements(64);
        PropsGetPlacements(static_cast<Props*>(MapGetCurrent()->props), &placements);
        for (const PropsPlacement& p : placements) {
            SwPlacement w{};
            const GrVector3 position = {p.position.x, p.position.y, p.position.z};
            const GrVector3 forward = {p.vectorA.x, p.vectorA.y, p.vectorA.z}, up = {p.vectorB.x, p.vectorB.y, p.vectorB.z};
            float rows[3][4];
            ModelCalcPlacementAxes(&position, &forward, &up, p.scale, rows[0], rows[1], rows[2]);
            for (uint32_t r = 0; r < 3; ++r)
                for (uint32_t c = 0; c < 4; ++c)
                    w.rows[r][c] = rows[r][c];
            HFile file = ArchiveFileOpen(nullptr, ExtractArchiveFileId(p.modelFileName), MDL_STREAM_FULL,
                                         FILE_OPEN_READ, nullptr);
            ASSERT_TRUE(file);
            TArray<uint32_t> kinds, counts;
            TArray<CPlane> planes;
            ModelReadPlanes(file, &kinds, &counts, &planes);
            HandleClose(file);
            uint32_t first = 0;
            for (uint32_t s = 0; s < kinds.Count(); ++s) {
                w.solids.push_back({kinds[s], std::vector<CPlane>(planes.Ptr() + first, planes.Ptr() + first + counts[s])});
                first += counts[s];
            }
            w.id = p.propId < 0 ? SIGHT_NO_ID : uint32_t(p.propId);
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
