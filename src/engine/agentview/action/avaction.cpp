// The action queue of the character views: queuing, the global sequence
// with its deferred calls, the waits on triggers, the frame step, the flush
// and the trigger cases of the actions.
#include "engine/agentview/action/avaction.h"

#include "base/rtl/log/log.h"
#include "engine/agentview/action/avaction_internal.h"
#include "engine/agentview/action/aveffect.h"
#include "engine/agentview/avhooks.h"
#include "engine/agentview/avmanager.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
// A blocked queue whose head is older than this gives up waiting.
constexpr double CONGESTION_SECONDS = 6.0;
// A head this old makes the view fire its triggers early to catch up.
constexpr double CATCH_UP_SECONDS = 2.0;
// Catching up stops once the head is younger than this, so fresh actions play normally.
constexpr double CATCH_UP_MIN_AGE = 0.05;
// The global sequence counts as stalled when its head is this old, once
// the clock is past the start.
constexpr double STALL_SECONDS = 5.0;
constexpr double STALL_START_SECONDS = 30.0;
// ActionsFlush counts before it compares with >=, so 99 passes run and the hundredth logs and
// stops.
constexpr uint32_t FLUSH_PASS_LIMIT = 100;
// The effect a release trigger attaches to the character.
constexpr uint32_t RELEASE_MODEL_FILE = 8502;

// State shared by all views. The per-view states are keyed by address, so ActionsForgetView must
// erase a view's entry before another view can appear at the same address and inherit it.
struct Actions {
    TList<ActionChar> sequence{&ActionChar::sequenceLink};
    ActionLastMark last{};
    float forced = INF;
    std::unordered_map<const CCharView*, CharActState> states;
};

Actions& A() {
    static Actions s_actions;
    return s_actions;
}

// The deferred call rides in the action's words.
struct Deferred {
    ActionDeferredFunc callback;
    void* context;
};
// Deferred starts at words[6]. With 8-byte pointers it takes 16 bytes, words[6] to words[9], so
// words needs at least ten entries there.
static_assert(sizeof(Deferred) <= sizeof(ActionChar::words) - 6 * sizeof(uint32_t));

// Copied as bytes because words[6] need not be aligned for a pointer; LoadDeferred reads it back
// the same way.
void StoreDeferred(ActionChar* action, const Deferred& deferred) {
    std::memcpy(&action->words[6], &deferred, sizeof deferred);
}

Deferred LoadDeferred(const ActionChar* action) {
    Deferred deferred;
    std::memcpy(&deferred, &action->words[6], sizeof deferred);
    return deferred;
}

// Runs the deferred calls that have reached the front of the sequence and stops at the first real
// action. With action A, call D1, action B and call D2 in line, finishing A runs D1, while D2
// waits for B. The head is read anew each turn because a callback may change the sequence.
void RunDue() {
    while (ActionChar* head = A().sequence.Head()) {
        if (head->code != ACTION_DEFERRED)
            return;
        // Copied out before the record that holds it is freed.
        const Deferred deferred = LoadDeferred(head);
        // Out of the sequence first: the call may queue more.
        ActionCharFree(head);
        if (deferred.callback)
            deferred.callback(deferred.context);
    }
}

uint32_t QueueLength(const CCharView* view) {
    uint32_t count = 0;
    for (ActionChar* a = view->m_actionQueue.Head(); a; a = view->m_actionQueue.Next(a))
        ++count;
    return count;
}

// A flooding server: the oldest action that waits for nothing goes (its
// effects show at once), else the oldest of all.
void DropOldest(CCharView* view) {
    // Needs a queue that is not empty, or there is no victim to finish; AddAction calls it only at
    // the limit.
    CharActState& st = CharActStateOf(view);
    ActionChar* victim = nullptr;
    for (ActionChar* a = view->m_actionQueue.Head(); a; a = view->m_actionQueue.Next(a))
        if (!ActionGateFlags(a->code)) {
            victim = a;
            break;
        }
    if (!victim)
        victim = view->m_actionQueue.Head();
    // One message per flood: AddAction rearms it when it finds the queue empty.
    if (!st.floodLogged) {
        st.floodLogged = true;
        LogMsg(LOG_SEVERITY_ERROR, "Agent %u: more than %u actions queued; the oldest are dropped", view->AgentIdOf(),
               ACTION_QUEUE_LIMIT);
    }
    ++st.dropped;
    FinishAction(victim);
}

// Callback of the triggers that ActionAddTrigger makes for a view without an agent id. No id leads
// back to the view, so they are delivered to the default view, or dropped when there is none.
void DeliverDefault(CTrigger* trigger) {
    if (CCharView* view = CharViewDefault())
        ActionsOnTrigger(view, trigger);
}

// Links the action into the wait list of the view's trigger of that kind
// (a new one due now when there is none) and takes it off the queue.
void WaitOn(CCharView* view, ActionChar* action, uint32_t kind) {
    CTrigger* trigger = FindTrigger(view, kind);
    if (!trigger)
        trigger = ActionAddTrigger(view, kind, 0, 0, 0);
    // Linked at the end, so the waiting actions are released in the order they were queued.
    trigger->m_actions.Link(action, LIST_LINK_BEFORE);
    if (AvCharActs().enterCombat)
        AvCharActs().enterCombat(view);
    // The action stays in the global sequence, so deferred calls queued after it keep waiting
    // until the trigger has finished it.
    MoveToSideline(view, action, false);
    view->m_animFlags |= ANIM_FLAG_BLOCKED;
}

// Fires (or, in a flush, cancels the kinds that only animate) the view's
// triggers up to the one that was last when the pass started.
uint32_t FireTriggers(CCharView* view, bool flush) {
    // Kept only for comparison and not dereferenced, since firing an earlier trigger may already
    // have removed it.
    CTrigger* last = view->m_triggerList.Tail();
    if (!last)
        return 0;
    // The count bounds the pass when the last trigger vanishes before its turn. With A, B and C
    // listed, if firing A removes C and adds D and E, the pass handles A, B and D and leaves E.
    uint32_t count = 0;
    for (CTrigger* t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
        ++count;
    uint32_t fired = 0;
    while (count--) {
        CTrigger* trigger = view->m_triggerList.Head();
        if (!trigger)
            break;
        const bool isLast = trigger == last;
        if (!flush || TriggerFiresInFlush(trigger->GetType()))
            TriggerFire(trigger);
        else
            TriggerCancel(trigger);
        ++fired;
        if (isLast)
            break;
    }
    return fired;
}

// Shows the effects of every action waiting on the trigger and finishes
// them; true when any waited.
bool ReleaseWaiting(CTrigger* trigger) {
    bool any = false;
    while (ActionChar* action = trigger->m_actions.Head()) {
        any = true;
        // The effects go first: FinishAction detaches whatever is still linked and frees the
        // action.
        ReleaseEffects(action);
        FinishAction(action);
    }
    return any;
}

// Moves everything waiting on the release trigger over to TRIGGER_HIT, after at most one hit
// reaction for the whole group. The actions are not finished here; that happens when TRIGGER_HIT
// is handled.
void HitRelease(CCharView* view, CTrigger* trigger) {
    if (!trigger->m_actions.Head())
        return;
    if (view->Flags() & AV_FLAG_ANIMATED) {
        EffectChar* damage = nullptr;
        bool severe = false;
        for (ActionChar* a = trigger->m_actions.Head(); a; a = trigger->m_actions.Next(a))
            for (EffectChar* e = a->effects.Head(); e; e = a->effects.Next(e)) {
                // The last damage effect found is the one that gets the reaction, while a
                // knockdown or death in any of the waiting actions makes the hit severe, whatever
                // the order.
                if (e->code == EFFECT_DAMAGE)
                    damage = e;
                else if (e->code == EFFECT_KNOCKDOWN || (e->code == EFFECT_STATUS_QUIET && (e->words[0] & CHAR_STATUS_DEAD)))
                    severe = true;
            }
        if (damage) {
            // Must be set before HitReaction, which receives these flags: a target that falls or
            // dies should not flinch as well.
            if (severe)
                damage->words[4] |= DAMAGE_FLAG_NO_FLINCH;
            HitReaction(view, damage->agent, damage->words[4], damage->words[3]);
            // Hands the target to the end trigger, whose case in ActionsOnTrigger makes a second
            // reaction on the agent stored in m_value.
            if (CTrigger* end = FindTrigger(view, TRIGGER_ATTACK_END))
                end->m_value = damage->agent;
            // Set after the call, so HitReaction gets the flags without it.
            damage->words[4] |= DAMAGE_FLAG_REACTED;
        }
    }
    CTrigger* hit = FindTrigger(view, TRIGGER_HIT);
    if (!hit)
        hit = ActionAddTrigger(view, TRIGGER_HIT, 0, 0, 0);
    // Linking into the other list takes the action off this one, which is what ends the loop.
    while (ActionChar* action = trigger->m_actions.Head())
        hit->m_actions.Link(action, LIST_LINK_BEFORE);
}

void ClearSkill(CharActState& st) {
    st.skill = 0;
    st.streakClass = 0;
}

}  // namespace

// Tells which trigger an action waits for. ACTION_WAIT_HIT gives 0x1 | 0x4 = 0x5 and waits on
// TRIGGER_HIT_RELEASE; ACTION_PROJECTILE gives 0x1 and waits on TRIGGER_HIT. Zero means no wait:
// such an action stops a blocked queue, and DropOldest prefers it as its victim.
uint32_t ActionGateFlags(uint32_t code) {
    switch (code) {
    case ACTION_WAIT_HIT:
    case ACTION_WAIT_SKILL_HIT: return ACTION_GATE_HIT | ACTION_GATE_RELEASE;
    case ACTION_WAIT_ATTACK_END:
    case ACTION_WAIT_SKILL_END: return ACTION_GATE_END;
    case ACTION_PROJECTILE:
    case ACTION_WAIT_SKILL_DONE: return ACTION_GATE_HIT;
    default: return 0;
    }
}

// A kind that actions can wait on belongs in this list. FireTriggers cancels the others during a
// flush, and ActionsFlush finishes actions left on the sideline without calling ReleaseEffects.
bool TriggerFiresInFlush(uint32_t kind) {
    switch (kind) {
    case TRIGGER_HIT:
    case TRIGGER_ATTACK_END:
    case TRIGGER_HIT_RELEASE:
    case TRIGGER_HIT_FLASH_END:
    case TRIGGER_PROJECTILE_ARRIVED:
    case TRIGGER_PICK_UP: return true;
    default: return false;
    }
}

// Creates the state on first use. The reference survives insertions for other views, but not
// ActionsForgetView for this one.
CharActState& CharActStateOf(CCharView* view) { return A().states[view]; }

void ActionsForgetView(CCharView* view) {
    A().states.erase(view);
    if (A().last.set && A().last.agent == view->AgentIdOf() && view->AgentIdOf())
        A().last.set = false;
    // The view frees its queued records itself; the sequence may now run.
    RunDue();
}

// Frees the deferred calls without running them; what their contexts point to is left untouched.
void ActionsDropDeferred() {
    for (ActionChar* a = A().sequence.Head(); a;) {
        // Read before the free, which would take the link along.
        ActionChar* next = A().sequence.Next(a);
        if (a->code == ACTION_DEFERRED)
            ActionCharFree(a);
        a = next;
    }
}

void ActionSetLastMark(uint32_t code, AgentId agent) { A().last = {true, code, agent}; }
// Clears only the flag; code and agent keep their old values, so readers must test set first.
void ActionClearLastMark() { A().last.set = false; }
ActionLastMark ActionGetLastMark() { return A().last; }
float ActionForcedActivation() { return A().forced; }
void ActionSetForcedActivation(float seconds) { A().forced = seconds; }

// The new action enters two lists: the view's queue, which decides when it is performed, and the
// global sequence, which holds back later deferred calls. At 256 queued actions one is dropped
// first, so the queue ends at 256 again.
ActionChar* AddAction(CCharView* view, uint32_t code) {
    if (QueueLength(view) >= ACTION_QUEUE_LIMIT)
        DropOldest(view);
    else if (view->m_actionQueue.Head() == nullptr)
        CharActStateOf(view).floodLogged = false;
    ActionChar* action = ActionCharAlloc();
    action->code = code;
    action->agent = view->AgentIdOf();
    // The ages for congestion, catching up and stalling are all measured from this time.
    action->created = TriggersClock();
    view->m_actionQueue.Link(action, LIST_LINK_BEFORE);
    A().sequence.Link(action, LIST_LINK_BEFORE);
    return action;
}

// Ends an action wherever it is linked. It does not show effects, so callers that want them
// visible call ReleaseEffects first. Deferred calls may run before it returns, so loops over the
// lists must read the head again or stop.
void FinishAction(ActionChar* action) {
    // The effects outlive the action here, so none may keep an owner pointer to the freed record.
    while (EffectChar* effect = action->effects.Head()) {
        effect->effectLink.Unlink();
        effect->owner = nullptr;
    }
    ActionCharFree(action);
    RunDue();
}

void MoveToSideline(CCharView* view, ActionChar* action, bool leaveSequence) {
    ASSERT_MSG(action->queueLink.IsLinked(), "action->queueLink.IsLinked()");
    view->m_actionSidelineQueue.Link(action, LIST_LINK_BEFORE);
    // An action that leaves the sequence no longer holds back deferred calls, and it may have been
    // the head, so those now due run at once.
    if (leaveSequence) {
        ASSERT_MSG(action->sequenceLink.IsLinked(), "action->sequenceLink.IsLinked()");
        action->sequenceLink.Unlink();
        RunDue();
    }
}

// Calls back immediately when nothing is queued in any view. Otherwise the call joins the end of
// the sequence only, with no view queue, and RunDue makes it once everything ahead has gone.
void RunWhenActionsDone(ActionDeferredFunc callback, void* context) {
    if (!A().sequence.Head()) {
        if (callback)
            callback(context);
        return;
    }
    ActionChar* action = ActionCharAlloc();
    action->code = ACTION_DEFERRED;
    action->created = TriggersClock();
    StoreDeferred(action, {callback, context});
    A().sequence.Link(action, LIST_LINK_BEFORE);
}

uint32_t ActionSequenceCount() {
    uint32_t count = 0;
    for (ActionChar* a = A().sequence.Head(); a; a = A().sequence.Next(a))
        ++count;
    return count;
}

// Actions join at the end, so the head is the oldest. A head created at 31.0 counts as stalled at
// clock 36.5, being 5.5 seconds old; before clock 30 nothing does.
bool ActionsStalled() {
    const ActionChar* head = A().sequence.Head();
    const double now = TriggersClock();
    return head && now - head->created > STALL_SECONDS && now > STALL_START_SECONDS;
}

void FlushDefaultView() {
    if (CCharView* view = CharViewDefault())
        ActionsFlush(view);
}

CTrigger* ActionAddTrigger(CCharView* view, uint32_t kind, float delay, uintptr_t value, uint32_t word) {
    if (view->AgentIdOf())
        return view->AddTrigger(delay, kind, value, word);
    // This kind of trigger has no separate word, so the word travels in the context pointer. It
    // must also be linked by hand for FindTrigger and the flush to see it.
    CTrigger* trigger =
        TriggerCreateCallback(kind, delay, value, reinterpret_cast<void*>(uintptr_t(word)), DeliverDefault);
    view->m_triggerList.Link(trigger, LIST_LINK_BEFORE);
    return trigger;
}

CTrigger* FindTrigger(CCharView* view, uint32_t kind) {
    for (CTrigger* t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
        if (t->GetType() == kind)
            return t;
    return nullptr;
}

void CancelFirstTrigger(CCharView* view, uint32_t kind) {
    CTrigger* trigger = FindTrigger(view, kind);
    if (!trigger)
        return;
    // The actions waiting on it would sit aside until the next flush with
    // their effects held back: they show now.
    ReleaseWaiting(trigger);
    TriggerCancel(trigger);
    // The animation's own pending marks go with their last trigger.
    if (!FindTrigger(view, kind)) {
        // A pending mark may be cleared only when no trigger of the kind remains, because another
        // one would still stand for a pending start.
        if (kind == TRIGGER_SWING_START)
            view->m_animFlags &= ~ANIM_FLAG_SWING_PENDING;
        else if (kind == TRIGGER_ACTIVATION_START)
            view->m_animFlags &= ~ANIM_FLAG_ACTIVATION_PENDING;
    }
}

// Performs actions from the head until the queue is empty or blocked. With a blocked queue of
// WAIT_HIT, WAIT_ATTACK_END and ATTACK, the first two move to triggers 8 and 7 and the attack
// stays until a trigger case clears the flag.
void ProcessActions(CCharView* view) {
    uint32_t loop = 0;
    while (ActionChar* head = view->m_actionQueue.Head()) {
        if (++loop > ACTION_PASS_LIMIT) {
            LogMsg(LOG_SEVERITY_ERROR, "Agent %u: more than %u actions in one pass; the rest waits", view->AgentIdOf(),
                   ACTION_PASS_LIMIT);
            return;
        }
        if (view->m_animFlags & ANIM_FLAG_BLOCKED) {
            const uint32_t gate = ActionGateFlags(head->code);
            if (gate & ACTION_GATE_HIT)
                WaitOn(view, head, (gate & ACTION_GATE_RELEASE) ? TRIGGER_HIT_RELEASE : TRIGGER_HIT);
            else if (gate & ACTION_GATE_END)
                WaitOn(view, head, TRIGGER_ATTACK_END);
            else
                return;
            continue;
        }
        PerformAction(view, head);
        // A case that left its action at the head would spin.
        if (view->m_actionQueue.Head() == head) {
            // Logged before finishing, because FinishAction frees the record that holds the code.
            LogMsg(LOG_SEVERITY_ERROR, "Agent %u: action %u not performed", view->AgentIdOf(), head->code);
            FinishAction(head);
        }
    }
}

// Makes the same choice as the blocked branch of ProcessActions, but without a case for ungated
// codes: those would wait on TRIGGER_ATTACK_END.
void PerformWait(CCharView* view, ActionChar* action) {
    const uint32_t gate = ActionGateFlags(action->code);
    if (gate & ACTION_GATE_HIT)
        WaitOn(view, action, (gate & ACTION_GATE_RELEASE) ? TRIGGER_HIT_RELEASE : TRIGGER_HIT);
    else
        WaitOn(view, action, TRIGGER_ATTACK_END);
}

void ActionsUpdate(CCharView* view) {
    const AvCharActCalls& calls = AvCharActs();
    if (view->ViewFlags() & CHAR_VIEW_DEATH_DUE) {
        // ActionsFlush performs the queue first only when the view is not blocked.
        view->m_animFlags &= ~ANIM_FLAG_BLOCKED;
        view->SetViewFlag(CHAR_VIEW_DEATH_DUE, false);
        if (calls.leaveCombat)
            calls.leaveCombat(view);
        // Set before the filters and the flush, so both see the view as dead. Animation 62 comes
        // after the flush, so that no flushed action replaces it.
        view->SetViewFlag(CHAR_VIEW_DEAD, true);
        if (ManagerIsInitialized() && view->AgentIdOf())
            ManagerApplyFilters(view);
        ActionsFlush(view);
        view->SetGroundAlign(true);
        if (calls.playAnimation)
            calls.playAnimation(view, 62);
        view->RefreshLabel(view->Flags(), view->Flags(), true);
        if (calls.selectRefresh)
            calls.selectRefresh(view->AgentIdOf());
        return;
    }
    ActionChar* head = view->m_actionQueue.Head();
    if (!head)
        return;
    const double now = TriggersClock();
    if (view->m_animFlags & ANIM_FLAG_BLOCKED) {
        // A blocked queue gets 6 seconds. After that the flag is dropped and, the head being older
        // than 2 seconds too, control falls through to the catch-up loop.
        if (now - head->created <= CONGESTION_SECONDS)
            return;
        LogMsg(LOG_SEVERITY_ERROR, "ActionChar queue congestion (agent %u)", view->AgentIdOf());
        view->m_animFlags &= ~ANIM_FLAG_BLOCKED;
    }
    if (now - head->created < CATCH_UP_SECONDS) {
        ProcessActions(view);
        return;
    }
    // A late view catches up instead of playing stale animations at full
    // length.
    for (uint32_t loop = 0; loop < ACTION_PASS_LIMIT; ++loop) {
        head = view->m_actionQueue.Head();
        if (!head || now - head->created < CATCH_UP_MIN_AGE)
            break;
        const uint32_t fired = FireTriggers(view, false);
        ProcessActions(view);
        // A round that fired nothing and left the same head cannot make progress, so the rest
        // waits for the next frame.
        if (!fired && view->m_actionQueue.Head() == head)
            break;
    }
}

// Brings the view to rest: every queued action is performed or finished and no trigger remains.
// Firing and performing alternate because each can create work for the other.
void ActionsFlush(CCharView* view) {
    if (!(view->m_animFlags & ANIM_FLAG_BLOCKED))
        ProcessActions(view);
    uint32_t loop = 0;
    while (view->m_triggerList.Head() || view->m_actionQueue.Head()) {
        if (++loop >= FLUSH_PASS_LIMIT) {
            LogMsg(LOG_SEVERITY_ERROR, "Agent %u: the flush of the actions did not settle", view->AgentIdOf());
            break;
        }
        FireTriggers(view, true);
        // Nothing left to wait for.
        if (!view->m_triggerList.Head())
            view->m_animFlags &= ~ANIM_FLAG_BLOCKED;
        ProcessActions(view);
    }
    // Finds nothing when the loop settled; after the pass limit it gives the remaining triggers
    // one last turn.
    FireTriggers(view, true);
    // The waiting actions go before the triggers, so the triggers cancelled below have no action
    // left in their lists.
    while (ActionChar* action = view->m_actionSidelineQueue.Head())
        FinishAction(action);
    while (ActionChar* action = view->m_actionQueue.Head())
        FinishAction(action);
    while (CTrigger* trigger = view->m_triggerList.Head())
        TriggerCancel(trigger);
    view->m_animFlags &= ~ANIM_FLAG_BLOCKED;
}

void ActionsOnTrigger(CCharView* view, CTrigger* trigger) {
    CharActState& st = CharActStateOf(view);
    const AvCharActCalls& calls = AvCharActs();
    switch (trigger->GetType()) {
    case TRIGGER_RELEASE_MODEL:
        if (calls.linkAttach)
            calls.linkAttach(view, 0, 0, RELEASE_MODEL_FILE, 1.0f, 1);
        break;
    case TRIGGER_HIT: {
        view->m_animFlags &= ~ANIM_FLAG_BLOCKED;
        bool any = false;
        while (ActionChar* action = trigger->m_actions.Head()) {
            any = true;
            switch (action->code) {
            case ACTION_WAIT_HIT:
                if (calls.linkRemove)
                    calls.linkRemove(view, 0, 0);
                break;
            case ACTION_PROJECTILE: LaunchProjectile(view, action); break;
            case ACTION_WAIT_SKILL_HIT:
            case ACTION_WAIT_SKILL_DONE: {
                // Reads the skill while it is still set; ClearSkill comes only after the loop.
                UiMsgAgentSkill msg{view->AgentIdOf(), st.skill};
                AvBroadcast(UI_MSG_AGENT_SKILL_FINISHED, &msg);
                break;
            }
            default: break;
            }
            ReleaseEffects(action);
            FinishAction(action);
        }
        // While an end trigger is pending the attack is not over, so the skill is kept and the end
        // case clears it.
        if (any && !FindTrigger(view, TRIGGER_ATTACK_END))
            ClearSkill(st);
        break;
    }
    case TRIGGER_ATTACK_END: {
        // HitRelease stores the target here. The value is as wide as a pointer, so its range is
        // checked before it is narrowed to an agent id; zero means no target.
        if (trigger->m_value && trigger->m_value < AGENT_ID_LIMIT)
            HitReaction(view, AgentId(trigger->m_value), DAMAGE_FLAG_NO_FLINCH, 0);
        view->m_animFlags &= ~ANIM_FLAG_BLOCKED;
        if (ReleaseWaiting(trigger))
            ClearSkill(st);
        break;
    }
    case TRIGGER_HIT_RELEASE: HitRelease(view, trigger); break;
    case TRIGGER_HIT_FLASH_END:
        if (view->Model())
            ModelRemoveMaterialId(view->Model(), 8);
        view->SetViewFlag(CHAR_VIEW_HIT_FLASH, false);
        break;
    // Leaves the blocked flag alone, unlike the hit and end cases.
    case TRIGGER_PROJECTILE_ARRIVED: ReleaseWaiting(trigger); break;
    case TRIGGER_PICK_UP:
        if (calls.completePickUps)
            calls.completePickUps(view->AgentIdOf());
        break;
    case TRIGGER_SWING_SOUND:
        if ((view->Flags() & AV_FLAG_ANIMATED) && calls.modelSound)
            calls.modelSound(view, 5);
        break;
    default: break;
    }
}

void CompleteDefaultViewAction(uint32_t projectileId) {
    CCharView* view = CharViewDefault();
    if (!view)
        return;
    // Looks among the waiting actions first, then in the queue. The return after FinishAction is
    // needed because the loop would otherwise step on from a freed record.
    for (ActionChar* a = view->m_actionSidelineQueue.Head(); a; a = view->m_actionSidelineQueue.Next(a))
        if (a->code == ACTION_PROJECTILE_HIT && a->words[0] == projectileId) {
            ReleaseEffects(a);
            FinishAction(a);
            return;
        }
    for (ActionChar* a = view->m_actionQueue.Head(); a; a = view->m_actionQueue.Next(a))
        if (a->code == ACTION_PROJECTILE_HIT && a->words[0] == projectileId) {
            ReleaseEffects(a);
            FinishAction(a);
            return;
        }
}
