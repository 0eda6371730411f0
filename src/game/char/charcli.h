// The character client as the other game modules and the game windows call
// it. Until the module itself is built it answers as an empty module (no
// controlled character, no players, no names, nothing sent); tests put a
// fake behind it with CharCliSetFake.
//
// Game context only.
#pragma once

#include "game/const/table.h"

#include <cstdint>

// The game was left: the per-game character state goes.
void CharCliOnGameLeft();

// ---- Agents and players

// The player's controlled character (0: none).
uint32_t CharCliAgentGetControlled();
// The coded display name of a character agent (player, hero or monster);
// null when the client does not know the agent.
const char16_t* CharCliAgentGetName(uint32_t agentId);
// The agent of a player's character (0: none).
uint32_t CharCliPlayerGetAgent(uint32_t playerId);
// A player's coded display name, and its plain name; null when unknown.
const char16_t* CharCliPlayerGetName(uint32_t playerId);
const char16_t* CharCliPlayerGetNameString(uint32_t playerId);
// CHAR_PROFESSIONS when the client does not know the agent; a secondary
// of CHAR_PROFESSION_NONE is none.
uint32_t CharCliProfessionGetPrimary(uint32_t agentId);
uint32_t CharCliProfessionGetSecondary(uint32_t agentId);

// ---- Skills

// The skill and copy in the agent's skill bar slot (< 8); 0, 0 when the
// agent has no skill bar or the slot is empty.
void CharCliSkillGetHotkey(uint32_t agentId, uint32_t slot, uint32_t* skill, uint32_t* copy);
// The copies of the skill the player owns (1 when only known; 0 unknown).
uint32_t CharCliSkillIsKnown(uint32_t skill);

// ---- Requests to the game server

// Ends the controlled character's current action.
void CharCliCancelAction();
// Asks the agent for a trade.
void CharCliRequestTrade(uint32_t agentId);
// Goes to the agent and talks to it, or uses it; call: whether the party
// is told.
void CharCliSendInteract(uint32_t agentId, uint32_t call);
// The answer chosen in a character's conversation.
void CharCliSendDialogChoice(uint32_t value);

// What a test puts behind the calls above; null members answer as the
// empty module. Null removes the fake.
struct CharCliFake {
    void (*onGameLeft)() = nullptr;
    uint32_t (*agentGetControlled)() = nullptr;
    const char16_t* (*agentGetName)(uint32_t agentId) = nullptr;
    uint32_t (*playerGetAgent)(uint32_t playerId) = nullptr;
    const char16_t* (*playerGetName)(uint32_t playerId) = nullptr;
    const char16_t* (*playerGetNameString)(uint32_t playerId) = nullptr;
    uint32_t (*professionGetPrimary)(uint32_t agentId) = nullptr;
    uint32_t (*professionGetSecondary)(uint32_t agentId) = nullptr;
    void (*skillGetHotkey)(uint32_t agentId, uint32_t slot, uint32_t* skill, uint32_t* copy) = nullptr;
    uint32_t (*skillIsKnown)(uint32_t skill) = nullptr;
    void (*cancelAction)() = nullptr;
    void (*requestTrade)(uint32_t agentId) = nullptr;
    void (*sendInteract)(uint32_t agentId, uint32_t call) = nullptr;
    void (*sendDialogChoice)(uint32_t value) = nullptr;
};
void CharCliSetFake(const CharCliFake* fake);
