/*
 * Keeps a stack of matrices for each kind of transform, plus a private one that holds the
 * projection's inverse, so that the projection need not be inverted numerically. Building
 * operations multiply onto the right of the current matrix, and the inverse stack takes the
 * inverse factor on the left. A push records the index of the current slot and copies nothing; a
 * pop returns to a recorded index, which works because saved slots are left unmodified. Readers
 * use the current slots directly. The stacks and the change hook are globals without locking, so
 * callers must not use them from several threads at once.
 */
#include "engine/gr/transform/grtransform.h"

#include "base/rtl/math/math.h"
#include "core/error/error.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t PUSH_COUNT = GR_TRANSFORM_PUSH_COUNT;
constexpr uint32_t MATRIX_COUNT = GR_TRANSFORM_MATRIX_COUNT;
// One past the public kinds, so the range check in Stack refuses it and Inverse() is the way to
// reach it.
constexpr uint32_t INVERSE = GR_TRANSFORMS;   // the private stack of the projection's inverse

// m_push[i] is the matrix slot that was current when level i was opened. The entries do not
// decrease with i, and m_matrixIndex is at least m_push[m_pushIndex]; the slots above
// m_matrixIndex hold leftovers.
struct TransformStack {
    uint32_t m_pushIndex;
    uint32_t m_push[PUSH_COUNT];
    uint32_t m_matrixIndex;
    GrMatrix m_matrix[MATRIX_COUNT];
};

using Rows = float[3][4];

// The zeroed indices make slot 0 count as saved at level 0, so the first change goes to slot 1 and
// the identity survives. Being constexpr, this lets constinit build the array at compile time.
constexpr TransformStack InitialStack() {
    TransformStack s{};
    s.m_matrix[0] = GrMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
    return s;
}

// Slot 0 of every stack is identity before main runs and never written again.
constinit TransformStack s_stacks[GR_TRANSFORMS + 1] = {InitialStack(), InitialStack(), InitialStack(),
                                                          InitialStack(), InitialStack(), InitialStack()};

TransformStack& Stack(uint32_t kind) {
    ASSERT_MSG(kind < GR_TRANSFORMS, "transform < GR_TRANSFORMS");
    return s_stacks[kind];
}

TransformStack& Inverse() { return s_stacks[INVERSE]; }

GrMatrix* Current(TransformStack& s) { return &s.m_matrix[s.m_matrixIndex]; }

// Rule 1: the result goes into the next slot, computed from the current one.
GrMatrix* Append(TransformStack& s) {
    // The last usable slot is MATRIX_COUNT - 1. The old current matrix stays intact one slot
    // below, so callers can read it while they fill the new one.
    ASSERT_MSG(s.m_matrixIndex + 1 != MATRIX_COUNT, "m_matrixIndex != MATRIX_COUNT");
    ++s.m_matrixIndex;
    return Current(s);
}

// Rule 2: a matrix still saved by the current push level is not modified.
bool IsSaved(const TransformStack& s) { return s.m_matrixIndex == s.m_push[s.m_pushIndex]; }

// Rule 3: back to the slot after the last push.
GrMatrix* Rebuild(TransformStack& s) {
    // Gives back the slots used since the push: with slot 3 saved and slot 6 current, slot 4
    // becomes current. It still holds old contents, so the caller has to write the whole matrix.
    uint32_t slot = s.m_push[s.m_pushIndex] + 1;
    ASSERT_MSG(slot != MATRIX_COUNT, "m_matrixIndex != MATRIX_COUNT");
    s.m_matrixIndex = slot;
    return Current(s);
}

void PushStack(TransformStack& s) {
    // Level 0 always exists, so at most PUSH_COUNT - 1 pushes can be open. No matrix is copied
    // here; both levels share the slot until the next change.
    ASSERT_MSG(s.m_pushIndex + 1 != PUSH_COUNT, "m_pushIndex != PUSH_COUNT");
    ++s.m_pushIndex;
    s.m_push[s.m_pushIndex] = s.m_matrixIndex;
}

void PopStack(TransformStack& s, uint32_t popCount) {
    // Returns to the matrix saved by the oldest push that is undone. If levels 1 and 2 recorded
    // slots 2 and 5, popping two from level 2 ends at level 0 with slot 2 current. A count of 0
    // would read the entry above the open levels, which may be left over from an earlier push.
    ASSERT(popCount);
    ASSERT(s.m_pushIndex >= popCount);
    s.m_pushIndex -= popCount;
    s.m_matrixIndex = s.m_push[s.m_pushIndex + 1];
}

void RevertStack(TransformStack& s, uint32_t popCount) {
    // The extra push makes the count include the present state. From level 2, a count of 1 stays
    // at level 2 and restores the matrix of its push, 2 goes to level 1 and the matrix saved
    // there, and 0 amounts to a plain push. One free level is needed even when the net effect is a
    // pop.
    PushStack(s);
    ASSERT(s.m_pushIndex >= popCount);
    s.m_pushIndex -= popCount;
    s.m_matrixIndex = s.m_push[s.m_pushIndex];
}

GrTransformChangeHook s_changeHook = nullptr;

// The projection and the view feed the current view, which is rebuilt on
// its next use.
void Changed(uint32_t kind) {
    if ((kind == GR_TRANSFORM_PROJECTION || kind == GR_TRANSFORM_VIEW) && s_changeHook)
        s_changeHook();
}

// current = current x R; for the projection, the inverse stack gets
// R^-1 x I.
void Apply(uint32_t kind, const Rows& rows, uint32_t flags, const Rows& inverseRows) {
    // For kinds other than the projection inverseRows is not read, so callers may pass the
    // identity. For the projection it must be the exact counterpart of rows, because (P x R)^-1 =
    // R^-1 x P^-1, and nothing here verifies it.
    TransformStack& s = Stack(kind);
    // Fetched in a statement of its own because Append moves the index, and the order in which
    // function arguments are evaluated is unspecified.
    const GrMatrix* prev = Current(s);
    GrMatrixMultiplyRowsRight(Append(s), prev, rows[0], rows[1], rows[2], flags);
    if (kind == GR_TRANSFORM_PROJECTION) {
        TransformStack& inv = Inverse();
        const GrMatrix* prevInverse = Current(inv);
        GrMatrixMultiplyRowsLeft(Append(inv), inverseRows[0], inverseRows[1], inverseRows[2], flags, prevInverse);
    }
    Changed(kind);
}

uint32_t ScaleFlags(float sx, float sy, float sz) {
    // Equal x and y together with equal y and z make all three equal, so two differences are
    // enough. The tolerance is absolute: (1, 1.005, 1) sums to 0.00005 and is uniform, (1, 1.01,
    // 1) sums to 0.0002 and is not. The scale bit is set even for (1, 1, 1).
    float dxy = sx - sy;
    float dyz = sy - sz;
    return dxy * dxy + dyz * dyz < 0.0001f ? GR_MATRIX_SCALE : GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
}

void AssertPositive(const GrVector3* scale) {
    ASSERT_MSG(scale->x > 0, "scale.x > 0");
    ASSERT_MSG(scale->y > 0, "scale.y > 0");
    ASSERT_MSG(scale->z > 0, "scale.z > 0");
}

void AssertNonZero(const GrVector3* scale) {
    ASSERT_MSG(scale->x, "scale.x");
    ASSERT_MSG(scale->y, "scale.y");
    ASSERT_MSG(scale->z, "scale.z");
}

inline float Dot(const GrVector3& a, const GrVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The vector must not be zero, since its length is the divisor.
inline GrVector3 Normalise(const GrVector3& v) {
    float length = std::sqrt(Dot(v, v));
    return {v.x / length, v.y / length, v.z / length};
}

// Copy-on-write (rule 2) of a change made in place.
template <class Change>
void ChangeInPlace(TransformStack& s, Change change) {
    // A saved matrix is first copied to the next slot; one that already belongs to this level is
    // changed where it is. A run of translations after a push therefore takes one slot, not one
    // for each call.
    if (IsSaved(s)) {
        GrMatrix copy = *Current(s);
        *Append(s) = copy;
    }
    change(Current(s));
}

}  // namespace

// ---------------------------------------------------------------------------
// Building

void GrTransformIdentity(uint32_t kind) {
    // Uses the slot after the last push and not the next free one, so calling it again and again
    // at one level does not climb the stack.
    GrMatrixIdentity(Rebuild(Stack(kind)));
    if (kind == GR_TRANSFORM_PROJECTION)
        GrMatrixIdentity(Rebuild(Inverse()));
    Changed(kind);
}

void GrTransformLoad(uint32_t kind, const GrMatrix* matrix) { *Rebuild(Stack(kind)) = *matrix; }

void GrTransformTranslate(uint32_t kind, const GrVector3* offset) {
    // Copied before the stack is written, so the offset may point into the matrix that is about to
    // change.
    const GrVector3 v = *offset;
    ChangeInPlace(Stack(kind), [&](GrMatrix* m) { GrMatrixTranslateRight(m, m, &v); });
    if (kind == GR_TRANSFORM_PROJECTION) {
        // The inverse of P x T(v) is T(-v) x P^-1, hence the negated offset and the translation
        // from the left.
        const GrVector3 back = {-v.x, -v.y, -v.z};
        ChangeInPlace(Inverse(), [&](GrMatrix* m) { GrMatrixTranslateLeft(m, &back, m); });
    }
    Changed(kind);
}

void GrTransformScale(uint32_t kind, float scale) {
    // Texture matrices are exempt, so they can be mirrored or collapsed by a negative or zero
    // scale.
    if (kind != GR_TRANSFORM_TEXTURE) {
        ASSERT(scale > 0);
        ASSERT(scale < 10000.0f);
    }
    ASSERT_MSG(kind != GR_TRANSFORM_VIEW, "transform != GR_TRANSFORM_VIEW");
    const Rows rows = {{scale, 0, 0, 0}, {0, scale, 0, 0}, {0, 0, scale, 0}};
    // Stays identity for other kinds, where Apply ignores it. That also keeps the reciprocal from
    // being taken of a texture scale of 0.
    Rows inverse = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    if (kind == GR_TRANSFORM_PROJECTION) {
        ASSERT(scale);
        float r = 1 / scale;
        inverse[0][0] = inverse[1][1] = inverse[2][2] = r;
    }
    Apply(kind, rows, GR_MATRIX_SCALE, inverse);
}

void GrTransformScaleXyz(uint32_t kind, const GrVector3* scale) {
    if (kind != GR_TRANSFORM_TEXTURE && kind != GR_TRANSFORM_TEXTURE_PROJECTION)
        AssertPositive(scale);
    // The view is undone below by GrMatrixInvertRigid and the untransform functions, which assert
    // on non-uniform scale, so such a scale must not get into it.
    ASSERT_MSG(kind != GR_TRANSFORM_VIEW, "transform != GR_TRANSFORM_VIEW");
    const Rows rows = {{scale->x, 0, 0, 0}, {0, scale->y, 0, 0}, {0, 0, scale->z, 0}};
    Rows inverse = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    if (kind == GR_TRANSFORM_PROJECTION) {
        AssertNonZero(scale);
        inverse[0][0] = 1 / scale->x;
        inverse[1][1] = 1 / scale->y;
        inverse[2][2] = 1 / scale->z;
    }
    Apply(kind, rows, ScaleFlags(scale->x, scale->y, scale->z), inverse);
}

void GrTransformScaleTranslate(uint32_t kind, const GrVector3* scale, const GrVector3* offset) {
    if (kind != GR_TRANSFORM_TEXTURE)
        AssertPositive(scale);
    ASSERT_MSG(kind != GR_TRANSFORM_VIEW, "transform != GR_TRANSFORM_VIEW");
    const GrVector3 s = *scale;
    const GrVector3 t = *offset;
    // One matrix for scaling first and then moving: x' = s x + t. The inverse is x = x' / s - t /
    // s; with s = 2 and t = 6 it holds 0.5 and -3, and 1 goes to 8 and back to 1.
    const Rows rows = {{s.x, 0, 0, t.x}, {0, s.y, 0, t.y}, {0, 0, s.z, t.z}};
    Rows inverse = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    if (kind == GR_TRANSFORM_PROJECTION) {
        AssertNonZero(scale);
        inverse[0][0] = 1 / s.x, inverse[0][3] = -t.x / s.x;
        inverse[1][1] = 1 / s.y, inverse[1][3] = -t.y / s.y;
        inverse[2][2] = 1 / s.z, inverse[2][3] = -t.z / s.z;
    }
    Apply(kind, rows, ScaleFlags(s.x, s.y, s.z), inverse);
}

void GrTransformRotate(uint32_t kind, float angle, const GrVector3* axis) {
    // This is the squared length, so the limit of 0.02 allows the length itself to be off by about
    // 0.01.
    float magSq = Dot(*axis, *axis);
    ASSERT_MSG(std::fabs(magSq - 1.0f) < 0.02f, "fabs(magSq - 1.0f) < 0.02f");
    float c = std::cos(angle);
    float s = std::sin(angle);
    float t = 1 - c;
    float x = axis->x, y = axis->y, z = axis->z;
    const Rows rows = {{c + x * x * t, x * y * t + z * s, x * z * t - y * s, 0},
                       {x * y * t - z * s, c + y * y * t, y * z * t + x * s, 0},
                       {x * z * t + y * s, y * z * t - x * s, c + z * z * t, 0}};
    // The transpose undoes a rotation, which holds as long as the axis is of unit length.
    const Rows inverse = {{rows[0][0], rows[1][0], rows[2][0], 0},
                          {rows[0][1], rows[1][1], rows[2][1], 0},
                          {rows[0][2], rows[1][2], rows[2][2], 0}};
    Apply(kind, rows, GR_MATRIX_ROTATION, inverse);
}

void GrTransformAxes(uint32_t kind, const float* a, const float* b, const float* c) {
    const Rows rows = {{a[0], a[1], a[2], a[3]}, {b[0], b[1], b[2], b[3]}, {c[0], c[1], c[2], c[3]}};
    Rows inverse;
    // The transpose of the three axes, with the translation carried back through it. This is an
    // inverse only if a, b and c are perpendicular and of unit length, which is also what the
    // rotation flag promises to later readers; the caller has to ensure it, as it is not checked.
    for (int i = 0; i < 3; ++i) {
        inverse[i][0] = a[i];
        inverse[i][1] = b[i];
        inverse[i][2] = c[i];
        inverse[i][3] = -(a[i] * a[3] + b[i] * b[3] + c[i] * c[3]);
    }
    Apply(kind, rows, GR_MATRIX_ROTATION, inverse);
}

void GrTransformLookAt(uint32_t kind, const GrVector3* eye, const GrVector3* target, const GrVector3* up) {
    float upMag = std::sqrt(Dot(*up, *up));
    ASSERT_MSG(std::fabs(upMag - 1.0f) < 0.01f, "fabs(upMag - 1.0f) < 0.01f");
    const GrVector3 e = *eye;
    // The target must differ from the eye, or there is no direction to normalise.
    const GrVector3 f = Normalise({target->x - e.x, target->y - e.y, target->z - e.z});
    GrMatrix look;
    GrMatrixLookDirection(&look, &e, &f, up);
    const float(&r)[4] = look.m[0];
    const float(&v)[4] = look.m[1];
    // The viewing matrix takes the eye to the origin, so its inverse has the three axes as columns
    // and the eye itself as translation.
    const Rows inverse = {{r[0], v[0], f.x, e.x}, {r[1], v[1], f.y, e.y}, {r[2], v[2], f.z, e.z}};
    Apply(kind, look.m, GR_MATRIX_ROTATION, inverse);
}

void GrTransformOrtho(uint32_t kind, const GrRect4* rect, float depth) {
    // Maps x0..x1 and y0..y1 to -1..1 and z from 0..depth to 0..1. With x0 = 0 and x1 = 800, a is
    // 0.0025 and tx is -1, so 400 lands on 0. Width, height and depth are divisors and must not be
    // 0.
    float a = 2 / (rect->x1 - rect->x0);
    float b = 2 / (rect->y1 - rect->y0);
    float tx = -(rect->x0 + rect->x1) / (rect->x1 - rect->x0);
    float ty = -(rect->y0 + rect->y1) / (rect->y1 - rect->y0);
    const Rows rows = {{a, 0, 0, tx}, {0, b, 0, ty}, {0, 0, 1 / depth, 0}};
    const Rows inverse = {{1 / a, 0, 0, -tx / a}, {0, 1 / b, 0, -ty / b}, {0, 0, depth, 0}};
    Apply(kind, rows, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_ORTHO, inverse);
}

void GrTransformFrustum(uint32_t kind, const GrRect4* rect, float depth) {
    ASSERT_MSG(kind != GR_TRANSFORM_VIEW, "transform != GR_TRANSFORM_VIEW");
    // The rectangle is the cross-section at the distance depth. Its edge x1 gives x' = 1 and z' =
    // 1 there, and at half the distance x1 / 2 gives 0.5 and 0.5, so x' / z' is 1 along the whole
    // side plane. The off-centre terms cx and cy sit in the z column because the shift has to grow
    // with the distance.
    float a = 2 / (rect->x1 - rect->x0);
    float b = 2 / (rect->y1 - rect->y0);
    float e = 1 / depth;
    float cx = -(rect->x0 + rect->x1) * e / (rect->x1 - rect->x0);
    float cy = -(rect->y0 + rect->y1) * e / (rect->y1 - rect->y0);
    const Rows rows = {{a, 0, cx, 0}, {0, b, cy, 0}, {0, 0, e, 0}};
    const Rows inverse = {{1 / a, 0, -cx * depth / a, 0}, {0, 1 / b, -cy * depth / b, 0}, {0, 0, depth, 0}};
    uint32_t flags = GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    // A rectangle centred on the axis has no skew, which is what GrTransformPerspective passes.
    if (cx != 0 || cy != 0)
        flags |= GR_MATRIX_SHEAR;
    Apply(kind, rows, flags, inverse);
}

void GrTransformPerspective(uint32_t kind, float fov, float depth, float aspect, uint32_t type) {
    // g is half the height and h half the width at the distance depth; aspect is width over
    // height.
    float g = 0, h = 0;
    switch (type) {
        case GR_PERSPECTIVE_DIAGONAL: {
            // Only the diagonal is clamped: frames wider than this keep its
            // height and widen.
            float k = std::min(aspect, 1.777778f);
            // With a field of view of 90 degrees, depth 100 and aspect 1.777778, g is about 49.0
            // and h about 87.2, whose diagonal is 100. At aspect 2.4 g stays at 49.0 and h grows
            // to about 117.7.
            g = depth * std::tan(fov / 2) / std::sqrt(k * k + 1);
            h = g * aspect;
            break;
        }
        case GR_PERSPECTIVE_HORIZONTAL:
            h = depth * std::tan(fov / 2);
            g = h / aspect;
            break;
        case GR_PERSPECTIVE_VERTICAL:
            g = depth * std::tan(fov / 2);
            h = aspect * g;
            break;
        default:
            ASSERT_NO_DEFAULT(EGrPerspectiveType);
    }
    const GrRect4 rect = {-h, -g, h, g};
    GrTransformFrustum(kind, &rect, depth);
}

void GrTransformRectToRect(uint32_t kind, const GrRect4* a, const GrRect4* b, const float* offset,
                           const float* scale, uint32_t projective) {
    ASSERT_MSG(kind != GR_TRANSFORM_VIEW, "transform != GR_TRANSFORM_VIEW");
    // The ratio of the sizes gives the scale and the distance between the centres the offset. With
    // a = -1..1, b = 0..1, no extra offset and a scale of 1, sx and ox are both 0.5, so -1 goes to
    // 0 and 1 goes to 1. The sides of a are divisors and must not be 0.
    float sx = scale[0] * (b->x1 - b->x0) / (a->x1 - a->x0);
    float sy = scale[1] * (b->y1 - b->y0) / (a->y1 - a->y0);
    float ox = offset[0] + ((b->x0 + b->x1) - (a->x0 + a->x1)) / 2;
    float oy = offset[1] + ((b->y0 + b->y1) - (a->y0 + a->y1)) / 2;
    uint32_t flags = 0;
    if (sx != 1 || sy != 1)
        flags = sx == sy ? GR_MATRIX_SCALE : GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    if (projective && (ox != 0 || oy != 0))
        flags |= GR_MATRIX_SHEAR;
    // Projective: the offset moves with z, a shift after the divide.
    uint32_t col = projective ? 2 : 3;
    Rows rows = {{sx, 0, 0, 0}, {0, sy, 0, 0}, {0, 0, 1, 0}};
    Rows inverse = {{1 / sx, 0, 0, 0}, {0, 1 / sy, 0, 0}, {0, 0, 1, 0}};
    rows[0][col] = ox;
    rows[1][col] = oy;
    // The third row leaves z unchanged, so the same column serves the inverse in both modes: x =
    // (x' - ox z) / sx, or without the z for a plain offset.
    inverse[0][col] = -ox / sx;
    inverse[1][col] = -oy / sy;
    Apply(kind, rows, flags, inverse);
}

void GrTransformMultiplyViewInverse(uint32_t kind) {
    const GrMatrix view = *Current(s_stacks[GR_TRANSFORM_VIEW]);
    GrMatrix viewInverse = view;
    // The rigid path asserts if the view's flags report non-uniform scale or shear.
    GrMatrixInvertRigid(&viewInverse);
    TransformStack& s = Stack(kind);
    const GrMatrix* prev = Current(s);
    GrMatrixMultiply(Append(s), prev, &viewInverse);
    if (kind == GR_TRANSFORM_PROJECTION) {
        TransformStack& inv = Inverse();
        const GrMatrix* prevInverse = Current(inv);
        // The inverse of P x V^-1 is V x P^-1, so the view goes in uninverted and from the left.
        GrMatrixMultiply(Append(inv), &view, prevInverse);
    }
    Changed(kind);
}

void GrTransformStrip(uint32_t kind, uint32_t mask) {
    ChangeInPlace(Stack(kind), [&](GrMatrix* m) { GrMatrixStrip(m, mask); });
    if (kind == GR_TRANSFORM_PROJECTION)
        ChangeInPlace(Inverse(), [&](GrMatrix* m) { GrMatrixStrip(m, mask); });
    Changed(kind);
}

// ---------------------------------------------------------------------------
// Push and pop

void GrTransformPush(uint32_t kind) {
    // The projection and its inverse have to open and close levels together, because a pop or
    // revert takes the same count from both.
    PushStack(Stack(kind));
    if (kind == GR_TRANSFORM_PROJECTION)
        PushStack(Inverse());
    Changed(kind);
}

void GrTransformPop(uint32_t kind, uint32_t popCount) {
    PopStack(Stack(kind), popCount);
    if (kind == GR_TRANSFORM_PROJECTION)
        PopStack(Inverse(), popCount);
    Changed(kind);
}

void GrTransformRevert(uint32_t kind, uint32_t popCount) {
    RevertStack(Stack(kind), popCount);
    if (kind == GR_TRANSFORM_PROJECTION)
        RevertStack(Inverse(), popCount);
    Changed(kind);
}

void GrTransformPopInverse(uint32_t kind) {
    TransformStack& s = Stack(kind);
    // A copy, because popOne writes the slot after the saved one, and that is the current slot
    // itself when a single matrix was added since the push.
    const GrMatrix current = *Current(s);
    GrMatrix undo;
    // The tracked inverse also serves projections that GrMatrixInvert would turn into the zero
    // matrix: a frustum of depth 1000 and a rectangle of +-1000 has the determinant 0.002 * 0.002
    // * 0.001 = 4e-9, below its cut of 1e-8.
    if (kind == GR_TRANSFORM_PROJECTION) {
        undo = *Current(Inverse());
    } else {
        undo = current;
        // The rigid inverse asserts on these two flags, so such matrices take the general one.
        if (current.flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR))
            GrMatrixInvert(&undo);
        else
            GrMatrixInvertRigid(&undo);
    }
    // With C = S x D the new current is D^-1, whatever S is.
    auto popOne = [](TransformStack& stack, const GrMatrix& left, bool leftOfSaved) {
        ASSERT_MSG(stack.m_pushIndex >= 1, "m_pushIndex >= popCount");
        // Read before the level is closed. The saved matrix is an operand of the product, so the
        // result goes one slot above it; the outer level then sees a matrix of its own that it may
        // change in place.
        uint32_t saved = stack.m_push[stack.m_pushIndex];
        --stack.m_pushIndex;
        ASSERT_MSG(saved + 1 != MATRIX_COUNT, "m_matrixIndex != MATRIX_COUNT");
        stack.m_matrixIndex = saved + 1;
        GrMatrix* out = Current(stack);
        if (leftOfSaved)
            GrMatrixMultiply(out, &left, &stack.m_matrix[saved]);
        else
            GrMatrixMultiply(out, &stack.m_matrix[saved], &left);
    };
    popOne(s, undo, true);
    // The inverse of L x S is inverse(S) x C.
    if (kind == GR_TRANSFORM_PROJECTION)
        popOne(Inverse(), current, false);
    Changed(kind);
}

// ---------------------------------------------------------------------------
// Reading

const GrMatrix* GrTransformGetCurrent(uint32_t kind) { return Current(Stack(kind)); }

// The pointer leads into the stack. Later changes can overwrite the slot or make another one
// current, so a caller that wants to keep the matrix must copy it.
const GrMatrix* IGrTransformGetInverseProjection() { return Current(Inverse()); }

namespace {

using TransformOne = void (*)(GrVector3* out, const GrMatrix* m, const GrVector3* in);

// The projection keeps its inverse, which transforms forwards; the other
// stacks untransform.
void TransformAll(uint32_t kind, uint32_t inverse, uint32_t count, GrVector3* values, TransformOne forward,
                  TransformOne backward) {
    const GrMatrix* m = Current(Stack(kind));
    // A frustum carries non-uniform scale, on which the untransform functions assert, so the
    // projection cannot go through the backward path.
    if (inverse && kind == GR_TRANSFORM_PROJECTION) {
        m = Current(Inverse());
        inverse = 0;
    }
    const TransformOne one = inverse ? backward : forward;
    for (uint32_t i = 0; i < count; ++i)
        one(&values[i], m, &values[i]);
}

}  // namespace

// The points are overwritten in place and no divide follows: through a perspective projection x
// and y come out still multiplied by z / depth.
void GrTransformPoints(uint32_t kind, uint32_t inverse, uint32_t count, GrVector3* points) {
    TransformAll(kind, inverse, count, points, GrMatrixTransformPoint, GrMatrixUntransformPoint);
}

void GrTransformVectors(uint32_t kind, uint32_t inverse, uint32_t count, GrVector3* vectors) {
    TransformAll(kind, inverse, count, vectors, GrMatrixTransformVector, GrMatrixUntransformVector);
}

void GrTransformProjectPoints(uint32_t count, float* points) {
    float device[16];
    // The conversion asserts on a projection whose third row has a zero z term or a translation.
    // The view is not applied, so the points must already be in view space.
    GrMatrixToDevicePerspective(device, Current(s_stacks[GR_TRANSFORM_PROJECTION]));
    for (uint32_t i = 0; i < count; ++i) {
        float* p = points + size_t(i) * 4;
        // All four outputs need all four inputs, so these are saved before the point is
        // overwritten. The results are clip coordinates, not yet divided by w.
        float in[4] = {p[0], p[1], p[2], p[3]};
        for (int c = 0; c < 4; ++c)
            p[c] = in[0] * device[c] + in[1] * device[4 + c] + in[2] * device[8 + c] + in[3] * device[12 + c];
    }
}

void GrTransformScreenToWorld(GrVector3* out, float x, float y, uint32_t farPlane) {
    // u is the view depth as a fraction of the far distance, which is what the frustum's third row
    // yields. x and y are multiplied by it to undo the divide. With depth 100 the near choice
    // gives a view depth of 100/1024, about 0.098, the one that the device form maps to 0.
    float u = farPlane ? 1.0f : 1.0f / 1024.0f;
    GrVector3 q = {x * u, y * u, u};
    GrMatrixTransformPoint(&q, Current(Inverse()), &q);
    GrMatrixUntransformPoint(out, Current(s_stacks[GR_TRANSFORM_VIEW]), &q);
}

void GrTransformScreenToWorldDir(GrVector3* out, float x, float y) {
    // The far-plane point taken as a vector: both steps leave the translations out, so the eye's
    // position does not enter and only the direction remains.
    GrVector3 q = {x, y, 1};
    GrMatrixTransformVector(&q, Current(Inverse()), &q);
    GrVector3 w;
    GrMatrixUntransformVector(&w, Current(s_stacks[GR_TRANSFORM_VIEW]), &q);
    // k starts as the squared length and is replaced by about one over the length, so the result
    // is only approximately of unit length.
    float k = Dot(w, w);
    MathFastRecipSqrt(&k);
    *out = {w.x * k, w.y * k, w.z * k};
}

void GrTransformGetFovTangents(float* out) {
    // For a frustum this is (1 / depth) / (2 / width), half the width over the depth, which is the
    // tangent of half the angle. A width of 200 at depth 100 gives 1, or 45 degrees to each side.
    const GrMatrix* p = Current(s_stacks[GR_TRANSFORM_PROJECTION]);
    out[0] = p->m[2][2] / p->m[0][0];
    out[1] = p->m[2][2] / p->m[1][1];
}

float GrPerspectiveConvertFov(float fov, float aspect, uint32_t from, uint32_t to) {
    ASSERT(from <= GR_PERSPECTIVE_VERTICAL && to <= GR_PERSPECTIVE_VERTICAL);
    if (from == to)
        return fov;
    // The three measures' sides: the diagonal, the width and the height.
    const float sides[3] = {std::sqrt(aspect * aspect + 1), aspect, 1};
    // Dividing the known side by its tangent gives the distance at which it is seen, and the angle
    // of the other side follows from there. A vertical 90 degrees at aspect 2 has distance 1 and
    // gives 2 * atan(2), about 126.9 degrees horizontally.
    return 2 * std::atan2(sides[to], sides[from] / std::tan(fov / 2));
}

bool GrTransformHasRoom(uint32_t kind, uint32_t pushes, uint32_t matrices) {
    const TransformStack& s = Stack(kind);
    // True when that many pushes and new slots fit without an assertion; the last valid indices
    // are one below the two counts. An in-place change such as a translation takes at most one
    // slot.
    return s.m_pushIndex + pushes < PUSH_COUNT && s.m_matrixIndex + matrices < MATRIX_COUNT;
}

uint32_t IGrTransformGetPushIndex(uint32_t kind) { return Stack(kind).m_pushIndex; }
uint32_t IGrTransformGetMatrixIndex(uint32_t kind) { return Stack(kind).m_matrixIndex; }
uint32_t IGrTransformGetInversePushIndex() { return Inverse().m_pushIndex; }
uint32_t IGrTransformGetInverseMatrixIndex() { return Inverse().m_matrixIndex; }

void IGrTransformResetAll() {
    // The loop includes the private inverse stack. Slot 0 of each stack is still the identity, so
    // resetting the indices is enough and no matrix has to be written.
    for (TransformStack& s : s_stacks) {
        s.m_pushIndex = 0;
        s.m_push[0] = 0;
        s.m_matrixIndex = 0;
    }
    // Called directly and once, since the projection and the view have both changed.
    if (s_changeHook)
        s_changeHook();
}

// There is room for one hook: a new one replaces the old, and null turns the notification off.
// Setting it does not call it.
void IGrTransformSetChangeHook(GrTransformChangeHook hook) { s_changeHook = hook; }
