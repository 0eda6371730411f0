/*
 * Builds, combines and inverts 3 x 4 affine matrices, stored by rows with the translation in
 * column 3 and an implied last row 0 0 0 1. Points are columns, so in a product a b the matrix b
 * acts first. Each matrix carries flags that tell what its linear part holds: building a matrix
 * sets them, products merge them, and GrMatrixGetMaxScale, GrMatrixInvertRigid and
 * GrMatrixUntransformVector choose or check their short cuts by them. Code that writes entries
 * directly must keep the flags in step, or those short cuts give wrong results.
 */
#include "engine/gr/transform/grmatrix.h"

#include "base/rtl/math/math.h"
#include "core/error/error.h"

#include <cmath>
#include <cstring>

namespace {

inline float FastSqrt(float x) {
    MathFastSqrt(&x);
    return x;
}

inline float FastRecipSqrt(float x) {
    MathFastRecipSqrt(&x);
    return x;
}

inline float Dot(const GrVector3& a, const GrVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline GrVector3 Cross(const GrVector3& a, const GrVector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline GrVector3 Normalise(const GrVector3& v) {
    float length = std::sqrt(Dot(v, v));
    return {v.x / length, v.y / length, v.z / length};
}

// The affine product of two 3 x 4 blocks given by their rows; out may alias.
inline void Product(float (*out)[4], const float* const a[3], const float* const b[3]) {
    float r[3][4];
    for (int i = 0; i < 3; ++i) {
        const float* ai = a[i];
        for (int c = 0; c < 4; ++c)
            r[i][c] = ai[0] * b[0][c] + ai[1] * b[1][c] + ai[2] * b[2][c];
        // Column 3 of b is a point, so it also takes a's translation; the other columns are
        // directions and do not.
        r[i][3] += ai[3];
    }
    std::memcpy(out, r, sizeof(r));
}

uint32_t ScaleFlags(float q0, float q1, float q2) {
    uint32_t flags = 0;
    if (std::fabs(q0 - 1) > 0.01f || std::fabs(q1 - 1) > 0.01f || std::fabs(q2 - 1) > 0.01f) {
        flags |= GR_MATRIX_SCALE;
        if (std::fabs(q0 - q1) > 0.01f || std::fabs(q0 - q2) > 0.01f)
            flags |= GR_MATRIX_NON_UNIFORM_SCALE;
    }
    return flags;
}

inline float RowLengthSq(const float* row) { return row[0] * row[0] + row[1] * row[1] + row[2] * row[2]; }

}  // namespace

void GrMatrixIdentity(GrMatrix* out) {
    *out = GrMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
}

// Flags are merged, not derived again from the result: a scale by 2 times a scale by 0.5 has rows
// of length 1 but keeps GR_MATRIX_SCALE.
void GrMatrixMultiply(GrMatrix* out, const GrMatrix* a, const GrMatrix* b) {
    const float* const ra[3] = {a->m[0], a->m[1], a->m[2]};
    const float* const rb[3] = {b->m[0], b->m[1], b->m[2]};
    uint32_t flags = a->flags | b->flags;
    Product(out->m, ra, rb);
    out->flags = flags;
}

// flags must describe the three rows, which are not examined here.
void GrMatrixMultiplyRowsLeft(GrMatrix* out, const float* row0, const float* row1, const float* row2, uint32_t flags,
                              const GrMatrix* m) {
    const float* const ra[3] = {row0, row1, row2};
    const float* const rb[3] = {m->m[0], m->m[1], m->m[2]};
    uint32_t outFlags = m->flags | flags;
    Product(out->m, ra, rb);
    out->flags = outFlags;
}

void GrMatrixMultiplyRowsRight(GrMatrix* out, const GrMatrix* m, const float* row0, const float* row1,
                               const float* row2, uint32_t flags) {
    const float* const ra[3] = {m->m[0], m->m[1], m->m[2]};
    const float* const rb[3] = {row0, row1, row2};
    uint32_t outFlags = m->flags | flags;
    Product(out->m, ra, rb);
    out->flags = outFlags;
}

// Moves after m has acted. With m a scale by 2 and v = (1, 0, 0) this adds 1 to the x translation,
// while GrMatrixTranslateRight, which moves before m acts, adds 2.
void GrMatrixTranslateLeft(GrMatrix* out, const GrVector3* v, const GrMatrix* m) {
    if (out != m)
        *out = *m;
    out->m[0][3] += v->x;
    out->m[1][3] += v->y;
    out->m[2][3] += v->z;
}

void GrMatrixTranslateRight(GrMatrix* out, const GrMatrix* m, const GrVector3* v) {
    if (out != m)
        *out = *m;
    for (auto& row : out->m)
        row[3] += row[0] * v->x + row[1] * v->y + row[2] * v->z;
}

void GrMatrixInvert(GrMatrix* m) {
    float (*a)[4] = m->m;
    // Cofactors of the linear part, laid out as the inverse's entries.
    float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    float c01 = a[0][2] * a[2][1] - a[0][1] * a[2][2];
    float c02 = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    float c10 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    float c11 = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    float c12 = a[0][2] * a[1][0] - a[0][0] * a[1][2];
    float c20 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    float c21 = a[0][1] * a[2][0] - a[0][0] * a[2][1];
    float c22 = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    float det = a[0][0] * c00 + a[0][1] * c10 + a[0][2] * c20;
    // The limit is absolute: a uniform scale of 0.01 has determinant 1e-6 and inverts, one of
    // 0.002 has 8e-9 and gives the zero matrix.
    if (det <= 1e-8f) {
        // Mirrored matrices (negative determinants) land here too: the
        // callers' geometry has no use for them.
        for (auto& row : m->m)
            row[0] = row[1] = row[2] = row[3] = 0;
        return;
    }
    float r = 1 / det;
    // Saved first, as a is overwritten in place; the new translation is the inverse linear part
    // applied to -t.
    float t0 = a[0][3], t1 = a[1][3], t2 = a[2][3];
    float i00 = c00 * r, i01 = c01 * r, i02 = c02 * r;
    float i10 = c10 * r, i11 = c11 * r, i12 = c12 * r;
    float i20 = c20 * r, i21 = c21 * r, i22 = c22 * r;
    a[0][0] = i00, a[0][1] = i01, a[0][2] = i02, a[0][3] = -(i00 * t0 + i01 * t1 + i02 * t2);
    a[1][0] = i10, a[1][1] = i11, a[1][2] = i12, a[1][3] = -(i10 * t0 + i11 * t1 + i12 * t2);
    a[2][0] = i20, a[2][1] = i21, a[2][2] = i22, a[2][3] = -(i20 * t0 + i21 * t1 + i22 * t2);
}

void GrMatrixInvertRigid(GrMatrix* m) {
    ASSERT_MSG(!(m->flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR)),
               "!(flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR))");
    float (*a)[4] = m->m;
    // The factor is applied whatever the flags say: 1 for a pure rotation.
    float s = 1 / RowLengthSq(a[0]);
    // transpose(L) t is the rows of L weighted by t: four lanes at once.
    float t0 = a[0][3] * s, t1 = a[1][3] * s, t2 = a[2][3] * s;
    float w[4];
    for (int j = 0; j < 4; ++j)
        w[j] = a[0][j] * t0 + a[1][j] * t1 + a[2][j] * t2;
    float r[3][4];
    for (int i = 0; i < 3; ++i) {
        r[i][0] = a[0][i] * s;
        r[i][1] = a[1][i] * s;
        r[i][2] = a[2][i] * s;
        r[i][3] = -w[i];
    }
    std::memcpy(a, r, sizeof(r));
}

// Removing the rotation alone keeps each row's length on the diagonal, so a first row (0, 3, 0)
// becomes about (3, 0, 0); removing the scale alone makes it about (0, 1, 0). With both, the
// linear part becomes the identity.
void GrMatrixStrip(GrMatrix* m, uint32_t mask) {
    float (*a)[4] = m->m;
    if (mask & GR_STRIP_ROTATION) {
        float d[3] = {1, 1, 1};
        if (!(mask & GR_STRIP_SCALE))
            for (int r = 0; r < 3; ++r)
                d[r] = FastSqrt(RowLengthSq(a[r]));
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                a[r][c] = r == c ? d[r] : 0;
    } else if (mask & GR_STRIP_SCALE) {
        for (auto& row : m->m) {
            float k = FastRecipSqrt(RowLengthSq(row));
            row[0] *= k, row[1] *= k, row[2] *= k;
        }
    }
    if (mask & GR_STRIP_TRANSLATION)
        a[0][3] = a[1][3] = a[2][3] = 0;
    if (mask & GR_STRIP_SCALE)
        m->flags &= ~(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
    if (mask & GR_STRIP_ROTATION)
        m->flags &= ~GR_MATRIX_ROTATION;
}

// Goes by the flags: without GR_MATRIX_SCALE the rows are not read, and under a uniform scale row
// 0 stands for all three. Comparing squares needs just one root: lengths 2, 3, 1 give 4, 9, 1 and
// a result of about 3.
float GrMatrixGetMaxScale(const GrMatrix* m) {
    if (!(m->flags & GR_MATRIX_SCALE))
        return 1.0f;
    float q = RowLengthSq(m->m[0]);
    if (m->flags & GR_MATRIX_NON_UNIFORM_SCALE) {
        float q1 = RowLengthSq(m->m[1]);
        float q2 = RowLengthSq(m->m[2]);
        if (q1 > q)
            q = q1;
        if (q2 > q)
            q = q2;
    }
    return FastSqrt(q);
}

// Each row holds four floats. The flags come from the values: a non-zero off-diagonal entry counts
// as rotation, whatever put it there.
void GrMatrixFromRows(GrMatrix* out, const float* row0, const float* row1, const float* row2) {
    std::memcpy(out->m[0], row0, 4 * sizeof(float));
    std::memcpy(out->m[1], row1, 4 * sizeof(float));
    std::memcpy(out->m[2], row2, 4 * sizeof(float));
    uint32_t flags = 0;
    if (row0[1] != 0 || row0[2] != 0 || row1[0] != 0 || row1[2] != 0 || row2[0] != 0 || row2[1] != 0)
        flags |= GR_MATRIX_ROTATION;
    out->flags = flags | ScaleFlags(RowLengthSq(row0), RowLengthSq(row1), RowLengthSq(row2));
}

// a and b each hold x, y and translation; z passes through unchanged. Only these two rows are
// measured, so a scale of 2 both ways counts as uniform although the z row keeps length 1.
void GrMatrixFromRows2d(GrMatrix* out, const float* a, const float* b) {
    *out = GrMatrix{{{a[0], a[1], 0, a[2]}, {b[0], b[1], 0, b[2]}, {0, 0, 1, 0}}, 0};
    uint32_t flags = 0;
    if (a[1] != 0 || b[0] != 0)
        flags |= GR_MATRIX_ROTATION;
    float qa = a[0] * a[0] + a[1] * a[1];
    float qb = b[0] * b[0] + b[1] * b[1];
    if (std::fabs(qa - 1) > 0.01f || std::fabs(qb - 1) > 0.01f) {
        flags |= GR_MATRIX_SCALE;
        if (std::fabs(qa - qb) > 0.01f)
            flags |= GR_MATRIX_NON_UNIFORM_SCALE;
    }
    out->flags = flags;
}

// forward becomes the third row as it is, so it must have unit length; up need not, but must not
// be parallel to forward. With up along +y and forward along +z, right is +x. The -Dot terms send
// the eye to the origin.
void GrMatrixLookDirection(GrMatrix* out, const GrVector3* eye, const GrVector3* forward, const GrVector3* up) {
    const GrVector3& f = *forward;
    GrVector3 right = Normalise(Cross(*up, f));
    GrVector3 upward = Normalise(Cross(f, right));
    *out = GrMatrix{{{right.x, right.y, right.z, -Dot(right, *eye)},
                     {upward.x, upward.y, upward.z, -Dot(upward, *eye)},
                     {f.x, f.y, f.z, -Dot(f, *eye)}},
                    GR_MATRIX_ROTATION};
}

void GrMatrixTransformPoint(GrVector3* out, const GrMatrix* m, const GrVector3* p) {
    const float (*a)[4] = m->m;
    GrVector3 q = *p;
    *out = {a[0][0] * q.x + a[0][1] * q.y + a[0][2] * q.z + a[0][3],
            a[1][0] * q.x + a[1][1] * q.y + a[1][2] * q.z + a[1][3],
            a[2][0] * q.x + a[2][1] * q.y + a[2][2] * q.z + a[2][3]};
}

void GrMatrixTransformVector(GrVector3* out, const GrMatrix* m, const GrVector3* v) {
    const float (*a)[4] = m->m;
    GrVector3 q = *v;
    *out = {a[0][0] * q.x + a[0][1] * q.y + a[0][2] * q.z, a[1][0] * q.x + a[1][1] * q.y + a[1][2] * q.z,
            a[2][0] * q.x + a[2][1] * q.y + a[2][2] * q.z};
}

// Multiplies by the transpose, which inverts a rotation. Under a uniform scale k the result is k
// squared too large: for k = 2, (1, 0, 0) maps to (2, 0, 0), comes back as (4, 0, 0) and is
// divided by s = 4.
void GrMatrixUntransformVector(GrVector3* out, const GrMatrix* m, const GrVector3* v) {
    const float (*a)[4] = m->m;
    GrVector3 d = *v;
    GrVector3 q = {a[0][0] * d.x + a[1][0] * d.y + a[2][0] * d.z, a[0][1] * d.x + a[1][1] * d.y + a[2][1] * d.z,
                   a[0][2] * d.x + a[1][2] * d.y + a[2][2] * d.z};
    if (m->flags & GR_MATRIX_SCALE) {
        ASSERT_MSG(!(m->flags & GR_MATRIX_NON_UNIFORM_SCALE), "!(flags & GR_MATRIX_NON_UNIFORM_SCALE)");
        float s = a[0][0] * a[0][0] + a[1][0] * a[1][0] + a[2][0] * a[2][0];
        q = {q.x / s, q.y / s, q.z / s};
    }
    *out = q;
}

// The translation was added last, so it comes off first.
void GrMatrixUntransformPoint(GrVector3* out, const GrMatrix* m, const GrVector3* p) {
    GrVector3 d = {p->x - m->m[0][3], p->y - m->m[1][3], p->z - m->m[2][3]};
    GrMatrixUntransformVector(out, m, &d);
}

// The normal's side follows the order of the points: a = (1, 0, 0), b = (0, 0, 0), c = (0, 1, 0)
// give (0, 0, -1). The points must not lie on one line, where the cross product is 0.
void GrPlaneFromPoints(GrPlane* out, const GrVector3* a, const GrVector3* b, const GrVector3* c) {
    GrVector3 n = Cross({c->x - b->x, c->y - b->y, c->z - b->z}, {a->x - b->x, a->y - b->y, a->z - b->z});
    float k = FastRecipSqrt(Dot(n, n));
    n = {n.x * k, n.y * k, n.z * k};
    *out = {n.x, n.y, n.z, -Dot(n, *a)};
}

// Writes column after column, so the translation ends up in out[12] to out[14].
void GrMatrixToDeviceAffine(float* out, const GrMatrix* m) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 3; ++r)
            out[c * 4 + r] = m->m[r][c];
        out[c * 4 + 3] = c == 3 ? 1.0f : 0.0f;
    }
}

void GrMatrixToDevicePerspective(float* out, const GrMatrix* projection) {
    const float (*p)[4] = projection->m;
    // Columns: rows 0 and 1, the third row moved so that depth runs from 0
    // at a 1024th of the far distance to 1 at the far plane, and the third
    // row again as w.
    for (int r = 0; r < 4; ++r) {
        out[r * 4 + 0] = p[0][r];
        out[r * 4 + 1] = p[1][r];
        // For a third row that yields depth / far, a value of 1/1024 gives 0, and 1 gives (1023 /
        // 1024) * (1024 / 1023) = 1.
        float z = r == 3 ? p[2][3] - 1.0f / 1024.0f : p[2][r];
        out[r * 4 + 2] = z * (1024.0f / 1023.0f);
        out[r * 4 + 3] = p[2][r];
    }
    // Scaling all 16 values leaves the projected point unchanged and makes w equal to view depth:
    // with p[2][2] = 0.002 everything grows 500-fold.
    float w = out[2 * 4 + 3];
    if (w != 1) {
        ASSERT_MSG(w, "m[2][3]");
        for (int i = 0; i < 16; ++i)
            out[i] /= w;
        out[2 * 4 + 3] = 1;
    }
    // w must depend on depth alone, so a projection with an offset in its third row stops here.
    ASSERT_MSG(out[0 * 4 + 3] == 0, "m[0][3] == 0");
    ASSERT_MSG(out[1 * 4 + 3] == 0, "m[1][3] == 0");
    ASSERT_MSG(out[2 * 4 + 3] == 1, "m[2][3] == 1");
    ASSERT_MSG(out[3 * 4 + 3] == 0, "m[3][3] == 0");
}
