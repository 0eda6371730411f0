/*
 * Checks the transform stacks by driving them through their calls and reading back slot positions,
 * matrices and flags. Most tests run a table of steps or cases, each a closure with its expected
 * outcome; in the step tables a step starts from where the one before it stopped, so their order
 * matters. The fixture resets the process-wide stacks around each test. Results are compared with
 * hand-worked numbers or with ReferenceInverse, which computes an inverse by elimination instead
 * of from closed-form factors.
 */
#include "engine/gr/transform/grtransform.h"

#include "testing/zv_test.h"

#include <cmath>
#include <functional>
#include <numbers>

namespace {

// The stacks outlive a single test, so they are reset on both sides: a test starts at slot 0 with
// identity, and what it pushed cannot shift the positions another test expects.
class GrTransformTest : public ::testing::Test {
protected:
    void SetUp() override { IGrTransformResetAll(); }
    void TearDown() override { IGrTransformResetAll(); }
};

// A reference inverse of the 4 x 4 affine matrix, in double precision.
GrMatrix ReferenceInverse(const GrMatrix& m) {
    // Columns 0 to 2 hold the linear part, column 3 the translation and columns 4 to 6 the
    // identity, which elimination turns into the inverse of the linear part.
    double a[3][7];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 7; ++j)
            a[i][j] = j < 3 ? m.m[i][j] : (j == 3 ? m.m[i][3] : (j - 4 == i ? 1 : 0));
    // Gauss-Jordan on the linear part, carrying the translation column and
    // the identity.
    for (int col = 0; col < 3; ++col) {
        // Taking the largest remaining entry as pivot avoids dividing by a zero or tiny diagonal,
        // as with the axes {0, 1, 0}, {-1, 0, 0}, whose first diagonal entry is 0.
        int pivot = col;
        for (int row = col + 1; row < 3; ++row)
            if (std::fabs(a[row][col]) > std::fabs(a[pivot][col]))
                pivot = row;
        for (int j = 0; j < 7; ++j)
            std::swap(a[col][j], a[pivot][j]);
        // A singular linear part leaves a zero here, so the matrix passed in has to be invertible.
        double inv = 1 / a[col][col];
        for (int j = 0; j < 7; ++j)
            a[col][j] *= inv;
        for (int row = 0; row < 3; ++row)
            if (row != col) {
                // The factor is copied first because the loop overwrites a[row][col] at j == col,
                // and the later columns still need the old value.
                double f = a[row][col];
                for (int j = 0; j < 7; ++j)
                    a[row][j] -= f * a[col][j];
            }
    }
    GrMatrix out{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = float(a[i][4 + j]);
        // Column 3 now holds the inverse linear part times the translation, and the inverse moves
        // by its negative. Scale 2 with translation 4 gives 0.5 and -2: 3 maps to 10, and 10 * 0.5
        // - 2 is 3 again.
        out.m[i][3] = float(-a[i][3]);
    }
    return out;
}

// The 1 in the tolerance keeps it from vanishing for entries near zero, while large entries get a
// proportional margin: with relative 1e-3 an expected 9 may be off by 0.01. Flags are not
// compared.
void ExpectNearMatrix(const GrMatrix& a, const GrMatrix& b, float relative, const char* what) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], relative * (1 + std::fabs(b.m[i][j])))
                << what << ": entry " << i << "," << j;
}

struct Position {
    uint32_t push;
    uint32_t slot;
};

Position At(uint32_t kind) { return {IGrTransformGetPushIndex(kind), IGrTransformGetMatrixIndex(kind)}; }

// The steps form one continuous sequence on the world stack, so inserting or reordering one
// changes the positions expected of those after it.
TEST_F(GrTransformTest, SlotRules) {
    const GrVector3 v = {1, 2, 3};
    const GrVector3 axis = {0, 0, 1};
    const uint32_t W = GR_TRANSFORM_WORLD;
    // The expected position is the push level followed by the slot, both read after the operation
    // has run.
    struct Step {
        const char* what;
        std::function<void()> op;
        Position after;
    } steps[] = {
        {"identity on a fresh stack rebuilds slot 1", [] { GrTransformIdentity(GR_TRANSFORM_WORLD); }, {0, 1}},
        {"translate at level 0 with slot 1 not saved: in place", [&] { GrTransformTranslate(W, &v); }, {0, 1}},
        {"rotate always appends", [&] { GrTransformRotate(W, 0.5f, &axis); }, {0, 2}},
        {"push saves slot 2", [] { GrTransformPush(GR_TRANSFORM_WORLD); }, {1, 2}},
        {"translate of the saved slot appends", [&] { GrTransformTranslate(W, &v); }, {1, 3}},
        {"a second translate changes slot 3 in place", [&] { GrTransformTranslate(W, &v); }, {1, 3}},
        {"strip in place too", [] { GrTransformStrip(GR_TRANSFORM_WORLD, GR_STRIP_TRANSLATION); }, {1, 3}},
        {"scale appends", [] { GrTransformScale(GR_TRANSFORM_WORLD, 2); }, {1, 4}},
        {"push saves slot 4", [] { GrTransformPush(GR_TRANSFORM_WORLD); }, {2, 4}},
        {"strip of the saved slot appends", [] { GrTransformStrip(GR_TRANSFORM_WORLD, GR_STRIP_SCALE); }, {2, 5}},
        {"identity rebuilds after the last push", [] { GrTransformIdentity(GR_TRANSFORM_WORLD); }, {2, 5}},
        {"scale appends", [] { GrTransformScale(GR_TRANSFORM_WORLD, 3); }, {2, 6}},
        {"revert 1 returns to the pushed slot at the same level", [] { GrTransformRevert(GR_TRANSFORM_WORLD, 1); },
         {2, 4}},
        {"load rebuilds", [] {
             GrMatrix m{{{1, 0, 0, 9}, {0, 1, 0, 9}, {0, 0, 1, 9}}, 0};
             GrTransformLoad(GR_TRANSFORM_WORLD, &m);
         },
         {2, 5}},
        {"pop 2 returns to the slot current at the first push", [] { GrTransformPop(GR_TRANSFORM_WORLD, 2); },
         {0, 2}},
        {"push, then revert 1 after appending", [&] {
             // The push saves slot 2 at level 1 and the rotation fills slot 3. Reverting goes back
             // to slot 2 but keeps the level, where a pop would have returned to level 0.
             GrTransformPush(W);
             GrTransformRotate(W, 0.1f, &axis);
             GrTransformRevert(W, 1);
         },
         {1, 2}},
        {"pop inverse pops one level and appends after the saved slot", [] {
             // The scale takes slot 3. The inverse pop then drops to level 0 and puts its result
             // in the slot after saved slot 2, which is slot 3 again.
             GrTransformScale(GR_TRANSFORM_WORLD, 2);
             GrTransformPopInverse(GR_TRANSFORM_WORLD);
         },
         {0, 3}},
    };
    for (const Step& step : steps) {
        step.op();
        Position p = At(W);
        EXPECT_EQ(p.push, step.after.push) << step.what;
        EXPECT_EQ(p.slot, step.after.slot) << step.what;
    }
    // Nothing else moved.
    EXPECT_EQ(At(GR_TRANSFORM_VIEW).slot, 0u);
    // The inverse stack follows the projection alone, so work on the world stack must leave it at
    // slot 0.
    EXPECT_EQ(IGrTransformGetInverseMatrixIndex(), 0u);
}

// The first translation edits slot 1 in place, giving z 3. After the push the next one must move
// to a new slot, giving 6, and the last edits that slot to 9; had either written to the saved
// slot, the pop would not bring back 3.
TEST_F(GrTransformTest, APushedMatrixSurvivesWhatFollows) {
    const GrVector3 v = {1, 2, 3};
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformTranslate(GR_TRANSFORM_VIEW, &v);
    GrTransformPush(GR_TRANSFORM_VIEW);
    // Copied by value, so the later comparison does not depend on what happens to the slot the
    // pointer refers to.
    const GrMatrix pushed = *GrTransformGetCurrent(GR_TRANSFORM_VIEW);
    GrTransformTranslate(GR_TRANSFORM_VIEW, &v);
    GrTransformTranslate(GR_TRANSFORM_VIEW, &v);
    EXPECT_EQ(GrTransformGetCurrent(GR_TRANSFORM_VIEW)->m[2][3], 9);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    EXPECT_EQ(GrTransformGetCurrent(GR_TRANSFORM_VIEW)->m[2][3], pushed.m[2][3]);
    EXPECT_EQ(pushed.m[2][3], 3);
}

// Both limits are approached one step at a time, so that GrTransformHasRoom and the assertions are
// shown to agree on the last usable position.
TEST_F(GrTransformTest, LimitsAssert) {
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // The room a caller may ask about ends exactly where the assertions begin.
    for (int i = 0; i < 94; ++i) {
        // Identity left the stack in slot 1 and the last slot is 95, so 94 matrices fit at first
        // and 95 do not. Each scale, even by 1, uses up one more.
        EXPECT_TRUE(GrTransformHasRoom(GR_TRANSFORM_WORLD, 0, 94 - i)) << i;
        EXPECT_FALSE(GrTransformHasRoom(GR_TRANSFORM_WORLD, 0, 95 - i)) << i;
        GrTransformScale(GR_TRANSFORM_WORLD, 1);
    }
    EXPECT_EQ(IGrTransformGetMatrixIndex(GR_TRANSFORM_WORLD), 95u);
    EXPECT_FALSE(GrTransformHasRoom(GR_TRANSFORM_WORLD, 0, 1));
    EXPECT_ASSERT(GrTransformScale(GR_TRANSFORM_WORLD, 1), "m_matrixIndex != MATRIX_COUNT");

    EXPECT_TRUE(GrTransformHasRoom(GR_TRANSFORM_TEXTURE, 29, 0));
    EXPECT_FALSE(GrTransformHasRoom(GR_TRANSFORM_TEXTURE, 30, 0));
    // Of the 30 push levels level 0 is already in use, which leaves 29 pushes before the
    // assertion.
    for (int i = 0; i < 29; ++i)
        GrTransformPush(GR_TRANSFORM_TEXTURE);
    EXPECT_FALSE(GrTransformHasRoom(GR_TRANSFORM_TEXTURE, 1, 0));
    // Push levels and matrix slots are counted separately: a stack that can take no further push
    // still has room for a matrix.
    EXPECT_TRUE(GrTransformHasRoom(GR_TRANSFORM_TEXTURE, 0, 1));
    EXPECT_ASSERT(GrTransformPush(GR_TRANSFORM_TEXTURE), "m_pushIndex != PUSH_COUNT");
    // Back at level 0, so that popping one more level, with or without the inverse, has nothing to
    // return to.
    GrTransformPop(GR_TRANSFORM_TEXTURE, 29);
    EXPECT_ASSERT(GrTransformPop(GR_TRANSFORM_TEXTURE, 1), "m_pushIndex >= popCount");
    EXPECT_ASSERT(GrTransformPop(GR_TRANSFORM_TEXTURE, 0), "popCount");
    EXPECT_ASSERT(GrTransformPopInverse(GR_TRANSFORM_TEXTURE), "m_pushIndex >= popCount");
    EXPECT_ASSERT(GrTransformIdentity(GR_TRANSFORMS), "transform < GR_TRANSFORMS");
}

TEST_F(GrTransformTest, PreconditionsByKind) {
    GrTransformScale(GR_TRANSFORM_TEXTURE, 0);   // the texture kind may flatten
    EXPECT_ASSERT(GrTransformScale(GR_TRANSFORM_WORLD, 0), "scale > 0");
    // Both bounds are exclusive, so 0 and 10000 themselves are refused.
    EXPECT_ASSERT(GrTransformScale(GR_TRANSFORM_WORLD, 10000), "scale < 10000.0f");
    EXPECT_ASSERT(GrTransformScale(GR_TRANSFORM_VIEW, 2), "transform != GR_TRANSFORM_VIEW");
    const GrVector3 flat = {1, 0, 1};
    GrTransformScaleXyz(GR_TRANSFORM_TEXTURE_PROJECTION, &flat);
    EXPECT_ASSERT(GrTransformScaleXyz(GR_TRANSFORM_WORLD, &flat), "scale.y > 0");
    const GrVector3 none = {0, 0, 0};
    // The combined scale and translation refuses a zero component even for the texture projection
    // kind, which accepted the same vector in the plain scale above.
    EXPECT_ASSERT(GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE_PROJECTION, &flat, &none), "scale.y > 0");
    // Its squared length is 1.44, well outside the 0.02 allowed around 1 for a rotation axis; as
    // an up vector it breaks the look-at check as well.
    const GrVector3 longAxis = {0, 0, 1.2f};
    EXPECT_ASSERT(GrTransformRotate(GR_TRANSFORM_WORLD, 1, &longAxis), "fabs(magSq - 1.0f) < 0.02f");
    const GrVector3 eye = {0, 0, 0}, target = {0, 1, 0};
    EXPECT_ASSERT(GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &longAxis), "fabs(upMag - 1.0f) < 0.01f");
    EXPECT_ASSERT(GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1, 10, 1, 3), "EGrPerspectiveType");
    const GrRect4 rect = {-1, -1, 1, 1};
    EXPECT_ASSERT(GrTransformFrustum(GR_TRANSFORM_VIEW, &rect, 10), "transform != GR_TRANSFORM_VIEW");
}

// Each case applies one factor to identity stacks and checks the flags it leaves. A scale sets 2,
// an uneven one adds 4, an off-centre frustum or a projective shift sets 8, and ortho differs from
// the centred frustum by 0x10.
TEST_F(GrTransformTest, FactorFlags) {
    const GrRect4 centred = {-2, -1, 2, 1};
    // The middle of this rectangle is at x 1, which is what adds 8 to the 6 of the centred
    // frustum.
    const GrRect4 offCentre = {-1, -1, 3, 1};
    // The components 2 and 2.001 are close enough to count as uniform, so the flag for uneven
    // scale stays clear.
    const GrVector3 uniform = {2, 2.001f, 2}, uneven = {1, 2, 3}, offset = {1, 1, 1};
    const float noOffset[2] = {0, 0}, shift[2] = {0.5f, 0}, unit[2] = {1, 1};
    // From the 4 by 4 square these give the factors 1 and 1, 2 and 2, and 2 and 1: no scale, a
    // uniform one and an uneven one.
    const GrRect4 same = {0, 0, 4, 4}, twice = {0, 0, 8, 8}, wide = {0, 0, 8, 4};
    struct Case {
        const char* what;
        std::function<void()> op;
        uint32_t flags;
    } cases[] = {
        {"ortho", [&] { GrTransformOrtho(GR_TRANSFORM_PROJECTION, &centred, 100); }, 0x16},
        {"centred frustum", [&] { GrTransformFrustum(GR_TRANSFORM_PROJECTION, &centred, 100); }, 6},
        {"frustum off centre", [&] { GrTransformFrustum(GR_TRANSFORM_PROJECTION, &offCentre, 100); }, 14},
        {"near-uniform scale", [&] { GrTransformScaleXyz(GR_TRANSFORM_WORLD, &uniform); }, 2},
        {"uneven scale", [&] { GrTransformScaleTranslate(GR_TRANSFORM_WORLD, &uneven, &offset); }, 6},
        {"rect to the same size", [&] { GrTransformRectToRect(GR_TRANSFORM_TEXTURE, &same, &same, noOffset, unit, 1); },
         0},
        {"rect twice the size", [&] { GrTransformRectToRect(GR_TRANSFORM_TEXTURE, &same, &twice, noOffset, unit, 0); },
         2},
        {"rect wider", [&] { GrTransformRectToRect(GR_TRANSFORM_TEXTURE, &same, &wide, noOffset, unit, 0); }, 6},
        {"projective shift", [&] { GrTransformRectToRect(GR_TRANSFORM_TEXTURE, &same, &same, shift, unit, 1); }, 8},
        {"plain shift", [&] { GrTransformRectToRect(GR_TRANSFORM_TEXTURE, &same, &same, shift, unit, 0); }, 0},
    };
    for (const Case& c : cases) {
        // Resetting all kinds clears the flags of the previous case, so the OR below picks up the
        // factor of this case whichever kind it was applied to.
        for (uint32_t kind = 0; kind < GR_TRANSFORMS; ++kind)
            GrTransformIdentity(kind);
        c.op();
        uint32_t flags = 0;
        for (uint32_t kind = 0; kind < GR_TRANSFORMS; ++kind)
            flags |= GrTransformGetCurrent(kind)->flags;
        EXPECT_EQ(flags, c.flags) << c.what;
    }
}

// The steps accumulate on one projection stack and the inverse is checked after each, so a factor
// whose inverse is wrong or multiplied on the wrong side shows at the step that introduced it. The
// two translations in a row cover both the appended and the in-place update.
TEST_F(GrTransformTest, ProjectionInverseMatchesAGeneralInverse) {
    // Moderate sizes throughout, so that the product stays well conditioned
    // and the reference inverse of the rounded product is itself accurate.
    const GrRect4 rect = {-3, -2, 5, 4};
    const GrVector3 axis = {0.6f, 0, 0.8f}, eye = {1, -0.5f, 0.3f}, target = {0, 0, 1}, up = {0, 0, 1};
    const GrVector3 move = {1, -2, 0.5f}, scale = {2, 3, 0.5f};
    // The first three entries of these rows form a quarter turn about z, which meets the
    // orthonormal requirement; the fourth entries 4, -2 and 7 are the translation.
    const float rowA[4] = {0, 1, 0, 4}, rowB[4] = {-1, 0, 0, -2}, rowC[4] = {0, 0, 1, 7};
    const GrRect4 a = {0, 0, 4, 3}, b = {-1, -1, 1, 1};
    const float offset[2] = {0.25f, -0.5f}, stretch[2] = {1, 2};
    const uint32_t P = GR_TRANSFORM_PROJECTION;
    struct Step {
        const char* what;
        std::function<void()> op;
    } steps[] = {
        {"frustum", [&] { GrTransformFrustum(P, &rect, 5); }},
        {"translate (appended)", [&] { GrTransformTranslate(P, &move); }},
        {"translate (in place)", [&] { GrTransformTranslate(P, &move); }},
        {"rotate", [&] { GrTransformRotate(P, 0.3f, &axis); }},
        {"scale", [&] { GrTransformScale(P, 1.5f); }},
        {"scale xyz", [&] { GrTransformScaleXyz(P, &scale); }},
        {"scale translate", [&] { GrTransformScaleTranslate(P, &scale, &move); }},
        {"axes", [&] { GrTransformAxes(P, rowA, rowB, rowC); }},
        {"look at", [&] { GrTransformLookAt(P, &eye, &target, &up); }},
        {"push", [&] { GrTransformPush(P); }},
        {"rect to rect", [&] { GrTransformRectToRect(P, &a, &b, offset, stretch, 0); }},
        {"projective rect to rect", [&] { GrTransformRectToRect(P, &a, &b, offset, stretch, 1); }},
        {"translate after the push", [&] { GrTransformTranslate(P, &move); }},
        {"view inverse", [&] {
             // The view is rebuilt from identity first, so the factor multiplied into the
             // projection is the inverse of this look-at alone.
             GrTransformIdentity(GR_TRANSFORM_VIEW);
             GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
             GrTransformMultiplyViewInverse(P);
         }},
        {"pop inverse", [&] { GrTransformPopInverse(P); }},
        {"identity, ortho", [&] {
             // Starting again from identity discards the accumulated product, so ortho and
             // perspective are checked without the rounding of the earlier steps.
             GrTransformIdentity(P);
             GrTransformOrtho(P, &rect, 2);
         }},
        {"perspective", [&] { GrTransformPerspective(P, 1.2f, 3, 1.5f, GR_PERSPECTIVE_VERTICAL); }},
        {"push, rotate, revert", [&] {
             // The revert stays at the new push level, which is why a pop follows as the last
             // step.
             GrTransformPush(P);
             GrTransformRotate(P, 1, &axis);
             GrTransformRevert(P, 1);
         }},
        {"pop", [&] { GrTransformPop(P, 1); }},
    };
    GrTransformIdentity(P);
    for (const Step& step : steps) {
        step.op();
        ExpectNearMatrix(*IGrTransformGetInverseProjection(), ReferenceInverse(*GrTransformGetCurrent(P)), 1e-3f,
                         step.what);
        // The two stacks must also share a push level, or a later pop would pair a projection with
        // the inverse of a different one.
        EXPECT_EQ(IGrTransformGetInversePushIndex(), IGrTransformGetPushIndex(P)) << step.what;
    }
}

// The result is the inverse of the operations after the push alone; the rotation made before it
// must not show up.
TEST_F(GrTransformTest, PopInverseUndoesWhatWasAppliedSinceThePush) {
    const GrVector3 axis = {0, 1, 0}, move = {4, 5, 6}, scale = {2, 3, 4};
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformRotate(GR_TRANSFORM_WORLD, 0.8f, &axis);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, &move);
    GrTransformScaleXyz(GR_TRANSFORM_WORLD, &scale);   // non-uniform: the general inverse
    // Translation followed by scale on the stack means a point is scaled first and then moved: (1,
    // 1, 1) becomes (6, 8, 10). Its inverse has the diagonal 1/2, 1/3, 1/4 and the translation -2,
    // -5/3, -1.5.
    GrMatrix applied{{{2, 0, 0, 4}, {0, 3, 0, 5}, {0, 0, 4, 6}}, 0};
    GrTransformPopInverse(GR_TRANSFORM_WORLD);
    ExpectNearMatrix(*GrTransformGetCurrent(GR_TRANSFORM_WORLD), ReferenceInverse(applied), 1e-5f, "D^-1");
    EXPECT_EQ(IGrTransformGetPushIndex(GR_TRANSFORM_WORLD), 0u);
}

TEST_F(GrTransformTest, ScreenToWorldThroughAFrustum) {
    const GrRect4 rect = {-4, -3, 4, 3};
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, &rect, 50);
    // The eye looks along +y with z up, so distance ahead shows in world y: 2 + 50 = 52 at the far
    // distance.
    const GrVector3 eye = {1, 2, 3}, target = {1, 12, 3}, up = {0, 0, 1};
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);

    GrVector3 p;
    GrTransformScreenToWorld(&p, 0, 0, 1);   // straight ahead at the far distance
    EXPECT_NEAR(p.x, 1, 1e-4f); EXPECT_NEAR(p.y, 52, 1e-4f); EXPECT_NEAR(p.z, 3, 1e-4f);
    GrTransformScreenToWorld(&p, 0, 0, 0);
    // Screen depth 0 is the near distance, 1/1024 of the far one: 50 / 1024 is about 0.049 in
    // front of the eye.
    EXPECT_NEAR(p.y, 2 + 50.0f / 1024, 1e-4f);
    GrTransformScreenToWorld(&p, 1, 1, 1);   // the top right corner of the rectangle at 50
    EXPECT_NEAR(p.z, 3 + 3, 1e-4f);
    EXPECT_NEAR(p.x, 1 - 4, 1e-4f);   // up x forward is -x here

    GrVector3 dir;
    GrTransformScreenToWorldDir(&dir, 0, 0);
    EXPECT_NEAR(dir.y, 1, 0.01f);
    // The point 50 ahead of the eye gets view z 50 and projected z 1. The way back undoes the
    // projection before the view, the reverse of the order they were applied in.
    GrVector3 pts[1] = {{1, 52, 3}};
    GrTransformPoints(GR_TRANSFORM_VIEW, 0, 1, pts);
    EXPECT_NEAR(pts[0].z, 50, 1e-4f);
    GrTransformPoints(GR_TRANSFORM_PROJECTION, 0, 1, pts);
    EXPECT_NEAR(pts[0].z, 1, 1e-6f);
    GrTransformPoints(GR_TRANSFORM_PROJECTION, 1, 1, pts);
    GrTransformPoints(GR_TRANSFORM_VIEW, 1, 1, pts);
    EXPECT_NEAR(pts[0].y, 52, 1e-4f);

    float tangents[2];
    GrTransformGetFovTangents(tangents);
    // The tangents are the rectangle's half sizes over its distance, 4 / 50 = 0.08 across and 3 /
    // 50 = 0.06 up.
    EXPECT_NEAR(tangents[0], 4.0f / 50, 1e-6f);
    EXPECT_NEAR(tangents[1], 3.0f / 50, 1e-6f);

    // Two points on the view axis, at the far and the near distance. After division by w the
    // device depth must be 1 for the first and 0 for the second.
    float q[8] = {0, 0, 50, 1, 0, 0, 50.0f / 1024, 1};
    GrTransformProjectPoints(2, q);
    EXPECT_NEAR(q[2] / q[3], 1, 1e-5f);
    EXPECT_NEAR(q[6] / q[7], 0, 1e-5f);
}

TEST_F(GrTransformTest, PerspectiveTypes) {
    const float fov = 1.0f, depth = 100;
    // Returns the half width and half height of the frame at the given depth. The projection is
    // reset on each call, because the perspective multiplies onto whatever is current.
    auto halfSize = [&](float aspect, uint32_t type) {
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, fov, depth, aspect, type);
        float t[2];
        GrTransformGetFovTangents(t);
        return std::pair{t[0] * depth, t[1] * depth};   // h, g
    };
    // Wider than 1.777778 keeps that frame's height.
    EXPECT_NEAR(halfSize(2.0f, GR_PERSPECTIVE_DIAGONAL).second, halfSize(1.777778f, GR_PERSPECTIVE_DIAGONAL).second,
                1e-4f);
    EXPECT_NEAR(halfSize(2.0f, GR_PERSPECTIVE_DIAGONAL).first, 2 * halfSize(2.0f, GR_PERSPECTIVE_DIAGONAL).second,
                1e-4f);
    // Half the frame's extent along the measured direction: 100 * tan(0.5) is about 54.6.
    float t = depth * std::tan(fov / 2);
    EXPECT_NEAR(halfSize(1.5f, GR_PERSPECTIVE_HORIZONTAL).first, t, 1e-3f);
    EXPECT_NEAR(halfSize(1.5f, GR_PERSPECTIVE_VERTICAL).second, t, 1e-3f);
    auto [h, g] = halfSize(1.25f, GR_PERSPECTIVE_DIAGONAL);
    // For the diagonal type the half diagonal equals t: at aspect 1.25 the half sizes are about
    // 42.7 and 34.1, and the root of their squares' sum is 54.6.
    EXPECT_NEAR(std::sqrt(h * h + g * g), t, 1e-3f);

    // Converting a field of view keeps the frame: vertical 1 at aspect 1.5
    // is the horizontal one that gives the same height.
    float horizontal = GrPerspectiveConvertFov(fov, 1.5f, GR_PERSPECTIVE_VERTICAL, GR_PERSPECTIVE_HORIZONTAL);
    // The half height tan(0.5) = 0.546 times 1.5 gives a half width of 0.819, so the horizontal
    // angle is about 1.373.
    EXPECT_NEAR(halfSize(1.5f, GR_PERSPECTIVE_VERTICAL).first, depth * std::tan(horizontal / 2), 1e-3f);
    // Converting there and back has to return the starting angle for each pair of types, including
    // a type with itself.
    for (uint32_t from = 0; from < 3; ++from)
        for (uint32_t to = 0; to < 3; ++to) {
            float there = GrPerspectiveConvertFov(fov, 1.5f, from, to);
            EXPECT_NEAR(GrPerspectiveConvertFov(there, 1.5f, to, from), fov, 1e-5f) << from << " to " << to;
        }
    // Exact equality: converting to the same type must hand the angle back without a trip through
    // the tangent.
    EXPECT_EQ(GrPerspectiveConvertFov(0.7f, 2, 1, 1), 0.7f);
    EXPECT_ASSERT(GrPerspectiveConvertFov(1, 1, 0, 3), "to <= GR_PERSPECTIVE_VERTICAL");
}

// Points go through scale, rotation and translation in that order: (1, 0, 0) becomes (2, 0, 0),
// then (0, -2, 0), then (5, -2, 0). Vectors skip the translation and stop at (0, -2, 0).
TEST_F(GrTransformTest, VectorsAndUntransformOfOtherKinds) {
    const GrVector3 axis = {0, 0, 1}, move = {5, 0, 0};
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, &move);
    GrTransformRotate(GR_TRANSFORM_WORLD, std::numbers::pi_v<float> / 2, &axis);
    GrTransformScale(GR_TRANSFORM_WORLD, 2);
    GrVector3 v[2] = {{1, 0, 0}, {1, 0, 0}};
    GrTransformVectors(GR_TRANSFORM_WORLD, 0, 1, v);   // the rotation's rows turn +x to -y
    EXPECT_NEAR(v[0].x, 0, 1e-6f); EXPECT_NEAR(v[0].y, -2, 1e-6f);
    // Undoing must divide by the scale as well as turn back; the transposed rotation alone would
    // leave x at 2.
    GrTransformVectors(GR_TRANSFORM_WORLD, 1, 1, v);
    EXPECT_NEAR(v[0].x, 1, 1e-6f); EXPECT_NEAR(v[0].y, 0, 1e-6f);
    // The earlier calls had a count of 1, so the second element still holds its original (1, 0,
    // 0).
    GrTransformPoints(GR_TRANSFORM_WORLD, 0, 1, &v[1]);
    EXPECT_NEAR(v[1].x, 5, 1e-6f); EXPECT_NEAR(v[1].y, -2, 1e-6f);
    GrTransformPoints(GR_TRANSFORM_WORLD, 1, 1, &v[1]);
    EXPECT_NEAR(v[1].x, 1, 1e-6f); EXPECT_NEAR(v[1].y, 0, 1e-6f);
}

}  // namespace
