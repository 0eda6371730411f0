// The character view: the view of a character agent (players, heroes,
// henchmen, monsters, pets and NPCs). It owns the character's model, fades
// it on request, knows when it wades or swims, keeps the small health bar
// over the character and its shadow, and answers the name, colour and
// filter questions of the labels, the selection and the target cycle.
// What it needs of the game (the character classes, names, the player and
// the party, the map's kind, the character's model) comes through
// AvCharClient, which the character client fills; tests fill their own.
// Game thread only.
#pragma once

#include "engine/agentview/avanimdata.h"
#include "engine/agentview/avcharclient.h"
#include "engine/agentview/avcharconst.h"
#include "engine/agentview/avtrigger.h"
#include "engine/agentview/avview.h"
#include "engine/gr/gr.h"

#include <cstdint>

// Character view flags.
constexpr uint32_t CHAR_VIEW_COMBAT = 0x1;
constexpr uint32_t CHAR_VIEW_NPC_MARKER = 0x2;
constexpr uint32_t CHAR_VIEW_OWN_PLAYER = 0x4;
constexpr uint32_t CHAR_VIEW_DEAD = 0x8;
constexpr uint32_t CHAR_VIEW_FROM_INTERFACE = 0x10;
constexpr uint32_t CHAR_VIEW_EMOTE_PROP = 0x40;
constexpr uint32_t CHAR_VIEW_DANCE_PARTNER = 0x80;
constexpr uint32_t CHAR_VIEW_FEMALE = 0x200;
constexpr uint32_t CHAR_VIEW_TINTED = 0x400;        // the tint material variant is on
constexpr uint32_t CHAR_VIEW_GLOW = 0x800;
constexpr uint32_t CHAR_VIEW_TEAM_HIDDEN = 0x1000;
constexpr uint32_t CHAR_VIEW_IN_WATER = 0x4000;
constexpr uint32_t CHAR_VIEW_DEEP_WATER = 0x8000;
constexpr uint32_t CHAR_VIEW_DEATH_DUE = 0x10000;
constexpr uint32_t CHAR_VIEW_PARTY_ALLY = 0x20000;
constexpr uint32_t CHAR_VIEW_SEATED = 0x40000;
constexpr uint32_t CHAR_VIEW_SEQ_RESTART = 0x100000;   // the new sequence must start on the model
constexpr uint32_t CHAR_VIEW_SEQ_STARTED = 0x200000;   // the new sequence's start processing is due
constexpr uint32_t CHAR_VIEW_CAMERA_FOCUS = 0x400000;

// Animation flags (m_animFlags).
constexpr uint32_t CHAR_ANIM_FLAG_SKILL = 0x1;
constexpr uint32_t CHAR_ANIM_FLAG_EMOTE = 0x2;
constexpr uint32_t CHAR_ANIM_FLAG_LOOPING = 0x4;
constexpr uint32_t CHAR_ANIM_FLAG_MOVING = 0x8;
constexpr uint32_t CHAR_ANIM_FLAG_KNOCKED_DOWN = 0x10;
constexpr uint32_t CHAR_ANIM_FLAG_ATTACK_STANCE = 0x20;
constexpr uint32_t CHAR_ANIM_FLAG_END_PENDING = 0x40;
constexpr uint32_t CHAR_ANIM_FLAG_FOOTSTEP_PENDING = 0x80;
constexpr uint32_t CHAR_ANIM_FLAG_ATTACK_PENDING = 0x100;
constexpr uint32_t CHAR_ANIM_FLAG_SKILL_PENDING = 0x200;
constexpr uint32_t CHAR_ANIM_FLAG_ACTIONS_BLOCKED = 0x400;

// Trigger kinds of the character views' animation.
constexpr uint32_t CHAR_TRIGGER_COMBAT_END = 1;
constexpr uint32_t CHAR_TRIGGER_ANIM_END = 3;
constexpr uint32_t CHAR_TRIGGER_ATTACK_ANIM = 4;
constexpr uint32_t CHAR_TRIGGER_SKILL_ANIM = 5;
constexpr uint32_t CHAR_TRIGGER_ATTACK_HIT = 6;
constexpr uint32_t CHAR_TRIGGER_IDLE_FIDGET = 9;
constexpr uint32_t CHAR_TRIGGER_FOOTSTEP = 10;
constexpr uint32_t CHAR_TRIGGER_KNOCKDOWN_END = 19;

// Character animations the control names.
constexpr uint32_t CHAR_ANIM_SEATED = 16;
constexpr uint32_t CHAR_ANIM_KNOCKDOWN = 56;
constexpr uint32_t CHAR_ANIM_KNOCKED_DOWN = 57;
constexpr uint32_t CHAR_ANIM_GET_UP = 58;
constexpr uint32_t CHAR_ANIM_DIRECT_ONCE = 59;
constexpr uint32_t CHAR_ANIM_DIRECT_LOOP = 60;
constexpr uint32_t CHAR_ANIM_DEAD = 61;
// The seats' sequences (visible seat 1..5).
constexpr uint32_t CHAR_SEATS = 5;
extern const uint32_t g_charSeatSequences[CHAR_SEATS];
// Sequence index "none".
constexpr int32_t CHAR_SEQ_INDEX_NONE = -1;
// The sequence time scales a view takes (above: 1, logged).
constexpr float CHAR_ANIM_SCALE_MAX = 50.0f;

// Animation sets and weapon sound classes by the main hand's item type.
struct CharWeaponSet {
    uint32_t set;
    uint32_t sound;
};
// The set and sound of the two hands' items (46: none).
CharWeaponSet CharWeaponSetOf(uint32_t mainItem, uint32_t mainType, uint32_t offType);
uint32_t AvSoundClassOfDamage(uint32_t damageType);
// The octant (0 ahead, counting toward the left side) of a velocity seen
// from a facing; false for a standing character.
bool CharMoveOctant(CVector2 velocity, CVector2 facing, uint32_t* octant);

// The overlay sequence of the mouth that a voice moves.
constexpr uint32_t LIP_SYNC_OVERLAY = 0x339EC012;

// Beyond these camera distances a character casts no shadow.
constexpr float SHADOW_DISTANCE_MAX_HIGH = 2500.0f;   // with the highest shadow quality
constexpr float SHADOW_DISTANCE_MAX = 1500.0f;

// The water under a character: deeper than this it swims.
constexpr float CHAR_DEEP_WATER = 24.0f;

struct CCharStat {
    float rate;        // per second, of fraction B
    float fractionA;
    float fractionB;
    uint32_t max;
    float rateA;       // per second, of fraction A
};

// What the views show of a character's values (its entry in the shared
// table keeps the newest).
struct CCharData {
    uint16_t guild;
    uint8_t profession[2];
    uint8_t level;
    uint8_t teamColor;
    uint8_t spare;
    uint8_t seat;
    CCharStat energy;
    CCharStat health;
    uint32_t status;
};
// Guild 0, no professions, level 255, full stats of maximum 0, status 0.
void CharDataDefaults(CCharData* data);
// The agent's entry; null when it has none and create is false.
CCharData* CharDataGet(AgentId agent, bool create);
void CharDataShutdown();
// Frees the agent's entry (the agent is gone).
void CharDataForget(AgentId agent);
using CharDataVisitFunc = void (*)(AgentId agent, CCharData* data, void* context);
void CharDataForEach(CharDataVisitFunc visit, void* context);


// The health bar's 16 vertices of seven floats each (x, y, z, u1, v1, u2,
// v2) for a value v (0..1) and the highlight.
void CharHealthBarGeometry(float v, bool highlight, float out[16 * 7]);

struct CShadow;

class CCharView : public CAgentView {
public:
    CCharView(AgentId agent, uint32_t classId, uint8_t allegiance, uint32_t playerId);
    ~CCharView() override;

    void GetSelectArt(bool strong, AvSelectArt* out) override;
    void GetLabel(AvLabelInfo* info, AvLabelExtra* extra) override;
    void Update(float dt) override;
    bool RayIntersect(const CVector3& origin, const CVector3& dir, float* dist) override;
    bool Render(bool culled, float dt, TArray<HGrModel>* meshes) override;
    uint32_t MatchFlags(uint32_t mask, float* priority) override;

    void CreateModel();
    void Transform(uint32_t classId);
    void EndTransform();
    void SetFade(float target, uint32_t milliseconds);
    void UpdateAlly();
    void SetAllegiance(uint8_t allegiance);
    // The visible status word (dead, seated, material 3).
    void SetStatus(uint32_t status);
    void SetHealth(float fraction);
    void SetLevel(uint8_t level) { m_dataVisible.level = level; }
    void SetProfessions(uint8_t primary, uint8_t secondary) {
        m_dataVisible.profession[0] = primary;
        m_dataVisible.profession[1] = secondary;
    }
    void SetLipSyncSound(uintptr_t sound) { m_lipSyncSound = sound; }
    uintptr_t LipSyncSound() const { return m_lipSyncSound; }
    // The mouth's weight the voice's level last gave.
    float LipSyncWeight() const { return m_lipSyncWeight; }
    void OnTrigger(void* trigger) override;
    void FlushActions() override;

    // Animation control.
    CTrigger* AddTrigger(float delay, uint32_t kind, uintptr_t value, uint32_t word);
    CTrigger* FindTrigger(uint32_t kind) const;
    CTrigger* FindUnfiredTrigger(uint32_t kind) const;
    void CancelTriggers(uint32_t kind);
    void CancelFirstTrigger(uint32_t kind);
    // Starts the animation with that sequence (index CHAR_SEQ_INDEX_NONE:
    // none, a second at scale 1) lasting duration seconds (infinity: the
    // sequence's own length). An animation number past the table is
    // logged and ignored.
    void SetAnimation(uint32_t animation, uint32_t seqId, int32_t seqIndex, float duration);
    void PlayAnimation(uint32_t animation);
    void PlayAnimationTimed(uint32_t animation, float duration);
    void PlaySequence(uint32_t seqId, int32_t seqIndex, float duration);
    // The current animation data's choice for the view's set: false (id
    // 0xFFFFFFFF, index 0) when the model has no sequence for it.
    bool ChooseSequence(uint32_t animation, uint32_t* seqId, int32_t* seqIndex);
    uint32_t ChooseMoveAnimation() const;
    uint32_t ChooseIdleAnimation() const;
    uint32_t ChooseMoveOrIdle() const;
    void EnterCombat();
    void LeaveCombat(bool fromTrigger);
    void ScheduleIdleFidget();
    void SetWeapons(uint32_t mainItem, uint32_t offItem);
    // False (logged, nothing kept) for a zero or unusable interval or modifier.
    bool SetAttackSpeed(float interval, float modifier);
    void Knockdown(float seconds);
    int32_t PlaySequenceDirect(uint32_t seqId, bool loop, uint32_t variant);
    void EndSequenceDirect();
    void PlayOverlay(uint32_t seqId, bool once);
    void StopOverlay(uint32_t seqId);
    void SetOverlayWeight(uint32_t seqId, float weight);
    // The sequence start processing of the animate step (Render).
    void StartSequence();
    // The per-frame movement choice of the update.
    void UpdateMovementAnimation();
    uint32_t AnimationPriority() const;
    AnimData* CurrentAnimData() const { return m_animDataAlt ? m_animDataAlt : m_animData; }

    uint32_t GetNameColor(bool variantB) const;
    const char16_t* GetDisplayName() const;
    uint8_t Allegiance() const { return m_allegiance; }
    uint32_t PlayerId() const { return m_playerId; }
    uint32_t ViewFlags() const { return m_viewFlags; }
    void SetViewFlag(uint32_t mask, bool on) { m_viewFlags = on ? m_viewFlags | mask : m_viewFlags & ~mask; }
    uint32_t ClassId() const { return m_classId; }
    uint32_t AltClassId() const { return m_altClassId; }
    uint8_t Profession(uint32_t index) const;
    float Fade() const { return m_fade; }
    float HealthShown() const { return m_healthValue; }
    bool HealthHighlight() const { return m_healthHighlight; }
    uint32_t HealthRebuilds() const { return m_healthRebuilds; }
    // Whether the last render drew the health bar.
    bool HealthBarDrawn() const { return m_healthDrawn; }
    const CCharData& DataVisible() const { return m_dataVisible; }
    CCharData& DataVisibleToChange() { return m_dataVisible; }
    // The agent's entry in the shared table (null for the default view).
    CCharData* Data() const { return m_data; }
    CShadow* Shadow() const { return m_shadow; }
    HModel MainModel() const { return m_mainModel; }
    HModel AltModel() const { return m_altModel; }

    TList<CTrigger> m_triggerList{&CTrigger::m_ownerLink};
    TList<ActionChar> m_actionQueue{&ActionChar::queueLink};
    TList<ActionChar> m_actionSidelineQueue{&ActionChar::queueLink};
    TList<EffectChar> m_effectQueue{&EffectChar::queueLink};
    uint32_t m_animation = CHAR_ANIMATIONS;
    float m_animScale = 1.0f;
    AnimData* m_animData = nullptr;
    AnimData* m_animDataAlt = nullptr;
    uint32_t m_animFlags = 0;
    uint32_t m_animSet = 0;
    float m_seqDuration = 0;
    uint32_t m_seqId = 0;
    int32_t m_seqIndex = CHAR_SEQ_INDEX_NONE;
    float m_attackInterval = 0;
    float m_attackModifier = 1.0f;
    uint32_t m_weaponSound = 0;
    uint32_t m_mainItem = 0, m_offItem = 0;
    uint32_t m_mainType = 46, m_offType = 46;
    // The voice and the sounds that follow the character (sound handles).
    uintptr_t m_voiceSound = 0;
    TArray<uintptr_t> m_soundList;

private:
    void RebuildHealthBar();
    void DrawHealthBar(const CVector3& p, uint32_t flags, TArray<HGrModel>* meshes);
    void SetHealthBarColor();
    bool ClassOf(uint32_t classId, AvCharClass* out) const;
    void UpdateWater();
    void StartAnimations();
    void StatusAnimations(uint32_t before, uint32_t after);
    void OnAnimationEnd(uint32_t ended);
    void OnDelayedAnimation(CTrigger* trigger);
    void OnIdleFidget();
    void OnKnockdownEnd(float seconds);
    void TakeAnimData(AnimData** slot, HModel model);

    uint32_t m_classId;
    uint32_t m_altClassId = 0;
    HModel m_mainModel = nullptr;
    HModel m_altModel = nullptr;
    CCharData* m_data = nullptr;
    CCharData m_dataVisible;
    float m_fade = 1.0f;
    float m_fadeRate = 0.0f;
    float m_fadeTarget = 1.0f;
    uint32_t m_viewFlags = 0;
    HGrModel m_healthModel = nullptr;
    HGrModel m_healthPointer = nullptr;
    float m_healthValue = 1.0f;
    bool m_healthHighlight = false;
    bool m_healthDrawn = false;
    uint32_t m_healthRebuilds = 0;
    uintptr_t m_lipSyncSound = 0;
    float m_lipSyncWeight = 0;
    uint32_t m_playerId;
    CShadow* m_shadow = nullptr;
    uint8_t m_allegiance;
};

// The shared health bar art and the default view (agent 0, no model),
// made when the views start and gone when they end.
void CharViewStaticsInit();
void CharViewStaticsShutdown();
CCharView* CharViewDefault();
// The selection pulse of the health bar's pointer, radians.
void AdvanceHealthBarPulse(float seconds);
float HealthBarPulse();
