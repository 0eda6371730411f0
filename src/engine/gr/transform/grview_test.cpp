/*
 * Checks view snapshots through the module's public calls: sharing and recycling, the points,
 * planes and depth derived from a camera, occluder planes, and the matrices the back end fetches
 * by id. The transform stacks and the current view are module state, so the fixture resets them
 * around each test. A test sets the stacks first and asks for the view afterwards, because a later
 * change of view or projection drops the module's reference and a pointer held without a reference
 * of its own then names a spare.
 */
#include "engine/gr/transform/grview.h"

#include "engine/gr/transform/grbound.h"
#include "engine/gr/device/grdevice_fixture.h"
#include "engine/gr/transform/grtransform.h"

#include <cmath>

namespace {

// The stacks are reset both before and after a test, so a matrix left by one test cannot change
// the planes expected by the next.
class GrViewTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        IGrTransformResetAll();
    }
    // The order matters: the reset comes first, then the shutdown destroys the views while the
    // device still exists, and only then does the base class take the device down.
    void TearDown() override {
        IGrTransformResetAll();
        IGrViewShutdown();
        GrDeviceTest::TearDown();
    }

    // Looking from eye along +y with z up, a frustum of half size (4, 3) at
    // depth 50.
    static void Camera(const GrVector3& eye) {
        // The rectangle is measured at the far depth, so the half size grows in step with
        // distance: 4 by 3 at depth 50, 3.2 by 2.4 at depth 40.
        const GrRect4 rect = {-4, -3, 4, 3};
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformFrustum(GR_TRANSFORM_PROJECTION, &rect, 50);
        const GrVector3 target = {eye.x, eye.y + 10, eye.z}, up = {0, 0, 1};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    }
};

// Signed by the side of the plane: positive where the normal points. Frustum normals point out, so
// a point inside the frustum gives a negative value for all five planes.
float Distance(const GrPlane& p, const GrVector3& v) { return p.x * v.x + p.y * v.y + p.z * v.z + p.d; }

void ExpectNear(const GrVector3& a, const GrVector3& b, float tolerance, const char* what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// The camera is set up first, so the missing device is the only reason for the assertion.
TEST_F(GrViewTest, NoViewWithoutADevice) {
    Camera({0, 0, 0});
    EXPECT_ASSERT(IGrViewGetCurrent(), "IGrDeviceGetCount()");
}

TEST_F(GrViewTest, SharedUntilTheCameraChangesThenRecycled) {
    MakeDevice();
    Camera({0, 0, 0});
    // This pointer carries no reference of its own; the module holds the only one until AddRef
    // below makes it two.
    GrView* first = IGrViewGetCurrent();
    uint32_t firstId = first->Id();
    EXPECT_NE(firstId, DDI_INVALID_ID);
    EXPECT_EQ(IGrViewGetCurrent(), first);   // a second model drawn with the same camera
    first->AddRef();                         // which keeps it

    const GrVector3 move = {1, 0, 0};
    GrTransformTranslate(GR_TRANSFORM_VIEW, &move);   // drops the module's reference
    // Two references less the module's one leave the test's own, so the view stays alive and keeps
    // its id although it is no longer current.
    EXPECT_EQ(first->RefCount(), 1u);
    EXPECT_EQ(first->Id(), firstId);
    // The first view is still referenced here and cannot be taken for reuse, so the build has to
    // yield another object.
    GrView* second = IGrViewGetCurrent();
    EXPECT_NE(second, first);
    EXPECT_NE(second->Id(), firstId);

    IGrViewRelease(first);   // the last reference: kept for reuse, without an id
    // A waiting view keeps a count of 1, so the count alone does not tell a spare from a view in
    // use; the invalid id does.
    EXPECT_EQ(first->RefCount(), 1u);
    EXPECT_EQ(first->Id(), DDI_INVALID_ID);
    EXPECT_EQ(first->IdType(), DDI_IDS);
    EXPECT_EQ(IGrViewGetSpareCount(), 1u);

    GrTransformPush(GR_TRANSFORM_PROJECTION);   // any projection change drops the view too
    // The second view had only the module's reference, so dropping it puts that view behind the
    // first in the spare list.
    EXPECT_EQ(IGrViewGetSpareCount(), 2u);
    GrView* third = IGrViewGetCurrent();
    EXPECT_EQ(third, first);   // the oldest spare
    EXPECT_NE(third->Id(), DDI_INVALID_ID);
    EXPECT_EQ(IGrViewGetSpareCount(), 1u);

    const GrMatrix world{{{1, 0, 0, 5}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
    GrTransformLoad(GR_TRANSFORM_WORLD, &world);   // other kinds leave the view alone
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    EXPECT_EQ(IGrViewGetCurrent(), third);

    // The current view is released and destroyed along with the waiting one, so the pointers above
    // must not be used after this call.
    IGrViewShutdown();
    EXPECT_EQ(IGrViewGetSpareCount(), 0u);
}

TEST_F(GrViewTest, PerspectivePointsPlanesAndDepth) {
    MakeDevice();
    // An eye away from the origin with three different coordinates makes a swapped axis or a
    // forgotten translation show up.
    const GrVector3 eye = {10, 20, 30};
    Camera(eye);
    GrView* view = IGrViewGetCurrent();
    const GrPlane* planes;
    const GrVector3* points;
    IGrViewGetPlanes(view, &planes, &points);
    ExpectNear(points[0], eye, 1e-4f, "eye");
    // Screen x runs along up x forward, which is -x here.
    ExpectNear(points[1], {10 + 4, 70, 30 - 3}, 1e-3f, "far (-1, -1)");
    ExpectNear(points[2], {10 - 4, 70, 30 - 3}, 1e-3f, "far (1, -1)");
    ExpectNear(points[3], {10 - 4, 70, 30 + 3}, 1e-3f, "far (1, 1)");
    ExpectNear(points[4], {10 + 4, 70, 30 + 3}, 1e-3f, "far (-1, 1)");
    // The depth runs from the near face to the far face, not from the eye: with the near face at
    // 50 / 1024 = 0.049 the result is about 49.951.
    EXPECT_NEAR(view->m_depth, 50 - 50.0f / 1024, 1e-3f);

    // On the axis, 40 ahead of the eye, where the frustum still reaches 3.2 to the sides and 2.4
    // up and down.
    const GrVector3 inside = {10, 60, 30};
    for (int k = 0; k < 5; ++k)
        EXPECT_LT(Distance(planes[k], inside), 0) << "plane " << k;
    // The far plane lies at y = 20 + 50 = 70, so y = 71 is one unit outside.
    EXPECT_GT(Distance(planes[4], {10, 71, 30}), 0);
    EXPECT_GT(Distance(planes[0], {10 + 5, 70, 30}), 0);   // past the (-1, *) side
    EXPECT_GT(Distance(planes[2], {10 - 5, 70, 30}), 0);
    // At the far face z runs from 27 to 33, so 26 is past the lower side and 34 past the upper
    // one.
    EXPECT_GT(Distance(planes[1], {10, 70, 30 - 4}), 0);
    EXPECT_GT(Distance(planes[3], {10, 70, 30 + 4}), 0);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(Distance(planes[k], eye), 0, 1e-2f) << "side " << k << " goes through the eye";

    uint32_t id;
    const GrPlane* cullPlanes;
    float depth;
    uint32_t occluderCount;
    const GrPlane* occluders;
    IGrViewGetCullData(view, &id, &cullPlanes, &depth, &occluderCount, &occluders);
    EXPECT_EQ(id, view->Id());
    // The same address, not just equal values: both calls hand out the view's own plane array, so
    // it is valid only as long as the view is.
    EXPECT_EQ(cullPlanes, planes);
    EXPECT_EQ(depth, view->m_depth);
    EXPECT_EQ(occluderCount, 0u);
    EXPECT_EQ(IGrViewGetMatrix(view)->m[2][3], GrTransformGetCurrent(GR_TRANSFORM_VIEW)->m[2][3]);
}

// Orthographic sides are parallel to the view direction and do not meet in one point, so the check
// against the eye used for a perspective view is replaced by one near corner for each side.
TEST_F(GrViewTest, OrthographicSidesGoThroughTheNearCorners) {
    MakeDevice();
    const GrRect4 rect = {-8, -6, 8, 6};
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, &rect, 100);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrView* view = IGrViewGetCurrent();
    const GrPlane* planes;
    const GrVector3* points;
    IGrViewGetPlanes(view, &planes, &points);
    ExpectNear(points[0], {0, 0, 0}, 1e-5f, "centre of the near face");
    ExpectNear(points[3], {8, 6, 100}, 1e-3f, "far (1, 1)");
    const GrVector3 nearCorners[4] = {{-8, -6, 0}, {8, -6, 0}, {8, 6, 0}, {-8, 6, 0}};
    // Side k passes through the second far corner of its pair, here counted from 0: side 0 is
    // built on (p1, p4), and p4 is corner 3.
    const int sideCorner[4] = {3, 0, 1, 2};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(Distance(planes[k], nearCorners[sideCorner[k]]), 0, 0.1f) << "side " << k;
    // Side 0 is the plane x = -8 with its normal towards -x, so -7 is inside and -9 outside.
    EXPECT_LT(Distance(planes[0], {-7, 0, 50}), 0);
    EXPECT_GT(Distance(planes[0], {-9, 0, 50}), 0);
    EXPECT_GT(Distance(planes[4], {0, 0, 101}), 0);   // far plane (p3, p4, p1) faces out
    EXPECT_LT(Distance(planes[4], {0, 0, 99}), 0);
    // The near face is at 100 / 1024 = 0.098, which leaves about 99.902.
    EXPECT_NEAR(view->m_depth, 100 - 100.0f / 1024, 1e-3f);
}

TEST_F(GrViewTest, OccludersFaceTheEye) {
    MakeDevice();
    Camera({0, 0, 0});
    // A quad at y = 30 wound one way, then the other.
    const GrVector3 front[4] = {{-1, 30, -1}, {1, 30, -1}, {1, 30, 1}, {-1, 30, 1}};
    // The same corners in reverse order, which flips the normal that the winding alone would give.
    const GrVector3 back[4] = {front[3], front[2], front[1], front[0]};
    // No view has been asked for yet in this test; the view fetched on the next line already
    // carries the planes.
    GrViewSetOccluders(1, front);
    GrView* view = IGrViewGetCurrent();
    ASSERT_EQ(view->m_occluders.Count(), 5u);
    // Copied by value, because the next GrViewSetOccluders replaces the contents of the view's
    // array.
    GrPlane fromFront[5];
    for (int k = 0; k < 5; ++k)
        fromFront[k] = view->m_occluders[k];

    GrViewSetOccluders(1, back);
    ASSERT_EQ(view->m_occluders.Count(), 5u);
    // The quad's own plane faces the eye either way.
    EXPECT_GT(Distance(view->m_occluders[0], {0, 0, 0}), 0);
    EXPECT_GT(Distance(fromFront[0], {0, 0, 0}), 0);

    uint32_t id, count;
    const GrPlane* planes;
    const GrPlane* occluders;
    float depth, factor;
    for (const GrVector3* quad : {front, back}) {
        GrViewSetOccluders(1, quad);
        // Fetched again for each quad: the occluder pointer leads into an array that the call
        // above has just refilled.
        IGrViewGetCullData(view, &id, &planes, &depth, &count, &occluders);
        GrBound hidden, beside, before;
        // The shadow is 1.37 wide at y = 41.
        const GrVector3 h0 = {-0.2f, 40.8f, -0.2f}, h1 = {0.2f, 41.2f, 0.2f};
        // The quad's half width of 1 at y = 30 casts a shadow of half width 41 / 30 = 1.37 at y =
        // 41. This box spans x from 1.3 to 1.7 and so sticks out of the shadow, while the hidden
        // box, within 0.2 of the axis, lies wholly inside.
        const GrVector3 s0 = {1.3f, 40.8f, -0.2f}, s1 = {1.7f, 41.2f, 0.2f};
        const GrVector3 b0 = {-0.2f, 19.8f, -0.2f}, b1 = {0.2f, 20.2f, 0.2f};
        GrBoundFromBox(&hidden, &h0, &h1);
        GrBoundFromBox(&beside, &s0, &s1);
        GrBoundFromBox(&before, &b0, &b1);
        // A result of 0 means culled and 1 means still to be drawn. A box partly out of the
        // shadow, or nearer than the quad, has to stay.
        EXPECT_EQ(GrBoundTestFrustum(&hidden, planes, depth, count, occluders, &factor), 0u);
        EXPECT_EQ(GrBoundTestFrustum(&beside, planes, depth, count, occluders, &factor), 1u);
        EXPECT_EQ(GrBoundTestFrustum(&before, planes, depth, count, occluders, &factor), 1u);
    }

    // With a count of 0 the quads are not needed, so null clears the list.
    GrViewSetOccluders(0, nullptr);
    EXPECT_EQ(view->m_occluders.Count(), 0u);
    GrViewSetOccluders(1, front);
    const GrVector3 move = {0, 1, 0};
    // The view had only the module's reference, so it becomes the one spare and the next build
    // takes it back. The count of 0 shows that a recycled view does not bring its old occluders
    // along.
    GrTransformTranslate(GR_TRANSFORM_VIEW, &move);
    IGrViewGetCullData(IGrViewGetCurrent(), &id, &planes, &depth, &count, &occluders);
    EXPECT_EQ(count, 0u) << "a new view starts without occluders";
}

TEST_F(GrViewTest, TheBackEndReadsTheMatricesById) {
    MakeDevice();
    Camera({1, 2, 3});
    GrView* view = IGrViewGetCurrent();
    float v[16], p[16], eye[3];
    // Goes through the accessor table with the id alone, the way the back end reaches a view
    // without seeing a GrView pointer.
    IGrDdiGetAccessors()->IGrViewGetMatrices(view->Id(), v, p, eye);
    EXPECT_NEAR(eye[0], 1, 1e-5f); EXPECT_NEAR(eye[1], 2, 1e-5f); EXPECT_NEAR(eye[2], 3, 1e-5f);
    float expect[16];
    GrMatrixToDeviceAffine(expect, &view->m_view);
    // Compared exactly: both sides come from the same conversion of the same matrix, so there is
    // no rounding to allow for.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(v[i], expect[i]) << i;
    // A 1 here with a 0 in the last element makes w equal to the view depth, which is what the
    // perspective divide needs.
    EXPECT_EQ(p[2 * 4 + 3], 1);   // perspective form
    EXPECT_EQ(p[3 * 4 + 3], 0);

    const GrRect4 rect = {-1, -1, 1, 1};
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, &rect, 10);
    // The projection change dropped the former view and with it its id, so both must be taken
    // afresh.
    view = IGrViewGetCurrent();
    IGrDdiGetAccessors()->IGrViewGetMatrices(view->Id(), v, p, eye);
    EXPECT_EQ(p[3 * 4 + 3], 1);   // affine form
    // Depth 10 is scaled to 1, so the z factor is 1 / 10.
    EXPECT_EQ(p[2 * 4 + 2], 0.1f);
}

}  // namespace
