// The cloth simulation step: Verlet integration of the current level's
// particles, pinning of the locked ones to the skeleton, relaxation of the
// constraints and colliders, then bounds and normals. The inner loops use
// the table-based estimates of the base library instead of square roots;
// their exact results are part of how cloth moves.
#include "base/rtl/log/log.h"
#include "base/rtl/math/math.h"
#include "core/error/error.h"
#include "engine/gr/effects/grcloth.h"
#include "engine/gr/effects/grclothmodel.h"
#include "engine/gr/effects/grcloudrand.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Moves a cloth on by at most one fixed step per call, working on the current level's particles in
// world space. GrClothSimulate first checks model and palette, spends dt, and deals with a first
// placement, an anchor jump or a changed scale. It then integrates the particles and runs the
// passes, each of which applies Relax to the constraints, then Collide, and puts the locked
// particles back on their bones. Bounds and normals come last because they read the final
// positions. Locked particles come first in the arrays, and the code relies on that order
// throughout.
float Dot(const GrVector3& a, const GrVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

GrVector3 Translation(const GrMatrix& m) { return {m.m[0][3], m.m[1][3], m.m[2][3]}; }

// Covers every level, so that switching level later needs no rescaling. Relax reads recipTwoRest
// beside restLength, which is why the length goes through IGrClothSetRestLength instead of being
// assigned alone.
void ScaleRestLengths(CGrCloth* c, float factor) {
    for (GrClothParticles& ps : c->m_cps)
        for (GrClothConstraint& k : ps.constraints)
            IGrClothSetRestLength(&k, k.restLength * factor);
}

// Estimates the distance without a square root as (r * r + d * d) / (2 * r), which is exact when d
// equals r. With r = 1 and ends 2 apart, f is 5, len 2.5, inv about 0.4 and s about 0.3, so each
// end moves 0.6. A locked end is moved as well; the copy at the end of the pass undoes that.
void Relax(GrVector3* p, const GrClothConstraint& k) {
    GrVector3& a = p[k.index[0]];
    GrVector3& b = p[k.index[1]];
    const float r = k.restLength;
    const GrVector3 d = {b.x - a.x, b.y - a.y, b.z - a.z};
    const float f = r * r + Dot(d, d);
    const float len = f * k.recipTwoRest;
    float inv = f;
    MathFastRecip(&inv);
    inv *= 2 * r;
    // Short lengths take this factor above 1: r = 0.5 with ends 0.5 apart gives 0.5 / 0.5 * 2 = 2.
    // The cap limits how far such a pair moves in one pass.
    if (inv > 1)
        inv = 1;
    const float s = (len - r) * inv * 0.5f;
    a = {a.x + s * d.x, a.y + s * d.y, a.z + s * d.z};
    b = {b.x - s * d.x, b.y - s * d.y, b.z - s * d.z};
}

// A collider in world space.
struct WorldCollider {
    uint32_t type;
    GrVector3 c, u;
    float r;
};

// Pushes out the particles from first up to end that are inside the collider and leaves the rest
// alone. The caller starts after the locked ones. The direction u must be of about unit length,
// since projections on it are used as distances.
void Collide(const WorldCollider& k, GrVector3* p, uint32_t first, uint32_t end) {
    const float r2 = k.r * k.r;
    for (uint32_t i = first; i < end; ++i) {
        GrVector3& q = p[i];
        switch (k.type) {
        case GR_CLOTH_COLLIDE_CYLINDER: {
            const GrVector3 o = {q.x - k.c.x, q.y - k.c.y, q.z - k.c.z};
            const float a = Dot(o, k.u);
            // The cylinder starts at c and runs on along u without a far end; particles behind c
            // are not touched.
            if (a < 0)
                break;
            const GrVector3 v = {a * k.u.x, a * k.u.y, a * k.u.z};
            const GrVector3 w = {o.x - v.x, o.y - v.y, o.z - v.z};
            const float d2 = Dot(w, w);
            if (d2 < r2) {
                // The divisor estimates the distance from the axis and is never below the true
                // one, so a particle approaches the surface over several passes without passing
                // it. Only w is scaled, which keeps the height along the axis.
                const float denom = (d2 + r2) / (2 * k.r) + GR_CLOTH_TINY;
                q = {k.c.x + v.x + w.x * k.r / denom, k.c.y + v.y + w.y * k.r / denom,
                     k.c.z + v.z + w.z * k.r / denom};
            }
            break;
        }
        case GR_CLOTH_COLLIDE_PLANE: {
            const float up = Dot(k.u, q), uc = Dot(k.u, k.c);
            if (up < uc) {
                // The shortfall along u is made up in one go: with u = (0, 0, 1), c at z = 0 and a
                // particle at z = -1, s is 1 and the particle lands on the plane.
                const float s = uc - up;
                q = {q.x + k.u.x * s, q.y + k.u.y * s, q.z + k.u.z * s};
            }
            break;
        }
        case GR_CLOTH_COLLIDE_SPHERE: {
            const GrVector3 w = {q.x - k.c.x, q.y - k.c.y, q.z - k.c.z};
            const float d2 = Dot(w, w);
            if (d2 < r2) {
                const float denom = (r2 + d2) / (2 * k.r) + GR_CLOTH_TINY;
                q = {k.c.x + w.x * k.r / denom, k.c.y + w.y * k.r / denom, k.c.z + w.z * k.r / denom};
            }
            break;
        }
        default:
            ASSERT_NO_DEFAULT(curr->type);
        }
    }
}

// The bit-trick estimate of 1 / sqrt(m) with one refinement.
float RecipSqrtEstimate(float m) {
    // For m = 4 the bits are 0x40800000, the difference 0x7E000000 and its half 0x3F000000, which
    // is 0.5; the refinement keeps that. For m = 0 the result is huge but finite, so a zero normal
    // multiplied by it stays zero.
    const float r0 = std::bit_cast<float>((0xBE800000u - std::bit_cast<uint32_t>(m)) >> 1);
    return r0 * (1.47f - 0.47f * m * r0 * r0);
}

// The swap keeps the last step's normals in m_normalsPrev, and the older set is cleared and
// refilled. Each triangle adds its unscaled cross product to its three corners, so larger
// triangles weigh more, and a vertex in no triangle keeps a zero normal.
void UpdateNormals(CGrCloth* c, const GrClothParticles& ps) {
    ASSERT_MSG(c->m_normals.size() == c->m_normalsPrev.size(), "a.Count() == b.Count()");
    c->m_normals.swap(c->m_normalsPrev);
    for (GrVector3& n : c->m_normals)
        n = {0, 0, 0};
    const std::vector<uint16_t>& ib = c->m_ib[c->m_lodLevel];
    // The second half of a double-sided buffer holds the reversed triangles, whose indices are
    // shifted beyond the particles and must not be used to read them: of 24 indices only the first
    // 12 count.
    const size_t front = c->m_doubleSided ? ib.size() / 2 : ib.size();
    const GrVector3* p = ps.curr.data();
    for (size_t t = 0; t + 2 < front; t += 3) {
        const uint16_t i0 = ib[t], i1 = ib[t + 1], i2 = ib[t + 2];
        const GrVector3 e1 = {p[i1].x - p[i0].x, p[i1].y - p[i0].y, p[i1].z - p[i0].z};
        const GrVector3 e2 = {p[i2].x - p[i0].x, p[i2].y - p[i0].y, p[i2].z - p[i0].z};
        const GrVector3 n = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        for (uint16_t i : {i0, i1, i2}) {
            GrVector3& a = c->m_normals[i];
            a = {a.x + n.x, a.y + n.y, a.z + n.z};
        }
    }
    if (c->m_flags & GR_CLOTH_NORMALIZE)
        for (GrVector3& n : c->m_normals) {
            const float r = RecipSqrtEstimate(Dot(n, n));
            n = {n.x * r, n.y * r, n.z * r};
        }
}

// Boxes the particles in world space and passes the box on in the anchor's space, so m_anchor must
// already be this step's.
void UpdateBounds(CGrCloth* c, const GrClothParticles& ps) {
    constexpr float INF = std::numeric_limits<float>::infinity();
    GrVector3 lo = {INF, INF, INF}, hi = {-INF, -INF, -INF};
    for (const GrVector3& p : ps.curr) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    // Bone transforms come from animation data, which may scale an anchor
    // unevenly: map the corners through the general inverse then.
    if (c->m_anchor.flags & GR_MATRIX_NON_UNIFORM_SCALE) {
        GrMatrix inverse = c->m_anchor;
        GrMatrixInvert(&inverse);
        GrMatrixTransformPoint(&lo, &inverse, &lo);
        GrMatrixTransformPoint(&hi, &inverse, &hi);
    } else {
        GrMatrixUntransformPoint(&lo, &c->m_anchor, &lo);
        GrMatrixUntransformPoint(&hi, &c->m_anchor, &hi);
    }
    IGrFxSetBounds(c, lo, hi);
}

}  // namespace

// The early returns before the accumulator leave the cloth untouched. Zero iterations still
// integrate the particles, but no constraint, collider or pin is applied.
void GrClothSimulate(HGrCloth cloth, float dt, uint32_t iterations, HGrModel model, uint32_t submodel,
                     const GrVector3* acceleration, float mass) {
    CGrCloth* c = IGrClothFromHandle(cloth);
    if (!IGrClothIsEnabled())
        return;
    // A dt of zero is let through while a reset is pending, so that a new cloth can be placed
    // without time passing.
    if (dt < GR_CLOTH_TINY && !c->m_resetPending)
        return;
    const GrModelReader* reader = IGrModelReaderGet();
    CRefObject* m = IGrModelReaderResolve(model);
    if (!m || !reader)
        return;
    // The submodel number comes with the model's data.
    if (submodel >= reader->getSubmodelCount(m)) {
        LogMsgLimited(LOG_SEVERITY_ERROR, __FILE__, __LINE__, "Cloth: submodel %u of a model of %u.\n", submodel,
                      reader->getSubmodelCount(m));
        return;
    }
    uint32_t paletteCount = 0;
    const GrMatrix* palette = nullptr;
    reader->getSubmodelTransforms(m, submodel, &paletteCount, &palette);
    ASSERT_MSG(!c->m_vertGroups.empty(), "index < m_count");
    // The vertex groups were checked against the cloth's own groups; a model
    // that gives the submodel fewer transforms does not match its cloth.
    if (c->m_maxVertGroup >= paletteCount) {
        LogMsgLimited(LOG_SEVERITY_ERROR, __FILE__, __LINE__, "Cloth: vertex group %u beyond a palette of %u.\n",
                      c->m_maxVertGroup, paletteCount);
        return;
    }

    c->m_accumulator -= dt;
    if (c->m_accumulator > 0)
        return;
    c->m_accumulator += GR_CLOTH_STEP;
    // Time beyond one step is dropped and not caught up later: from 0, a dt of 0.1 leaves -0.1 +
    // 0.0333, which becomes 0, and the next call steps again.
    if (c->m_accumulator < 0)
        c->m_accumulator = 0;
    // The mass divides the anchor's impulse below; the caller's acceleration is used as given.
    if (mass == 0)
        mass = GR_CLOTH_TINY;

    c->m_modelStamp = reader->getStamp(m);
    const GrMatrix& anchor = palette[c->m_vertGroups[0]];
    GrClothParticles& ps = c->m_cps[c->m_lodLevel];
    const uint32_t count = ps.GetPositionCount();
    bool restart = false;

    // First placement: the stored positions are carried to world space by the anchor alone, not by
    // each vertex's own bone. Setting m_anchor here makes the jump below come out as zero.
    if (c->m_resetPending) {
        c->m_anchor = anchor;
        c->m_anchorPrev = anchor;
        c->m_scale = GrMatrixGetMaxScale(&anchor);
        if (c->m_scale != 1)
            ScaleRestLengths(c, c->m_scale);
        for (uint32_t i = 0; i < count; ++i) {
            GrMatrixTransformPoint(&ps.prev[i], &anchor, &ps.prev[i]);
            ps.curr[i] = ps.prev[i];
        }
        c->m_resetPending = 0;
        restart = true;
    }

    const GrVector3 jump = {anchor.m[0][3] - c->m_anchor.m[0][3], anchor.m[1][3] - c->m_anchor.m[1][3],
                            anchor.m[2][3] - c->m_anchor.m[2][3]};
    // An anchor that moves 50 units gives 2500, above the limit. Only the translation is followed,
    // and copying prev to curr discards the speed.
    if (Dot(jump, jump) > GR_CLOTH_TELEPORT_SQUARED) {
        for (uint32_t i = 0; i < count; ++i) {
            ps.prev[i] = {ps.prev[i].x + jump.x, ps.prev[i].y + jump.y, ps.prev[i].z + jump.z};
            ps.curr[i] = ps.prev[i];
        }
        restart = true;
    }
    // On a restart both anchors are the same, so no motion is left to turn into an impulse.
    c->m_anchorPrev = restart ? anchor : c->m_anchor;
    c->m_anchor = anchor;

    const float s = GrMatrixGetMaxScale(&c->m_anchor);
    if (std::abs(s - c->m_scale) > GR_CLOTH_TINY) {
        // Rest lengths already hold the old scale, so only the ratio is applied: going from 2 to 3
        // multiplies them by 1.5.
        ScaleRestLengths(c, s / c->m_scale);
        c->m_scale = s;
    }

    GrVector3 accel = *acceleration;
    const GrVector3 cur = Translation(c->m_anchor), prev = Translation(c->m_anchorPrev);
    const GrVector3 motion = {cur.x - prev.x, cur.y - prev.y, cur.z - prev.z};
    float length = Dot(motion, motion);
    MathFastSqrt(&length);
    // The check also keeps the divisions by length away from zero. A move of 1 in one step with
    // mass 1 adds -30, which the integration turns into a lag of 30 / 900, about 0.033.
    if (length > GR_CLOTH_TINY && !restart) {
        // The anchor's velocity, reversed and divided by the mass.
        accel.x += (motion.x / length) * (-length / GR_CLOTH_STEP) / mass;
        accel.y += (motion.y / length) * (-length / GR_CLOTH_STEP) / mass;
        accel.z += (motion.z / length) * (-length / GR_CLOTH_STEP) / mass;
    }

    const uint32_t locked = c->m_numLockedVerts;
    ASSERT_MSG(c->m_vertGroups.size() >= locked, "m_vertGroups.Count() >= m_numLockedVerts");
    // There is no stored velocity: the difference between curr and prev carries it, so whatever
    // moves curr later in the step also changes the speed of the next one.
    for (uint32_t i = 0; i < count; ++i) {
        const GrVector3 p = ps.curr[i], q = ps.prev[i];
        ps.curr[i] = {(p.x + p.x) - q.x + accel.x * GR_CLOTH_STEP_SQUARED,
                      (p.y + p.y) - q.y + accel.y * GR_CLOTH_STEP_SQUARED,
                      (p.z + p.z) - q.z + accel.z * GR_CLOTH_STEP_SQUARED};
        ps.prev[i] = p;
    }
    // Each locked vertex follows its own bone. The targets are worked out once and reused by all
    // passes.
    for (uint32_t i = 0; i < locked; ++i)
        GrMatrixTransformPoint(&ps.lockedWorld[i], &palette[c->m_vertGroups[i]], &ps.lockedRest[i]);

    if (iterations) {
        // Scratch of the game context's thread: it only grows.
        static std::vector<WorldCollider> colliders;
        colliders.clear();
        for (const GrClothCollider& k : c->m_colliders) {
            const GrMatrix* t = reader->getWorldTransform(m, k.transformIndex);
            // A collider whose transform the model lacks is left out of this step only.
            if (!t)
                continue;
            WorldCollider w;
            w.type = k.type;
            GrMatrixTransformPoint(&w.c, t, &k.position);
            GrMatrixTransformVector(&w.u, t, &k.direction);
            float q = Dot(w.u, w.u);
            MathFastRecipSqrt(&q);
            w.u = {w.u.x * q, w.u.y * q, w.u.z * q};
            // The radius follows the largest scale of the transform, so uneven scaling does not
            // flatten a collider.
            w.r = k.radius * GrMatrixGetMaxScale(t);
            colliders.push_back(w);
        }
        GrVector3* p = ps.curr.data();
        // Pinning ends the pass because Relax moves locked particles too; this way the next pass,
        // and the step's result, have them exactly on their bones.
        for (uint32_t pass = 0; pass < iterations; ++pass) {
            for (const GrClothConstraint& k : ps.constraints)
                Relax(p, k);
            for (const WorldCollider& k : colliders)
                Collide(k, p, locked, count);
            std::copy(ps.lockedWorld.begin(), ps.lockedWorld.end(), ps.curr.begin());
        }
    }
    // Taken after the passes, so that neither the acceleration nor the corrections of this step
    // turn into speed.
    if (restart)
        ps.prev = ps.curr;

    UpdateBounds(c, ps);
    UpdateNormals(c, ps);
}
