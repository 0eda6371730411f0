// The model update: the model clock's frame step, and ModelAnimate, which
// brings one model and the models linked below it up to date and gathers
// the graphics models to draw.
#include "base/rtl/mem/array.h"
#include "core/endian/endian.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/model/anim/mdlanim.h"
#include "engine/model/anim/mdlanimmodel.h"
#include "engine/model/load/mdlapi.h"
#include "engine/model/inst/mdldetail.h"
#include "engine/model/fx/mdlfx.h"
#include "engine/model/post/mdlimpostor.h"
#include "engine/model/materials/mdlinstmtl.h"
#include "engine/model/inst/mdllink.h"
#include "engine/model/inst/mdlmodel.h"
#include "engine/model/materials/mdlmtlset.h"
#include "engine/model/inst/mdlplace.h"
#include "engine/model/file/mdlrecord.h"
#include "engine/model/sound/mdlsound.h"

namespace {

constexpr uint32_t WORLD = GR_TRANSFORM_WORLD;

// What keeps a model updating each frame. A linked child is only updated
// through its parent, so a child with any of these keeps its parent going.
constexpr uint32_t MODEL_FLAGS_KEEP_UPDATING = MODEL_FLAGS_UPDATE | MODEL_FLAG_CONTINUOUS | MODEL_FLAG_SOUNDS_PLAYING;

// Unused model files are purged every ten seconds of model time.
constexpr int32_t PURGE_PERIOD = 10 * MODEL_TIME_PER_SECOND;
int32_t s_purgeTime;

// A model whose textures arrive late fades in over this time.
constexpr int32_t FADE_IN_TIME = 40000;

// The skeleton's class flag bits that decide how a linked model follows its
// parent.
constexpr uint32_t SKEL_CLASS_ALWAYS_UPDATE = 0x04;   // updated under a switched-off action point
constexpr uint32_t SKEL_CLASS_HIDEABLE = 0xF2;        // not drawn under MODEL_ANIMATE_HIDE_PARTICLES
constexpr uint32_t SKEL_CLASS_POSITION_ONLY = 0x40;   // follows the parent's position only
constexpr uint32_t SKEL_CLASS_PLACEMENT = 0x80;       // takes the parent's whole placement

uint32_t SkeletonClass(const CModel* model) { return model->m_skel ? model->m_skel->m_skel.classFlags & 0xFF : 0; }

// What the caller's list gets of one model (the list holds no references).
void AppendOwn(const CModel* model, TArray<HGrModel>* list) {
    if (model->m_alpha != 0)
        list->Add(model->m_grModel);
    if (model->m_grEffectModel)
        list->Add(model->m_grEffectModel);
}

// The flags a linked model is updated with: a hideable child adds nothing
// to the list while the caller hides particle systems.
uint32_t ChildFlags(const CModel* child, uint32_t flags) {
    if ((flags & MODEL_ANIMATE_HIDE_PARTICLES) && (SkeletonClass(child) & SKEL_CLASS_HIDEABLE))
        flags |= MODEL_ANIMATE_UPDATE_ONLY;
    return flags;
}

// The models linked at action points that are on, and below them, without
// updating anything. World-placed children are their owners' to draw.
void Collect(const CModel* model, TArray<HGrModel>* list, uint32_t flags) {
    if (!(flags & MODEL_ANIMATE_UPDATE_ONLY))
        AppendOwn(model, list);
    if (!(model->m_flags & MODEL_FLAG_VALID) || !model->m_linkCount)
        return;
    for (const CModelActionPoint& point : model->m_actionPoints) {
        if (!point.on || !point.children)
            continue;
        for (const CModel* child : *point.children)
            if (!(child->m_flags & MODEL_FLAG_WORLD_PLACED))
                Collect(child, list, ChildFlags(child, flags));
    }
}

// Whether the impostor decides the model's alpha this frame: while it has
// an impostor whose weight is decided.
bool ImpostorOwnsAlpha(const CModel* model) {
    return model->m_impostor && ImpostorWeightDecided(model->m_impostor);
}

void CheckTextures(CModel* model) {
    if (model->m_lodFlags & MODEL_LOD_TEX_READY)
        return;
    const bool ready = ModelMaterialsReady(model);
    // Once checked, later rebuilds and material sets show at once: the
    // model has faded in already.
    model->m_flags |= MODEL_CREATE_SHOW_AT_ONCE;
    if (ready) {
        model->m_fadeStart = ModelTimeNow();
        model->m_lodFlags |= MODEL_LOD_TEX_READY;
    } else {
        model->m_lodFlags |= MODEL_LOD_TEX_PENDING;
    }
}

// A model that waited for its textures fades in from when they came; one
// whose textures were there at once shows at its fade target.
void Fade(CModel* model) {
    if (model->m_fadeStart != 0 && (model->m_lodFlags & MODEL_LOD_TEX_PENDING)) {
        float k = float(model->m_fadeTarget) / 255.0f;
        int32_t elapsed = ModelTimeDiff(ModelTimeNow(), model->m_fadeStart);
        if (elapsed < 0)
            elapsed = 0;
        if (elapsed < FADE_IN_TIME)
            k *= float(elapsed) / float(FADE_IN_TIME);
        else
            model->m_lodFlags &= ~MODEL_LOD_TEX_PENDING;
        ModelApplyFade(model, uint32_t(255.0f * k), MODEL_FADE_MODE_ALPHA);
    } else if (model->m_fadeTarget != model->m_alpha && !ImpostorOwnsAlpha(model)) {
        ModelApplyFade(model, model->m_fadeTarget, MODEL_FADE_MODE_ALPHA);
    }
}

// The world matrix of a linked child, its parent's action point frame (or
// what its skeleton asks for instead) current.
void PlaceChild(const CModel* parent, CModel* child) {
    GrModelLoadTransform(child->m_grModel, 0);
    if (child->m_scale != 1.0f)
        GrTransformScale(WORLD, child->m_scale);
    child->m_position = parent->m_position;
    const uint32_t skelClass = SkeletonClass(child);
    if (skelClass & SKEL_CLASS_POSITION_ONLY) {
        GrTransformIdentity(WORLD);
        GrTransformTranslate(WORLD, &parent->m_position);
        GrModelSetTransform(child->m_grModel, 0);
    } else if (skelClass & SKEL_CLASS_PLACEMENT) {
        GrTransformIdentity(WORLD);
        MdlApplyPlacementUnscaled(parent);
        GrModelSetTransform(child->m_grModel, 0);
    }
}

uint32_t UpdateTree(CModel* model, int32_t dt, TArray<HGrModel>* list, uint32_t flags);

// The linked children: each updated in its frame, a temporary one that has
// ended unlinked. The children's flags that keep them updating keep the
// parent updating too, and so do their playing sounds and their parts that
// animate on their own (continuous): a child is only reached through its
// parent's update, and a still parent would leave its sounds where they
// started, never let them go, and stop its animation.
void UpdateChildren(CModel* model, int32_t dt, TArray<HGrModel>* list, uint32_t flags) {
    const CModelSkeleton& skel = model->m_skel->m_skel;
    uint32_t childResult = 0;
    for (uint32_t p = 0; p < model->m_actionPoints.Count(); ++p) {
        TArray<CModel*>* children = model->m_actionPoints[p].children;
        if (!children)
            continue;
        for (uint32_t i = 0; i < children->Count();) {
            CModel* child = (*children)[i];
            if (!model->m_actionPoints[p].on && !(child->m_flags & MODEL_FLAG_ALWAYS_UPDATE) &&
                !(SkeletonClass(child) & SKEL_CLASS_ALWAYS_UPDATE)) {
                ++i;
                continue;
            }
            if (child->m_flags & MODEL_FLAG_WORLD_PLACED) {
                ++i;
                continue;
            }
            const uint32_t childFlags = ChildFlags(child, flags);
            PlaceChild(model, child);
            // The frames of the models linked below the child come from the
            // child's pose: it poses again whenever its parent has.
            if (child->m_linkCount)
                child->m_flags |= MODEL_FLAG_DIRTY;
            ModelDetailUpdate(child, childFlags);
            const uint32_t queued = list->Count();
            const uint32_t r = UpdateTree(child, dt, list, childFlags);
            const bool ended = (child->m_flags & MODEL_FLAG_TEMPORARY) && !(child->m_flags & MODEL_FLAG_DIRTY);
            // The list holds no references: a child that put something in it
            // this frame stays linked until a frame where it puts nothing.
            if (!ended || list->Count() != queued) {
                childResult |= r;
                ++i;
                continue;
            }
            MdlUnlink(model, EndianLoad32(skel.actionPoints.data() + MDL_ACTION_POINT_BYTES * uint64_t(p)), child);
            if (i < children->Count() && (*children)[i] == child)
                ++i;
        }
    }
    if (childResult & MODEL_FLAGS_KEEP_UPDATING)
        model->m_flags |= MODEL_FLAG_DIRTY;
}

uint32_t UpdateTree(CModel* model, int32_t dt, TArray<HGrModel>* list, uint32_t flags) {
    if (model->m_flags & MODEL_FLAG_SOUNDS_PLAYING)
        ModelSoundsUpdate(model);
    if (!(model->m_flags & MODEL_FLAG_VALID) || !(model->m_flags & (MODEL_FLAG_DIRTY | MODEL_FLAG_CONTINUOUS))) {
        if (list) {
            GrModelSetTransform(model->m_grModel, 0);
            Collect(model, list, flags);
        }
        return model->m_flags;
    }
    if (list)
        model->m_flags &= ~MODEL_FLAG_DIRTY;
    const float w = SeqBlendAdvance(model, dt);
    if ((model->m_flags & MODEL_FLAG_TEMPORARY) && !(model->m_flags & MODEL_FLAG_DIRTY)) {
        if (ModelStopEmitters(model, 1) == 0)
            return model->m_flags;
        model->m_flags |= MODEL_FLAG_DIRTY;
    }
    if (!list)
        return model->m_flags;

    CheckTextures(model);
    Fade(model);
    if (!(flags & MODEL_ANIMATE_UPDATE_ONLY) && (model->m_lodFlags & MODEL_LOD_TEX_READY))
        AppendOwn(model, list);

    SkelPose(model, w);
    model->m_flags |= MODEL_FLAG_POSED;
    ColorsUpdate(model);
    MtlConstsUpdate(model);
    VisTracksUpdate(model);
    if (CloudsStep(model, dt))
        model->m_flags |= MODEL_FLAG_CLOUDS_ALIVE;
    else
        model->m_flags &= ~MODEL_FLAG_CLOUDS_ALIVE;
    ClothStep(model, dt, !(flags & MODEL_ANIMATE_KEEP_DETAIL));
    LightningStep(model, dt);
    StreaksStep(model, dt);
    LightAnimUpdate(model, model->m_seq.time);

    if (model->m_linkCount)
        UpdateChildren(model, dt, list, flags);
    return model->m_flags;
}

}  // namespace

void ModelAdvanceTime(float seconds) {
    ImpostorFrame(ModelTimeNow());
    const int32_t step = ModelTimeFromSeconds(seconds);
    ModelTimeAdvance(step);
    ModelPreloadUpdate();
    s_purgeTime = ModelTimeAdd(s_purgeTime, step);
    if (s_purgeTime >= PURGE_PERIOD) {
        s_purgeTime = 0;
        ModelPurgeUnused();
    }
    ModelMtlSetPurge(step);
}

void ModelAnimate(HModel handle, float seconds, TArray<HGrModel>* list, uint32_t flags) {
    CModel* model = ModelObject(handle);
    const int32_t dt = ModelTimeFromSeconds(seconds);
    if ((model->m_flags & MODEL_FLAG_HAS_IMPOSTOR) && ImpostorsActive()) {
        if (ModelImpostorsSuppressed()) {
            if (model->m_fadeTarget != model->m_alpha)
                ModelApplyFade(model, model->m_fadeTarget, MODEL_FADE_MODE_ALPHA);
        } else if (ImpostorDecide(model, list, flags) == IMPOSTOR_DRAW_IMPOSTOR) {
            // The model itself is not drawn; a snapshot or full-detail
            // mode still wants its pose to go on.
            if (ModelAlwaysAnimates() && (model->m_flags & MODEL_FLAGS_KEEP_UPDATING))
                UpdateTree(model, dt, nullptr, flags | MODEL_ANIMATE_UPDATE_ONLY);
            return;
        }
    }
    ModelDetailUpdate(model, flags);
    // Sounds follow the model while they play, even when nothing else moves.
    if (model->m_flags & MODEL_FLAGS_KEEP_UPDATING) {
        if (list) {
            GrTransformIdentity(WORLD);
            ModelApplyPlacement(model, 1);
        }
        UpdateTree(model, dt, list, flags);
    } else if (list) {
        Collect(model, list, flags);
    }
}
