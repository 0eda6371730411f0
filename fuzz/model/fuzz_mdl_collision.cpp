// Collision files and plane chunks through their readers, and what they
// read through the debug display builders and the collision queries: any
// bytes read or are refused without a fault, and what is read is
// self-consistent (each plane group's count matches the planes appended,
// every kind is one the format maps to, every index names a vertex).
#include "base/rtl/shared/handle.h"
#include "engine/gr/gr.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/model/collision/mdlcoll.h"
#include "engine/model/debug/mdldebug.h"
#include "engine/model/file/mdlfile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

// Hulls are quadratic in their planes: a few dozen is what shapes have.
constexpr uint32_t MAX_FUZZ_PLANES = 48;

void CheckMesh(const MdlDebugMesh& mesh) {
    Check(mesh.indices.size() % 3 == 0);
    for (uint16_t index : mesh.indices)
        Check(index < mesh.VertexCount());
}

// The hulls as one collision mesh, probed from the first cylinder's values.
void Query(const MdlDebugMesh& hulls, const TArray<MdlCollisionRecord>& cylinders) {
    CModelCollisionMesh mesh;
    for (uint32_t v = 0; v < hulls.VertexCount(); ++v)
        mesh.positions.insert(mesh.positions.end(), &hulls.vertices[8 * v], &hulls.vertices[8 * v] + 3);
    mesh.indices = hulls.indices;
    HGrGeoset geoset = MdlCollisionMeshCreate(mesh);
    if (!geoset)
        return;
    float probe[4] = {1, 2, 3, 0.5f};
    if (cylinders.Count())
        std::memcpy(probe, cylinders[0].bytes, sizeof(probe));
    const GrVector3 point = {probe[0], probe[1], probe[2]};
    const GrVector3 direction = {0.6f, 0, 0.8f};
    float distance = 1e30f, height = 0;
    uint32_t layer = 0, checksum = 0;
    HGrGeoset collected = nullptr;
    MdlCollisionIntersect(1, &geoset, &point, &direction, probe[3], &distance, &layer);
    Check(layer <= 1);
    MdlCollisionHeight(geoset, &point, probe[3], &height);
    MdlCollisionCollect(geoset, &point, probe[3], &collected, &checksum);
    Check(!collected == !checksum || checksum != 0);
    if (collected)
        HandleClose(collected);
    HandleClose(geoset);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    const uint32_t bytes = uint32_t(size);
    uint32_t skel = 0xDEAD, geom = 0xBEEF;
    TArray<MdlCollisionRecord> shapes, cylinders;
    ModelReadCollisionImage(data, bytes, &skel, &geom, &shapes, &cylinders);
    Check(shapes.Count() * 16ull <= size && cylinders.Count() * 16ull <= size);
    // Asking for one output at a time reads the same.
    uint32_t skelOnly = 1;
    TArray<MdlCollisionRecord> shapesOnly;
    ModelReadCollisionImage(data, bytes, &skelOnly, nullptr, &shapesOnly, nullptr);
    Check(skelOnly == skel && shapesOnly.Count() == shapes.Count());

    TArray<uint32_t> kinds, counts;
    TArray<CPlane> planes;
    ModelReadPlanesImage(data, bytes, &kinds, &counts, &planes);
    Check(kinds.Count() == counts.Count());
    uint64_t total = 0;
    for (uint32_t i = 0; i < kinds.Count(); ++i) {
        const uint32_t k = kinds[i];
        Check(k == 12 || k == 13 || k == 14 || k == 4 || k == 8);
        total += counts[i];
    }
    Check(total == planes.Count());

    IGrTransformResetAll();
    MdlDebugMesh hulls;
    uint32_t first = 0;
    for (uint32_t i = 0; i < kinds.Count(); ++i) {
        MdlDebugShapeColor(kinds[i]);
        if (counts[i] <= MAX_FUZZ_PLANES)
            MdlDebugBuildHull(counts[i], planes.Ptr() + first, &hulls);
        first += counts[i];
    }
    CheckMesh(hulls);
    Query(hulls, cylinders);

    MdlDebugMesh wide, narrow, points;
    MdlDebugBuildPathWalls(shapes.Count(), shapes.Ptr(), &wide, &narrow);
    CheckMesh(wide);
    CheckMesh(narrow);
    MdlDebugBuildPathFloors(shapes.Count(), shapes.Ptr(), &wide, &narrow, &points);
    CheckMesh(points);
    return 0;
}
