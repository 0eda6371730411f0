// What the effect steps share: where each kind of part sits among the
// submodels, the material each submodel draws with, the tracks read out of
// the skeleton's key lists, and the refusal of content that names what is
// not there.
#pragma once

#include "engine/model/anim/mdlanim.h"
#include "engine/model/inst/mdlinst_internal.h"
#include "engine/model/inst/mdlmodel.h"

#include <cstdint>

// The submodels of a built model: the geosets, then one per cloud, cloth,
// lightning and streak system (the build's order).
struct MdlFxLayout {
    uint32_t geosets, clouds, cloths, lightnings, streaks;

    uint32_t CloudBase() const { return geosets; }
    uint32_t ClothBase() const { return geosets + clouds; }
    uint32_t LightningBase() const { return ClothBase() + cloths; }
    uint32_t StreakBase() const { return LightningBase() + lightnings; }
    uint32_t Count() const { return StreakBase() + streaks; }
};
MdlFxLayout MdlFxLayoutOf(const CModel* model);

// True for a model built from content: the placeholder has none of the
// parts the steps drive.
inline bool MdlFxBuilt(const CModel* model) {
    return (model->m_flags & MODEL_FLAG_VALID) && model->m_grModel && model->m_geom && model->m_skel;
}

// Submodel kinds, for the walks over the submodels that have a material.
constexpr uint32_t MDL_FX_GEOSET = 0x1;
constexpr uint32_t MDL_FX_CLOUD = 0x2;
constexpr uint32_t MDL_FX_CLOTH = 0x4;
constexpr uint32_t MDL_FX_LIGHTNING = 0x8;
constexpr uint32_t MDL_FX_STREAK = 0x10;

// Calls f(submodel, kind, material index) for every submodel of the kinds,
// in submodel order.
template <class F>
void MdlFxForEachMaterial(const CModel* model, uint32_t kinds, F f) {
    const CModelGeometry& geom = model->m_geom->m_geom;
    const MdlFxLayout layout = MdlFxLayoutOf(model);
    if (kinds & MDL_FX_GEOSET)
        for (uint32_t g = 0; g < layout.geosets; ++g)
            f(g, MDL_FX_GEOSET, uint32_t(geom.geosets[g].mtlIndex));
    if (kinds & MDL_FX_CLOUD)
        for (uint32_t c = 0; c < layout.clouds; ++c)
            f(layout.CloudBase() + c, MDL_FX_CLOUD, MdlCloudMtlIndex(geom, c));
    if (kinds & MDL_FX_CLOTH) {
        uint64_t at = 0;
        for (uint32_t c = 0; c < layout.cloths; ++c) {
            CMdlClothRecord cloth;
            if (at > geom.cloths.size() || !MdlClothRecordRead(geom.cloths.data() + at, geom.cloths.size() - at, &cloth))
                break;   // checked before the build
            at += cloth.bytes;
            f(layout.ClothBase() + c, MDL_FX_CLOTH, cloth.mtlIndex);
        }
    }
    if (kinds & MDL_FX_LIGHTNING)
        for (uint32_t l = 0; l < layout.lightnings; ++l)
            f(layout.LightningBase() + l, MDL_FX_LIGHTNING, MdlLightningMtlIndex(geom, l));
    if (kinds & MDL_FX_STREAK)
        for (uint32_t s = 0; s < layout.streaks; ++s)
            f(layout.StreakBase() + s, MDL_FX_STREAK, MdlStreakMtlIndex(geom, s));
}

// A key track of the skeleton's key lists: list index1 (1-based; 0 none)
// of 8-byte head {key, n}, then n times and n values of valueBytes each.
// False when there is none, or when it is not a track the key lookup may
// read (fewer than two keys, times out of order, past its record).
bool MdlFxKeyListTrack(const CModel* model, const CMdlRecordList& lists, uint32_t index1, uint32_t valueBytes,
                       MdlTrack* track);
// The time of a track that loops on the model clock: the clock modulo the
// track's span (last key time - first), 0 when the span is 0.
int32_t MdlFxLoopTime(const MdlTrack& track, int32_t now);
// The primary sequence's time, 0 when nothing plays.
inline int32_t MdlFxSeqTime(const CModel* model) { return model->m_seq.seq ? model->m_seq.time : 0; }

// Content of the model that names what is not there: logged under the
// model's name, at most once per ten seconds for the same fault.
void MdlFxRefuse(const CModel* model, const char* what, uint32_t index);

// The wind of ModelSetWind.
extern GrVector3 g_modelWind;
