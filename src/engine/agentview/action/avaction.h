// What a character does (attacks, skills, emotes, pick-ups, interrupts)
// reaches its view as a queue of actions. The view performs them in order,
// turns them into animations with exact timing and holds their visible
// consequences (the effects of aveffect.h) back until the moment of the
// animation they belong to: the hit of a swing, the end of an activation,
// the arrival of a projectile. The timing rides on the view's triggers.
//
// Every action of every view also sits in one global sequence, in the order
// they were queued; deferred calls wait in it until everything queued
// before them has finished.
//
// What the actions need of the animation control, the attachments, the
// ghosts, the sounds, projectiles and the skill table comes through
// AvCharActCalls; an empty entry does the neutral thing. Game thread only.
#pragma once

#include "engine/agent/agent.h"
#include "engine/agentview/avcharview.h"
#include "engine/agentview/avtrigger.h"

#include <cstdint>

// Action codes.
constexpr uint32_t ACTION_WAIT_HIT = 0;           // the swing's hit (trigger 8, then 6)
constexpr uint32_t ACTION_WAIT_ATTACK_END = 1;    // the swing's end (trigger 7)
constexpr uint32_t ACTION_CANCEL_ATTACK = 2;
constexpr uint32_t ACTION_ATTACK = 3;
constexpr uint32_t ACTION_EMOTE = 5;
constexpr uint32_t ACTION_PROFESSION_ANIM = 6;
constexpr uint32_t ACTION_LEVEL_GHOST = 7;        // five ghost files
constexpr uint32_t ACTION_RANK_GHOST = 8;         // twelve ghost files
constexpr uint32_t ACTION_EQUIP = 9;
constexpr uint32_t ACTION_PROJECTILE = 11;
constexpr uint32_t ACTION_PROJECTILE_HIT = 12;
constexpr uint32_t ACTION_PICK_UP = 13;
constexpr uint32_t ACTION_MONSTER_GEOMETRY = 15;
constexpr uint32_t ACTION_DEFERRED = 16;
constexpr uint32_t ACTION_WAIT_SKILL_HIT = 17;
constexpr uint32_t ACTION_WAIT_SKILL_END = 18;
constexpr uint32_t ACTION_INTERRUPT = 19;
constexpr uint32_t ACTION_ANIM_40 = 20;
constexpr uint32_t ACTION_SKILL_USE = 21;
constexpr uint32_t ACTION_WAIT_SKILL_DONE = 22;
constexpr uint32_t ACTION_INTERRUPT_ACTIVATION = 23;
constexpr uint32_t ACTION_FORCE_ACTIVATION = 24;
constexpr uint32_t ACTION_SKILL_ACTIVATE = 25;
constexpr uint32_t ACTION_UNEQUIP = 27;
constexpr uint32_t ACTION_CODES = 28;

// Gate flags: 0x1 waits for trigger 8 (with 0x4) or 6; 0x2 waits for 7.
constexpr uint32_t ACTION_GATE_HIT = 0x1;
constexpr uint32_t ACTION_GATE_END = 0x2;
constexpr uint32_t ACTION_GATE_RELEASE = 0x4;
uint32_t ActionGateFlags(uint32_t code);

// Trigger kinds of the character views.
constexpr uint32_t TRIGGER_RELEASE_MODEL = 2;
constexpr uint32_t TRIGGER_SWING_START = 4;
constexpr uint32_t TRIGGER_ACTIVATION_START = 5;
constexpr uint32_t TRIGGER_HIT = 6;
constexpr uint32_t TRIGGER_ATTACK_END = 7;
constexpr uint32_t TRIGGER_HIT_RELEASE = 8;
constexpr uint32_t TRIGGER_HIT_FLASH_END = 13;
constexpr uint32_t TRIGGER_PROJECTILE_ARRIVED = 14;
constexpr uint32_t TRIGGER_PICK_UP = 16;
constexpr uint32_t TRIGGER_SWING_SOUND = 18;
constexpr uint32_t TRIGGER_KNOCKDOWN_END = 19;

// The view's animation flags the actions read and write.
constexpr uint32_t ANIM_FLAG_ACTIVATION = CHAR_ANIM_FLAG_SKILL;
constexpr uint32_t ANIM_FLAG_KNOCKED_DOWN = CHAR_ANIM_FLAG_KNOCKED_DOWN;
constexpr uint32_t ANIM_FLAG_ATTACK_STANCE = CHAR_ANIM_FLAG_ATTACK_STANCE;
constexpr uint32_t ANIM_FLAG_SWING_PENDING = CHAR_ANIM_FLAG_ATTACK_PENDING;
constexpr uint32_t ANIM_FLAG_ACTIVATION_PENDING = CHAR_ANIM_FLAG_SKILL_PENDING;
constexpr uint32_t ANIM_FLAG_BLOCKED = CHAR_ANIM_FLAG_ACTIONS_BLOCKED;

// Character view flags the actions and effects use.
constexpr uint32_t CHAR_VIEW_HIT_FLASH = 0x2000;
constexpr uint32_t CHAR_VIEW_LOOPING_EMOTE = 0x100000;

// UI messages of the skills (value: the record).
constexpr uint32_t UI_MSG_AGENT_SKILL_FINISHED = 0x10000024;
constexpr uint32_t UI_MSG_AGENT_SKILL_STOPPED = 0x10000026;
struct UiMsgAgentSkill {
    uint32_t agentId;
    uint32_t skill;
};
constexpr uint32_t UI_MSG_AGENT_SKILL_ACTIVATE = 0x10000027;
struct UiMsgAgentSkillActivate {
    uint32_t agentId;
    uint32_t skill;
    float hitTime;    // when the skill takes effect
    float duration;   // how long its animation plays
};

// A queue that floods: beyond this many pending actions the oldest one
// that waits for no trigger is dropped (its effects then show at once).
constexpr uint32_t ACTION_QUEUE_LIMIT = 256;
// One performing pass stops after this many actions (the rest waits for
// the next frame).
constexpr uint32_t ACTION_PASS_LIMIT = 500;

// A skill's row as the actions read it.
struct AvSkillRow {
    float activation;        // seconds
    uint32_t type;
    uint32_t flags;
    uint32_t effects[4];     // effect ids
    uint32_t projectileEffect;
    uint32_t animCodes[2];   // ANIM_CODE_NONE: none
    uint8_t streak;
};

struct AvCharActCalls {
    // The animation control. choose: the sequence (id, index) the view's
    // set gives the animation; false when it has none.
    bool (*choose)(CCharView* view, uint32_t animation, uint32_t* seqId, uint32_t* index);
    bool (*findSkillSequence)(CCharView* view, uint32_t code, uint32_t* index);
    // SEQ_NONE when the model has no such sequence.
    uint32_t (*pickVariant)(CCharView* view, uint32_t seqId, uint32_t variant);
    // Seconds into the sequence of its first event of that kind; +infinity
    // when it has none.
    float (*eventTime)(CCharView* view, uint32_t index, uint32_t kind);
    float (*seqLength)(CCharView* view, uint32_t index);
    void (*playAnimation)(CCharView* view, uint32_t animation);
    // Plays the animation with that sequence for length seconds
    // (+infinity: its own pace, looping as the animation does).
    void (*setAnimation)(CCharView* view, uint32_t animation, uint32_t seqId, uint32_t index, float length);
    void (*playSequence)(CCharView* view, uint32_t seqId, uint32_t index, float length);
    void (*playMoveOrIdle)(CCharView* view);
    void (*enterCombat)(CCharView* view);
    void (*leaveCombat)(CCharView* view);
    void (*knockdown)(CCharView* view, float seconds);
    // The target's flinch at a hit.
    void (*flinch)(CCharView* target, bool critical);
    void (*weaponStreak)(CCharView* view, uint32_t streakClass, float seconds);

    // Attachments, ghosts and the rest of the character view.
    void (*linkAttach)(CCharView* view, uint32_t kind, uint32_t key, uint32_t file, float scale, uint32_t flags);
    void (*linkRemove)(CCharView* view, uint32_t kind, uint32_t key);
    // Every linked model but those of link kind 1 (dying).
    void (*linkRemoveAllButAuras)(CCharView* view);
    void (*queueGhost)(CCharView* view, uint32_t file, uint32_t mode, uint32_t flags, AgentId target);
    void (*showImpact)(CCharView* view, uint32_t kind, AgentId toward);
    void (*setEquipSlot)(CCharView* view, uint32_t slot, uint32_t item);
    // The NPC marker over the character (marker index 0..7), and none.
    void (*setNpcMarker)(CCharView* view, uint32_t index);
    void (*clearNpcMarker)(CCharView* view);
    // The character's look changed (appearance or model word): its model
    // is made again, wearing what it wore.
    void (*rebuildModel)(CCharView* view);
    // A glow of the glow table over the character; team colours hidden or
    // shown.
    void (*setGlow)(CCharView* view, uint32_t index);
    void (*setTeamColorHidden)(CCharView* view, bool hidden);
    void (*unequipSlot)(CCharView* view, uint32_t slot);
    // The status's hand bits changed (something held, weapons put away):
    // the hands' models follow the new status.
    void (*refreshHands)(CCharView* view, uint32_t statusBefore);
    void (*monsterGeometry)(CCharView* view);
    void (*completePickUps)(AgentId agent);
    // Launches the projectile of a code-11 action (p0..p5 in its words).
    void (*launchProjectile)(CCharView* view, const ActionChar* action, uint32_t streakClass);
    void (*preloadSkill)(uint32_t skill);
    bool (*skillData)(uint32_t skill, AvSkillRow* out);
    uint32_t (*effectFile)(uint32_t effectId);
    // Sounds and music.
    void (*impactSound)(CCharView* attacker, CCharView* target, uint32_t weaponClass, bool critical, bool dead);
    void (*hitScriptSound)(CCharView* attacker, CCharView* target, uint32_t kind);
    void (*modelSound)(CCharView* view, uint32_t kind);
    void (*effectSound)(CCharView* view, uint32_t sound);
    void (*hostileMusic)();
    // The selection and the windows.
    void (*selectRefresh)(AgentId agent);
    void (*selectOnViewDestroyed)(AgentId agent);
    // The view's visible items again after a resurrection (a non-player's
    // hands) and their loss at death.
    void (*dropHandItems)(CCharView* view);
    void (*retakeHandItems)(CCharView* view);
    // The current mission's type, and the map's kind (MISSION_MAP_*).
    uint32_t (*missionType)();
    uint32_t (*mapKind)();
};
// Null entries do the neutral thing; the animation entries default to the
// view's animation control.
void AvSetCharActCalls(const AvCharActCalls* calls);
const AvCharActCalls& AvCharActs();

// What each character view keeps for its actions.
// (The animation's own state, the attack speed and the weapons are the
// view's.)
struct CharActState {
    uint32_t skill = 0;
    uint32_t streakClass = 0;
    uint32_t statusDot = 0;
    bool nextAttack = false;
    bool congestionLogged = false;
    bool floodLogged = false;
    uint32_t dropped = 0;
};
CharActState& CharActStateOf(CCharView* view);

// Starts and ends the actions' part of the views: fills the views' hooks.
// AvActionInit follows AvInit, AvActionShutdown comes before AvShutdown.
void AvActionInit();
void AvActionShutdown();

// New action of that code on the view, at the end of its queue and of the
// global sequence (null when it cannot be queued).
ActionChar* AddAction(CCharView* view, uint32_t code);
void FinishAction(ActionChar* action);
void MoveToSideline(CCharView* view, ActionChar* action, bool leaveSequence);
using ActionDeferredFunc = void (*)(void* context);
void RunWhenActionsDone(ActionDeferredFunc callback, void* context);
bool ActionsStalled();
void FlushDefaultView();
void ProcessActions(CCharView* view);
// The actions' step of the view's frame, and the flush.
void ActionsUpdate(CCharView* view);
void ActionsFlush(CCharView* view);
// The trigger cases that belong to the actions.
void ActionsOnTrigger(CCharView* view, CTrigger* trigger);
// A trigger of the view, listed in its trigger list.
CTrigger* ActionAddTrigger(CCharView* view, uint32_t kind, float delay, uintptr_t value, uint32_t word);
CTrigger* FindTrigger(CCharView* view, uint32_t kind);
void CancelFirstTrigger(CCharView* view, uint32_t kind);
// The actions of the global sequence (the deferred calls among them).
uint32_t ActionSequenceCount();

// The marks the queuing operations set.
struct ActionLastMark {
    bool set;
    uint32_t code;
    AgentId agent;
};
ActionLastMark ActionGetLastMark();
float ActionForcedActivation();

// The hit reaction of the attacker's view on the target agent.
void HitReaction(CCharView* attacker, AgentId target, uint32_t flags, uint32_t damageType);
// The attack's timing: the outputs are the playing length and the hit time.
void PlayAttack(CCharView* view, uint32_t animation, uint32_t seqId, uint32_t index, bool quick, float duration,
                uint32_t swingStreak, uint32_t projectileStreak, uint32_t* out, float* length, float* hitTime);

// The queuing operations by agent id, as the character client calls them.
// An agent without a character view: logged and dropped (code 12 goes to
// the default view).
void AvCharAction0(AgentId agent);
void AvCharAction1(AgentId agent);
void AvCharAction2(AgentId agent);
void AvCharAttack(AgentId agent, AgentId target, uint32_t variant);
void AvCharMarkNextAttack(AgentId agent);
void AvCharEmote(AgentId agent, uint32_t sequence, uint32_t variant, uint32_t flags);
void AvCharAction6(AgentId agent, uint32_t a, uint32_t b);
void AvCharAction7(AgentId agent, uint32_t sequence, uint32_t level);
void AvCharAction8(AgentId agent, uint32_t sequence, uint32_t level);
void AvCharAction9(AgentId agent, uint32_t slot, uint32_t item);
void AvCharSkillEffect(AgentId agent, const float point[2], uint32_t plane, float flightTime, uint32_t effectId,
                       uint32_t projectileId);
void AvCharAction12(AgentId agent, uint32_t projectileId, uint32_t value);
void AvCharAction13(AgentId agent, uint32_t value);
void AvCharAction15(AgentId agent);
void AvCharAction17(AgentId agent);
void AvCharAction18(AgentId agent);
void AvCharKnockDown(AgentId agent);
void AvCharSkillFinish(AgentId agent, AgentId target, uint32_t skill);
void AvCharAction22(AgentId agent);
void AvCharAction23(AgentId agent);
void AvCharAction24(AgentId agent, float seconds);
void AvCharSkillUse(AgentId agent, AgentId target, uint32_t skill);
void AvCharAction27(AgentId agent, uint32_t slot);
// At once, not queued.
void AvCharSetNpcMarker(AgentId agent, uint32_t index);
void AvCharClearNpcMarker(AgentId agent);
void AvCharRefreshComposite(AgentId agent);
void AvCharSetGlow(AgentId agent, uint32_t index);
void AvCharSetHideTeamColors(AgentId agent, bool hide);
void AvCharRunDeferred(ActionDeferredFunc callback, void* context);
// The default view's first code-12 action with that projectile id: its
// effects show and it finishes.
void CompleteDefaultViewAction(uint32_t projectileId);
