// The effect queue of the character views: how effects attach to actions,
// how each is shown, death and resurrection, and the setters by agent id.
#include "engine/agentview/action/aveffect.h"
#include "engine/agentview/action/avcombo.h"

#include "base/rtl/log/log.h"
#include "base/rtl/math/math.h"
#include "engine/agentview/action/avaction.h"
#include "engine/agentview/action/avaction_internal.h"
#include "engine/agentview/avghost.h"
#include "engine/agentview/avhooks.h"
#include "engine/agentview/avinterface.h"
#include "engine/agentview/avmanager.h"
#include "engine/text/text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

namespace {

// The table of calls into the rest of the action code. An entry can be unset, so test it before
// calling; an effect then goes on without that part.
const AvCharActCalls& C() { return AvCharActs(); }

// Effects carry their arguments in uint32_t words. F and Fl pass a float through such a word bit
// for bit, so a fraction comes out exactly as it went in; a numeric cast would cut -0.25 down to
// 0.
uint32_t F(float value) { return std::bit_cast<uint32_t>(value); }
float Fl(uint32_t word) { return std::bit_cast<float>(word); }

bool Focus(const CCharView* view) { return view && (view->ViewFlags() & CHAR_VIEW_CAMERA_FOCUS); }

// Agent 0 stands for the default view here. The result can be null when the agent's view is gone,
// which ReleaseEffects has to handle.
CCharView* HolderOf(const EffectChar* effect) {
    return effect->agent ? CharViewOf(effect->agent) : CharViewDefault();
}

// Setters must check the stat before CharDataStat, because that takes whatever is not the energy
// for the health: an unknown number would silently change the health.
bool StatOk(const char* call, AgentId agent, uint32_t stat) {
    if (stat == AV_CHAR_STAT_ENERGY || stat == AV_CHAR_STAT_HEALTH)
        return true;
    LogMsg(LOG_SEVERITY_WARNING, "%s: agent %u, stat %u refused", call, agent, stat);
    return false;
}

// Clamping does not catch a NaN: both comparisons in CharStatClampedAdd are false for it, so it
// would be stored in the fraction and stay there through each later addition.
bool FiniteOk(const char* call, AgentId agent, float value) {
    if (std::isfinite(value))
        return true;
    LogMsg(LOG_SEVERITY_WARNING, "%s: agent %u, a value that is no number refused", call, agent);
    return false;
}

// The table entry for a setter; null (logged) for an agent id no agent can
// have, so that messages cannot grow the table without bound.
CCharData* Entry(const char* call, AgentId agent) {
    if (!agent || agent >= AGENT_ID_LIMIT) {
        LogMsg(LOG_SEVERITY_WARNING, "%s: agent %u refused", call, agent);
        return nullptr;
    }
    return CharDataGet(agent, true);
}

// Adds to the fraction as CharStatShown gives it, not to the raw fractionB, and returns the part
// of the delta that the clamp let through: a shown 0.1 with a delta of -0.3 leaves 0 and returns
// -0.1.
float ApplyDelta(CCharStat& stat, float delta) {
    const CharStatAdd add = CharStatClampedAdd(CharStatShown(stat), delta);
    stat.fractionB = add.result;
    return add.applied;
}

bool ObserverMode() { return g_avHooks.missionIsObserver && g_avHooks.missionIsObserver(); }

bool IsOwnPlayer(const CCharView* view) { return view && (view->ViewFlags() & CHAR_VIEW_OWN_PLAYER); }

// Takes two amounts: amount is the full change and gives the number on screen, applied is what the
// stored data really took and moves the shown health. The numbers appear only if the own player is
// the target or the source, or if an observer has the camera on the target.
void ShowStatChange(CCharView* view, AgentId source, float amount, float applied, uint32_t type, uint32_t gain) {
    const bool observer = ObserverMode();
    CCharView* sourceView = CharViewOf(source);
    const bool numbers = IsOwnPlayer(view) || (Focus(view) && observer) || IsOwnPlayer(sourceView);
    if (numbers) {
        // amount is a fraction of the shown maximum: -0.1 of 480 gives -48 points, and the monitor
        // message below carries it as a positive 48.
        const int32_t points = MathRoundToInt(float(view->DataVisible().health.max) * amount);
        // The colour also decides what follows: 0xFFFF8080 marks a loss on a view whose allegiance
        // is not 3, or any loss seen by an observer, and the monitor and damage-taken messages are
        // tied to it.
        const uint32_t argb = gain ? 0xFF00FFFF : (observer || view->Allegiance() != 3) ? 0xFFFF8080 : 0xFFFFFF00;
        if ((observer || argb == 0xFFFF8080) && (points < 0 || (points == 0 && !gain))) {
            UiMsgAgentDamageMonitor msg{-points, type};
            AvBroadcast(UI_MSG_AGENT_DAMAGE_MONITOR, &msg);
        }
        if (view->Alpha()) {
            const uint32_t skill = CharActStateOf(view).skill;
            if (skill)
                view->ShowFloatSkillNumber(skill, points, source, 0);
            else
                view->ShowFloatNumber(points, source, 0);
        } else if (!observer && argb == 0xFFFF8080) {
            UiMsgAgentDamageTaken msg{argb, 1};
            AvBroadcast(UI_MSG_AGENT_DAMAGE_TAKEN, &msg);
        }
    }
    // A view shown as dead keeps the health that SetDead set to 0; a late change must not move it.
    if (!(view->DataVisible().status & CHAR_STATUS_DEAD))
        ApplyDelta(view->DataVisibleToChange().health, applied);
}

// The view flag allows one flash at a time. A further hit while it is set neither adds the
// material again nor queues a second end trigger, so the running flash keeps its own 0.15 seconds.
void HitFlash(CCharView* view) {
    if (!ManagerIsShown() || (view->ViewFlags() & CHAR_VIEW_HIT_FLASH))
        return;
    view->SetViewFlag(CHAR_VIEW_HIT_FLASH, true);
    if (view->Model())
        ModelAddMaterialId(view->Model(), 8);
    ActionAddTrigger(view, TRIGGER_HIT_FLASH_END, 0.15f, 0, 0);
}

void EnterCombat(CCharView* view) {
    if (view && C().enterCombat)
        C().enterCombat(view);
}

void ShowDamage(CCharView* view, EffectChar* effect) {
    const uint32_t* e = effect->words;
    float amount = Fl(e[1]);
    const uint32_t flags = e[4];
    // DAMAGE_FLAG_NO_CHANGE leaves out the number and the health change only; the flash, the
    // combat state and the attacker's hit reaction below still take place.
    if (!(flags & DAMAGE_FLAG_NO_CHANGE)) {
        if (amount > 0) {
            LogMsg(LOG_SEVERITY_ERROR, "Agent %u: damage of %g shown as no change", view->AgentIdOf(),
                   double(amount));
            amount = 0;
        }
        ShowStatChange(view, e[0], amount, amount == 0 ? 0 : Fl(e[2]), e[3], 0);
    }
    HitFlash(view);
    EnterCombat(view);
    // The chance of a sound is twice the lost fraction: a loss of 0.25 sounds about half of the
    // time, and one above 0.5 each time. The size of the loss also picks among the three sound
    // numbers.
    if (amount != 0 && float(std::rand()) / float(RAND_MAX) < -2 * amount && C().modelSound)
        C().modelSound(view, amount <= -0.5f ? 4 : amount <= -0.25f ? 3 : 2);
    const ActionChar* owner = effect->owner;
    // The owner is the action the effect waited on, so its view is the attacker's. An effect
    // without an owner has no attacker to react, and the work ends here.
    CCharView* ownerView = owner ? (owner->agent ? CharViewOf(owner->agent) : CharViewDefault()) : nullptr;
    if (!ownerView)
        return;
    EnterCombat(ownerView);
    const bool allyA = view->ViewFlags() & CHAR_VIEW_PARTY_ALLY, allyB = ownerView->ViewFlags() & CHAR_VIEW_PARTY_ALLY;
    if (allyA != allyB && C().hostileMusic)
        C().hostileMusic();
    // Works on copies, so that what the owning action adds for the hit reaction stays out of the
    // effect's words. For a projectile, the damage type comes from the action instead of the
    // effect.
    uint32_t f = flags, type = e[3];
    if (owner->code == ACTION_WAIT_SKILL_DONE)
        f |= DAMAGE_FLAG_NO_IMPACT_SOUND;
    if (owner->code == ACTION_PROJECTILE_HIT) {
        f |= DAMAGE_FLAG_PROJECTILE;
        type = owner->words[1];
    }
    if (!(flags & DAMAGE_FLAG_REACTED))
        HitReaction(ownerView, view->AgentIdOf(), f, type);
}

// Reads the words as AvCharStatEffect11 fills them: source, stat, full amount, applied amount,
// type, flags. Flag 0x1 holds back the change of the shown stat and its number, but not the ghost.
void ShowStatChangeEffect(CCharView* view, const uint32_t* e) {
    const uint32_t flags = e[5];
    const uint32_t ghostFlags = Focus(view) || Focus(CharViewOf(e[0])) ? 4 : 0;
    // Energy takes a short way: no number, no flash and no entry into combat, and the same ghost
    // for a gain and a loss.
    if (e[1] == AV_CHAR_STAT_ENERGY) {
        if (!(flags & 0x1))
            ApplyDelta(view->DataVisibleToChange().energy, Fl(e[3]));
        if (C().queueGhost)
            C().queueGhost(view, 9185, 6, ghostFlags, 0);
        return;
    }
    const float x = Fl(e[2]);
    // A change of exactly 0 leaves both at 0: it queues no ghost, and ShowStatChange treats it
    // like a loss of no points.
    uint32_t gain = 0, ghost = 0;
    if (x > 0) {
        gain = 2;
        ghost = 9185;
    } else if (x < 0) {
        EnterCombat(view);
        HitFlash(view);
        ghost = 9182;
    }
    if (!(flags & 0x1))
        ShowStatChange(view, e[0], x, Fl(e[3]), e[4], gain);
    if (ghost && C().queueGhost)
        C().queueGhost(view, ghost, 6, ghostFlags, 0);
}

void ShowOutcome(CCharView* view, const EffectChar* effect) {
    const AgentId other = effect->words[0];
    const uint32_t kind = effect->words[1];
    const ActionChar* owner = effect->owner;
    CCharView* ownerView = owner ? (owner->agent ? CharViewOf(owner->agent) : nullptr) : nullptr;
    EnterCombat(view);
    if (ownerView) {
        EnterCombat(ownerView);
        if (C().hitScriptSound)
            C().hitScriptSound(ownerView, view, kind);
        if (kind == 0 && C().showImpact)
            C().showImpact(view, 1, other);
    }
    // The label is only for the player's own controlled agent. The first test keeps an outcome
    // without another agent from matching when no agent is controlled.
    if (other && other == ManagerGetControlledAgent()) {
        static const uint32_t TEXTS[5] = {471, 473, 475, 476, 478};
        // The kind indexes the table, so anything from 5 up must take the fallback text and not
        // read past the end.
        view->ShowFloatLabel(TextEncodeId(kind < 5 ? TEXTS[kind] : 480), 0xFFFFFF00, 9, 2);
    }
}

void ShowStatMax(CCharView* view, const uint32_t* e) {
    CCharData& visible = view->DataVisibleToChange();
    CCharStat& stat = CharDataStat(visible, e[0]);
    // The dead get the bare maximum without rescaling. CharStatRescale moves points along with the
    // maximum, so a health of 0 raised from 100 to 200 would become 0.5 on a dead agent.
    // AvCharSetStatMax does the same to the stored data.
    if (visible.status & CHAR_STATUS_DEAD)
        stat.max = e[1];
    else
        CharStatRescale(&stat, e[1]);
    if (C().mapKind && C().mapKind() == MISSION_MAP_OUTPOST)
        stat.fractionB = 1.0f;
}

// Plays the change between alive and dead on the shown data. It must be called while the shown
// status still holds the old dead bit, as it compares the two and refuses a change to the same
// state; of the status it copies that bit alone.
void SetDead(CCharView* view, uint32_t status) {
    CCharData& visible = view->DataVisibleToChange();
    const bool dead = status & CHAR_STATUS_DEAD;
    if (dead == bool(visible.status & CHAR_STATUS_DEAD)) {
        LogMsg(LOG_SEVERITY_ERROR, "Agent %u: the status says %s twice", view->AgentIdOf(),
               dead ? "dead" : "alive");
        return;
    }
    visible.status = (visible.status & ~CHAR_STATUS_DEAD) | (status & CHAR_STATUS_DEAD);
    const AvCharActCalls& calls = C();
    if (dead) {
        // The rates go along with the fractions; otherwise CharStatAdvance would let a positive
        // rate fill the bars again.
        visible.energy.rate = visible.health.rate = 0;
        visible.energy.fractionB = visible.health.fractionB = 0;
        if (view->Allegiance() != 1 && calls.selectOnViewDestroyed)
            calls.selectOnViewDestroyed(view->AgentIdOf());
        if (calls.linkRemoveAllButAuras)
            calls.linkRemoveAllButAuras(view);
        // Ends a running hit flash at once: both the flag and the material that HitFlash added are
        // taken back, so that a corpse does not keep the flash.
        view->SetViewFlag(CHAR_VIEW_HIT_FLASH, false);
        if (view->Model())
            ModelRemoveMaterialId(view->Model(), 8);
        if (!view->PlayerId() && calls.dropHandItems)
            calls.dropHandItems(view);
        view->m_animFlags &= ~ANIM_FLAG_BLOCKED;
        view->SetViewFlag(CHAR_VIEW_DEATH_DUE, true);
        if (CGhost* water = GhostFindWater(view->AgentIdOf()))
            GhostEnd(water, 0);
        return;
    }
    // Only logged: the resurrection goes on with whatever health is shown, and the real value
    // arrives by its own effects or by the copy at the end of EffectsUpdate.
    if (CharStatShown(visible.health) != 0)
        LogMsg(LOG_SEVERITY_ERROR, "Agent %u: health non-zero on resurrect", view->AgentIdOf());
    if (!view->PlayerId() && calls.retakeHandItems)
        calls.retakeHandItems(view);
    if (view->PlayerId() && calls.missionType) {
        const uint32_t type = calls.missionType();
        if ((type == 3 || type == 19) && calls.linkAttach)
            calls.linkAttach(view, 2, 0, 14930, 1.0f, 3);
    }
    view->SetViewFlag(CHAR_VIEW_DEATH_DUE, false);
    view->SetViewFlag(CHAR_VIEW_DEAD, false);
    view->SetGroundAlign(false);
    if (ManagerIsInitialized() && view->AgentIdOf())
        ManagerApplyFilters(view);
    if (calls.playAnimation)
        calls.playAnimation(view, 34);
    if (Focus(view))
        AvBroadcast(UI_MSG_AGENT_RESURRECTED, nullptr);
    view->RefreshLabel(view->Flags(), view->Flags(), true);
    if (calls.selectRefresh)
        calls.selectRefresh(view->AgentIdOf());
}

void ShowLevel(CCharView* view, uint32_t level) {
    view->SetLevel(uint8_t(std::min<uint32_t>(level, 255)));
    if (C().queueGhost)
        C().queueGhost(view, 9190, 0, Focus(view) ? 5 : 1, 0);
    UiMsgAgentLevel msg{view->AgentIdOf(), level};
    AvBroadcast(UI_MSG_AGENT_LEVEL_CHANGED, &msg);
}

}  // namespace

// ---- the queue ---------------------------------------------------------------

EffectChar* AddEffect(CCharView* view, uint32_t code) {
    // An effect is linked into the view's queue, which sets the order of showing, and, if an
    // action is marked as the last one, also into that action's list. With an owner it waits for
    // ReleaseEffects; without one, EffectsUpdate shows it as soon as it reaches the head.
    EffectChar* effect = EffectCharAlloc();
    effect->code = code;
    effect->agent = view->AgentIdOf();
    view->m_effectQueue.Link(effect, LIST_LINK_BEFORE);
    const ActionLastMark mark = ActionGetLastMark();
    if (!mark.set)
        return effect;
    // A mark without an agent is followed only for a projectile hit, whose action is looked for on
    // the default view. If no holder is found, the effect stays unowned and does not wait.
    CCharView* holder = mark.agent ? CharViewOf(mark.agent)
                        : mark.code == ACTION_PROJECTILE_HIT ? CharViewDefault()
                                                             : nullptr;
    if (!holder)
        return effect;
    // Searches from the tail, so that of several queued actions with the same code the effect
    // joins the one nearest the tail.
    for (ActionChar* a = holder->m_actionQueue.Tail(); a; a = holder->m_actionQueue.Prev(a))
        if (a->code == mark.code) {
            a->effects.Link(effect, LIST_LINK_BEFORE);
            effect->owner = a;
            break;
        }
    return effect;
}

void ReleaseEffects(ActionChar* action) {
    while (EffectChar* effect = action->effects.Head()) {
        CCharView* view = HolderOf(effect);
        // The loop ends only when the action's list is empty, so an effect whose view is gone is
        // freed here instead of being left for later.
        if (!view) {
            EffectCharFree(effect);
            continue;
        }
        EffectChar* damage = nullptr;
        bool severe = false;
        for (EffectChar* e = view->m_effectQueue.Head(); e && e != effect; e = view->m_effectQueue.Next(e)) {
            if (e->code == EFFECT_DAMAGE)
                damage = e;
            else if (e->code == EFFECT_KNOCKDOWN || (e->code == EFFECT_STATUS_QUIET && (e->words[0] & CHAR_STATUS_DEAD)))
                severe = true;
        }
        if (damage && severe)
            damage->words[4] |= DAMAGE_FLAG_NO_FLINCH;
        // Shows what stands before this effect in the view's queue too, even effects that wait on
        // other actions, so that the queue's order is kept. The comparison is made first because
        // ShowEffect frees the head.
        while (EffectChar* head = view->m_effectQueue.Head()) {
            const bool last = head == effect;
            ShowEffect(view, head);
            if (last)
                break;
        }
        // Zero seconds: the stats do not advance, but unowned effects that were held up behind the
        // released one are shown now.
        EffectsUpdate(view, 0);
    }
}

void EffectsUpdate(CCharView* view, float seconds) {
    CCharData& visible = view->DataVisibleToChange();
    // The shown data runs on its own rates between effects, just as AdvanceEntry moves the stored
    // data, so the bars keep moving while effects wait.
    if (seconds > 0 && !(view->ViewFlags() & CHAR_VIEW_DEAD)) {
        CharStatAdvance(&visible.energy, seconds);
        CharStatAdvance(&visible.health, seconds);
    }
    while (EffectChar* effect = view->m_effectQueue.Head()) {
        // An owned effect at the head stops the whole queue, including unowned effects behind it;
        // showing those first would break the order in which they came.
        if (effect->owner)
            return;
        ShowEffect(view, effect);
    }
    // Reached only with an empty queue, when nothing is left to explain a difference: the shown
    // fractions then take the stored values, which removes any drift from clamping and timing.
    // fractionA and the rates are left as they are.
    if (const CCharData* data = view->Data()) {
        visible.energy.fractionB = CharStatShown(data->energy);
        visible.health.fractionB = CharStatShown(data->health);
    }
}

// Shows the whole queue at once and does not wait for owning actions. Unlike EffectsUpdate, it
// does not copy the stored fractions afterwards.
void EffectsFlush(CCharView* view) {
    while (EffectChar* effect = view->m_effectQueue.Head())
        ShowEffect(view, effect);
}

// Plays one effect on the view and its shown data, then frees it, whatever its code; callers must
// not touch the effect afterwards. The words of each code are laid out by the setter below that
// queues it.
void ShowEffect(CCharView* view, EffectChar* effect) {
    const uint32_t* e = effect->words;
    CCharData& visible = view->DataVisibleToChange();
    const AvCharActCalls& calls = C();
    switch (effect->code) {
    case EFFECT_AURA:
        if (e[1]) {
            const uint32_t file = calls.effectFile ? calls.effectFile(e[0]) : 0;
            // The aura scales with the agent: the factor is about 1/14, so a radius of 14 attaches
            // it at about scale 1.
            if (file && calls.linkAttach)
                calls.linkAttach(view, 1, e[0], file, view->Radius() * 0.071428575f, 0);
        } else if (calls.linkRemove) {
            calls.linkRemove(view, 1, e[0]);
        }
        break;
    case EFFECT_PULSE: {
        UiMsgAgentPulse msg{16.0f, 0.25f, view->AgentIdOf()};
        AvBroadcast(UI_MSG_AGENT_PULSE, &msg);
        break;
    }
    case EFFECT_DAMAGE: ShowDamage(view, effect); break;
    case EFFECT_STATUS_DOT: {
        CharActStateOf(view).statusDot = e[0];
        UiMsgAgentStatusDot msg{view->AgentIdOf(), e[0]};
        AvBroadcast(UI_MSG_AGENT_STATUS_DOT, &msg);
        break;
    }
    case EFFECT_NUMBER: {
        const uint32_t argb = 0xFF00FF00;
        view->ShowFloatText(2, TextEncode(1149, 1, e[0], 0), &argb, 8, 0);
        break;
    }
    case EFFECT_KIND_NUMBER: {
        static const uint32_t COLOURS[4] = {0xFF0000FF, 0xFFFF0000, 0xFFFADC46, 0xFF7D6E96};
        // The kind comes unchecked from AvCharEffect5, so 4 and above fall back to white instead
        // of reading past the table.
        const uint32_t argb = e[0] < 4 ? COLOURS[e[0]] : 0xFFFFFFFF;
        view->ShowFloatText(2, TextEncode(1150, 1, e[1], 0), &argb, 8, 0);
        break;
    }
    case EFFECT_LEVEL: ShowLevel(view, e[0]); break;
    case EFFECT_ATTACK_OUTCOME: ShowOutcome(view, effect); break;
    case EFFECT_ALLEGIANCE:
        if (e[0] >= 1 && e[0] <= 6)
            view->SetAllegiance(uint8_t(e[0]));
        if (calls.selectRefresh)
            calls.selectRefresh(view->AgentIdOf());
        break;
    case EFFECT_MODEL:
        if (calls.effectFile && calls.queueGhost)
            calls.queueGhost(view, calls.effectFile(e[1]), 1, Focus(view) ? 8 : 0, e[0]);
        break;
    case EFFECT_GROUND:
        if (calls.effectFile && calls.queueGhost)
            calls.queueGhost(view, calls.effectFile(e[1]), 8, e[4], 0);
        break;
    case EFFECT_STAT_CHANGE: ShowStatChangeEffect(view, e); break;
    case EFFECT_STAT_FRACTION: {
        // Sets the fractionA and rateA pair outright. The pair that moves with damage and
        // regeneration, fractionB and rate, is not touched.
        CCharStat& stat = CharDataStat(visible, e[0]);
        stat.fractionA = Fl(e[1]);
        stat.rateA = Fl(e[2]);
        break;
    }
    case EFFECT_FLOAT_NUMBER: view->ShowFloatNumber(int32_t(e[1]), view->AgentIdOf(), 1); break;
    case EFFECT_STAT_MAX: ShowStatMax(view, e); break;
    case EFFECT_STAT_REGEN: CharDataStat(visible, e[0]).rate = Fl(e[1]); break;
    case EFFECT_ENERGY: ApplyDelta(CharDataStat(visible, e[0]), Fl(e[1])); break;
    // Both codes are shown alike. They differ in CharSetStatus, and in ReleaseEffects, which looks
    // for a death only in the quiet one.
    case EFFECT_STATUS:
    case EFFECT_STATUS_QUIET: SetVisibleStatus(view, e[0]); break;
    case EFFECT_KNOCKDOWN:
        if (calls.knockdown)
            calls.knockdown(view, Fl(e[0]));
        break;
    default: break;
    }
    EffectCharFree(effect);
}

// Brings the shown status to the new value, acting only on bits that differ, so each look is added
// or removed once per change. The stored status was already set when the effect was queued.
void SetVisibleStatus(CCharView* view, uint32_t status) {
    CCharData& visible = view->DataVisibleToChange();
    const uint32_t old = visible.status;
    if (status == old)
        return;
    // Two sets of differing bits: those the interface knows decide whether the message at the end
    // is sent, while all of them drive the changes on the model.
    const uint32_t changed = (status ^ old) & CHAR_STATUS_UI_MASK;
    const uint32_t all = status ^ old;
    if ((all & CHAR_STATUS_MATERIAL_3) && view->Model()) {
        if (status & CHAR_STATUS_MATERIAL_3)
            ModelAddMaterialId(view->Model(), 3);
        else
            ModelRemoveMaterialId(view->Model(), 3);
    }
    // Must come before SetStatus below: SetDead compares with the shown status and would refuse
    // the change if the dead bit were already the new one.
    if (all & CHAR_STATUS_DEAD)
        SetDead(view, status);
    if ((all & 0x200) && C().linkAttach && C().linkRemove) {
        if (status & 0x200)
            C().linkAttach(view, 6, 0, 195371, 1.0f, 3);
        else
            C().linkRemove(view, 6, 0);
    }
    // The view's own part: the status animations, the dead look.
    view->SetStatus(status);
    // The hands' models are only chosen on an equipment change otherwise:
    // a weapon put away after it was equipped would stay in the hand.
    if (C().refreshHands)
        C().refreshHands(view, old);
    if (changed) {
        UiMsgAgentCondition msg{view->AgentIdOf(), status & CHAR_STATUS_UI_MASK, changed};
        AvBroadcast(UI_MSG_AGENT_CONDITION_CHANGED, &msg);
    }
}

// ---- the setters ------------------------------------------------------------------

void AvCharEffect0(AgentId agent, uint32_t aura, uint32_t on) {
    if (CCharView* view = CharViewOf(agent)) {
        EffectChar* effect = AddEffect(view, EFFECT_AURA);
        effect->words[0] = aura;
        effect->words[1] = on;
    }
}

void AvCharEffect1(AgentId agent) {
    if (CCharView* view = CharViewOf(agent))
        AddEffect(view, EFFECT_PULSE);
}

// Changes the stored health at once and queues the showing of it. The effect carries both the full
// amount and the part applied, so at a health of 0.1 a hit of -0.3 shows its whole number while
// the bar drops by 0.1.
void AvCharDamage(AgentId agent, AgentId source, float amount, uint32_t type, uint32_t flags) {
    CCharData* data = Entry("AvCharDamage", agent);
    if (!data || !FiniteOk("AvCharDamage", agent, amount))
        return;
    if (amount > 0 && !(flags & DAMAGE_FLAG_NO_CHANGE)) {
        LogMsg(LOG_SEVERITY_ERROR, "AvCharDamage: agent %u, a positive damage of %g taken as none", agent,
               double(amount));
        amount = 0;
    }
    float applied = 0;
    // Without a view the stored health still changes; the data table serves agents that are not
    // shown.
    if (!(flags & DAMAGE_FLAG_NO_CHANGE))
        applied = ApplyDelta(data->health, amount);
    CCharView* view = CharViewOf(agent);
    if (!view)
        return;
    EffectChar* effect = AddEffect(view, EFFECT_DAMAGE);
    effect->words[0] = source;
    effect->words[1] = F(amount);
    effect->words[2] = F(applied);
    effect->words[3] = type;
    effect->words[4] = flags;
}

// Reads the dot as shown, so a state still waiting in the queue does not count yet.
uint32_t AvCharGetComboState(AgentId agent) {
    CCharView* view = CharViewOf(agent);
    return view ? CharActStateOf(view).statusDot : 0;
}

void AvCharEffect3(AgentId agent, uint32_t value) {
    CCharView* view = CharViewOf(agent);
    if (!view)
        return;
    // A value waits its turn in the queue, but 0 clears the dot at once and sends the message
    // itself.
    if (value) {
        AddEffect(view, EFFECT_STATUS_DOT)->words[0] = value;
        return;
    }
    CharActStateOf(view).statusDot = 0;
    UiMsgAgentStatusDot msg{agent, 0};
    AvBroadcast(UI_MSG_AGENT_STATUS_DOT, &msg);
}

void AvCharEffect4(AgentId agent, int32_t number) {
    if (CCharView* view = CharViewOf(agent))
        AddEffect(view, EFFECT_NUMBER)->words[0] = uint32_t(number);
}

void AvCharEffect5(AgentId agent, uint32_t kind, int32_t number) {
    if (CCharView* view = CharViewOf(agent)) {
        EffectChar* effect = AddEffect(view, EFFECT_KIND_NUMBER);
        effect->words[0] = kind;
        effect->words[1] = uint32_t(number);
    }
}

void AvCharSetLevelEffect(AgentId agent, uint32_t level) {
    CCharData* data = Entry("AvCharSetLevelEffect", agent);
    if (!data)
        return;
    // The level is kept in a byte, so it is capped at 255 before the cast; 256 would otherwise
    // wrap to 0.
    data->level = uint8_t(std::min<uint32_t>(level, 255));
    if (CCharView* view = CharViewOf(agent)) {
        AddEffect(view, EFFECT_LEVEL)->words[0] = data->level;
        return;
    }
    // Without a view no ShowLevel will run, so the message is sent from here; with one it comes
    // when the effect is shown.
    UiMsgAgentLevel msg{agent, data->level};
    AvBroadcast(UI_MSG_AGENT_LEVEL_CHANGED, &msg);
}

void AvCharEffect7(AgentId agent, AgentId other, uint32_t kind) {
    if (CCharView* view = CharViewOf(agent)) {
        EffectChar* effect = AddEffect(view, EFFECT_ATTACK_OUTCOME);
        effect->words[0] = other;
        effect->words[1] = kind;
    }
}

void AvCharEffect8(AgentId agent, uint32_t allegiance) {
    // Refused before queueing, so that no effect takes up a place in the queue for a value
    // ShowEffect would not set.
    if (allegiance < 1 || allegiance > 6) {
        LogMsg(LOG_SEVERITY_WARNING, "AvCharEffect8: agent %u, allegiance %u refused", agent, allegiance);
        return;
    }
    if (CCharView* view = CharViewOf(agent))
        AddEffect(view, EFFECT_ALLEGIANCE)->words[0] = allegiance;
}

void AvCharEffect9(AgentId agent, AgentId target, uint32_t effectId) {
    if (CCharView* view = CharViewOf(agent)) {
        EffectChar* effect = AddEffect(view, EFFECT_MODEL);
        effect->words[0] = target;
        effect->words[1] = effectId;
    }
}

void AvCharEffect13(AgentId agent, uint32_t a, int32_t number) {
    if (CCharView* view = CharViewOf(agent)) {
        EffectChar* effect = AddEffect(view, EFFECT_FLOAT_NUMBER);
        effect->words[0] = a;
        effect->words[1] = uint32_t(number);
    }
}

void AvCharStatEffect11(AgentId agent, AgentId source, uint32_t stat, float amount, uint32_t type, uint32_t flags) {
    CCharData* data = Entry("AvCharStatEffect11", agent);
    if (!data || !StatOk("AvCharStatEffect11", agent, stat) || !FiniteOk("AvCharStatEffect11", agent, amount))
        return;
    CCharView* view = CharViewOf(agent);
    float applied = 0;
    if (view || !(flags & 0x1))
        applied = ApplyDelta(CharDataStat(*data, stat), amount);
    if (!view)
        return;
    EffectChar* effect = AddEffect(view, EFFECT_STAT_CHANGE);
    effect->words[0] = source;
    effect->words[1] = stat;
    effect->words[2] = F(amount);
    effect->words[3] = F(applied);
    effect->words[4] = type;
    effect->words[5] = flags;
}

// Stores fractionA and its rate together at once, then queues the same pair, so the shown bar
// jumps only when the effect's turn comes.
void AvCharSetStatRates(AgentId agent, uint32_t stat, float fraction, float rate) {
    CCharData* data = Entry("AvCharSetStatRates", agent);
    if (!data || !StatOk("AvCharSetStatRates", agent, stat) || !FiniteOk("AvCharSetStatRates", agent, fraction) ||
        !FiniteOk("AvCharSetStatRates", agent, rate))
        return;
    CCharStat& s = CharDataStat(*data, stat);
    s.fractionA = fraction;
    s.rateA = rate;
    if (CCharView* view = CharViewOf(agent)) {
        EffectChar* effect = AddEffect(view, EFFECT_STAT_FRACTION);
        effect->words[0] = stat;
        effect->words[1] = F(fraction);
        effect->words[2] = F(rate);
    }
}

// Sets the stored and the shown fraction directly, past the queue. Changes still queued are then
// added on top of the new shown value, until EffectsUpdate empties the queue and copies the stored
// one.
void AvCharSetStatFractionB(AgentId agent, uint32_t stat, float fraction) {
    CCharData* data = Entry("AvCharSetStatFractionB", agent);
    if (!data || !StatOk("AvCharSetStatFractionB", agent, stat) ||
        !FiniteOk("AvCharSetStatFractionB", agent, fraction))
        return;
    CharDataStat(*data, stat).fractionB = fraction;
    if (CCharView* view = CharViewOf(agent))
        CharDataStat(view->DataVisibleToChange(), stat).fractionB = fraction;
}

void AvCharSetStatMax(AgentId agent, uint32_t stat, uint32_t maximum) {
    CCharData* data = Entry("AvCharSetStatMax", agent);
    if (!data || !StatOk("AvCharSetStatMax", agent, stat))
        return;
    CCharStat& s = CharDataStat(*data, stat);
    if (data->status & CHAR_STATUS_DEAD)
        s.max = maximum;
    else
        CharStatRescale(&s, maximum);
    if (C().mapKind && C().mapKind() == MISSION_MAP_OUTPOST)
        s.fractionB = 1.0f;
    CCharView* view = CharViewOf(agent);
    if (!view)
        return;
    // A first maximum is shown without waiting, as the numbers in ShowStatChange are worked out
    // from it. When the effect is shown later, rescaling from that maximum to the same one changes
    // nothing.
    CCharStat& shown = CharDataStat(view->DataVisibleToChange(), stat);
    if (shown.max == 0)
        shown.max = maximum;
    EffectChar* effect = AddEffect(view, EFFECT_STAT_MAX);
    effect->words[0] = stat;
    effect->words[1] = maximum;
}

// The rate is the fraction gained per second and drives fractionB: 0.02 on a maximum of 100 is 2
// points a second. It runs until another rate, a death or a maximum of 0 replaces it.
void AvCharSetStatRegen(AgentId agent, uint32_t stat, float rate) {
    CCharData* data = Entry("AvCharSetStatRegen", agent);
    if (!data || !StatOk("AvCharSetStatRegen", agent, stat) || !FiniteOk("AvCharSetStatRegen", agent, rate))
        return;
    CharDataStat(*data, stat).rate = rate;
    if (CCharView* view = CharViewOf(agent)) {
        EffectChar* effect = AddEffect(view, EFFECT_STAT_REGEN);
        effect->words[0] = stat;
        effect->words[1] = F(rate);
    }
}

void AvCharSetEnergy(AgentId agent, uint32_t stat, float delta) {
    if (stat != AV_CHAR_STAT_ENERGY) {
        LogMsg(LOG_SEVERITY_WARNING, "AvCharSetEnergy: agent %u, stat %u is not the energy", agent, stat);
        return;
    }
    CCharData* data = Entry("AvCharSetEnergy", agent);
    if (!data || !FiniteOk("AvCharSetEnergy", agent, delta))
        return;
    ApplyDelta(data->energy, delta);
    if (CCharView* view = CharViewOf(agent)) {
        EffectChar* effect = AddEffect(view, EFFECT_ENERGY);
        effect->words[0] = stat;
        // Carries the delta as given, not the part applied; ApplyDelta clamps it anew against the
        // shown energy when the effect's turn comes.
        effect->words[1] = F(delta);
    }
}

// Stores the status at once and leaves the showing to the view's queue. Without a view, notify
// decides whether the message is sent from here.
void CharSetStatus(AgentId agent, uint32_t status, bool quiet, bool notify) {
    CCharData* data = Entry(quiet ? "AvCharSetStatus2" : "AvCharSetStatus", agent);
    if (!data)
        return;
    const uint32_t old = data->status;
    data->status = status;
    // A quiet status empties the stats only on the step from alive to dead, so repeating it leaves
    // them alone; a loud one empties them each time the dead bit is set.
    if ((status & CHAR_STATUS_DEAD) && (!quiet || !(old & CHAR_STATUS_DEAD))) {
        data->energy.rate = data->health.rate = 0;
        data->energy.fractionB = data->health.fractionB = 0;
    }
    if (CCharView* view = CharViewOf(agent)) {
        AddEffect(view, quiet ? EFFECT_STATUS_QUIET : EFFECT_STATUS)->words[0] = status;
        // Set ahead of the queue, so that EffectsUpdate stops advancing the shown stats at once,
        // even while the death itself still waits for its action.
        if (!quiet)
            view->SetViewFlag(CHAR_VIEW_DEAD, status & CHAR_STATUS_DEAD);
        return;
    }
    if (!notify)
        return;
    // A loud status reports the whole mask as changed, even if nothing is; a quiet one reports
    // only bits that differ, and nothing is sent if there are none.
    const uint32_t changed = quiet ? (old ^ status) & CHAR_STATUS_UI_MASK : CHAR_STATUS_UI_MASK;
    if (!changed)
        return;
    UiMsgAgentCondition msg{agent, status & CHAR_STATUS_UI_MASK, changed};
    AvBroadcast(UI_MSG_AGENT_CONDITION_CHANGED, &msg);
}

void AvCharSetStatus2(AgentId agent, uint32_t status) { CharSetStatus(agent, status, true, true); }

void AvCharKnockDownFor(AgentId agent, float seconds) {
    // The check for a finite number comes on its own because a NaN is not less than 0 and would
    // pass the second test. Zero seconds are accepted.
    if (!std::isfinite(seconds) || seconds < 0) {
        LogMsg(LOG_SEVERITY_WARNING, "AvCharKnockDownFor: agent %u, %g seconds refused", agent, double(seconds));
        return;
    }
    if (CCharView* view = CharViewOf(agent))
        AddEffect(view, EFFECT_KNOCKDOWN)->words[0] = F(seconds);
}
