// Cloths of the compact geometry: the mesh as stored, expanded with what the
// cloth simulation needs: springs with rest lengths for the full mesh and
// for a reduced level of detail, the reduced mesh, and for every vertex the
// reduced mesh drops a barycentric place on one of its triangles.
//
// A record the format cannot hold (more locked vertices than vertices,
// indices that are no triangle list or name no vertex, a vertex that no
// triangle uses and no lock holds, a weight on a locked vertex, a spring of
// no length) is refused instead of expanded.
#include "engine/model/compact/mdldecomp.h"

#include "base/rtl/log/log.h"
#include "engine/model/file/mdlcursor.h"
#include "engine/model/compact/mdldecomp_internal.h"
#include "engine/model/file/mdlfvf.h"
#include "engine/services/meshadj.h"
#include "engine/services/meshreduce.h"

#include <cmath>
#include <unordered_set>

using namespace IMdlDecomp;

namespace {

// The last field is a 16-bit count at offset 29, so the head ends at 31. Its fields are packed
// without padding and are read by offset.
constexpr uint32_t CLOTH_HEAD_BYTES = 31;
// With this flag the record holds one 32-bit value for each vertex, without it one for each locked
// vertex.
constexpr uint8_t CLOTH_FLAG_ALL_VALUES = 0x40;
// May come in with the record; ExpandCloth also sets it when no usable reduced level results, so
// the flags written out can differ from those read.
constexpr uint8_t CLOTH_FLAG_NO_REDUCED = 0x2;
constexpr float CLOTH_WELD = 0.1f;

// Vertices are raw bytes, vertexSize apart, each starting with its position in 12 bytes. The
// locked vertices are the first ones, and BuildReduced keeps them there when it renumbers the
// rest.
struct Mesh {
    uint32_t vertexSize = 0;
    uint32_t vertexCount = 0;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;

    // v is not checked here: ExpandCloth refuses indices at or above the vertex count before
    // anything asks for a position.
    MdlVec3 Position(uint32_t v) const {
        MdlVec3 p;
        std::memcpy(&p, vertices.data() + size_t(v) * vertexSize, 12);
        return p;
    }
};

bool Refuse(const char* why) {
    LogMsg(LOG_SEVERITY_ERROR, "Model: cloth refused: %s", why);
    return false;
}

// Counts and indices are arguments rather than taken from mesh, so that the reduced level can be
// built over the first vertices of the same buffer.
bool Adjacency(const Mesh& mesh, uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices,
               MeshAdjacency* adjacency) {
    return MeshBuildAdjacency(mesh.vertexSize, vertexCount, mesh.vertices.data(), indexCount, indices, CLOTH_WELD,
                              adjacency);
}

// The springs of a triangle list: every edge once, with bend, the pair
// across every edge; pairs of two locked vertices get none.
bool BuildSprings(const Mesh& mesh, uint32_t indexCount, const uint16_t* indices, uint32_t lockCount,
                  const MeshAdjacency& adjacency, bool bend, std::vector<uint16_t>* pairs, std::vector<float>* rests) {
    // The list keeps the pairs in the order they are first met, which is the order they are
    // written in; the set only answers whether a pair is already there.
    std::vector<std::pair<uint16_t, uint16_t>> list;
    std::unordered_set<uint32_t> seen;
    // The smaller index goes first so that both directions of an edge give one key: (7, 3) and (3,
    // 7) both become 3 << 16 | 7. The indices have 16 bits, so two of them fill the key without
    // overlap.
    auto add = [&](uint32_t a, uint32_t b) {
        if (a > b)
            std::swap(a, b);
        if (seen.insert(a << 16 | b).second)
            list.push_back({uint16_t(a), uint16_t(b)});
    };
    for (uint32_t t = 0; t + 3 <= indexCount; t += 3)
        for (uint32_t k = 0; k < 3; ++k)
            add(indices[t + k], indices[t + (k + 1) % 3]);
    // Here t counts indices while the adjacency names triangles, hence the factor 3 between them.
    // Bend pairs go through the same add as the edges, so one that is already an edge adds no
    // second spring.
    if (bend) {
        const int32_t* across = adjacency.weldedAdjacency.Ptr();
        for (uint32_t t = 0; t + 3 <= indexCount; t += 3)
            for (uint32_t k = 0; k < 3; ++k) {
                const int32_t n = across[t + k];
                if (n < 0)
                    continue;
                const uint32_t other = 3 * uint32_t(n);
                // Finds the neighbour's edge that leads back here; the corner not on that edge is
                // the far one. With triangles (0, 1, 2) and (2, 1, 3), edge 1-2 of the first has
                // corner 0 opposite, the neighbour's edge 0 leads back, its corner 2 is vertex 3,
                // and the spring is 0-3.
                for (uint32_t j = 0; j < 3; ++j)
                    if (across[other + j] == int32_t(t / 3)) {
                        const uint32_t a = indices[t + (k + 2) % 3], b = indices[other + (j + 2) % 3];
                        // Two triangles on the same three vertices share their far corner too. A
                        // spring from a vertex to itself would have length 0 and get the whole
                        // list refused below.
                        if (a != b)
                            add(a, b);
                        break;
                    }
            }
    }
    for (const auto& [a, b] : list) {
        // This comes before the length test, so two locked vertices at the same place do not cause
        // a refusal.
        if (a < lockCount && b < lockCount)
            continue;
        const MdlVec3 p = mesh.Position(a), q = mesh.Position(b);
        const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
        const float rest = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Written as a negated comparison so that a length that is not a number fails as well; the
        // second test catches an infinite one.
        if (!(rest > 0.001f) || !std::isfinite(rest))
            return Refuse("a spring of no length");
        pairs->push_back(a);
        pairs->push_back(b);
        rests->push_back(rest);
    }
    // ExpandCloth writes the number of springs in 16 bits. For the full mesh this refuses the
    // cloth, for the reduced mesh it only costs the reduced level.
    if (rests->size() > 0xFFFF)
        return Refuse("too many springs");
    return true;
}

// The result of BuildReduced. The caller needs remap to move its own per-vertex data to the new
// numbering; weights and corners run in parallel, three entries for each vertex from vertexCount
// up to the end of the full mesh.
struct Reduced {
    uint32_t vertexCount = 0;            // R
    std::vector<uint16_t> indices;       // I2
    std::vector<uint32_t> remap;         // old vertex -> new
    std::vector<float> weights;          // (V - R) × 3
    std::vector<uint16_t> corners;       // (V - R) × 3
};

// The reduced level: the mesh reduced to about half its triangles with the
// locked vertices kept, the vertices reordered (locked, then those the
// reduced mesh uses, then the rest), and every vertex beyond the reduced
// mesh placed on its nearest reduced triangle.
bool BuildReduced(Mesh* mesh, uint32_t lockCount, uint32_t texSets, const MeshAdjacency& adjacency,
                  Reduced* reduced) {
    const uint32_t v = mesh->vertexCount;
    const uint32_t i = uint32_t(mesh->indices.size());
    std::vector<uint16_t> locked(lockCount);
    for (uint32_t k = 0; k < lockCount; ++k)
        locked[k] = uint16_t(k);
    TArray<uint16_t> out;
    // i / 6 is half the number of triangles: 600 indices are 200 triangles and the target is 100.
    if (!MeshReduceToCount(GR_FVF_POSITION | GR_FVF_TEXCOORDS(texSets), v, mesh->vertices.data(), i,
                           mesh->indices.data(), lockCount, locked.data(), &adjacency, i / 6, 100.0f, 100.0f, &out))
        return Refuse("its mesh cannot be reduced");
    std::vector<uint16_t> reducedIndices(out.Ptr(), out.Ptr() + out.Count());

    constexpr uint32_t NONE = UINT32_MAX;
    std::vector<uint32_t>& remap = reduced->remap;
    remap.assign(v, NONE);
    uint32_t next = 0;
    // Locked vertices keep their numbers. ExpandCloth and BuildSprings rely on this when they tell
    // a locked vertex by its index being below the lock count.
    for (; next < lockCount; ++next)
        remap[next] = next;
    // Numbering these next puts the vertices of the reduced mesh at the front of the buffer. With
    // 6 vertices, 2 locked and a reduced triangle (0, 1, 4), vertex 4 becomes 2 and the others
    // follow from 3 on.
    for (uint16_t k : reducedIndices)
        if (remap[k] == NONE)
            remap[k] = next++;
    for (uint16_t k : mesh->indices)
        if (remap[k] == NONE)
            remap[k] = next++;
    // A vertex without a new number would still hold NONE, and the copy below would use that as
    // its place in the buffer.
    if (next != v)
        return Refuse("a vertex is neither locked nor used");

    // The vertices move into a second buffer, because moving them in place would overwrite some
    // that have not been read yet.
    std::vector<uint8_t> vertices(mesh->vertices.size());
    for (uint32_t k = 0; k < v; ++k)
        std::memcpy(vertices.data() + size_t(remap[k]) * mesh->vertexSize,
                    mesh->vertices.data() + size_t(k) * mesh->vertexSize, mesh->vertexSize);
    mesh->vertices = std::move(vertices);
    for (uint16_t& k : mesh->indices)
        k = uint16_t(remap[k]);
    // One past the largest new index in use, or 0 for an empty list. If it ends up below the lock
    // count, ClothValidate later turns the reduced level down.
    uint32_t largest = 0;
    for (uint16_t& k : reducedIndices) {
        k = uint16_t(remap[k]);
        largest = std::max<uint32_t>(largest, k + 1u);
    }
    reduced->vertexCount = largest;
    reduced->indices = std::move(reducedIndices);

    const std::vector<uint16_t>& tris = reduced->indices;
    for (uint32_t k = reduced->vertexCount; k < v && !tris.empty(); ++k) {
        const MdlVec3 p = mesh->Position(k);
        // These starting values stand if no triangle has an area: the vertex then sits on the
        // first corner of the first triangle.
        float best = INFINITY, bestWeights[3] = {1, 0, 0};
        uint32_t bestTri = 0;
        for (uint32_t t = 0; t + 3 <= tris.size(); t += 3) {
            const MdlVec3 a = mesh->Position(tris[t]), b = mesh->Position(tris[t + 1]), c = mesh->Position(tris[t + 2]);
            // Each corner's weight comes from the triangle that the point forms with the other two
            // corners. For a point in the middle of a triangle of area 3 the parts are 1, 1 and 1,
            // which gives a third each. Dividing by the sum of the parts makes the weights add up
            // to 1 for points outside the triangle too.
            const float alpha = TriangleArea(p, b, c), beta = TriangleArea(p, c, a), gamma = TriangleArea(p, a, b);
            const float s = alpha + beta + gamma;
            if (!(s > 0))
                continue;   // no area: no place on it
            const float w[3] = {alpha / s, beta / s, gamma / s};
            const float x = w[0] * a.x + w[1] * b.x + w[2] * c.x - p.x;
            const float y = w[0] * a.y + w[1] * b.y + w[2] * c.y - p.y;
            const float z = w[0] * a.z + w[1] * b.z + w[2] * c.z - p.z;
            const float d = x * x + y * y + z * z;
            // Compares squared distances between the vertex and its weighted place. The strict
            // comparison keeps the earlier triangle when two are equally near.
            if (d < best) {
                best = d;
                bestTri = t;
                std::memcpy(bestWeights, w, sizeof(w));
            }
        }
        for (uint32_t j = 0; j < 3; ++j) {
            reduced->weights.push_back(bestWeights[j]);
            reduced->corners.push_back(tris[bestTri + j]);
        }
    }
    return true;
}

// Reads and checks one record, reorders its vertices through BuildReduced if a reduced level is
// wanted, makes the springs, and only then writes. A refused cloth therefore adds nothing to out,
// though the cursor has moved on.
bool ExpandCloth(CMdlCursor& cur, std::vector<uint8_t>* out) {
    const uint8_t* head = cur.Take(CLOTH_HEAD_BYTES);
    if (!head)
        return false;
    const uint32_t a = EndianLoad32(head), b = EndianLoad32(head + 4);
    uint8_t flags = head[12];
    const uint32_t texSets = head[19];
    const uint32_t v = EndianLoad16(head + 20);
    const uint32_t i = EndianLoad32(head + 22);
    const uint32_t l = EndianLoad16(head + 26);
    const uint32_t n36 = head[28];
    const uint32_t w = EndianLoad16(head + 29);
    const bool bend = head[18] != 0;
    if (texSets > MDL_FVF_MAX_TEXCOORDS)
        return Refuse("more texture coordinate sets than a vertex format holds");
    if (!v || l > v)
        return Refuse("more locked vertices than vertices");
    if (!i || i % 3)
        return Refuse("its indices are no triangle list");
    const uint32_t p = (flags & CLOTH_FLAG_ALL_VALUES) ? v : l;
    Mesh mesh;
    mesh.vertexSize = 12 + 8 * texSets;
    mesh.vertexCount = v;
    // Sizes are widened to 64 bits before the multiplication: a count of 0x40000000 times 4 would
    // wrap to 0 in 32 bits. The pointers may not be used until cur.Ok() has been asked below.
    const uint8_t* arrayA = cur.Take(uint64_t(a) * 4);
    const uint8_t* arrayB = cur.Take(uint64_t(b) * 4);
    const uint8_t* values = cur.Take(uint64_t(p) * 4);
    const uint8_t* vertices = cur.Take(uint64_t(v) * mesh.vertexSize);
    if (!cur.Has(i, 2))
        return false;
    const uint8_t* indices = cur.Take(uint64_t(i) * 2);
    const uint8_t* colliders = cur.Take(uint64_t(n36) * 36);
    const uint8_t* weightRecords = cur.Take(uint64_t(w) * 3);
    if (!cur.Ok())
        return false;
    mesh.vertices.assign(vertices, vertices + size_t(v) * mesh.vertexSize);
    mesh.indices.resize(i);
    for (uint32_t k = 0; k < i; ++k) {
        mesh.indices[k] = EndianLoad16(indices + 2 * k);
        if (mesh.indices[k] >= v)
            return Refuse("an index names no vertex");
    }
    // Checked in the numbering of the record, before any reordering. A vertex below l would make
    // vertex - l wrap around when the weights are stored.
    for (uint32_t k = 0; k < w; ++k) {
        const uint32_t vertex = EndianLoad16(weightRecords + 3 * k);
        if (vertex < l || vertex >= v)
            return Refuse("a weight names a locked vertex or none");
    }
    std::vector<uint32_t> perVertex(p);
    for (uint32_t k = 0; k < p; ++k)
        perVertex[k] = EndianLoad32(values + 4 * k);

    // With each vertex locked there is nothing left for a reduced level to simplify.
    if (v == l)
        flags |= CLOTH_FLAG_NO_REDUCED;
    MeshAdjacency adjacency;
    if (!Adjacency(mesh, v, i, mesh.indices.data(), &adjacency))
        return Refuse("its mesh cannot be read");

    Reduced reduced;
    bool hasReduced = !(flags & CLOTH_FLAG_NO_REDUCED);
    if (hasReduced) {
        if (!BuildReduced(&mesh, l, texSets, adjacency, &reduced))
            return false;
        // Values for locked vertices alone need no move, since those keep their numbers.
        if (p == v) {
            std::vector<uint32_t> moved(p);
            for (uint32_t k = 0; k < v; ++k)
                moved[reduced.remap[k]] = perVertex[k];
            perVertex = std::move(moved);
        }
    } else {
        // Every vertex must still be locked or used.
        std::vector<bool> used(v, false);
        for (uint32_t k = 0; k < l; ++k)
            used[k] = true;
        for (uint16_t k : mesh.indices)
            used[k] = true;
        for (bool u : used)
            if (!u)
                return Refuse("a vertex is neither locked nor used");
    }

    // Without weight records no weights are written. With at least one, each unlocked vertex gets
    // a weight, 0 unless a record names it.
    const uint32_t softCount = w ? v - l : 0;
    std::vector<float> soft(softCount, 0.0f);
    for (uint32_t k = 0; k < w; ++k) {
        // Records still use the old numbers. With 4 locked vertices, a record for vertex 9 that
        // was renumbered to 6 fills slot 2, and a byte of 51 becomes 0.2. If two records name one
        // vertex, the later one stands.
        uint32_t vertex = EndianLoad16(weightRecords + 3 * k);
        if (hasReduced)
            vertex = reduced.remap[vertex];
        soft[vertex - l] = float(weightRecords[3 * k + 2]) / 255.0f;
    }

    // Built anew because BuildReduced may have renumbered the vertices and indices since the first
    // adjacency was made.
    MeshAdjacency full;
    if (!Adjacency(mesh, v, i, mesh.indices.data(), &full))
        return Refuse("its mesh cannot be read");
    std::vector<uint16_t> pairs, reducedPairs;
    std::vector<float> rests, reducedRests;
    if (!BuildSprings(mesh, i, mesh.indices.data(), l, full, bend, &pairs, &rests))
        return false;
    if (hasReduced) {
        const uint32_t ri = uint32_t(reduced.indices.size());
        MeshAdjacency small;
        // Each test runs only if the one before held, so an empty reduced list never reaches the
        // adjacency. A failure drops the reduced level but keeps the cloth.
        const bool valid = ri && Adjacency(mesh, reduced.vertexCount, ri, reduced.indices.data(), &small) &&
                           BuildSprings(mesh, ri, reduced.indices.data(), l, small, bend, &reducedPairs,
                                        &reducedRests) &&
                           ClothValidate(reduced.vertexCount, ri, reduced.indices.data(), l);
        if (!valid) {
            hasReduced = false;
            flags |= CLOTH_FLAG_NO_REDUCED;
            // BuildSprings may have added pairs before it failed, and the sizes of these arrays go
            // into the header below.
            reducedPairs.clear();
            reducedRests.clear();
            reduced.indices.clear();
            reduced.weights.clear();
            reduced.corners.clear();
        }
    }
    if (reduced.vertexCount > 0xFFFF)
        return Refuse("too many reduced vertices");

    PutBytes(out, head, 12);
    Put8(out, flags);
    PutBytes(out, head + 13, 7);   // weight factor, rigidness, bend flag, sets
    Put16(out, v);
    Put32(out, i);
    Put32(out, l);
    Put32(out, n36);
    Put16(out, softCount);
    Put16(out, uint32_t(rests.size()));
    Put16(out, uint32_t(reducedRests.size()));
    Put16(out, reduced.vertexCount);
    Put32(out, uint32_t(reduced.indices.size()));
    PutBytes(out, arrayA, uint64_t(a) * 4);
    PutBytes(out, arrayB, uint64_t(b) * 4);
    // Values and vertices are both in the new order by now, so entry k of each belongs to the same
    // vertex.
    for (uint32_t x : perVertex)
        Put32(out, x);
    PutBytes(out, mesh.vertices.data(), mesh.vertices.size());
    for (uint16_t k : mesh.indices)
        Put16(out, k);
    PutBytes(out, colliders, uint64_t(n36) * 36);
    for (float f : soft)
        PutF32(out, f);
    for (uint16_t k : pairs)
        Put16(out, k);
    for (float f : rests)
        PutF32(out, f);
    for (uint16_t k : reducedPairs)
        Put16(out, k);
    for (float f : reducedRests)
        PutF32(out, f);
    for (uint16_t k : reduced.indices)
        Put16(out, k);
    if (hasReduced) {
        for (float f : reduced.weights)
            PutF32(out, f);
        for (uint16_t k : reduced.corners)
            Put16(out, k);
    }
    return true;
}

}  // namespace

// Moves *in past the cloths only when the whole count was expanded. On failure *in stays put, but
// out may already hold the cloths that came before the refused one.
uint32_t MdlDecompCloths(const uint8_t** in, const uint8_t* end, uint32_t count, std::vector<uint8_t>* out) {
    CMdlCursor cur(*in, uint32_t(end - *in));
    for (uint32_t k = 0; k < count; ++k)
        if (!ExpandCloth(cur, out))
            return 0;
    *in = cur.Pos();
    return 1;
}

// Treats the triangles as a graph of edges and walks it from the locked vertices; an edge the walk
// does not reach belongs to a piece that hangs on nothing. At least one vertex must be locked, and
// each locked one must be used by a triangle.
bool ClothValidate(uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices, uint32_t lockCount) {
    if (!indexCount || indexCount % 3 || !lockCount || lockCount > vertexCount)
        return false;
    std::vector<bool> used(vertexCount, false);
    for (uint32_t k = 0; k < indexCount; ++k) {
        if (indices[k] >= vertexCount)
            return false;
        used[indices[k]] = true;
    }
    for (uint32_t k = 0; k < lockCount; ++k)
        if (!used[k])
            return false;

    // The edge table in the order edges are first met, and each vertex's
    // edges.
    std::vector<std::pair<uint16_t, uint16_t>> edges;
    std::unordered_set<uint32_t> seen;
    for (uint32_t t = 0; t < indexCount; t += 3)
        for (uint32_t k = 0; k < 3; ++k) {
            uint32_t a = indices[t + k], b = indices[t + (k + 1) % 3];
            if (a > b)
                std::swap(a, b);
            if (seen.insert(a << 16 | b).second)
                edges.push_back({uint16_t(a), uint16_t(b)});
        }
    // Counts are kept one place further on, so the running sum turns first[k] into the start of
    // vertex k's edges. Edges (0, 1) and (1, 2) give 0, 1, 3, 4: vertex 1 owns slots 1 and 2.
    std::vector<uint32_t> first(vertexCount + 1, 0);
    for (const auto& [a, b] : edges)
        ++first[a + 1], ++first[b + 1];
    for (uint32_t k = 0; k < vertexCount; ++k)
        first[k + 1] += first[k];
    std::vector<uint32_t> vertexEdges(first[vertexCount]);
    // A copy serves as the write positions, because first must stay intact for the walk.
    std::vector<uint32_t> fill(first.begin(), first.end() - 1);
    for (uint32_t e = 0; e < edges.size(); ++e) {
        vertexEdges[fill[edges[e].first]++] = e;
        vertexEdges[fill[edges[e].second]++] = e;
    }

    // Depth first from every locked vertex, with an explicit stack: a cloth
    // may hold 65536 vertices in one strand.
    std::vector<bool> marked(edges.size(), false), visited(vertexCount, false);
    std::vector<uint32_t> stack;
    for (uint32_t lockVertex = 0; lockVertex < lockCount; ++lockVertex) {
        if (visited[lockVertex])
            continue;
        visited[lockVertex] = true;
        stack.push_back(lockVertex);
        while (!stack.empty()) {
            const uint32_t vertex = stack.back();
            stack.pop_back();
            for (uint32_t k = first[vertex]; k < first[vertex + 1]; ++k) {
                const uint32_t e = vertexEdges[k];
                if (marked[e])
                    continue;
                // Marked before looking at the other end, so that an edge closing a loop between
                // visited vertices also counts as connected.
                marked[e] = true;
                const uint32_t other = edges[e].first == vertex ? edges[e].second : edges[e].first;
                // A vertex is marked visited when pushed, not when popped, so it enters the stack
                // at most once.
                if (!visited[other]) {
                    visited[other] = true;
                    stack.push_back(other);
                }
            }
        }
    }
    for (uint32_t e = 0; e < edges.size(); ++e)
        if (!marked[e]) {
            LogMsg(LOG_SEVERITY_ERROR, "Cloth edge (%u, %u) is not connected to a locked vertex.",
                   unsigned(edges[e].first), unsigned(edges[e].second));
            return false;
        }
    return true;
}
