// Choosing the level of detail of model instances.
#include "engine/model/inst/mdldetail.h"

#include "engine/model/inst/mdlmodel.h"
#include "engine/model/inst/mdlview.h"

namespace {

// Nesting counts of the callers that force full detail and that suppress
// impostors.
struct CModelDetailState {
    int32_t forceFullDetail = 0;
    int32_t suppressImpostors = 0;
    int32_t alwaysAnimate = 0;
};

CModelDetailState s_detail;

uint32_t GeosetCount(const CModel* model) { return uint32_t(model->m_geom->m_geom.geosets.size()); }

// A geoset with this flag bit drops out at the lowest detail level.
constexpr uint16_t GEOSET_FLAG_DETAIL_HIDDEN = 0x1;

bool GeosetShownAtLevel(const CModel* model, uint32_t geoset, uint32_t level) {
    return level != 4 || !(model->m_geom->m_geom.geosets[geoset].flags & GEOSET_FLAG_DETAIL_HIDDEN);
}

uint32_t LevelFor(const CModel* model) {
    if (s_detail.forceFullDetail > 0 || (model->m_flags & MODEL_CREATE_FULL_DETAIL))
        return 1;
    const GrVector3& eye = ModelViewTop().eye;
    const GrVector3 d = {model->m_position.x - eye.x, model->m_position.y - eye.y, model->m_position.z - eye.z};
    const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
    const float* cylinder = model->m_skel->m_skel.boundingCylinders[0];
    const float height = cylinder[1] - cylinder[2], width = 2 * cylinder[0];
    const float size = height > width ? height : width;
    // A skeleton of no size (or a nonsensical one) is as small as a model
    // gets: it keeps the lowest detail, except at the eye itself.
    const float q = size > 0 ? d2 * (MODEL_DETAIL_SIZE / size) : (d2 > 0 ? MODEL_DETAIL_LOW_DIST2 : 0);
    if (q < MODEL_DETAIL_MEDIUM_DIST2)
        return 1;
    return q < MODEL_DETAIL_LOW_DIST2 ? 2 : 4;
}

void SetLevel(CModel* model, uint32_t level) {
    const uint32_t geosets = GeosetCount(model);
    for (uint32_t i = 0; i < geosets; ++i)
        if (model->m_geom->m_geom.geosets[i].flags & GEOSET_FLAG_DETAIL_HIDDEN)
            GrModelSetSubmodelVisible(model->m_grModel, i, level != 4);
    // The record holds every geoset of level 1, then of level 2, then of
    // level 4.
    const uint32_t index = level == 1 ? 0 : level == 2 ? 1 : 2;
    if (geosets)
        GrModelSetGeosets(model->m_grModel, geosets, &model->m_geom->m_grGeosets[index * geosets]);
    model->m_flags |= MODEL_FLAG_DIRTY;
    model->m_lodFlags = (model->m_lodFlags & ~MODEL_LOD_LEVEL_MASK) | level;
}

}  // namespace

void ModelDetailUpdate(CModel* model, uint32_t flags) {
    if (!(model->m_flags & MODEL_FLAG_VALID))
        return;
    if (!(flags & MODEL_ANIMATE_KEEP_DETAIL)) {
        const uint32_t level = LevelFor(model);
        if (level != (model->m_lodFlags & MODEL_LOD_LEVEL_MASK))
            SetLevel(model, level);
    }
    if (model->m_flags & MODEL_FLAG_EMITTERS_STOPPING)
        flags |= MODEL_ANIMATE_HIDE_GEOSETS;

    // The particle systems' submodels follow the geosets'.
    const uint32_t geosets = GeosetCount(model);
    if (flags & MODEL_ANIMATE_HIDE_PARTICLES) {
        for (uint32_t i = 0; i < model->m_iClouds.Count(); ++i)
            GrModelSetSubmodelVisible(model->m_grModel, geosets + i, 0);
        model->m_lodFlags |= MODEL_LOD_HIDE_PARTICLES;
    } else if (model->m_lodFlags & MODEL_LOD_HIDE_PARTICLES) {
        for (uint32_t i = 0; i < model->m_iClouds.Count(); ++i)
            GrModelSetSubmodelVisible(model->m_grModel, geosets + i, 1);
        model->m_lodFlags &= ~MODEL_LOD_HIDE_PARTICLES;
    }

    if (flags & MODEL_ANIMATE_HIDE_GEOSETS) {
        for (uint32_t i = 0; i < geosets; ++i)
            GrModelSetSubmodelVisible(model->m_grModel, i, 0);
        model->m_lodFlags |= MODEL_LOD_HIDE_GEOSETS;
    } else if (model->m_lodFlags & MODEL_LOD_HIDE_GEOSETS) {
        // Shown again as the detail level has them: the geosets that the
        // lowest level drops stay hidden there.
        const uint32_t level = model->m_lodFlags & MODEL_LOD_LEVEL_MASK;
        for (uint32_t i = 0; i < geosets; ++i)
            GrModelSetSubmodelVisible(model->m_grModel, i, GeosetShownAtLevel(model, i, level));
        model->m_lodFlags &= ~MODEL_LOD_HIDE_GEOSETS;
    }
}

void ModelForceFullDetail(uint32_t on) { s_detail.forceFullDetail += on ? 1 : -1; }

int32_t ModelSuppressImpostors(uint32_t on) {
    const int32_t change = on ? 1 : -1;
    s_detail.suppressImpostors += change;
    return change;
}

bool ModelImpostorsSuppressed() { return s_detail.suppressImpostors > 0; }

void ModelSetAlwaysAnimate(uint32_t on) { s_detail.alwaysAnimate += on ? 1 : -1; }

bool ModelAlwaysAnimates() { return s_detail.alwaysAnimate > 0; }

void IModelDetailReset() { s_detail = {}; }
