// Sequences of a skeleton: finding them by animation id, the module's table
// of fallback ids, and the time step of one playing sequence.
#pragma once

#include <cstdint>

struct CModelSkeleton;
struct CModelSequence;

// Play flags of a playing sequence.
constexpr uint32_t MDL_SEQ_FROM_END = 0x1;    // starts at the end time
constexpr uint32_t MDL_SEQ_CUT = 0x2;         // no cross-fade
constexpr uint32_t MDL_SEQ_ONCE = 0x4;        // plays once and stops at the end
constexpr uint32_t MDL_SEQ_HOLD = 0x8;        // time stands still
constexpr uint32_t MDL_SEQ_KEEP = 0x10;       // a sequence already playing only takes the new flags

// The record's words as the animation reads them.
int32_t MdlSeqStart(const CModelSequence& seq);
int32_t MdlSeqEnd(const CModelSequence& seq);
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

// The fallback table: made once from {animation id, fallback id} pairs
// (a fallback of 0xFFFFFFFF is none); lives to program exit.
struct MdlSeqFallback {
    uint32_t animationId;
    uint32_t fallbackId;
};
void ModelSeqSetFallbacks(uint32_t count, const MdlSeqFallback* fallbacks);
// The fallback id, or false when the table or the entry is not there.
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
