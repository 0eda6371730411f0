#include "engine/services/meshadj.h"

#include "core/error/error.h"
#include "engine/services/meshtable.h"
#include "engine/services/meshweld.h"

#include <algorithm>
#include <vector>

namespace {

// The working arrays of this thread's calls, kept from one call to the
// next so that meshes built one after another reuse the same memory instead
// of touching fresh pages; freed when the thread ends, or when a call that
// needed more than a mesh of MESH_KEPT_TRIANGLES ends.
struct Scratch {
    std::vector<uint32_t> weldOf, start, fill;
    std::vector<uint64_t> edges;
    std::vector<uint16_t> members;
};

Scratch& ThreadScratch() {
    thread_local Scratch s_scratch;
    return s_scratch;
}

// A start with no more edges than this finds an end by reading its list
// as it was filled; a longer one is sorted and searched.
constexpr uint32_t SHORT_LIST = 16;

// For every directed edge a -> b (corner k to k + 1 of triangle t), the
// first triangle that has the edge b -> a, by vertex numbers or (with idOf)
// by weld records. Each start lists its edges as (end, triangle) in
// triangle order, so the first entry with an end is its first triangle: a
// short list is read in that order, and a long one (a vertex that starts
// very many edges, as in a fan) is sorted and searched, which costs a
// logarithm rather than a scan. The lists of neighbouring vertices lie
// close together in memory.
void FindNeighbours(uint32_t indexCount, const uint16_t* indices, const uint32_t* idOf, uint32_t idCount,
                    int32_t* out) {
    auto id = [idOf](uint32_t v) { return idOf ? idOf[v] : v; };
    const uint32_t triangleCount = indexCount / 3;
    Scratch& scratch = ThreadScratch();
    std::vector<uint32_t>& start = scratch.start;
    start.assign(size_t(idCount) + 1, 0);
    for (uint32_t i = 0; i < indexCount; ++i)
        ++start[id(indices[i]) + 1];
    for (uint32_t v = 0; v < idCount; ++v)
        start[v + 1] += start[v];
    std::vector<uint64_t>& edges = scratch.edges;
    edges.resize(indexCount);
    std::vector<uint32_t>& fill = scratch.fill;
    fill.assign(start.begin(), start.end() - 1);
    for (uint32_t t = 0; t < triangleCount; ++t)
        for (uint32_t k = 0; k < 3; ++k) {
            uint32_t a = id(indices[3 * t + k]), b = id(indices[3 * t + (k == 2 ? 0 : k + 1)]);
            edges[fill[a]++] = uint64_t(b) << 32 | t;
        }
    for (uint32_t v = 0; v < idCount; ++v)
        if (start[v + 1] - start[v] > SHORT_LIST)
            std::sort(edges.begin() + start[v], edges.begin() + start[v + 1]);
    for (uint32_t t = 0; t < triangleCount; ++t)
        for (uint32_t k = 0; k < 3; ++k) {
            uint32_t a = id(indices[3 * t + k]), b = id(indices[3 * t + (k == 2 ? 0 : k + 1)]);
            const uint64_t* first = edges.data() + start[b];
            const uint64_t* last = edges.data() + start[b + 1];
            int32_t found = -1;
            if (last - first <= SHORT_LIST) {
                for (const uint64_t* at = first; at != last; ++at)
                    if (uint32_t(*at >> 32) == a) {
                        found = int32_t(uint32_t(*at));
                        break;
                    }
            } else {
                const uint64_t* at = std::lower_bound(first, last, uint64_t(a) << 32);
                if (at != last && uint32_t(*at >> 32) == a)
                    found = int32_t(uint32_t(*at));
            }
            out[3 * t + k] = found;
        }
}

bool BuildAdjacency(uint32_t vertexSize, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                    const uint16_t* indices, float tolerance, MeshAdjacency* result) {
    result->rawAdjacency.SetCount(0);
    result->weldedAdjacency.SetCount(0);
    result->sharedGroups.SetCount(0);
    if (!vertexCount || vertexCount > MESH_MAX_VERTICES || !indexCount || indexCount % 3)
        return false;
    for (uint32_t i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount)
            return false;

    Scratch& scratch = ThreadScratch();
    std::vector<uint32_t>& weldOf = scratch.weldOf;
    weldOf.resize(vertexCount);
    uint32_t recordCount = MeshWeldPositions(vertexSize, vertexCount, vertices, tolerance, weldOf.data());
    if (!recordCount)
        return false;

    result->rawAdjacency.SetCountAlloc(indexCount, indexCount);
    result->weldedAdjacency.SetCountAlloc(indexCount, indexCount);
    FindNeighbours(indexCount, indices, nullptr, vertexCount, result->rawAdjacency.Ptr());
    FindNeighbours(indexCount, indices, weldOf.data(), recordCount, result->weldedAdjacency.Ptr());

    // Groups in the order their records were made, each listing its
    // vertices from the last welded (the highest number) down.
    std::vector<uint32_t>& start = scratch.start;
    start.assign(size_t(recordCount) + 1, 0);
    for (uint32_t v = 0; v < vertexCount; ++v)
        ++start[weldOf[v] + 1];
    uint32_t groupCount = 0, memberCount = 0;
    for (uint32_t r = 0; r < recordCount; ++r) {
        uint32_t n = start[r + 1];
        // The count is a u16: a record can hold every vertex but one.
        if (n > 0xFFFF) {
            result->rawAdjacency.SetCount(0);
            result->weldedAdjacency.SetCount(0);
            return false;
        }
        if (n >= 2) {
            ++groupCount;
            memberCount += n;
        }
        start[r + 1] += start[r];
    }
    std::vector<uint16_t>& members = scratch.members;
    members.resize(vertexCount);
    std::vector<uint32_t>& fill = scratch.fill;
    fill.assign(start.begin(), start.end() - 1);
    for (uint32_t v = vertexCount; v--;)
        members[fill[weldOf[v]]++] = uint16_t(v);
    result->sharedGroups.SetCountAlloc(groupCount + memberCount, 0);
    for (uint32_t r = 0; r < recordCount; ++r) {
        uint32_t n = start[r + 1] - start[r];
        if (n < 2)
            continue;
        result->sharedGroups.Add(uint16_t(n));
        for (uint32_t i = start[r]; i < start[r + 1]; ++i)
            result->sharedGroups.Add(members[i]);
    }
    return true;
}

}  // namespace

bool MeshBuildAdjacency(uint32_t vertexSize, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                        const uint16_t* indices, float tolerance, MeshAdjacency* result) {
    ASSERT_MSG(vertexSize >= 12, "vertexSize >= sizeof(Coord3f)");
    ASSERT(vertices);
    ASSERT(indices);
    ASSERT(result);
    const bool ok = BuildAdjacency(vertexSize, vertexCount, vertices, indexCount, indices, tolerance, result);
    Scratch& scratch = ThreadScratch();
    if (scratch.edges.capacity() > 3 * MESH_KEPT_TRIANGLES || scratch.weldOf.capacity() > MESH_KEPT_TRIANGLES)
        scratch = Scratch{};
    return ok;
}
