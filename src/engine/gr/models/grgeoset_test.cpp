// Geometry sets: creation rules, groups in use, and the ray, cylinder and
// cone queries against brute force on random meshes.
#include "engine/gr/models/grgeoset.h"

#include "base/rtl/shared/handle.h"
#include "base/rtl/mem/mem.h"
#include "engine/gr/transform/grtransform.h"
#include "testing/zv_test.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr float NO_HIT = std::numeric_limits<float>::infinity();

struct Vertex {
    float x, y, z;
};

class GrGeosetTest : public ::testing::Test {
protected:
    void SetUp() override { IGrTransformResetAll(); }
    void TearDown() override {
        for (HGrGeoset g : m_handles)
            HandleClose(g);
        EXPECT_EQ(IGrGeosetLiveCount(), 0u);
    }
    HGrGeoset Make(const std::vector<Vertex>& v, const std::vector<uint16_t>& i) {
        HGrGeoset g = GrGeosetCreate(uint32_t(v.size()), GR_FVF_POSITION, v.data(), uint32_t(i.size()), i.data(), 0);
        m_handles.push_back(g);
        return g;
    }
    std::vector<HGrGeoset> m_handles;
};

const GrVector3 DOWN{0, 0, -1};

TEST_F(GrGeosetTest, ThinRayCases) {
    // A horizontal triangle at height 2, wound to face up (towards a ray
    // coming down), and the same triangle wound the other way.
    HGrGeoset up = Make({{-1, -1, 2}, {1, -1, 2}, {0, 1, 2}}, {0, 1, 2});
    HGrGeoset back = Make({{-1, -1, 2}, {1, -1, 2}, {0, 1, 2}}, {0, 2, 1});
    const GrVector3 origin{0.1f, 0.2f, 10};
    float d = NO_HIT;
    EXPECT_EQ(GrGeosetIntersectCone(up, &origin, &DOWN, 0, &d), 1u);
    EXPECT_EQ(d, 8.0f);   // exactly the plane's height
    float e = NO_HIT;
    EXPECT_EQ(GrGeosetIntersectCone(back, &origin, &DOWN, 0, &e), 0u);
    EXPECT_EQ(e, NO_HIT);
    // A nearer distance already found is kept.
    float f = 5;
    EXPECT_EQ(GrGeosetIntersectCylinder(up, &origin, &DOWN, 0, &f), 0u);
    EXPECT_EQ(f, 5.0f);
    // The whole geoset behind the origin: skipped.
    const GrVector3 below{0, 0, 1};
    float g = NO_HIT;
    EXPECT_EQ(GrGeosetIntersectCone(up, &below, &DOWN, 0, &g), 0u);
    // An edge-on triangle: its lowest vertex.
    HGrGeoset edge = Make({{-1, -1, 3}, {1, 1, 4}, {0, 0, 6}}, {0, 1, 2});
    const GrVector3 side{0, 0, 10};
    float h = NO_HIT;
    GrGeosetIntersectCone(edge, &side, &DOWN, 0, &h);
    EXPECT_EQ(h, 10 - 6.0f);
    // A degenerate triangle of content is no reason to stop.
    HGrGeoset flat = Make({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {0, 1, 2});
    float k = NO_HIT;
    GrGeosetIntersectCone(flat, &origin, &DOWN, 0, &k);
    // Indices past the vertices are skipped.
    HGrGeoset wild = Make({{-1, -1, 2}, {1, -1, 2}, {0, 1, 2}}, {0, 1, 7});
    float w = NO_HIT;
    EXPECT_EQ(GrGeosetIntersectCone(wild, &origin, &DOWN, 0, &w), 0u);
}

TEST_F(GrGeosetTest, CylinderCoveringTheTriangleGivesItsLowestVertex) {
    HGrGeoset tilted = Make({{-1, -1, 2}, {1, -1, 3}, {0, 1, 2.5f}}, {0, 1, 2});
    const GrVector3 origin{0, 0, 10};
    float d = NO_HIT;
    EXPECT_EQ(GrGeosetIntersectCylinder(tilted, &origin, &DOWN, 5, &d), 1u);
    EXPECT_EQ(d, 10 - 3.0f);
}

TEST_F(GrGeosetTest, GroupsAndIndices) {
    // Three groups of 2, 3 and 1 vertices.
    struct V {
        float p[3];
        uint32_t group;
    };
    const V v[6] = {{{0, 0, 0}, 0}, {{1, 0, 0}, 0}, {{0, 1, 0}, 1}, {{0, 2, 0}, 1}, {{0, 3, 0}, 1}, {{5, 5, 5}, 2}};
    const uint16_t index[3] = {0, 1, 2};
    const uint32_t counts[3] = {1, 2, 1};
    const uint32_t bones[4] = {3, 4, 5, 1};
    HGrGeoset g = GrGeosetCreateEx(6, GR_FVF_POSITION | GR_FVF_GROUP, v, 3, index, 3, counts, 4, bones, 0);
    m_handles.push_back(g);
    CGrGeoset* object = IGrGeosetFromHandle(g);
    EXPECT_EQ(IGrGeosetGetGroupCount(object), 3u);
    EXPECT_EQ(IGrGeosetGetBoneCount(object), 6u);
    // Five vertices in use end exactly at group 2's start: it counts.
    GrGeosetSetIndices(g, 3, index, 5, 0);
    EXPECT_EQ(IGrGeosetGetGroupCount(object), 3u);
    GrGeosetSetIndices(g, 3, index, 4, 0);
    EXPECT_EQ(IGrGeosetGetGroupCount(object), 2u);
    EXPECT_EQ(IGrGeosetGetVertexCount(object), 4u);
    GrGeosetSetIndices(g, 3, index, 1, 0);
    EXPECT_EQ(IGrGeosetGetGroupCount(object), 1u);

    // Groups need the group element; group indices stay below the count.
    EXPECT_ASSERT(GrGeosetCreateEx(6, GR_FVF_POSITION, v, 0, nullptr, 3, nullptr, 0, nullptr, 0),
                  "(groupCount <= 1) || (vertexFvf & GR_FVF_GROUP)");
    EXPECT_ASSERT(GrGeosetCreateEx(6, GR_FVF_POSITION | GR_FVF_GROUP, v, 0, nullptr, 2, nullptr, 0, nullptr, 0),
                  "group < groupCount");
}

TEST_F(GrGeosetTest, OwnedBlocksMustHoldTheCounts) {
    const Vertex v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    void* small = MemAlloc(8, 0, __FILE__, __LINE__);
    EXPECT_ASSERT(GrGeosetCreate(3, GR_FVF_POSITION, small, 0, nullptr, GR_GEOSET_OWN_VERTICES), "m_alloc >= m_count");
    MemFree(small);
    void* block = MemAlloc(sizeof(v), 0, __FILE__, __LINE__);
    std::memcpy(block, v, sizeof(v));
    auto* indices = static_cast<uint16_t*>(MemAlloc(6, 0, __FILE__, __LINE__));
    indices[0] = 0, indices[1] = 1, indices[2] = 2;
    m_handles.push_back(
        GrGeosetCreate(3, GR_FVF_POSITION, block, 3, indices, GR_GEOSET_OWN_VERTICES | GR_GEOSET_OWN_INDICES));
    EXPECT_EQ(IGrGeosetGetIndexCount(IGrGeosetFromHandle(m_handles.back())), 3u);
}

// ---------------------------------------------------------------------------
// Brute force

struct D3 {
    double x, y, z;
};
D3 Sub(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 Cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 AsD3(const Vertex& v) { return {v.x, v.y, v.z}; }

// The front faces of the mesh seen from the ray's origin: n = (c - b) x
// (a - b) pointing back along the ray.
bool FrontFacing(D3 a, D3 b, D3 c, D3 dir) { return Dot(Cross(Sub(c, b), Sub(a, b)), dir) <= 0; }

// The nearest hit whose barycentric coordinates are all at least margin.
double BruteRay(const std::vector<Vertex>& v, const std::vector<uint16_t>& idx, D3 o, D3 dir, double margin) {
    double best = NO_HIT;
    for (size_t t = 0; t + 2 < idx.size(); t += 3) {
        D3 a = AsD3(v[idx[t]]), b = AsD3(v[idx[t + 1]]), c = AsD3(v[idx[t + 2]]);
        if (!FrontFacing(a, b, c, dir))
            continue;
        D3 e1 = Sub(b, a), e2 = Sub(c, a), p = Cross(dir, e2);
        double det = Dot(e1, p);
        if (std::fabs(det) < 1e-12)
            continue;
        D3 s = Sub(o, a);
        double u = Dot(s, p) / det;
        D3 q = Cross(s, e1);
        double w = Dot(dir, q) / det;
        double t0 = Dot(e2, q) / det;
        if (u >= margin && w >= margin && 1 - u - w >= margin && t0 >= 0 && t0 < best)
            best = t0;
    }
    return best;
}

// The lowest distance along the ray of the sampled points of front faces
// within radius of the ray.
double BruteCylinder(const std::vector<Vertex>& v, const std::vector<uint16_t>& idx, D3 o, D3 dir, double radius,
                     int steps) {
    double best = NO_HIT;
    for (size_t t = 0; t + 2 < idx.size(); t += 3) {
        D3 a = AsD3(v[idx[t]]), b = AsD3(v[idx[t + 1]]), c = AsD3(v[idx[t + 2]]);
        if (!FrontFacing(a, b, c, dir))
            continue;
        for (int i = 0; i <= steps; ++i)
            for (int j = 0; i + j <= steps; ++j) {
                const double u = double(i) / steps, w = double(j) / steps;
                D3 p{a.x + u * (b.x - a.x) + w * (c.x - a.x), a.y + u * (b.y - a.y) + w * (c.y - a.y),
                     a.z + u * (b.z - a.z) + w * (c.z - a.z)};
                D3 s = Sub(p, o);
                const double along = Dot(s, dir);
                D3 lateral{s.x - along * dir.x, s.y - along * dir.y, s.z - along * dir.z};
                if (along >= 0 && Dot(lateral, lateral) <= radius * radius && along < best)
                    best = along;
            }
    }
    return best;
}

struct Mesh {
    std::vector<Vertex> v;
    std::vector<uint16_t> i;
};

Mesh RandomMesh(std::mt19937& rng, uint32_t triangles) {
    std::uniform_real_distribution<float> any(-1, 1);
    Mesh m;
    for (uint32_t t = 0; t < triangles; ++t) {
        // Small triangles scattered in the unit box.
        const Vertex c{any(rng), any(rng), any(rng)};
        for (int k = 0; k < 3; ++k) {
            m.i.push_back(uint16_t(m.v.size()));
            m.v.push_back({c.x + 0.3f * any(rng), c.y + 0.3f * any(rng), c.z + 0.3f * any(rng)});
        }
    }
    return m;
}

// A ray from 5 units away at the box, its direction of unit length.
void RandomRay(std::mt19937& rng, GrVector3* origin, GrVector3* direction) {
    std::uniform_real_distribution<float> any(-1, 1);
    float x, y, z, l;
    do {
        x = any(rng), y = any(rng), z = any(rng);
        l = std::sqrt(x * x + y * y + z * z);
    } while (l < 0.1f || l > 1);
    *origin = {5 * x / l, 5 * y / l, 5 * z / l};
    float tx = 0.5f * any(rng) - origin->x, ty = 0.5f * any(rng) - origin->y, tz = 0.5f * any(rng) - origin->z;
    const float tl = std::sqrt(tx * tx + ty * ty + tz * tz);
    *direction = {tx / tl, ty / tl, tz / tl};
}

TEST_F(GrGeosetTest, ThinRayAgreesWithBruteForce) {
    std::mt19937 rng(105);
    uint32_t hits = 0;
    for (int round = 0; round < 20; ++round) {
        const Mesh mesh = RandomMesh(rng, 150);
        HGrGeoset g = Make(mesh.v, mesh.i);
        for (int r = 0; r < 40; ++r) {
            GrVector3 o, dir;
            RandomRay(rng, &o, &dir);
            float d = NO_HIT;
            GrGeosetIntersectCylinder(g, &o, &dir, 0, &d);
            const D3 od{o.x, o.y, o.z}, dd{dir.x, dir.y, dir.z};
            // Hits well inside a triangle must be found; hits on or near an
            // edge may go either way.
            const double sure = BruteRay(mesh.v, mesh.i, od, dd, 1e-4);
            const double maybe = BruteRay(mesh.v, mesh.i, od, dd, -1e-4);
            EXPECT_LE(maybe - 1e-3, d) << round << " " << r;
            EXPECT_LE(d, sure + 1e-3) << round << " " << r;
            hits += d != NO_HIT;
        }
    }
    EXPECT_GT(hits, 100u);   // the rays do meet the meshes
}

TEST_F(GrGeosetTest, CylinderAndConeAgreeWithBruteForce) {
    std::mt19937 rng(112);
    uint32_t hits = 0;
    const int steps = 60;
    for (int round = 0; round < 6; ++round) {
        const Mesh mesh = RandomMesh(rng, 40);
        HGrGeoset g = Make(mesh.v, mesh.i);
        for (int r = 0; r < 12; ++r) {
            GrVector3 o, dir;
            RandomRay(rng, &o, &dir);
            const double radius = 0.05 + 0.2 * std::uniform_real_distribution<double>(0, 1)(rng);
            float d = NO_HIT;
            GrGeosetIntersectCylinder(g, &o, &dir, float(radius), &d);
            const D3 od{o.x, o.y, o.z}, dd{dir.x, dir.y, dir.z};
            // A sampled point lies within h of every point of its triangle
            // (h the sample spacing): the true lowest point is no lower than
            // the lowest sample of the radius widened by h, less h.
            const double h = 0.9 / steps * 2;
            const double upper = BruteCylinder(mesh.v, mesh.i, od, dd, radius, steps);
            const double lower = BruteCylinder(mesh.v, mesh.i, od, dd, radius + h, steps) - h;
            EXPECT_LE(lower - 1e-3, d) << round << " " << r;
            EXPECT_LE(d, upper + 1e-3) << round << " " << r;
            hits += d != NO_HIT;

            // A cone of slope s holds the cylinder of radius s * 4 beyond
            // distance 4 and lies within the one of radius s * 7.
            const float slope = float(radius / 7);
            float cone = NO_HIT;
            GrGeosetIntersectCone(g, &o, &dir, slope, &cone);
            const double coneLower = BruteCylinder(mesh.v, mesh.i, od, dd, radius + h, steps) - h;
            EXPECT_LE(coneLower - 1e-3, cone) << round << " " << r;
            float thin = NO_HIT;
            GrGeosetIntersectCone(g, &o, &dir, 0, &thin);
            EXPECT_LE(cone, thin + 1e-3f) << round << " " << r;
        }
    }
    EXPECT_GT(hits, 10u);
}

TEST_F(GrGeosetTest, CollectTrianglesGivesTheStoredPositions) {
    HGrGeoset up = Make({{-1, -1, 2}, {1, -1, 2}, {0, 1, 2}, {5, 5, 1}, {6, 5, 1}, {5, 6, 1}}, {0, 1, 2, 3, 4, 5});
    const GrVector3 origin{0, 0, 10};
    std::vector<GrVector3> out;
    GrGeosetCollectTriangles(up, &origin, &DOWN, 0, &out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1].x, 1.0f);
    out.clear();
    GrGeosetCollectTriangles(up, &origin, &DOWN, 10, &out);
    EXPECT_EQ(out.size(), 6u);
}

}  // namespace
