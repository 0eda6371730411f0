// Sequences of a skeleton: finding them by animation id, the module's table
// of fallback ids, and the time step of one playing sequence.
#pragma once

#include "engine/model/model.h"

#include <cstdint>

class CModel;
struct CModelSkeleton;
struct CModelSequence;

// Play flags of a playing sequence.
constexpr uint32_t MDL_SEQ_FROM_END = 0x1;    // starts at the end time
constexpr uint32_t MDL_SEQ_CUT = 0x2;         // no cross-fade
constexpr uint32_t MDL_SEQ_ONCE = 0x4;        // plays once and stops at the end
constexpr uint32_t MDL_SEQ_HOLD = 0x8;        // time stands still
constexpr uint32_t MDL_SEQ_KEEP = 0x10;       // a sequence already playing only takes the new flags

// The record's words as the animation reads them.
int32_t MdlSeqStartTime(const CModelSequence& seq);
int32_t MdlSeqEndTime(const CModelSequence& seq);
int32_t MdlSeqLoopOffset(const CModelSequence& seq);
float MdlSeqFifth(const CModelSequence& seq);
// 0 the model's own skeleton, n the n-th skeleton of its lineage.
uint32_t MdlSeqSkeletonIndex(const CModelSequence& seq);

// The sequences with the animation id (they are sorted by id): their number
// and the first one's index, which is where the id would go when none has it.
void MdlSeqFind(const CModelSkeleton& skel, uint32_t animationId, uint32_t* count, uint32_t* first);
// The sequence that playing the id plays: the first of the id, else the
// first of its fallback id (one step only), else sequence 0. The skeleton
// must have sequences.
uint32_t MdlSeqChoose(const CModelSkeleton& skel, uint32_t animationId);

// The fallback table (ModelSeqSetFallbacks, model.h): the fallback id, or false when the table or the entry is not there.
bool MdlSeqGetFallback(uint32_t animationId, uint32_t* fallbackId);
// Tests make their own table.
void IModelSeqDestroyFallbacks();

// One time step of a playing sequence. The time crossed is given as at most
// two half-open spans [from, to) of absolute skeleton time (the second when
// a loop wrapped), for the events and sound keys found in them.
struct MdlSeqSpan {
    int32_t from, to;
};
struct MdlSeqStepResult {
    uint32_t running;   // 1 while the sequence runs, 0 once it has finished or has no length
    uint32_t spanCount;
    MdlSeqSpan spans[2];
};
MdlSeqStepResult MdlSeqStep(const CModelSequence& seq, uint32_t flags, int32_t* time, int32_t dt);

// ---------------------------------------------------------------------------
// Sequences on a model instance.

// The skeleton whose geo anims, tracks and events a sequence of the model
// plays: the model's own, or the one of its lineage the sequence names (the
// own one when the lineage lacks it).
const CModelSkeleton& MdlSeqSkeleton(const CModel* model, const CModelSequence* seq);

// Starts a sequence of the model's skeleton: the cross-fade from the one
// before, the new state, and the linked models that follow.
void MdlSeqStart(CModel* model, const CModelSequence* seq, uint32_t flags);
// Plays the sequence of the animation id that MdlSeqChoose picks; nothing
// for a skeleton without sequences.
void MdlSeqPlayId(CModel* model, uint32_t animationId, uint32_t flags);
// The linked models that follow this one's sequences play the id too.
void MdlSeqPassOn(CModel* model, uint32_t animationId);

// The weight with which the blend sequence shows at the blend clock now,
// before the blend ratio.
float MdlSeqRamp(const CModel* model);

// ModelSeqBlend, and the deformer sequences of ModelSeqAddDeformer,
// ModelSeqSetDeformerTime, ModelSeqSetDeformerWeight and
// ModelSeqRemoveDeformer (model.h), on the instance.
void MdlSeqBlend(CModel* model, uint32_t seqIndex, float startOffset, float blendTime, float rampIn, float rampOut,
                 float blendRatio);
void MdlSeqAddDeformer(CModel* model, uint32_t animationId, float weight, uint32_t flags);
void MdlSeqSetDeformerTime(CModel* model, uint32_t animationId, float fraction);
void MdlSeqSetDeformerWeight(CModel* model, uint32_t animationId, float weight);
void MdlSeqRemoveDeformer(CModel* model, uint32_t animationId);
