#include "engine/gr/transform/grbound.h"

#include "testing/zv_test.h"

#include <cmath>
#include <limits>

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

void ExpectZero(const GrBound& b, const char* what) {
    const float* f = &b.center.x;
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(f[i], 0) << what << ": float " << i;
}

TEST(GrBound, FromBoxPointsAndSpheres) {
    GrBound b;
    const GrVector3 lo = {0, 0, 0}, hi = {2, 2, 2};
    GrBoundFromBox(&b, &lo, &hi);
    EXPECT_EQ(b.center.x, 1); EXPECT_EQ(b.center.z, 1); EXPECT_EQ(b.m_boxExtent.y, 1);
    EXPECT_NEAR(b.m_sphereRadius, 1.732f, 0.01f);

    GrBoundFromPoints(&b, 0, nullptr, 12);
    ExpectZero(b, "no points");
    const GrVector3 one = {3, -4, 5};
    GrBoundFromPoints(&b, 1, &one, 12);
    EXPECT_EQ(b.center.x, 3); EXPECT_EQ(b.center.y, -4); EXPECT_EQ(b.m_boxExtent.z, 0);
    EXPECT_NEAR(b.m_sphereRadius, 0, 1e-6f);

    // Vertices of five floats: the points are read at the stride.
    const float vertices[3][5] = {{0, 0, 0, 9, 9}, {4, 0, 0, 9, 9}, {0, 2, 0, -9, -9}};
    GrBoundFromPoints(&b, 3, reinterpret_cast<const GrVector3*>(vertices[0]), sizeof(vertices[0]));
    EXPECT_EQ(b.center.x, 2); EXPECT_EQ(b.center.y, 1); EXPECT_EQ(b.m_boxExtent.x, 2);
    EXPECT_NEAR(b.m_sphereRadius, std::sqrt(5.0f), 0.02f);   // the farthest point, not the box corner

    const GrSphere spheres[2] = {{0, 0, 0, 1}, {4, 0, 0, 1}};
    GrBoundFromSpheres(&b, 2, spheres);
    EXPECT_EQ(b.center.x, 2); EXPECT_EQ(b.m_boxExtent.x, 3); EXPECT_EQ(b.m_boxExtent.y, 1);
    EXPECT_NEAR(b.m_sphereRadius, std::sqrt(11.0f), 0.03f);   // the box's half diagonal
    EXPECT_ASSERT(GrBoundFromSpheres(&b, 0, spheres), "count");
}

// Model files may carry coordinates that are not numbers; every builder
// gives the zero bound for them instead of stopping the program.
TEST(GrBound, InputThatIsNotANumberGivesTheZeroBound) {
    GrBound b;
    const GrVector3 lo = {0, NaN, 0}, hi = {2, 2, 2};
    GrBoundFromBox(&b, &lo, &hi);
    ExpectZero(b, "box");
    const GrVector3 allNaN = {NaN, NaN, NaN};
    GrBoundFromBox(&b, &allNaN, &hi);
    ExpectZero(b, "box of NaN");

    const GrVector3 first[3] = {{NaN, NaN, NaN}, {1, 1, 1}, {2, 2, 2}};
    GrBoundFromPoints(&b, 3, first, sizeof(GrVector3));
    ExpectZero(b, "first point");
    const GrVector3 middle[3] = {{1, 1, 1}, {0, NaN, 0}, {2, 2, 2}};
    GrBoundFromPoints(&b, 3, middle, sizeof(GrVector3));
    ExpectZero(b, "middle point");

    const GrSphere spheres[2] = {{0, 0, 0, 1}, {4, 0, 0, NaN}};
    GrBoundFromSpheres(&b, 2, spheres);
    ExpectZero(b, "sphere radius");

    // The cleared bound passes the frustum test's own check.
    const GrPlane planes[5] = {{1, 0, 0, -10}, {0, 1, 0, -10}, {-1, 0, 0, -10}, {0, -1, 0, -10}, {0, 0, 1, -10}};
    float factor;
    EXPECT_EQ(GrBoundTestFrustum(&b, planes, 20, 0, nullptr, &factor), 1u);

    // Infinite input is not repaired: the bound then covers everything.
    const GrVector3 origin = {0, 0, 0}, far = {INF, 0, 0};
    GrBoundFromBox(&b, &origin, &far);
    EXPECT_NE(b.m_sphereRadius, 0);
}

TEST(GrBound, BoxesThatOnlyTouchDoNotOverlap) {
    GrBound b;
    const GrVector3 lo = {0, 0, 0}, hi = {2, 2, 2};
    GrBoundFromBox(&b, &lo, &hi);
    struct Case {
        GrVector3 lo, hi;
        uint32_t overlap, touch;
    } cases[] = {
        {{2, 0, 0}, {4, 2, 2}, 0, 1},         {{1.9f, 0, 0}, {4, 2, 2}, 1, 1}, {{-1, -1, -1}, {3, 3, 3}, 1, 1},
        {{0.5f, 0.5f, 0.5f}, {1, 1, 1}, 1, 1}, {{0, 0, -3}, {2, 2, 0}, 0, 1},   {{0, 3, 0}, {2, 4, 2}, 0, 0},
        {{2.1f, 0, 0}, {4, 2, 2}, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GrBoundTestBox(&b, &c.lo, &c.hi), c.overlap) << c.lo.x << "," << c.lo.y << "," << c.lo.z;
        EXPECT_EQ(GrBoundTouchesBox(&b, &c.lo, &c.hi), c.touch) << c.lo.x << "," << c.lo.y << "," << c.lo.z;
    }
    // A flat bound (a floor) overlaps no box, yet a box around it touches it.
    GrBound flat;
    const GrVector3 floorLo = {-5, -1, -5}, floorHi = {5, -1, 5};
    GrBoundFromBox(&flat, &floorLo, &floorHi);
    const GrVector3 cubeLo = {-30, -30, -30}, cubeHi = {30, 30, 30};
    EXPECT_EQ(GrBoundTestBox(&flat, &cubeLo, &cubeHi), 0u);
    EXPECT_EQ(GrBoundTouchesBox(&flat, &cubeLo, &cubeHi), 1u);
    const GrPlane plane = {0, 1, 0, -5};
    EXPECT_EQ(GrBoundPlaneDistance(&b, &plane), -4);
}

// A frustum of planes at +-100 in x and y, the far plane at z = 100 and the
// eye 200 back: sides 0 and 2 face +x and -x, sides 1 and 3 +y and -y.
const GrPlane FRUSTUM[5] = {{1, 0, 0, -100}, {0, 1, 0, -100}, {-1, 0, 0, -100}, {0, -1, 0, -100}, {0, 0, 1, -100}};
constexpr float DEPTH = 200;

GrBound BoundAt(const GrVector3& centre, const GrVector3& extent) {
    GrVector3 lo = {centre.x - extent.x, centre.y - extent.y, centre.z - extent.z};
    GrVector3 hi = {centre.x + extent.x, centre.y + extent.y, centre.z + extent.z};
    GrBound b;
    GrBoundFromBox(&b, &lo, &hi);
    return b;
}

TEST(GrBound, FrustumTestOfBoxesStraddlingEachPlane) {
    struct Case {
        const char* what;
        float distance;   // of the centre outside the plane
        float across;     // the box's extent along the plane's normal (10 along the others)
        uint32_t visible;
    } cases[] = {
        {"thin box just outside: the sphere crosses, the box does not", 0.8f, 0.5f, 0},
        {"thin box across the plane: not even marked", 0.3f, 0.5f, 1},
        {"thin box half inside", -0.2f, 0.5f, 1},
        {"thick box across the plane: marked, its inner corner inside", 2, 5, 1},
        {"thick box wholly outside", 6, 5, 0},
        {"sphere wholly outside", 15, 0.5f, 0},
        {"wholly inside", -20, 0.5f, 1},
    };
    for (uint32_t k = 0; k < 5; ++k) {
        const GrPlane& p = FRUSTUM[k];
        for (const Case& c : cases) {
            float at = 100 + c.distance;
            GrVector3 centre = {p.x * at, p.y * at, p.z * at};
            GrVector3 extent = {p.x ? c.across : 10, p.y ? c.across : 10, p.z ? c.across : 10};
            GrBound b = BoundAt(centre, extent);
            float factor = -1;
            EXPECT_EQ(GrBoundTestFrustum(&b, FRUSTUM, DEPTH, 0, nullptr, &factor), c.visible)
                << "plane " << k << ": " << c.what;
            if (c.visible)
                EXPECT_GT(factor, 0) << "plane " << k << ": " << c.what;
            else
                EXPECT_EQ(factor, 0) << "plane " << k << ": " << c.what;
        }
    }
}

TEST(GrBound, FrustumDepthFactorAndTheEye) {
    float factor;
    GrBound b = BoundAt({0, 0, 100}, {1, 1, 1});   // centred on the far plane
    EXPECT_EQ(GrBoundTestFrustum(&b, FRUSTUM, DEPTH, 0, nullptr, &factor), 1u);
    EXPECT_NEAR(factor, (DEPTH - b.m_sphereRadius) * 0.99902344f / DEPTH + 0.0009765625f, 1e-6f);
    b = BoundAt({0, 0, -100 + 1.8f}, {1, 1, 1});   // touching the eye
    EXPECT_EQ(GrBoundTestFrustum(&b, FRUSTUM, DEPTH, 0, nullptr, &factor), 1u);
    EXPECT_NEAR(factor, 0.0009765625f, 1e-3f);
    b = BoundAt({0, 0, -103}, {1, 1, 1});   // behind the eye
    EXPECT_EQ(GrBoundTestFrustum(&b, FRUSTUM, DEPTH, 0, nullptr, &factor), 0u);

    // A frustum of no depth gives the nearest factor, not a NaN.
    const GrPlane flat[5] = {FRUSTUM[0], FRUSTUM[1], FRUSTUM[2], FRUSTUM[3], {0, 0, 1, 0}};
    GrBound zero;
    GrBoundClear(&zero);
    EXPECT_EQ(GrBoundTestFrustum(&zero, flat, 0, 0, nullptr, &factor), 1u);
    EXPECT_EQ(factor, 0.0009765625f);

    GrBound odd = {{0, 0, 0}, 1, {3, 4, 5}};
    EXPECT_ASSERT(GrBoundTestFrustum(&odd, FRUSTUM, DEPTH, 0, nullptr, &factor), "minBoxDist <= m_sphereRadius");
}

TEST(GrBound, OccludersHideWhatLiesWhollyBehindThem) {
    // Behind a quad at z = 50: inside |x| <= 5, |y| <= 5 and z >= 50. The
    // second group lies elsewhere and hides nothing here.
    const GrPlane occluders[10] = {{1, 0, 0, -5},  {-1, 0, 0, -5}, {0, 1, 0, -5},  {0, -1, 0, -5},
                                   {0, 0, -1, 50}, {1, 0, 0, 50},  {-1, 0, 0, -60}, {0, 1, 0, -5},
                                   {0, -1, 0, -5}, {0, 0, -1, 0}};
    float factor;
    GrBound hidden = BoundAt({0, 0, 70}, {1, 1, 1});
    EXPECT_EQ(GrBoundTestFrustum(&hidden, FRUSTUM, DEPTH, 10, occluders, &factor), 0u);
    EXPECT_EQ(GrBoundTestFrustum(&hidden, FRUSTUM, DEPTH, 5 /* the other group only */, occluders + 5, &factor), 1u);
    const GrVector3 pokes[] = {{4.5f, 0, 70}, {-4.5f, 0, 70}, {0, 4.5f, 70}, {0, -4.5f, 70}, {0, 0, 50.5f}};
    for (const GrVector3& at : pokes) {
        GrBound b = BoundAt(at, {1, 1, 1});
        EXPECT_EQ(GrBoundTestFrustum(&b, FRUSTUM, DEPTH, 10, occluders, &factor), 1u)
            << at.x << "," << at.y << "," << at.z;
    }
}

TEST(GrBound, ConesAndRays) {
    const GrVector3 origin = {0, 0, 0}, along = {0, 1, 0};
    const GrSphere aside = {0, 10, 3, 1};
    EXPECT_EQ(GrSphereTestCone(&aside, &origin, &along, 0.1f), 0u);    // 10 x 0.1 + 1 < 3
    EXPECT_EQ(GrSphereTestCone(&aside, &origin, &along, 0.25f), 1u);   // 3.5 >= 3
    const GrSphere behind = {0, -3, 0, 2};
    EXPECT_EQ(GrSphereTestCone(&behind, &origin, &along, 10), 0u);   // behind the origin the ray does not widen
    const GrSphere around = {0, -1, 0, 2};
    EXPECT_EQ(GrSphereTestCone(&around, &origin, &along, 0), 1u);

    const GrSphere ahead = {0, 10, 0, 2};
    EXPECT_NEAR(GrSphereRayDistance(&ahead, &origin, &along), 8, 0.05f);
    EXPECT_EQ(GrSphereRayDistance(&around, &origin, &along), 0);   // from inside
    EXPECT_EQ(GrSphereRayDistance(&behind, &origin, &along), INF);
    EXPECT_EQ(GrSphereRayDistance(&aside, &origin, &along), INF);
}

}  // namespace
