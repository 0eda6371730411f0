// Advancing the sequences of a model instance: the primary one, the blend
// or cross-fade beside it, and the deformers.
#include "engine/model/anim/mdlanimmodel.h"

#include "engine/model/anim/mdlanim.h"
#include "engine/model/inst/mdlmodel.h"
#include "engine/model/anim/mdlseq.h"
#include "engine/model/sound/mdlsound.h"
#include "engine/model/inst/mdlspawn.h"

namespace {

// The loop cross-fade mixes in the far end of a loop over its first and
// last 0.1 s, for loops longer than 0.2 s.
constexpr int32_t LOOP_FADE_HALF = 10000;
constexpr int32_t LOOP_FADE_MIN_LENGTH = 20000;

// blendElapsed + dt, held within a model time.
int32_t Elapse(int32_t elapsed, int32_t dt) {
    const int64_t sum = int64_t(elapsed) + dt;
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : int32_t(sum);
}

void AdvanceBlendSeq(CModel* model, int32_t dt) {
    if (SeqAdvance(model, &model->m_blendSeq, dt))
        model->m_flags |= MODEL_FLAG_DIRTY;
}

}  // namespace

uint32_t SeqAdvance(CModel* model, SeqState* state, int32_t dt) {
    if (!state->seq)
        return 0;
    const MdlSeqStepResult step = MdlSeqStep(*state->seq, state->flags, &state->time, dt);
    // Sound keys are timed from the sequence's start, spawn events in the
    // skeleton's time.
    const int32_t start = MdlSeqStartTime(*state->seq);
    for (uint32_t i = 0; i < step.spanCount; ++i) {
        SoundKeysFire(model, state, ModelTimeDiff(step.spans[i].from, start), ModelTimeDiff(step.spans[i].to, start));
        SpawnEvents(model, state, step.spans[i].from, step.spans[i].to);
    }
    return step.running;
}

float SeqBlendAdvance(CModel* model, int32_t dt) {
    if (SeqAdvance(model, &model->m_seq, dt))
        model->m_flags |= MODEL_FLAG_DIRTY;
    float w = 0;
    bool deformersOnly = false;
    if (model->m_flags & MODEL_FLAG_BLENDING) {
        model->blendElapsed = Elapse(model->blendElapsed, dt);
        if (0 < model->blendElapsed && model->blendElapsed < model->blendTime) {
            w = MdlSeqRamp(model) * model->blendRatio;
            AdvanceBlendSeq(model, dt);
            deformersOnly = true;
        } else {
            model->blendElapsed = 0;
            model->m_flags &= ~MODEL_FLAG_BLENDING;
            model->blendTime = 0;
        }
    }
    if (!deformersOnly) {
        if (model->blendTime != 0) {
            model->blendElapsed = Elapse(model->blendElapsed, dt);
            if (0 < model->blendElapsed && model->blendElapsed < model->blendTime) {
                w = MdlSeqRamp(model) * model->blendRatio;
                AdvanceBlendSeq(model, dt);
            } else {
                model->blendTime = 0;
                model->blendElapsed = 0;
            }
        } else if (model->m_seq.seq && !(model->m_seq.flags & (MDL_SEQ_CUT | MDL_SEQ_ONCE))) {
            const CModelSequence& seq = *model->m_seq.seq;
            const int32_t start = MdlSeqStartTime(seq), end = MdlSeqEndTime(seq);
            const int64_t sinceStart = int64_t(model->m_seq.time) - start;
            const int64_t toEnd = int64_t(end) - model->m_seq.time;
            if (!seq.word15 && int64_t(end) - start > LOOP_FADE_MIN_LENGTH) {
                if (sinceStart < LOOP_FADE_HALF) {
                    model->m_blendSeq = {model->m_seq.flags, end, &seq};
                    model->blendRatio = 0;
                    w = 0.5f - float(sinceStart) / float(2 * LOOP_FADE_HALF);
                } else if (toEnd < LOOP_FADE_HALF) {
                    model->m_blendSeq = {model->m_seq.flags, start, &seq};
                    model->blendRatio = 0;
                    w = 0.5f - float(toEnd) / float(2 * LOOP_FADE_HALF);
                }
            }
        }
    }
    // Deformers that finish leave the list; the others keep their order.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < model->m_deformers.Count(); ++i) {
        CModelDeformer entry = model->m_deformers[i];
        if (!SeqAdvance(model, &entry.state, dt))
            continue;
        model->m_flags |= MODEL_FLAG_DIRTY;
        model->m_deformers[kept++] = entry;
    }
    model->m_deformers.SetCount(kept);
    return w;
}
