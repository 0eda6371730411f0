// Particle clouds: emission along the emitters' paths, motion, obstacles
// and the per-update bounds.
#include "base/rtl/math/math.h"
#include "core/error/error.h"
#include "engine/gr/effects/grcloud.h"
#include "engine/gr/effects/grclothmodel.h"
#include "engine/gr/models/grgeoset.h"
#include "engine/gr/device/grperf.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float PI = 3.1415927f;
constexpr float BOUND_LIMIT = 1e6f;
constexpr uint32_t EMISSION_FVF = GR_FVF_POSITION | GR_FVF_NORMAL;

// ConvertFvf writes straight into an array of these, so the members must match EMISSION_FVF:
// position, then normal.
struct EmissionVertex {
    GrVector3 position;
    GrVector3 normal;
};

// The emission vertices of a mesh emitter, for one update.
std::vector<EmissionVertex> s_emission;

float Dot(const GrVector3& a, const GrVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
GrVector3 Add(const GrVector3& a, const GrVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
GrVector3 Sub(const GrVector3& a, const GrVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
GrVector3 Scale(const GrVector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
// x minus its part along the unit normal n.
GrVector3 RemoveNormal(const GrVector3& x, const GrVector3& n) { return Sub(x, Scale(n, Dot(n, x))); }

// The emitter's path over one update: a cubic Hermite curve per axis from
// the previous position (s = 0) to the transform's (s = 1).
struct Path {
    // Cubic, square, linear and constant coefficients for x, y and z, filled in by GrCloudEmit.
    float c3[3], c2[3], c1[3], c0[3];

    GrVector3 At(float s) const {
        float out[3];
        for (int k = 0; k < 3; ++k)
            out[k] = ((c3[k] * s + c2[k]) * s + c1[k]) * s + c0[k];
        return {out[0], out[1], out[2]};
    }
    // The derivative by s, not by seconds: s covers the whole update, so a caller who wants a
    // speed divides by dt.
    GrVector3 Slope(float s) const {
        float out[3];
        for (int k = 0; k < 3; ++k)
            out[k] = ((3 * c3[k]) * s + 2 * c2[k]) * s + c1[k];
        return {out[0], out[1], out[2]};
    }
};

// The box always holds a point by the time a particle widens it (the first
// particle's position, or the emitted particle's when it is the only one),
// so a value below the minimum is never also above the maximum and the two
// ends can be taken independently.
void WidenBox(GrVector3& lo, GrVector3& hi, const GrVector3& p) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
}

// Whether the particle survives the obstacles it crossed during a step of
// dt from (pOld, vOld).
bool GrCloudCollide(const CGrCloud* c, GrCloudParticle& q, GrVector3 pOld, GrVector3 vOld, float dt) {
    // Obstacles are taken in order, and a later one tests the position the earlier ones left,
    // against the same pOld.
    for (const GrCloudObstacle& o : c->m_obstacles) {
        const GrVector3 n = {o.n[0], o.n[1], o.n[2]};
        const float d1 = Dot(n, q.position) + o.d;
        // A crossing needs the end on or behind the plane and the start strictly in front. Written
        // as negations, both tests also skip the obstacle when a distance is not a number.
        if (!(d1 <= 0))
            continue;
        const float d0 = Dot(n, pOld) + o.d;
        if (!(d0 > 0))
            continue;
        if (o.type == GR_CLOUD_OBSTACLE_KILL)
            return false;
        // f is the part of the step before the hit, g the part after it. Starting 3 in front and
        // ending 1 behind gives f = 3 / 4 and g = 1 / 4.
        const float f = d0 / (d0 - d1), g = 1 - f;
        // Position and velocity go back to the moment of the hit, by interpolation between the
        // start and the end of the step.
        q.position = Add(Scale(pOld, g), Scale(q.position, f));
        q.velocity = Add(Scale(vOld, g), Scale(q.velocity, f));
        if (Dot(n, Add(q.position, q.velocity)) + o.d > 0) {
            q.velocity = RemoveNormal(q.velocity, n);
            vOld = RemoveNormal(vOld, n);
            q.acceleration = RemoveNormal(q.acceleration, n);
        }
        switch (o.type) {
        case GR_CLOUD_OBSTACLE_BOUNCE:
            // Mirrors the velocity in the plane: (1, -2) against the normal (0, 1) has the dot
            // product -2 and becomes (1, 2).
            q.velocity = Sub(q.velocity, Scale(n, 2 * Dot(n, q.velocity)));
            // vOld is this function's own copy. It is deflected along with the velocity because a
            // later obstacle in the list interpolates from it.
            vOld = Sub(vOld, Scale(n, 2 * Dot(n, vOld)));
            break;
        case GR_CLOUD_OBSTACLE_SLIDE:
            break;
        case GR_CLOUD_OBSTACLE_STOP:
            // With no velocity and no acceleration the particle rests at the hit point in later
            // updates until its lifetime runs out. The continue passes over the loss and the rest
            // of the step.
            q.acceleration = q.velocity = vOld = {0, 0, 0};
            continue;
        default:
            ASSERT_NO_DEFAULT(obstacle->type);
        }
        // loss is the fraction taken away: 0.25 leaves three quarters of the velocity.
        q.velocity = Sub(q.velocity, Scale(q.velocity, o.loss));
        vOld = Sub(vOld, Scale(vOld, o.loss));
        // Spends the remaining part g of the step at the new velocity.
        q.position = Add(q.position, Scale(q.velocity, dt * g));
    }
    return true;
}

// Constant time, but the order of the particles is not kept: the last one takes the place of the
// removed one. References to either slot must not be used afterwards.
void RemoveParticle(CGrCloud* c, size_t i) {
    c->m_particleArray[i] = c->m_particleArray.back();
    c->m_particleArray.pop_back();
}

// Steps the particles from index first to the end by dt. GrCloudUpdate passes 0 for the whole
// cloud; GrCloudEmit passes the index of the particle it has just added, to bring that one alone
// up to date.
void GrCloudMoveParticles(CGrCloud* c, float dt, size_t first) {
    std::vector<GrCloudParticle>& ps = c->m_particleArray;
    if (ps.empty())
        return;
    // A pass over the whole cloud starts the box again at the first particle. A pass for one
    // emitted particle keeps the box, unless the cloud was empty and that particle is index 0.
    if (first == 0)
        c->m_boxMin = c->m_boxMax = ps[0].position;
    // The box and settings in locals: the loop writes particles only.
    GrVector3 lo = c->m_boxMin, hi = c->m_boxMax;
    const float k = c->m_drag;
    const bool obstacles = !c->m_obstacles.empty();
    // Runs downwards because of RemoveParticle: the particle moved into slot i comes from the end
    // and has already been stepped, so none is skipped or stepped twice.
    for (size_t i = ps.size(); i-- > first;) {
        GrCloudParticle& q = ps[i];
        q.age += dt;
        // A particle exactly as old as its lifetime still lives through this update.
        if (q.age > q.lifetime) {
            RemoveParticle(c, i);
            continue;
        }
        const GrVector3 pOld = q.position, vOld = q.velocity;
        // The change of velocity: acceleration less drag, times dt. The position then moves by the
        // mean of the old and new velocity. With speed 2, no acceleration, drag 0.5 and dt 0.1, dv
        // is -0.1, the move is 1.95 x 0.1 = 0.195 and the new speed 1.9.
        const GrVector3 dv = {(q.acceleration.x - vOld.x * k) * dt, (q.acceleration.y - vOld.y * k) * dt,
                              (q.acceleration.z - vOld.z * k) * dt};
        q.position = {pOld.x + (vOld.x + dv.x * 0.5f) * dt, pOld.y + (vOld.y + dv.y * 0.5f) * dt,
                      pOld.z + (vOld.z + dv.z * 0.5f) * dt};
        q.velocity = {vOld.x + dv.x, vOld.y + dv.y, vOld.z + dv.z};
        if (obstacles && !GrCloudCollide(c, q, pOld, vOld, dt)) {
            RemoveParticle(c, i);
            continue;
        }
        // After the collision, so the box takes the corrected position and leaves out removed
        // particles.
        WidenBox(lo, hi, q.position);
    }
    c->m_boxMin = lo;
    c->m_boxMax = hi;
}

// The vertices of the submodel a mesh emitter picks this update, in world
// space, when it draws a static geoset.
void GatherEmission(const GrCloudEmitter& e) {
    // Each early return below leaves the array empty, and GrCloudEmit then places the particles on
    // the path instead.
    s_emission.clear();
    // The size is the divisor, so the list must hold at least one submodel. The draw comes before
    // the checks and is made whether or not the submodel proves usable.
    const uint32_t k = GrRand() % uint32_t(e.submodels.size());
    const GrModelReader* reader = IGrModelReaderGet();
    if (!reader)
        return;
    const uint32_t submodel = e.submodels[k];
    // Submodel numbers come from the model file.
    if (submodel >= reader->getSubmodelCount(e.model))
        return;
    CGrIdObject* geometry = reader->getSubmodelGeometry(e.model, submodel);
    if (!geometry || geometry->IdType() != DDI_ID_GEOSET)
        return;
    uint32_t count = 0, fvf = 0;
    const void* vertices = nullptr;
    IGrGeosetGetVertices(geometry->Id(), &count, &vertices, &fvf);
    uint32_t matrixCount = 0;
    const GrMatrix* matrices = nullptr;
    reader->getSubmodelTransforms(e.model, submodel, &matrixCount, &matrices);
    if (!count || !matrixCount)
        return;
    // ConvertFvf gets a bare pointer, so the room must exist before the call.
    s_emission.resize(count);
    ConvertFvf(s_emission.data(), 0, EMISSION_FVF, vertices, fvf, count, matrices, matrixCount, true);
}

void GrCloudEmit(CGrCloud* c, GrCloudEmitter& e, float dt) {
    const float t = e.timer + dt;
    // Not yet time for a drop: only the timer moves on. The previous position and velocity stay,
    // so the next path starts where the last emitting update ended.
    if (e.period > t) {
        e.timer = t;
        return;
    }
    // The array is shared by all emitters. Cleared here for every shape, it can't hand the
    // vertices of an earlier emitter to a mesh emitter that has no model.
    s_emission.clear();
    if (e.shape == GR_CLOUD_SHAPE_MESH && e.model)
        GatherEmission(e);

    const GrVector3 p0 = e.prevPosition;
    const GrVector3 p1 = {e.transform.m[0][3], e.transform.m[1][3], e.transform.m[2][3]};
    // The mean velocity over the update. dt is never 0 here, as GrCloudUpdate returns first in
    // that case.
    const GrVector3 u = Scale(Sub(p1, p0), 1 / dt);
    const GrVector3 m0 = Scale(e.prevVelocity, dt), m1 = Scale(u, dt);
    Path path;
    const float a0[3] = {p0.x, p0.y, p0.z}, a1[3] = {p1.x, p1.y, p1.z};
    const float t0[3] = {m0.x, m0.y, m0.z}, t1[3] = {m1.x, m1.y, m1.z};
    // Hermite form: the curve passes a0 at s = 0 with slope t0 and a1 at s = 1 with slope t1. For
    // a0 = 0, a1 = 4 and both slopes 4, c3 and c2 cancel to 0 and c1 = 4, a straight line at even
    // speed.
    for (int k = 0; k < 3; ++k) {
        path.c3[k] = 2 * a0[k] - 2 * a1[k] + t0[k] + t1[k];
        path.c2[k] = 3 * a1[k] - 3 * a0[k] - 2 * t0[k] - t1[k];
        path.c1[k] = t0[k];
        path.c0[k] = a0[k];
    }
    const GrVector3 axis1 = {e.transform.m[0][0], e.transform.m[0][1], e.transform.m[0][2]};
    const GrVector3 axis2 = {e.transform.m[1][0], e.transform.m[1][1], e.transform.m[1][2]};

    float timer = t;
    const float longest = IGrCloudLongestLife(c);
    // Drops older than the longest life would be dead already. Whole periods are taken off so that
    // the rhythm is kept: period 0.1, timer 5 and longest 2 skip 30 drops and leave 2.
    if (timer > longest)
        timer -= std::nearbyint((timer - longest) / e.period) * e.period;
    // More drops than a cloud can hold in one update: the oldest of them are
    // the ones that could not all be alive, so they are skipped as the
    // backlog above is. This also bounds the loop when a period is tiny.
    const float drops = timer / e.period;
    if (drops > float(GR_CLOUD_MAX_PARTICLES))
        timer -= std::floor(drops - float(GR_CLOUD_MAX_PARTICLES)) * e.period;

    while (timer >= e.period) {
        const float before = timer;
        // What is left is the age the drop has reached by the end of the update, the oldest drop
        // coming first. Period 0.1 and timer 0.25 give ages 0.15 and 0.05, and 0.05 is carried
        // over.
        timer -= e.period;
        if (timer == before)   // a period lost in the timer's rounding
            break;
        // continue, not break: the timer must still run down below one period, or a full cloud
        // would pile up a backlog.
        if (c->m_particleArray.size() >= GR_CLOUD_MAX_PARTICLES)
            continue;
        // The place on the path at the moment of birth: in an update of 0.2, an age of 0.15 gives
        // s = 0.25 and an age of 0.05 gives 0.75.
        const float s = (dt - timer) / dt;
        GrCloudParticle q{};
        // The offset from the emitting point. It is used again below as the direction and scale of
        // the radial speed, so an emitter without a size gets none.
        GrVector3 o = {0, 0, 0};
        const bool sized = !GrRangeIsZero(e.shapeSize);
        switch (e.shape) {
        case GR_CLOUD_SHAPE_RING:
            q.position = path.At(s);
            if (sized) {
                // The angle is drawn before the radius; the order is part of the sequence a seed
                // replays.
                const float theta = (float(GrRand()) / 32767.0f) * PI * 2;
                const float r = GrRangeValue(e.shapeSize);
                o = Add(Scale(axis1, r * std::cos(theta)), Scale(axis2, r * std::sin(theta)));
            }
            break;
        case GR_CLOUD_SHAPE_LINE:
            q.position = path.At(s);
            if (sized)
                o = Scale(axis1, GrRangeValue(e.shapeSize));
            break;
        case GR_CLOUD_SHAPE_MESH:
            if (!s_emission.empty()) {
                // The vertex is already in world space, so the path plays no part in this
                // position.
                const EmissionVertex& v = s_emission[GrRand() % s_emission.size()];
                q.position = v.position;
                if (sized)
                    GrRandomVectorInHemisphere(&o, e.shapeSize, v.normal);
            } else {
                q.position = path.At(s);
            }
            break;
        case GR_CLOUD_SHAPE_RECT:
            q.position = path.At(s);
            if (sized) {
                const float a = (float(GrRand()) / 32767.0f - 0.5f) * 2;
                const float b = (float(GrRand()) / 32767.0f - 0.5f) * 2;
                // The two ends of the range serve as half extents here, not as limits of a draw:
                // its maximum along axis1, its minimum along axis2. A range of 1 to 3 with axes of
                // length 1 gives a rectangle of 6 by 2.
                o = Add(Scale(axis1, (e.shapeSize.min + e.shapeSize.span) * a), Scale(axis2, e.shapeSize.min * b));
            }
            break;
        case GR_CLOUD_SHAPE_SPHERE:
            q.position = path.At(s);
            if (sized)
                GrRandomVectorInRange(&o, e.shapeSize);
            break;
        default:
            ASSERT_NO_DEFAULT(emitter->shape);
        }
        q.position = Add(q.position, o);

        q.velocity = e.baseVelocity;
        // Slope / dt is the emitter's velocity at the moment of birth, so pathSpeed is the share
        // of it that the particle inherits.
        if (!GrRangeIsZero(e.pathSpeed))
            q.velocity = Add(q.velocity, Scale(path.Slope(s), GrRangeValue(e.pathSpeed) / dt));
        if (!GrRangeIsZero(e.radialSpeed))
            q.velocity = Add(q.velocity, Scale(o, GrRangeValue(e.radialSpeed)));
        if (!GrRangeIsZero(e.randomSpeed)) {
            GrVector3 r;
            GrRandomVectorInRange(&r, e.randomSpeed);
            q.velocity = Add(q.velocity, r);
        }
        const float mass = GrRangeValue(e.particleMass);
        q.age = 0;
        q.lifetime = GrRangeValue(c->m_particleLifetime);
        // Gravity is added after the division, so mass doesn't change it: force 6, mass 2 and
        // gravity -10 give -7.
        q.acceleration = Add(Scale(c->m_force, 1 / mass), c->m_gravity);
        q.rotation = GrRand() & 15;
        c->m_particleArray.push_back(q);
        // Lets the new particle live through its age at once. It can meet obstacles or die in this
        // call, and it widens the box if it survives.
        GrCloudMoveParticles(c, timer, c->m_particleArray.size() - 1);
    }
    e.timer = timer;
    e.prevPosition = p1;
    e.prevVelocity = u;
}

}  // namespace

uint32_t GrCloudUpdate(HGrCloud cloud, float seconds, const GrVector3*, uint32_t enabledCount,
                       const uint32_t* enabledFlags) {
    CGrCloud* c = IGrCloudFromHandle(cloud);
    c->m_started = 1;
    IGrPerfCount(GR_COUNTER_EFFECTS, uint32_t(c->m_particleArray.size()));
    // Leaves before the box is reset, so a step of no length keeps the bounds and never reaches
    // the divisions by dt.
    if (seconds == 0)
        return !c->m_particleArray.empty();
    constexpr float INF = std::numeric_limits<float>::infinity();
    // If no particle replaces these ends they stay infinite, and the test further down clears the
    // bound.
    c->m_boxMin = {INF, INF, INF};
    c->m_boxMax = {-INF, -INF, -INF};
    // Before the emission: new particles are advanced by their own age in GrCloudEmit and would
    // otherwise be moved twice.
    GrCloudMoveParticles(c, seconds, 0);
    // Counts down, which fixes the order in which emitters draw numbers. Emitters without a flag
    // don't emit.
    for (uint32_t e = std::min(enabledCount, uint32_t(c->m_emitters.size())); e-- > 0;)
        if (enabledFlags[e])
            GrCloudEmit(c, c->m_emitters[e], seconds);

    const float* lo = &c->m_boxMin.x;
    const float* hi = &c->m_boxMax.x;
    bool near = true;
    for (int k = 0; k < 3; ++k)
        near = near && std::abs(lo[k]) < BOUND_LIMIT && std::abs(hi[k]) < BOUND_LIMIT;
    if (near) {
        // Room for the drawn size around the particles' centres: a size of 2 adds 3 on every side.
        // IGrFxSetBounds tests the limit again with the margin included.
        const float margin = 1.5f * c->m_particleSize;
        const GrVector3 min = {lo[0] - margin, lo[1] - margin, lo[2] - margin};
        const GrVector3 max = {hi[0] + margin, hi[1] + margin, hi[2] + margin};
        IGrFxSetBounds(c, min, max);
    } else {
        GrBoundClear(&c->m_bound);
    }
    return !c->m_particleArray.empty();
}
