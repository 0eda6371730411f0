// Submodel colours and animated material constants: tracks of the skeleton
// evaluated each update and handed to the graphics model per submodel.
#include "engine/model/fx/mdlfx.h"

#include "engine/model/fx/mdlfx_internal.h"
#include "engine/model/inst/mdlinst.h"
#include "engine/model/materials/mdlmtlset.h"
#include "engine/model/anim/mdlseq.h"

#include <bit>
#include <cstring>

namespace {

// Second flag word of a material: the colour track follows the sequence
// (else it loops on the model clock); for clouds and lightnings, bit 0 says
// the front end colours the particles from the track itself.
constexpr uint32_t MDL_MTL_FLAGS2_OWN_RAMP = 0x1;
// Read only for submodels that have a usable track. Without it the time comes from looping that
// track on its own.
constexpr uint32_t MDL_MTL_FLAGS2_FOLLOW_SEQ = 0x4;

// Material constant flags (the constant's first word).
constexpr uint32_t MDL_CONST_FOLLOW_SEQ = 0x1;
// This bit and the next are read as a pair: scalar alone means one float, colour alone a packed
// colour, both together a single byte, and neither a four-float vector.
constexpr uint32_t MDL_CONST_SCALAR = 0x2;
constexpr uint32_t MDL_CONST_COLOR = 0x4;

struct MtlTrack {
    uint32_t number;    // 1-based colour track, 0 none
    uint32_t flags2;
    // When false, the submodel takes the model's base colour even if number is set.
    bool counts;        // whether the number may be used for this submodel
};

// Material indices run through the layered materials first and then the binary ones: with 3
// layered materials, mtl 4 is binary entry 1. A key list table shorter than its material table
// yields number 0, the same as having no track.
MtlTrack ColorTrackOf(const CModel* model, uint32_t kind, uint32_t mtl) {
    const CMdlGeometryRecord* record = model->m_geom;
    const CModelGeometry& geom = record->m_geom;
    const uint32_t layered = uint32_t(geom.m_layeredMtls.size());
    MtlTrack t{0, 0, false};
    bool layeredMtl = mtl < layered;
    if (layeredMtl) {
        t.flags2 = geom.m_layeredMtls[mtl].flags2;
        t.number = mtl < record->m_layeredKeyLists.size() ? record->m_layeredKeyLists[mtl] : 0;
    } else if (mtl - layered < geom.m_binaryMtls.size()) {
        // The subtraction cannot wrap, because this branch is reached only with mtl >= layered.
        t.flags2 = geom.m_binaryMtls[mtl - layered].flags2;
        t.number = mtl - layered < record->m_binaryKeyLists.size() ? record->m_binaryKeyLists[mtl - layered] : 0;
    } else {
        return t;   // checked before the build
    }
    // On geosets and cloths a binary material's track counts unconditionally, a layered one's only
    // when its pixel shader id is 0. The other kinds go by the flag instead. The test is for
    // equality, so kind must be a single kind and not a mask.
    if (kind == MDL_FX_GEOSET || kind == MDL_FX_CLOTH)
        t.counts = !layeredMtl || geom.m_layeredMtls[mtl].pixelShaderId == 0;
    else
        t.counts = !(t.flags2 & MDL_MTL_FLAGS2_OWN_RAMP);
    return t;
}

// A material constant's value: four floats from its track, zero without one.
void ConstValue(const CModel* model, uint32_t c, float v[4]) {
    // Filled first because the caller uploads v even when one of the returns below is taken.
    v[0] = v[1] = v[2] = v[3] = 0;
    const CModelGeometry& geom = model->m_geom->m_geom;
    const std::vector<uint32_t>& numbers = model->m_geom->m_constKeyLists;
    if (c >= geom.m_mtlConsts.size() || c >= numbers.size() || !numbers[c])
        return;
    const uint32_t flags = geom.m_mtlConsts[c].first;
    const CModelSkeleton& skel = model->m_skel->m_skel;
    const bool scalar = flags & MDL_CONST_SCALAR, color = flags & MDL_CONST_COLOR;
    // The number indexes whichever list the type bits select, so this choice, the key size below
    // and the reader used further down must stay in step.
    const CMdlRecordList& lists = scalar && color ? skel.byteKeyLists
                                  : scalar        ? skel.keyLists85
                                  : color         ? skel.keyLists80
                                                  : skel.wideKeyLists;
    const uint32_t valueBytes = scalar && color ? 1 : scalar || color ? 4 : 16;
    MdlTrack track;
    if (!MdlFxKeyListTrack(model, lists, numbers[c], valueBytes, &track))
        return;
    // The looped time depends on the track itself, so the track has to be found first.
    const int32_t t = (flags & MDL_CONST_FOLLOW_SEQ) ? MdlFxSeqTime(model) : MdlFxLoopTime(track, ModelTimeNow());
    if (scalar && color) {
        // Maps 0..255 to 0..1 and repeats it in all four components; a byte of 51 gives 0.2.
        const float b = float(TrackByte(track, t)) / 255.0f;
        v[0] = v[1] = v[2] = v[3] = b;
    } else if (scalar) {
        const float s = TrackScalar(track, t);
        v[0] = v[1] = v[2] = v[3] = s;
    } else if (color) {
        // An alpha scale of 1 keeps the model's own alpha out of the constant. The packed ARGB is
        // unpacked to RGBA order: 0x80FF0000 becomes 1, 0, 0 and about 0.5.
        const uint32_t argb = TrackColor(track, t, 1.0f);
        v[0] = float((argb >> 16) & 0xFF) / 255.0f;
        v[1] = float((argb >> 8) & 0xFF) / 255.0f;
        v[2] = float(argb & 0xFF) / 255.0f;
        v[3] = float(argb >> 24) / 255.0f;
    } else {
        TrackVector4(track, t, v);
    }
}

}  // namespace

void ColorsUpdate(CModel* model) {
    if (!MdlFxBuilt(model) || !(model->m_flags & (MODEL_FLAG_COLORS_CHANGED | MODEL_FLAG_COLOR_TRACKS)))
        return;
    // Latched before the flag is cleared, since the callback below still needs it.
    const bool changed = model->m_flags & MODEL_FLAG_COLORS_CHANGED;
    // Cleared ahead of the opaque-material return, so a change is used up even when no colour is
    // sent.
    model->m_flags &= ~MODEL_FLAG_COLORS_CHANGED;
    const uint32_t base = ModelSubmodelColor(model);
    const float alphaScale = float(model->m_alpha) / 255.0f;
    if (model->m_flags & MODEL_FLAG_KEEP_OPAQUE_MTLS)
        return;
    const CModelSkeleton& skel = MdlSeqSkeleton(model, model->m_seq.seq);
    // Both clocks are read once, so every submodel in this pass is evaluated at the same moment.
    const int32_t seqTime = MdlFxSeqTime(model);
    const int32_t now = ModelTimeNow();
    MdlFxForEachMaterial(model, MDL_FX_GEOSET | MDL_FX_CLOUD | MDL_FX_CLOTH | MDL_FX_LIGHTNING,
                         [&](uint32_t submodel, uint32_t kind, uint32_t mtl) {
                             const MtlTrack t = ColorTrackOf(model, kind, mtl);
                             uint32_t color;
                             // Without a usable track the colour moves only when the model's does,
                             // so nothing is sent on other updates.
                             if (!t.counts || !t.number) {
                                 if (!changed)
                                     return;
                                 color = base;
                             } else if (!skel.keyLists80.Count()) {
                                 // The material names a track but the skeleton has no colour
                                 // tracks: white, with the model's alpha in the top byte. Alpha
                                 // 255 gives 0xFFFFFFFF, alpha 0 gives 0x00FFFFFF.
                                 color = 0x00FFFFFFu | uint32_t(alphaScale * 255.0f) << 24;
                             } else {
                                 MdlTrack track;
                                 if (MdlFxKeyListTrack(model, skel.keyLists80, t.number, 4, &track)) {
                                     const int32_t time = (t.flags2 & MDL_MTL_FLAGS2_FOLLOW_SEQ)
                                                              ? seqTime
                                                              : MdlFxLoopTime(track, now);
                                     color = TrackColor(track, time, alphaScale);
                                 } else if (changed) {
                                     color = base;   // a track this skeleton lacks
                                 } else {
                                     return;
                                 }
                             }
                             GrModelSetSubmodelColor(model->m_grModel, submodel, &color);
                         });
}

void MtlConstsUpdate(CModel* model) {
    if (!MdlFxBuilt(model) || !(model->m_flags & MODEL_FLAG_BINARY_MTLS))
        return;
    const bool faded = !(model->m_flags & MODEL_FLAG_KEEP_OPAQUE_MTLS) && model->m_alpha < 255;
    // A faded model without a fade set falls back to the opaque one.
    const ModelMtlSet* set = faded && model->m_iFadeMtls ? model->m_iFadeMtls : model->m_iOpaqueMtls;
    if (!set)
        return;
    const CModelGeometry& geom = model->m_geom->m_geom;
    MdlFxForEachMaterial(
        model, MDL_FX_GEOSET | MDL_FX_CLOUD | MDL_FX_CLOTH | MDL_FX_LIGHTNING | MDL_FX_STREAK,
        [&](uint32_t submodel, uint32_t, uint32_t mtl) {
            if (mtl >= set->animRange.size())
                return;
            // The pair is a half-open range into animConsts: {2, 5} visits entries 2, 3 and 4, and
            // equal bounds visit none.
            for (uint32_t i = set->animRange[mtl][0]; i < set->animRange[mtl][1] && i < set->animConsts.size(); ++i) {
                const uint32_t c = set->animConsts[i];
                if (c >= geom.m_mtlConsts.size())
                    continue;
                float v[4];
                ConstValue(model, c, v);
                uint32_t words[4];
                // Copies the float bits unconverted, so 1.0f is passed on as 0x3F800000.
                std::memcpy(words, v, sizeof words);
                GrModelSetSubmodelValue(model->m_grModel, submodel, geom.m_mtlConsts[c].grConstId, words);
            }
        });
}
