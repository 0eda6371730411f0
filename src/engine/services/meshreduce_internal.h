// The records of one mesh reduction, shared by its build and its collapse
// steps. Everything lives in arrays sized once per call, and kept by the
// thread from one call to the next: records removed during the call wait on
// free lists and are reused first.
#pragma once

#include "base/rtl/math/math.h"
#include "engine/services/meshadj.h"
#include "engine/services/meshreduce_queue.h"
#include "engine/services/meshtable.h"

#include <cstdint>
#include <vector>

namespace IMeshReduce {

// The edge flags.
constexpr uint8_t EDGE_BORDER = 2;
constexpr uint8_t EDGE_SEAM = 4;

// Ten coefficients of a plane's squared distance and a weight (area).
struct Quadric {
    float q[10];
    float w;
};
// {w, w u, w v, w (u^2 + v^2)} of texture coordinates (u, v) with weight w.
struct TexQuadric {
    float q[4];
};

// What a cost reads of a vertex, in one cache line.
struct alignas(64) Vertex {
    Quadric Q;
    TexQuadric U;
    bool locked;
};

// The use of an edge by one face: for face f and corner k, use 3f + k runs
// from corner k to corner k + 1. Corner 3f + k is on the ring of its
// vertex; of the face's uses, 3f + k leaves the corner and 3f + (k + 2) mod
// 3 comes into it.
struct Use {
    uint32_t edge;
    uint32_t edgePrev, edgeNext;
    uint16_t end[2];
};

// corner[k] is the vertex of use 3f + k's start, kept here too for the
// walks that read a face's corners and nothing else of its uses.
// key: the face's key, KEY_ALONE when no other face has its vertex triple,
// or MESH_NONE while the face moves.
// n: (corner 1 - corner 0) x (corner 2 - corner 0), made again whenever a
// corner moves, for the validity walks, which would otherwise make it for
// every face they pass, again and again.
struct Face {
    uint32_t key;
    uint32_t keyPrev, keyNext;
    uint16_t corner[3];
    bool alive;
    CVector3 n;
};

// The faces with one unordered vertex triple, two or more, the first added
// first. A face alone with its triple has none: most faces are, and their
// moves then read and write nothing but the face.
constexpr uint32_t KEY_ALONE = 0xFFFFFFFEu;
struct FaceKey {
    uint32_t head, tail;
    uint32_t visit;
};
// Whether other faces have the face's vertex triple: its key is then a
// record's number, below both marks.
inline bool FaceSharesKey(const Face& f) { return f.key < KEY_ALONE; }

struct Edge {
    uint32_t key;   // (smaller vertex << 16) | larger
    uint32_t useHead, useTail;
    // The ends of the first use, start first, kept here for the costs.
    uint16_t end[2];
    uint32_t visit;
    uint16_t collapseVertex;
    uint8_t flags;
    bool alive;
};

// A parallel edge about to collapse: its end on the removed side and the
// other end.
struct Parallel {
    uint32_t edge;
    uint16_t from, to;
};

struct Reducer {
    bool textured = false;
    // Positions and texture coordinates apart from the rest of the vertex:
    // the validity walks read little else, and read them for many faces.
    std::vector<CVector3> pos;
    std::vector<CVector2> uv;
    std::vector<Vertex> vertices;
    // Each vertex's first corner, or MESH_NONE, and its shared group, or
    // MESH_NONE: apart from the sums, as the walks read nothing else.
    std::vector<uint32_t> ringHead, group;
    // The corners on each vertex's ring: the searches walk the shortest of
    // the rings that would do, past a length.
    std::vector<uint32_t> ringCount;
    std::vector<Use> uses;
    std::vector<uint32_t> ringPrev, ringNext;
    std::vector<Face> faces;
    std::vector<FaceKey> keys;
    std::vector<uint32_t> keyFree;
    // Room for every edge the mesh can hold, reserved at once and never
    // moved; each edge's queue link sits beside it in edgeLinks. Pages no
    // edge needs are never touched.
    std::vector<Edge> edges;
    std::vector<QueueLink> edgeLinks;
    std::vector<uint32_t> edgeFree;
    CEdgeQueue queue;
    // Shared groups: the members of group g are groupMembers[groupStart[g]]
    // up to groupStart[g + 1].
    std::vector<uint32_t> groupStart;
    std::vector<uint16_t> groupMembers;
    uint32_t visit = 0;
    // The taken edge's ends: the one it removes and the one that stays.
    uint16_t takenFrom = 0, takenTo = 0;
    std::vector<Parallel> parallels;
    // The edges around a merged vertex, about to get their costs.
    std::vector<uint32_t> around;
    // The edges around the vertex a merge moves faces onto, by far end.
    struct Near {
        uint32_t vertex, edge;
    };
    std::vector<Near> near;
    // While a mesh is read: the uses of each smaller vertex's pairs, the
    // uses of vertex v's at pairs[pairStart[v]] up to pairStart[v + 1].
    struct Pair {
        uint32_t larger, use;
    };
    std::vector<uint32_t> pairStart, pairFill;
    std::vector<Pair> pairs;
    // The faces a validity walk has passed whose areas it has not summed.
    std::vector<uint32_t> walk;
};

inline CVector3 Sub(const CVector3& a, const CVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline CVector3 Cross(const CVector3& a, const CVector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Dot(const CVector3& a, const CVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline void FaceSetNormal(Reducer& r, uint32_t face) {
    Face& f = r.faces[face];
    const CVector3& p0 = r.pos[f.corner[0]];
    f.n = Cross(Sub(r.pos[f.corner[1]], p0), Sub(r.pos[f.corner[2]], p0));
}

inline uint32_t EdgeKey(uint32_t a, uint32_t b) { return a < b ? a << 16 | b : b << 16 | a; }


// Unrolled: the sums are the most frequent work of the costs and the
// build, and a counted loop of ten costs as much again.
inline void QuadricAdd(Quadric* to, const Quadric& q) {
#pragma GCC unroll 10
    for (int i = 0; i < 10; ++i)
        to->q[i] += q.q[i];
    to->w += q.w;
}
inline void TexQuadricAdd(TexQuadric* to, const TexQuadric& u) {
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i)
        to->q[i] += u.q[i];
}

// The smallest non-negative x whose fast square root is not below limit:
// the root only grows with x, so for x >= 0, and for infinity and NaN too,
// FastSqrt(x) < limit exactly when x < the bound, which spares the root.
float FastSqrtBound(float limit);
inline uint16_t FaceCorner(const Reducer& r, uint32_t face, uint32_t k) { return r.faces[face].corner[k]; }

// A ring no longer than this is walked as it comes; a longer one (a fan
// of many faces around one vertex, as a downloaded model may have) only
// when no other ring would do and none is shorter.
constexpr uint32_t RING_SHORT = 32;

// The live edge between a and b, or MESH_NONE; a's ring is walked unless it
// is long and b's is shorter, so a caller names the end whose ring it has
// just read first.
uint32_t EdgeFind(const Reducer& r, uint32_t a, uint32_t b);
// Found or made (made ones are in no queue); and what removes them when
// their last use or face leaves.
uint32_t EdgeFindOrCreate(Reducer& r, uint32_t a, uint32_t b);
// A new edge from a to b (the next on the free list), in no queue and with
// no uses yet.
uint32_t EdgeCreate(Reducer& r, uint32_t a, uint32_t b);
void UseAttach(Reducer& r, uint32_t use, uint32_t edge);
void UseDetach(Reducer& r, uint32_t use);
void RingAdd(Reducer& r, uint32_t corner, uint32_t vertex);
void RingRemove(Reducer& r, uint32_t corner);
// Files the face under its three corners' key; via is one of the corners,
// whose ring a collapse has just read. The corners are on their rings and
// the face's uses on their edges.
void FaceAttachKey(Reducer& r, uint32_t face, uint32_t via);
void FaceDetachKey(Reducer& r, uint32_t face);

// The reduction's records for a mesh, quadrics summed and locks set; false
// for a mesh it cannot read (see meshreduce.h).
bool ReducerBuild(Reducer& r, uint32_t fvf, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                  const uint16_t* indices, uint32_t lockedCount, const uint16_t* locked,
                  const MeshAdjacency* adjacency, float borderWeight, float seamWeight);

// The records of this thread's calls, and what lets them go after a call:
// those a mesh over MESH_KEPT_TRIANGLES needed.
Reducer& ThreadReducer();
void ReducerTrim(Reducer& r);

}  // namespace IMeshReduce
