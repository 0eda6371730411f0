// Segments against props, each against a brute-force walk along the
// segment, and the altitude on a walkable layer.
#include "engine/map/props/props_fixture.h"
#include "engine/map/props/prtypes.h"

#include <cmath>
#include <random>

namespace {

class PropsIntersect : public PropsFixture {
protected:
    void SetUp() override {
        PropsFixture::SetUp();
        PropsTestModel house;
        house.radius = 150;
        house.bound1 = 250;
        house.layers = {{-120, 140}};   // a floor 120 units up
        PropsTestSetModel(Name(0), house);
        SetNames({Name(0)});
    }
    void LoadAt(const std::vector<CVector3>& at, uint8_t scaleCode) {
        PropsTestChunk chunk;
        for (const CVector3& p : at) {
            PropsTestPlacement placement;
            placement.x = p.x;
            placement.y = p.y;
            placement.z = p.z;
            placement.scaleCode = scaleCode;
            chunk.placements.push_back(placement);
        }
        ASSERT_TRUE(Load(chunk));
    }
    void Draw() {
        UpdateAll({3000, 3000, -2000}, {3000, 3100, 0});
        TArray<HGrModel> models(8);
        PropsAnimateFirst(m_props, 0.1f, ++m_frame, &models, nullptr);
    }
    uint32_t m_frame = 0;
};

struct Cylinder {
    float x, y, r, top, bottom;
};

// Whether any of 20000 points along the segment lies inside the cylinder
// and, when one does, the horizontal distance to the first point inside its
// circle (where the test measures the hit); -1 for none.
float BruteCylinder(const Cylinder& c, const CVector3& o, const CVector3& d, float length) {
    const int steps = 20000;
    float entry = -1;
    for (int i = 0; i <= steps; ++i) {
        const float t = length * float(i) / steps;
        const float x = o.x + d.x * t, y = o.y + d.y * t, z = o.z + d.z * t;
        if ((x - c.x) * (x - c.x) + (y - c.y) * (y - c.y) > c.r * c.r)
            continue;
        if (entry < 0)
            entry = t * std::sqrt(d.x * d.x + d.y * d.y);
        if (z > c.top && z < c.bottom)
            return entry;
    }
    return -1;
}

TEST_F(PropsIntersect, CylinderAgainstBruteForce) {
    LoadAt({{3000, 3000, 0}}, PropsTestScaleCode(1.0f));
    Draw();   // the model data learns its bounds
    const float s = m_props->propArray[0]->scale;
    const Cylinder c = {3000, 3000, 150 * s, -250 * s, 0};
    std::mt19937 random(110);
    std::uniform_real_distribution<float> coord(2500, 3500), height(-400, 100), unit(-1, 1);
    uint32_t hits = 0;
    for (int i = 0; i < 300; ++i) {
        const CVector3 o = {coord(random), coord(random), height(random)};
        CVector3 d = {unit(random), unit(random), unit(random) * 0.3f};
        const float n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        d = {d.x / n, d.y / n, d.z / n};
        const float length = 1200;
        float distance = length;
        const bool hit = PropsIntersectCylinder(m_props, 0, o, d, &distance);
        const float brute = BruteCylinder(c, o, d, length);
        // Grazing cases, where the walk's step decides, are left out.
        if (brute >= 0 && !hit) {
            EXPECT_LT(BruteCylinder({c.x, c.y, c.r - 1, c.top + 1, c.bottom - 1}, o, d, length), 0) << i;
            continue;
        }
        if (brute < 0 && hit) {
            EXPECT_GE(BruteCylinder({c.x, c.y, c.r + 1, c.top - 1, c.bottom + 1}, o, d, length), 0) << i;
            continue;
        }
        if (hit) {
            ++hits;
            // The horizontal length comes from the fast square root.
            EXPECT_NEAR(distance, brute, 0.5f + 0.004f * brute) << i;
        }
    }
    EXPECT_GT(hits, 20u);
}

TEST_F(PropsIntersect, CylinderEdgeCases) {
    LoadAt({{3000, 3000, 0}}, PropsTestScaleCode(1.0f));
    Draw();
    // Inside the cylinder, a very short segment: no hit.
    float distance = 0.05f;
    EXPECT_FALSE(PropsIntersectCylinder(m_props, 0, {3000, 3000, -100}, {1, 0, 0}, &distance));
    // A segment wholly inside: a hit where it starts, never behind it.
    distance = 50;
    EXPECT_TRUE(PropsIntersectCylinder(m_props, 0, {3000, 3000, -100}, {1, 0, 0}, &distance));
    EXPECT_EQ(distance, 0.0f);
    // Passing above the span though its path crosses the circle.
    distance = 2000;
    EXPECT_FALSE(PropsIntersectCylinder(m_props, 0, {2000, 3000, -600}, {1, 0, 0}, &distance));
    // And below the ground.
    distance = 2000;
    EXPECT_FALSE(PropsIntersectCylinder(m_props, 0, {2000, 3000, 10}, {1, 0, 0}, &distance));
    distance = 2000;
    EXPECT_TRUE(PropsIntersectCylinder(m_props, 0, {2000, 3000, -100}, {1, 0, 0}, &distance));
    EXPECT_NEAR(distance, 1000 - 150 * m_props->propArray[0]->scale, 4.0f);   // the fast square root
}

TEST_F(PropsIntersect, DrawnModelsAgainstTheirOwnRays) {
    LoadAt({{3000, 3000, 0}, {4000, 3000, 0}}, PropsTestScaleCode(1.0f));
    const CVector3 o = {2000, 3000, -100}, d = {1, 0, 0};
    float distance = 5000;
    // Not drawn yet.
    EXPECT_FALSE(PropsIntersectGrModels(m_props, 0, o, d, &distance));
    Draw();
    for (uint32_t index = 0; index < 2; ++index) {
        distance = 5000;
        ASSERT_TRUE(PropsIntersectGrModels(m_props, index, o, d, &distance));
        float brute = 5000;
        const IProps::Prop& prop = *m_props->propArray[index];
        const GrVector3 go = {o.x, o.y, o.z}, gd = {d.x, d.y, d.z};
        for (uint32_t i = 0; i < prop.grCount; ++i)
            GrModelIntersectRay(m_props->grModels[prop.grIndex + i], &go, &gd, 0, &brute, 0);
        EXPECT_EQ(distance, brute);
        EXPECT_NEAR(distance, 1000.0f * float(index + 1) - 150 * prop.scale, 2.0f);
    }
    // A frame in which the first prop was not drawn: never hit.
    m_props->lists[0].erase(m_props->lists[0].begin());
    TArray<HGrModel> models(8);
    PropsAnimateFirst(m_props, 0.1f, ++m_frame, &models, nullptr);
    distance = 5000;
    EXPECT_FALSE(PropsIntersectGrModels(m_props, 0, o, d, &distance));
    EXPECT_TRUE(PropsIntersectGrModels(m_props, 1, o, d, &distance));
    // Both drawn, then the first alone: the second's models stood further
    // down the longer list of the frame before, and it is no hit (nor a
    // fault).
    m_props->lists[0] = {m_props->propArray[0].get(), m_props->propArray[1].get()};
    PropsAnimateFirst(m_props, 0.1f, ++m_frame, &models, nullptr);
    m_props->lists[0] = {m_props->propArray[0].get()};
    TArray<HGrModel> fewer(8);
    PropsAnimateFirst(m_props, 0.1f, ++m_frame, &fewer, nullptr);
    distance = 5000;
    EXPECT_FALSE(PropsIntersectGrModels(m_props, 1, o, d, &distance));
    EXPECT_TRUE(PropsIntersectGrModels(m_props, 0, o, d, &distance));
}

// Two props on one ray: the nearer, whatever their order in the list.
TEST_F(PropsIntersect, FirstListReportsTheNearer) {
    LoadAt({{4000, 3000, 0}, {3000, 3000, 0}}, PropsTestScaleCode(1.0f));
    Draw();
    for (bool reversed : {false, true}) {
        if (reversed)
            std::swap(m_props->lists[0][0], m_props->lists[0][1]);
        float distance = 25000;
        uint32_t index = 9, layer = 9;
        ASSERT_TRUE(PropsIntersectSegment(m_props, {2000, 3000, -100}, {1, 0, 0}, &distance, &index, &layer));
        EXPECT_EQ(index, 1u);
        EXPECT_EQ(layer, 1u);
        EXPECT_NEAR(distance, 1000 - 150 * m_props->propArray[1]->scale, 2.0f);
    }
    float distance = 25000;
    uint32_t index = 9, layer = 9;
    EXPECT_FALSE(PropsIntersectSegment(m_props, {2000, 5000, -100}, {1, 0, 0}, &distance, &index, &layer));
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(layer, 0u);
}

TEST_F(PropsIntersect, AltitudeOnAWalkableLayer) {
    LoadAt({{3000, 3000, -40}}, PropsTestScaleCode(1.0f));
    float altitude = 5;
    // Not built: nothing.
    EXPECT_FALSE(PropsQueryAltitude(m_props, 0, 0, {3000, 3000, 0}, 0, &altitude));
    EXPECT_EQ(altitude, 0);
    Draw();
    const float s = m_props->propArray[0]->scale;
    EXPECT_TRUE(PropsQueryAltitude(m_props, 0, 0, {3050, 3000, 0}, 0, &altitude));
    EXPECT_FLOAT_EQ(altitude, -40 - 120 * s);
    EXPECT_FALSE(PropsQueryAltitude(m_props, 0, 0, {3500, 3000, 0}, 0, &altitude));
    EXPECT_FALSE(PropsQueryAltitude(m_props, 0, 1, {3050, 3000, 0}, 0, &altitude));   // no second layer
    EXPECT_FALSE(PropsQueryAltitude(m_props, 7, 0, {3050, 3000, 0}, 0, &altitude));
}

}  // namespace
