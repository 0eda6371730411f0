// What a rebuild gives back to an instance that already had a graphics
// model: its debug display model, and the surface emitters of the models
// linked below it, which drew from the graphics model that went.
#include "engine/model/inst/mdlinst.h"

#include "core/endian/endian.h"
#include "engine/model/debug/mdldebug.h"
#include "engine/model/file/mdlfile.h"

namespace {

// Cloud emitters of this kind emit from the surface of the model they ride.
constexpr uint32_t EMITTER_KIND_SURFACE = 2;
constexpr uint32_t EMITTER_KIND_OFFSET = 20;

}  // namespace

void MdlBindSurfaceEmitters(CModel* child, const CModel* parent, const CModel* geosetsOf) {
    // The submodel list below is the emitter's whole view of the geosets,
    // so it never names more than it holds.
    uint32_t geosets = uint32_t(geosetsOf->m_geom->m_geom.geosets.size());
    if (geosets > MDL_MAX_GEOSETS)
        geosets = MDL_MAX_GEOSETS;
    if (!geosets)
        return;
    const CModelGeometry& geom = child->m_geom->m_geom;
    uint32_t submodels[MDL_MAX_GEOSETS];
    for (uint32_t i = 0; i < geosets; ++i)
        submodels[i] = i;
    for (uint32_t e = 0; e < geom.m_emitterCount && e < geom.emitterCloud.size(); ++e) {
        const uint8_t* emitter = geom.cloudEmitters.data() + MDL_CLOUD_EMITTER_BYTES * e;
        if (EndianLoad32(emitter + EMITTER_KIND_OFFSET) != EMITTER_KIND_SURFACE)
            continue;
        const uint32_t cloud = geom.emitterCloud[e];
        if (cloud >= child->m_iClouds.Count() || !child->m_iClouds[cloud].cloud)
            continue;
        GrCloudSetEmitterModel(child->m_iClouds[cloud].cloud, geom.emitterOrdinal[e],
                               parent ? parent->m_grModel : nullptr, geosets, submodels);
    }
}

void MdlInstRestoreAfterRebuild(CModel* model) {
    // The kind stays through the rebuild; its display model is made anew
    // on the new geometry.
    ModelRebuildDebugModel(model);
    for (const CModelActionPoint& point : model->m_actionPoints) {
        if (!point.children)
            continue;
        for (CModel* child : *point.children)
            if (child->m_geom)
                MdlBindSurfaceEmitters(child, model, model);
    }
}
