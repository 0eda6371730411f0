// What the skill controls and texts read of the game beyond the clients'
// headers: the character client's attributes, title tracks, heroes and
// skill use, the agent views' combo state and character flags, the weapon
// an agent holds, and the call-target key. The start-up installs the live
// answers (GmSkillSetWorld); tests install scripted ones, together with
// the skill rows they need. A member left null answers neutrally: no
// rank, no titles, no hero, the character client's targets, nothing sent, no combo
// state, no flags, no weapon, the key not held, the built-in skill and map tables.
#pragma once

#include "game/const/mission.h"
#include "game/const/skill.h"

#include <cstdint>

struct GmSkillWorld {
    // The skill table's row (null past the table).
    const ConstSkillData* (*skillRow)(uint32_t skill) = nullptr;
    // The skill's icon file id (0: none).
    uint32_t (*iconFileId)(uint32_t skill) = nullptr;
    // The map table's row (null past the table).
    const ConstMissionClientData* (*missionRow)(uint32_t map) = nullptr;
    // The current level of an agent's attribute (may be negative).
    int32_t (*attribLevel)(uint32_t agentId, uint32_t attribute) = nullptr;
    // The agent is a hero of the player.
    bool (*isHero)(uint32_t agentId) = nullptr;
    // The hero id of a hero of the player (0: not a hero; null: the
    // character client's answer).
    uint32_t (*heroId)(uint32_t agentId) = nullptr;
    // The next active title track after *cursor (start 0); -1 at the end.
    int32_t (*titleEnum)(uint32_t* cursor) = nullptr;
    // A title track's current tier and divisor; false when unknown.
    bool (*titleGet)(uint32_t title, uint32_t* tier, uint32_t* divisor) = nullptr;
    // A tier's flags (bit 0: kept in tenths) and value; false when unknown.
    bool (*titleTierGet)(uint32_t tier, uint32_t* flags, uint32_t* value) = nullptr;
    // The agent may be the target of a skill of that target kind (null: the
    // character client's answer).
    bool (*skillTargetIsValid)(uint32_t targetKind, uint32_t agentId) = nullptr;
    // Sends the use of the skill in the slot: 0 when sent, else the code
    // of the refusal.
    uint32_t (*skillUseHotkey)(uint32_t agentId, uint32_t slot, uint32_t targetId, uint32_t held) = nullptr;
    // The character view's combo state (0 none, 1 to 3) and flags.
    uint32_t (*comboState)(uint32_t agentId) = nullptr;
    uint32_t (*charFlags)(uint32_t agentId) = nullptr;
    // The inventory whose equipment the agent uses (0: none), and the item
    // type of what an inventory holds in an equipment slot (0: nothing).
    uint32_t (*agentInventory)(uint32_t agentId) = nullptr;
    uint32_t (*equippedItemType)(uint32_t inventory, uint32_t slot) = nullptr;
    // A key bound to the call-target action is held.
    bool (*actionKeyHeld)() = nullptr;
};

// Null puts the neutral answers back. The record is copied.
void GmSkillSetWorld(const GmSkillWorld* world);

// The answers the skill code uses.
const ConstSkillData* GmSkillRow(uint32_t skill);
const ConstMissionClientData* GmSkillMissionRow(uint32_t map);
uint32_t GmSkillIconFileId(uint32_t skill);
int32_t GmSkillWorldAttribLevel(uint32_t agentId, uint32_t attribute);
bool GmSkillWorldIsHero(uint32_t agentId);
uint32_t GmSkillWorldHeroId(uint32_t agentId);
int32_t GmSkillWorldTitleEnum(uint32_t* cursor);
bool GmSkillWorldTitleGet(uint32_t title, uint32_t* tier, uint32_t* divisor);
bool GmSkillWorldTitleTierGet(uint32_t tier, uint32_t* flags, uint32_t* value);
bool GmSkillWorldTargetIsValid(uint32_t targetKind, uint32_t agentId);
uint32_t GmSkillWorldUseHotkey(uint32_t agentId, uint32_t slot, uint32_t targetId, uint32_t held);
uint32_t GmSkillWorldComboState(uint32_t agentId);
uint32_t GmSkillWorldCharFlags(uint32_t agentId);
uint32_t GmSkillWorldAgentInventory(uint32_t agentId);
uint32_t GmSkillWorldEquippedItemType(uint32_t inventory, uint32_t slot);
bool GmSkillWorldActionKeyHeld();
