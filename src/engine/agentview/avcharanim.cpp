// The character view's animation control: which of the character
// animations plays and how (start, time scale, the follow-up when one
// ends), the movement and idle choices, idle fidgets, the combat stance,
// the weapons' animation set, the status animations, knock-downs and the
// direct sequences of cinematic scripts.
#include "base/rtl/context/pseudorandom.h"
#include "base/rtl/log/log.h"
#include "engine/agentview/avcharview.h"
#include "engine/agentview/avfallback.h"
#include "engine/agentview/avhooks.h"
#include "engine/agentview/avmanager.h"
#include "engine/agentview/avshadow.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

// Passed as a duration, this means no wanted length: PlaySequence takes only finite durations into
// its time scale, so the sequence runs at scale 1.
constexpr float INF = std::numeric_limits<float>::infinity();
// One past the last table row, so PriorityOf gives it 0 and both ChooseSequence and SetAnimation
// turn it away.
constexpr uint32_t NO_ANIMATION = CHAR_ANIMATIONS;
constexpr uint32_t ITEM_NONE = 46;
constexpr uint32_t UI_MSG_CAMERA_FOCUS_DIED = 0x1000008B;
constexpr float COMBAT_SECONDS = 4.0f;
constexpr float SHADOW_FADE_SECONDS = 5.0f;
// Speeds (squared) that choose the movement tables.
constexpr float RUN_SQ = 99225.0f;
// Both speed limits are compared with the squared speed, which saves a root: this one is 150
// squared, and RUN_SQ is 315 squared.
constexpr float WALK_SQ = 22500.0f;
// The cosines of 22.5 and 67.5 degrees, the borders of 45-degree sectors centred on the facing
// direction.
constexpr float OCTANT_AHEAD = 0.92388f;
constexpr float OCTANT_SIDE = 0.382683f;

// The movement animations by table and octant.
const uint8_t MOVE_VISIBLE_8[8] = {29, 29, 29, 20, 18, 19, 29, 29};
// Indexed by the octant from CharMoveOctant. All five tables agree on octants 3, 4 and 5 (20, 18,
// 19) and differ only in the others.
const uint8_t MOVE_PLAYER_RUN[8] = {30, 30, 26, 20, 18, 19, 25, 30};
const uint8_t MOVE_SLOW[8] = {17, 17, 17, 20, 18, 19, 17, 17};
const uint8_t MOVE_COMBAT[8] = {21, 23, 26, 20, 18, 19, 25, 22};
const uint8_t MOVE_NORMAL[8] = {24, 28, 26, 20, 18, 19, 25, 27};

// The trigger kinds whose pending triggers show in the animation flags.
uint32_t KindFlags(uint32_t kind) {
    switch (kind) {
    case CHAR_TRIGGER_ANIM_END: return CHAR_ANIM_FLAG_END_PENDING;
    case CHAR_TRIGGER_ATTACK_ANIM: return CHAR_ANIM_FLAG_ATTACK_PENDING;
    case CHAR_TRIGGER_SKILL_ANIM: return CHAR_ANIM_FLAG_SKILL_PENDING;
    case CHAR_TRIGGER_FOOTSTEP: return CHAR_ANIM_FLAG_FOOTSTEP_PENDING;
    default: return 0;
    }
}

uint32_t PriorityOf(uint32_t animation) { return animation < CHAR_ANIMATIONS ? g_charAnims[animation].priority : 0; }

bool Cinematic() {
    const AvCharClient& client = AvGetCharClient();
    return client.cinematicRunning && client.cinematicRunning();
}

uint32_t ItemType(uint32_t item) {
    if (!item)
        return ITEM_NONE;
    const AvCharClient& client = AvGetCharClient();
    return client.itemType ? client.itemType(item) : ITEM_NONE;
}

}  // namespace

std::vector<uint32_t> AnimMoveSequenceKeys() {
    std::vector<uint32_t> keys;
    for (const uint8_t* table : {MOVE_VISIBLE_8, MOVE_PLAYER_RUN, MOVE_SLOW, MOVE_COMBAT, MOVE_NORMAL})
        for (uint32_t octant = 0; octant < 8; ++octant)
            for (uint32_t code : {g_charAnims[table[octant]].code1, g_charAnims[table[octant]].code2})
                if (code < 0xFFFFFFFC)   // a sequence, not "none" or one the caller names
                    for (const CharAnimSet& set : g_charAnimSets)
                        keys.push_back(AnimSequenceKey(code, set.letter));
    // std::unique drops only neighbouring repeats, so the sort must come first. Repeats do occur,
    // since animation 18 stands in all five tables. Callers may also search the result by
    // bisection.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

// Indexed by seat - 1, because seat 0 in the visible data names no particular seat.
const uint32_t g_charSeatSequences[CHAR_SEATS] = {0xB0C99972, 0xD5AA4667, 0x592F606E, 0x3597DD74, 0x34EEBC0B};

uint32_t AvSoundClassOfDamage(uint32_t damageType) {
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

// The main item's type gives both the animation set and the sound class; the damage type is looked
// up only for types 22 and 26. Without an itemDamageType hook the lookup uses 14, which ends at
// sound class 3.
CharWeaponSet CharWeaponSetOf(uint32_t mainItem, uint32_t mainType, uint32_t offType) {
    const AvCharClient& client = AvGetCharClient();
    auto damageSound = [&] {
        return AvSoundClassOfDamage(client.itemDamageType ? client.itemDamageType(mainItem) : 14);
    };
    CharWeaponSet result{0, 0};
    switch (mainType) {
    case 2: result = {2, 2}; break;
    case 5: result = {4, 1}; break;
    case 6: result = {client.itemCarryStyle && client.itemCarryStyle(mainItem) ? 3u : 6u, 0}; break;
    case 15: result = {3, 3}; break;
    case 22: result = {7, damageSound()}; break;
    case 26: result = {8, damageSound()}; break;
    case 27: result = {2, 7}; break;
    case 28:
    case 42: result = {5, 0}; break;
    case 32: result = {9, 4}; break;
    case 35: result = {10, 5}; break;
    case 36: result = {11, 6}; break;
    default: break;
    }
    // The off-hand item replaces only the set and leaves the sound alone: main type 2 with off
    // type 24 turns {2, 2} into {1, 2}.
    if (offType == 24 && mainType != 22 && mainType != 36)
        result.set = 1;
    return result;
}

// Only the velocity is normalised, so the facing must already have unit length for the limits to
// hold. The dot product gives the angle from the facing and the sign of the cross product gives
// the side. Facing (1, 0) with velocity (0, 100) gives d = 0 and side true, so octant 6. At zero
// velocity the result is false and *octant is left unwritten.
bool CharMoveOctant(CVector2 velocity, CVector2 facing, uint32_t* octant) {
    const float s2 = velocity.x * velocity.x + velocity.y * velocity.y;
    if (s2 == 0)
        return false;
    const float s = std::sqrt(s2);
    const float ux = velocity.x / s, uy = velocity.y / s;
    const float d = uy * facing.y + ux * facing.x;
    const bool side = uy * facing.x - ux * facing.y >= 0;
    if (d > OCTANT_AHEAD)
        *octant = 0;
    else if (d < -OCTANT_AHEAD)
        *octant = 4;
    else if (d > OCTANT_SIDE)
        *octant = side ? 7 : 1;
    else if (d > -OCTANT_SIDE)
        *octant = side ? 6 : 2;
    else
        *octant = side ? 5 : 3;
    return true;
}

// ---- triggers ------------------------------------------------------------

CTrigger* CCharView::AddTrigger(float delay, uint32_t kind, uintptr_t value, uint32_t word) {
    m_animFlags |= KindFlags(kind);
    // The word travels as an integer in the pointer argument; OnDelayedAnimation turns m_object
    // back the same way and unpacks its bits.
    CTrigger* trigger = TriggerCreate(kind, delay, value, reinterpret_cast<void*>(uintptr_t(word)), m_agentId);
    m_triggerList.Link(trigger, LIST_LINK_BEFORE);
    return trigger;
}

CTrigger* CCharView::FindTrigger(uint32_t kind) const {
    for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
        if (t->m_type == kind)
            return t;
    return nullptr;
}

// Unlike FindTrigger this passes over fired triggers, so OnTrigger can ask whether another of the
// kind is still to come, even if the one in hand is still linked.
CTrigger* CCharView::FindUnfiredTrigger(uint32_t kind) const {
    for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
        if (t->m_type == kind && !t->m_fired)
            return t;
    return nullptr;
}

void CCharView::CancelTriggers(uint32_t kind) {
    for (CTrigger* t = m_triggerList.Head(); t;) {
        // The successor is fetched before the cancel, so the walk doesn't depend on t once
        // TriggerCancel has had it.
        CTrigger* next = m_triggerList.Next(t);
        if (t->m_type == kind && !t->m_fired && !t->m_actions.Head())
            TriggerCancel(t);
        t = next;
    }
    // A trigger that has fired or carries actions isn't cancelled and may still be listed, so the
    // pending flag falls only when none of the kind is left.
    if (!FindTrigger(kind))
        m_animFlags &= ~KindFlags(kind);
}

void CCharView::CancelFirstTrigger(uint32_t kind) {
    for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t)) {
        if (t->m_type == kind && !t->m_fired && !t->m_actions.Head()) {
            TriggerCancel(t);
            break;
        }
    }
    if (!FindTrigger(kind))
        m_animFlags &= ~KindFlags(kind);
}

void CCharView::OnTrigger(void* object) {
    auto* trigger = static_cast<CTrigger*>(object);
    const uint32_t kind = trigger->m_type;
    // The flag is cleared before the handler runs. A handler that adds a trigger of the same kind
    // sets it again, and clearing afterwards would wipe that out.
    if (!FindUnfiredTrigger(kind))
        m_animFlags &= ~KindFlags(kind);
    switch (kind) {
    case CHAR_TRIGGER_COMBAT_END: LeaveCombat(true); return;
    case CHAR_TRIGGER_ANIM_END: OnAnimationEnd(uint32_t(trigger->m_value)); return;
    case CHAR_TRIGGER_ATTACK_ANIM:
    case CHAR_TRIGGER_SKILL_ANIM: OnDelayedAnimation(trigger); return;
    case CHAR_TRIGGER_IDLE_FIDGET: OnIdleFidget(); return;
    case CHAR_TRIGGER_FOOTSTEP:
        if (g_avHooks.charFootstep)
            g_avHooks.charFootstep(this, uint32_t(trigger->m_value));
        return;
    // The value holds the bits of a float, the get-up time that Knockdown stored, and not a
    // converted number.
    case CHAR_TRIGGER_KNOCKDOWN_END: OnKnockdownEnd(std::bit_cast<float>(uint32_t(trigger->m_value))); return;
    default:
        if (g_avHooks.charTrigger)
            g_avHooks.charTrigger(this, trigger);
        return;
    }
}

// ---- starting animations ---------------------------------------------------

uint32_t CCharView::AnimationPriority() const { return PriorityOf(m_animation); }

// Without animation data, or with a number past the table, the outputs are SEQ_NONE and index 0.
// Several callers ignore the result and play what they get, so the outputs must be set on failure
// too.
bool CCharView::ChooseSequence(uint32_t animation, uint32_t* seqId, int32_t* seqIndex) {
    *seqId = SEQ_NONE;
    *seqIndex = 0;
    AnimData* data = CurrentAnimData();
    if (!data || animation >= CHAR_ANIMATIONS)
        return false;
    uint32_t index = 0;
    const bool found = AnimDataChoose(data, m_animSet, animation, seqId, &index);
    *seqIndex = int32_t(index);
    return found;
}

void CCharView::SetAnimation(uint32_t animation, uint32_t seqId, int32_t seqIndex, float duration) {
    if (animation >= CHAR_ANIMATIONS) {
        // Animation numbers reach here from the server's actions.
        LogMsg(LOG_SEVERITY_WARNING, "Character %u: animation %u refused", m_agentId, animation);
        return;
    }
    uint32_t set = 0, cleared = 0;
    // The changes depend on the animation being left, so this must run before m_animation is
    // overwritten. A bit that is both cleared and set ends up set: going from 17 to 35 clears 0x28
    // and sets 0x20, which leaves 0x20 on.
    AnimFlagChanges(m_animation, animation, &set, &cleared);
    m_animFlags = (m_animFlags & ~cleared) | set;
    m_animation = animation;
    PlaySequence(seqId, seqIndex, duration);
}

void CCharView::PlayAnimation(uint32_t animation) { PlayAnimationTimed(animation, INF); }

void CCharView::PlayAnimationTimed(uint32_t animation, float duration) {
    uint32_t id = 0;
    int32_t index = 0;
    // The result isn't tested, so a failed choice still changes the animation number, its flags
    // and its end trigger.
    ChooseSequence(animation, &id, &index);
    SetAnimation(animation, id, index, duration);
}

void CCharView::PlaySequence(uint32_t seqId, int32_t seqIndex, float duration) {
    // Nothing is started on the model here. The request is only recorded, and StartSequence
    // carries it out later, so of several calls in between only the last one counts.
    m_viewFlags |= CHAR_VIEW_SEQ_STARTED;
    // A sequence that is already looping is left running on the model. CHAR_VIEW_SEQ_STARTED is
    // still set, so StartSequence renews the end trigger without a visible jump.
    if (!(seqIndex == m_seqIndex && (m_animFlags & CHAR_ANIM_FLAG_LOOPING)))
        m_viewFlags |= CHAR_VIEW_SEQ_RESTART;
    float scale = 1.0f;
    if (seqIndex == CHAR_SEQ_INDEX_NONE || !m_model) {
        // With no sequence or no model the animation counts as one second long and the wanted
        // duration is ignored, so its end trigger still comes and the follow-up runs.
        m_seqDuration = 1.0f;
    } else {
        m_seqDuration = SeqLength(m_model, uint32_t(seqIndex));
        // A 2 s sequence wanted in 4 s gets scale 0.5. StartSequence divides the length by the
        // scale again and so sets the end trigger at 4 s.
        if (std::isfinite(duration))
            scale = m_seqDuration / duration;
    }
    // A duration of zero, below zero or not a number (the server's times)
    // would stop or reverse the clock of the model: it plays at its own pace.
    if (!(scale > 0) || scale > CHAR_ANIM_SCALE_MAX) {
        AvLogAgent(LOG_SEVERITY_ERROR, GetDisplayName(), "Animation scale limit exceeded");
        scale = 1.0f;
    }
    m_animScale = scale;
    m_seqIndex = seqIndex;
    m_seqId = seqId;
}

// Acts on what PlaySequence recorded. The restart flag decides whether the model gets a new play
// call; the started flag decides whether the looping state and the triggers are renewed.
void CCharView::StartSequence() {
    const uint32_t play = m_animation < CHAR_ANIMATIONS ? g_charAnims[m_animation].play : 0;
    if ((m_viewFlags & CHAR_VIEW_SEQ_RESTART) && m_seqIndex != CHAR_SEQ_INDEX_NONE && m_model) {
        uint32_t flags = play;
        if (!(m_flags & AV_FLAG_ANIMATED))
            flags |= MODEL_SEQ_PLAY_CUT;
        ModelSeqPlayIndex(m_model, uint32_t(m_seqIndex), flags);
    }
    if (m_viewFlags & CHAR_VIEW_SEQ_STARTED) {
        if (play & 4)
            m_animFlags &= ~CHAR_ANIM_FLAG_LOOPING;
        else
            m_animFlags |= CHAR_ANIM_FLAG_LOOPING;
        // The triggers of the previous sequence go before new ones are added; otherwise its end
        // would fire in the middle of the new sequence and start the wrong follow-up. The pending
        // flags spare a walk of the list when there is nothing to cancel.
        if (m_animFlags & CHAR_ANIM_FLAG_END_PENDING)
            CancelTriggers(CHAR_TRIGGER_ANIM_END);
        if (m_animFlags & CHAR_ANIM_FLAG_FOOTSTEP_PENDING)
            CancelTriggers(CHAR_TRIGGER_FOOTSTEP);
        const AvCharClient& client = AvGetCharClient();
        const uint32_t mapKind = client.mapKind ? client.mapKind() : MISSION_MAP_GAME;
        // On game maps party allies get footstep triggers, on the other map kinds only the own
        // player does. Without a mapKind hook the map counts as a game map.
        const bool steps = mapKind == MISSION_MAP_GAME ? (m_viewFlags & CHAR_VIEW_PARTY_ALLY) != 0
                                                               : (m_viewFlags & CHAR_VIEW_OWN_PLAYER) != 0;
        if (steps && m_model && m_seqIndex != CHAR_SEQ_INDEX_NONE) {
            for (const auto& [event, value] : {std::pair{2u, 0u}, std::pair{6u, 1u}}) {
                // A time that isn't finite gets no trigger, so a sequence can have one step, both
                // or none.
                const float at = SeqEventTime(m_model, uint32_t(m_seqIndex), event);
                if (std::isfinite(at))
                    AddTrigger(at, CHAR_TRIGGER_FOOTSTEP, value, 0);
            }
        }
        // The trigger carries the animation's number, and OnAnimationEnd chooses the follow-up
        // from that number.
        AddTrigger(m_seqDuration / m_animScale, CHAR_TRIGGER_ANIM_END, m_animation, 0);
    }
    m_viewFlags &= ~(CHAR_VIEW_SEQ_RESTART | CHAR_VIEW_SEQ_STARTED);
}

// ---- the follow-ups --------------------------------------------------------------

void CCharView::OnAnimationEnd(uint32_t e) {
    switch (e) {
    case 0:
    case 1:
    case 2: PlayAnimation(e); return;
    case 3:
        if (m_viewFlags & CHAR_VIEW_COMBAT)
            PlayAnimation((Random() & 7) < 5 ? 7 : 3);
        else
            PlayAnimation(ChooseIdleAnimation());
        return;
    case 4:
    case 5:
    case 6:
    // The fidgets 4 to 7 return to the idle four below them, so 6 goes back to 2.
    case 7: PlayAnimation(e - 4); return;
    case 12:
    case 58:
    case 59: PlayAnimation(ChooseIdleAnimation()); return;
    case 13:
    case 60: SetAnimation(e, m_seqId, m_seqIndex, INF); return;
    case 17:
    case 18:
    case 19:
    case 20:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    // Movement keeps the sequence it has and asks only for a new end trigger. Choosing again could
    // land on another of the sequences that share the id and break the stride.
    case 30: PlaySequence(m_seqId, m_seqIndex, INF); return;
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
    case 40: PlayAnimation(m_animation); return;
    case 8:
    case 9:
    case 10:
    case 11:
    case 14:
    case 15:
    case 16:
    case 33:
    case 34:
    case 55: PlayAnimation(ChooseMoveOrIdle()); return;
    case CHAR_ANIM_KNOCKDOWN: {
        uint32_t id = 0;
        int32_t index = 0;
        if (AnimationPriority() <= 512 && ChooseSequence(CHAR_ANIM_KNOCKED_DOWN, &id, &index))
            SetAnimation(CHAR_ANIM_KNOCKED_DOWN, id, index, INF);
        return;
    }
    case CHAR_ANIM_KNOCKED_DOWN: PlayAnimation(CHAR_ANIM_KNOCKED_DOWN); return;
    case 62:
        // The loop ends only because ActionCharFree takes the action off the queue; it relies on
        // the head changing with each call.
        while (ActionChar* action = m_actionQueue.Head())
            ActionCharFree(action);
        if (m_viewFlags & CHAR_VIEW_CAMERA_FOCUS)
            AvBroadcast(UI_MSG_CAMERA_FOCUS_DIED, nullptr);
        if (m_shadow)
            ShadowFade(m_shadow, SHADOW_FADE_SECONDS);
        return;
    default:
        if (e >= 41 && e <= 52) {
            // Combat is entered before the next animation is chosen, because both the movement and
            // the idle choice look at the combat flag.
            EnterCombat();
            PlayAnimation(ChooseMoveOrIdle());
        }
        return;
    }
}

// ---- movement and idles --------------------------------------------------------

uint32_t CCharView::ChooseMoveAnimation() const {
    uint32_t octant = 0;
    if (!CharMoveOctant({m_vel.x, m_vel.y}, m_dir, &octant)) {
        if (m_flags & AV_FLAG_TURN_LEFT)
            return 31;
        if (m_flags & AV_FLAG_TURN_RIGHT)
            return 32;
        return NO_ANIMATION;
    }
    const float s2 = m_vel.x * m_vel.x + m_vel.y * m_vel.y;
    const uint8_t* table = MOVE_NORMAL;
    // The order of the tests sets the precedence. A player at speed 320 has s2 = 102400 and gets
    // the run table even in combat; at 200 (40000) the combat flag decides between the combat and
    // the normal table. Others never use the run table.
    if (m_dataVisible.status & 0x8)
        table = MOVE_VISIBLE_8;
    else if (m_playerId && s2 >= RUN_SQ)
        table = MOVE_PLAYER_RUN;
    else if (s2 < WALK_SQ)
        table = MOVE_SLOW;
    else if (m_viewFlags & CHAR_VIEW_COMBAT)
        table = MOVE_COMBAT;
    return table[octant];
}

uint32_t CCharView::ChooseIdleAnimation() const {
    if (m_viewFlags & CHAR_VIEW_DEAD)
        return CHAR_ANIM_DEAD;
    if (m_dataVisible.status & 0x4000)
        return 0;
    if (m_dataVisible.status & 0x2000)
        return 1;
    AvCharClass cls{};
    ClassOf(m_classId, &cls);
    // Random is drawn for the stance only outside combat and only for classes with 0x8000, so the
    // number of draws varies. Such a class then gets 7 in 5 of 32 cases, 3 in 3 of 32, and
    // otherwise 2.
    if ((m_viewFlags & CHAR_VIEW_COMBAT) || ((cls.flags & 0x8000) && (Random() & 3) == 3))
        return (Random() & 7) < 5 ? 7 : 3;
    return 2;
}

uint32_t CCharView::ChooseMoveOrIdle() const {
    if (m_viewFlags & CHAR_VIEW_DEAD)
        return CHAR_ANIM_DEAD;
    const uint32_t move = ChooseMoveAnimation();
    return move == NO_ANIMATION ? ChooseIdleAnimation() : move;
}

void CCharView::UpdateMovementAnimation() {
    const uint32_t move = ChooseMoveAnimation();
    if (move == NO_ANIMATION) {
        // Standing still changes something only when a movement animation was playing; an attack
        // or a running idle is left alone.
        if (m_animFlags & CHAR_ANIM_FLAG_MOVING) {
            if (m_playerId)
                ScheduleIdleFidget();
            PlayAnimation(ChooseIdleAnimation());
        }
        return;
    }
    // This skips the animation already playing, which would otherwise be requested again at each
    // update, and doesn't let movement displace anything of higher priority.
    if (move != m_animation && PriorityOf(move) >= AnimationPriority())
        PlayAnimation(move);
}

void CCharView::ScheduleIdleFidget() {
    // The pending fidget is replaced, so repeated calls don't pile up several chains of them.
    if (CTrigger* pending = FindUnfiredTrigger(CHAR_TRIGGER_IDLE_FIDGET))
        TriggerCancel(pending);
    if (Cinematic())
        return;
    const float r = RandomFloat();
    AvCharClass cls{};
    ClassOf(m_classId, &cls);
    // For r = 0.5 a player waits 12.5 s. Others wait 230 s when the class has flag 0x200 and 10 s
    // when it doesn't.
    float delay = 5 + 15 * r;
    if (!m_playerId)
        delay = (cls.flags & 0x200) ? 60 + 340 * r : 5 + 10 * r;
    AddTrigger(delay, CHAR_TRIGGER_IDLE_FIDGET, 0, 0);
}

void CCharView::OnIdleFidget() {
    // Returning here also skips the rescheduling below, so the chain of fidgets stops until
    // ScheduleIdleFidget is called from elsewhere.
    if (Cinematic())
        return;
    switch (m_animation) {
    case 1: PlayAnimation(5); break;
    case 0: PlayAnimation(4); break;
    case 2: {
        AvCharClass cls{};
        ClassOf(m_classId, &cls);
        const uint32_t special = (cls.flags & 0x200) && CurrentAnimData() && m_model
                                     ? AnimDataRandomSpecialIdle(CurrentAnimData())
                                     : SEQ_NONE;
        const uint32_t index = special == SEQ_NONE ? SEQ_NONE : SeqPickVariant(m_model, special, 0);
        // Animation 6 stands in both when the class or the record has no special idle and when the
        // model can't supply the one picked.
        if (index == SEQ_NONE) {
            PlayAnimation(6);
        } else {
            m_animation = 12;
            PlaySequence(special, int32_t(index), INF);
        }
        break;
    }
    default: break;
    }
    // A new fidget is scheduled even when the current animation wasn't an idle and nothing was
    // played, which keeps the chain alive through movement and fights.
    ScheduleIdleFidget();
}

// ---- combat stance ---------------------------------------------------------------

void CCharView::EnterCombat() {
    // Entering again while in combat only swaps the end trigger, which restarts the four seconds.
    // The alert is raised only when the flag goes from off to on, so repeated attacks don't raise
    // it again.
    if (m_viewFlags & CHAR_VIEW_COMBAT) {
        if (CTrigger* pending = FindUnfiredTrigger(CHAR_TRIGGER_COMBAT_END))
            TriggerCancel(pending);
    } else {
        if ((m_viewFlags & CHAR_VIEW_PARTY_ALLY) && ManagerIsInitialized())
            ManagerAlertRaise();
        if (m_animation == 2 || m_animation == 6)
            PlayAnimation(3);
        m_viewFlags |= CHAR_VIEW_COMBAT;
    }
    AddTrigger(COMBAT_SECONDS, CHAR_TRIGGER_COMBAT_END, 0, 0);
}

void CCharView::LeaveCombat(bool fromTrigger) {
    if (!(m_viewFlags & CHAR_VIEW_COMBAT))
        return;
    m_viewFlags &= ~CHAR_VIEW_COMBAT;
    // When the call comes from the trigger, that trigger is the one being handled, so there is
    // nothing to cancel.
    if (!fromTrigger)
        if (CTrigger* pending = FindUnfiredTrigger(CHAR_TRIGGER_COMBAT_END))
            TriggerCancel(pending);
    if ((m_viewFlags & CHAR_VIEW_PARTY_ALLY) && ManagerIsInitialized())
        ManagerAlertLower();
    if (m_animation == 3 || m_animation == 7)
        PlayAnimation(2);
}

// ---- weapons, attack speed, status -------------------------------------------------

void CCharView::SetWeapons(uint32_t mainItem, uint32_t offItem) {
    m_mainItem = mainItem;
    m_offItem = offItem;
    m_mainType = ItemType(mainItem);
    m_offType = ItemType(offItem);
    const CharWeaponSet weapons = CharWeaponSetOf(mainItem, m_mainType, m_offType);
    m_weaponSound = weapons.sound;
    // Compared before m_animSet is overwritten. Only the standing animations 2 and 3 switch at
    // once; others take up the new set the next time a sequence is chosen.
    const bool changed = weapons.set != m_animSet;
    m_animSet = weapons.set < CHAR_ANIM_SETS ? weapons.set : 0;
    if (changed && (m_animation == 2 || m_animation == 3)) {
        const uint32_t animation = ChooseMoveOrIdle();
        uint32_t id = 0;
        int32_t index = 0;
        ChooseSequence(animation, &id, &index);
        SetAnimation(animation, id, index, INF);
    }
}

bool CCharView::SetAttackSpeed(float interval, float modifier) {
    // The negated comparisons also catch values that aren't numbers. A refused call leaves both
    // stored values as they were.
    if (!(interval > 0) || !std::isfinite(interval) || !(modifier > 0) || !std::isfinite(modifier)) {
        LogMsg(LOG_SEVERITY_WARNING, "Character %u: attack speed %g, modifier %g refused", m_agentId,
               double(interval), double(modifier));
        return false;
    }
    m_attackInterval = interval;
    m_attackModifier = modifier;
    return true;
}

void CCharView::StatusAnimations(uint32_t before, uint32_t after) {
    // Only bits that differ start anything. The requests overwrite each other, so the last block
    // wins: going from 0 to 0x6000 requests 10 and then 8, and 8 is what plays.
    const uint32_t changed = before ^ after;
    if (changed & CHAR_STATUS_SEATED) {
        if (after & CHAR_STATUS_SEATED)
            PlayAnimation(14);
        else if (!(m_viewFlags & CHAR_VIEW_SEATED))
            PlayAnimation(CHAR_ANIM_SEATED);
    }
    if (changed & 0x2000)
        PlayAnimation(after & 0x2000 ? 10 : 11);
    if (changed & 0x4000)
        PlayAnimation(after & 0x4000 ? 8 : 9);
}

// The animations a new view starts with: the unarmed set, the first idle
// fidget, and the seated state or the idle.
void CCharView::StartAnimations() {
    // The set must be fixed first, because the sequence choices below depend on it.
    SetWeapons(0, 0);
    ScheduleIdleFidget();
    if (!(m_dataVisible.status & CHAR_STATUS_SEATED)) {
        PlayAnimation(ChooseIdleAnimation());
        return;
    }
    m_viewFlags |= CHAR_VIEW_SEATED;
    const uint32_t seat = m_dataVisible.seat;
    if (seat > CHAR_SEATS) {
        // The seat byte comes from the server; only five seats exist.
        LogMsg(LOG_SEVERITY_WARNING, "Character %u: seat %u refused", m_agentId, seat);
    } else if (seat && m_model) {
        const uint32_t id = g_charSeatSequences[seat - 1];
        const uint32_t index = SeqPickVariant(m_model, id, 0);
        if (index != SEQ_NONE) {
            SetAnimation(CHAR_ANIM_SEATED, id, int32_t(index), INF);
            return;
        }
    }
    // Reached for seat 0, for a refused seat, without a model, and when the model lacks the seat's
    // own sequence.
    PlayAnimation(CHAR_ANIM_SEATED);
}

// ---- knock-downs and delayed animations ----------------------------------------------

void CCharView::Knockdown(float seconds) {
    if (!(seconds > 0) || !std::isfinite(seconds)) {
        LogMsg(LOG_SEVERITY_WARNING, "Character %u: knock-down of %g s refused", m_agentId, double(seconds));
        return;
    }
    if (AnimationPriority() > 513)
        return;
    uint32_t downId = 0, upId = 0;
    int32_t downIndex = 0, upIndex = 0;
    if (!ChooseSequence(CHAR_ANIM_KNOCKDOWN, &downId, &downIndex) ||
        !ChooseSequence(CHAR_ANIM_GET_UP, &upId, &upIndex) || !m_model) {
        // If either sequence is missing, the get-up animation alone is timed to the whole
        // knock-down, and no end trigger is added.
        PlayAnimationTimed(CHAR_ANIM_GET_UP, seconds);
        return;
    }
    float t1 = SeqLength(m_model, uint32_t(downIndex));
    float t2 = SeqLength(m_model, uint32_t(upIndex));
    // Fall and get-up are shortened alike when they don't fit: 1.0 s and 1.5 s in 2 s give k =
    // 0.8, so 0.8 s down and 1.2 s up. With time to spare they keep their lengths, and the gap is
    // spent in the knocked-down animation.
    if (t1 + t2 > seconds) {
        const float k = seconds / (t1 + t2);
        t1 *= k;
        t2 *= k;
    }
    // A character already on the ground doesn't fall again; only the time of getting up is moved.
    if ((m_animFlags & CHAR_ANIM_FLAG_KNOCKED_DOWN) &&
        (m_animation == CHAR_ANIM_KNOCKDOWN || m_animation == CHAR_ANIM_KNOCKED_DOWN))
        CancelFirstTrigger(CHAR_TRIGGER_KNOCKDOWN_END);
    else
        SetAnimation(CHAR_ANIM_KNOCKDOWN, downId, downIndex, t1);
    AddTrigger(seconds - t2, CHAR_TRIGGER_KNOCKDOWN_END, std::bit_cast<uint32_t>(t2), 0);
}

void CCharView::OnKnockdownEnd(float seconds) {
    // The character may have left the knock-down or started something of higher priority since the
    // trigger was set; then it doesn't get up here.
    if (!(m_animFlags & CHAR_ANIM_FLAG_KNOCKED_DOWN) || AnimationPriority() > 513)
        return;
    uint32_t id = 0;
    int32_t index = 0;
    if (ChooseSequence(CHAR_ANIM_GET_UP, &id, &index))
        SetAnimation(CHAR_ANIM_GET_UP, id, index, seconds);
    else
        PlayAnimation(ChooseIdleAnimation());
}

void CCharView::OnDelayedAnimation(CTrigger* trigger) {
    const auto value = uint32_t(trigger->m_value);
    const auto word = uint32_t(reinterpret_cast<uintptr_t>(trigger->m_object));
    const bool attack = trigger->m_type == CHAR_TRIGGER_ATTACK_ANIM;
    // An attack word has the animation in bits 24 to 31 and the transformed mark in bit 23; a
    // skill word has them in bits 16 to 23 and bit 24. Both keep the sequence index in the low 16
    // bits. The attack word 0x2C800005 means animation 44, transformed, index 5.
    const uint32_t animation = attack ? word >> 24 : (word >> 16) & 0xFF;
    const bool transformed = (attack ? (word >> 23) & 1 : (word >> 24) & 1) != 0;
    const auto index = int32_t(word & 0xFFFF);
    uint32_t id = value;
    int32_t seqIndex = value ? index : CHAR_SEQ_INDEX_NONE;
    // The stored index belongs to the model in use when the trigger was made. If the character has
    // since changed to or from its other model, the sequence is chosen anew.
    if (transformed != (m_altModel != nullptr))
        ChooseSequence(animation, &id, &seqIndex);
    SetAnimation(animation, id, seqIndex, INF);
}

// ---- direct sequences and overlays ------------------------------------------------------

int32_t CCharView::PlaySequenceDirect(uint32_t seqId, bool loop, uint32_t variant) {
    // The result has three meanings: the current priority when the request is refused, -1 when the
    // sequence isn't found, and otherwise the sequence id. A sequence that isn't found still
    // changes the current animation.
    if (AnimationPriority() > 768)
        return int32_t(AnimationPriority());
    const uint32_t found = m_model ? SeqPickVariant(m_model, seqId, variant) : SEQ_NONE;
    const int32_t index = found == SEQ_NONE ? CHAR_SEQ_INDEX_NONE : int32_t(found);
    const uint32_t animation = loop ? CHAR_ANIM_DIRECT_LOOP : CHAR_ANIM_DIRECT_ONCE;
    uint32_t set = 0, cleared = 0;
    AnimFlagChanges(m_animation, animation, &set, &cleared);
    m_animFlags = (m_animFlags & ~cleared) | set;
    m_animation = animation;
    PlaySequence(seqId, index, INF);
    return index == CHAR_SEQ_INDEX_NONE ? -1 : int32_t(seqId);
}

void CCharView::EndSequenceDirect() {
    // By now another animation may have replaced the loop, and that one must not be cut off.
    if (m_animation != CHAR_ANIM_DIRECT_LOOP)
        return;
    PlayAnimation(m_viewFlags & CHAR_VIEW_DEAD ? CHAR_ANIM_DEAD : ChooseMoveOrIdle());
}

// Overlays go straight to the model and leave m_animation, the sequence fields and the triggers
// untouched.
void CCharView::PlayOverlay(uint32_t seqId, bool once) {
    if (m_model)
        ModelSeqAddDeformer(m_model, seqId, 1.0f, once ? 4 : 12);
}

void CCharView::StopOverlay(uint32_t seqId) {
    if (m_model)
        ModelSeqRemoveDeformer(m_model, seqId);
}

void CCharView::SetOverlayWeight(uint32_t seqId, float weight) {
    if (m_model)
        ModelSeqSetDeformerWeight(m_model, seqId, weight);
}

void CCharView::TakeAnimData(AnimData** slot, HModel model) {
    // The slot owns one reference, given back before a new one is taken. If both models come from
    // the same file, the record stays cached as idle in between and isn't rebuilt.
    if (*slot)
        AnimDataRelease(*slot);
    *slot = nullptr;
    if (!model)
        return;
    AvCharClass cls{};
    ClassOf(m_classId, &cls);
    *slot = AnimDataGet(model, (cls.flags & 0x200) != 0);
}
