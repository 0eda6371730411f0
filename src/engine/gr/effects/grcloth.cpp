// Cloth set-up, levels of detail and output.
#include "engine/gr/effects/grcloth.h"

#include "base/rtl/log/log.h"
#include "base/rtl/math/math.h"
#include "base/rtl/context/prop.h"
#include "core/error/error.h"
#include "engine/gr/effects/grcloudrand.h"
#include "engine/gr/models/grvertexop.h"

#include <algorithm>
#include <cstring>

namespace {

// One switch for every cloth: both count getters and OutputVertices read it, so a disabled cloth
// reports zero counts and writes no vertices or indices.
uint32_t s_clothEnabled = 1;

// Output scratch shared by all cloths: output calls never overlap (they run
// on the game context's thread), and the arrays only grow.
std::vector<GrVector3> s_outPositions;
std::vector<GrVector3> s_outNormals;

GrVector3 Add(const GrVector3& a, const GrVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
GrVector3 Sub(const GrVector3& a, const GrVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
GrVector3 Scale(const GrVector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
// Returns a at t = 0 and b at t = 1; t is not clamped.
GrVector3 Lerp(const GrVector3& a, const GrVector3& b, float t) { return Add(a, Scale(Sub(b, a), t)); }

GrVector3 Transform(const GrMatrix& m, const GrVector3& p) {
    GrVector3 out;
    GrMatrixTransformPoint(&out, &m, &p);
    return out;
}

// Accepts whole triangles whose indices all lie below vertexCount. An empty list passes, since 0 %
// 3 is 0 and the loop does not run.
bool IndicesFit(uint32_t indexCount, const uint16_t* indices, uint32_t vertexCount) {
    if (indexCount % 3)
        return false;
    for (uint32_t i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount)
            return false;
    return true;
}

// Level L from positions (stride in floats) and its triangles; a double-sided
// cloth appends each triangle's back, reversed and offset by the level's
// vertex count.
void InitLevel(CGrCloth* c, uint32_t level, uint32_t vertexCount, const float* positions, uint32_t stride,
               uint32_t indexCount, const uint16_t* indices) {
    // Reads m_numLockedVerts and m_doubleSided, so both must be set before this runs, and the
    // caller must have checked that the locked count does not exceed vertexCount.
    GrClothParticles& ps = c->m_cps[level];
    c->m_vertexCounts[level] = vertexCount;
    ps.curr.resize(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i)
        std::memcpy(&ps.curr[i], positions + size_t(i) * stride, sizeof(GrVector3));
    // Equal previous and current positions make the interpolation in OutputVertices give the
    // starting shape, whatever its t.
    ps.prev = ps.curr;
    std::vector<uint16_t>& ib = c->m_ib[level];
    ib.assign(indices, indices + indexCount);
    if (c->m_doubleSided) {
        // GrClothCreate caps a double-sided cloth at 32768 vertices, so the largest back index is
        // 32767 + 32768 = 65535, which still fits 16 bits.
        const auto n = uint16_t(vertexCount);
        for (uint32_t t = 0; t + 2 < indexCount; t += 3) {
            // With 4 vertices, triangle 0, 1, 2 gets the back 6, 5, 4: the reversed order turns it
            // to face the other way. The loop is bounded by the input's indexCount because ib
            // grows meanwhile.
            ib.push_back(uint16_t(indices[t + 2] + n));
            ib.push_back(uint16_t(indices[t + 1] + n));
            ib.push_back(uint16_t(indices[t] + n));
        }
    }
    ps.lockedRest.assign(ps.curr.begin(), ps.curr.begin() + c->m_numLockedVerts);
    ps.lockedWorld.resize(c->m_numLockedVerts);
}

}  // namespace

// Writes both fields together so they cannot disagree; assigning restLength directly would leave
// the old reciprocal in place. MathFastRecip replaces its argument, hence the local copy.
void IGrClothSetRestLength(GrClothConstraint* constraint, float restLength) {
    constraint->restLength = restLength;
    float twoRest = 2 * restLength;
    MathFastRecip(&twoRest);
    constraint->recipTwoRest = twoRest;
}

CGrCloth* IGrClothFromHandle(HGrCloth cloth) {
    // The cast yields null when the handle's object is some other kind of effect, which the
    // assertion then reports.
    auto* c = dynamic_cast<CGrCloth*>(IGrFxFromHandle(cloth));
    ASSERT_MSG(c, "ptr");
    return c;
}

uint32_t IGrClothIsEnabled() { return s_clothEnabled; }
void GrClothEnable(uint32_t enabled) { s_clothEnabled = enabled; }

HGrCloth GrClothCreate(uint32_t texCoordSets, uint32_t vertexCount, const float* vertices, uint32_t indexCount,
                       const uint16_t* indices, uint32_t lockedCount, const uint32_t* vertexGroups,
                       uint32_t groupCount, const uint32_t* groupTransformCounts, uint32_t transformCount,
                       const uint32_t* transformIndices, uint32_t flags) {
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    // A double-sided cloth draws its back from vertex n on, so 2n vertices
    // must be reachable by 16-bit indices. The anchor is the first vertex
    // group, so there must be one; and every group must name a transform of
    // the submodel's palette, which holds one per geometry group.
    const uint32_t maxVertices = (flags & GR_CLOTH_DOUBLE_SIDED) ? 32768 : 65536;
    // A soft-locked cloth needs a group for each vertex, others just for the locked ones: 100
    // vertices with 10 locked take 100 entries with the flag and 10 without it. The caller's
    // vertexGroups array must be that long.
    const uint32_t groupEntries = (flags & GR_CLOTH_SOFT_LOCK) ? vertexCount : lockedCount;
    const uint32_t paletteCount = groupCount ? groupCount : 1;
    const char* fault = nullptr;
    // The first failed test names the fault and ends the chain, so later tests can rely on earlier
    // ones. Nothing has been allocated yet, so a refusal has nothing to undo.
    if (texCoordSets < 1 || texCoordSets > 4)
        fault = "texture coordinate sets";
    else if (!vertexCount || vertexCount > maxVertices)
        fault = "vertex count";
    else if (!IndicesFit(indexCount, indices, vertexCount))
        fault = "triangle indices";
    else if (lockedCount > vertexCount)
        fault = "locked vertex count";
    else if (!groupEntries)
        fault = "no vertex group";
    else if (vertexGroups && std::any_of(vertexGroups, vertexGroups + groupEntries,
                                         [&](uint32_t g) { return g >= paletteCount; }))
        fault = "vertex group";
    else if (groupTransformCounts && std::find(groupTransformCounts, groupTransformCounts + paletteCount, 0u) !=
                                         groupTransformCounts + paletteCount)
        fault = "group transform count";
    if (fault) {
        LogMsgLimited(LOG_SEVERITY_ERROR, __FILE__, __LINE__, "Cloth refused: bad %s.\n", fault);
        return nullptr;
    }

    auto* c = new CGrCloth(groupCount, groupTransformCounts, transformCount, transformIndices);
    c->m_numLockedVerts = lockedCount;
    if (vertexGroups)
        c->m_vertGroups.assign(vertexGroups, vertexGroups + groupEntries);
    else
        c->m_vertGroups.assign(groupEntries, 0);
    // Dereferencing the result needs a non-empty array, which the refusal of zero groupEntries
    // guarantees.
    c->m_maxVertGroup = *std::max_element(c->m_vertGroups.begin(), c->m_vertGroups.end());
    c->m_flags = flags;
    // Holds the masked flag bit, which need not be 1, so it is to be tested for non-zero and not
    // used as a count.
    c->m_doubleSided = flags & GR_CLOTH_DOUBLE_SIDED;
    c->m_texCoordSets = texCoordSets;
    c->m_fvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(texCoordSets);
    c->m_vertexSize = GrFvfGetVertexSize(c->m_fvf);

    // Floats per input vertex: three for the position and two per texture coordinate set. With two
    // sets the stride is 7, so vertex 3 starts at float 21 and its coordinates at float 24.
    const uint32_t stride = 3 + 2 * texCoordSets;
    c->m_restPositions.resize(vertexCount);
    c->m_texCoords.resize(size_t(vertexCount) * 2 * texCoordSets);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const float* v = vertices + size_t(i) * stride;
        std::memcpy(&c->m_restPositions[i], v, sizeof(GrVector3));
        std::memcpy(&c->m_texCoords[size_t(i) * 2 * texCoordSets], v + 3, 2 * texCoordSets * sizeof(float));
    }
    c->m_normals.assign(vertexCount, GrVector3{0, 0, 0});
    c->m_normalsPrev.assign(vertexCount, GrVector3{0, 0, 0});
    InitLevel(c, 0, vertexCount, vertices, stride, indexCount, indices);
    // Identity anchors keep the blended anchor invertible for a cloth that is drawn before any
    // other anchor has been stored.
    GrMatrixIdentity(&c->m_anchor);
    GrMatrixIdentity(&c->m_anchorPrev);
    c->AddRef();
    return IGrDynGeoMakeHandle(c, "HGrCloth");
}

uint32_t GrClothAddCollider(HGrCloth cloth, uint32_t type, uint32_t transformIndex, const GrVector3* position,
                            const GrVector3* direction, float radius) {
    CGrCloth* c = IGrClothFromHandle(cloth);
    if (type >= GR_CLOTH_COLLIDE_TYPES) {
        LogMsgLimited(LOG_SEVERITY_ERROR, __FILE__, __LINE__, "Cloth collider refused: type %u.\n", type);
        return 0;
    }
    // Position and direction are copied, so the caller's vectors need not outlive the call.
    c->m_colliders.push_back({type, transformIndex, *position, *direction, radius});
    return 1;
}

uint32_t GrClothSetConstraints(HGrCloth cloth, uint32_t level, uint32_t count, const uint16_t* pairs,
                               const float* restLengths) {
    CGrCloth* c = IGrClothFromHandle(cloth);
    if (level > 1) {
        LogMsgLimited(LOG_SEVERITY_ERROR, __FILE__, __LINE__, "Cloth constraints refused: level %u.\n", level);
        return 0;
    }
    // Level 1 may get its constraints before it exists; its vertices are a
    // prefix of level 0's, and adding it drops those beyond its count.
    const uint32_t positions = c->m_cps[level < c->m_numLodLevels ? level : 0].GetPositionCount();
    std::vector<GrClothConstraint>& out = c->m_cps[level].constraints;
    // The new list replaces the old one, so a count of 0 clears the level's constraints.
    out.clear();
    out.reserve(count);
    // Rest lengths are looked up by input position i, so a dropped pair does not shift the lengths
    // of those after it. The reciprocal stays 0 until the next loop fills it in.
    for (uint32_t i = 0; i < count; ++i)
        if (pairs[2 * i] < positions && pairs[2 * i + 1] < positions)
            out.push_back({{pairs[2 * i], pairs[2 * i + 1]}, restLengths[i], 0});
    for (GrClothConstraint& k : out)
        IGrClothSetRestLength(&k, k.restLength);
    if (out.size() < count)
        LogMsgLimited(LOG_SEVERITY_ERROR, __FILE__, __LINE__, "Cloth: %u constraints beyond the level dropped.\n",
                      count - uint32_t(out.size()));
    // Stable: constraints on the same pair relax in the order given.
    std::stable_sort(out.begin(), out.end(), [](const GrClothConstraint& a, const GrClothConstraint& b) {
        // Orders by first index, then second: (2,5), (1,9), (2,3) becomes (1,9), (2,3), (2,5).
        return a.index[0] != b.index[0] ? a.index[0] < b.index[0] : a.index[1] < b.index[1];
    });
    // The number kept, which may be less than count. A result of 0 can mean a refused level, an
    // empty list or that no pair fitted.
    return uint32_t(out.size());
}

uint32_t GrClothAddLod(HGrCloth cloth, uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices,
                       const float* weights, const uint16_t* sources) {
    CGrCloth* c = IGrClothFromHandle(cloth);
    const uint32_t full = c->m_cps[0].GetPositionCount();
    const char* fault = nullptr;
    // The vertex count test must come before the source test: it ensures that full - vertexCount
    // cannot wrap around. Going from 100 vertices to 60 needs 3 * 40 = 120 sources and as many
    // weights. Equal counts are allowed and leave nothing to rebuild.
    if (c->m_numLodLevels != 1)
        fault = "second level";
    else if (!vertexCount || vertexCount < c->m_numLockedVerts || vertexCount > full)
        fault = "vertex count";
    else if (!IndicesFit(indexCount, indices, vertexCount))
        fault = "triangle indices";
    else if (std::any_of(sources, sources + 3 * size_t(full - vertexCount),
                         [&](uint16_t s) { return s >= vertexCount; }))
        fault = "rebuild source";
    if (fault) {
        LogMsgLimited(LOG_SEVERITY_ERROR, __FILE__, __LINE__, "Cloth level refused: bad %s.\n", fault);
        return 0;
    }
    // Level 0's particles are packed vectors, hence a stride of 3 floats where creation used the
    // wider input vertex.
    InitLevel(c, 1, vertexCount, &c->m_cps[0].curr[0].x, 3, indexCount, indices);
    std::vector<GrClothConstraint>& constraints = c->m_cps[1].constraints;
    // Constraints given early were checked against level 0's larger count. Erasing keeps the order
    // of the rest, so the list stays sorted.
    std::erase_if(constraints, [&](const GrClothConstraint& k) {
        return k.index[0] >= vertexCount || k.index[1] >= vertexCount;
    });
    c->m_rebuild.resize(full - vertexCount);
    for (uint32_t i = 0; i < full - vertexCount; ++i)
        for (uint32_t k = 0; k < 3; ++k) {
            c->m_rebuild[i].weight[k] = weights[3 * i + k];
            c->m_rebuild[i].source[k] = sources[3 * i + k];
        }
    // Raised last, once the particles, indices and rebuild table are complete, because
    // GrClothSetLod uses it as its limit. It also makes a second call fail the first test.
    c->m_numLodLevels = 2;
    return 1;
}

uint32_t GrClothSetSoftLock(HGrCloth cloth, uint32_t count, const float* weights) {
    CGrCloth* c = IGrClothFromHandle(cloth);
    const uint32_t full = c->m_cps[0].GetPositionCount();
    // Soft-locked vertices are skinned by their own groups: a cloth made
    // without one group per vertex cannot take the weights.
    if (count != full - c->m_numLockedVerts || c->m_vertGroups.size() < full) {
        LogMsgLimited(LOG_SEVERITY_ERROR, __FILE__, __LINE__, "Cloth soft lock refused: %u weights.\n", count);
        return 0;
    }
    // Entry 0 belongs to the first free vertex, not to vertex 0: with 10 locked vertices, vertex
    // 12 uses weight 2.
    c->m_softLock.assign(weights, weights + count);
    c->m_flags |= GR_CLOTH_SOFT_LOCK;
    return 1;
}

void GrClothSetLod(HGrCloth cloth, uint32_t level) {
    CGrCloth* c = IGrClothFromHandle(cloth);
    // m_numLodLevels starts at 1, so the subtraction cannot wrap; a level that is too high becomes
    // the last one available.
    if (level > c->m_numLodLevels - 1)
        level = c->m_numLodLevels - 1;
    if (level == c->m_lodLevel)
        return;
    // Zero makes OutputVertices interpolate with t = 1, so the first draw after the switch shows
    // the current positions just copied or rebuilt.
    c->m_accumulator = 0;
    GrClothParticles& from = c->m_cps[c->m_lodLevel];
    GrClothParticles& to = c->m_cps[level];
    const uint32_t newCount = to.GetPositionCount();
    // Both levels share the normal arrays, and OutputVertices asserts that their size matches the
    // active level.
    c->m_normals.resize(newCount);
    c->m_normalsPrev.resize(newCount);
    const uint32_t common = std::min(from.GetPositionCount(), newCount);
    std::copy(from.curr.begin(), from.curr.begin() + common, to.curr.begin());
    std::copy(from.prev.begin(), from.prev.begin() + common, to.prev.begin());
    if (level < c->m_lodLevel) {
        ASSERT_MSG(level == 0 && c->m_lodLevel == 1, "newLod == 0 && m_lodLevel == 1");
        const std::vector<GrVector3>& p = from.curr;
        for (uint32_t i = common; i < newCount; ++i) {
            const GrClothRebuild& r = c->m_rebuild[i - common];
            // Weighted sum of three level-1 positions, read from the level being left. Sources at
            // x = 0, 4 and 8 with weights 0.5, 0.25 and 0.25 give x = 3. The weights are used as
            // given, without normalising.
            GrVector3 v = Add(Add(Scale(p[r.source[0]], r.weight[0]), Scale(p[r.source[1]], r.weight[1])),
                              Scale(p[r.source[2]], r.weight[2]));
            to.curr[i] = v;
            // A rebuilt vertex has no earlier position of its own, so both steps get the same
            // value and interpolation holds it still.
            to.prev[i] = v;
        }
    }
    c->m_lodLevel = level;
}

// The level's list already contains the back triangles, so unlike the vertex count it needs no
// doubling.
uint32_t CGrCloth::GetIndexCount() const { return s_clothEnabled ? uint32_t(m_ib[m_lodLevel].size()) : 0; }

uint32_t CGrCloth::GetVertexCount() const {
    if (!s_clothEnabled)
        return 0;
    // A double-sided cloth writes its vertices twice, front then back: 60 particles give 120
    // vertices.
    return m_vertexCounts[m_lodLevel] << (m_doubleSided ? 1 : 0);
}

void CGrCloth::OutputVertices(uint32_t, void* dest, uint32_t destFvf, uint32_t indexCount, uint16_t* indexDest,
                              const GrMatrix* matrices, const float*, uint32_t* transformed, uint32_t) {
    *transformed = 1;
    // A disabled cloth reports nothing to draw, so there is nothing to write.
    if (!s_clothEnabled)
        return;
    ASSERT_MSG(destFvf == m_fvf, "vertexFvf == m_fvf");
    ASSERT_MSG(indexCount == m_ib[m_lodLevel].size(), "indexCount == m_ib[m_lodLevel].Count()");
    const GrClothParticles& ps = m_cps[m_lodLevel];
    const uint32_t verts = m_vertexCounts[m_lodLevel];
    ASSERT_MSG(verts <= m_restPositions.size(), "verts <= m_restPositions.Count()");
    ASSERT_MSG(verts == m_normals.size() && verts == m_normalsPrev.size(),
               "verts == m_normals.Count() && verts == m_normalsPrev.Count()");

    // An accumulator of 0 draws the current step and one of a full step draws the previous. At
    // 1/120 s, a quarter of the step, t is 0.75.
    const float t = 1 - m_accumulator / GR_CLOTH_STEP;
    GrMatrix a;
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t k = 0; k < 4; ++k)
            a.m[r][k] = m_anchorPrev.m[r][k] + t * (m_anchor.m[r][k] - m_anchorPrev.m[r][k]);
    a.flags = m_anchor.flags | m_anchorPrev.flags;
    GrMatrixInvert(&a);
    GrMatrix b;
    // Removes the anchor, blended with the same t as the particles, and applies the palette's
    // first matrix of this draw. While both anchors are identity, b is simply matrices[0].
    GrMatrixMultiply(&b, &matrices[0], &a);

    // The two arrays are resized together, so testing one covers both.
    if (s_outPositions.size() < verts) {
        s_outPositions.resize(verts);
        s_outNormals.resize(verts);
    }
    ASSERT_MSG(m_vertGroups.size() >= m_numLockedVerts, "m_vertGroups.Count() >= m_numLockedVerts");
    // Locked vertices bypass the particles: each rest position is carried by the one matrix its
    // group names.
    for (uint32_t i = 0; i < m_numLockedVerts; ++i)
        s_outPositions[i] = Transform(matrices[m_vertGroups[i]], m_restPositions[i]);
    // A cloth made with one group per vertex but never given its weights (a
    // model file may lack them, or they were refused) simulates every free
    // vertex, as weights of 0 would.
    const bool softLock = (m_flags & GR_CLOTH_SOFT_LOCK) &&
                          m_softLock.size() == m_cps[0].GetPositionCount() - m_numLockedVerts;
    if (softLock)
        ASSERT_MSG(m_vertGroups.size() >= verts, "m_vertGroups.Count() >= verts");
    for (uint32_t i = m_numLockedVerts; i < verts; ++i) {
        GrVector3 p = Transform(b, Lerp(ps.prev[i], ps.curr[i], t));
        if (softLock) {
            const GrVector3 s = Transform(matrices[m_vertGroups[i]], m_restPositions[i]);
            // Moves the simulated point towards the skinned one: 0 leaves it simulated, 1 puts it
            // on the skeleton. With p.x = 2, s.x = 6 and a weight of 0.25, x becomes 3.
            p = Add(p, Scale(Sub(s, p), m_softLock[i - m_numLockedVerts]));
        }
        s_outPositions[i] = p;
    }
    for (uint32_t i = 0; i < verts; ++i) {
        // Level 0 blends the normals of two steps, while level 1 uses the current ones alone.
        const GrVector3 n = m_lodLevel == 0 ? Lerp(m_normalsPrev[i], m_normals[i], t) : m_normals[i];
        GrMatrixTransformVector(&s_outNormals[i], &b, &n);
    }

    const GrVertexOp* front = GrVertexOpFind(m_texCoordSets, 0);
    ASSERT_MSG(front, "output");
    front->m_write(static_cast<float*>(dest), &s_outPositions[0].x, &s_outNormals[0].x, m_texCoords.data(), verts);
    if (m_doubleSided) {
        const GrVertexOp* back = GrVertexOpFind(m_texCoordSets, 1);
        ASSERT_MSG(back, "output");
        // The back half starts right after verts front vertices, matching the offset InitLevel
        // added to the back indices. The destination must therefore hold twice verts.
        back->m_write(reinterpret_cast<float*>(static_cast<uint8_t*>(dest) + size_t(verts) * m_vertexSize),
                      &s_outPositions[0].x, &s_outNormals[0].x, m_texCoords.data(), verts);
    }
    if (indexCount)
        std::memcpy(indexDest, m_ib[m_lodLevel].data(), indexCount * sizeof(uint16_t));
}
