// The queuing operations by agent id, the marks they set, and the start
// and end of the actions' part of the views.
#include "base/rtl/log/log.h"
#include "engine/agentview/action/avaction.h"
#include "engine/agentview/action/avaction_internal.h"
#include "engine/agentview/action/aveffect.h"
#include "engine/agentview/avhooks.h"

#include <bit>
#include <cmath>
#include <limits>

namespace {

// Calls naming an agent without a character view come from the server's
// messages: logged, never fatal.
CCharView* Find(const char* call, AgentId agent) {
    CCharView* view = CharViewOf(agent);
    if (!view)
        LogMsg(LOG_SEVERITY_WARNING, "%s: agent %u has no character view", call, agent);
    return view;
}

// Returns null when the agent has no view, so callers must test the result before they fill in the
// words.
ActionChar* Queue(const char* call, AgentId agent, uint32_t code) {
    CCharView* view = Find(call, agent);
    if (!view)
        return nullptr;
    ActionChar* action = AddAction(view, code);
    return action;
}

// Queues a code that marks itself as the last action.
void QueueMarked(const char* call, AgentId agent, uint32_t code) {
    // The mark is set only if the action was really queued; an unknown agent leaves the earlier
    // mark in place.
    if (Queue(call, agent, code))
        ActionSetLastMark(code, agent);
}

// For actions that end the run of marked ones: the last mark is dropped, but again only when
// something was queued.
ActionChar* QueueClearing(const char* call, AgentId agent, uint32_t code) {
    ActionChar* action = Queue(call, agent, code);
    if (action)
        ActionClearLastMark();
    return action;
}

void ViewUpdate(CCharView* view, float seconds) {
    EffectsUpdate(view, seconds);
    ActionsUpdate(view);
}

void ViewFlush(CCharView* view) {
    EffectsFlush(view);
    ActionsFlush(view);
}

// The hook passes untyped pointers, so whoever calls it must hand over a character view and a
// CTrigger.
void TriggerHook(CAgentView* view, void* trigger) {
    ActionsOnTrigger(static_cast<CCharView*>(view), static_cast<CTrigger*>(trigger));
}

void StatusHook(AgentId agent, uint32_t status) { CharSetStatus(agent, status, false, true); }

// The character data advances first, so the default view's step already sees the new values.
void AdvanceHook(float seconds) {
    AdvanceCharData(seconds);
    // The default view is no manager's view: its step runs here.
    if (CCharView* view = CharViewDefault())
        ViewUpdate(view, seconds);
}

}  // namespace

void AvActionInit() {
    g_avHooks.charViewUpdate = ViewUpdate;
    g_avHooks.charTrigger = TriggerHook;
    g_avHooks.charViewFlush = ViewFlush;
    g_avHooks.charViewDestroyed = ActionsForgetView;
    g_avHooks.charSetStatus = StatusHook;
    g_avHooks.advanceCharData = AdvanceHook;
    g_avHooks.actionsStalled = ActionsStalled;
    g_avHooks.flushDefaultView = FlushDefaultView;
}

// Flushes the default view before anything is taken down, then drops deferred calls, hooks and
// marks. Of the hooks set by AvActionInit, charViewDestroyed alone stays in place, so that views
// destroyed later still reach ActionsForgetView.
void AvActionShutdown() {
    if (CCharView* view = CharViewDefault())
        ViewFlush(view);
    ActionsDropDeferred();
    CharDataForgetAllMissing();
    g_avHooks.charViewUpdate = nullptr;
    g_avHooks.charTrigger = nullptr;
    g_avHooks.charViewFlush = nullptr;
    g_avHooks.charSetStatus = nullptr;
    g_avHooks.advanceCharData = nullptr;
    g_avHooks.actionsStalled = nullptr;
    g_avHooks.flushDefaultView = nullptr;
    ActionClearLastMark();
    // Infinity is the value SkillActivate reads as "nothing forced".
    ActionSetForcedActivation(std::numeric_limits<float>::infinity());
    // The views still there forget their states as they go.
}

void AvCharAction0(AgentId agent) { QueueMarked("AvCharAction0", agent, ACTION_WAIT_HIT); }
void AvCharAction1(AgentId agent) { QueueMarked("AvCharAction1", agent, ACTION_WAIT_ATTACK_END); }
// Leaves the last mark as it is, unlike the calls that go through QueueMarked or QueueClearing.
void AvCharAction2(AgentId agent) { Queue("AvCharAction2", agent, ACTION_CANCEL_ATTACK); }

// Fills the words Attack reads. Word 1 is left at 0 for the streak class that is written when the
// attack is performed.
void AvCharAttack(AgentId agent, AgentId target, uint32_t variant) {
    ActionChar* action = QueueClearing("AvCharAttack", agent, ACTION_ATTACK);
    if (!action)
        return;
    // The view cannot be null here, since queuing for this agent has just succeeded.
    CharActState& st = CharActStateOf(CharViewOf(agent));
    action->words[0] = target;
    action->words[1] = 0;
    action->words[2] = variant;
    // The mark is read and cleared when the attack is queued, not when it is performed, so exactly
    // one attack or finished skill uses it up.
    action->words[3] = st.nextAttack;
    st.nextAttack = false;
}

// Marking twice before an attack has the effect of marking once, as this is a flag and not a
// count.
void AvCharMarkNextAttack(AgentId agent) {
    if (CCharView* view = Find("AvCharMarkNextAttack", agent))
        CharActStateOf(view).nextAttack = true;
}

void AvCharEmote(AgentId agent, uint32_t sequence, uint32_t variant, uint32_t flags) {
    if (ActionChar* action = QueueClearing("AvCharEmote", agent, ACTION_EMOTE)) {
        action->words[0] = sequence;
        // The words do not follow the order of the parameters: Emote expects the flags in word 1
        // and the variant in word 2.
        action->words[1] = flags;
        action->words[2] = variant;
    }
}

void AvCharAction6(AgentId agent, uint32_t a, uint32_t b) {
    if (ActionChar* action = QueueClearing("AvCharAction6", agent, ACTION_PROFESSION_ANIM)) {
        action->words[0] = a;
        // This word alone decides the ghost in ProfessionAnim, which does not read word 0.
        action->words[1] = b;
    }
}

void AvCharAction7(AgentId agent, uint32_t sequence, uint32_t level) {
    if (ActionChar* action = QueueClearing("AvCharAction7", agent, ACTION_LEVEL_GHOST)) {
        action->words[0] = sequence;
        action->words[1] = level;
    }
}

void AvCharAction8(AgentId agent, uint32_t sequence, uint32_t level) {
    if (ActionChar* action = QueueClearing("AvCharAction8", agent, ACTION_RANK_GHOST)) {
        action->words[0] = sequence;
        action->words[1] = level;
    }
}

void AvCharAction9(AgentId agent, uint32_t slot, uint32_t item) {
    if (ActionChar* action = QueueClearing("AvCharAction9", agent, ACTION_EQUIP)) {
        action->words[0] = slot;
        action->words[1] = item;
    }
}

// Queues a projectile whose words hold the floats as raw bits. Word 0 is the id that
// AvCharAction12 must repeat for the hit to find its flight.
void AvCharSkillEffect(AgentId agent, const float point[2], uint32_t plane, float flightTime, uint32_t effectId,
                       uint32_t projectileId) {
    ActionChar* action = Queue("AvCharSkillEffect", agent, ACTION_PROJECTILE);
    if (!action)
        return;
    ActionSetLastMark(ACTION_PROJECTILE, agent);
    action->words[0] = projectileId;
    // NaN, infinite and negative times are stored as 0, which means arrival without delay.
    action->words[1] = std::bit_cast<uint32_t>(std::isfinite(flightTime) && flightTime > 0 ? flightTime : 0.0f);
    action->words[2] = effectId;
    action->words[3] = std::bit_cast<uint32_t>(point[0]);
    action->words[4] = std::bit_cast<uint32_t>(point[1]);
    action->words[5] = plane;
}

// Falls back to the default view when the agent has none, so a hit can still be performed after
// its target's view is gone. The mark then names agent 0, and nothing is logged.
void AvCharAction12(AgentId agent, uint32_t projectileId, uint32_t value) {
    CCharView* view = CharViewOf(agent);
    if (!view) {
        view = CharViewDefault();
        agent = 0;
    }
    if (!view)
        return;
    ActionChar* action = AddAction(view, ACTION_PROJECTILE_HIT);
    action->words[0] = projectileId;
    action->words[1] = value;
    ActionSetLastMark(ACTION_PROJECTILE_HIT, agent);
}

void AvCharAction13(AgentId agent, uint32_t value) {
    if (ActionChar* action = QueueClearing("AvCharAction13", agent, ACTION_PICK_UP))
        action->words[0] = value;
}

void AvCharAction15(AgentId agent) { QueueClearing("AvCharAction15", agent, ACTION_MONSTER_GEOMETRY); }
void AvCharAction17(AgentId agent) { QueueMarked("AvCharAction17", agent, ACTION_WAIT_SKILL_HIT); }
void AvCharAction18(AgentId agent) { QueueMarked("AvCharAction18", agent, ACTION_WAIT_SKILL_END); }
// Performed by CancelAttack, which for this code also shows the interrupt ghost and reports the
// skill as stopped.
void AvCharKnockDown(AgentId agent) { Queue("AvCharKnockDown", agent, ACTION_INTERRUPT); }

// Queues ACTION_SKILL_USE, while AvCharSkillUse below queues ACTION_SKILL_ACTIVATE, so the names
// and codes do not match up. The words are laid out as for an attack, with the skill in word 2,
// and the mark for the next attack is used up in the same way.
void AvCharSkillFinish(AgentId agent, AgentId target, uint32_t skill) {
    ActionChar* action = QueueClearing("AvCharSkillFinish", agent, ACTION_SKILL_USE);
    if (!action)
        return;
    CharActState& st = CharActStateOf(CharViewOf(agent));
    action->words[0] = target;
    action->words[1] = 0;
    action->words[2] = skill;
    action->words[3] = st.nextAttack;
    st.nextAttack = false;
}

void AvCharAction22(AgentId agent) { QueueMarked("AvCharAction22", agent, ACTION_WAIT_SKILL_DONE); }
void AvCharAction23(AgentId agent) { Queue("AvCharAction23", agent, ACTION_INTERRUPT_ACTIVATION); }

void AvCharAction24(AgentId agent, float seconds) {
    // Infinity must be refused because it would read as "nothing forced". Zero is accepted and
    // makes the next activation hit at once, without an animation.
    if (!std::isfinite(seconds) || seconds < 0) {
        LogMsg(LOG_SEVERITY_WARNING, "AvCharAction24: agent %u, %g seconds refused", agent, double(seconds));
        return;
    }
    if (ActionChar* action = Queue("AvCharAction24", agent, ACTION_FORCE_ACTIVATION))
        action->words[0] = std::bit_cast<uint32_t>(seconds);
}

// Here the skill is in word 1, not in word 2 as in AvCharSkillFinish, because SkillActivate reads
// it there.
void AvCharSkillUse(AgentId agent, AgentId target, uint32_t skill) {
    if (ActionChar* action = QueueClearing("AvCharSkillUse", agent, ACTION_SKILL_ACTIVATE)) {
        action->words[0] = target;
        action->words[1] = skill;
    }
}

void AvCharAction27(AgentId agent, uint32_t slot) {
    if (ActionChar* action = QueueClearing("AvCharAction27", agent, ACTION_UNEQUIP))
        action->words[0] = slot;
}

namespace {

// A look call on the agent's view, at once: the actions' table names what
// draws it (nothing without an entry).
template <class Call>
void OnView(const char* name, AgentId agent, Call call) {
    if (CCharView* view = CharViewOf(agent))
        call(AvCharActs(), view);
    else
        LogMsg(LOG_SEVERITY_WARNING, "%s: agent %u has no view", name, agent);
}

}  // namespace

void AvCharSetNpcMarker(AgentId agent, uint32_t index) {
    OnView("AvCharSetNpcMarker", agent, [&](const AvCharActCalls& c, CCharView* view) {
        if (c.setNpcMarker)
            c.setNpcMarker(view, index);
    });
}

void AvCharClearNpcMarker(AgentId agent) {
    OnView("AvCharClearNpcMarker", agent, [](const AvCharActCalls& c, CCharView* view) {
        if (c.clearNpcMarker)
            c.clearNpcMarker(view);
    });
}

void AvCharRefreshComposite(AgentId agent) {
    OnView("AvCharRefreshComposite", agent, [](const AvCharActCalls& c, CCharView* view) {
        if (c.rebuildModel)
            c.rebuildModel(view);
    });
}

void AvCharSetGlow(AgentId agent, uint32_t index) {
    OnView("AvCharSetGlow", agent, [&](const AvCharActCalls& c, CCharView* view) {
        if (c.setGlow)
            c.setGlow(view, index);
    });
}

void AvCharSetHideTeamColors(AgentId agent, bool hide) {
    OnView("AvCharSetHideTeamColors", agent, [&](const AvCharActCalls& c, CCharView* view) {
        if (c.setTeamColorHidden)
            c.setTeamColorHidden(view, hide);
    });
}

void AvCharRunDeferred(ActionDeferredFunc callback, void* context) { RunWhenActionsDone(callback, context); }
