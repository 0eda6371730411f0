// Posing a model instance: its sequences' geo anims into the transform
// slots of its graphics models, its deformers, its action points and its
// texture animations.
#include "engine/model/anim/mdlanimmodel.h"

#include "engine/gr/transform/grtransform.h"
#include "engine/model/anim/mdlanim.h"
#include "engine/model/file/mdlfile.h"
#include "engine/model/fx/mdlfx.h"
#include "engine/model/inst/mdlmodel.h"
#include "engine/model/anim/mdlseq.h"

namespace {

constexpr uint32_t WORLD = GR_TRANSFORM_WORLD;

struct PoseContext {
    CModel* model;
    const CModelSkeleton* skelA;
    int32_t ta;
    uint32_t deformer;      // the next deformer entry not yet used
    uint32_t light;         // the next geometry light to place
    MdlFxRunning running;   // the next action point and emitters to place
};

// The deformers of geo anim i: each mixes the primary pose with its own
// sequence's by its weight, one after the other, in list order.
bool Deformers(void* context, uint32_t i) {
    PoseContext& c = *static_cast<PoseContext*>(context);
    TArray<CModelDeformer>& deformers = c.model->m_deformers;
    if (c.deformer >= deformers.Count() || deformers[c.deformer].geoAnimIndex != i)
        return false;
    MdlGeoAnim a;
    MdlGeoAnimGet(*c.skelA, i, &a);
    bool posed = false;
    for (; c.deformer < deformers.Count() && deformers[c.deformer].geoAnimIndex == i; ++c.deformer) {
        const CModelDeformer& entry = deformers[c.deformer];
        const CModelSkeleton& skelD = MdlSeqSkeleton(c.model, entry.state.seq);
        // Each mix may take a billboard's matrices; past the stack's room
        // the rest of a long list is left out rather than overrun it.
        if (i >= skelD.m_geoAnimCount || !GrTransformHasRoom(WORLD, 0, 4))
            continue;
        MdlGeoAnim d;
        MdlGeoAnimGet(skelD, i, &d);
        MdlPoseBlend(a, c.ta, d, entry.state.time, entry.weight);
        posed = true;
    }
    if (!posed)
        MdlPoseSingle(a, c.ta);
    return true;
}

// What rides geo anim i, with its frame current: its light, then its
// action points with the models, particle emitters and streak emitters on
// them.
void Riders(void* context, uint32_t, uint32_t flags) {
    PoseContext& c = *static_cast<PoseContext*>(context);
    if (flags & MDL_GEOANIM_LIGHT)
        GeoanimLightPlace(c.model, c.light++);
    if (const uint32_t count = (flags >> MDL_GEOANIM_ACTION_POINT_SHIFT) & MDL_GEOANIM_ACTION_POINT_MASK)
        ActionPointsPlace(c.model, count, &c.running);
}

void Store(void* context, uint32_t slot) {
    const CModel* model = static_cast<PoseContext*>(context)->model;
    GrModelSetTransform(model->m_grModel, slot);
    if (model->m_grEffectModel && (model->m_flags & MODEL_FLAG_EFFECT_POSE))
        GrModelSetTransform(model->m_grEffectModel, slot);
}

}  // namespace

void SkelPosePrepare(CModel* model) {
    MdlPoseKeysPrepare(&model->m_skel->m_skel);
    for (CMdlSkeletonRecord* ancestor : model->m_skel->m_lineage)
        if (ancestor)
            MdlPoseKeysPrepare(&ancestor->m_skel);
}

void SkelPose(CModel* model, float w) {
    if (!model->m_seq.seq)
        return;
    const CModelSkeleton& own = model->m_skel->m_skel;
    const CModelSkeleton& skelA = MdlSeqSkeleton(model, model->m_seq.seq);
    const bool blend = w != 0 && model->m_blendSeq.seq;
    const CModelSkeleton* skelB = blend ? &MdlSeqSkeleton(model, model->m_blendSeq.seq) : nullptr;
    const int32_t ta = model->m_seq.time, tb = model->m_blendSeq.time;
    PoseContext context{model, &skelA, ta, 0, 0, {}};
    MdlSkelPoseWalk(own, skelA, ta, skelB, tb, blend ? w : 0, MdlPoseHooks{&context, Deformers, Riders, Store});

    for (uint32_t i = 0; i < own.texAnims.Count(); ++i) {
        MdlTexAnim anim;
        MdlTexAnimGet(own, i, &anim);
        if (anim.flags & MDL_TEXANIM_MODEL_CLOCK)
            MdlTexAnimPose(anim, MdlTexAnimClockTime(anim, ModelTimeNow()), nullptr, 0, 0);
        else
            MdlTexAnimPose(anim, ta, blend ? &anim : nullptr, tb, w);
        GrModelSetTexTransform(model->m_grModel, i);
    }
}
