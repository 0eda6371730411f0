// What the character views ask of the character client (the classes,
// names, the player and the party, the map's kind, the character's model),
// which fills the table at start-up; tests fill their own. Game thread only.
#pragma once

#include "engine/agent/agent.h"
#include "engine/model/model.h"

#include <cstdint>

struct AvCharClass {
    uint32_t flags;
    uint32_t sex;   // the appearance's sex property: 1 female
    uint8_t level;
    uint8_t primaryProfession;
};

struct AvCharClient {
    // False for an unknown class.
    bool (*classData)(uint32_t classId, AvCharClass* out);
    // The agent's coded name; null: none.
    const char16_t* (*agentName)(AgentId agent);
    uint32_t (*localPlayerId)();
    // MISSION_MAP_OUTPOST or MISSION_MAP_GAME (the default).
    uint32_t (*mapKind)();
    uint32_t (*missionFlags)();
    uint32_t (*partyCount)();
    // A team colour's ARGB (the second variant when variantB).
    uint32_t (*teamColor)(uint32_t colorId, bool variantB);
    // How many players the player's link record holds.
    uint32_t (*playerLinkMembers)(uint32_t playerId);
    // The player's name with its guild's tag for that map kind; null: the
    // plain name.
    const char16_t* (*playerGuildName)(AgentId agent, uint16_t guild, bool outpost);
    // The coded name of a dead non-player (its own text around the name).
    const char16_t* (*deadName)(AgentId agent);
    // On a game map: whether the character belongs to the own party (or is
    // shown with it).
    bool (*isPartyAlly)(AgentId agent, uint32_t playerId, uint32_t classFlags);
    // The character's model and its scale; null: none (the view stands
    // without a model).
    HModel (*createModel)(AgentId agent, uint32_t classId, uint32_t playerId, bool ownPlayer, float* scale);
    // The voice whose level moves the mouth.
    bool (*soundIsPlaying)(uintptr_t sound);
    float (*soundGetLevel)(uintptr_t sound);
    void (*soundClose)(uintptr_t sound);
    // The agent's allegiance 1..6 as the character client reckons it.
    uint32_t (*allegiance)(AgentId agent);
    // Whether a cinematic runs (no idle fidgets then).
    bool (*cinematicRunning)();
    // An item's type byte (46 for none), carry style and damage type (14
    // for none), for the weapon animation sets.
    uint32_t (*itemType)(uint32_t item);
    uint32_t (*itemCarryStyle)(uint32_t item);
    uint32_t (*itemDamageType)(uint32_t item);
    // Whether the item client holds the item's record; null: every item.
    bool (*itemKnown)(uint32_t item);
};
// Null entries answer as a world without that client (no classes, no
// names, a game map, no team colours).
void AvSetCharClient(const AvCharClient* client);
const AvCharClient& AvGetCharClient();
// The client's allegiance of the agent; 1 without a client or outside 1..6.
uint8_t AvCharClientAllegiance(AgentId agent);
