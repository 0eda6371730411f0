// Starting, blending and passing on sequences of a model instance, and its
// deformer sequences.
#include "engine/model/anim/mdlseq.h"

#include "base/rtl/log/log.h"
#include "core/endian/endian.h"
#include "core/error/error.h"
#include "engine/model/anim/mdlanim.h"
#include "engine/model/inst/mdlmodel.h"
#include "engine/model/file/mdlsort.h"

namespace {

// A plain sequence change fades the old pose out over 0.2 s.
constexpr int32_t CROSS_FADE_TIME = 20000;
// The action point key whose children keep their sequence when the parent's
// changes.
constexpr int32_t ACTION_POINT_KEY_KEEP_SEQ = 0x8EBF;

// Sequences are picked from the model's own skeleton even when their geo anims come from the
// lineage, which MdlSeqSkeleton resolves.
const CModelSkeleton& Own(const CModel* model) { return model->m_skel->m_skel; }

// Deformer lists: a head of {animation id, variant, a word, n}, then n
// 1-based geo anim numbers.
constexpr uint32_t DEFORMER_ID = 0, DEFORMER_VARIANT = 4, DEFORMER_COUNT = 12, DEFORMER_HEAD = 16;

// The first deformer list not below (id, variant).
uint32_t DeformerListNotBelow(const CModelSkeleton& skel, uint32_t animationId, uint32_t variant) {
    // The search relies on the lists being sorted by animation id, then by variant. It returns the
    // count when every list is lower.
    const CMdlRecordList& lists = skel.transformLists;
    uint32_t lo = 0, hi = lists.Count();
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const uint8_t* head = lists.Record(mid);
        const uint32_t id = EndianLoad32(head + DEFORMER_ID), v = EndianLoad32(head + DEFORMER_VARIANT);
        if (id < animationId || (id == animationId && v < variant))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

}  // namespace

const CModelSkeleton& MdlSeqSkeleton(const CModel* model, const CModelSequence* seq) {
    const CMdlSkeletonRecord* own = model->m_skel;
    // Index 0 is the model's own skeleton and n is lineage entry n - 1. A null sequence also reads
    // as the own one.
    const uint32_t index = seq ? MdlSeqSkeletonIndex(*seq) : 0;
    // The loader holds a record for every lineage name or empties the
    // skeleton; an index beyond them is content the pose reads as the own.
    if (index && index <= own->m_lineage.size() && own->m_lineage[index - 1])
        return own->m_lineage[index - 1]->m_skel;
    return own->m_skel;
}

float MdlSeqRamp(const CModel* model) {
    const float e = float(model->blendElapsed);
    const float in = float(model->rampInTime), out = float(model->rampOutTime);
    // Rises from 0 to 1 over the ramp in: 5000 of 20000 gives 0.25. With no ramp in, an elapsed
    // time of 0 or more skips this branch, so nothing is divided by 0.
    if (e < in)
        return 1.0f - (in - e) / in;
    // Falls from 1 to 0 over the last part of the blend. With a blend time of 100000 and a ramp
    // out of 20000, an elapsed time of 90000 gives 0.5. Without a ramp out the weight drops
    // straight to 0 after the end.
    if (float(model->blendTime) - out < e)
        return out > 0 ? 1.0f - (e + out - float(model->blendTime)) / out : 0.0f;
    return 1.0f;
}

void MdlSeqStart(CModel* model, const CModelSequence* seq, uint32_t flags) {
    // The sequence that is already playing keeps its time and any blend. This path returns before
    // MdlSeqPassOn, so the linked models are not told either.
    if ((flags & MDL_SEQ_KEEP) && model->m_seq.seq == seq) {
        model->m_flags |= MODEL_FLAG_DIRTY;
        model->m_seq.flags = flags;
        return;
    }
    if (flags & MDL_SEQ_CUT) {
        // A ratio of 0 gives the blend sequence no weight, so m_blendSeq may keep its old value.
        model->blendRatio = 0;
        model->blendElapsed = 0;
        model->blendTime = 0;
        model->m_flags &= ~MODEL_FLAG_BLENDING;
    } else {
        // The weight with which m_blendSeq shows now.
        const float w = model->blendRatio * MdlSeqRamp(model);
        // With a weight of 0.5 or more the blend sequence is most of what shows, so it carries on
        // and only the primary sequence beneath it changes.
        if (model->m_flags & MODEL_FLAG_BLENDING) {
            if (w < 0.5f) {
                // The pose now is mostly the primary one: it fades out from
                // where it stands, as fast as the blend was fading in. The
                // fade starts now, so its clock starts again.
                model->m_blendSeq = model->m_seq;
                // At w = 0.25 the primary pose has a share of 0.75, so the fade starts at 0.75 and
                // lasts a quarter of 0.2 s. The ramp out spans the whole blend time, so the weight
                // falls from the first moment.
                model->blendRatio = 1.0f - w;
                model->blendTime = int32_t(w * 0.2f * MODEL_TIME_PER_SECOND);
                model->rampInTime = 0;
                model->rampOutTime = model->blendTime;
                model->blendElapsed = 0;
            }
        } else if (model->blendElapsed >= model->blendTime || w < 0.5f) {
            // A cross-fade still under way is replaced only when its old pose has less than half
            // the weight. At 5000 of 20000 the weight is 0.75 and that fade goes on, at 15000 it
            // is 0.25 and a new one starts from the current sequence. MODEL_FLAG_BLENDING is not
            // set here, so MdlSeqBlend may take over from a cross-fade.
            model->m_blendSeq = model->m_seq;
            model->blendRatio = 1;
            model->blendTime = CROSS_FADE_TIME;
            model->rampInTime = 0;
            model->rampOutTime = CROSS_FADE_TIME;
            model->blendElapsed = 0;
        }
    }
    // m_seq is overwritten only now, because the fades above copy the outgoing sequence and its
    // time from it.
    model->m_seq.flags = flags;
    model->m_seq.seq = seq;
    model->m_seq.time = (flags & MDL_SEQ_FROM_END) ? MdlSeqEndTime(*seq) : MdlSeqStartTime(*seq);
    model->m_flags |= MODEL_FLAG_DIRTY;
    // Passes on the id of the sequence that was started, which after a fallback is not the id that
    // was asked for.
    MdlSeqPassOn(model, seq->animationId);
}

void MdlSeqPlayId(CModel* model, uint32_t animationId, uint32_t flags) {
    const CModelSkeleton& skel = Own(model);
    // MdlSeqChoose asserts that there are sequences, so this test has to come first.
    if (skel.sequences.empty())
        return;
    MdlSeqStart(model, &skel.sequences[MdlSeqChoose(skel, animationId)], flags);
}

// Each child that follows picks its own sequence for the id and passes it on in turn, so the id
// travels down through the followers. A child without MODEL_FLAG_FOLLOW_SEQ ends it for its
// branch.
void MdlSeqPassOn(CModel* model, uint32_t animationId) {
    if (!model->m_linkCount)
        return;
    for (const CModelActionPoint& point : model->m_actionPoints) {
        if (!point.children)
            continue;
        for (CModel* child : *point.children) {
            if (!(child->m_flags & MODEL_FLAG_FOLLOW_SEQ))
                continue;
            // The child starts with its own play flags, not the parent's. MDL_SEQ_KEEP added here
            // is stored with the sequence, so it also applies to later changes.
            uint32_t flags = child->m_seq.flags;
            if (point.key == ACTION_POINT_KEY_KEEP_SEQ || (child->m_flags & MODEL_FLAG_TEMPORARY))
                flags |= MDL_SEQ_KEEP;
            MdlSeqPlayId(child, animationId, flags);
        }
    }
}

void MdlSeqBlend(CModel* model, uint32_t seqIndex, float startOffset, float blendTime, float rampIn, float rampOut,
                 float blendRatio) {
    // The test is written so that NaN fails it too.
    ASSERT(blendRatio > 0 && blendRatio <= 1.0f);
    const CModelSkeleton& skel = Own(model);
    if (skel.sequences.empty())
        return;
    ASSERT_MSG(seqIndex < skel.sequences.size(), "seqIndex < m_skel->m_seqCount");
    const int32_t offset = ModelTimeFromSeconds(startOffset);
    const int32_t time = ModelTimeFromSeconds(blendTime);
    const int32_t in = ModelTimeFromSeconds(rampIn);
    const int32_t out = ModelTimeFromSeconds(rampOut);
    // The two ramps may touch but not overlap, since MdlSeqRamp handles one at a time. The sum is
    // taken in 64 bits so that it cannot wrap.
    ASSERT_MSG(int64_t(in) + out <= time, "rampInTime+rampOutTime<=blendTime");
    // A blend already running is not interrupted: the new request is dropped, and the linked
    // models do not hear of it.
    if (model->m_flags & MODEL_FLAG_BLENDING)
        return;
    const CModelSequence* seq = &skel.sequences[seqIndex];
    // An offset past the end starts on the end: with 1000 to 5000 an offset of 4500 gives 5000.
    // The sum is 64-bit, so a large offset cannot overflow before it is limited.
    const int64_t at = int64_t(MdlSeqStartTime(*seq)) + offset;
    model->m_blendSeq = {0, int32_t(at < MdlSeqEndTime(*seq) ? at : MdlSeqEndTime(*seq)), seq};
    model->blendTime = time;
    model->blendRatio = blendRatio;
    model->rampInTime = in;
    model->rampOutTime = out;
    model->blendElapsed = 0;
    model->m_flags |= MODEL_FLAG_BLENDING | MODEL_FLAG_DIRTY;
    MdlSeqPassOn(model, seq->animationId);
}

// Needs a sequence with exactly this id, as the fallback table is not asked. The entries come from
// the deformer list of the skeleton that the sequence plays from.
void MdlSeqAddDeformer(CModel* model, uint32_t animationId, float weight, uint32_t flags) {
    const CModelSkeleton& skel = Own(model);
    uint32_t count, first;
    MdlSeqFind(skel, animationId, &count, &first);
    if (!count) {
        LogMsg(LOG_SEVERITY_INFO, u"model %s has no deformers for sequence 0x%x", model->m_skel->Name(),
               animationId);
        return;
    }
    // Limits the weight to 0..1, and NaN becomes 0 because it fails the first comparison.
    weight = weight > 0 ? (weight < 1 ? weight : 1) : 0;
    const CModelSequence* seq = &skel.sequences[first];
    bool found = false;
    for (CModelDeformer& entry : model->m_deformers) {
        if (entry.state.seq != seq)
            continue;
        found = true;
        entry.state.flags = flags;
        if (!(flags & MDL_SEQ_KEEP))
            entry.state.time = MdlSeqStartTime(*seq);
    }
    // Entries already there take the new flags, and restart unless MDL_SEQ_KEEP is set. The weight
    // passed in is not applied to them; MdlSeqSetDeformerWeight changes it.
    if (found) {
        model->m_flags |= MODEL_FLAG_DIRTY;
        return;
    }
    constexpr uint32_t VARIANT = 0;
    const CModelSkeleton& owner = MdlSeqSkeleton(model, seq);
    const uint32_t list = DeformerListNotBelow(owner, animationId, VARIANT);
    // The search gives the place where the id would go, so the list found may belong to a higher
    // id.
    if (list >= owner.transformLists.Count() ||
        EndianLoad32(owner.transformLists.Record(list) + DEFORMER_ID) != animationId) {
        LogMsg(LOG_SEVERITY_INFO, u"model %s has no deformers for sequence 0x%x:%d", model->m_skel->Name(),
               animationId, VARIANT);
        return;
    }
    const uint8_t* head = owner.transformLists.Record(list);
    const uint32_t n = EndianLoad32(head + DEFORMER_COUNT);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t geoAnim = EndianLoad32(head + DEFORMER_HEAD + 4 * k);
        // A geo anim number of 0 names none (a combined skeleton's dropped
        // transform).
        if (!geoAnim)
            continue;
        // Numbers in the list count from 1 and geoAnimIndex from 0, so 3 becomes 2.
        CModelDeformer entry{{flags, MdlSeqStartTime(*seq), seq}, geoAnim - 1, weight};
        model->m_deformers.Add(entry);
    }
    // The pose visits this list with a single cursor that waits for the geo anim of the next
    // entry. An entry out of order would be missed and would hold up those behind it.
    MdlSort(model->m_deformers.Ptr(), model->m_deformers.Count(),
            [](const CModelDeformer& d) { return d.geoAnimIndex; });
    model->m_flags |= MODEL_FLAG_DIRTY;
}

void MdlSeqSetDeformerTime(CModel* model, uint32_t animationId, float fraction) {
    const CModelSkeleton& skel = Own(model);
    uint32_t count, first;
    MdlSeqFind(skel, animationId, &count, &first);
    if (!count)
        return;
    // Fractions outside 0..1 are limited and NaN becomes 0, so the time stays between start and
    // end.
    fraction = fraction > 0 ? (fraction < 1 ? fraction : 1) : 0;
    const CModelSequence* seq = &skel.sequences[first];
    // The length is 64-bit and is scaled as a double, which holds long times exactly where a float
    // would round them. From 1000 to 5000, a fraction of 0.25 gives 2000.
    const int64_t start = MdlSeqStartTime(*seq), length = int64_t(MdlSeqEndTime(*seq)) - start;
    for (CModelDeformer& entry : model->m_deformers)
        if (entry.state.seq == seq)
            entry.state.time = int32_t(start + int64_t(double(fraction) * double(length)));
}

void MdlSeqSetDeformerWeight(CModel* model, uint32_t animationId, float weight) {
    const CModelSkeleton& skel = Own(model);
    uint32_t count, first;
    MdlSeqFind(skel, animationId, &count, &first);
    if (!count)
        return;
    // A level that follows a sound (lip sync) may be anything the mixer
    // reports, NaN included: the mix takes 0..1.
    weight = weight > 0 ? (weight < 1 ? weight : 1) : 0;
    const CModelSequence* seq = &skel.sequences[first];
    // The dirty flag is raised only for a weight that really changes, so repeating the same level
    // costs nothing more.
    for (CModelDeformer& entry : model->m_deformers)
        if (entry.state.seq == seq && entry.weight != weight) {
            entry.weight = weight;
            model->m_flags |= MODEL_FLAG_DIRTY;
        }
}

void MdlSeqRemoveDeformer(CModel* model, uint32_t animationId) {
    const CModelSkeleton& skel = Own(model);
    uint32_t count, first;
    MdlSeqFind(skel, animationId, &count, &first);
    if (!count)
        return;
    const CModelSequence* seq = &skel.sequences[first];
    // Packs the remaining entries to the front in place. Their order is kept, so the list stays
    // sorted by geo anim, and kept never passes i, so no entry is overwritten before it is read.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < model->m_deformers.Count(); ++i)
        if (model->m_deformers[i].state.seq != seq)
            model->m_deformers[kept++] = model->m_deformers[i];
    model->m_deformers.SetCount(kept);
}
