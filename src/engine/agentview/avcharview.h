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
constexpr uint32_t CHAR_VIEW_IN_WATER = 0x4000;
constexpr uint32_t CHAR_VIEW_DEEP_WATER = 0x8000;
constexpr uint32_t CHAR_VIEW_PARTY_ALLY = 0x20000;
constexpr uint32_t CHAR_VIEW_CAMERA_FOCUS = 0x400000;

// Character status bits of the visible data.
constexpr uint32_t CHAR_STATUS_MATERIAL_3 = 0x4;
constexpr uint32_t CHAR_STATUS_DEAD = 0x10;
constexpr uint32_t CHAR_STATUS_SEATED = 0x1000;

// Map kinds.
constexpr uint32_t MISSION_MAP_OUTPOST = 0;
constexpr uint32_t MISSION_MAP_GAME = 1;
constexpr uint32_t MISSION_FLAG_TEAM_COLORS = 0x40000;

// Beyond these camera distances a character casts no shadow.
constexpr float SHADOW_DISTANCE_MAX_HIGH = 2500.0f;   // with the highest shadow quality
constexpr float SHADOW_DISTANCE_MAX = 1500.0f;

// The water under a character: deeper than this it swims.
constexpr float CHAR_DEEP_WATER = 24.0f;

struct CCharStat {
    float rate;
    float fractionA;
    float fractionB;
    uint32_t max;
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
    CShadow* Shadow() const { return m_shadow; }
    HModel MainModel() const { return m_mainModel; }
    HModel AltModel() const { return m_altModel; }

    TList<CTrigger> m_triggerList{&CTrigger::m_ownerLink};
    TList<ActionChar> m_actionQueue{&ActionChar::queueLink};
    TList<ActionChar> m_actionSidelineQueue{&ActionChar::queueLink};
    TList<EffectChar> m_effectQueue{&EffectChar::queueLink};
    uint32_t m_animation = CHAR_ANIMATIONS;
    float m_animScale = 1.0f;

private:
    void RebuildHealthBar();
    void DrawHealthBar(const CVector3& p, uint32_t flags, TArray<HGrModel>* meshes);
    void SetHealthBarColor();
    bool ClassOf(uint32_t classId, AvCharClass* out) const;
    void UpdateWater();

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
