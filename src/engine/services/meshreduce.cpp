#include "engine/services/meshreduce.h"

#include "core/error/error.h"
#include "engine/services/meshreduce_internal.h"

#include <bit>
#include <cmath>
#include <limits>

namespace IMeshReduce {

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();

float FastSqrt(float x) {
    MathFastSqrt(&x);
    return x;
}
float FastRecipSqrt(float x) {
    MathFastRecipSqrt(&x);
    return x;
}

// The distance of p from the quadric's planes, weighted by their areas. A
// vertex without area loses nothing by moving.
[[gnu::always_inline]] inline float QuadricError(const Quadric& q, const CVector3& p) {
    if (!(q.w > 0))
        return 0;
    float x = p.x, y = p.y, z = p.z;
    float e = x * x * q.q[0] + 2 * x * y * q.q[1] + 2 * x * z * q.q[2] + 2 * x * q.q[3] + y * y * q.q[4] +
              2 * y * z * q.q[5] + 2 * y * q.q[6] + z * z * q.q[7] + 2 * z * q.q[8] + q.q[9];
    return FastSqrt(std::fabs(e) / q.w);
}

// The texture quadric's error at (u, v): its value there is the weighted sum
// of squared distances to the coordinates summed into it, which rounding
// alone can take below 0.
float TexError(const TexQuadric& t, float u, float v) {
    float w = t.q[0];
    if (!(w > 0))
        return 0;
    float e = (w * (u * u + v * v) - 2 * (u * t.q[1] + v * t.q[2]) + t.q[3]) / w;
    float r = FastSqrt(e > 0 ? e : 0);
    return FastSqrt(w * r * 1.4142135f / 6.2831855f);
}

// (error + texture error) over the weights; a removal the lock forbids, or
// one that arithmetic on far-out coordinates spoils, never comes first.
float Blend(float error, float texError, float weight) {
    if (error == INF)
        return INF;
    float cost = weight > 0 ? (texError + error) / weight : 0;
    return std::isnan(cost) ? INF : cost;
}

}  // namespace

float FastSqrtBound(float limit) {
    // Non-negative floats order as their bit patterns: search those.
    uint32_t low = 0, high = 0x7F800000u;   // +0 and infinity
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        if (FastSqrt(std::bit_cast<float>(mid)) < limit)
            low = mid + 1;
        else
            high = mid;
    }
    return std::bit_cast<float>(low);
}

namespace {

// The area of a triangle in texture space (of a textured mesh: without
// texture coordinates it is 0).
float UvArea(const Reducer& r, uint32_t a, uint32_t b, uint32_t c) {
    const CVector2& A = r.uv[a];
    const CVector2& B = r.uv[b];
    const CVector2& C = r.uv[c];
    float du = C.x - A.x, dv = C.y - A.y;
    float lengthSq = du * du + dv * dv;
    float length = FastSqrt(lengthSq);
    float scale = FastRecipSqrt(lengthSq);
    float px = dv * scale, py = -du * scale;
    return std::fabs(0.5f * length * (px * (B.x - A.x) + py * (B.y - A.y)));
}

// Whether moving v onto t keeps the faces around v the right way up, with
// area, and their texture from being squashed. The sides of each face and
// of the face after the move are taken as in the face's own corner order,
// so that both cross products round as the rules give; a side the move
// leaves alone is not taken twice.
//
// The running sum of the faces' areas only decides something at a face
// that the move would leave flat, which is rare: the faces wait in r.walk,
// and their roots are summed in walk order, with the same stop, only when
// such a face comes.
template <bool TEXTURED>
bool MoveValidOf(Reducer& r, uint32_t v, uint32_t t) {
    static const float s_flatBound = FastSqrtBound(0.001f);
    const uint32_t stamp = ++r.visit;
    const CVector3* pos = r.pos.data();
    const Face* faces = r.faces.data();
    const uint32_t* ringNext = r.ringNext.data();
    if (r.walk.size() < r.ringCount[v])
        r.walk.resize(r.ringCount[v]);
    uint32_t* waiting = r.walk.data();
    uint32_t waitingCount = 0;
    float area = 0, uvOld = 0, uvNew = 0;
    for (uint32_t corner = r.ringHead[v]; corner != MESH_NONE; corner = ringNext[corner]) {
        // A face alone with its triple has no key and is met once; only
        // faces that share a triple need the key's stamp.
        uint32_t index = corner / 3;
        uint32_t k = corner % 3;
        if (FaceSharesKey(faces[index])) {
            FaceKey& key = r.keys[faces[index].key];
            if (key.visit == stamp)
                continue;
            key.visit = stamp;
            index = key.head;
            const Face& first = faces[index];
            k = first.corner[0] == v ? 0 : first.corner[1] == v ? 1 : 2;
        }
        const Face& face = faces[index];
        const uint32_t c0 = face.corner[0], c1 = face.corner[1], c2 = face.corner[2];
        waiting[waitingCount++] = index;
        if constexpr (TEXTURED)
            uvOld += UvArea(r, c0, c1, c2);
        // The face was v and two others, none of them t: with t on one of
        // them it folds away.
        if ((c0 == t) | (c1 == t) | (c2 == t))
            continue;
        // The corners after the move, v's replaced by t, without a branch
        // on which corner v is: it goes either way at random.
        const uint32_t x0 = k == 0 ? t : c0, x1 = k == 1 ? t : c1, x2 = k == 2 ? t : c2;
        const CVector3& X0 = pos[x0];
        const CVector3 n2 = Cross(Sub(pos[x1], X0), Sub(pos[x2], X0));
        if (Dot(n2, n2) < s_flatBound) {
            // The sum only meets the threshold, and never falls (the fast
            // root is never negative nor NaN): once there, it can stay.
            for (uint32_t i = 0; i < waitingCount && area < 0.001f; ++i)
                area += FastSqrt(Dot(faces[waiting[i]].n, faces[waiting[i]].n));
            waitingCount = 0;
            if (area >= 0.001f)
                return false;
        }
        if (Dot(face.n, n2) < 0.001f)
            return false;
        if constexpr (TEXTURED)
            uvNew += UvArea(r, x0, x1, x2);
    }
    return !(uvOld * 0.6f > uvNew);
}

bool MoveValid(Reducer& r, uint32_t v, uint32_t t) {
    return r.textured ? MoveValidOf<true>(r, v, t) : MoveValidOf<false>(r, v, t);
}

// The edge's priority, cheapest end to remove first; sets collapseVertex.
float EdgeCost(Reducer& r, Edge& e) {
    const uint16_t q = e.end[0], rv = e.end[1];
    const Vertex& Vq = r.vertices[q];
    const Vertex& Vr = r.vertices[rv];
    Quadric Q = Vq.Q;
    QuadricAdd(&Q, Vr.Q);
    TexQuadric U = Vq.U;
    TexQuadricAdd(&U, Vr.U);
    float a = Vq.locked ? INF : QuadricError(Q, r.pos[rv]) * Q.w;
    float b = Vr.locked ? INF : QuadricError(Q, r.pos[q]) * Q.w;
    float c = r.textured ? TexError(U, r.uv[rv].x, r.uv[rv].y) * U.q[0] : 0;
    float d = r.textured ? TexError(U, r.uv[q].x, r.uv[q].y) * U.q[0] : 0;
    const float weight = U.q[0] + Q.w;
    float costQ = Blend(a, c, weight);
    float costR = Blend(b, d, weight);
    float priority;
    uint16_t target;
    if (costR > costQ) {
        priority = costQ;
        e.collapseVertex = q;
        target = rv;
    } else {
        priority = costR;
        e.collapseVertex = rv;
        target = q;
    }
    // Four times nothing is nothing: the walks could not change it.
    if (priority == INF || priority == 0)
        return priority;
    bool valid = MoveValid(r, e.collapseVertex, target);
    const uint32_t group = r.group[e.collapseVertex];
    if (valid && group != MESH_NONE)
        for (uint32_t i = r.groupStart[group]; valid && i < r.groupStart[group + 1]; ++i) {
            uint16_t member = r.groupMembers[i];
            if (member != e.collapseVertex && member != target)
                valid = MoveValid(r, member, target);
        }
    return valid ? priority : 4 * priority;
}

void Requeue(Reducer& r, uint32_t edge, float priority) {
    r.queue.SetPriority(edge, priority);
    if (!r.queue.IsQueued(edge))
        r.queue.Add(edge);
}

// Every edge around the vertex, once each, gets its cost again. The edges
// are listed first and what their costs read of their far ends fetched
// ahead, so that the cache misses of one edge do not wait on those of the
// one before.
void RecostAround(Reducer& r, uint32_t vertex) {
    const uint32_t stamp = ++r.visit;
    r.around.clear();
    for (uint32_t corner = r.ringHead[vertex]; corner != MESH_NONE; corner = r.ringNext[corner]) {
        const uint32_t face = corner / 3, k = corner % 3;
        for (uint32_t use : {corner, 3 * face + (k == 0 ? 2 : k - 1)}) {
            const uint32_t edge = r.uses[use].edge;
            Edge& e = r.edges[edge];
            if (e.visit == stamp)
                continue;
            e.visit = stamp;
            r.around.push_back(edge);
            const uint32_t other = r.uses[use].end[use == corner ? 1 : 0];
            __builtin_prefetch(&r.vertices[other]);
            __builtin_prefetch(&r.ringHead[other]);
            __builtin_prefetch(&r.pos[other]);
        }
    }
    for (uint32_t edge : r.around)
        Requeue(r, edge, EdgeCost(r, r.edges[edge]));
}

// The face leaves its edges, its key and the rings of its corners.
void FaceRemove(Reducer& r, uint32_t face) {
    for (uint32_t k = 0; k < 3; ++k) {
        RingRemove(r, 3 * face + k);
        UseDetach(r, 3 * face + k);
    }
    FaceDetachKey(r, face);
    r.faces[face].alive = false;
}

// Moves every use of v to w, adds v's quadrics to w's and recosts w's
// edges. A face that already holds w would fold flat: it goes.
void Merge(Reducer& r, uint32_t v, uint32_t w) {
    ASSERT(v != w);
    for (uint32_t corner = r.ringHead[v]; corner != MESH_NONE;) {
        const uint32_t face = corner / 3;
        if (FaceCorner(r, face, 0) == w || FaceCorner(r, face, 1) == w || FaceCorner(r, face, 2) == w) {
            // Its corner at v leaves the ring: start the walk again.
            FaceRemove(r, face);
            corner = r.ringHead[v];
        } else {
            corner = r.ringNext[corner];
        }
    }
    // The edges around w, listed once when its ring is short: the moves
    // below only add to them, so the list finds each edge a moved face
    // needs without walking the ring again.
    const bool listed = r.ringCount[w] <= RING_SHORT;
    if (listed) {
        r.near.clear();
        for (uint32_t corner = r.ringHead[w]; corner != MESH_NONE; corner = r.ringNext[corner]) {
            const uint32_t in = 3 * (corner / 3) + (corner % 3 == 0 ? 2 : corner % 3 - 1);
            r.near.push_back({r.uses[corner].end[1], r.uses[corner].edge});
            r.near.push_back({r.uses[in].end[0], r.uses[in].edge});
        }
    }
    auto edgeTo = [&r, w, listed](uint32_t x) {
        if (!listed)
            return EdgeFindOrCreate(r, w, x);
        for (const Reducer::Near& n : r.near)
            if (n.vertex == x)
                return n.edge;
        const uint32_t made = EdgeCreate(r, w, x);
        r.near.push_back({x, made});
        return made;
    };
    while (r.ringHead[v] != MESH_NONE) {
        const uint32_t corner = r.ringHead[v];
        const uint32_t face = corner / 3, k = corner % 3;
        const uint32_t out = corner, in = 3 * face + (k == 0 ? 2 : k - 1);
        RingRemove(r, corner);
        UseDetach(r, out);
        UseDetach(r, in);
        r.uses[out].end[0] = uint16_t(w);
        r.faces[face].corner[k] = uint16_t(w);
        FaceSetNormal(r, face);
        r.uses[in].end[1] = uint16_t(w);
        RingAdd(r, corner, w);
        UseAttach(r, out, edgeTo(r.uses[out].end[1]));
        UseAttach(r, in, edgeTo(r.uses[in].end[0]));
        // The face held v and not w: its triple has changed.
        FaceDetachKey(r, face);
        FaceAttachKey(r, face, w);
    }
    Vertex& from = r.vertices[v];
    Vertex& to = r.vertices[w];
    QuadricAdd(&to.Q, from.Q);
    TexQuadricAdd(&to.U, from.U);
    RecostAround(r, w);
}

// The parallel edges of a taken edge: the existing edges between its ends'
// shared groups (an end without a group stands alone), A's side outer and
// B's inner, each with its end on the collapsing side first. An edge inside
// one group has only itself.
void CollectParallels(Reducer& r, uint32_t edge) {
    Edge& e = r.edges[edge];
    const uint16_t A = e.end[0], B = e.end[1];
    const uint16_t c = e.collapseVertex;
    const uint16_t t = c == A ? B : A;
    const uint32_t gA = r.group[A], gB = r.group[B];
    r.takenFrom = c;
    r.takenTo = t;
    r.parallels.clear();
    if (gA == gB) {
        r.parallels.push_back({edge, c, t});
        return;
    }
    const uint16_t* sideA = gA == MESH_NONE ? &A : &r.groupMembers[r.groupStart[gA]];
    const uint32_t countA = gA == MESH_NONE ? 1 : r.groupStart[gA + 1] - r.groupStart[gA];
    const uint16_t* sideB = gB == MESH_NONE ? &B : &r.groupMembers[r.groupStart[gB]];
    const uint32_t countB = gB == MESH_NONE ? 1 : r.groupStart[gB + 1] - r.groupStart[gB];
    const bool collapseOnA = c == A;
    const uint32_t stamp = ++r.visit;
    for (uint32_t i = 0; i < countA; ++i)
        for (uint32_t j = 0; j < countB; ++j) {
            uint32_t found = EdgeFind(r, sideA[i], sideB[j]);
            if (found == MESH_NONE || r.edges[found].visit == stamp)
                continue;
            r.edges[found].visit = stamp;
            if (collapseOnA)
                r.parallels.push_back({found, sideA[i], sideB[j]});
            else
                r.parallels.push_back({found, sideB[j], sideA[i]});
        }
}

// The highest priority among the parallel edges still queued.
float ParallelsTop(const Reducer& r) {
    float top = -INF;
    for (const Parallel& p : r.parallels) {
        if (r.queue.IsQueued(p.edge) && r.queue.Priority(p.edge) > top)
            top = r.queue.Priority(p.edge);
    }
    return top;
}

// Collapses the taken edge and its parallels: first every face on them goes
// (all of them before any vertex moves, since a move can carry a parallel
// edge's faces onto another edge where they would stay as slivers), then
// each removed end moves onto its other end. The rest of the collapsing
// end's group follows, each member onto the vertex of the other side whose
// texture coordinates are closest.
void Collapse(Reducer& r) {
    const uint16_t c = r.takenFrom, t = r.takenTo;
    for (const Parallel& p : r.parallels) {
        Edge& pe = r.edges[p.edge];
        while (pe.alive && pe.key == EdgeKey(p.from, p.to))
            FaceRemove(r, pe.useHead / 3);
    }
    for (const Parallel& p : r.parallels) {
        ASSERT_MSG(!r.vertices[p.from].locked, "!collapseVertex->locked");
        Merge(r, p.from, p.to);
    }
    const uint32_t gc = r.group[c], gt = r.group[t];
    if (gc == MESH_NONE || gc == gt)
        return;
    for (uint32_t i = r.groupStart[gc]; i < r.groupStart[gc + 1]; ++i) {
        const uint16_t m = r.groupMembers[i];
        uint16_t into = t;
        if (gt != MESH_NONE) {
            auto distSq = [&](uint16_t x) {
                float du = r.uv[x].x - r.uv[m].x, dv = r.uv[x].y - r.uv[m].y;
                return du * du + dv * dv;
            };
            float best = distSq(t);
            for (uint32_t j = r.groupStart[gt]; j < r.groupStart[gt + 1]; ++j) {
                float d = distSq(r.groupMembers[j]);
                if (d < best) {
                    best = d;
                    into = r.groupMembers[j];
                }
            }
        }
        ASSERT_MSG(!r.vertices[m].locked, "!collapseVertex->locked");
        Merge(r, m, into);
    }
}

// Takes the cheapest edges while keepGoing says so; collapseLimit counts
// successful collapses.
template <class KeepGoing>
void Reduce(Reducer& r, uint32_t collapseLimit, KeepGoing keepGoing) {
    for (uint32_t index = 0; index < r.edges.size(); ++index) {
        r.queue.SetPriority(index, EdgeCost(r, r.edges[index]));
        r.queue.Add(index);
    }
    uint32_t collapses = 0;
    while (r.queue.Count() && collapses < collapseLimit) {
        const uint32_t edge = r.queue.Root();
        const float priority = r.queue.Priority(edge);
        if (!keepGoing(priority))
            break;
        r.queue.Remove(0);
        if (priority == INF)
            break;
        CollectParallels(r, edge);
        float top = ParallelsTop(r);
        if (top > priority) {
            Requeue(r, edge, top);
            continue;
        }
        Collapse(r);
        ++collapses;
    }
}

void WriteOutput(const Reducer& r, TArray<uint16_t>* output) {
    uint32_t count = 0;
    for (const Face& f : r.faces)
        count += f.alive ? 3 : 0;
    uint32_t at = output->Count();
    output->SetCountAlloc(at + count, at + count);
    uint16_t* out = output->Ptr() + at;
    for (uint32_t face = 0; face < r.faces.size(); ++face)
        if (r.faces[face].alive)
            for (uint32_t k = 0; k < 3; ++k)
                *out++ = FaceCorner(r, face, k);
}

}  // namespace

Reducer& ThreadReducer() {
    thread_local Reducer s_reducer;
    return s_reducer;
}

void ReducerTrim(Reducer& r) {
    if (r.faces.capacity() > MESH_KEPT_TRIANGLES || r.vertices.capacity() > MESH_KEPT_TRIANGLES)
        r = Reducer{};
}

}  // namespace IMeshReduce

using namespace IMeshReduce;

bool MeshReduceToCost(uint32_t fvf, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                      const uint16_t* indices, uint32_t lockedCount, const uint16_t* locked,
                      const MeshAdjacency* adjacency, float maxCost, float borderWeight, float seamWeight,
                      TArray<uint16_t>* output) {
    ASSERT(output);
    Reducer& r = ThreadReducer();
    const bool ok = ReducerBuild(r, fvf, vertexCount, vertices, indexCount, indices, lockedCount, locked,
                                 adjacency, borderWeight, seamWeight);
    if (ok) {
        Reduce(r, 0xFFFFFFFFu, [maxCost](float priority) { return priority < maxCost; });
        WriteOutput(r, output);
    }
    ReducerTrim(r);
    return ok;
}

bool MeshReduceToCount(uint32_t fvf, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                       const uint16_t* indices, uint32_t lockedCount, const uint16_t* locked,
                       const MeshAdjacency* adjacency, uint32_t targetCount, float borderWeight,
                       float seamWeight, TArray<uint16_t>* output) {
    ASSERT(output);
    if (targetCount > indexCount / 3)
        return false;
    Reducer& r = ThreadReducer();
    const bool ok = ReducerBuild(r, fvf, vertexCount, vertices, indexCount, indices, lockedCount, locked,
                                 adjacency, borderWeight, seamWeight);
    if (ok) {
        Reduce(r, (indexCount / 3 - targetCount) / 2, [](float) { return true; });
        WriteOutput(r, output);
    }
    ReducerTrim(r);
    return ok;
}
