#include "core/error/error.h"
#include "engine/services/meshreduce.h"
#include "engine/services/meshreduce_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace IMeshReduce {

namespace {

// Bytes of one vertex of a graphics vertex format: position 12, blend
// group 4, normal 12, diffuse colour 4, bits 4 to 6 twelve each, and each
// texture coordinate set (bits 8 to 15) 8; bit 7 adds nothing.
uint32_t FvfVertexSize(uint32_t fvf) {
    static const uint8_t s_low[4] = {12, 4, 12, 4};
    uint32_t size = 0;
    for (uint32_t bit = 0; bit < 4; ++bit)
        if (fvf & (1u << bit))
            size += s_low[bit];
    for (uint32_t bit = 4; bit < 7; ++bit)
        if (fvf & (1u << bit))
            size += 12;
    for (uint32_t bit = 8; bit < 16; ++bit)
        if (fvf & (1u << bit))
            size += 8;
    return size;
}

// n scaled to about unit length by the fast reciprocal square root, as the
// graphics front end makes its planes.
CVector3 FastUnit(const CVector3& n) {
    float scale = Dot(n, n);
    MathFastRecipSqrt(&scale);
    return {n.x * scale, n.y * scale, n.z * scale};
}

void QuadricFromPlane(Quadric* out, const CVector3& n, float d, float w) {
    float a = n.x, b = n.y, c = n.z;
    float q[10] = {a * a, a * b, a * c, a * d, b * b, b * c, b * d, c * c, c * d, d * d};
    for (int i = 0; i < 10; ++i)
        out->q[i] = w * q[i];
    out->w = w;
}

// Half the length of the face's cross product, with the exact square root.
float FaceArea(const Face& f) { return 0.5f * std::sqrt(Dot(f.n, f.n)); }

bool Finite(float x) { return std::isfinite(x); }

// The shared groups of the adjacency, each vertex in one group at most.
bool ReadGroups(Reducer& r, const TArray<uint16_t>& shared, uint32_t vertexCount) {
    const uint16_t* data = shared.Ptr();
    const uint32_t total = shared.Count();
    r.groupStart.clear();
    r.groupMembers.clear();
    for (uint32_t at = 0; at < total;) {
        uint32_t n = data[at++];
        if (!n || n > total - at)
            return false;
        uint32_t group = uint32_t(r.groupStart.size());
        r.groupStart.push_back(uint32_t(r.groupMembers.size()));
        for (uint32_t i = 0; i < n; ++i, ++at) {
            uint16_t v = data[at];
            if (v >= vertexCount || r.group[v] != MESH_NONE)
                return false;
            r.group[v] = group;
            r.groupMembers.push_back(v);
        }
    }
    r.groupStart.push_back(uint32_t(r.groupMembers.size()));
    return true;
}

}  // namespace

uint32_t EdgeFind(const Reducer& r, uint32_t a, uint32_t b) {
    if (r.ringCount[a] > RING_SHORT && r.ringCount[b] < r.ringCount[a])
        std::swap(a, b);
    // Every live use of the edge belongs to a face with a corner at a: its
    // ring finds the edge, and walks memory a collapse has just read, where
    // a table of all edges would cost a cache miss per change. A use that
    // is between edges (its face is moving) has none.
    static constexpr uint8_t s_next[3] = {1, 2, 0}, s_prev[3] = {2, 0, 1};
    for (uint32_t corner = r.ringHead[a]; corner != MESH_NONE; corner = r.ringNext[corner]) {
        const uint32_t face = corner / 3, k = corner - 3 * face;
        const uint16_t* c = r.faces[face].corner;
        // Which side of the face's corner at a reaches b, if either, is
        // chosen without a branch: it goes either way at random.
        const bool out = c[s_next[k]] == b, in = c[s_prev[k]] == b;
        if (!(out | in))
            continue;
        const uint32_t use = out ? corner : 3 * face + s_prev[k];
        if (r.uses[use].edge != MESH_NONE)
            return r.uses[use].edge;
    }
    return MESH_NONE;
}

uint32_t EdgeCreate(Reducer& r, uint32_t a, uint32_t b) {
    uint32_t index;
    if (!r.edgeFree.empty()) {
        index = r.edgeFree.back();
        r.edgeFree.pop_back();
    } else {
        // Sized for every edge a mesh can hold: live edges never outnumber
        // the uses of live faces.
        ASSERT_MSG(r.edges.size() < r.uses.size(), "oldPtr == newPtr");
        index = uint32_t(r.edges.size());
        r.edges.emplace_back();
        r.edgeLinks.emplace_back();
    }
    Edge& e = r.edges[index];
    ASSERT(!r.queue.IsQueued(index));
    e.key = EdgeKey(a, b);
    e.useHead = e.useTail = MESH_NONE;
    e.visit = 0;
    e.collapseVertex = uint16_t(a);
    e.flags = 0;
    e.alive = true;
    return index;
}

namespace {

// Files the face under the key of the earlier face found with its vertex
// triple, or alone.
void FaceFileKey(Reducer& r, uint32_t face, uint32_t found) {
    Face& f = r.faces[face];
    f.keyNext = MESH_NONE;
    if (found == MESH_NONE) {
        f.key = KEY_ALONE;
        f.keyPrev = MESH_NONE;
        return;
    }
    Face& first = r.faces[found];
    if (first.key == KEY_ALONE) {
        uint32_t index;
        if (!r.keyFree.empty()) {
            index = r.keyFree.back();
            r.keyFree.pop_back();
        } else {
            ASSERT_MSG(r.keys.size() < r.faces.size(), "oldPtr == newPtr");
            index = uint32_t(r.keys.size());
            r.keys.emplace_back();
        }
        r.keys[index] = {found, found, 0};
        first.key = index;
    }
    FaceKey& key = r.keys[first.key];
    f.key = first.key;
    f.keyPrev = key.tail;
    r.faces[key.tail].keyNext = face;
    key.tail = face;
}


}  // namespace

uint32_t EdgeFindOrCreate(Reducer& r, uint32_t a, uint32_t b) {
    const uint32_t index = EdgeFind(r, a, b);
    return index != MESH_NONE ? index : EdgeCreate(r, a, b);
}

void UseAttach(Reducer& r, uint32_t use, uint32_t edge) {
    Edge& e = r.edges[edge];
    Use& u = r.uses[use];
    ASSERT(EdgeKey(u.end[0], u.end[1]) == e.key);
    u.edge = edge;
    u.edgeNext = MESH_NONE;
    u.edgePrev = e.useTail;
    if (e.useTail != MESH_NONE) {
        r.uses[e.useTail].edgeNext = use;
    } else {
        e.useHead = use;
        e.end[0] = u.end[0];
        e.end[1] = u.end[1];
    }
    e.useTail = use;
}

// An edge left without uses leaves its table and the queue.
void UseDetach(Reducer& r, uint32_t use) {
    Use& u = r.uses[use];
    Edge& e = r.edges[u.edge];
    if (u.edgePrev != MESH_NONE) {
        r.uses[u.edgePrev].edgeNext = u.edgeNext;
    } else {
        e.useHead = u.edgeNext;
        if (u.edgeNext != MESH_NONE) {
            e.end[0] = r.uses[u.edgeNext].end[0];
            e.end[1] = r.uses[u.edgeNext].end[1];
        }
    }
    if (u.edgeNext != MESH_NONE)
        r.uses[u.edgeNext].edgePrev = u.edgePrev;
    else
        e.useTail = u.edgePrev;
    if (e.useHead == MESH_NONE) {
        if (r.queue.IsQueued(u.edge))
            r.queue.Remove(r.edgeLinks[u.edge].heapIndex);
        e.alive = false;
        r.edgeFree.push_back(u.edge);
    }
    u.edge = MESH_NONE;
}

void RingAdd(Reducer& r, uint32_t corner, uint32_t vertex) {
    ++r.ringCount[vertex];
    uint32_t& head = r.ringHead[vertex];
    r.ringPrev[corner] = MESH_NONE;
    r.ringNext[corner] = head;
    if (head != MESH_NONE)
        r.ringPrev[head] = corner;
    head = corner;
}

void RingRemove(Reducer& r, uint32_t corner) {
    uint32_t prev = r.ringPrev[corner], next = r.ringNext[corner];
    const uint32_t vertex = r.uses[corner].end[0];
    --r.ringCount[vertex];
    if (prev != MESH_NONE)
        r.ringNext[prev] = next;
    else
        r.ringHead[vertex] = next;
    if (next != MESH_NONE)
        r.ringPrev[next] = prev;
}

namespace {

// The face's key found on a ring: every live face with the triple has a
// corner on via's ring, and the rings of the triple's other vertices would
// do as well, and take over when via's is long.
void FaceAttachKeyByRing(Reducer& r, uint32_t face, uint32_t via) {
    const uint16_t* corner = r.faces[face].corner;
    if (r.ringCount[via] > RING_SHORT)
        for (uint32_t k = 0; k < 3; ++k)
            if (r.ringCount[corner[k]] < r.ringCount[via])
                via = corner[k];
    // A face on via's ring has via, and its three corners differ: it has
    // the triple when it has the other two.
    const uint32_t x = corner[0] == via ? corner[1] : corner[0];
    const uint32_t y = corner[2] == via ? corner[1] : corner[2];
    uint32_t found = MESH_NONE;
    for (uint32_t at = r.ringHead[via]; at != MESH_NONE; at = r.ringNext[at]) {
        const Face& other = r.faces[at / 3];
        const uint16_t* c = other.corner;
        if ((c[0] == x || c[1] == x || c[2] == x) && (c[0] == y || c[1] == y || c[2] == y) && at / 3 != face &&
            other.key != MESH_NONE) {
            found = at / 3;
            break;
        }
    }
    FaceFileKey(r, face, found);
}

}  // namespace

void FaceAttachKey(Reducer& r, uint32_t face, uint32_t via) {
    // Every live face with the triple has an edge between the face's first
    // two corners, and has the third: the uses of that edge, one or two on
    // most meshes, find it sooner than a ring, and a table of all triples
    // would cost a cache miss per change. A crowded edge leaves it to the
    // ring.
    const uint16_t* corner = r.faces[face].corner;
    uint32_t seen = 0;
    for (uint32_t use = r.edges[r.uses[3 * face].edge].useHead; use != MESH_NONE; use = r.uses[use].edgeNext) {
        if (++seen > RING_SHORT) {
            FaceAttachKeyByRing(r, face, via);
            return;
        }
        const uint32_t other = use / 3;
        const uint16_t* c = r.faces[other].corner;
        if (other != face && (c[0] == corner[2] || c[1] == corner[2] || c[2] == corner[2]) &&
            r.faces[other].key != MESH_NONE) {
            FaceFileKey(r, face, other);
            return;
        }
    }
    FaceFileKey(r, face, MESH_NONE);
}

void FaceDetachKey(Reducer& r, uint32_t face) {
    Face& f = r.faces[face];
    if (f.key != KEY_ALONE) {
        FaceKey& key = r.keys[f.key];
        if (f.keyPrev != MESH_NONE)
            r.faces[f.keyPrev].keyNext = f.keyNext;
        else
            key.head = f.keyNext;
        if (f.keyNext != MESH_NONE)
            r.faces[f.keyNext].keyPrev = f.keyPrev;
        else
            key.tail = f.keyPrev;
        // A key always has two faces or more: the last one goes back to
        // standing alone.
        if (key.head == key.tail) {
            Face& last = r.faces[key.head];
            last.key = KEY_ALONE;
            last.keyPrev = last.keyNext = MESH_NONE;
            r.keyFree.push_back(f.key);
        }
    }
    f.key = MESH_NONE;
}

bool ReducerBuild(Reducer& r, uint32_t fvf, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                  const uint16_t* indices, uint32_t lockedCount, const uint16_t* locked,
                  const MeshAdjacency* adjacency, float borderWeight, float seamWeight) {
    ASSERT(vertices);
    ASSERT(indices);
    ASSERT(adjacency);
    ASSERT(locked || !lockedCount);
    const uint32_t stride = FvfVertexSize(fvf);
    if (stride < 12 || !vertexCount || vertexCount > MESH_MAX_VERTICES || !indexCount || indexCount % 3)
        return false;
    if (adjacency->rawAdjacency.Count() != indexCount || adjacency->weldedAdjacency.Count() != indexCount)
        return false;
    for (uint32_t i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount)
            return false;
    for (uint32_t i = 0; i < lockedCount; ++i)
        if (locked[i] >= vertexCount)
            return false;

    // 1. Vertices.
    r.textured = (fvf & MESH_FVF_TEX0) != 0;
    r.visit = 0;
    const uint32_t uvOffset = FvfVertexSize(fvf & 0xFF);
    const uint8_t* bytes = static_cast<const uint8_t*>(vertices);
    r.vertices.assign(vertexCount, Vertex{});
    r.ringHead.assign(vertexCount, MESH_NONE);
    r.ringCount.assign(vertexCount, 0);
    r.group.assign(vertexCount, MESH_NONE);
    r.pos.assign(vertexCount, CVector3{});
    r.uv.assign(vertexCount, CVector2{});
    for (uint32_t i = 0; i < vertexCount; ++i) {
        CVector3& p = r.pos[i];
        CVector2& t = r.uv[i];
        const uint8_t* at = bytes + size_t(i) * stride;
        std::memcpy(&p, at, sizeof(p));
        if (r.textured)
            std::memcpy(&t, at + uvOffset, sizeof(t));
        if (!Finite(p.x) || !Finite(p.y) || !Finite(p.z) || !Finite(t.x) || !Finite(t.y))
            return false;
    }

    // 2. Shared groups.
    if (!ReadGroups(r, adjacency->sharedGroups, vertexCount))
        return false;

    // 3. Faces, their edges, keys and quadrics. A triangle that names a
    // vertex twice has no edge between distinct vertices to collapse and
    // nothing to show: it stays out.
    const uint32_t triangleCount = indexCount / 3;
    r.uses.assign(indexCount, Use{MESH_NONE, MESH_NONE, MESH_NONE, {0, 0}});
    r.ringPrev.assign(indexCount, MESH_NONE);
    r.ringNext.assign(indexCount, MESH_NONE);
    r.faces.assign(triangleCount, Face{MESH_NONE, MESH_NONE, MESH_NONE, {0, 0, 0}, false, {}});
    r.keys.clear();
    r.keys.reserve(triangleCount);
    r.keyFree.clear();
    r.edges.clear();
    r.edges.reserve(indexCount);
    r.edgeLinks.clear();
    r.edgeLinks.reserve(indexCount);
    r.queue.Init(r.edgeLinks.data(), indexCount);
    r.edgeFree.clear();
    const int32_t* raw = adjacency->rawAdjacency.Ptr();
    const int32_t* welded = adjacency->weldedAdjacency.Ptr();
    // Every use's vertex pair, listed under its smaller vertex in use order,
    // so that a use finds the first use of its pair, which made its edge,
    // by reading a few entries.
    auto degenerate = [](const uint16_t* c) { return c[0] == c[1] || c[1] == c[2] || c[2] == c[0]; };
    r.pairStart.assign(size_t(vertexCount) + 1, 0);
    for (uint32_t t = 0; t < triangleCount; ++t) {
        const uint16_t* corner = indices + 3 * t;
        if (!degenerate(corner))
            for (uint32_t k = 0; k < 3; ++k)
                ++r.pairStart[std::min(corner[k], corner[k == 2 ? 0 : k + 1]) + 1];
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
        r.pairStart[v + 1] += r.pairStart[v];
    r.pairFill.assign(r.pairStart.begin(), r.pairStart.end() - 1);
    r.pairs.resize(indexCount);
    for (uint32_t t = 0; t < triangleCount; ++t) {
        const uint16_t* corner = indices + 3 * t;
        if (!degenerate(corner))
            for (uint32_t k = 0; k < 3; ++k) {
                const uint16_t a = corner[k], b = corner[k == 2 ? 0 : k + 1];
                r.pairs[r.pairFill[std::min(a, b)]++] = {std::max(a, b), 3 * t + k};
            }
    }
    for (uint32_t t = 0; t < triangleCount; ++t) {
        const uint16_t* corner = indices + 3 * t;
        if (degenerate(corner))
            continue;
        for (uint32_t k = 0; k < 3; ++k)
            r.faces[t].corner[k] = corner[k];
        FaceSetNormal(r, t);
        for (uint32_t k = 0; k < 3; ++k) {
            uint32_t use = 3 * t + k;
            uint16_t a = corner[k], b = corner[k == 2 ? 0 : k + 1];
            r.uses[use].end[0] = a;
            r.uses[use].end[1] = b;
            uint32_t edge;
            const uint32_t first = r.pairStart[std::min(a, b)], last = r.pairStart[std::min(a, b) + 1];
            if (last - first <= RING_SHORT) {
                // The use itself is listed: the search ends there at last.
                const uint16_t larger = std::max(a, b);
                uint32_t at = first;
                while (r.pairs[at].larger != larger)
                    ++at;
                const uint32_t made = r.pairs[at].use;
                edge = made == use ? EdgeCreate(r, a, b) : r.uses[made].edge;
            } else {
                edge = EdgeFindOrCreate(r, a, b);
            }
            UseAttach(r, use, edge);
            RingAdd(r, use, a);
            if (welded[use] == -1)
                r.edges[edge].flags |= EDGE_BORDER;
            if (raw[use] != welded[use])
                r.edges[edge].flags |= EDGE_SEAM;
        }
        r.faces[t].alive = true;
        FaceAttachKey(r, t, corner[0]);
        const Face& f = r.faces[t];
        CVector3 n = FastUnit(f.n);
        Quadric q;
        QuadricFromPlane(&q, n, -Dot(n, r.pos[corner[0]]), FaceArea(f));
        for (uint32_t k = 0; k < 3; ++k)
            QuadricAdd(&r.vertices[corner[k]].Q, q);
    }

    // 4. Texture quadrics, weighted by the area of each vertex's faces.
    if (r.textured)
        for (uint32_t i = 0; i < vertexCount; ++i) {
            Vertex& v = r.vertices[i];
            const float w = v.Q.w, u = r.uv[i].x, t = r.uv[i].y;
            v.U = {{w, w * u, w * t, w * (u * u + t * t)}};
        }

    // 5. Planes along borders and seams, standing up from each face that
    // uses the edge, so that moving an end off the line costs.
    for (uint32_t index = 0; index < r.edges.size(); ++index) {
        const Edge& e = r.edges[index];
        if (!(e.flags & (EDGE_BORDER | EDGE_SEAM)))
            continue;
        float scale = ((e.flags & EDGE_BORDER) ? borderWeight : 0) + ((e.flags & EDGE_SEAM) ? seamWeight : 0);
        const uint16_t v0 = e.end[0], v1 = e.end[1];
        const CVector3& p0 = r.pos[v0];
        const CVector3 along = Sub(r.pos[v1], p0);
        for (uint32_t use = e.useHead; use != MESH_NONE; use = r.uses[use].edgeNext) {
            const uint32_t key = r.faces[use / 3].key;
            const uint32_t face = key == KEY_ALONE ? use / 3 : r.keys[key].head;
            const Face& f = r.faces[face];
            CVector3 n = FastUnit(f.n);
            CVector3 m;
            MathNormalize3(&m, Cross(n, along));
            Quadric q;
            QuadricFromPlane(&q, m, -Dot(m, p0), FaceArea(f));
            for (float& coefficient : q.q)
                coefficient *= scale;
            QuadricAdd(&r.vertices[v0].Q, q);
            QuadricAdd(&r.vertices[v1].Q, q);
        }
    }

    // 6. Vertices at one position move together, so they share their sums.
    const uint32_t groupCount = uint32_t(r.groupStart.size()) - 1;
    for (uint32_t g = 0; g < groupCount; ++g) {
        Quadric q{};
        TexQuadric u{};
        for (uint32_t i = r.groupStart[g]; i < r.groupStart[g + 1]; ++i) {
            QuadricAdd(&q, r.vertices[r.groupMembers[i]].Q);
            TexQuadricAdd(&u, r.vertices[r.groupMembers[i]].U);
        }
        for (uint32_t i = r.groupStart[g]; i < r.groupStart[g + 1]; ++i) {
            r.vertices[r.groupMembers[i]].Q = q;
            r.vertices[r.groupMembers[i]].U = u;
        }
    }

    // 7. Locks; a group moves together, so one locked member holds it all.
    for (uint32_t i = 0; i < lockedCount; ++i)
        r.vertices[locked[i]].locked = true;
    for (uint32_t g = 0; g < groupCount; ++g) {
        bool any = false;
        for (uint32_t i = r.groupStart[g]; i < r.groupStart[g + 1]; ++i)
            any = any || r.vertices[r.groupMembers[i]].locked;
        if (any)
            for (uint32_t i = r.groupStart[g]; i < r.groupStart[g + 1]; ++i)
                r.vertices[r.groupMembers[i]].locked = true;
    }
    return true;
}

}  // namespace IMeshReduce
