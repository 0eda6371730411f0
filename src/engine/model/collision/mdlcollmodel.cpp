// The collision queries on a placed model: its collision meshes, kept as
// geosets with its geometry record, tested in world space through the
// model's placement.
#include "base/rtl/shared/handle.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/model/load/mdlapi.h"
#include "engine/model/collision/mdlcoll.h"
#include "engine/model/inst/mdlmodel.h"
#include "engine/model/inst/mdlplace.h"

namespace {

const std::vector<HGrGeoset> s_none;

const std::vector<HGrGeoset>& Meshes(CModel* model) {
    return model->m_geom ? MdlCollisionGeosets(model->m_geom) : s_none;
}

// The model's placement is the world matrix while a query runs; the
// caller's comes back after it.
class CPlacedQuery {
public:
    explicit CPlacedQuery(const CModel* model) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        ModelApplyPlacement(model, 0);
    }
    ~CPlacedQuery() { GrTransformPop(GR_TRANSFORM_WORLD, 1); }
    CPlacedQuery(const CPlacedQuery&) = delete;
    CPlacedQuery& operator=(const CPlacedQuery&) = delete;
};

}  // namespace

const std::vector<HGrGeoset>& MdlCollisionGeosets(CMdlGeometryRecord* record) {
    if (!record->m_collisionMade) {
        record->m_collisionMade = true;
        for (const CModelCollisionMesh& mesh : record->m_geom.collisionMeshes)
            record->m_collisionGeosets.push_back(MdlCollisionMeshCreate(mesh));
    }
    return record->m_collisionGeosets;
}

uint32_t ModelCollectCollision(HModel handle, const GrVector3* point, uint32_t layer, float radius,
                               HGrGeoset* geoset, uint32_t* checksum, uint32_t* geosetChanged) {
    CModel* model = ModelObject(handle);
    ASSERT_MSG(layer, "layer");
    ASSERT_MSG(geoset, "geoset");
    ASSERT_MSG(checksum, "checksum");
    ASSERT_MSG(geosetChanged, "geosetChanged");
    ASSERT_MSG(point, "point");
    const std::vector<HGrGeoset>& meshes = Meshes(model);
    // The layer comes from map data, the meshes from the model file: a
    // layer the model lacks changes nothing rather than ending the program.
    if (layer - 1 >= meshes.size()) {
        LogMsgLimited(LOG_SEVERITY_ERROR, __FILE__, __LINE__, u"Model: '%s' has no collision layer %u",
                      model->m_skel ? model->m_skel->Name() : u"", layer);
        *geosetChanged = 0;
        return 0;
    }
    const CPlacedQuery placed(model);
    *geosetChanged = MdlCollisionCollect(meshes[layer - 1], point, radius, geoset, checksum);
    return *geosetChanged;
}

uint32_t ModelIntersectCollision(HModel handle, const GrVector3* origin, const GrVector3* direction, float radius,
                                 float* dist, uint32_t* layer) {
    CModel* model = ModelObject(handle);
    ASSERT_MSG(dist, "dist");
    ASSERT_MSG(layer, "layer");
    const std::vector<HGrGeoset>& meshes = Meshes(model);
    const CPlacedQuery placed(model);
    return MdlCollisionIntersect(uint32_t(meshes.size()), meshes.data(), origin, direction, radius, dist, layer);
}

uint32_t ModelGetCollisionHeight(HModel handle, const GrVector3* point, uint32_t layer, float radius, float* height) {
    CModel* model = ModelObject(handle);
    ASSERT_MSG(height, "height");
    ASSERT_MSG(layer, "layer");
    const std::vector<HGrGeoset>& meshes = Meshes(model);
    if (layer - 1 >= meshes.size())
        return 0;
    const CPlacedQuery placed(model);
    return MdlCollisionHeight(meshes[layer - 1], point, radius, height);
}
