/*
 * Checks the matrix operations against answers worked out by hand, against tables of cases, and by
 * multiplying an inverse back onto its matrix. Matrices are written as literal rows with a flags
 * word picked by the test, so numbers and flags can disagree and show which of the two an
 * operation goes by. Tolerances carry meaning: 0 where the arithmetic is exact in floats, small
 * ones for accumulated rounding, and about one percent where a fast reciprocal square root takes
 * part. The tests share no state, so each can run alone.
 */
#include "engine/gr/transform/grmatrix.h"

#include "testing/zv_test.h"

#include <cmath>
#include <random>

namespace {

// The flags are stored as given and not checked against the numbers; leaving them out claims a
// linear part with neither rotation nor scale.
GrMatrix Rows(const float (&r)[3][4], uint32_t flags = 0) {
    GrMatrix m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            m.m[i][j] = r[i][j];
    m.flags = flags;
    return m;
}

// A rotation about the unit axis (x, y, z), as rows.
GrMatrix Rotation(float angle, float x, float y, float z) {
    // The axis has to be of unit length or the rows are not orthonormal. A positive angle about z
    // gives the first two rows (c, s, 0) and (-s, c, 0), so the point (1, 0, 0) goes to (c, -s,
    // 0).
    float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    return Rows({{c + x * x * t, x * y * t + z * s, x * z * t - y * s, 0},
                 {x * y * t - z * s, c + y * y * t, y * z * t + x * s, 0},
                 {x * z * t + y * s, y * z * t - x * s, c + z * z * t, 0}},
                GR_MATRIX_ROTATION);
}

// Compares the twelve floats and leaves the flags out, so tests that care about the flags check
// them separately. A tolerance of 0 asks for equal values.
void ExpectNearMatrix(const GrMatrix& a, const GrMatrix& b, float tolerance) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << "entry " << i << "," << j;
}

GrMatrix Identity() {
    GrMatrix m;
    GrMatrixIdentity(&m);
    return m;
}

TEST(GrMatrix, ProductAppliesTheRightFactorFirstAndUnitesFlags) {
    GrMatrix scale = Rows({{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}}, GR_MATRIX_SCALE);
    GrMatrix move = Rows({{1, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}});
    GrMatrix out;
    // The translation (5, 6, 7) is doubled to (10, 12, 14) because the scale acts after the move;
    // the opposite order would leave it at (5, 6, 7).
    GrMatrixMultiply(&out, &scale, &move);   // move, then scale
    ExpectNearMatrix(out, Rows({{2, 0, 0, 10}, {0, 2, 0, 12}, {0, 0, 2, 14}}), 0);
    EXPECT_EQ(out.flags, GR_MATRIX_SCALE);

    GrMatrix rot = Rotation(0.5f, 0, 0, 1);
    GrMatrixMultiply(&rot, &rot, &scale);   // out aliasing an input
    EXPECT_EQ(rot.flags, GR_MATRIX_ROTATION | GR_MATRIX_SCALE);
    EXPECT_NEAR(rot.m[0][0], 2 * std::cos(0.5f), 1e-6f);

    GrMatrix left, right;
    // The flags argument is taken on trust: the rows hold a scale but are announced as shear, and
    // shear is what comes out. Multiplying from the left repeats the product above, from the right
    // it keeps the translation (5, 6, 7).
    GrMatrixMultiplyRowsLeft(&left, scale.m[0], scale.m[1], scale.m[2], GR_MATRIX_SHEAR, &move);
    GrMatrixMultiplyRowsRight(&right, &move, scale.m[0], scale.m[1], scale.m[2], GR_MATRIX_SHEAR);
    ExpectNearMatrix(left, out, 0);
    ExpectNearMatrix(right, Rows({{2, 0, 0, 5}, {0, 2, 0, 6}, {0, 0, 2, 7}}), 0);
    EXPECT_EQ(left.flags, GR_MATRIX_SHEAR);
}

TEST(GrMatrix, TranslationsOnEitherSide) {
    GrMatrix m = Rows({{0, -2, 0, 1}, {2, 0, 0, 2}, {0, 0, 2, 3}}, GR_MATRIX_ROTATION | GR_MATRIX_SCALE);
    const GrVector3 v = {1, 2, 3};
    GrMatrix out;
    // From the left the offset is simply added to the fourth column: (1, 2, 3) + (1, 2, 3) = (2,
    // 4, 6).
    GrMatrixTranslateLeft(&out, &v, &m);
    ExpectNearMatrix(out, Rows({{0, -2, 0, 2}, {2, 0, 0, 4}, {0, 0, 2, 6}}), 0);
    EXPECT_EQ(out.flags, m.flags);
    // From the right the offset first goes through the linear part: x = -2 * 2 + 1 = -3, y = 2 * 1
    // + 2 = 4, z = 2 * 3 + 3 = 9.
    GrMatrixTranslateRight(&m, &m, &v);   // the translation is M (v, 1)
    ExpectNearMatrix(m, Rows({{0, -2, 0, -3}, {2, 0, 0, 4}, {0, 0, 2, 9}}), 0);
}

TEST(GrMatrix, RigidInverseOfAScaledRotationUndoesIt) {
    GrMatrix rot = Rotation(0.7f, 0.6f, 0.8f, 0);
    GrMatrix m = rot;
    for (auto& row : m.m)
        for (int j = 0; j < 3; ++j)
            row[j] *= 2;
    m.m[0][3] = 3, m.m[1][3] = -4, m.m[2][3] = 5;
    // Entries written directly do not update the flags, so the scale bit has to be added by hand
    // to match the doubled rows.
    m.flags |= GR_MATRIX_SCALE;
    GrMatrix inverse = m;
    GrMatrixInvertRigid(&inverse);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(inverse.m[i][j], rot.m[j][i] / 2, 1e-6f);   // 2 R^T / 4
    EXPECT_EQ(inverse.flags, m.flags);
    // The loop above covers the linear part alone; the product also proves the translation, which
    // must cancel to 0.
    GrMatrix product;
    GrMatrixMultiply(&product, &inverse, &m);
    ExpectNearMatrix(product, Identity(), 1e-5f);

    GrMatrix skew = Rows({{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}}, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
    EXPECT_ASSERT(GrMatrixInvertRigid(&skew), "GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR");
}

TEST(GrMatrix, GeneralInverseAndItsZeroMatrix) {
    // The seed is fixed, so a failure repeats on the next run. The distribution's output is left
    // to the standard library, so another library may draw other matrices.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> any(-2, 2);
    int inverted = 0;
    for (int trial = 0; trial < 200; ++trial) {
        GrMatrix m;
        for (auto& row : m.m)
            for (float& v : row)
                v = any(rng);
        m.flags = GR_MATRIX_SHEAR;
        GrMatrix inverse = m;
        GrMatrixInvert(&inverse);
        // The determinant by cofactors of the first row. Negative ones are skipped below together
        // with the small ones; the table after the loop covers a mirrored matrix.
        float det = m.m[0][0] * (m.m[1][1] * m.m[2][2] - m.m[1][2] * m.m[2][1]) -
                    m.m[0][1] * (m.m[1][0] * m.m[2][2] - m.m[1][2] * m.m[2][0]) +
                    m.m[0][2] * (m.m[1][0] * m.m[2][1] - m.m[1][1] * m.m[2][0]);
        if (det < 0.05f)
            continue;   // near the cut, rounding decides
        ++inverted;
        GrMatrix product;
        GrMatrixMultiply(&product, &m, &inverse);
        GrMatrix expect = Identity();
        expect.flags = GR_MATRIX_SHEAR;
        ExpectNearMatrix(product, expect, 2e-3f);
        EXPECT_EQ(inverse.flags, GR_MATRIX_SHEAR);
    }
    // Keeps the loop from passing with every trial skipped.
    EXPECT_GT(inverted, 0);

    // The determinants are -1, 0 (row 1 is twice row 0) and 1e-9, all at or under the cut of 1e-8.
    // The translations are non-zero, so the test also sees that the fourth column is cleared.
    struct Case {
        const char* what;
        float rows[3][4];
    } cases[] = {
        {"one axis negated", {{-1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}}},
        {"singular", {{1, 2, 3, 1}, {2, 4, 6, 2}, {0, 0, 1, 3}}},
        {"determinant 1e-9", {{0.001f, 0, 0, 1}, {0, 0.001f, 0, 2}, {0, 0, 0.001f, 3}}},
    };
    for (const Case& c : cases) {
        GrMatrix m = Rows(c.rows, GR_MATRIX_SCALE);
        GrMatrixInvert(&m);
        GrMatrix zero = {};
        ExpectNearMatrix(m, zero, 0);
        EXPECT_EQ(m.flags, GR_MATRIX_SCALE) << c.what;
    }
}

TEST(GrMatrix, StripRemovesWhatTheMaskNames) {
    // Scaling whole rows makes the linear part S x R, so row r has length scale[r]. That length is
    // what stripping the rotation must leave on the diagonal, and what stripping the scale must
    // bring to 1.
    GrMatrix base = Rotation(0.4f, 0, 0.6f, 0.8f);
    const float scale[3] = {2, 3, 4};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            base.m[r][c] *= scale[r];
    base.m[0][3] = 7, base.m[1][3] = 8, base.m[2][3] = 9;
    base.flags = GR_MATRIX_ROTATION | GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR;

    GrMatrix m = base;
    GrMatrixStrip(&m, GR_STRIP_ROTATION);   // the fast square root's precision
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m.m[r][c], r == c ? scale[r] : 0, 0.01f * scale[r]);
    EXPECT_EQ(m.m[1][3], 8);
    EXPECT_EQ(m.flags, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR);

    // With all three parts removed the result is compared at tolerance 0, so no error of the fast
    // square root may remain in it.
    m = base;
    GrMatrixStrip(&m, GR_STRIP_ROTATION | GR_STRIP_SCALE | GR_STRIP_TRANSLATION);
    GrMatrix identity = Identity();
    ExpectNearMatrix(m, identity, 0);
    EXPECT_EQ(m.flags, GR_MATRIX_SHEAR);   // shear and ortho are never cleared

    // Clearing the scale drops the uniform and the non-uniform bit together, while the translation
    // stays as it was.
    m = base;
    GrMatrixStrip(&m, GR_STRIP_SCALE);
    for (int r = 0; r < 3; ++r) {
        float len = std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
        EXPECT_NEAR(len, 1, 0.01f);
    }
    EXPECT_EQ(m.m[2][3], 9);
    EXPECT_EQ(m.flags, GR_MATRIX_ROTATION | GR_MATRIX_SHEAR);
}

TEST(GrMatrix, MaxScaleReadsTheFlagsFirst) {
    // The numbers stay the same and only the flags change: without the scale bit the answer is 1,
    // with it alone the first axis (2) stands for all, and with the non-uniform bit the axes are
    // compared and 5 wins.
    GrMatrix m = Rows({{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 5, 0}});
    EXPECT_EQ(GrMatrixGetMaxScale(&m), 1.0f);
    m.flags = GR_MATRIX_SCALE;
    EXPECT_NEAR(GrMatrixGetMaxScale(&m), 2, 0.02f);
    m.flags = GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    EXPECT_NEAR(GrMatrixGetMaxScale(&m), 5, 0.05f);
}

TEST(GrMatrix, FlagsDerivedFromRows) {
    // 1.004 squared is 1.008, so that case is within 0.01 by length and by squared length. The
    // last case has rows 0 and 1 equal, so it fails if row 2 is left out of the comparison.
    struct Case {
        const char* what;
        float r0[4], r1[4], r2[4];
        uint32_t flags;
    } cases[] = {
        {"identity with translation", {1, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}, 0},
        {"rotation", {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, GR_MATRIX_ROTATION},
        {"within 0.01 of unit", {1.004f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, 0},
        {"uniform", {2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, GR_MATRIX_SCALE},
        {"non-uniform", {2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 2, 0}, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE},
        {"only row 2 long", {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 2, 0},
         GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE},
    };
    for (const Case& c : cases) {
        GrMatrix m;
        GrMatrixFromRows(&m, c.r0, c.r1, c.r2);
        EXPECT_EQ(m.flags, c.flags) << c.what;
        EXPECT_EQ(m.m[1][3], c.r1[3]) << c.what;
    }

    // The third row is filled in as (0, 0, 1, 0) and does not count towards the scale: (2, 2) is
    // uniform although z stays at 1.
    struct Case2d {
        const char* what;
        float a[3], b[3];
        uint32_t flags;
    } cases2d[] = {
        {"a texture shift", {1, 0, 0.5f}, {0, 1, 0.25f}, 0},
        {"turned", {0, 1, 0}, {-1, 0, 0}, GR_MATRIX_ROTATION},
        {"uniform", {2, 0, 0}, {0, 2, 0}, GR_MATRIX_SCALE},
        {"non-uniform", {2, 0, 0}, {0, 1, 0}, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE},
    };
    for (const Case2d& c : cases2d) {
        GrMatrix m;
        GrMatrixFromRows2d(&m, c.a, c.b);
        EXPECT_EQ(m.flags, c.flags) << c.what;
        ExpectNearMatrix(m, Rows({{c.a[0], c.a[1], 0, c.a[2]}, {c.b[0], c.b[1], 0, c.b[2]}, {0, 0, 1, 0}}), 0);
    }
}

TEST(GrMatrix, LookDirectionPutsTheEyeAtTheOriginLookingDownZ) {
    const GrVector3 eye = {1, 2, 3};
    const GrVector3 forward = {0, 1, 0};
    const GrVector3 up = {0, 0, 1};
    GrMatrix m;
    // The rows come out as (-1, 0, 0), (0, 0, 1) and (0, 1, 0). The point ahead differs from the
    // eye by (0, 5, 0), which the third row turns into z = 5.
    GrMatrixLookDirection(&m, &eye, &forward, &up);
    EXPECT_EQ(m.flags, GR_MATRIX_ROTATION);
    GrVector3 p = eye;
    GrMatrixTransformPoint(&p, &m, &p);
    EXPECT_NEAR(p.x, 0, 1e-6f); EXPECT_NEAR(p.y, 0, 1e-6f); EXPECT_NEAR(p.z, 0, 1e-6f);
    GrVector3 ahead = {1, 7, 3};
    GrMatrixTransformPoint(&ahead, &m, &ahead);
    EXPECT_NEAR(ahead.z, 5, 1e-5f);
    GrVector3 above = {1, 2, 4};
    GrMatrixTransformPoint(&above, &m, &above);
    EXPECT_NEAR(above.y, 1, 1e-6f);
    GrVector3 right = {2, 2, 3};   // up x forward points to -x
    GrMatrixTransformPoint(&right, &m, &right);
    EXPECT_NEAR(right.x, -1, 1e-6f);
}

TEST(GrMatrix, UntransformInvertsARotationWithUniformScale) {
    GrMatrix m = Rotation(1.1f, 0, 0.6f, 0.8f);
    for (auto& row : m.m)
        for (int j = 0; j < 3; ++j)
            row[j] *= 3;
    m.m[0][3] = 1, m.m[1][3] = 2, m.m[2][3] = 3;
    m.flags |= GR_MATRIX_SCALE;
    const GrVector3 p = {0.5f, -2, 4};
    GrVector3 q;
    // Forwards q = 3 R p + t, so the way back is R^T (q - t) / 3; q is both input and output
    // there.
    GrMatrixTransformPoint(&q, &m, &p);
    GrMatrixUntransformPoint(&q, &m, &q);
    EXPECT_NEAR(q.x, p.x, 1e-5f); EXPECT_NEAR(q.y, p.y, 1e-5f); EXPECT_NEAR(q.z, p.z, 1e-5f);
    // The numbers are still a uniform scale of 3, so the assertion goes by the flag alone.
    m.flags |= GR_MATRIX_NON_UNIFORM_SCALE;
    EXPECT_ASSERT(GrMatrixUntransformVector(&q, &m, &p), "!(flags & GR_MATRIX_NON_UNIFORM_SCALE)");
}

TEST(GrMatrix, PlaneFromPointsFacesByTheWinding) {
    const GrVector3 a = {0, 0, 2}, b = {1, 0, 2}, c = {1, 1, 2};
    GrPlane plane;
    // d = -(n . a) = -(1 * 2) = -2, so points with z above 2 lie outside. Both figures carry the
    // error of the fast root, but a zero x component stays exactly 0 under any scaling.
    GrPlaneFromPoints(&plane, &a, &b, &c);   // (c - b) x (a - b) = +y x -x = +z
    EXPECT_NEAR(plane.z, 1, 0.01f);
    EXPECT_NEAR(plane.d, -2, 0.02f);
    EXPECT_EQ(plane.x, 0);
}

TEST(GrMatrix, DeviceForms) {
    GrMatrix m = Rows({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
    float out[16];
    GrMatrixToDeviceAffine(out, &m);
    const float affine[16] = {1, 5, 9, 0, 2, 6, 10, 0, 3, 7, 11, 0, 4, 8, 12, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], affine[i]) << i;

    // A frustum of depth 100: view depth 100/1024 gives 0 after the divide,
    // 100 gives 1.
    const float e = 1.0f / 100;
    GrMatrix p = Rows({{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, e, 0}});
    GrMatrixToDevicePerspective(out, &p);
    // This entry makes w equal to the view depth. Getting there scales the matrix by the depth,
    // hence 2 / e = 200 in the first entry, which the divide by w cancels again.
    EXPECT_EQ(out[2 * 4 + 3], 1);
    EXPECT_NEAR(out[0], 2 / e, 1e-2f);
    // The expected depths are 0 at 100/1024, about 0.903 at 1, and 1 at 100.
    for (float z : {100.0f / 1024, 1.0f, 100.0f}) {
        float clipZ = z * out[2 * 4 + 2] + out[3 * 4 + 2];
        float clipW = z * out[2 * 4 + 3] + out[3 * 4 + 3];
        EXPECT_NEAR(clipZ / clipW, (1024.0f / 1023) * (1 - 100 / (1024 * z)), 1e-5f) << z;
    }
    // The indices in the assertion texts fit the device form, not GrMatrix: bad has its 1 in the
    // third row's fourth column, and flat has 0 in the third row's third column.
    GrMatrix bad = Rows({{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, e, 1}});
    EXPECT_ASSERT(GrMatrixToDevicePerspective(out, &bad), "m[3][3] == 0");
    GrMatrix flat = Rows({{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 0, 0}});
    EXPECT_ASSERT(GrMatrixToDevicePerspective(out, &flat), "m[2][3]");
}

}  // namespace
