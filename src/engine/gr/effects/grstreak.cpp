// Streaks: emitters, their rings of cross-sections, and the ribbons drawn
// through them.
#include "engine/gr/effects/grstreak.h"

#include "base/rtl/log/log.h"
#include "base/rtl/math/math.h"
#include "base/rtl/context/prop.h"
#include "core/error/error.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Turns a moving edge into a fading, textured ribbon. An update ages and moves the points in an
// emitter's ring, drops new ones on a curve through the last three edge positions, and ends by
// storing the present edge as a temporary head. The bounds step joins the boxes those updates left
// behind, so it belongs after them. Drawing walks the rings from oldest to newest and writes two
// vertices per point and six indices between neighbours. Updating and drawing meet in
// m_totalSegments, which has to match the sum of the ring counts.
constexpr float INF = std::numeric_limits<float>::infinity();

GrVector3 Add(const GrVector3& a, const GrVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
GrVector3 Scale(const GrVector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// The curve through p0, p1, p2 at s: p1 at s = 0, p2 at s = 1.
GrVector3 Curve(const GrVector3& p0, const GrVector3& p1, const GrVector3& p2, float s) {
    // The three weights add up to 1 for any s, so the curve moves with its points. At s = 0.5, h
    // is 0.15625 and the weights are -0.09375, 0.6875 and 0.40625. The slope at p1 is (p2 - p0) /
    // 2, which is why the position before the last one is needed too.
    const float h = 0.75f * s * s - 0.25f * s * s * s;
    return Add(Add(Scale(p0, h - s / 2), Scale(p1, 1 - 2 * h)), Scale(p2, h + s / 2));
}

// The box must start at +INF and -INF, so that the first point sets both of its corners.
void Widen(GrStreakEmitter& e, const GrVector3& p) {
    e.boxMin = {std::min(e.boxMin.x, p.x), std::min(e.boxMin.y, p.y), std::min(e.boxMin.z, p.z)};
    e.boxMax = {std::max(e.boxMax.x, p.x), std::max(e.boxMax.y, p.y), std::max(e.boxMax.z, p.z)};
}

// A full ring gives up its oldest point to the new one.
void Append(GrStreakEmitter& e, const GrStreakPoint& p) {
    // Without this an emitter that got no room would divide by zero in the modulo below.
    if (!e.capacity)
        return;
    // With capacity 3, start 1 and count 3, start becomes 2 and count 2, and the new point lands
    // in slot (2 + 2) % 3 = 1, the one just given up.
    if (e.count == e.capacity) {
        e.start = (e.start + 1) % e.capacity;
        --e.count;
    }
    e.ring[(e.start + e.count) % e.capacity] = p;
    ++e.count;
}

void MovePoint(GrStreakPoint& p, float dt) {
    p.top = Add(p.top, Scale(p.topVelocity, dt));
    p.bottom = Add(p.bottom, Scale(p.bottomVelocity, dt));
}

}  // namespace

CGrStreak* IGrStreakFromHandle(HGrStreak streak) {
    // The cast checks the object's real type and gives null for another kind of effect, which the
    // assert then catches.
    auto* s = dynamic_cast<CGrStreak*>(IGrFxFromHandle(streak));
    ASSERT_MSG(s, "ptr");
    return s;
}

uint32_t CGrStreak::GetIndexCount() const {
    uint32_t count = 0;
    // A ribbon of n points has n - 1 segments of two triangles: 4 points give 18 indices. An empty
    // emitter is skipped because its unsigned count - 1 would wrap.
    for (const GrStreakEmitter& e : m_emitters)
        if (e.count)
            count += 6 * (e.count - 1);
    return count;
}

HGrStreak GrStreakCreate(uint32_t transformIndex) {
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    auto* s = new CGrStreak(transformIndex);
    s->AddRef();
    return IGrDynGeoMakeHandle(s, "HGrStreak");
}

uint32_t GrStreakAddEmitter(HGrStreak streak, float lifeTime, float period, float textureScale, uint32_t flags) {
    CGrStreak* s = IGrStreakFromHandle(streak);
    // Written as negated comparisons so that NaN is refused along with zero and negative values.
    if (!(period > 0) || !(lifeTime > 0)) {
        LogMsgLimited(LOG_SEVERITY_ERROR, __FILE__, __LINE__, "Streak emitter refused: period %f, life %f.\n",
                      double(period), double(lifeTime));
        return uint32_t(-1);
    }
    // No emitter gets more than the room left at its time, so this sum stays within the limit and
    // the subtraction below cannot wrap.
    uint32_t used = 0;
    for (const GrStreakEmitter& e : s->m_emitters)
        used += e.capacity;
    // ceil(life / period) + 3 points, within what the object has left.
    const uint32_t room = GR_STREAK_MAX_POINTS - used;
    // The ratio is compared as a float before it is converted, so a huge one takes the whole room
    // instead of overflowing. Life 1 and period 0.5 give 2 + 3 = 5 points; life 1e6 and period
    // 1e-3 take all 32768 and leave later emitters a capacity of 0.
    const float perLife = lifeTime / period;
    uint32_t capacity = room;
    if (perLife < float(room))
        capacity = std::min(room, MathCeilToUnsigned(perLife) + 3);
    GrStreakEmitter e;
    e.dropPeriod = period;
    e.lifeTime = lifeTime;
    e.textureScale = textureScale;
    e.flags = flags;
    e.capacity = capacity;
    e.ring.resize(capacity);
    e.boxMin = {INF, INF, INF};
    e.boxMax = {-INF, -INF, -INF};
    // An emitter with capacity 0 is added as well, so the caller still gets a valid index for it.
    s->m_emitters.push_back(std::move(e));
    return uint32_t(s->m_emitters.size() - 1);
}

void GrStreakUpdateEmitter(HGrStreak streak, uint32_t emitter, float dt, const GrVector3* top,
                           const GrVector3* topVelocity, const GrVector3* bottom, const GrVector3* bottomVelocity) {
    CGrStreak* s = IGrStreakFromHandle(streak);
    // Emitters refused when they were added are not there to update.
    if (emitter >= s->m_emitters.size())
        return;
    GrStreakEmitter& e = s->m_emitters[emitter];
    const uint32_t before = e.count;
    const GrVector3 t = *top, b = *bottom, vt = *topVelocity, vb = *bottomVelocity;

    e.boxMin = {INF, INF, INF};
    e.boxMax = {-INF, -INF, -INF};
    // With both earlier positions set to the present one, the curve does not sweep in from the
    // origin on the first update.
    if (e.first) {
        e.first = 0;
        e.olderTop = e.lastTop = t;
        e.olderBottom = e.lastBottom = b;
    }
    // The head is replaced by this update's edge. A lone point stays, so the first head becomes
    // the fixed start of the trail.
    if (e.count > 1)
        --e.count;   // the head of the last update
    // From here on dt is the distance the top end moved, so period and lifetime act as lengths,
    // and velocities are scaled by that distance too. An edge at rest gives 0 and nothing ages.
    if (e.flags & GR_STREAK_BY_DISTANCE) {
        const GrVector3 d = {t.x - e.lastTop.x, t.y - e.lastTop.y, t.z - e.lastTop.z};
        dt = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    }

    // The oldest point that remains fades to 0 and stays until its follower
    // has faded too, so the trail ends in a transparent edge.
    const float a = dt / e.lifeTime;
    while (e.count > 1 && e.At(1).life <= a) {
        e.start = (e.start + 1) % e.capacity;
        --e.count;
    }
    for (uint32_t i = 0; i < e.count; ++i) {
        GrStreakPoint& p = e.At(i);
        p.life = std::max(p.life - a, 0.0f);
        MovePoint(p, dt);
        Widen(e, p.top);
        Widen(e, p.bottom);
    }

    // Whole periods beyond the lifetime are taken off, as their drops would be faded at birth.
    // With life 1, period 0.1 and a timer of 100.01, 990 periods go and 1.01 is left, which makes
    // 10 drops.
    e.timer += dt;
    if (e.timer > e.lifeTime)
        e.timer -= std::nearbyint((e.timer - e.lifeTime) / e.dropPeriod) * e.dropPeriod;
    // More drops due than the ring holds: the oldest would only be pushed
    // out again. This also bounds the loop when a period is tiny.
    const float drops = e.timer / e.dropPeriod;
    if (drops > float(e.capacity))
        e.timer -= std::floor(drops - float(e.capacity)) * e.dropPeriod;
    while (e.timer >= e.dropPeriod) {
        const float timer = e.timer - e.dropPeriod;
        if (timer == e.timer)   // a period lost in the timer's rounding
            break;
        e.dropClock += e.dropPeriod;
        e.timer = timer;
        // timer is now the drop's age, so this is how far into the step it was due. With period
        // 0.1, 0.01 carried over and dt 0.2, the ages are 0.11 and 0.01 and the drops lie at 0.45
        // and 0.95.
        const float at = (dt - timer) / dt;
        GrStreakPoint p;
        p.top = Curve(e.olderTop, e.lastTop, t, at);
        p.bottom = Curve(e.olderBottom, e.lastBottom, b, at);
        p.topVelocity = vt;
        p.bottomVelocity = vb;
        p.life = 1 - timer / e.lifeTime;
        p.texPosition = e.dropClock;
        // The drop is born in the past, so it is moved by the time since then, just as its life
        // above is already reduced by it.
        MovePoint(p, timer);
        Widen(e, p.top);
        Widen(e, p.bottom);
        Append(e, p);
    }

    // Shifted after the loop, because the drops above still need the old positions as the curve's
    // first two points.
    e.olderTop = e.lastTop;
    e.olderBottom = e.lastBottom;
    e.lastTop = t;
    e.lastBottom = b;
    Append(e, {t, b, vt, vb, 1, e.dropClock + e.timer});
    Widen(e, t);
    Widen(e, b);
    // Counts points rather than segments. The emitter's earlier count is part of the total, so the
    // unsigned subtraction does not go below zero.
    s->m_totalSegments = s->m_totalSegments - before + e.count;
}

void GrStreakSetColor(HGrStreak streak, uint32_t emitter, uint32_t color) {
    CGrStreak* s = IGrStreakFromHandle(streak);
    // The colour is read when drawing, so it changes points already dropped. An index of -1 from a
    // refused emitter is ignored here.
    if (emitter < s->m_emitters.size())
        s->m_emitters[emitter].color = color;
}

void GrStreakUpdateBounds(HGrStreak streak) {
    CGrStreak* s = IGrStreakFromHandle(streak);
    GrVector3 lo = {INF, INF, INF}, hi = {-INF, -INF, -INF};
    for (const GrStreakEmitter& e : s->m_emitters) {
        lo = {std::min(lo.x, e.boxMin.x), std::min(lo.y, e.boxMin.y), std::min(lo.z, e.boxMin.z)};
        hi = {std::max(hi.x, e.boxMax.x), std::max(hi.y, e.boxMax.y), std::max(hi.z, e.boxMax.z)};
    }
    // No emitter has a point: no extent.
    if (!(lo.x <= hi.x))
        GrBoundClear(&s->m_bound);
    else
        IGrFxSetBounds(s, lo, hi);
}

// The caller sizes both buffers from GetVertexCount and GetIndexCount with no update in between,
// or the checks here fail.
void CGrStreak::OutputVertices(uint32_t vertexCount, void* dest, uint32_t destFvf, uint32_t indexCount,
                               uint16_t* indexDest, const GrMatrix*, const float*, uint32_t* transformed,
                               uint32_t drawFlags) {
    ASSERT_MSG(vertexCount == m_totalSegments * 2, "vertexCount == m_totalSegments * 2");
    ASSERT_MSG(destFvf == GrStreakVertex::Fvf, "vertexFvf == Vertex::Fvf");
    *transformed = 0;
    auto* pv = static_cast<GrStreakVertex*>(dest);
    for (const GrStreakEmitter& e : m_emitters) {
        // This equals the head's texPosition, so with the sliding texture the head has u = 1 and a
        // point one lifetime old has 1 - textureScale. With GR_STREAK_TEXTURE_FIXED a point keeps
        // the u it was born with.
        const float newest = e.dropClock + e.timer;
        const float alphaMax = float(e.color >> 24);
        for (uint32_t i = 0; i < e.count; ++i) {
            const GrStreakPoint& p = e.At(i);
            // Life is within 0 to 1 unless a time step from outside was not
            // a number.
            const float life = p.life > 0 ? std::min(p.life, 1.0f) : 0;
            // Solid overrides the alpha of the emitter's colour; otherwise alpha 0x80 at life 0.5
            // gives 64.
            const uint32_t alpha = (e.flags & GR_STREAK_SOLID) ? 255 : MathFloorToUnsigned(life * alphaMax);
            uint32_t color = (e.color & 0x00FFFFFF) | (alpha << 24);
            if (drawFlags & GR_DRAW_HALF_COLOR)
                color = IGrFxHalveColor(color);
            const float u = (e.flags & GR_STREAK_TEXTURE_FIXED)
                                ? e.textureScale * (p.texPosition / e.lifeTime)
                                : e.textureScale * ((p.texPosition - newest) / e.lifeTime) + 1;
            *pv++ = {p.top.x, p.top.y, p.top.z, color, u, 0};
            *pv++ = {p.bottom.x, p.bottom.y, p.bottom.z, color, u, 1};
        }
    }
    ASSERT_MSG(pv == static_cast<GrStreakVertex*>(dest) + vertexCount, "pv == pvTerm");
    uint16_t* pi = indexDest;
    uint32_t v = 0;
    for (const GrStreakEmitter& e : m_emitters) {
        // An empty emitter wrote no vertices, so v must not advance for it.
        if (!e.count)
            continue;
        for (uint32_t segment = 0; segment + 1 < e.count; ++segment, v += 2) {
            const uint16_t tri[6] = {uint16_t(v),     uint16_t(v + 2), uint16_t(v + 3),
                                     uint16_t(v),     uint16_t(v + 3), uint16_t(v + 1)};
            pi = std::copy(tri, tri + 6, pi);
        }
        // Steps over the emitter's last vertex pair, so that no triangle joins two ribbons: after
        // 4 points the next emitter starts at vertex 8. The largest index is 2 * 32768 - 1 =
        // 65535, which still fits 16 bits.
        v += 2;
    }
    ASSERT_MSG(pi == indexDest + indexCount, "pi == piTerm");
}
