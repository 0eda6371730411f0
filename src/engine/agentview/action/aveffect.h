// What the server reports about a character: its values, kept per agent in
// the shared table (the newest, even before a view exists), and one-off
// events (damage, healing, auras, levels, attack outcomes). A character
// view shows them through its own copy of the values, which it changes
// only in step with its queue of effects: an effect that belongs to an
// action of another view (the attacker's swing) waits until that action
// releases it, so that numbers, bars and reactions appear at the hit.
// Game thread only.
#pragma once

#include "engine/agent/agent.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avcharview.h"
#include "engine/agentview/avtrigger.h"

#include <cstdint>

constexpr uint32_t AV_CHAR_STAT_ENERGY = 0;
constexpr uint32_t AV_CHAR_STAT_HEALTH = 1;

// Effect codes.
constexpr uint32_t EFFECT_AURA = 0;
constexpr uint32_t EFFECT_PULSE = 1;
constexpr uint32_t EFFECT_DAMAGE = 2;
constexpr uint32_t EFFECT_STATUS_DOT = 3;
constexpr uint32_t EFFECT_NUMBER = 4;
constexpr uint32_t EFFECT_KIND_NUMBER = 5;
constexpr uint32_t EFFECT_LEVEL = 6;
constexpr uint32_t EFFECT_ATTACK_OUTCOME = 7;
constexpr uint32_t EFFECT_ALLEGIANCE = 8;
constexpr uint32_t EFFECT_MODEL = 9;
constexpr uint32_t EFFECT_GROUND = 10;
constexpr uint32_t EFFECT_STAT_CHANGE = 11;
constexpr uint32_t EFFECT_STAT_FRACTION = 12;
constexpr uint32_t EFFECT_FLOAT_NUMBER = 13;
constexpr uint32_t EFFECT_STAT_MAX = 14;
constexpr uint32_t EFFECT_STAT_REGEN = 15;
constexpr uint32_t EFFECT_ENERGY = 16;
constexpr uint32_t EFFECT_STATUS = 17;
constexpr uint32_t EFFECT_STATUS_QUIET = 18;
constexpr uint32_t EFFECT_KNOCKDOWN = 19;
constexpr uint32_t EFFECT_CODES = 20;

// Damage flags.
constexpr uint32_t DAMAGE_FLAG_CRITICAL = 0x1;
constexpr uint32_t DAMAGE_FLAG_NO_CHANGE = 0x2;
constexpr uint32_t DAMAGE_FLAG_NO_FLINCH = 0x10000;
constexpr uint32_t DAMAGE_FLAG_REACTED = 0x20000;
constexpr uint32_t DAMAGE_FLAG_NO_IMPACT_SOUND = 0x40000;
constexpr uint32_t DAMAGE_FLAG_PROJECTILE = 0x80000;

// The status bits the windows are told about.
constexpr uint32_t CHAR_STATUS_UI_MASK = 0x80008892;

// UI_MSG_AGENT_STATUS_DOT: agentview.h (the status dot of the windows reads it).
constexpr uint32_t UI_MSG_AGENT_DAMAGE_MONITOR = 0x1000000B;
struct UiMsgAgentDamageMonitor {
    int32_t points;
    uint32_t type;
};
constexpr uint32_t UI_MSG_AGENT_DAMAGE_TAKEN = 0x1000001F;
struct UiMsgAgentDamageTaken {
    uint32_t argb;
    uint32_t count;
};
constexpr uint32_t UI_MSG_AGENT_PULSE = 0x10000072;
struct UiMsgAgentPulse {
    float a;
    float b;
    uint32_t agentId;
};
constexpr uint32_t UI_MSG_AGENT_RESURRECTED = 0x1000008C;

// The clamped add of a delta to a fraction: never above 1, and never below
// 0 from a positive value (nor below itself from a value not above 0).
struct CharStatAdd {
    float result;
    float applied;
};
CharStatAdd CharStatClampedAdd(float value, float delta);
// A new maximum: the absolute amount moves with it and never exceeds it.
void CharStatRescale(CCharStat* stat, uint32_t maximum);
// A frame of regeneration of both fractions.
void CharStatAdvance(CCharStat* stat, float seconds);
CCharStat& CharDataStat(CCharData& data, uint32_t stat);
inline float CharStatShown(const CCharStat& stat) { return stat.fractionA < stat.fractionB ? stat.fractionA : stat.fractionB; }

// Every table entry's regeneration for a frame; entries of agents the agent
// model no longer knows (and that have no view) go after a grace time.
constexpr float CHAR_DATA_FORGET_SECONDS = 10.0f;
void AdvanceCharData(float seconds);
void AvCharForgetData(AgentId agent);

// New effect of that code on the view's queue; when the last action marks
// an agent whose view holds an action of that code, the newest such action
// owns it.
EffectChar* AddEffect(CCharView* view, uint32_t code);
// The effects of an action: each view's queue up to them is shown.
void ReleaseEffects(ActionChar* action);
void EffectsUpdate(CCharView* view, float seconds);
void EffectsFlush(CCharView* view);
void ShowEffect(CCharView* view, EffectChar* effect);
void SetVisibleStatus(CCharView* view, uint32_t status);

// The setters by agent id: the table (pending for an agent without a view)
// and, with a view, its effect. Values the server cannot mean (an energy
// change of another stat, a second death) are logged and dropped.
void AvCharEffect0(AgentId agent, uint32_t aura, uint32_t on);
void AvCharEffect1(AgentId agent);
void AvCharDamage(AgentId agent, AgentId source, float amount, uint32_t type, uint32_t flags);
void AvCharEffect3(AgentId agent, uint32_t value);
void AvCharEffect4(AgentId agent, int32_t number);
void AvCharEffect5(AgentId agent, uint32_t kind, int32_t number);
void AvCharSetLevelEffect(AgentId agent, uint32_t level);
void AvCharEffect7(AgentId agent, AgentId other, uint32_t kind);
void AvCharEffect8(AgentId agent, uint32_t allegiance);
void AvCharEffect9(AgentId agent, AgentId target, uint32_t effectId);
void AvCharEffect13(AgentId agent, uint32_t a, int32_t number);
void AvCharStatEffect11(AgentId agent, AgentId source, uint32_t stat, float amount, uint32_t type, uint32_t flags);
void AvCharSetStatRates(AgentId agent, uint32_t stat, float fraction, float rate);
void AvCharSetStatFractionB(AgentId agent, uint32_t stat, float fraction);
void AvCharSetStatMax(AgentId agent, uint32_t stat, uint32_t maximum);
void AvCharSetStatRegen(AgentId agent, uint32_t stat, float rate);
void AvCharSetEnergy(AgentId agent, uint32_t stat, float delta);
// The status word (AvCharSetStatus of the interface comes here once the
// actions are started) and its quiet form; without a view, notify sends
// the condition message.
void CharSetStatus(AgentId agent, uint32_t status, bool quiet, bool notify);
void AvCharSetStatus2(AgentId agent, uint32_t status);
void AvCharKnockDownFor(AgentId agent, float seconds);
