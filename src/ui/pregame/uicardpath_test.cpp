#include "ui/pregame/uicardpath.h"

#include "testing/zv_test.h"

#include <cmath>

namespace {

// The spline in its textbook form, to check the control's coefficients.
CVector3 TextbookCatmullRom(const CVector3& p0, const CVector3& p1, const CVector3& p2, const CVector3& p3, float f) {
    auto one = [f](float a, float b, float c, float d) {
        return 0.5f * (2 * b + (-a + c) * f + (2 * a - 5 * b + 4 * c - d) * f * f + (-a + 3 * b - 3 * c + d) * f * f * f);
    };
    return {one(p0.x, p1.x, p2.x, p3.x), one(p0.y, p1.y, p2.y, p3.y), one(p0.z, p1.z, p2.z, p3.z)};
}

void ExpectNear3(const CVector3& a, const CVector3& b, float tolerance, const char* what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

TEST(UiCardPath, PathPointsAndFieldOfViewByTheFrameShape) {
    struct Case {
        const char* name;
        float w, h, cardHeight;
        uint32_t visible;
        float factor, fov;
    };
    const Case cases[] = {
        // 2 / a above 1.2 x height: the wide view.
        {"square frame", 1, 1, 0.6f, 4, 2.0f, 1.308997f},
        {"4:3 screen", 1024, 768, 0.6f, 4, 2.0f, 1.308997f},
        {"no height counts as square", 300, 0, 0.6f, 4, 2.0f, 1.308997f},
        // A wide strip: the factor follows the aspect.
        {"wide strip", 2048, 256, 0.4f, 8, 8.0f * 0.48f, 2.0f * std::atan(8.0f * 0.48f * 0.3836635f)},
    };
    for (const Case& c : cases) {
        UiCardPath path;
        UiCardPathBuild(&path, 0.6f, c.cardHeight, -0.2f, 0.0f, c.visible, c.w, c.h);
        EXPECT_NEAR(path.halfWidthFactor, c.factor, 1e-5f) << c.name;
        EXPECT_NEAR(path.fov, c.fov, 1e-5f) << c.name;
        ASSERT_EQ(path.points.size(), c.visible - 1) << c.name;
        const float e = 0.3f + 0.5f * c.factor;
        const uint32_t n = c.visible - 1;
        for (uint32_t i = 0; i < n; ++i) {
            const float angle = 3.14159265f * float(i) / float(n - 1);
            ExpectNear3(path.points[i], {-e * std::cos(angle), 0.0f, -0.2f + e * 0.2f * std::sin(angle)}, 1e-5f,
                        c.name);
        }
        // The ends at the ends' depth, left to right.
        EXPECT_NEAR(path.points.front().x, -e, 1e-6f) << c.name;
        EXPECT_NEAR(path.points.back().x, e, 1e-5f) << c.name;
        EXPECT_NEAR(path.points.front().z, -0.2f, 1e-6f) << c.name;
    }
}

TEST(UiCardPath, CatmullRomAtSamplePointsAndTheKnots) {
    UiCardPath path;
    UiCardPathBuild(&path, 0.4f, 0.4f, 0.0f, 1.0f, 8, 1024, 256);
    const std::vector<CVector3>& P = path.points;
    const uint32_t n = uint32_t(P.size());
    ASSERT_EQ(n, 7u);
    for (float t : {0.0f, 0.05f, 0.1f, 0.25f, 1.0f / 3.0f, 0.5f, 0.62f, 0.75f, 0.9f, 0.99f, 1.0f}) {
        CVector3 position{}, tangent{};
        UiCardPathPoint(P, t, &position, &tangent);
        const float u = t * float(n - 1);
        const uint32_t i0 = uint32_t(std::floor(u)), i1 = uint32_t(std::ceil(u));
        const CVector3& p0 = P[i0 ? i0 - 1 : 0];
        const CVector3& p3 = P[i1 + 1 < n ? i1 + 1 : i1];
        const float f = u - float(i0);
        ExpectNear3(position, TextbookCatmullRom(p0, P[i0], P[i1], p3, f), 1e-5f, "position");
        // The tangent is the position's derivative in f.
        const float h = 1e-3f;
        if (i0 != i1) {
            const CVector3 a = TextbookCatmullRom(p0, P[i0], P[i1], p3, f - h);
            const CVector3 b = TextbookCatmullRom(p0, P[i0], P[i1], p3, f + h);
            ExpectNear3(tangent, {(b.x - a.x) / (2 * h), (b.y - a.y) / (2 * h), (b.z - a.z) / (2 * h)}, 2e-3f,
                        "tangent");
        }
    }
    // On a knot the segment collapses to the knot itself (floor and ceil
    // agree) and the tangent is half the step from the knot before.
    for (uint32_t k = 0; k < n; ++k) {
        const float t = float(k) / float(n - 1);
        CVector3 position{}, tangent{};
        UiCardPathPoint(P, t, &position, &tangent);
        ExpectNear3(position, P[k], 1e-6f, "knot");
        const CVector3& before = P[k ? k - 1 : 0];
        ExpectNear3(tangent, {(P[k].x - before.x) / 2, (P[k].y - before.y) / 2, (P[k].z - before.z) / 2}, 1e-5f,
                    "knot tangent");
    }
    // The path is continuous across a knot.
    CVector3 a{}, b{};
    UiCardPathPoint(P, 0.5f - 1e-5f, &a, nullptr);
    UiCardPathPoint(P, 0.5f + 1e-5f, &b, nullptr);
    ExpectNear3(a, b, 1e-3f, "continuous");
}

TEST(UiCardPath, PositionsAndScrollLimitsByCardCount) {
    struct Case {
        uint32_t count, visible;
        std::vector<float> t;   // at scroll 0
        float limit;            // negative: the scroll stays 0
    };
    const Case cases[] = {
        {1, 4, {0.5f}, -1},
        {2, 4, {1.0f / 3, 2.0f / 3}, -1},
        {3, 4, {1.0f / 6, 0.5f, 5.0f / 6}, 1.0f / 3},
        {8, 4, {-2.0f / 3, -1.0f / 3, 0.0f, 1.0f / 3, 2.0f / 3, 1.0f, 4.0f / 3, 5.0f / 3}, 3.5f / 3},
        // Fewer cards than the visible positions minus 2: centred, no scroll.
        {5, 8, {3.0f / 14, 5.0f / 14, 0.5f, 9.0f / 14, 11.0f / 14}, -1},
        {7, 8, {1.0f / 14, 3.0f / 14, 5.0f / 14, 0.5f, 9.0f / 14, 11.0f / 14, 13.0f / 14}, 1.0f / 7},
        {20, 8, {}, (9.5f - 2.0f) / 7},
    };
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < c.t.size(); ++i)
            EXPECT_NEAR(UiCardPathPosition(c.count, c.visible, i, 0.0f), c.t[i], 1e-6f) << c.count << " " << i;
        const float limit = UiCardPathScrollLimit(c.count, c.visible);
        if (c.limit < 0)
            EXPECT_LT(limit, 0.0f) << c.count;
        else
            EXPECT_NEAR(limit, c.limit, 1e-6f) << c.count;
        // The scroll moves every card by the same amount.
        EXPECT_NEAR(UiCardPathPosition(c.count, c.visible, 0, 0.25f) - UiCardPathPosition(c.count, c.visible, 0, 0),
                    0.25f, 1e-6f);
    }
    // At the largest scroll either way the end card of many stops a place
    // and a half in from its end of the path.
    const float m = UiCardPathScrollLimit(20, 8);
    EXPECT_NEAR(UiCardPathPosition(20, 8, 0, m), 1.5f / 7, 1e-5f);
    EXPECT_NEAR(UiCardPathPosition(20, 8, 19, -m), 5.5f / 7, 1e-5f);
}

TEST(UiCardPath, SideBySideOffsets) {
    EXPECT_EQ(UiCardLineOffset(1, 0, 0.5f), 0.0f);
    EXPECT_EQ(UiCardLineOffset(2, 0, 0.5f), -0.25f);
    EXPECT_EQ(UiCardLineOffset(2, 1, 0.5f), 0.25f);
    EXPECT_EQ(UiCardLineOffset(0, 0, 0.5f), 0.0f);
}

TEST(UiCardPath, PickRaysHitTheCardsTheyPointAt) {
    const float fov = 1.308997f, aspect = 4.0f / 3.0f;
    const float across = std::tan(fov / 2);
    const UiCardFrame centre = UiCardFrameAt({0, 0, 0}, {1, 0, 0}, 0.0f, 1.0f);
    // Upright at the origin, facing the camera.
    ExpectNear3(centre.axisX, {1, 0, 0}, 1e-6f, "x");
    ExpectNear3(centre.axisY, {0, 1, 0}, 1e-6f, "y");
    ExpectNear3(centre.axisZ, {0, 0, 1}, 1e-6f, "z");
    const UiCardFrame flat = UiCardFrameAt({0, 0, 0}, {0, 0, 0}, -3.14159265f / 2, 1.0f);
    const UiCardFrame right = UiCardFrameAt({0.5f, 0, 0}, {1, 0, 0.2f}, 0.0f, 1.2f);
    struct Case {
        const char* name;
        const UiCardFrame* frame;
        float x, y;
        bool hit;
    };
    // The screen point of a world point (x, y) at depth z.
    auto Screen = [&](float x, float y, float z, float* sx, float* sy) {
        *sx = x / ((z + UI_CARD_EYE_DISTANCE) * across);
        *sy = y * aspect / ((z + UI_CARD_EYE_DISTANCE) * across);
    };
    float cx = 0, cy = 0, ex = 0, ey = 0, rx = 0, ry = 0;
    Screen(0.16f, 0.16f, -0.005f, &cx, &cy);
    Screen(0.19f, 0.0f, -0.005f, &ex, &ey);
    Screen(0.5f, 0.0f, 0.0f, &rx, &ry);
    const Case cases[] = {
        {"the centre", &centre, 0, 0, true},
        {"inside a corner", &centre, cx, cy, true},
        {"beside the face", &centre, ex, ey, false},
        {"a card lying flat is missed", &flat, 0, 0, false},
        {"a turned, grown card", &right, rx, ry, true},
        {"left of the turned card", &right, 0, 0, false},
    };
    for (const Case& c : cases) {
        CVector3 origin{}, direction{};
        UiCardPickRay(c.x, c.y, fov, aspect, &origin, &direction);
        EXPECT_NEAR(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z, 1.0f, 1e-5f);
        const float d = UiCardHitRect(*c.frame, -0.175f, -0.175f, 0.175f, 0.175f, -0.005f, 0.01f, origin, direction);
        EXPECT_EQ(d >= 0.0f, c.hit) << c.name;
    }
    // The distance of a hit along the ray.
    CVector3 origin{}, direction{};
    UiCardPickRay(0, 0, fov, aspect, &origin, &direction);
    EXPECT_NEAR(UiCardHitRect(centre, -0.1f, -0.1f, 0.1f, 0.1f, -0.005f, 0.0f, origin, direction),
                UI_CARD_EYE_DISTANCE - 0.005f, 1e-5f);
    // The tolerance widens the rectangle with the distance.
    float sx = 0, sy = 0;
    Screen(0.105f, 0.0f, -0.005f, &sx, &sy);
    UiCardPickRay(sx, sy, fov, aspect, &origin, &direction);
    EXPECT_LT(UiCardHitRect(centre, -0.1f, -0.1f, 0.1f, 0.1f, -0.005f, 0.0f, origin, direction), 0.0f);
    EXPECT_GE(UiCardHitRect(centre, -0.1f, -0.1f, 0.1f, 0.1f, -0.005f, 0.01f, origin, direction), 0.0f);
}

}  // namespace
