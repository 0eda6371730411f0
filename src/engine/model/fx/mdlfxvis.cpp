// Visibility tracks: keyed switches of the playing sequence's skeleton that
// show and hide submodels and turn lights, particle systems and action
// points on and off.
#include "engine/model/fx/mdlfx.h"

#include "core/endian/endian.h"
#include "engine/model/fx/mdlfx_internal.h"
#include "engine/model/anim/mdlseq.h"

namespace {

// Object kinds a track switches.
constexpr uint32_t VIS_SUBMODEL = 0;
constexpr uint32_t VIS_LIGHT = 1;
constexpr uint32_t VIS_CLOUD = 2;
constexpr uint32_t VIS_ACTION_POINT = 3;
constexpr uint32_t VIS_EFFECT_SUBMODEL = 4;   // counted after the geosets and clouds
constexpr uint32_t VIS_SUBMODEL_TOO = 5;

// A skeleton vis track: {id, key count, phase}, then the key times.
constexpr uint32_t VIS_TRACK_HEAD_BYTES = 12;
// m_visOn holds one bit per track.
constexpr uint32_t VIS_MAX_TRACKS = 32;

uint32_t SubmodelCount(HGrModel model) { return model ? GrModelGetSubmodelCount(model) : 0; }

void ShowSubmodel(CModel* model, uint32_t submodel, uint32_t shown) {
    if (submodel >= MdlFxLayoutOf(model).Count()) {
        MdlFxRefuse(model, "vis track submodel", submodel);
        return;
    }
    GrModelSetSubmodelVisible(model->m_grModel, submodel, shown);
    if ((model->m_flags & MODEL_FLAG_EFFECT_POSE) && submodel < SubmodelCount(model->m_grEffectModel))
        GrModelSetSubmodelVisible(model->m_grEffectModel, submodel, shown);
}

// value 1 switches the object on (visible, lit, emitting), 0 off.
void Apply(CModel* model, uint32_t type, uint32_t index, uint32_t value) {
    const MdlFxLayout layout = MdlFxLayoutOf(model);
    switch (type) {
    case VIS_SUBMODEL:
    case VIS_SUBMODEL_TOO:
        ShowSubmodel(model, index, value);
        return;
    case VIS_LIGHT:
        if (index >= model->m_iLights.Count() || !model->m_iLights[index])
            break;
        if (value)
            GrLightEnable(model->m_iLights[index]);
        else
            GrLightDisable(model->m_iLights[index]);
        return;
    case VIS_CLOUD:
        if (index >= model->m_iClouds.Count())
            break;
        model->m_iClouds[index].on = int32_t(value);
        return;
    case VIS_ACTION_POINT:
        if (index >= model->m_actionPoints.Count())
            break;
        model->m_actionPoints[index].on = int32_t(value);
        return;
    case VIS_EFFECT_SUBMODEL:
        if (index >= layout.cloths + layout.lightnings + layout.streaks)
            break;
        ShowSubmodel(model, layout.ClothBase() + index, value);
        return;
    default:
        MdlFxRefuse(model, "vis track object type", type);
        return;
    }
    MdlFxRefuse(model, "vis track object", index);
}

void ApplyAll(CModel* model, uint32_t track, uint32_t value) {
    const CMdlRecordList& tracks = model->m_geom->m_geom.visTracks;
    if (track >= tracks.Count())
        return;   // a skeleton of more tracks than the geometry lists switches nothing with the rest
    const uint8_t* objects = tracks.Record(track);
    const uint64_t bytes = tracks.RecordBytes(track);
    const uint32_t n = bytes >= 4 ? EndianLoad32(objects) : 0;
    if (bytes < 4 || uint64_t(n) * 8 > bytes - 4)
        return;   // checked by the reader
    for (uint32_t k = 0; k < n; ++k)
        Apply(model, EndianLoad32(objects + 4 + 8 * uint64_t(k)), EndianLoad32(objects + 8 + 8 * uint64_t(k)), value);
}

}  // namespace

void VisTracksUpdate(CModel* model) {
    if (!MdlFxBuilt(model) || !model->m_seq.seq)
        return;
    const CModelSkeleton& skel = MdlSeqSkeleton(model, model->m_seq.seq);
    const int32_t t = model->m_seq.time;
    const uint32_t count = skel.visTracks.Count() < VIS_MAX_TRACKS ? skel.visTracks.Count() : VIS_MAX_TRACKS;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* track = skel.visTracks.Record(i);
        const uint64_t bytes = skel.visTracks.RecordBytes(i);
        const uint32_t keys = bytes >= VIS_TRACK_HEAD_BYTES ? EndianLoad32(track + 4) : 0;
        if (bytes < VIS_TRACK_HEAD_BYTES || uint64_t(keys) * 4 > bytes - VIS_TRACK_HEAD_BYTES) {
            MdlFxRefuse(model, "vis track", i);
            continue;
        }
        const uint32_t id = EndianLoad32(track), phase = EndianLoad32(track + 8);
        const uint32_t e = 1u << i;
        bool on = false;
        if (model->m_visMask & (1u << (id & 31))) {
            // One key is a switch that never flips; the search needs two.
            const uint32_t v = keys >= 2 ? KeyIndex(track + VIS_TRACK_HEAD_BYTES, keys, t) & 1 : keys ? 0 : phase;
            on = v != phase;
        }
        if (on) {
            if (model->m_visOn & e)
                continue;
            model->m_visOn |= e;
            ApplyAll(model, i, 1);
        } else if (model->m_visOn & e) {
            model->m_visOn &= ~e;
            ApplyAll(model, i, 0);
        }
    }
}
