// Meshes from downloaded models: welding, adjacency and reduction take any
// vertices and indices (positions not finite or far out, indices out of
// range, repeated corners, locks anywhere, broken shared groups) without a
// fault or an assertion, and a reduction that runs gives triangles of three
// distinct vertices in range, never more than it was given.
#include "engine/services/meshadj.h"
#include "engine/services/meshreduce.h"
#include "core/error/error.h"
#include "testing/fuzz_input.h"

#include <cstring>
#include <vector>

namespace {

struct Vertex {
    float x, y, z, u, v;
};

float RawFloat(FuzzReader& in) {
    uint32_t bits = in.Word32();
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

void CheckOutput(const TArray<uint16_t>& out, uint32_t vertexCount, uint32_t indexCount) {
    if (out.Count() % 3 || out.Count() > indexCount)
        FuzzFail("fuzz_mesh", "output length", out.Count(), indexCount);
    for (uint32_t i = 0; i < out.Count(); i += 3) {
        uint16_t a = out[i], b = out[i + 1], c = out[i + 2];
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
            FuzzFail("fuzz_mesh", "index out of range", i, vertexCount);
        if (a == b || b == c || c == a)
            FuzzFail("fuzz_mesh", "degenerate triangle", i, a);
    }
}

}  // namespace

// Input: flags, vertex count, vertices (a byte of lattice coordinates, or
// with its high bit five raw floats), triangle count and indices, locked
// vertices, then the reduction's target and bytes appended to the groups.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ErrorSetAssertHandler(FuzzAbortOnAssert);
    FuzzReader in{data, size};
    const uint8_t flags = in.Byte();
    const uint32_t vertexCount = 1 + in.Word16() % 600;
    std::vector<Vertex> vertices(vertexCount);
    for (Vertex& v : vertices) {
        uint8_t b = in.Byte();
        if (b & 0x80) {
            v = {RawFloat(in), RawFloat(in), RawFloat(in), RawFloat(in), RawFloat(in)};
        } else {
            // A coarse lattice, so that positions meet, weld and make seams.
            uint8_t c = in.Byte();
            v = {float(b & 7) * 0.5f, float((b >> 3) & 7) * 0.5f, float(b >> 6) * 0.05f, float(c & 15) / 8,
                 float(c >> 4) / 8};
        }
    }
    const uint32_t indexCount = 3 * (in.Byte() + 1) + (flags & 0x10 ? 1 : 0);
    std::vector<uint16_t> indices(indexCount);
    for (uint16_t& i : indices)
        i = uint16_t(in.Byte() % (vertexCount + 1));
    std::vector<uint16_t> locked(in.Byte() % 8);
    for (uint16_t& l : locked)
        l = uint16_t(in.Word16() % (vertexCount + 1));
    const uint32_t target = in.Byte();

    MeshAdjacency adj;
    MeshBuildAdjacency(sizeof(Vertex), vertexCount, vertices.data(), indexCount, indices.data(), 0.1f, &adj);
    for (uint32_t extra = in.Byte() % 4; extra--;)
        adj.sharedGroups.Add(in.Word16());

    const uint32_t fvf = flags & 1 ? 0x101 : 0x201;
    TArray<uint16_t> out;
    if (target <= indexCount / 3 &&
        MeshReduceToCount(fvf, vertexCount, vertices.data(), indexCount, indices.data(), uint32_t(locked.size()),
                          locked.data(), &adj, target, 100, 100, &out))
        CheckOutput(out, vertexCount, indexCount);
    out.SetCount(0);
    float maxCost = flags & 2 ? RawFloat(in) : float(target) / 16;
    if (MeshReduceToCost(fvf, vertexCount, vertices.data(), indexCount, indices.data(), uint32_t(locked.size()),
                         locked.data(), &adj, maxCost, float(flags >> 5), 100, &out))
        CheckOutput(out, vertexCount, indexCount);
    return 0;
}
