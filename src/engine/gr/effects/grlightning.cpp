// Lightning: sources, targets, bolts and their ribbons.
#include "engine/gr/effects/grlightning.h"

#include "base/rtl/log/log.h"
#include "base/rtl/math/math.h"
#include "base/rtl/context/prop.h"
#include "core/error/error.h"

#include <bit>
#include <cmath>
#include <limits>

namespace {

// Simulates lightning bolts between scattered sources and targets and turns them into textured
// ribbons that face the eye. An update ages the bolts and drops expired ones, reshapes the rest
// when the countdown ends, and then lets the sources named by its mask fire new bolts at permitted
// targets. A bolt stores its two ends and a table of sideways offsets, filled by repeated halving;
// the buffers of dead bolts are pooled for new ones. Drawing reads this state without changing it,
// and writes vertices and indices whose counts the caller must derive from the current number of
// bolts.
constexpr float PI = 3.1415927f;
// Lower limit on a source's period. It bounds the firing loop in GrLightningUpdate: a step of at
// most 1 second gives about 100 tries per source, where a period of 0 would never end.
constexpr float MIN_PERIOD = 0.01f;
constexpr uint32_t TABLE_MAX = 16;
// A bolt of more segments could not be drawn with 16-bit indices.
constexpr uint32_t MAX_SEGMENTS = 32766;

GrVector3 Add(const GrVector3& a, const GrVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
GrVector3 Sub(const GrVector3& a, const GrVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
GrVector3 Scale(const GrVector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
GrVector3 Cross(const GrVector3& a, const GrVector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Ends from model files: a shape the bolts cannot scatter from, or a
// reversed range, is refused where the original asserted.
bool EndOk(uint32_t shape, const GrRangeF* scatter) {
    // The comparison is false for NaN, so a range with a NaN end is refused as well.
    if (shape < GR_LIGHTNING_END_SHAPES && scatter && scatter->min <= scatter->max)
        return true;
    LogMsgLimited(LOG_SEVERITY_ERROR, __FILE__, __LINE__, "Lightning end refused: shape %u.\n", shape);
    return false;
}

// Picks a random point around an end. Only the hemisphere uses towards, the direction to the
// bolt's other end, so callers pass opposite vectors for source and target.
GrVector3 EndPoint(const GrLightningEnd& end, const GrVector3& towards) {
    GrVector3 o;
    switch (end.shape) {
    case GR_LIGHTNING_END_RING: {
        const float theta = (float(GrRand()) / 32767.0f) * PI * 2;
        const float r = GrRangeValue(end.scatter);
        // The ring lies in the xy plane, at the height of the end's own position.
        o = {r * std::cos(theta), r * std::sin(theta), 0};
        break;
    }
    case GR_LIGHTNING_END_HEMISPHERE:
        GrRandomVectorInHemisphere(&o, end.scatter, towards);
        break;
    case GR_LIGHTNING_END_SPHERE:
        GrRandomVectorInRange(&o, end.scatter);
        break;
    default:
        ASSERT_NO_DEFAULT(ep.shape);
    }
    return Add(end.position, o);
}

// Midpoint displacement over points a to b, whose values must already be set. Each middle point
// becomes the average of its neighbours plus a random offset that shrinks with the span, so the
// bolt bends widely at first and finely later. With 7 segments the first call spans 0 to 8 and
// sets point 4 with g = 8/7, then points 2 and 6 with 4/7, then the odd points with 2/7.
void Subdivide(float* d, uint32_t a, uint32_t b, const GrLightningParams& params) {
    if (b - a < 2)
        return;
    const uint32_t mid = a + (b - a) / 2;
    const float g = float(b - a) / float(params.numSegments);
    const uint32_t r1 = GrRand();
    const uint32_t r2 = GrRand();
    // A draw of 0 maps to -1 and 32767 to 1. The second draw moves the first component and the
    // first draw the second.
    d[2 * mid] = (d[2 * a] + d[2 * b]) * 0.5f + params.amplitude * ((float(r2) * (2 / 32767.0f) - 1) * g);
    d[2 * mid + 1] = (d[2 * a + 1] + d[2 * b + 1]) * 0.5f + params.amplitude * ((float(r1) * (2 / 32767.0f) - 1) * g);
    // Both halves read the middle point as an end, so it must be written before these calls.
    Subdivide(d, a, mid, params);
    Subdivide(d, mid, b, params);
}

void ShapeBolt(const CGrLightning* l, GrLightningBolt& bolt) {
    // Points 0 and last are the bolt's ends and keep a zero offset, so the ribbon meets its start
    // and end exactly. The points between them are all rewritten, which is why a pooled buffer
    // needs no clearing.
    const uint32_t last = l->m_params.numSegments + 1;
    float* d = bolt.displacement.data();
    d[0] = d[1] = 0;
    d[2 * last] = d[2 * last + 1] = 0;
    Subdivide(d, 0, last, l->m_params);
    bolt.phase = float(GrRand()) / 32767.0f;
}

// Starts one bolt from a source to a random target allowed by both the caller's mask and the
// source's own. With no such target, or at the bolt limit, nothing is made. The mask must name
// existing targets only, since the bit found is used as an index.
void MakeBolt(CGrLightning* l, uint32_t sourceIndex, uint32_t mask) {
    const GrLightningSource& source = l->m_sources[sourceIndex];
    const uint32_t origBits = mask & source.targetMask;
    if (!origBits || l->m_bolts.size() >= l->MaxBolts())
        return;
    uint32_t bits = origBits;
    // Clears k of the lowest set bits, so each allowed target can be picked. For bits 1011 and k =
    // 1 this leaves 1010, and the lowest bit then gives target 1.
    for (uint32_t k = GrRand() % uint32_t(std::popcount(bits)); k; --k)
        bits &= bits - 1;
    const uint32_t index = MathLowBitPos(bits);
    ASSERT_MSG((1u << index) & origBits, "(1 << index) & origBits");
    const GrLightningEnd& target = l->m_targets[index];
    const GrVector3 d = Sub(target.position, source.position);

    GrLightningBolt bolt;
    bolt.age = 0;
    bolt.source = sourceIndex;
    bolt.target = index;
    bolt.end = EndPoint(target, Scale(d, -1));
    bolt.lifetime = GrRangeValue(GrRangeMake({l->m_params.lifetimeMin, l->m_params.lifetimeMax}));
    bolt.start = EndPoint(source, d);
    if (!l->m_bufferPool.empty()) {
        // The segment count is fixed when the effect is created, so a pooled buffer already has
        // the right size.
        bolt.displacement = std::move(l->m_bufferPool.back());
        l->m_bufferPool.pop_back();
    } else {
        bolt.displacement.resize(2 * size_t(l->m_params.numSegments + 2));
    }
    ShapeBolt(l, bolt);
    l->m_bolts.push_back(std::move(bolt));
}

// The lowest count bits, or all 32.
uint32_t Limit(uint32_t mask, size_t count) { return count >= 32 ? mask : mask & ((1u << count) - 1); }

// p carried back through m; the general inverse when m scales unevenly
// (model transforms come from animation data).
GrVector3 Untransform(const GrMatrix& m, const GrVector3& p) {
    GrVector3 out;
    if (m.flags & GR_MATRIX_NON_UNIFORM_SCALE) {
        // The inversion works in place, so it is done on a copy.
        GrMatrix inverse = m;
        GrMatrixInvert(&inverse);
        GrMatrixTransformPoint(&out, &inverse, &p);
    } else {
        GrMatrixUntransformPoint(&out, &m, &p);
    }
    return out;
}

}  // namespace

CGrLightning* IGrLightningFromHandle(HGrLightning lightning) {
    // The cast gives null for an effect of another kind, so such a handle asserts here too.
    auto* l = dynamic_cast<CGrLightning*>(IGrFxFromHandle(lightning));
    ASSERT_MSG(l, "ptr");
    return l;
}

HGrLightning GrLightningCreate(uint32_t transformIndex, const GrRangeF* boltLifetime, float reshapeFrequency,
                               uint32_t numSegments, float scrollSpeed, float textureLength, float halfWidth,
                               float amplitude, uint32_t flags) {
    // The negated comparison also refuses NaN lifetimes. At least one segment is needed because
    // the end triangle in OutputVertices refers to the last pair of ribbon vertices.
    if (!(boltLifetime->min <= boltLifetime->max) || !numSegments || numSegments > MAX_SEGMENTS) {
        LogMsgLimited(LOG_SEVERITY_ERROR, __FILE__, __LINE__, "Lightning refused: %u segments.\n", numSegments);
        return nullptr;
    }
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    // The values are matched by position, and flags comes third here although it is the last
    // argument.
    const GrLightningParams params = {boltLifetime->min, boltLifetime->max, flags, reshapeFrequency, numSegments,
                                      scrollSpeed, textureLength, halfWidth, amplitude};
    auto* l = new CGrLightning(transformIndex, params);
    // A frequency of 0 gives an infinite countdown, which never runs out; GrLightningUpdate also
    // tests the frequency before it reshapes.
    l->m_reshapeCountdown = 1 / reshapeFrequency;
    l->AddRef();
    return IGrDynGeoMakeHandle(l, "HGrLightning");
}

uint32_t GrLightningAddSource(HGrLightning lightning, uint32_t shape, float period, const GrRangeF* scatter,
                              const GrVector3* position, uint32_t targetMask) {
    CGrLightning* l = IGrLightningFromHandle(lightning);
    if (!EndOk(shape, scatter))
        return uint32_t(-1);
    GrLightningSource s;
    s.position = *position;
    s.shape = shape;
    s.scatter = GrRangeMake(*scatter);
    s.period = std::max(period, MIN_PERIOD);
    // A random starting point within the period keeps sources with equal periods from firing
    // together.
    s.timer = (float(GrRand()) / 32767.0f) * s.period;
    s.targetMask = targetMask;
    l->m_sources.push_back(s);
    return uint32_t(l->m_sources.size() - 1);
}

void GrLightningAddTarget(HGrLightning lightning, uint32_t shape, const GrRangeF* scatter,
                          const GrVector3* position) {
    CGrLightning* l = IGrLightningFromHandle(lightning);
    // Targets are chosen through a 32-bit mask, so one past the limit could not be named.
    if (l->m_targets.size() >= GR_LIGHTNING_MAX_TARGETS) {
        LogMsgLimited(LOG_SEVERITY_ERROR, __FILE__, __LINE__, "Lightning target refused: more than 32.\n");
        return;
    }
    if (!EndOk(shape, scatter))
        return;
    l->m_targets.push_back({*position, shape, GrRangeMake(*scatter)});
}

// Changes a source in place. Its timer keeps running, and bolts already alive keep the shape and
// scatter they were made with.
void GrLightningSetSource(HGrLightning lightning, uint32_t index, uint32_t shape, float period,
                          const GrRangeF* scatter, const GrVector3* position, uint32_t targetMask) {
    CGrLightning* l = IGrLightningFromHandle(lightning);
    // Sources refused when they were added are not there to set.
    if (index >= l->m_sources.size() || !EndOk(shape, scatter))
        return;
    GrLightningSource& s = l->m_sources[index];
    s.shape = shape;
    s.scatter = GrRangeMake(*scatter);
    s.period = std::max(period, MIN_PERIOD);
    s.targetMask = targetMask;
    // The offset is taken before the position is overwritten. Live bolts shift by it and keep
    // their scatter: a source moved from x = 0 to x = 2 takes a start at x = 1 to x = 3.
    const GrVector3 moved = Sub(*position, s.position);
    s.position = *position;
    for (GrLightningBolt& b : l->m_bolts)
        if (b.source == index)
            b.start = Add(b.start, moved);
}

void GrLightningSetTarget(HGrLightning lightning, uint32_t index, uint32_t shape, const GrRangeF* scatter,
                          const GrVector3* position) {
    CGrLightning* l = IGrLightningFromHandle(lightning);
    if (index >= l->m_targets.size() || !EndOk(shape, scatter))
        return;
    GrLightningEnd& t = l->m_targets[index];
    t.shape = shape;
    t.scatter = GrRangeMake(*scatter);
    // As for a source, the shift needs the old position, so it is worked out first; bolts aimed at
    // this target keep their scattered end relative to it.
    const GrVector3 moved = Sub(*position, t.position);
    t.position = *position;
    for (GrLightningBolt& b : l->m_bolts)
        if (b.target == index)
            b.end = Add(b.end, moved);
}

void GrLightningSetColorRamp(HGrLightning lightning, uint32_t keyCount, const float* keyTimes,
                             const uint32_t* keyColors) {
    CGrLightning* l = IGrLightningFromHandle(lightning);
    ASSERT_MSG(keyCount && keyTimes && keyColors, "rampKeyCount");
    if (keyCount == 1) {
        l->m_colorTable.assign(1, keyColors[0]);
        // A rate of 0 makes the table position 0 at any age, so the single colour is used
        // throughout.
        l->m_tableRate = 0;
        return;
    }
    uint32_t n;
    // The table is sized for the longest lifetime, so a bolt with a shorter one ends before it
    // reaches the last colours.
    IGrFxTableSize(l->m_params.lifetimeMax, TABLE_MAX, &n, &l->m_tableRate);
    l->m_colorTable.resize(n);
    IGrFxSampleColors(l->m_colorTable.data(), n, l->m_tableRate, keyCount, keyTimes, keyColors);
}

// Ageing and reshaping come before firing, so a new bolt begins at age 0 and is not shaped twice
// in one call. The result is 1 while any bolt is alive.
uint32_t GrLightningUpdate(HGrLightning lightning, float seconds, uint32_t sourceMask, uint32_t targetMask) {
    CGrLightning* l = IGrLightningFromHandle(lightning);
    // A long pause counts as 1 second at most, which limits how many bolts the sources fire to
    // catch up.
    const float dt = seconds > 1 ? 1 : seconds;

    constexpr float INF = std::numeric_limits<float>::infinity();
    GrVector3 lo = {INF, INF, INF}, hi = {-INF, -INF, -INF};
    for (size_t i = 0; i < l->m_bolts.size();) {
        GrLightningBolt& b = l->m_bolts[i];
        b.age += dt;
        if (b.age > b.lifetime) {
            // The buffer is saved before the slot is overwritten by the last bolt. The index stays
            // put so that the bolt moved in is aged in this pass too; the order of bolts is not
            // kept.
            l->m_bufferPool.push_back(std::move(b.displacement));
            if (i + 1 != l->m_bolts.size())
                b = std::move(l->m_bolts.back());
            l->m_bolts.pop_back();
            continue;
        }
        for (const GrVector3& p : {b.start, b.end}) {
            // Ends follow bones, whose positions come from animation data: a
            // point at infinity has no place in the bounds.
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                continue;
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        ++i;
    }
    if (!l->m_bolts.empty())
        IGrFxSetBounds(l, lo, hi);

    l->m_reshapeCountdown -= dt;
    if (l->m_reshapeCountdown <= 0 && l->m_params.reshapeFrequency > 0) {
        l->m_textureOffset = float(GrRand()) * (2 / 32767.0f) - 1;
        // The countdown starts afresh and does not carry over the overshoot, so a long step
        // reshapes once however many periods it covers.
        l->m_reshapeCountdown = 1 / l->m_params.reshapeFrequency;
        for (GrLightningBolt& b : l->m_bolts)
            ShapeBolt(l, b);
    }

    // Bits past the last source or target are dropped here, which keeps the indexing below and in
    // MakeBolt in range.
    const uint32_t sources = Limit(sourceMask, l->m_sources.size());
    const uint32_t targets = Limit(targetMask, l->m_targets.size());
    for (uint32_t bits = sources; bits;) {
        const uint32_t s = MathHighBitPos(bits);
        bits &= ~(1u << s);
        GrLightningSource& source = l->m_sources[s];
        // Time builds up only while the source is in the mask, so a source switched off resumes
        // where it stopped.
        source.timer += dt;
        // One step can fire several bolts: with a period of 0.25 and a timer of 0.875 it fires
        // three and leaves 0.125. The period is used up even when MakeBolt finds no target.
        while (source.period < source.timer) {
            source.timer -= source.period;
            MakeBolt(l, s, targets);
        }
    }
    return !l->m_bolts.empty();
}

// Writes each bolt as a tip, one vertex pair per segment and a closing tip. Three segments give 8
// vertices and 18 indices: a triangle at each end and two quads between them.
void CGrLightning::OutputVertices(uint32_t vertexCount, void* dest, uint32_t destFvf, uint32_t indexCount,
                                  uint16_t* indexDest, const GrMatrix* matrices, const float* viewMatrices,
                                  uint32_t* transformed, uint32_t drawFlags) {
    const uint32_t n = m_params.numSegments;
    const uint32_t bolts = uint32_t(m_bolts.size());
    ASSERT_MSG(destFvf == GrLightningVertex::Fvf, "vertexFvf == Vertex::Fvf");
    ASSERT_MSG(vertexCount == bolts * (n * 2 + 2), "vertexCount == m_bolts.Count() * (m_params.numSegments * 2 + 2)");
    ASSERT_MSG(indexCount == bolts * ((n - 1) * 6 + 6),
               "indexCount == m_bolts.Count() * ((m_params.numSegments - 1) * 6 + 6)");
    *transformed = 0;
    if (!bolts)
        return;
    GrMatrix view;
    IGrFxViewFromDevice(&view, viewMatrices);
    // The view origin carried back through the view gives the eye in world space, and back through
    // the first matrix gives it in the space of the bolt ends.
    const GrVector3 eye = Untransform(matrices[0], Untransform(view, {0, 0, 0}));

    auto* pv = static_cast<GrLightningVertex*>(dest);
    uint16_t* pi = indexDest;
    const float k = m_params.scrollSpeed;
    const uint32_t lastColor = uint32_t(m_colorTable.size()) - 1;
    uint32_t base = 0;
    for (const GrLightningBolt& b : m_bolts) {
        const GrVector3 a = b.start;
        const GrVector3 ab = Sub(b.end, a);
        const float len = std::sqrt(ab.x * ab.x + ab.y * ab.y + ab.z * ab.z);
        const GrVector3 u = Scale(ab, 1 / len);
        // The ribbon widens at right angles to both the bolt and the line from its start to the
        // eye, so its flat side faces the viewer. One direction serves the whole bolt.
        GrVector3 side = Cross(Sub(eye, a), u);
        float q2 = side.x * side.x + side.y * side.y + side.z * side.z;
        MathFastRecipSqrt(&q2);
        side = Scale(side, q2);
        // p and q are both perpendicular to the bolt, so the stored offsets move points sideways
        // and not along it.
        const GrVector3 p = {u.y, -u.x, 0};
        const GrVector3 q = Cross(u, p);

        // The scroll is wrapped to less than one texture repeat so that it stays small: for a
        // speed of 2 and an age of 1.75 it is -0.5 instead of -3.5. The test for 0 avoids dividing
        // by it.
        float u0 = k != 0 ? k * std::fmod(-b.age, 1 / k) : 0;
        u0 += m_textureOffset;
        if (m_params.flags & GR_LIGHTNING_RANDOM_PHASE)
            u0 += b.phase;
        // Texture step per point. A length of 6 with 2 segments and a texture length of 4 gives
        // 0.5, so the far tip lies 1.5 repeats from the start.
        const float du = (len / float(n + 1)) / m_params.textureLength;

        const float at = b.age * m_tableRate;
        uint32_t index = 0;
        if (at > 0)
            index = at >= float(lastColor) ? lastColor : MathRoundToUnsigned(at);
        uint32_t color = m_colorTable[index];
        if (drawFlags & GR_DRAW_HALF_COLOR)
            color = IGrFxHalveColor(color);

        *pv++ = {a.x, a.y, a.z, color, u0, 0.5f};
        const GrVector3 wide = Scale(side, m_params.halfWidth);
        for (uint32_t j = 1; j <= n; ++j) {
            const float t = float(j) / float(n + 1);
            const GrVector3 at3 = Add(a, Scale(u, t * len));
            const float* e = &b.displacement[2 * size_t(j)];
            // Offsets are fractions of the bolt's length, so a longer bolt bends in proportion.
            const GrVector3 w = Scale(Add(Scale(q, e[0]), Scale(p, e[1])), len);
            const GrVector3 top = Add(Add(at3, wide), w);
            const GrVector3 bottom = Add(Sub(at3, wide), w);
            const float tu = u0 + float(j) * du;
            *pv++ = {top.x, top.y, top.z, color, tu, 0};
            *pv++ = {bottom.x, bottom.y, bottom.z, color, tu, 1};
        }
        *pv++ = {b.end.x, b.end.y, b.end.z, color, u0 + float(n + 1) * du, 0.5f};

        // Indices are 16 bits wide and count from the start of the whole buffer, so the vertices
        // of all bolts together must fit that range.
        const auto v = [&](uint32_t offset) { return uint16_t(base + offset); };
        const uint16_t start[3] = {v(0), v(2), v(1)};
        pi = std::copy(start, start + 3, pi);
        // Each quad joins one pair to the next, with the same winding as the end triangles.
        // Written as s + 1 < n, the loop does nothing for a single segment.
        for (uint32_t s = 0; s + 1 < n; ++s) {
            const uint16_t quad[6] = {v(2 * s + 1), v(2 * s + 2), v(2 * s + 3),
                                      v(2 * s + 2), v(2 * s + 4), v(2 * s + 3)};
            pi = std::copy(quad, quad + 6, pi);
        }
        const uint16_t end[3] = {v(2 * n - 1), v(2 * n), v(2 * n + 1)};
        pi = std::copy(end, end + 3, pi);
        base += 2 * n + 2;
    }
    ASSERT_MSG(pv == static_cast<GrLightningVertex*>(dest) + vertexCount, "pv == (Vertex *)vertices + vertexCount");
    ASSERT_MSG(pi == indexDest + indexCount, "pi == indices + indexCount");
}
