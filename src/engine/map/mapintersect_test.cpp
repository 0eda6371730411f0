// Segments against the placed props: every answer of MapIntersectProps
// against a brute-force test of the segment against each drawn prop's
// triangles, read back from its model file and placed here, behind the
// prop's upright bounding cylinder. On the generated world and on a small
// hand-made map of the same models turned, tilted, scaled and crowded.
#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "engine/gr/device/grdevice.h"
#include "engine/gr/gr.h"
#include "engine/gr/record/grrecord.h"
#include "engine/map/map.h"
#include "engine/map/maparchive_fixture.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapprops.h"
#include "engine/map/path/path.h"
#include "engine/map/props/props.h"
#include "engine/map/props/prwrite_testing.h"
#include "engine/map/record/maprecord.h"
#include "engine/map/terrain/trntexture_testing.h"
#include "engine/map/testing/mapwrite_testing.h"
#include "engine/model/compact/mdldecomp.h"
#include "engine/model/file/mdlfile.h"
#include "engine/model/model.h"

#include "testing/zv_test.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t INTERSECT_WORLD_ID = 0x7C00;
constexpr uint32_t INTERSECT_SMALL_ID = 0x7CF0;
constexpr uint32_t INTERSECT_SEED = 1;
// The world's model files, in the order its props writer makes them.
constexpr uint32_t INTERSECT_MODELS = INTERSECT_WORLD_ID + 1 + TRN_TEST_GROUNDS;
enum IntersectModel : uint16_t { ROCK, TREE, HOUSE, BRIDGE, DOOR, BANNER, MODEL_COUNT };

struct Vec {
    double x, y, z;
};
Vec operator-(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Cross(const Vec& a, const Vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(const Vec& a) { return std::sqrt(Dot(a, a)); }

// A drawn prop as the brute force sees it: its triangles in the world and
// its bounding cylinder (up is -z: top < bottom).
struct BruteProp {
    uint32_t index;
    double x, y, radius, top, bottom;
    std::vector<Vec> corners;   // three a triangle
    std::vector<Vec> floor;     // walkable layer 1's triangles, likewise
};

// Every placement's model file (its full form, stream 2, which the model
// engine wrote when it bloated the download), its geosets' first level
// placed by the placement's matrix.
void BruteReadProps(const Props* props, std::vector<BruteProp>* out) {
    TArray<PropsPlacement> placements(64);
    PropsGetPlacements(props, &placements);
    for (const PropsPlacement& p : placements) {
        SCOPED_TRACE(testing::Message() << "prop " << p.propIndex);
        const GrVector3 position = {p.position.x, p.position.y, p.position.z};
        const GrVector3 forward = {p.vectorA.x, p.vectorA.y, p.vectorA.z};
        const GrVector3 up = {p.vectorB.x, p.vectorB.y, p.vectorB.z};
        float rows[3][4];
        ModelCalcPlacementAxes(&position, &forward, &up, p.scale, rows[0], rows[1], rows[2]);
        const MapBytes bytes = MapTestReadStream(ExtractArchiveFileId(p.modelFileName), MDL_STREAM_FULL);
        ASSERT_FALSE(bytes.empty()) << "the model's full form is in the archive";
        CModelFile file;
        uint32_t failed = 0;
        ASSERT_EQ(MdlFileRead(&file, bytes.data(), uint32_t(bytes.size()), p.modelFileName, &failed), 0u)
            << "chunk " << failed;
        BruteProp prop;
        prop.index = p.propIndex;
        prop.x = p.position.x;
        prop.y = p.position.y;
        const float* cylinder = file.skel.boundingCylinders[0];
        prop.radius = double(p.scale) * cylinder[0];
        prop.top = double(p.position.z) - double(p.scale) * cylinder[1];
        prop.bottom = double(p.position.z) - double(p.scale) * cylinder[2];
        for (const CModelGeoset& set : file.geom.geosets) {
            ASSERT_GE(set.vertexSize, 12u);
            for (uint32_t i = 0; i < set.indexCount[0]; ++i) {
                const uint16_t v = set.indices[set.indexStart[0] + i];
                ASSERT_LT(v, set.vertexCount);
                float m[3];
                std::memcpy(m, set.vertices.data() + size_t(v) * set.vertexSize, sizeof m);
                double w[3];
                for (int r = 0; r < 3; ++r)
                    w[r] = double(rows[r][0]) * m[0] + double(rows[r][1]) * m[1] + double(rows[r][2]) * m[2] +
                           double(rows[r][3]);
                prop.corners.push_back({w[0], w[1], w[2]});
            }
        }
        if (!file.geom.collisionMeshes.empty()) {
            const CModelCollisionMesh& mesh = file.geom.collisionMeshes[0];
            for (const uint16_t v : mesh.indices) {
                ASSERT_LT(size_t(v) * 3 + 2, mesh.positions.size());
                const float* m = &mesh.positions[size_t(v) * 3];
                double w[3];
                for (int r = 0; r < 3; ++r)
                    w[r] = double(rows[r][0]) * m[0] + double(rows[r][1]) * m[1] + double(rows[r][2]) * m[2] +
                           double(rows[r][3]);
                prop.floor.push_back({w[0], w[1], w[2]});
            }
        }
        out->push_back(std::move(prop));
    }
}

// Whether the segment o + d t, 0 <= t <= length, passes through the
// inside of the prop's cylinder (its circle's disc between its top and
// bottom), solved here in double.
bool BruteMeetsCylinder(const BruteProp& prop, const Vec& o, const Vec& d, double length) {
    const double px = o.x - prop.x, py = o.y - prop.y;
    const double a = d.x * d.x + d.y * d.y, b = 2 * (px * d.x + py * d.y);
    const double c = px * px + py * py - prop.radius * prop.radius;
    double t0 = 0, t1 = length;
    if (a == 0) {
        if (c > 0)
            return false;
    } else {
        const double disc = b * b - 4 * a * c;
        if (disc < 0)
            return false;
        t0 = std::max(t0, (-b - std::sqrt(disc)) / (2 * a));
        t1 = std::min(t1, (-b + std::sqrt(disc)) / (2 * a));
        if (t0 > t1)
            return false;
    }
    const double z0 = o.z + d.z * t0, z1 = o.z + d.z * t1;
    return std::max(z0, z1) > prop.top && std::min(z0, z1) < prop.bottom;
}

// A thin ray meets the faces turned towards it (wound clockwise as the ray
// sees them; a walkable layer's from both sides): the distance to the plane, and how far inside the triangle
// the ray passes (its distance from the nearest edge; below 0 outside).
bool BruteMeetsTriangle(const Vec& o, const Vec& d, const Vec& a, const Vec& b, const Vec& c, double* t,
                        double* inside, bool bothSides = false) {
    const Vec n = Cross(b - a, c - a);
    const double facing = Dot(n, d);
    if (!(facing < 0) && !(bothSides && facing > 0))
        return false;
    *t = Dot(n, a - o) / facing;
    const Vec p = {o.x + d.x * *t, o.y + d.y * *t, o.z + d.z * *t};
    const Vec* corners[3] = {&a, &b, &c};
    *inside = std::numeric_limits<double>::infinity();
    const double area = Length(n);
    for (int e = 0; e < 3; ++e) {
        const Vec& u = *corners[e];
        const Vec& v = *corners[(e + 1) % 3];
        const Vec edge = v - u;
        const double edgeLength = Length(edge);
        if (edgeLength == 0 || area == 0)
            return false;
        // Signed distance from the edge's line within the plane, positive
        // towards the triangle.
        *inside = std::min(*inside, Dot(Cross(edge, p - u), n) / (edgeLength * area));
    }
    return true;
}

// How near a hit may pass to a triangle's edge, or to the end of the
// segment, before float and double can disagree on it.
constexpr double BRUTE_EDGE = 0.02;

struct BruteAnswer {
    bool hit = false;
    uint32_t prop = 0;
    double distance = 0;
    bool unsure = false;   // a hit within BRUTE_EDGE of an edge could be the answer
};

// The query's rule over the drawn props in order: a prop whose cylinder
// the segment (up to the nearest hit so far) passes through may shorten
// it with the nearest of its triangles.
BruteAnswer BruteIntersect(const std::vector<BruteProp>& props, const CVector3& origin, const CVector3& direction,
                           double length) {
    const Vec o = {origin.x, origin.y, origin.z}, d = {direction.x, direction.y, direction.z};
    BruteAnswer answer;
    answer.distance = length;
    double unsureAt = std::numeric_limits<double>::infinity();
    for (const BruteProp& prop : props) {
        if (answer.distance < 0.1 || !BruteMeetsCylinder(prop, o, d, answer.distance))
            continue;
        for (size_t k = 0; k + 2 < prop.corners.size(); k += 3) {
            double t = 0, inside = 0;
            if (!BruteMeetsTriangle(o, d, prop.corners[k], prop.corners[k + 1], prop.corners[k + 2], &t, &inside))
                continue;
            if (inside < -BRUTE_EDGE || t < -BRUTE_EDGE || t > answer.distance + BRUTE_EDGE)
                continue;
            if (inside < BRUTE_EDGE || t < BRUTE_EDGE || t > answer.distance - BRUTE_EDGE) {
                unsureAt = std::min(unsureAt, t);
                continue;
            }
            answer.hit = true;
            answer.prop = prop.index;
            answer.distance = t;
        }
    }
    answer.unsure = unsureAt < answer.distance + BRUTE_EDGE;
    return answer;
}

class MapIntersect : public ::testing::Test {
protected:
    void SetUp() override {
        MapTestEnsureArchive();
        MapResetProcessState();
        MapStartup();
        GrRegisterAll();
        GrRecordReset();
        m_gr = GrDeviceCreate(0, 0, nullptr);
        ASSERT_TRUE(m_gr);
        GrDeviceSetCurrent(m_gr);
        GrDeviceSetMode(m_gr, 2);
        std::vector<PropsWorldFile> files;
        m_world = MapWriteWorldWithProps(INTERSECT_WORLD_ID, INTERSECT_SEED, 4, &files);
        for (const PropsWorldFile& file : files)
            MapTestWriteStream(file.fileId, 0, file.bytes);
        for (uint32_t k = 0; k < TRN_TEST_GROUNDS; ++k)
            MapTestWriteStream(INTERSECT_WORLD_ID + 1 + k, 0,
                                 TrnTestTileTexture(TrnTestGround(k), INTERSECT_SEED));
    }
    void TearDown() override {
        MapUnload();
        MapResetProcessState();
        GrDeviceFlush(m_gr);
        HandleClose(m_gr);
    }

    // Converts the Stripped image as a download is converted, and loads it.
    static void Load(uint32_t fileId, const MapBytes& image) {
        const std::u16string name = MapArchiveName(fileId);
        TArray<uint8_t> bloated;
        MsProgress progress;
        ASSERT_TRUE(MapConvert(name.c_str(), uint32_t(image.size()), image.data(), MAP_TYPE_CLIENT,
                               MAP_STAGE_BLOATED, &progress, &bloated, nullptr, nullptr));
        MapTestWriteStream(fileId, 0, image);
        MapTestWriteStream(fileId, 1, MapBytes(bloated.Ptr(), bloated.Term()));
        ASSERT_EQ(MapLoad(name.c_str(), 0, nullptr, nullptr), 1u);
        ASSERT_TRUE(MapGetCurrent()->props);
    }

    // A frame from eye towards target; the brute force's props are those it
    // drew.
    void Draw(const CVector3& eye, const CVector3& target, std::vector<BruteProp>* drawn) {
        // The visibility grid keeps what the view's frustum takes in.
        const GrVector3 grEye = {eye.x, eye.y, eye.z}, grTarget = {target.x, target.y, target.z};
        const GrVector3 grUp = {0, 0, -1};
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.1f, 60000.0f, 4.0f / 3.0f, GR_PERSPECTIVE_HORIZONTAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &grEye, &grTarget, &grUp);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        CVector3 viewDir;
        MapUpdate(1 / 30.0f, eye, target, {0, 0, -1}, &viewDir);
        TArray<HGrModel> models;
        uint32_t clear = 0, colour = 0;
        MapRenderPass({1 / 30.0f, &models, nullptr, &clear, &colour});
        GrDeviceRenderModels(m_gr, models.Count(), models.Ptr(), 0);
        GrDeviceEndFrame(m_gr);
        const Props* props = static_cast<const Props*>(MapGetCurrent()->props);
        // The props stand still: their files are read once a map.
        if (m_placed.empty())
            BruteReadProps(props, &m_placed);
        TArray<uint32_t> listed(64);
        PropsGetListed(props, 0, &listed);
        drawn->clear();
        for (const BruteProp& prop : m_placed)
            if (PropsIsBuilt(props, prop.index) &&
                std::find(listed.Ptr(), listed.Term(), prop.index) != listed.Term())
                drawn->push_back(prop);
    }

    struct Tally {
        uint32_t segments = 0, hits = 0, misses = 0, unsure = 0;
    };

    // Random segments, each against the brute force: half aimed at a point
    // inside a random drawn prop's cylinder from up to 3000 units off (some
    // too short to reach it), half from anywhere over the middle of the map
    // in any direction for the query's full reach.
    void CompareSegments(const std::vector<BruteProp>& props, uint32_t count, uint32_t seed, Tally* tally) {
        const CRect rect = *MapGetRect(&m_rect);
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (uint32_t k = 0; k < count; ++k) {
            CVector3 origin, direction;
            float length;
            if (k % 2 == 0) {
                const BruteProp& prop = props[random() % props.size()];
                const float a = 6.2831853f * unit(random), r = float(prop.radius) * std::sqrt(unit(random));
                const CVector3 target = {float(prop.x) + r * std::cos(a), float(prop.y) + r * std::sin(a),
                                         float(prop.top + (prop.bottom - prop.top) * unit(random))};
                const float turn = 6.2831853f * unit(random), rise = 1.2f * unit(random) - 0.6f;
                const float flat = std::sqrt(1 - rise * rise);
                direction = {flat * std::cos(turn), flat * std::sin(turn), rise};
                const float reach = 100 + 2900 * unit(random);
                origin = {target.x - direction.x * reach, target.y - direction.y * reach,
                          target.z - direction.z * reach};
                length = reach * (0.6f + 0.9f * unit(random));
            } else {
                origin = {rect.x0 + (rect.x1 - rect.x0) * (0.2f + 0.6f * unit(random)),
                          rect.y0 + (rect.y1 - rect.y0) * (0.2f + 0.6f * unit(random)), -100 - 900 * unit(random)};
                const float turn = 6.2831853f * unit(random), rise = 2 * unit(random) - 1;
                const float flat = std::sqrt(1 - rise * rise);
                direction = {flat * std::cos(turn), flat * std::sin(turn), rise};
                length = 25000;
            }
            ++tally->segments;
            const BruteAnswer want = BruteIntersect(props, origin, direction, length);
            if (want.unsure) {
                ++tally->unsure;
                continue;
            }
            float distance = length;
            uint32_t propIndex = 99;
            const bool hit = MapIntersectProps(origin, direction, &distance, &propIndex);
            SCOPED_TRACE(testing::Message() << "segment " << k << " from (" << origin.x << ", " << origin.y << ", "
                                            << origin.z << ") along (" << direction.x << ", " << direction.y << ", "
                                            << direction.z << ") for " << length);
            ASSERT_EQ(hit, want.hit) << "brute force: prop " << want.prop << " at " << want.distance;
            if (!hit) {
                EXPECT_EQ(propIndex, 0u);
                EXPECT_EQ(distance, length) << "a miss leaves the distance";
                ++tally->misses;
                continue;
            }
            ++tally->hits;
            EXPECT_EQ(propIndex, want.prop);
            EXPECT_NEAR(distance, want.distance, 0.05 + 1e-5 * want.distance);
        }
    }
    // Enough of each kind for the comparison to mean something.
    static void ExpectMixed(const Tally& tally) {
        EXPECT_GT(tally.hits, tally.segments / 8);
        EXPECT_GT(tally.misses, tally.segments / 4);
        EXPECT_LT(tally.unsure, tally.segments / 50 + 2) << "few segments graze an edge";
    }

    HGrDevice m_gr = nullptr;
    MapBytes m_world;
    std::vector<BruteProp> m_placed;   // of the loaded map
    CRect m_rect{};
};

// The world's haze hides the far props: each prop in turn is seen from
// near by, and the segments of that frame meet what it drew.
TEST_F(MapIntersect, PropsOfTheGeneratedWorldAgainstBruteForce) {
    Load(INTERSECT_WORLD_ID, m_world);
    const Props* props = static_cast<const Props*>(MapGetCurrent()->props);
    const uint32_t count = PropsGetCount(props);
    ASSERT_GT(count, 15u);
    Tally tally;
    for (uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(testing::Message() << "looking at prop " << i);
        CVector3 at;
        ASSERT_TRUE(PropsGetPosition(props, i, &at));
        // From the first of eight sides where a hill does not hide it.
        std::vector<BruteProp> drawn;
        bool seen = false;
        for (uint32_t side = 0; side < 8 && !seen; ++side) {
            const float a = 2.3999632f * float(i) + 0.7853982f * float(side);
            const float x = at.x + 1500 * std::cos(a), y = at.y + 1500 * std::sin(a);
            Draw({x, y, std::fmin(at.z, MapGetAltitude({x, y, 0, 0}, 0)) - 900}, at, &drawn);
            seen = std::any_of(drawn.begin(), drawn.end(), [&](const BruteProp& p) { return p.index == i; });
        }
        ASSERT_TRUE(seen) << at.x << " " << at.y << " " << at.z << " built " << PropsIsBuilt(props, i) << " opacity "
                          << PropsGetOpacity(props, i) << " drawn " << drawn.size();
        CompareSegments(drawn, 24, 5 + i, &tally);
    }
    ExpectMixed(tally);
}

// A small hand-made map of the world's models: turned, tilted, scaled
// down and up, and crowded, so that segments pass through several props'
// cylinders and the nearer triangles must win.
TEST_F(MapIntersect, PropsOfASmallHandMadeMapAgainstBruteForce) {
    struct Place {
        uint16_t model;
        float x, y;
        uint8_t a, b, c;
        float scale;
    };
    const Place places[] = {
        {HOUSE, -800, 600, 0, 0, 40, 1.0f},   {ROCK, 700, -400, 20, 0, 100, 1.6f},
        {TREE, 0, 0, 0, 12, 7, 0.8f},         {ROCK, 120, 150, 0, 0, 0, 1.0f},
        {BRIDGE, 600, 900, 0, 0, 64, 0.6f},   {BANNER, -500, -900, 0, 0, 0, 1.3f},
        {DOOR, -300, 200, 0, 0, 200, 1.0f},   {TREE, 260, -20, 240, 0, 33, 1.9f},
        {ROCK, -80, -160, 0, 9, 180, 0.5f},
    };
    PropsTestChunk chunk;
    for (const Place& place : places) {
        PropsTestPlacement p;
        p.nameIndex = place.model;
        p.x = place.x;
        p.y = place.y;
        p.angles[0] = place.a;
        p.angles[1] = place.b;
        p.angles[2] = place.c;
        p.scaleCode = PropsTestScaleCode(place.scale);
        chunk.placements.push_back(p);
    }
    std::vector<std::u16string> names;
    for (uint32_t m = 0; m < MODEL_COUNT; ++m)
        names.push_back(MapArchiveName(INTERSECT_MODELS + m));
    const std::u16string name = MapArchiveName(INTERSECT_SMALL_ID);
    const uint32_t guid[4] = {21, 22, 23, 24};
    CMapBuilder builder;
    builder.SetData(MAP_CHUNK_HEADER, MAP_STAGE_STRIP, MapWriteHeader());
    builder.SetData(MAP_CHUNK_PARAMS, MAP_STAGE_STRIP,
                    MapWriteParams(MapWriteParamsOfChunks(2, 2, guid), name.c_str()));
    builder.SetData(MAP_CHUNK_PROPS, MAP_STAGE_STRIP, PropsWriteStripped(chunk));
    builder.SetDependencies(MAP_CHUNK_PROPS, MAP_STAGE_STRIP, names);
    Load(INTERSECT_SMALL_ID, builder.Image());
    std::vector<BruteProp> props;
    Draw({0, -2500, -5000}, {0, 0, 0}, &props);
    ASSERT_EQ(props.size(), std::size(places)) << "the camera sees every prop";
    Tally tally;
    CompareSegments(props, 600, 9, &tally);
    ExpectMixed(tally);
}

// The generated ground's height at a point: the altitude query gives the
// top of a disc of one unit round it, which on a slope lies the slope's
// rise over one unit above the point itself.
double GroundAt(double x, double y) {
    const float fx = float(x), fy = float(y);
    const double ax = (MapGetTerrainAltitude(fx + 1, fy, 0) - MapGetTerrainAltitude(fx - 1, fy, 0)) / 2.0;
    const double ay = (MapGetTerrainAltitude(fx, fy + 1, 0) - MapGetTerrainAltitude(fx, fy - 1, 0)) / 2.0;
    return MapGetTerrainAltitude(fx, fy, 0) + std::sqrt(ax * ax + ay * ay);
}

// Where a segment that starts above the ground first reaches it: a march
// in steps of four units, then halving the last step; infinity for never.
double GroundMarch(const Vec& o, const Vec& d, double length) {
    auto under = [&](double t) { return o.z + d.z * t >= GroundAt(o.x + d.x * t, o.y + d.y * t); };
    double before = 0;
    for (double t = 4; t < length; t += 4) {
        if (under(t)) {
            double after = t;
            while (after - before > 0.01) {
                const double middle = (before + after) / 2;
                (under(middle) ? after : before) = middle;
            }
            return after;
        }
        before = t;
    }
    return std::numeric_limits<double>::infinity();
}

// The segments the game's clicks cast, down onto the house's floor and the
// bridge's deck and onto the ground beside them: the nearest of every
// drawn prop's walkable layer (read back from its model file) and of the
// ground, marched; a layer's hit names its path map, the ground's 0.
TEST_F(MapIntersect, SegmentsOntoTheWorldsFloorsAndGroundAgainstBruteForce) {
    Load(INTERSECT_WORLD_ID, m_world);
    MapRecord* map = MapGetCurrent();
    ASSERT_TRUE(map->path);
    const Props* props = static_cast<const Props*>(map->props);
    const uint32_t bridge = PropsGetCount(props) - 1;
    std::mt19937 random(17);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    uint32_t onFloors = 0, onGround = 0, unsure = 0;
    for (const uint32_t owner : {0u, bridge}) {
        SCOPED_TRACE(testing::Message() << "at prop " << owner);
        CVector3 at;
        ASSERT_TRUE(PropsGetPosition(props, owner, &at));
        std::vector<BruteProp> drawn;
        Draw({at.x + 1200, at.y - 1200, at.z - 1500}, at, &drawn);
        const auto found =
            std::find_if(drawn.begin(), drawn.end(), [&](const BruteProp& p) { return p.index == owner; });
        ASSERT_NE(found, drawn.end()) << "the camera sees it";
        ASSERT_FALSE(found->floor.empty()) << "it has a walkable layer";
        const std::vector<Vec>& floor = found->floor;
        for (uint32_t k = 0; k < 120; ++k) {
            // A point of the floor, or 300 to 700 units beside its middle.
            Vec target;
            if (k % 3 != 2) {
                const size_t t = 3 * (random() % (floor.size() / 3));
                double u = unit(random), v = unit(random);
                if (u + v > 1)
                    u = 1 - u, v = 1 - v;
                const Vec &a = floor[t], &b = floor[t + 1], &c = floor[t + 2];
                target = {a.x + u * (b.x - a.x) + v * (c.x - a.x), a.y + u * (b.y - a.y) + v * (c.y - a.y),
                          a.z + u * (b.z - a.z) + v * (c.z - a.z)};
            } else {
                const double turn = 6.2831853 * unit(random), reach = 300 + 400 * unit(random);
                const double x = at.x + reach * std::cos(turn), y = at.y + reach * std::sin(turn);
                target = {x, y, GroundAt(x, y)};
            }
            // From 300 to 2000 units off, down at 20 to 70 degrees, from
            // above the ground.
            CVector3 direction, origin;
            do {
                const double turn = 6.2831853 * unit(random), down = 0.35 + 0.6 * unit(random);
                const double flat = std::sqrt(1 - down * down);
                direction = {float(flat * std::cos(turn)), float(flat * std::sin(turn)), float(down)};
                const double reach = 300 + 1700 * unit(random);
                origin = {float(target.x - direction.x * reach), float(target.y - direction.y * reach),
                          float(target.z - direction.z * reach)};
            } while (origin.z > GroundAt(origin.x, origin.y) - 20);
            const Vec o = {origin.x, origin.y, origin.z}, d = {direction.x, direction.y, direction.z};
            SCOPED_TRACE(testing::Message() << "segment " << k << " from (" << o.x << ", " << o.y << ", " << o.z
                                            << ") along (" << d.x << ", " << d.y << ", " << d.z << ")");

            double layerAt = std::numeric_limits<double>::infinity(), grazeAt = layerAt;
            uint32_t layerOwner = 0;
            for (const BruteProp& prop : drawn)
                for (size_t t = 0; t + 2 < prop.floor.size(); t += 3) {
                    double hit = 0, inside = 0;
                    if (!BruteMeetsTriangle(o, d, prop.floor[t], prop.floor[t + 1], prop.floor[t + 2], &hit, &inside,
                                            true) ||
                        hit < 0 || inside < -BRUTE_EDGE)
                        continue;
                    if (inside < BRUTE_EDGE) {
                        grazeAt = std::min(grazeAt, hit);
                    } else if (hit < layerAt) {
                        layerAt = hit;
                        layerOwner = prop.index;
                    }
                }
            const double groundAt = GroundMarch(o, d, 25000);
            if (grazeAt < std::min(layerAt, groundAt) + 1 || std::fabs(layerAt - groundAt) < 1) {
                ++unsure;
                continue;
            }
            CVector3 point;
            uint32_t pathIndex = 99;
            ASSERT_TRUE(MapIntersectSegment(origin, direction, &point, &pathIndex));
            const double hit = Length(Vec{point.x - o.x, point.y - o.y, point.z - o.z});
            if (layerAt < groundAt) {
                ++onFloors;
                EXPECT_EQ(pathIndex, PathGetPropMap(map->path, int32_t(layerOwner), 0));
                EXPECT_NE(pathIndex, 0u);
                EXPECT_NEAR(hit, layerAt, 0.05 + 1e-5 * layerAt);
            } else {
                ++onGround;
                EXPECT_EQ(pathIndex, 0u);
                // The marched ground is the altitude query's, a disc's top.
                EXPECT_NEAR(hit, groundAt, 1.0);
            }
        }
    }
    EXPECT_GT(onFloors, 100u);
    EXPECT_GT(onGround, 40u);
    EXPECT_LT(unsure, 12u) << "few segments graze an edge or meet floor and ground together";
}

// The altitude on the house's floor and on the bridge's deck (their path
// maps' planes) is the higher of the walkable layer under the point (read
// back from the model file) and the ground; its normal is straight up.
TEST_F(MapIntersect, TheAltitudeOnTheWorldsFloorsIsTheHigherOfLayerAndGround) {
    Load(INTERSECT_WORLD_ID, m_world);
    MapRecord* map = MapGetCurrent();
    const Props* props = static_cast<const Props*>(map->props);
    const uint32_t bridge = PropsGetCount(props) - 1;
    std::mt19937 random(23);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    uint32_t aboveGround = 0, belowGround = 0;
    for (const uint32_t owner : {0u, bridge}) {
        SCOPED_TRACE(testing::Message() << "at prop " << owner);
        CVector3 at;
        ASSERT_TRUE(PropsGetPosition(props, owner, &at));
        std::vector<BruteProp> drawn;
        Draw({at.x + 1200, at.y - 1200, at.z - 1500}, at, &drawn);
        const auto found =
            std::find_if(drawn.begin(), drawn.end(), [&](const BruteProp& p) { return p.index == owner; });
        ASSERT_NE(found, drawn.end());
        const std::vector<Vec>& floor = found->floor;
        ASSERT_FALSE(floor.empty());
        const uint32_t plane = PathGetPropMap(map->path, int32_t(owner), 0);
        ASSERT_NE(plane, 0u);
        for (uint32_t k = 0; k < 100; ++k) {
            // A point well inside one of the layer's triangles.
            const size_t t = 3 * (random() % (floor.size() / 3));
            const double u = 0.05 + 0.45 * unit(random), v = 0.05 + 0.45 * unit(random);
            const Vec &a = floor[t], &b = floor[t + 1], &c = floor[t + 2];
            const float x = float(a.x + u * (b.x - a.x) + v * (c.x - a.x));
            const float y = float(a.y + u * (b.y - a.y) + v * (c.y - a.y));
            const double layer = a.z + u * (b.z - a.z) + v * (c.z - a.z);
            const float ground = MapGetTerrainAltitude(x, y, 0);
            float altitude = 0;
            CVector3 normal = {1, 1, 1};
            ASSERT_TRUE(MapQueryAltitude({x, y, plane, PATH_NO_TRAPEZOID}, 0, &altitude, &normal)) << x << ", " << y;
            EXPECT_NEAR(altitude, std::min(layer, double(ground)), 0.05) << x << ", " << y;
            EXPECT_EQ(normal.x, 0.0f);
            EXPECT_EQ(normal.y, 0.0f);
            EXPECT_EQ(normal.z, -1.0f);
            ++(layer < ground ? aboveGround : belowGround);
        }
    }
    EXPECT_GT(aboveGround, 100u) << "the deck stands over the water's bed";
}

}  // namespace
