// Performing the actions: attacks and their timing, skill activations and
// uses, emotes, the sequences with level ghosts, pick-ups, interrupts, and
// the hit reaction on the target.
#include "base/rtl/log/log.h"
#include "base/rtl/math/math.h"
#include "engine/agentview/action/avaction.h"
#include "engine/agentview/action/avaction_internal.h"
#include "engine/agentview/action/aveffect.h"
#include "engine/agentview/avanimdata.h"
#include "engine/agentview/avcharclient.h"
#include "engine/agentview/avfallback.h"
#include "engine/agentview/avghost.h"
#include "engine/agentview/avview.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

// Stands for "no such moment": EventTime gives it for a missing event, and a forced activation
// equal to it means that none is set.
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr uint32_t INTERRUPT_GHOST = 22223;
constexpr uint32_t DANCE_SEQUENCE = 0x43394F1D;
constexpr uint32_t EMOTE_FALLBACK_SEQUENCE = 0x31939CBB;

const AvCharActCalls& C() { return AvCharActs(); }

// An animation number beyond the table counts as priority 0, so it never holds back an emote or a
// pick-up.
uint32_t Priority(const CCharView* view) {
    return view->m_animation < CHAR_ANIMATIONS ? g_charAnims[view->m_animation].priority : 0;
}

// Resets both outputs before asking, because several callers ignore the result. Without a choose
// entry the index stays SEQ_NONE, which EventTime and Length both accept.
bool Choose(CCharView* view, uint32_t animation, uint32_t* seqId, uint32_t* index) {
    *seqId = 0;
    *index = SEQ_NONE;
    return C().choose && C().choose(view, animation, seqId, index);
}

// Gives INF when there is no sequence or no table entry, so the result needs an isfinite test
// before it can serve as a trigger's delay.
float EventTime(CCharView* view, uint32_t index, uint32_t kind) {
    if (index == SEQ_NONE || !C().eventTime)
        return INF;
    return C().eventTime(view, index, kind);
}

// Falls back to 1 rather than 0, so a length scaled from it stays above zero when the view has no
// sequence.
float Length(CCharView* view, uint32_t index) {
    return index != SEQ_NONE && C().seqLength ? C().seqLength(view, index) : 1.0f;
}

void Play(CCharView* view, uint32_t animation) {
    if (C().playAnimation)
        C().playAnimation(view, animation);
}

void Set(CCharView* view, uint32_t animation, uint32_t seqId, uint32_t index, float length) {
    if (C().setAnimation)
        C().setAnimation(view, animation, seqId, index, length);
}

void MoveOrIdle(CCharView* view) {
    if (C().playMoveOrIdle)
        C().playMoveOrIdle(view);
}

// File 0 queues nothing, which lets EffectGhost pass on the result of effectFile unchecked.
void Ghost(CCharView* view, uint32_t file, uint32_t mode, uint32_t flags, AgentId target = 0) {
    if (file && C().queueGhost)
        C().queueGhost(view, file, mode, flags, target);
}

void EffectGhost(CCharView* view, uint32_t effectId, AgentId target = 0) {
    if (C().effectFile)
        Ghost(view, C().effectFile(effectId), 1, (view->ViewFlags() & CHAR_VIEW_CAMERA_FOCUS) ? 8 : 0, target);
}

void EnterCombat(CCharView* view) {
    if (view && C().enterCombat)
        C().enterCombat(view);
}

bool Transformed(const CCharView* view) { return view->AltModel() != nullptr; }

// Both callers ignore the result and go on with whatever the row holds. The animation codes are
// therefore set to ANIM_CODE_NONE before the lookup, since SkillSequence would take a plain 0 for
// a real code.
bool SkillRow(uint32_t skill, AvSkillRow* row) {
    *row = {};
    row->animCodes[0] = row->animCodes[1] = ANIM_CODE_NONE;
    if (C().skillData && C().skillData(skill, row))
        return true;
    LogMsg(LOG_SEVERITY_WARNING, "Skill %u: no row", skill);
    return false;
}

// The skill's own sequence: its first animation code, else its second.
bool SkillSequence(CCharView* view, const AvSkillRow& row, uint32_t* seqId, uint32_t* index) {
    // A code for which the view has no sequence is passed over, so the second code also serves as
    // a fallback. When neither is found, both callers go on to Choose, which resets the two
    // outputs.
    for (uint32_t code : row.animCodes)
        if (code != ANIM_CODE_NONE && C().findSkillSequence && C().findSkillSequence(view, code, index)) {
            *seqId = code;
            return true;
        }
    return false;
}

// The ghosts a skill shows on its user.
void SkillGhosts(CCharView* view, const AvSkillRow& row, float activation) {
    AvCharClass cls{};
    const AvCharClient& client = AvGetCharClient();
    // The class flags count only if the lookup worked. Without it, a type 27 skill shows its ghost
    // only on views with a player id.
    const bool known = client.classData && client.classData(view->ClassId(), &cls);
    // An activation of 1.0 queues effect 1587, one of 1.5 or more queues 1588. The three tests in
    // this method are independent, so a type 14 skill can queue its own effect and 620 together.
    if (row.type == 27 && (view->PlayerId() || (known && (cls.flags & 0x30))))
        EffectGhost(view, activation < 1.5f ? 1587 : 1588);
    if (row.effects[0] >= 1 && row.effects[0] <= 2076)
        EffectGhost(view, row.effects[0]);
    if (row.type == 14)
        EffectGhost(view, 620);
}

void Broadcast(CCharView* view, uint32_t skill, float hit, float duration) {
    UiMsgAgentSkillActivate msg{view->AgentIdOf(), skill, hit, duration};
    AvBroadcast(UI_MSG_AGENT_SKILL_ACTIVATE, &msg);
}

// Performs ACTION_ATTACK with the words AvCharAttack filled: 0 is the target, 2 the variant, 3 the
// mark for a quick attack. Word 1 starts at 0 and receives the streak class. All timing is left to
// PlayAttack, which adds the triggers for the hit and the end.
void Attack(CCharView* view, ActionChar* action) {
    CharActState& st = CharActStateOf(view);
    uint32_t* p = action->words;
    // Both factors make up the duration, so with either at 0 there is nothing to time. The action
    // is still finished, without animation or triggers.
    if (view->m_attackInterval == 0 || view->m_attackModifier == 0) {
        LogMsg(LOG_SEVERITY_ERROR, "Agent %u: attack without an attack interval and modifier", view->AgentIdOf());
        return FinishAction(action);
    }
    // The quick mark wins over the variant, and the variant over the stance, so 44 or 41 is
    // reached only when words 2 and 3 are both 0.
    const uint32_t animation = p[3] ? 42 : p[2] ? 43 : (view->m_animFlags & ANIM_FLAG_ATTACK_STANCE) ? 44 : 41;
    uint32_t seqId, index;
    Choose(view, animation, &seqId, &index);
    // A quick attack lasts longer but hits at the same moment, because PlayAttack puts its hit at
    // 0.4 instead of 0.5. With interval 2.0 and modifier 1.0 the durations are 2.5 and 2.0, and
    // the hit falls at 1.0 in both cases.
    const float duration = view->m_attackModifier * view->m_attackInterval * (p[3] ? 1.25f : 1.0f);
    uint32_t swing = 1, projectile = 2;
    // The shift binds before the mask, so this tests bits 24 to 30 of the status. Only the value 2
    // replaces the default streaks.
    if ((view->DataVisible().status >> 24 & 0x7F) == 2) {
        switch (view->m_mainType) {
        case 35: swing = 9; break;
        case 27: swing = 10; break;
        case 15: swing = 11; break;
        case 36:
            swing = 10;
            projectile = 10;
            // Written here because PlayAttack sets the output word only for main types 5 and 28.
            // For 36 it would stay 0.
            p[1] = 10;
            break;
        default: break;
        }
    }
    float length = 0, hit = 0;
    PlayAttack(view, animation, seqId, index, p[3] != 0, duration, swing, projectile, &p[1], &length, &hit);
    // Kept in the view's state because LaunchProjectile needs it later, when this action is
    // already finished.
    st.streakClass = p[1] & 0xFF;
    EnterCombat(CharViewOf(p[0]));
    FinishAction(action);
}

// Performs ACTION_SKILL_USE. A type 14 skill is played as an attack through PlayAttack, which
// replaces the hit time and duration; other types play no animation here and add no triggers. The
// broadcast comes last in both cases, so that it carries the final times.
void SkillUse(CCharView* view, ActionChar* action) {
    CharActState& st = CharActStateOf(view);
    uint32_t* p = action->words;
    st.skill = p[2];
    if (C().preloadSkill)
        C().preloadSkill(p[2]);
    AvSkillRow row;
    SkillRow(p[2], &row);
    const float a = row.activation;
    SkillGhosts(view, row, a);
    float hitTime = a, duration = a;
    if (row.type == 14 && view->m_attackModifier != 0) {
        uint32_t seqId = 0, index = SEQ_NONE;
        // Animations 42 and 41 serve only to find a sequence. The view is set to 45, the number by
        // which CancelAttack recognises a skill's attack.
        if (!SkillSequence(view, row, &seqId, &index))
            Choose(view, p[3] ? 42 : 41, &seqId, &index);
        // A skill without an activation time borrows the attack interval: activation 0, interval
        // 1.5 and modifier 1.0 give 1.5, or 1.875 for a quick attack.
        const float base = a != 0 ? a : view->m_attackInterval;
        const float d = base * view->m_attackModifier * (p[3] ? 1.25f : 1.0f);
        const uint32_t swing = row.streak;
        // Streak 0 means no weapon streak on the swing, while the projectile falls back to streak
        // class 2.
        PlayAttack(view, 45, seqId, index, p[3] != 0, d, swing, swing ? swing : 2, &p[1], &duration, &hitTime);
        st.streakClass = p[1] & 0xFF;
        EnterCombat(CharViewOf(p[0]));
    }
    Broadcast(view, p[2], hitTime, duration);
    FinishAction(action);
}

// Performs ACTION_SKILL_ACTIVATE: word 0 is the target, word 1 the skill. The sequence is placed
// so that its event 1 falls at the end of the activation. Spare time before it is filled with a
// waiting animation, and too little time is met by changing the sequence's length.
void SkillActivate(CCharView* view, ActionChar* action) {
    CharActState& st = CharActStateOf(view);
    const uint32_t* p = action->words;
    st.skill = p[1];
    if (C().preloadSkill)
        C().preloadSkill(p[1]);
    AvSkillRow row;
    SkillRow(p[1], &row);
    float d = row.activation;
    // A forced activation holds for one skill only: it replaces the row's time and is reset at
    // once, so the next skill uses its own again.
    if (ActionForcedActivation() != INF) {
        d = ActionForcedActivation();
        ActionSetForcedActivation(INF);
    }
    // The negated comparison also catches NaN, which fails every ordered comparison. Negative and
    // infinite times become 0 as well, and the next test then takes the short way out.
    if (!(d >= 0) || !std::isfinite(d))
        d = 0;
    SkillGhosts(view, row, d);
    // Too short for an animation, but the hit trigger and the message are still sent, so whatever
    // waits for the hit is not left behind.
    if (d < 0.1f) {
        ActionAddTrigger(view, TRIGGER_HIT, d, 0, 0);
        Broadcast(view, p[1], d, d);
        return FinishAction(action);
    }
    // Target 0 and the agent itself both count as no other target.
    const bool other = p[0] && p[0] != view->AgentIdOf();
    uint32_t animation, waiting;
    if (row.flags & 0x100) {
        animation = row.type == 22 ? 46 : 47;
        waiting = row.type == 22 ? 38 : 39;
    } else {
        // By length: 0.5 gives 52, 1.0 gives 50 or 51, and 2.0 gives 48 or 49, the odd number
        // being for another target.
        animation = d <= 0.667f ? 52 : d <= 1.5f ? (other ? 51 : 50) : (other ? 49 : 48);
        waiting = other ? 37 : 36;
    }
    uint32_t seqId = 0, index = SEQ_NONE;
    if (!SkillSequence(view, row, &seqId, &index))
        Choose(view, animation, &seqId, &index);
    float h = EventTime(view, index, 1);
    if (!std::isfinite(h))
        h = 0;
    // The time left before the sequence must start. With d 2.0 and event 1 at 0.5 the view waits
    // 1.5, and the event falls at 2.0.
    const float wait = d - h;
    if (wait <= 0.1f) {
        // No room to wait, so the length is scaled to move the event to d: with d 0.5 and h 1.0 it
        // is halved. The test on h avoids a division by zero.
        Set(view, animation, seqId, index, h > 0 ? Length(view, index) * d / h : Length(view, index));
    } else {
        Play(view, waiting);
        // Packs what the trigger needs to start the sequence later: the index in bits 0 to 15, the
        // animation from bit 16 and the transformed mark in bit 24. The code that unpacks it must
        // keep the same layout.
        const uint32_t word = uint32_t(Transformed(view)) << 24 | animation << 16 | (index & 0xFFFF);
        ActionAddTrigger(view, TRIGGER_ACTIVATION_START, wait, seqId, word);
    }
    ActionAddTrigger(view, TRIGGER_HIT, d, 0, 0);
    Broadcast(view, p[1], wait + h, d);
    FinishAction(action);
}

// Undoes what Attack or a type 14 SkillUse set up: link, forced activation, pending triggers and
// animation. The action's code decides which animations may be stopped, and only an interrupt
// shows a ghost and sends the stopped message.
void CancelAttack(CCharView* view, ActionChar* action) {
    CharActState& st = CharActStateOf(view);
    if (C().linkRemove)
        C().linkRemove(view, 0, 0);
    ActionSetForcedActivation(INF);
    // While the view still waits in animation 35, the swing exists only as a trigger. Left in the
    // list, it would start the attack after the cancel.
    if (view->m_animFlags & ANIM_FLAG_SWING_PENDING)
        CancelFirstTrigger(view, TRIGGER_SWING_START);
    for (uint32_t kind : {TRIGGER_RELEASE_MODEL, TRIGGER_SWING_SOUND, TRIGGER_HIT_RELEASE, TRIGGER_HIT,
                          TRIGGER_ATTACK_END})
        CancelFirstTrigger(view, kind);
    const uint32_t anim = view->m_animation;
    if (action->code == ACTION_CANCEL_ATTACK) {
        // Animation 35 is the wait before a swing, and 41 to 44 are those Attack picks. Anything
        // else has already replaced the attack and is left to run.
        if (anim == 35 || (anim >= 41 && anim <= 44))
            MoveOrIdle(view);
    } else {
        if (anim == 45)
            MoveOrIdle(view);
        Ghost(view, INTERRUPT_GHOST, 1, (view->ViewFlags() & CHAR_VIEW_CAMERA_FOCUS) ? 8 : 0);
        // The message reads st.skill, so it must go out before the state is cleared below.
        UiMsgAgentSkill msg{view->AgentIdOf(), st.skill};
        AvBroadcast(UI_MSG_AGENT_SKILL_STOPPED, &msg);
    }
    FinishAction(action);
    st.skill = 0;
    st.streakClass = 0;
}

// The counterpart of SkillActivate: it takes back the delayed start and the hit trigger. It
// returns the view to moving or idling only while an activation animation is marked.
void InterruptActivation(CCharView* view, ActionChar* action) {
    CharActState& st = CharActStateOf(view);
    ActionSetForcedActivation(INF);
    if (view->m_animFlags & ANIM_FLAG_ACTIVATION_PENDING)
        CancelFirstTrigger(view, TRIGGER_ACTIVATION_START);
    CancelFirstTrigger(view, TRIGGER_HIT);
    if (view->m_animFlags & ANIM_FLAG_ACTIVATION)
        MoveOrIdle(view);
    Ghost(view, INTERRUPT_GHOST, 1, (view->ViewFlags() & CHAR_VIEW_CAMERA_FOCUS) ? 8 : 0);
    if (C().effectSound)
        C().effectSound(view, 0);
    UiMsgAgentSkill msg{view->AgentIdOf(), st.skill};
    AvBroadcast(UI_MSG_AGENT_SKILL_STOPPED, &msg);
    FinishAction(action);
    st.skill = 0;
    st.streakClass = 0;
}

// Plays a sequence by id (a random variant) as animation 12.
bool PlaySequenceAs12(CCharView* view, uint32_t seqId) {
    // When no variant is found the view keeps its animation and flags. LevelGhost and
    // ProfessionAnim ignore the result, so their ghosts still appear.
    const uint32_t index = C().pickVariant ? C().pickVariant(view, seqId, 0) : SEQ_NONE;
    if (index == SEQ_NONE)
        return false;
    uint32_t set = 0, cleared = 0;
    // The flag changes depend on the animation being left, so they are worked out before
    // m_animation is overwritten.
    AnimFlagChanges(view->m_animation, 12, &set, &cleared);
    view->m_animFlags = (view->m_animFlags & ~cleared) | set;
    view->m_animation = 12;
    if (C().playSequence)
        C().playSequence(view, seqId, index, INF);
    return true;
}

void LevelGhost(CCharView* view, ActionChar* action) {
    const uint32_t* p = action->words;
    PlaySequenceAs12(view, p[0]);
    const uint32_t flags = (view->ViewFlags() & CHAR_VIEW_CAMERA_FOCUS) ? 8 : 0;
    if (action->code == ACTION_LEVEL_GHOST) {
        static const uint32_t FILES[5] = {143808, 143811, 151825, 157995, 345363};
        // One file for every three levels: 3 to 5 give the first, 6 the second, 15 and above the
        // last. The cast to signed keeps levels below 3 from wrapping to a huge number, so they
        // clamp to the first file.
        const int32_t level = std::clamp((int32_t(p[1]) - 3) / 3, 0, 4);
        Ghost(view, FILES[level], 1, flags);
    } else {
        static const uint32_t FILES[12] = {344776, 344787, 344798, 344801, 344804, 344807,
                                           344810, 344813, 344816, 344819, 344822, 344825};
        // Rank 0 shows no ghost. Ranks count from 1, hence the minus one, and those above 12 share
        // the last file.
        if (p[1])
            Ghost(view, FILES[std::min<uint32_t>(p[1], 12) - 1], 1, flags);
    }
    FinishAction(action);
}

void ProfessionAnim(CCharView* view, ActionChar* action) {
    struct Row {
        uint32_t female, other;
    };
    static const Row ROWS[11] = {
        {0x3730E023, 0x3730E023}, {0x3730E013, 0x3730E023}, {0x3730E013, 0x3730E013}, {0x4EF90442, 0x51A96BA6},
        {0x352AB742, 0x3730E013}, {0x4FA342D5, 0x352AB742}, {0x51A96BB6, 0x3730E013}, {0x3730E015, 0x352AB742},
        {0x3730E015, 0x3730E015}, {0xD18C4B39, 0xD18C4B3A}, {0xD559E6F2, 0xD559E6F2},
    };
    const uint32_t profession = view->Profession(0);
    // The table covers professions 0 to 10; a higher number uses row 0 instead of reading past the
    // end.
    const Row& row = ROWS[profession <= 10 ? profession : 0];
    PlaySequenceAs12(view, (view->ViewFlags() & CHAR_VIEW_FEMALE) ? row.female : row.other);
    const uint32_t level = action->words[1];
    if (level)
        Ghost(view, level < 2 ? 352171 : 352174, 1, (view->ViewFlags() & CHAR_VIEW_CAMERA_FOCUS) ? 8 : 0);
    FinishAction(action);
}

// Performs ACTION_EMOTE: word 0 is the sequence, word 1 the flags, word 2 the variant. It settles
// the view flags first, then a prop or a replacement sequence, and starts the animation last. An
// emote that arrives during an animation of priority above 32 is dropped without any change.
void Emote(CCharView* view, ActionChar* action) {
    const uint32_t* p = action->words;
    if (Priority(view) > 32)
        return FinishAction(action);
    const uint32_t flags = p[1];
    uint32_t animation = (flags & 0x10) ? 13 : 12;
    // With both bits set, a looping emote that is already running is not started again. The test
    // relies on m_seqId, which is stored at the end of this method.
    if ((flags & 0x10) && (flags & 0x8) && p[0] == view->m_seqId)
        return FinishAction(action);
    if ((flags & 0x10) && !(flags & 0x8))
        view->SetViewFlag(CHAR_VIEW_LOOPING_EMOTE, true);
    if (!(flags & 0x8) && (view->ViewFlags() & CHAR_VIEW_DANCE_PARTNER))
        view->SetViewFlag(CHAR_VIEW_DANCE_PARTNER, false);
    uint32_t seqId = p[0];
    const uint32_t profession = view->Profession(0);
    const bool prop = view->ViewFlags() & CHAR_VIEW_EMOTE_PROP;
    if (seqId == DANCE_SEQUENCE) {
        bool keep = false;
        // The dance sequence itself is kept only for professions 9 and 10 with bit 0x4, which also
        // attaches a prop, or 7 and 8 with bit 0x2. Otherwise the fallback sequence takes its
        // place.
        if ((flags & 0x4) && (profession == 9 || profession == 10) && !Transformed(view) && !prop) {
            if (C().linkAttach)
                C().linkAttach(view, 1, 0, profession == 9 ? 272500 : 272495, 1.0f, 0);
            view->SetViewFlag(CHAR_VIEW_EMOTE_PROP, true);
            keep = true;
        } else if ((flags & 0x2) && (profession == 7 || profession == 8) && !Transformed(view)) {
            keep = true;
        }
        if (!keep)
            seqId = EMOTE_FALLBACK_SEQUENCE;
    } else if ((flags & 0x1) && !Transformed(view) && !prop) {
        static const uint32_t PROPS[11] = {144780, 144781, 144782, 144780, 144779, 144776,
                                           175338, 175337, 175343, 275022, 275021};
        if (C().linkAttach)
            C().linkAttach(view, 5, 0, PROPS[profession <= 10 ? profession : 0], 1.0f, 0);
        view->SetViewFlag(CHAR_VIEW_EMOTE_PROP, true);
    }
    uint32_t index = C().pickVariant ? C().pickVariant(view, seqId, p[2]) : SEQ_NONE;
    // The view has no such sequence: it goes back to moving or idling, or to animation 2 when the
    // table has no entry for that.
    if (index == SEQ_NONE) {
        if (C().playMoveOrIdle) {
            C().playMoveOrIdle(view);
            return FinishAction(action);
        }
        Choose(view, 2, &seqId, &index);
        animation = 2;
    }
    view->m_seqId = seqId;
    Set(view, animation, seqId, index, INF);
    FinishAction(action);
}

// The trigger is added in every case, so the pick-up completes even when a stronger animation
// keeps the gesture from playing; its time is then 0.
void PickUp(CCharView* view, ActionChar* action) {
    float t = 0;
    if (Priority(view) < 80) {
        Play(view, 33);
        uint32_t seqId, index;
        if (Choose(view, 33, &seqId, &index)) {
            t = EventTime(view, index, 1);
            if (!std::isfinite(t))
                t = 0;
        }
        // A faster animation reaches its event sooner: event time 0.6 at scale 2 gives 0.3. The
        // test keeps a zero scale out of the division.
        if (view->m_animScale > 0)
            t /= view->m_animScale;
    }
    ActionAddTrigger(view, TRIGGER_PICK_UP, t, 0, 0);
    FinishAction(action);
}

// Does not finish the action, but links it to the arrival trigger with the same projectile id, the
// one LaunchProjectile added. If there is none, a new trigger with no delay takes its place, so
// the hit is not lost.
void ProjectileHit(CCharView* view, ActionChar* action) {
    MoveToSideline(view, action, true);
    const uint32_t id = action->words[0];
    CTrigger* trigger = nullptr;
    for (CTrigger* t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
        if (t->GetType() == TRIGGER_PROJECTILE_ARRIVED && t->m_value == id) {
            trigger = t;
            break;
        }
    if (!trigger)
        trigger = ActionAddTrigger(view, TRIGGER_PROJECTILE_ARRIVED, 0, id, 0);
    trigger->m_actions.Link(action, LIST_LINK_BEFORE);
}

}  // namespace

// Damage types not listed share class 3, and 7 and 13 share class 10.
uint32_t SoundClassOfDamage(uint32_t damageType) {
    switch (damageType) {
    case 3: return 9;
    case 4: return 12;
    case 5: return 13;
    case 6: return 8;
    case 7:
    case 13: return 10;
    case 8: return 14;
    case 11: return 11;
    default: return 3;
    }
}

// Times one attack for Attack and SkillUse. The hit is fixed from the duration, then the sequence
// is fitted to it: shortened and started now, or started later behind animation 35. Writes length
// and hitTime on every path, but out only for main types 5 and 28, so the caller must set it
// beforehand.
void PlayAttack(CCharView* view, uint32_t animation, uint32_t seqId, uint32_t index, bool quick, float duration,
                uint32_t swingStreak, uint32_t projectileStreak, uint32_t* out, float* length, float* hitTime) {
    // The floor keeps the division by hit0 below valid when the event is missing or at 0.
    float hit0 = EventTime(view, index, 1);
    if (!std::isfinite(hit0) || hit0 <= 0)
        hit0 = 0.001f;
    float release = INF;
    if (view->m_mainType == 5 || view->m_mainType == 28) {
        *out = projectileStreak;
        if (view->m_mainType == 5)
            release = EventTime(view, index, 19);
    }
    const float hit = duration * (quick ? 0.4f : 0.5f);
    // Without an end event a quick attack gets an end of its own, 0.3 of the duration after the
    // hit. Other attacks keep INF and get no end trigger.
    float end = EventTime(view, index, 21);
    if (!std::isfinite(end))
        end = quick ? hit + 0.3f * duration : INF;
    // The hit comes too early for a wait, so the sequence is scaled. With hit 0.5 and hit0 1.0 the
    // ratio is 0.5, and a release at 0.8 moves to 0.4. An infinite time stays infinite.
    if (hit <= hit0 + 0.05f) {
        const float r = hit / hit0;
        *length = Length(view, index) * r;
        Set(view, animation, seqId, index, *length);
        release *= r;
        end *= r;
        if (swingStreak && view->Alpha() && C().weaponStreak)
            C().weaponStreak(view, swingStreak, hit);
    } else {
        // With hit 1.0 and hit0 0.4 the swing starts after 0.6. Release and end shift by the same
        // amount, as they are measured from the sequence's start.
        const float w = hit - hit0;
        release += w;
        end += w;
        Play(view, 35);
        // Layout: index in bits 0 to 15, streak in 16 to 22, transformed mark in 23, animation
        // from 24. The streak is masked to seven bits so that it cannot spill into the mark.
        const uint32_t word =
            animation << 24 | uint32_t(Transformed(view)) << 23 | (swingStreak & 0x7F) << 16 | (index & 0xFFFF);
        ActionAddTrigger(view, TRIGGER_SWING_START, w, seqId, word);
        *length = duration;
    }
    ActionAddTrigger(view, TRIGGER_SWING_SOUND, hit - 0.1f, 0, 0);
    ActionAddTrigger(view, TRIGGER_HIT_RELEASE, hit - 0.05f, 0, 0);
    ActionAddTrigger(view, TRIGGER_HIT, hit, 0, 0);
    if (std::isfinite(release))
        ActionAddTrigger(view, TRIGGER_RELEASE_MODEL, release, 0, 0);
    if (std::isfinite(end)) {
        ActionAddTrigger(view, TRIGGER_SWING_SOUND, std::max(0.0f, end - 0.05f), 0, 0);
        ActionAddTrigger(view, TRIGGER_ATTACK_END, end, 0, 0);
    }
    *hitTime = hit;
}

// Plays sound, impact and flinch on the target's view, in that order. The attacker must not be
// null, while a target without a view is skipped.
void HitReaction(CCharView* attacker, AgentId target, uint32_t flags, uint32_t damageType) {
    CCharView* view = CharViewOf(target);
    if (!view)
        return;
    const bool critical = flags & DAMAGE_FLAG_CRITICAL;
    const CCharData* data = view->Data();
    // A view without data counts as alive, so it can still flinch.
    const bool dead = data && CharStatShown(data->health) <= 0;
    const uint32_t weaponClass =
        (flags & DAMAGE_FLAG_PROJECTILE) ? SoundClassOfDamage(damageType) : attacker->m_weaponSound;
    if (!(flags & DAMAGE_FLAG_NO_IMPACT_SOUND) && C().impactSound)
        C().impactSound(attacker, view, weaponClass, critical, dead);
    if (C().showImpact)
        C().showImpact(view, critical ? 2 : 0, attacker->AgentIdOf());
    if (flags & DAMAGE_FLAG_NO_FLINCH)
        return;
    if ((view->m_animFlags & ANIM_FLAG_KNOCKED_DOWN) || dead)
        return;
    if (C().flinch)
        C().flinch(view, critical);
}

void LaunchProjectile(CCharView* view, ActionChar* action) {
    if (C().linkRemove)
        C().linkRemove(view, 0, 0);
    if (C().launchProjectile)
        C().launchProjectile(view, action, CharActStateOf(view).streakClass);
    const float flight = std::bit_cast<float>(action->words[1]);
    // The trigger carries the projectile id, by which ProjectileHit finds it. An unusable flight
    // time becomes 0, so the arrival still happens.
    ActionAddTrigger(view, TRIGGER_PROJECTILE_ARRIVED, std::isfinite(flight) && flight > 0 ? flight : 0,
                     action->words[0], 0);
}

// Sends each action to its handler by code. The short cases handled here finish the action even
// when the table has no entry for the call.
void PerformAction(CCharView* view, ActionChar* action) {
    const AvCharActCalls& calls = C();
    switch (action->code) {
    case ACTION_WAIT_HIT:
    case ACTION_WAIT_ATTACK_END:
    case ACTION_PROJECTILE:
    case ACTION_WAIT_SKILL_HIT:
    case ACTION_WAIT_SKILL_END:
    case ACTION_WAIT_SKILL_DONE: PerformWait(view, action); break;
    case ACTION_CANCEL_ATTACK:
    case ACTION_INTERRUPT: CancelAttack(view, action); break;
    case ACTION_INTERRUPT_ACTIVATION: InterruptActivation(view, action); break;
    case ACTION_ATTACK: Attack(view, action); break;
    case ACTION_EMOTE: Emote(view, action); break;
    case ACTION_PROFESSION_ANIM: ProfessionAnim(view, action); break;
    case ACTION_LEVEL_GHOST:
    case ACTION_RANK_GHOST: LevelGhost(view, action); break;
    case ACTION_EQUIP:
        if (calls.setEquipSlot)
            calls.setEquipSlot(view, action->words[0], action->words[1]);
        FinishAction(action);
        break;
    case ACTION_UNEQUIP:
        if (calls.unequipSlot)
            calls.unequipSlot(view, action->words[0]);
        FinishAction(action);
        break;
    case ACTION_PROJECTILE_HIT: ProjectileHit(view, action); break;
    case ACTION_PICK_UP: PickUp(view, action); break;
    case ACTION_MONSTER_GEOMETRY:
        if (calls.monsterGeometry)
            calls.monsterGeometry(view);
        FinishAction(action);
        break;
    case ACTION_ANIM_40:
        if (Priority(view) <= 272)
            Play(view, 40);
        FinishAction(action);
        break;
    case ACTION_FORCE_ACTIVATION:
        // The word holds the bits of a float. The value waits until the next SkillActivate uses
        // it, or a cancel or interrupt drops it.
        ActionSetForcedActivation(std::bit_cast<float>(action->words[0]));
        FinishAction(action);
        break;
    case ACTION_SKILL_USE: SkillUse(view, action); break;
    case ACTION_SKILL_ACTIVATE: SkillActivate(view, action); break;
    default:
        // Codes are ours (the queuing operations), but a record that says
        // otherwise is dropped rather than ending the program.
        LogMsg(LOG_SEVERITY_ERROR, "Agent %u: no valid case for action code %u", view->AgentIdOf(), action->code);
        FinishAction(action);
        break;
    }
}
