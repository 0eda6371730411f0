// The UI messages the character client broadcasts about attributes, skill
// bars, skills, buffs, heroes, pets, professions, morale, the observer and
// the score history, with their records. A record is valid only during the
// broadcast; words marked "argument" pass the value in place of a record.
#pragma once

#include <cstdint>

// Attributes.
constexpr uint32_t UI_MSG_CHAR_ATTRIB_REMOVED = 0x1000002D;        // CharCliAgentValueMsg* {agent, attribute}
constexpr uint32_t UI_MSG_CHAR_ATTRIB_POINTS = 0x1000002E;         // CharCliAgentValueMsg* {agent, points}
constexpr uint32_t UI_MSG_CHAR_ATTRIB_POINTS_TOTAL = 0x1000002F;   // CharCliAgentValueMsg* {agent, total}
constexpr uint32_t UI_MSG_CHAR_ATTRIBS_UPDATED = 0x10000030;       // CharCliAttribMsg*

// Professions and morale.
constexpr uint32_t UI_MSG_CHAR_PROFESSION_CHANGED = 0x1000004E;    // CharCliProfessionMsg*
constexpr uint32_t UI_MSG_CHAR_SECONDARY_PROFESSIONS = 0x10001F10; // CharCliAgentValueMsg* {agent, bits}
constexpr uint32_t UI_MSG_CHAR_MORALE_CHANGED = 0x10001F11;        // CharCliAgentValueMsg* {agent, morale}

// Skill bars (the record starts with the agent).
constexpr uint32_t UI_MSG_SKILLBAR_CHANGED = 0x1000005E;           // CharCliSkillBarMsg* {agent}
constexpr uint32_t UI_MSG_SKILLBAR_ADRENALINE_GAINED = 0x10001F12; // CharCliSkillBarGainMsg*
constexpr uint32_t UI_MSG_SKILLBAR_ADRENALINE = 0x10001F13;        // CharCliSkillBarMsg* {agent}
constexpr uint32_t UI_MSG_SKILLBAR_SLOT_DISABLED = 0x10001F14;     // CharCliSkillBarSlotMsg*
constexpr uint32_t UI_MSG_SKILLBAR_PENDING = 0x10001F15;           // CharCliSkillBarSkillMsg*
constexpr uint32_t UI_MSG_SKILLBAR_ACTIVE = 0x10001F16;            // CharCliSkillBarSkillMsg*
constexpr uint32_t UI_MSG_SKILLBAR_RECHARGE = 0x10001F17;          // CharCliSkillBarRechargeMsg*

// The player's skills.
constexpr uint32_t UI_MSG_SKILL_INVENTORY_CHANGED = 0x10001F18;    // CharCliSkillInventoryMsg*
constexpr uint32_t UI_MSG_SKILL_COPY_REMOVED = 0x1000005F;         // CharCliSkillCopyMsg*
constexpr uint32_t UI_MSG_SKILL_KNOWN_BITS = 0x10001F19;           // no record
constexpr uint32_t UI_MSG_SKILL_REPLACED = 0x10001F1A;             // argument: the new skill
constexpr uint32_t UI_MSG_SEALED_DECK_SEED = 0x10001F1B;           // uint32_t* seed

// Buffs.
constexpr uint32_t UI_MSG_BUFF_SOURCE_ADDED = 0x10001F1C;          // CharCliBuffSourceMsg*
constexpr uint32_t UI_MSG_BUFF_SOURCE_REMOVED = 0x10001F1D;        // CharCliAgentValueMsg* {caster, buff id}
constexpr uint32_t UI_MSG_BUFF_ADDED = 0x10000055;                 // CharCliBuffTargetMsg*
constexpr uint32_t UI_MSG_BUFF_EXTENDED = 0x10001F1E;              // CharCliBuffExtendedMsg*
constexpr uint32_t UI_MSG_BUFF_REMOVED = 0x10000057;               // argument: the buff id

// Heroes: the pool entry (CharCliHeroData*) or the activated entry
// (CharCliHero*).
constexpr uint32_t UI_MSG_HERO_ADDED = 0x10001F1F;                 // CharCliHeroData*
constexpr uint32_t UI_MSG_HERO_DISABLED = 0x10001F20;              // CharCliHeroData*
constexpr uint32_t UI_MSG_HERO_ENABLED = 0x10001F21;               // CharCliHeroData*
constexpr uint32_t UI_MSG_HERO_VALUE_CHANGED = 0x10001F22;         // CharCliHeroData*
constexpr uint32_t UI_MSG_HERO_ACTIVATED = 0x10000038;             // CharCliHero*
constexpr uint32_t UI_MSG_HERO_DEACTIVATED = 0x10001F23;           // CharCliHero* (a copy)
constexpr uint32_t UI_MSG_HERO_AI_MODE_CHANGED = 0x1000003A;       // CharCliHero*
constexpr uint32_t UI_MSG_HERO_TARGET_CHANGED = 0x10001F24;        // CharCliHero*
constexpr uint32_t UI_MSG_HERO_COMMAND_MOVE = 0x10001F25;          // CharCliHeroCommandMsg*

// Pets.
constexpr uint32_t UI_MSG_PET_ADDED = 0x10001F26;                  // CharCliAgentValueMsg* {pet, AI mode}
constexpr uint32_t UI_MSG_PET_REMOVED = 0x10001F27;                // argument: the pet agent
constexpr uint32_t UI_MSG_PET_RENAMED = 0x10001F28;                // argument: the pet agent
constexpr uint32_t UI_MSG_PET_AI_MODE_CHANGED = 0x10001F29;        // CharCliAgentValueMsg* {pet, mode}
constexpr uint32_t UI_MSG_PET_TARGET_CHANGED = 0x10001F2A;         // CharCliAgentValueMsg* {pet, target}

// The observer and the score history.
constexpr uint32_t UI_MSG_OBSERVER_TEAMS = 0x10001F2B;             // CharCliObserverTeamsMsg*
constexpr uint32_t UI_MSG_SCORE_RESET = 0x10001F2C;                // no record
constexpr uint32_t UI_MSG_SCORE_SLICE_ADDED = 0x10001F2D;          // uint32_t* the new slice count

struct CharCliAttrib;
struct CharCliAttribMsg {
    uint32_t agent;
    const CharCliAttrib* attrib;
};
struct CharCliProfessionMsg {
    uint32_t agent;
    uint32_t primary;
    uint32_t secondary;
};
struct CharCliSkillBarMsg {
    uint32_t agent;
};
struct CharCliSkillBarGainMsg {
    uint32_t agent;
    float strike;   // 25 adrenaline units
};
struct CharCliSkillBarSlotMsg {
    uint32_t agent;
    uint32_t slot;
    uint32_t flag;
};
struct CharCliSkillBarSkillMsg {
    uint32_t agent;
    uint32_t skill;
    uint32_t copy;
    uint32_t flag;
};
// Both times in seconds; +inf while the slot stays disabled.
struct CharCliSkillBarRechargeMsg {
    uint32_t agent;
    uint32_t skill;
    uint32_t copy;
    float value;
    float seconds;
};
struct CharCliSkillInventoryMsg {
    uint32_t skill;
    uint32_t copy;     // the highest copy index now owned
    int32_t slot;      // -1
};
struct CharCliSkillCopyMsg {
    uint32_t skill;
    uint32_t copy;
};
struct CharCliBuffSource;
struct CharCliBuffTarget;
struct CharCliBuffSourceMsg {
    uint32_t agent;
    const CharCliBuffSource* buff;
};
struct CharCliBuffTargetMsg {
    uint32_t agent;
    const CharCliBuffTarget* buff;
};
struct CharCliBuffExtendedMsg {
    uint32_t buffId;
    uint32_t value;
    float duration;
};
struct CharCliHeroCommandMsg {
    uint32_t agent;
    float point[2];
    uint32_t plane;
    uint32_t reserved;
};
struct CharCliObserverTeamsMsg {
    uint32_t count;
    const uint32_t* teams;   // team tokens, the busiest first
};
