// The terrain queries against analytic height fields (exact answers) and
// against brute-force references over every full-resolution triangle of
// random height fields, in double precision.
#include "engine/map/terrain/trnquery.h"

#include "testing/zv_test.h"

#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace {

// A terrain of chunk counts over a map rectangle with its north-west corner
// at (x0, y1), heights from a function of the sample (column, row).
struct QueryTerrain {
    ITerrain::Terrain* terrain = nullptr;
    QueryTerrain(TrnCoord chunks, float x0, float y1, const std::function<float(uint32_t, uint32_t)>& height,
                 uint32_t flags = 0) {
        const TrnCoord dims = {chunks.x * CHUNK_SIZE, chunks.y * CHUNK_SIZE};
        const CRect rect = {x0, y1 - XY_DIST * float(dims.y), x0 + XY_DIST * float(dims.x), y1};
        terrain = TrnCreateRecord(dims, rect, flags, false);
        for (uint32_t r = 0; r <= dims.y; ++r)
            for (uint32_t c = 0; c <= dims.x; ++c)
                terrain->mapMgr.heights.Cell(c, r) = height(c, r);
        TrnComputeChunkBounds(&terrain->mapMgr, {0, 0, chunks.x, chunks.y});
    }
    ~QueryTerrain() { TrnDestroy(terrain); }
    float H(uint32_t c, uint32_t r) const { return terrain->mapMgr.heights.Cell(c, r); }
};

struct QueryPoint {
    double x, y, z;
};

// The corners of the two triangles of tile (c, r) in world units.
void QueryTileTriangles(const QueryTerrain& t, uint32_t c, uint32_t r, QueryPoint tri[2][3]) {
    const CRect& m = t.terrain->mapRect;
    const double w = m.x0 + 96.0 * c, n = m.y1 - 96.0 * r;
    const QueryPoint tl = {w, n, t.H(c, r)}, tr = {w + 96, n, t.H(c + 1, r)};
    const QueryPoint bl = {w, n - 96, t.H(c, r + 1)}, br = {w + 96, n - 96, t.H(c + 1, r + 1)};
    tri[0][0] = tl, tri[0][1] = tr, tri[0][2] = bl;
    tri[1][0] = tr, tri[1][1] = br, tri[1][2] = bl;
}

bool QueryInside(const QueryPoint* t, double x, double y, double slack) {
    for (int i = 0; i < 3; ++i) {
        const QueryPoint& v = t[i];
        const QueryPoint& w = t[(i + 1) % 3];
        if ((w.x - v.x) * (y - v.y) - (w.y - v.y) * (x - v.x) > slack)
            return false;
    }
    return true;
}

// The smallest z of the triangle over the disc: a linear function over the
// convex region takes its minimum at a corner inside the disc, where an edge
// crosses the rim, or where the rim touches the plane's steepest line.
bool QueryDiscMin(const QueryPoint* t, double qx, double qy, double r, double* low, QueryPoint* normal) {
    bool touches = false;
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 3; ++i) {
        const QueryPoint& p = t[i];
        const QueryPoint& q = t[(i + 1) % 3];
        const double px = p.x - qx, py = p.y - qy;
        if (px * px + py * py <= r * r) {
            best = std::min(best, p.z);
            touches = true;
        }
        const double dx = q.x - p.x, dy = q.y - p.y;
        const double a = dx * dx + dy * dy, b = 2 * (px * dx + py * dy), c = px * px + py * py - r * r;
        const double disc = b * b - 4 * a * c;
        if (disc < 0)
            continue;
        for (double s : {(-b - std::sqrt(disc)) / (2 * a), (-b + std::sqrt(disc)) / (2 * a)})
            if (s >= 0 && s <= 1) {
                best = std::min(best, p.z + s * (q.z - p.z));
                touches = true;
            }
    }
    const QueryPoint u = {t[2].x - t[1].x, t[2].y - t[1].y, t[2].z - t[1].z};
    const QueryPoint v = {t[0].x - t[1].x, t[0].y - t[1].y, t[0].z - t[1].z};
    QueryPoint n = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    n = {n.x / len, n.y / len, n.z / len};
    const double g = std::sqrt(n.x * n.x + n.y * n.y);
    // The rim point uphill from the centre (z falls along -gradient).
    double rx = qx, ry = qy;
    if (g > 0) {
        rx = qx - r * n.x / g;
        ry = qy - r * n.y / g;
    }
    if (QueryInside(t, rx, ry, 0) || QueryInside(t, qx, qy, 0)) {
        if (QueryInside(t, rx, ry, 0)) {
            const double z = t[0].z - (n.x * (rx - t[0].x) + n.y * (ry - t[0].y)) / n.z;
            best = std::min(best, z);
        }
        touches = true;
    }
    if (touches) {
        *low = std::min(*low, best);
        normal->x += n.x, normal->y += n.y, normal->z += n.z;
    }
    return touches;
}

bool QueryBruteAltitude(const QueryTerrain& t, double qx, double qy, double r, double* altitude, QueryPoint* normal) {
    double low = std::numeric_limits<double>::infinity();
    *normal = {0, 0, 0};
    bool any = false;
    for (uint32_t row = 0; row < t.terrain->dims.y; ++row)
        for (uint32_t col = 0; col < t.terrain->dims.x; ++col) {
            QueryPoint tri[2][3];
            QueryTileTriangles(t, col, row, tri);
            any |= QueryDiscMin(tri[0], qx, qy, r, &low, normal);
            any |= QueryDiscMin(tri[1], qx, qy, r, &low, normal);
        }
    const double len = std::sqrt(normal->x * normal->x + normal->y * normal->y + normal->z * normal->z);
    if (len > 0)
        *normal = {normal->x / len, normal->y / len, normal->z / len};
    *altitude = any ? low : 0;
    return any;
}

// The nearest crossing from above over every triangle.
bool QueryBruteSegment(const QueryTerrain& t, const CVector3& s, const CVector3& e, double* fraction) {
    double best = std::numeric_limits<double>::infinity();
    const QueryPoint d = {double(e.x) - s.x, double(e.y) - s.y, double(e.z) - s.z};
    for (uint32_t row = 0; row < t.terrain->dims.y; ++row)
        for (uint32_t col = 0; col < t.terrain->dims.x; ++col) {
            QueryPoint tri[2][3];
            QueryTileTriangles(t, col, row, tri);
            for (const auto& k : tri) {
                const QueryPoint u = {k[2].x - k[1].x, k[2].y - k[1].y, k[2].z - k[1].z};
                const QueryPoint v = {k[0].x - k[1].x, k[0].y - k[1].y, k[0].z - k[1].z};
                const QueryPoint n = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
                if (n.x * d.x + n.y * d.y + n.z * d.z > 0)
                    continue;
                const double d0 = n.x * (s.x - k[0].x) + n.y * (s.y - k[0].y) + n.z * (s.z - k[0].z);
                const double d1 = d0 + n.x * d.x + n.y * d.y + n.z * d.z;
                if ((d0 > 0 && d1 > 0) || (d0 < 0 && d1 < 0))
                    continue;
                const double f = d0 == d1 ? 0 : d0 / (d0 - d1);
                if (QueryInside(k, s.x + f * d.x, s.y + f * d.y, 1e-6) && f < best)
                    best = f;
            }
        }
    *fraction = std::isfinite(best) ? best : 0;
    return std::isfinite(best);
}

// Rolling hills with sharp single-sample peaks and pits.
std::function<float(uint32_t, uint32_t)> QueryRandomField(uint32_t seed) {
    auto rng = std::make_shared<std::mt19937>(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float fx = 0.05f + 0.3f * unit(*rng), fy = 0.05f + 0.3f * unit(*rng), amp = 50 + 400 * unit(*rng);
    auto noise = std::make_shared<std::vector<float>>(65 * 65);
    for (float& v : *noise)
        v = unit(*rng) < 0.1f ? 300 * (unit(*rng) - 0.5f) : 0;
    return [=](uint32_t c, uint32_t r) {
        return -amp * std::sin(float(c) * fx) * std::cos(float(r) * fy) + (*noise)[(r % 65) * 65 + c % 65];
    };
}

TEST(TrnQuery, AltitudeOnAnalyticFields) {
    {
        QueryTerrain flat({2, 1}, 1000, 5000, [](uint32_t, uint32_t) { return -10.0f; });
        float alt = 99;
        CVector3 n;
        EXPECT_TRUE(TrnQueryAltitude(flat.terrain, {1500, 4000, 30}, &alt, &n));
        EXPECT_EQ(alt, -10.0f);
        EXPECT_NEAR(n.x, 0, 1e-6);
        EXPECT_NEAR(n.y, 0, 1e-6);
        EXPECT_NEAR(n.z, -1, 0.01);
        // Wholly off the map: a miss with altitude 0 and no normal.
        alt = 99;
        EXPECT_FALSE(TrnQueryAltitude(flat.terrain, {-500, 4000, 30}, &alt, &n));
        EXPECT_EQ(alt, 0.0f);
        EXPECT_EQ(n.z, 0.0f);
        // Server positions that are not numbers, or far away, miss too.
        for (const CCircle c : {CCircle{NAN, 4000, 1}, CCircle{1500, INFINITY, 1}, CCircle{1500, 4000, NAN},
                                CCircle{3e30f, -3e30f, 5}}) {
            alt = 99;
            EXPECT_FALSE(TrnQueryAltitude(flat.terrain, c, &alt, nullptr));
            EXPECT_EQ(alt, 0.0f);
        }
    }
    {
        // Ground sloping down eastward by half a unit per unit: the highest
        // point of a disc is its western rim.
        QueryTerrain slope({1, 1}, 0, 3072, [](uint32_t c, uint32_t) { return 48.0f * float(c); });
        float alt;
        CVector3 n;
        ASSERT_TRUE(TrnQueryAltitude(slope.terrain, {1000, 1500, 40}, &alt, &n));
        EXPECT_NEAR(alt, 0.5f * (1000 - 40), 1e-3);
        EXPECT_NEAR(n.x, 0.5 / std::sqrt(1.25), 0.01);
        EXPECT_NEAR(n.z, -1 / std::sqrt(1.25), 0.01);
        // A radius of 0.3 counts as 1; a disc inside one triangle touching no
        // edge still answers its rim.
        ASSERT_TRUE(TrnQueryAltitude(slope.terrain, {1000 + 20, 3072 - 20, 0.3f}, &alt, nullptr));
        EXPECT_NEAR(alt, 0.5f * (1020 - 1), 1e-3);
    }
    {
        // With the zero floor, ground below z = 0 answers 0 facing up.
        QueryTerrain low({1, 1}, 0, 3072, [](uint32_t, uint32_t) { return 50.0f; }, TRN_CREATE_ZERO_FLOOR);
        float alt;
        CVector3 n;
        EXPECT_TRUE(TrnQueryAltitude(low.terrain, {100, 100, 5}, &alt, &n));
        EXPECT_EQ(alt, 0.0f);
        EXPECT_EQ(n.z, -1.0f);
        QueryTerrain plain({1, 1}, 0, 3072, [](uint32_t, uint32_t) { return 50.0f; });
        EXPECT_TRUE(TrnQueryAltitude(plain.terrain, {100, 100, 5}, &alt, &n));
        EXPECT_EQ(alt, 50.0f);
    }
    {
        // A single raised sample inside a small disc is its highest point
        // even though both of its edges leave the disc.
        QueryTerrain peak({1, 1}, 0, 3072, [](uint32_t c, uint32_t r) { return c == 5 && r == 5 ? -200.0f : 0.0f; });
        float alt;
        ASSERT_TRUE(TrnQueryAltitude(peak.terrain, {480 + 3, 3072 - 480 - 2, 10}, &alt, nullptr));
        EXPECT_EQ(alt, -200.0f);
    }
}

TEST(TrnQuery, AltitudeMatchesBruteForce) {
    std::mt19937 rng(105);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (uint32_t field = 0; field < 3; ++field) {
        QueryTerrain t({2, 2}, -3000, 4000, QueryRandomField(field));
        const CRect& m = t.terrain->mapRect;
        for (int i = 0; i < 150; ++i) {
            const float r = i % 10 == 0 ? 0.0f : (i % 3 == 0 ? 300 * unit(rng) : 60 * unit(rng));
            const float x = m.x0 - 200 + (m.x1 - m.x0 + 400) * unit(rng);
            const float y = m.y0 - 200 + (m.y1 - m.y0 + 400) * unit(rng);
            float alt;
            CVector3 n;
            const bool hit = TrnQueryAltitude(t.terrain, {x, y, r}, &alt, &n);
            double ref;
            QueryPoint refN;
            // The clipped bounding square holds every triangle the disc touches.
            const bool refHit = QueryBruteAltitude(t, x, y, std::max(r, 1.0f), &ref, &refN);
            ASSERT_EQ(hit, refHit) << x << "," << y << " r " << r;
            EXPECT_NEAR(alt, ref, 1e-3 * (1 + std::fabs(ref))) << x << "," << y << " r " << r;
            if (hit) {
                EXPECT_NEAR(n.x, refN.x, 0.02);
                EXPECT_NEAR(n.y, refN.y, 0.02);
                EXPECT_NEAR(n.z, refN.z, 0.02);
            }
        }
    }
}

TEST(TrnQuery, TileAndSmoothedNormals) {
    QueryTerrain t({2, 2}, 0, 6144, QueryRandomField(7));
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> unit(0.0f, 6144.0f);
    for (int i = 0; i < 200; ++i) {
        const float x = unit(rng), y = unit(rng);
        CVector3 n;
        TrnQueryTileNormal(t.terrain, {x, y, 0}, &n);
        // The triangle under the point, by brute force.
        const uint32_t c = std::min(uint32_t(x / 96), 63u), r = std::min(uint32_t((6144 - y) / 96), 63u);
        QueryPoint tri[2][3];
        QueryTileTriangles(t, c, r, tri);
        const QueryPoint* k = QueryInside(tri[0], x, y, 1e-3) ? tri[0] : tri[1];
        const QueryPoint u = {k[2].x - k[1].x, k[2].y - k[1].y, k[2].z - k[1].z};
        const QueryPoint v = {k[0].x - k[1].x, k[0].y - k[1].y, k[0].z - k[1].z};
        QueryPoint e = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        const double len = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
        EXPECT_NEAR(n.x, e.x / len, 0.01);
        EXPECT_NEAR(n.y, e.y / len, 0.01);
        EXPECT_NEAR(n.z, e.z / len, 0.01);
    }
    CVector3 n;
    TrnQueryTileNormal(t.terrain, {-1, 5, 0}, &n);
    EXPECT_EQ(n.z, -1.0f) << "off the map the ground is level";

    // The smoothed normal of a plane is the plane's normal; off the map it
    // is up, and a small circle answers the tile normal.
    QueryTerrain slope({2, 2}, 0, 6144, [](uint32_t c, uint32_t r) { return 10.0f * float(c) - 20.0f * float(r); });
    TrnQueryNormal(slope.terrain, {3000, 3000, 500}, &n);
    const double len = std::sqrt(10.0 * 10 + 20 * 20 + 96 * 96);
    EXPECT_NEAR(n.x, 10 / len, 0.01);
    EXPECT_NEAR(n.y, 20 / len, 0.01);
    EXPECT_NEAR(n.z, -96 / len, 0.01);
    TrnQueryNormal(slope.terrain, {-5000, 3000, 500}, &n);
    EXPECT_EQ(n.z, -1.0f);
    CVector3 tile;
    TrnQueryNormal(slope.terrain, {3000, 3000, 95}, &n);
    TrnQueryTileNormal(slope.terrain, {3000, 3000, 0}, &tile);
    EXPECT_EQ(n.x, tile.x);
    EXPECT_EQ(n.z, tile.z);
    // A bumpy field: the weighted sum of sample normals by brute force.
    const CCircle circle = {2000, 2500, 400};
    TrnQueryNormal(t.terrain, circle, &n);
    QueryPoint sum = {0, 0, 0};
    for (uint32_t r = 1; r < 63; ++r)
        for (uint32_t c = 1; c < 63; ++c) {
            const double dx = 96.0 * c - circle.x, dy = 6144 - 96.0 * r - circle.y;
            const double w = 1 - (dx * dx + dy * dy) / (400.0 * 400);
            if (w < 0)
                continue;
            QueryPoint s = {t.H(c + 1, r) - t.H(c - 1, r), t.H(c, r - 1) - t.H(c, r + 1), -192};
            const double l = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
            sum = {sum.x + w * s.x / l, sum.y + w * s.y / l, sum.z + w * s.z / l};
        }
    const double sl = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
    EXPECT_NEAR(n.x, sum.x / sl, 0.02);
    EXPECT_NEAR(n.y, sum.y / sl, 0.02);
    EXPECT_NEAR(n.z, sum.z / sl, 0.02);
}

TEST(TrnQuery, SegmentsAndRays) {
    QueryTerrain flat({2, 1}, 0, 3072, [](uint32_t, uint32_t) { return 100.0f; });
    float f;
    // Down through the ground at a quarter of the way; rising from below
    // never hits; reversed it does.
    EXPECT_TRUE(TrnIntersectSegment(flat.terrain, {500, 500, 0}, {900, 500, 400}, &f));
    EXPECT_NEAR(f, 0.25f, 1e-6);
    EXPECT_FALSE(TrnIntersectSegment(flat.terrain, {900, 500, 400}, {500, 500, 0}, &f));
    EXPECT_EQ(f, 0.0f);
    EXPECT_TRUE(TrnIntersectSegment(flat.terrain, {900, 500, 0}, {900, 500, 400}, &f)) << "straight down";
    EXPECT_NEAR(f, 0.25f, 1e-6);
    EXPECT_FALSE(TrnIntersectSegment(flat.terrain, {-900, 500, 0}, {-100, 500, 400}, &f)) << "off the map";
    EXPECT_FALSE(TrnIntersectSegment(flat.terrain, {NAN, 500, 0}, {100, 500, 400}, &f));
    // A segment from off the map onto it counts along the whole segment.
    EXPECT_TRUE(TrnIntersectSegment(flat.terrain, {-1000, 500, 0}, {1000, 500, 200}, &f));
    EXPECT_NEAR(f, 0.5f, 1e-6);

    // The ray looks 40000 ahead at most.
    QueryTerrain wide({20, 1}, 0, 3072, [](uint32_t, uint32_t) { return 1000.0f; });
    float distance = 100000;
    const CVector3 dir = {0.9998f, 0, 0.02f};
    EXPECT_FALSE(TrnIntersectRay(wide.terrain, {10, 1500, 0}, dir, &distance)) << "reaches z 1000 after 50000";
    EXPECT_TRUE(TrnIntersectSegment(wide.terrain, {10, 1500, 0}, {10 + 0.9998f * 60000, 1500, 1200}, &f));
    distance = 100000;
    EXPECT_TRUE(TrnIntersectRay(wide.terrain, {10, 1500, 0}, {0.7071f, 0, 0.7071f}, &distance));
    EXPECT_NEAR(distance, 1000 * std::sqrt(2.0f), 0.5f);

    // The zero floor catches a segment over ground below 0.
    QueryTerrain low({1, 1}, 0, 3072, [](uint32_t, uint32_t) { return 300.0f; }, TRN_CREATE_ZERO_FLOOR);
    EXPECT_TRUE(TrnIntersectSegment(low.terrain, {100, 100, -100}, {100, 100, 500}, &f));
    EXPECT_NEAR(f, 100.0f / 600.0f, 1e-6);

    // Random segments over random fields against every triangle.
    std::mt19937 rng(1105);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (uint32_t field = 0; field < 2; ++field) {
        QueryTerrain t({2, 2}, 500, 7000, QueryRandomField(40 + field));
        const CRect& m = t.terrain->mapRect;
        uint32_t hits = 0;
        for (int i = 0; i < 300; ++i) {
            const CVector3 s = {m.x0 - 300 + (m.x1 - m.x0 + 600) * unit(rng), m.y0 - 300 + (m.y1 - m.y0 + 600) * unit(rng),
                                -700 + 600 * unit(rng)};
            const float len = i % 2 ? 200 : 5000;
            const CVector3 e = {s.x + len * (unit(rng) - 0.5f), s.y + len * (unit(rng) - 0.5f),
                                s.z + 1000 * unit(rng) - 200};
            double ref;
            const bool refHit = QueryBruteSegment(t, s, e, &ref);
            const bool hit = TrnIntersectSegment(t.terrain, s, e, &f);
            ASSERT_EQ(hit, refHit) << i;
            EXPECT_NEAR(f, ref, 1e-4) << i;
            hits += hit;
        }
        EXPECT_GT(hits, 30u) << "the fixture tests hits as well as misses";
    }
}

TEST(TrnQuery, Conversions) {
    QueryTerrain t({2, 1}, 192, 3168, [](uint32_t, uint32_t) { return 0.0f; });
    CVector2 size;
    TrnGetElementSize(TRN_ELEMENT_CHUNK, &size);
    EXPECT_EQ(size.x, 3072.0f);
    TrnGetElementSize(TRN_ELEMENT_TILE, &size);
    EXPECT_EQ(size.y, 96.0f);

    struct Case {
        float x, y;
        bool ok;
        uint32_t c, r;
    };
    // Map x0 192, y1 3168, 64 x 32 tiles.
    const Case cases[] = {
        {192, 3168, true, 0, 0},        {192 - 48, 3168, true, 0, 0},     {192 - 48.01f, 3168, false, 0, 0},
        {192 + 144, 3168, true, 2, 0},  {192 + 48, 3168 - 144, true, 0, 2}, {192 + 6144 + 47, 96, true, 64, 32},
        {192 + 6144 + 48, 96, false, 0, 0}, {192, 96 - 48, false, 0, 0}, {NAN, 96, false, 0, 0},
    };
    for (const Case& c : cases) {
        TrnCoord v = {99, 99};
        EXPECT_EQ(TrnWorldToVertex(t.terrain, {c.x, c.y, 0}, &v), c.ok) << c.x << "," << c.y;
        if (c.ok) {
            EXPECT_EQ(v.x, c.c) << c.x;
            EXPECT_EQ(v.y, c.r) << c.y;
        }
    }
    TrnRect dims;
    TrnGetVertexDims(t.terrain, &dims);
    EXPECT_EQ(dims.x1, 65u);
    EXPECT_EQ(dims.y1, 33u);

    TrnRect v;
    CVector2 centre;
    TrnCoord extent;
    // A 200-unit square centred near sample (5, 10): re-centred on it.
    const float sx = 192 + 96 * 5 + 10, sy = 3168 - 96 * 10 - 7;
    ASSERT_TRUE(TrnGetVertexRect(t.terrain, {sx - 100, sy - 100, sx + 100, sy + 100}, 1, &v, &centre, &extent));
    EXPECT_EQ(centre.x, 5.0f);
    EXPECT_EQ(centre.y, 10.0f);
    EXPECT_EQ(v.x0, 4u);
    EXPECT_EQ(v.x1, 7u);
    EXPECT_EQ(v.y0, 9u);
    EXPECT_EQ(v.y1, 12u);
    ASSERT_TRUE(TrnGetVertexRect(t.terrain, {sx - 100, sy - 100, sx + 100, sy + 100}, 8, &v, nullptr, nullptr));
    EXPECT_EQ(v.x0, 0u);
    EXPECT_EQ(v.x1, 8u);
    EXPECT_EQ(v.y0, 8u);
    EXPECT_EQ(v.y1, 16u);
    EXPECT_FALSE(TrnGetVertexRect(t.terrain, {-5000, 0, -4000, 100}, 1, &v, nullptr, nullptr));
    EXPECT_FALSE(TrnGetVertexRect(t.terrain, {-5e30f, 0, 5e30f, 100}, 1, &v, nullptr, nullptr));
    EXPECT_ASSERT(TrnGetVertexRect(t.terrain, {0, 0, 10, 10}, 3, &v, nullptr, nullptr), "MathBitCount");

    // No chunk records yet: no light map, never fully dark.
    uint32_t level = 7;
    EXPECT_EQ(TrnGetLightMap(t.terrain, {3, 3}, &level), nullptr);
    EXPECT_EQ(level, 0u);
    EXPECT_FALSE(TrnIsFullyDark(t.terrain, {500, 500, 0}));
    EXPECT_FALSE(TrnIsFullyDark(t.terrain, {-500, 500, 0}));
}

}  // namespace
