// The sequence, link and action point functions of the model interface.
#include "engine/model/model.h"

#include "base/rtl/mem/array.h"
#include "base/rtl/log/log.h"
#include "core/endian/endian.h"
#include "core/error/error.h"
#include "engine/model/load/mdlapi.h"
#include "engine/model/file/mdlfile.h"
#include "engine/model/inst/mdllink.h"
#include "engine/model/inst/mdlmodel.h"
#include "engine/model/anim/mdlseq.h"

#include <bit>

namespace {

// The model's own skeleton. A sequence that plays from the lineage is still listed here, so ids
// and indices refer to this one.
const CModelSkeleton& Skeleton(HModel model) { return ModelObject(model)->m_skel->m_skel; }

}  // namespace

// When no sequence has the id, the count is 0 and the start index is just where the id would go.
// It may equal the number of sequences, so look at the count before using it.
void ModelSeqFind(HModel model, uint32_t animationId, uint32_t* seqCount, uint32_t* seqStartIndex) {
    const CModelSkeleton& skel = Skeleton(model);
    ASSERT(seqCount);
    ASSERT(seqStartIndex);
    MdlSeqFind(skel, animationId, seqCount, seqStartIndex);
}

// Fills data with the animation id, the length in seconds as the bits of a float, and word19 as it
// stands. A caller must turn the second word back into a float by its bits, not by a numeric
// conversion.
void ModelSeqQuery(HModel model, uint32_t seqIndex, uint32_t data[3]) {
    CModel* object = ModelObject(model);
    const CModelSkeleton& skel = object->m_skel->m_skel;
    ASSERT(data);
    if (skel.sequences.empty()) {
        // Nothing to answer for: callers ask only models with sequences.
        data[0] = data[1] = data[2] = 0;
        return;
    }
    // A bad index is logged and answered with sequence 0, which exists because the empty skeleton
    // has returned above.
    if (seqIndex >= skel.sequences.size()) {
        LogMsg(LOG_SEVERITY_ERROR, u"Attempt to query invalid sequence %d on model %s", int32_t(seqIndex),
               object->m_skel->Name());
        seqIndex = 0;
    }
    const CModelSequence& seq = skel.sequences[seqIndex];
    // The subtraction is done in 64 bits so that distant start and end times cannot overflow.
    // Times count 100000 units to the second: 0 to 50000 gives 0.5.
    const float length = float(int64_t(MdlSeqEndTime(seq)) - MdlSeqStartTime(seq)) * 0.00001f;
    data[0] = seq.animationId;
    data[1] = std::bit_cast<uint32_t>(length);
    data[2] = seq.word19;
}

// The result points into the skeleton's own table and is not a copy, so it must not outlive the
// skeleton. An index out of range gives null and a count of 0.
const CModelSeqTime* ModelSeqGetTimes(HModel model, uint32_t seqIndex, uint32_t* count) {
    const CModelSkeleton& skel = Skeleton(model);
    ASSERT(count);
    if (seqIndex >= skel.sequences.size()) {
        *count = 0;
        return nullptr;
    }
    const CModelSequence& seq = skel.sequences[seqIndex];
    // The reader keeps every sequence's times inside the table.
    if (uint64_t(seq.firstTime) + seq.timeCount > skel.seqTimes.size()) {
        *count = 0;
        return nullptr;
    }
    *count = seq.timeCount;
    // With no times firstTime may equal the table's size, where there is no element to take the
    // address of.
    return seq.timeCount ? &skel.seqTimes[seq.firstTime] : nullptr;
}

// Adds to the array without clearing it. The ids come in index order, and an id shared by several
// sequences appears once for each.
void ModelSeqGetIds(HModel model, TArray<uint32_t>* sequenceArray) {
    const CModelSkeleton& skel = Skeleton(model);
    ASSERT(sequenceArray);
    for (const CModelSequence& seq : skel.sequences)
        sequenceArray->Add(seq.animationId);
}

void ModelSeqPlay(HModel model, uint32_t animationId, uint32_t flags) {
    MdlSeqPlayId(ModelObject(model), animationId, flags);
}

// Plays exactly this index with no fallback, unlike ModelSeqPlay. A skeleton without sequences is
// passed over quietly before the index is checked.
void ModelSeqPlayIndex(HModel model, uint32_t seqIndex, uint32_t flags) {
    CModel* object = ModelObject(model);
    const CModelSkeleton& skel = object->m_skel->m_skel;
    if (skel.sequences.empty())
        return;
    ASSERT_MSG(seqIndex < skel.sequences.size(), "seqIndex < m_skel->m_seqCount");
    MdlSeqStart(object, &skel.sequences[seqIndex], flags);
}

void ModelSeqBlend(HModel model, uint32_t seqIndex, float startOffset, float blendTime, float rampInTime,
                   float rampOutTime, float blendRatio) {
    MdlSeqBlend(ModelObject(model), seqIndex, startOffset, blendTime, rampInTime, rampOutTime, blendRatio);
}

void ModelSeqAddDeformer(HModel model, uint32_t animationId, float weight, uint32_t flags) {
    MdlSeqAddDeformer(ModelObject(model), animationId, weight, flags);
}

void ModelSeqSetDeformerTime(HModel model, uint32_t animationId, float fraction) {
    MdlSeqSetDeformerTime(ModelObject(model), animationId, fraction);
}

void ModelSeqSetDeformerWeight(HModel model, uint32_t animationId, float weight) {
    MdlSeqSetDeformerWeight(ModelObject(model), animationId, weight);
}

void ModelSeqRemoveDeformer(HModel model, uint32_t animationId) {
    MdlSeqRemoveDeformer(ModelObject(model), animationId);
}

void ModelLink(HModel parent, uint32_t linkKey, HModel child, uint32_t options) {
    CModel* p = ModelObject(parent);
    // The child is looked up by its tag here so that a failed lookup asserts under its own name.
    CModel* c = static_cast<CModel*>(HandleGetObject(child, MODEL_HANDLE_TAG));
    ASSERT_MSG(c, "iLink");
    MdlLink(p, linkKey, c, options);
}

void ModelUnlink(HModel parent, uint32_t linkKey, HModel child) {
    CModel* p = ModelObject(parent);
    CModel* c = static_cast<CModel*>(HandleGetObject(child, MODEL_HANDLE_TAG));
    ASSERT_MSG(c, "iLink");
    MdlUnlink(p, linkKey, c);
}

// Adds one position for each action point with the key, and a direction beside it when directions
// is given. Several points may share a key. Both arrays are added to, not cleared, and positions
// must not be null.
void ModelGetActionPoints(HModel model, uint32_t linkKey, TArray<GrVector3>* positions,
                          TArray<GrVector3>* directions) {
    const CModel* object = ModelObject(model);
    if (!(object->m_flags & MODEL_FLAG_VALID))
        return;
    const CModelSkeleton& skel = object->m_skel->m_skel;
    const bool posed = object->m_flags & MODEL_FLAG_POSED;
    for (uint32_t i = 0; i < skel.actionPointCount; ++i) {
        // The key is the first 32-bit word of each fixed-size record.
        if (EndianLoad32(skel.actionPoints.data() + MDL_ACTION_POINT_BYTES * i) != linkKey)
            continue;
        // Before the first pose there are no placed points to read, so the model's own position
        // and forward direction stand in.
        if (posed && i < object->m_actionPoints.Count()) {
            positions->Add(object->m_actionPoints[i].position);
            if (directions)
                directions->Add(object->m_actionPoints[i].direction);
        } else {
            positions->Add(object->m_position);
            if (directions)
                directions->Add(object->m_forward);
        }
    }
}

// Gives the keys in record order, repeated where several action points share one.
void ModelGetLinkKeys(HModel model, TArray<uint32_t>* keys) {
    const CModelSkeleton& skel = Skeleton(model);
    for (uint32_t i = 0; i < skel.actionPointCount; ++i)
        keys->Add(EndianLoad32(skel.actionPoints.data() + MDL_ACTION_POINT_BYTES * i));
}
