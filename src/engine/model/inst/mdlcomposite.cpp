// Composite models: a skeleton of its own, derived from the skeleton file's
// loaded record, and a geometry of its own that every ModelSetGeometry
// combines again from the part files. Each rebuild starts from the file's
// skeleton, since combining rewrites the skeleton it is given.
#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/log/log.h"
#include "core/endian/endian.h"
#include "core/error/error.h"
#include "engine/model/load/mdlapi.h"
#include "engine/model/combine/mdlcombine.h"
#include "engine/model/debug/mdldebug.h"
#include "engine/model/inst/mdlinst_internal.h"
#include "engine/model/materials/mdlinstmtl.h"
#include "engine/model/load/mdlload.h"
#include "engine/model/anim/mdlseq.h"

#include <limits>
#include <vector>

namespace {

// Detail bits a rebuild starts without: the detail level's upper bits and
// the impostor's state.
constexpr uint32_t REBUILD_LOD_CLEARED = 0x2 | 0x4 | 0x10000000 | 0x20000000 | 0x40000000;
constexpr uint32_t REBUILD_LOD_LEVEL = 0x1;
// The layer a composite's graphics models draw in.
constexpr uint32_t COMPOSITE_LAYER = 1;
const float INFINITE_DIST = std::numeric_limits<float>::infinity();

// A derived record: named like its parent, holding it, with a copy of its
// body.
CMdlSkeletonRecord* Derive(CMdlSkeletonRecord* parent) {
    CMdlSkeletonRecord* record = MdlSkeletonRecordCreate(parent->Name());
    record->m_parent = parent;
    MdlRecordAddInstance(parent);
    record->m_skel = parent->m_skel;
    return record;
}

CMdlSkeletonRecord* DeriveSkeleton(CMdlSkeletonRecord* loaded) {
    ASSERT_MSG(!loaded->m_parent, "!m_parent");
    CMdlSkeletonRecord* derived = Derive(loaded);
    derived->m_lineage.assign(loaded->m_lineage.size(), nullptr);
    for (size_t i = 0; i < loaded->m_lineage.size(); ++i) {
        CMdlSkeletonRecord* ancestor = loaded->m_lineage[i];
        ASSERT_MSG(ancestor, "m_lineage[i]");
        ASSERT_MSG(!ancestor->m_parent, "!m_lineage[i]->m_parent");
        CMdlSkeletonRecord* kin = Derive(ancestor);
        MdlRecordAddInstance(kin);
        derived->m_lineage[i] = kin;
    }
    return derived;
}

// Every derived record copied again from its parent: the blocks a combine
// rewrote go with the assignment.
void ResetSkeleton(CMdlSkeletonRecord* derived) {
    ASSERT_MSG(derived->m_parent, "m_parent");
    const CMdlSkeletonRecord* parent = derived->m_parent;
    for (size_t i = 0; i < derived->m_lineage.size(); ++i) {
        CMdlSkeletonRecord* kin = derived->m_lineage[i];
        ASSERT_MSG(i < parent->m_lineage.size() && !parent->m_lineage[i]->m_parent,
                   "!parent->m_lineage[i]->m_parent");
        ASSERT_MSG(kin && kin->m_parent, "m_lineage[i]->m_parent");
        kin->m_skel = kin->m_parent->m_skel;
    }
    derived->m_skel = parent->m_skel;
}

uint32_t PointKey(const CModelSkeleton& skel, uint32_t i) {
    return EndianLoad32(skel.actionPoints.data() + MDL_ACTION_POINT_BYTES * i);
}

// What a rebuild keeps of the instance's animation state: sequences are
// remembered by their place in the skeleton, which a reset copies again
// unchanged, and deformers by their animation id.
struct SavedState {
    struct Point {
        uint32_t key;
        CModelActionPoint state;
    };
    struct Deformer {
        uint32_t animationId;
        float weight;
        uint32_t flags;
        int32_t time;
    };
    std::vector<Point> points;
    std::vector<Deformer> deformers;
    int64_t seq = -1, blendSeq = -1;
};

int64_t SeqIndex(const CModelSkeleton& skel, const CModelSequence* seq) {
    if (!seq || skel.sequences.empty())
        return -1;
    const int64_t index = seq - skel.sequences.data();
    return index >= 0 && index < int64_t(skel.sequences.size()) ? index : -1;
}

const CModelSequence* SeqAt(const CModelSkeleton& skel, int64_t index) {
    return index >= 0 && index < int64_t(skel.sequences.size()) ? &skel.sequences[size_t(index)] : nullptr;
}

SavedState TakeState(CModel* model) {
    SavedState saved;
    const CModelSkeleton& skel = model->m_skel->m_skel;
    for (uint32_t i = 0; i < model->m_actionPoints.Count(); ++i)
        saved.points.push_back({i < skel.actionPointCount ? PointKey(skel, i) : 0, model->m_actionPoints[i]});
    // The states are moved out: the array holds no children any more.
    model->m_actionPoints.Free();
    for (const CModelDeformer& entry : model->m_deformers)
        if (entry.state.seq)
            saved.deformers.push_back({entry.state.seq->animationId, entry.weight, entry.state.flags, entry.state.time});
    model->m_deformers.SetCount(0);
    saved.seq = SeqIndex(skel, model->m_seq.seq);
    saved.blendSeq = SeqIndex(skel, model->m_blendSeq.seq);
    return saved;
}

void ReleaseChildren(CModel* model, CModelActionPoint* point) {
    if (!point->children)
        return;
    for (CModel* child : *point->children) {
        child->m_flags &= ~MODEL_FLAG_LINKED;
        --model->m_linkCount;
        child->Release();
    }
    delete point->children;
    point->children = nullptr;
}

// New action point states for the rebuilt skeleton; a remembered state
// moves, children and all, to the first new point of its key.
void RestorePoints(CModel* model, std::vector<SavedState::Point>* points) {
    const CModelSkeleton& skel = model->m_skel->m_skel;
    const uint32_t count = skel.actionPointCount;
    if (count) {
        model->m_actionPoints.SetCountAlloc(count, count);
        for (CModelActionPoint& point : model->m_actionPoints) {
            point.position = {INFINITE_DIST, INFINITE_DIST, INFINITE_DIST};
            point.direction = {0, 0, 0};
            point.on = 1;
            point.key = 0;
            point.children = nullptr;
        }
    }
    for (SavedState::Point& old : *points) {
        uint32_t to = 0;
        while (to < count && PointKey(skel, to) != old.key)
            ++to;
        if (to == count) {
            ReleaseChildren(model, &old.state);
            continue;
        }
        CModelActionPoint& point = model->m_actionPoints[to];
        if (point.children) {
            // Two old points of one key: the first new one takes the
            // children of both.
            if (old.state.children)
                for (CModel* child : *old.state.children)
                    point.children->Add(child);
            delete old.state.children;
            continue;
        }
        point = old.state;
        point.on = 1;
    }
}

void RestoreSequences(CModel* model, const SavedState& saved) {
    const CModelSkeleton& skel = model->m_skel->m_skel;
    model->m_seq.seq = SeqAt(skel, saved.seq);
    model->m_blendSeq.seq = SeqAt(skel, saved.blendSeq);
    for (const SavedState::Deformer& deformer : saved.deformers)
        MdlSeqAddDeformer(model, deformer.animationId, deformer.weight, deformer.flags);
    // A deformer whose flags keep it where it stands goes on from there.
    for (const SavedState::Deformer& deformer : saved.deformers)
        if (deformer.flags & MDL_SEQ_KEEP)
            for (CModelDeformer& entry : model->m_deformers)
                if (entry.state.seq && entry.state.seq->animationId == deformer.animationId)
                    entry.state.time = deformer.time;
}

bool HasContent(const CModelGeometry& geom) {
    return !geom.geosets.empty() || geom.cloudCount || geom.clothCount || geom.lightningCount ||
           geom.streakSystemCount;
}

// The rebuild's geometry record: a fresh one in place of the last, whose
// textures, material sets and geosets go with it.
void ReplaceGeometry(CModel* model) {
    if (model->m_geom)
        MdlRecordRelease(model->m_geom, true);
    model->m_geom = MdlGeometryRecordCreate(u"");
    MdlRecordAddInstance(model->m_geom);
}

// Loads the parts and combines them into the model's geometry when the
// skeleton, its lineage and every part can be used; the parts go back to
// the unused list either way.
void Combine(CModel* model, uint32_t count, const char16_t* const* names, uint32_t* outWords) {
    CMdlSkeletonRecord* skel = model->m_skel;
    bool usable = !skel->m_skel.sequences.empty();
    std::vector<CModelSkeleton*> kin;
    for (CMdlSkeletonRecord* record : skel->m_lineage) {
        usable = usable && record && !record->m_skel.sequences.empty();
        if (record)
            kin.push_back(&record->m_skel);
    }
    std::vector<CMdlGeometryRecord*> parts(count, nullptr);
    std::vector<const CModelGeometry*> geoms(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        ModelFileLoad(names[i], &parts[i], nullptr, nullptr);
        MdlRecordAddInstance(parts[i]);
        geoms[i] = &parts[i]->m_geom;
        usable = usable && HasContent(parts[i]->m_geom);
    }
    std::vector<uint32_t> scratch;
    if (!outWords) {
        scratch.resize(count);
        outWords = scratch.data();
    }
    if (usable) {
        uint32_t blitIds[MDL_COMBINE_BLIT_SLOTS];
        for (uint32_t i = 0; i < MDL_COMBINE_BLIT_SLOTS; ++i)
            blitIds[i] = model->m_blitTexs[i] != nullptr;
        MdlCombineParts in;
        in.count = count;
        in.geomPtrs = geoms.data();
        in.fileNames = names;
        MdlCombineSkeleton target;
        target.skel = &skel->m_skel;
        target.fileName = skel->Name();
        target.kin = kin.data();
        target.kinCount = uint32_t(kin.size());
        ModelCombine(&model->m_geom->m_geom, in, target, blitIds, outWords);
    } else {
        for (uint32_t i = 0; i < count; ++i)
            outWords[i] = 0;
    }
    for (CMdlGeometryRecord* part : parts)
        MdlRecordRelease(part, false);
}

void CloseSounds(TArray<CModelSound>* sounds) {
    for (const CModelSound& sound : *sounds)
        HandleCloseSafe(sound.sound);
    sounds->Free();
}

// What the instance made from its last geometry: materials, the graphics
// model with every effect object, and what the build starts again (lights
// and ambient sounds, which would otherwise run twice).
void ReleaseBuild(CModel* model) {
    ModelInstMtlRelease(model);
    MdlInstReleaseParts(model);
    for (HGrLight light : model->m_iLights)
        HandleCloseSafe(light);
    model->m_iLights.Free();
    CloseSounds(&model->m_ambientSounds);
}

}  // namespace

HModel ModelCreateSkeleton(const char16_t* skelFileName, const GrVector3* position, uint32_t flags,
                           const HGrTexture* blitTextures) {
    ASSERT_MSG(skelFileName, "skelFileName");
    CMdlSkeletonRecord* loaded = nullptr;
    ModelFileLoad(skelFileName, nullptr, &loaded, nullptr);
    CMdlSkeletonRecord* derived = DeriveSkeleton(loaded);
    CMdlGeometryRecord* geom = MdlGeometryRecordCreate(u"");
    return ModelCreateFromRecords(geom, derived, position, flags | MODEL_CREATE_NO_IMPOSTOR, blitTextures);
}

void ModelSetGeometry(HModel handle, uint32_t count, const char16_t* const* geomFileNames, uint32_t* outWords) {
    ASSERT_MSG(count, "geomCount");
    ASSERT_MSG(geomFileNames, "geomFileNames");
    CModel* model = ModelObject(handle);
    CMdlSkeletonRecord* skel = model->m_skel;
    ASSERT_MSG(skel && skel->m_parent, "m_parent");
    // The flag comes with the skeleton file: a file that lacks it leaves the
    // model as it is rather than ending the program.
    if (!(skel->m_skel.m_skeletonFlags & MODEL_SKELETON_FLAG_COMPOSITED) && !skel->m_skel.sequences.empty()) {
        LogMsg(LOG_SEVERITY_ERROR, u"Model: '%s' is not a composite skeleton", skel->Name());
        if (outWords)
            for (uint32_t i = 0; i < count; ++i)
                outWords[i] = 0;
        return;
    }

    ReleaseBuild(model);
    SavedState saved = TakeState(model);
    ResetSkeleton(skel);
    ReplaceGeometry(model);

    if (model->m_lodFlags & MODEL_LOD_TEX_PENDING)
        model->m_flags &= ~MODEL_CREATE_SHOW_AT_ONCE;
    const uint32_t lodFlags = (model->m_lodFlags & ~REBUILD_LOD_CLEARED) | REBUILD_LOD_LEVEL;
    if (model->m_flags & MODEL_CREATE_NO_BLIT_FALLBACK)
        model->m_geom->m_geom.m_geometryFlags |= MODEL_GEOMETRY_FLAG_BLIT_FILTER;

    Combine(model, count, geomFileNames, outWords);

    ModelBuild(model);
    model->m_lodFlags |= lodFlags;
    // The build shows the display model again; a build that leaves that to
    // its caller gets it here.
    if (model->m_effect && !model->m_grEffectModel)
        ModelRebuildDebugModel(model);
    GrModelSetLayer(model->m_grModel, COMPOSITE_LAYER);
    if (model->m_grEffectModel)
        GrModelSetLayer(model->m_grEffectModel, COMPOSITE_LAYER);

    RestorePoints(model, &saved.points);
    RestoreSequences(model, saved);
    model->m_visMask = 0xFFFFFFFF;
    // The new submodels show and the new lights are off whatever the tracks
    // said: each track switches its objects again on the next update.
    model->m_visOn = 0xFFFFFFFF;
    model->m_flags |= MODEL_FLAG_DIRTY;
    if (model->m_alpha != 255)
        model->m_flags |= MODEL_FLAG_DIRTY | MODEL_FLAG_COLORS_CHANGED;
}

void ModelSetGeometryIds(HModel model, uint32_t count, const uint32_t* fileIds, uint32_t* outWords) {
    ASSERT_MSG(count, "geomCount");
    ASSERT_MSG(fileIds, "fileIds");
    std::vector<char16_t> paths(size_t(count) * 3);
    std::vector<const char16_t*> names(count);
    for (uint32_t i = 0; i < count; ++i) {
        FormatArchiveFileId(fileIds[i], &paths[size_t(i) * 3]);
        names[i] = &paths[size_t(i) * 3];
    }
    ModelSetGeometry(model, count, names.data(), outWords);
}
