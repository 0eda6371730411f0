// The calls of the actions into the rest of the views: by default the
// character view's own animation control, the model engine's sequences and
// nothing for the modules not built yet.
#include "engine/agentview/action/avaction.h"
#include "engine/agentview/action/avaction_internal.h"
#include "engine/agentview/avanimdata.h"
#include "engine/agentview/avfallback.h"

#include <cmath>
#include <limits>

namespace {

// Turns the calls' unsigned SEQ_NONE into the view's signed CHAR_SEQ_INDEX_NONE; DefaultChoose
// converts the other way.
int32_t Index(uint32_t index) { return index == SEQ_NONE ? CHAR_SEQ_INDEX_NONE : int32_t(index); }

bool DefaultChoose(CCharView* view, uint32_t animation, uint32_t* seqId, uint32_t* index) {
    // Passed on only when a sequence is found; on failure the caller gets SEQ_NONE, whatever
    // ChooseSequence left here.
    int32_t seqIndex = CHAR_SEQ_INDEX_NONE;
    const bool found = view->ChooseSequence(animation, seqId, &seqIndex);
    *index = found ? uint32_t(seqIndex) : SEQ_NONE;
    return found;
}

bool DefaultFindSkill(CCharView* view, uint32_t code, uint32_t* index) {
    AnimData* data = view->CurrentAnimData();
    // Without animation data this returns false and leaves *index unwritten, so a caller must test
    // the result before reading the index.
    return data && AnimDataFindSkillSequence(data, view->m_animSet, code, index);
}

uint32_t DefaultPickVariant(CCharView* view, uint32_t seqId, uint32_t variant) {
    return view->Model() ? SeqPickVariant(view->Model(), seqId, variant) : SEQ_NONE;
}

// Infinity also stands for a missing event, so a view without a model looks like one whose
// sequence has no such event.
float DefaultEventTime(CCharView* view, uint32_t index, uint32_t kind) {
    return view->Model() ? SeqEventTime(view->Model(), index, kind) : std::numeric_limits<float>::infinity();
}

float DefaultLength(CCharView* view, uint32_t index) { return view->Model() ? SeqLength(view->Model(), index) : 1.0f; }

void DefaultSet(CCharView* view, uint32_t animation, uint32_t seqId, uint32_t index, float length) {
    view->SetAnimation(animation, seqId, Index(index), length);
}

void DefaultPlay(CCharView* view, uint32_t animation) { view->PlayAnimation(animation); }

void DefaultSequence(CCharView* view, uint32_t seqId, uint32_t index, float length) {
    view->PlaySequence(seqId, Index(index), length);
}

void DefaultMoveOrIdle(CCharView* view) { view->PlayAnimation(view->ChooseMoveOrIdle()); }
void DefaultEnterCombat(CCharView* view) { view->EnterCombat(); }
void DefaultLeaveCombat(CCharView* view) { view->LeaveCombat(false); }
void DefaultKnockdown(CCharView* view, float seconds) { view->Knockdown(seconds); }

// The flinch is blended onto the model directly, without the view's SetAnimation or PlayAnimation.
// It picks its sequence through DefaultChoose, so a replaced choose entry has no influence on it.
// Without a model or a sequence nothing happens.
void DefaultFlinch(CCharView* view, bool critical) {
    uint32_t seqId = 0, index = SEQ_NONE;
    const uint32_t animation = (view->DataVisible().status & 0x4000) ? 54 : 53;
    if (!view->Model() || !DefaultChoose(view, animation, &seqId, &index))
        return;
    // Each of the four blend values is larger for a critical hit: 0.4 against 0.25 for the first,
    // 0.8 against 0.5 for the last.
    if (critical)
        ModelSeqBlend(view->Model(), index, 0, 0.4f, 0.1f, 0.3f, 0.8f);
    else
        ModelSeqBlend(view->Model(), index, 0, 0.25f, 0.05f, 0.2f, 0.5f);
}

// Value initialization leaves the entries not assigned here null, so they have to be tested before
// a call, as ActionsOnTrigger does with linkAttach.
AvCharActCalls Defaults() {
    AvCharActCalls calls{};
    calls.choose = DefaultChoose;
    calls.findSkillSequence = DefaultFindSkill;
    calls.pickVariant = DefaultPickVariant;
    calls.eventTime = DefaultEventTime;
    calls.seqLength = DefaultLength;
    calls.playAnimation = DefaultPlay;
    calls.setAnimation = DefaultSet;
    calls.playSequence = DefaultSequence;
    calls.playMoveOrIdle = DefaultMoveOrIdle;
    calls.enterCombat = DefaultEnterCombat;
    calls.leaveCombat = DefaultLeaveCombat;
    calls.knockdown = DefaultKnockdown;
    calls.flinch = DefaultFlinch;
    return calls;
}

AvCharActCalls s_calls = Defaults();

}  // namespace

// The table is copied, so the caller's need not outlive the call. Each call starts over: an entry
// set earlier but empty now returns to its default.
void AvSetCharActCalls(const AvCharActCalls* calls) {
    const AvCharActCalls defaults = Defaults();
    s_calls = calls ? *calls : defaults;
    if (!calls)
        return;
    // The animation entries left empty keep the model engine's.
    auto keep = [](auto& entry, auto fallback) {
        if (!entry)
            entry = fallback;
    };
    // Every entry that Defaults fills has a line here. A new default needs one too, or a custom
    // table that omits the entry leaves it null.
    keep(s_calls.choose, defaults.choose);
    keep(s_calls.findSkillSequence, defaults.findSkillSequence);
    keep(s_calls.pickVariant, defaults.pickVariant);
    keep(s_calls.eventTime, defaults.eventTime);
    keep(s_calls.seqLength, defaults.seqLength);
    keep(s_calls.playAnimation, defaults.playAnimation);
    keep(s_calls.setAnimation, defaults.setAnimation);
    keep(s_calls.playSequence, defaults.playSequence);
    keep(s_calls.playMoveOrIdle, defaults.playMoveOrIdle);
    keep(s_calls.enterCombat, defaults.enterCombat);
    keep(s_calls.leaveCombat, defaults.leaveCombat);
    keep(s_calls.knockdown, defaults.knockdown);
    keep(s_calls.flinch, defaults.flinch);
}

// Refers to the live table, so a reference held across AvSetCharActCalls sees the new entries.
const AvCharActCalls& AvCharActs() { return s_calls; }
