// Opening a model's collision file, and the queries that lay things on a
// placed model and aim at it: its collision meshes under a point, along a
// ray, and the height under a point.
#include "engine/model/collision/mdlcoll.h"

#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/gr/models/grgeoset.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/model/compact/mdldecomp.h"
#include "engine/model/file/mdlfile.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <vector>

namespace {

constexpr uint32_t MDL_STREAM_COLLISION_FILE = 11;
constexpr uint32_t MDL_STREAM_COMPACT_FILE = 0;
const GrVector3 PROBE_DOWN = {0, 0, 1};

// The probe's corners and their indices, reused by every call: the queries
// run on the thread that owns the models.
struct CMdlProbeState {
    std::vector<GrVector3> hits;
    std::vector<uint16_t> hitIndices;
};

CMdlProbeState s_probe;

HFile OpenExpanded(uint32_t fileId, uint32_t* error) {
    HFile file = ArchiveFileOpen(nullptr, fileId, MDL_STREAM_COLLISION_FILE, FILE_OPEN_READ, error);
    if (file)
        return file;
    HFile compact = ArchiveFileOpen(nullptr, fileId, MDL_STREAM_COMPACT_FILE, FILE_OPEN_READ, nullptr);
    if (!compact)
        return nullptr;
    uint32_t bytes = 0;
    if (const void* data = FileLock(compact, &bytes)) {
        MdlBloat(fileId, bytes, static_cast<const uint8_t*>(data), nullptr);
        FileUnlock(compact, data);
    }
    HandleClose(compact);
    return ArchiveFileOpen(nullptr, fileId, MDL_STREAM_COLLISION_FILE, FILE_OPEN_READ, error);
}

uint32_t Checksum(const std::vector<GrVector3>& corners) {
    uint32_t h = uint32_t(corners.size());
    for (const GrVector3& p : corners)
        h = (h << 4) ^ std::bit_cast<uint32_t>(p.x) ^ std::bit_cast<uint32_t>(p.y) ^ std::bit_cast<uint32_t>(p.z);
    return h;
}

// GrGeosetCreate's geoset of one group, made through the geoset module
// itself (what GrGeosetCreate does) so that tests on the recording fake of
// the front end query real geometry.
HGrGeoset PositionGeoset(uint32_t vertexCount, const float* positions, uint32_t indexCount, const uint16_t* indices) {
    return GrGeosetCreateEx(vertexCount, GR_FVF_POSITION, positions, indexCount, indices, 1, nullptr, 0, nullptr, 0);
}

void CloseGeoset(HGrGeoset* geoset) {
    if (*geoset)
        HandleClose(*geoset);
    *geoset = nullptr;
}

}  // namespace

HFile ModelOpenCollisionFile(const char16_t* fileName, uint32_t* error) {
    ASSERT(fileName);
    const uint32_t fileId = ExtractArchiveFileId(fileName);
    HFile file = fileId ? OpenExpanded(fileId, error) : FileOpen(fileName, FILE_OPEN_READ, error);
    if (!file) {
        const uint32_t code = error ? *error : 0;
        if (fileId)
            LogMsg(LOG_SEVERITY_ERROR, "Model: collision data for model file '%#08x' could not be opened (%u)", fileId,
                   code);
        else
            LogMsg(LOG_SEVERITY_ERROR, u"Model: collision data for model file '%s' could not be opened (%u)", fileName,
                   code);
    }
    return file;
}

HGrGeoset MdlCollisionMeshCreate(const CModelCollisionMesh& mesh) {
    const uint32_t vertices = uint32_t(mesh.positions.size() / 3);
    if (mesh.indices.size() < 3 || !vertices)
        return nullptr;
    return PositionGeoset(vertices, mesh.positions.data(), uint32_t(mesh.indices.size() / 3 * 3), mesh.indices.data());
}

uint32_t MdlCollisionCollect(HGrGeoset mesh, const GrVector3* point, float radius, HGrGeoset* geoset,
                             uint32_t* checksum) {
    ASSERT(point && geoset && checksum);
    s_probe.hits.clear();
    const GrVector3 start = {point->x, point->y, point->z - MDL_COLLISION_PROBE_HEIGHT};
    if (mesh)
        GrGeosetCollectTriangles(mesh, &start, &PROBE_DOWN, radius, &s_probe.hits);
    if (s_probe.hits.empty()) {
        *checksum = 0;
        CloseGeoset(geoset);
        return 1;
    }
    GrTransformPoints(GR_TRANSFORM_WORLD, 0, uint32_t(s_probe.hits.size()), s_probe.hits.data());
    const uint32_t h = Checksum(s_probe.hits);
    if (h == *checksum)
        return 0;
    CloseGeoset(geoset);
    // A probe through a dense mesh could touch more corners than 16-bit
    // indices reach; the nearest ones are what matters, and the list keeps
    // whole triangles.
    const uint32_t corners = std::min<uint32_t>(uint32_t(s_probe.hits.size()), 0xFFFF / 3 * 3);
    s_probe.hitIndices.resize(corners);
    for (uint32_t i = 0; i < corners; ++i)
        s_probe.hitIndices[i] = uint16_t(i);
    *geoset = PositionGeoset(corners, &s_probe.hits[0].x, corners, s_probe.hitIndices.data());
    *checksum = h;
    return 1;
}

uint32_t MdlCollisionIntersect(uint32_t meshCount, const HGrGeoset* meshes, const GrVector3* origin,
                               const GrVector3* direction, float radius, float* distance, uint32_t* layer) {
    ASSERT(distance && layer && origin && direction);
    const float limit = *distance;
    for (uint32_t i = 0; i < meshCount; ++i) {
        if (!meshes[i])
            continue;
        float d = limit;
        if (GrGeosetIntersectCylinder(meshes[i], origin, direction, radius, &d)) {
            *distance = d;
            *layer = i + 1;
            return 1;
        }
    }
    *layer = 0;
    return 0;
}

uint32_t MdlCollisionHeight(HGrGeoset mesh, const GrVector3* point, float radius, float* height) {
    ASSERT(point && height);
    if (!mesh)
        return 0;
    const GrVector3 start = {point->x, point->y, point->z - MDL_COLLISION_PROBE_HEIGHT};
    float d = std::numeric_limits<float>::infinity();
    if (!GrGeosetIntersectCylinder(mesh, &start, &PROBE_DOWN, radius, &d))
        return 0;
    *height = start.z + d;
    return 1;
}
