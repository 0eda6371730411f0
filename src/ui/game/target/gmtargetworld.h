// What the heads-up windows of this folder read of the agents beyond the selection and the
// clients' own headers: the health and energy snapshots, the view's colour
// and team, the party marker's flag, the call-target key, and the requests
// they send. The start-up installs the live answers (GmTargetSetWorld);
// tests install scripted ones. A member left null answers as an agent with
// no character data: no snapshot, no team, nothing sent.
#pragma once

#include "engine/gr/gr.h"

#include <cstdint>

// A stat as the windows show it: the bar's fraction, the maximum points,
// the regeneration in fractions per second, the cap the bar may not pass
// (as a fraction; values from the server may lie above 1) and the flags.
constexpr uint32_t GM_AGENT_STAT_DEAD = 0x10;
struct GmAgentSnapshot {
    float fraction;
    uint32_t maxPoints;
    float regen;
    float capFraction;
    uint32_t flags;
};

struct GmTargetWorld {
    // The snapshots of a character agent; false when the agent has none.
    bool (*health)(uint32_t agentId, GmAgentSnapshot* out) = nullptr;
    bool (*energy)(uint32_t agentId, GmAgentSnapshot* out) = nullptr;
    // The character flags (0x10: dead).
    uint32_t (*charFlags)(uint32_t agentId) = nullptr;
    // The colour kind of the health bar the view chose (7: no view).
    uint32_t (*healthColorKind)(uint32_t agentId) = nullptr;
    // The team colour (ARGB) and the four-character team token.
    uint32_t (*teamColor)(uint32_t agentId) = nullptr;
    uint32_t (*teamToken)(uint32_t agentId) = nullptr;
    bool (*teamTokenIsNone)(uint32_t token) = nullptr;
    // Flag 2 of a player of the own party (the party marker).
    bool (*partyPlayerFlag2)(uint32_t playerId) = nullptr;
    // The call-target key is held.
    bool (*actionKeyHeld)() = nullptr;
    // Calls the agent out to the party (kind 0 dead, 1 energy, 5 health).
    void (*sendTargetCall)(uint32_t kind, uint32_t agentId) = nullptr;
    // The player votes to skip the running cinematic.
    void (*sendCinematicSkip)() = nullptr;
    // The model of the agent's view for a portrait: false when the agent
    // has none; *model is a new reference (may be null) the caller closes.
    bool (*portraitModel)(uint32_t agentId, HGrModel* model) = nullptr;
    // The view has composite character data.
    bool (*hasComposite)(uint32_t agentId) = nullptr;
    // The character client's appearance word of a character agent (0:
    // none), and the item word and dye variant of its equipment slots.
    uint32_t (*appearance)(uint32_t agentId) = nullptr;
    void (*equipment)(uint32_t agentId, uint32_t slot, uint32_t* item, uint32_t* variant) = nullptr;
    // The bundle item an agent carries (0: none), and the request to drop
    // the controlled character's.
    uint32_t (*bundle)(uint32_t agentId) = nullptr;
    void (*dropBundle)() = nullptr;
    // The character client's blurb line of an index: false past the end.
    bool (*blurbLine)(uint32_t index, uint32_t* flags, const char16_t** codedText) = nullptr;
};

// Null puts the neutral answers back. The record is copied.
void GmTargetSetWorld(const GmTargetWorld* world);

// The answers the windows use (neutral where the world has none).
bool GmTargetHealth(uint32_t agentId, GmAgentSnapshot* out);
bool GmTargetEnergy(uint32_t agentId, GmAgentSnapshot* out);
uint32_t GmTargetCharFlags(uint32_t agentId);
uint32_t GmTargetHealthColorKind(uint32_t agentId);
uint32_t GmTargetTeamColor(uint32_t agentId);
uint32_t GmTargetTeamToken(uint32_t agentId);
bool GmTargetTeamTokenIsNone(uint32_t token);
bool GmTargetPartyPlayerFlag2(uint32_t playerId);
bool GmTargetActionKeyHeld();
void GmTargetSendTargetCall(uint32_t kind, uint32_t agentId);
void GmTargetSendCinematicSkip();
bool GmTargetPortraitModel(uint32_t agentId, HGrModel* model);
bool GmTargetHasComposite(uint32_t agentId);
uint32_t GmTargetAppearance(uint32_t agentId);
void GmTargetEquipment(uint32_t agentId, uint32_t slot, uint32_t* item, uint32_t* variant);
uint32_t GmTargetBundle(uint32_t agentId);
void GmTargetDropBundle();
bool GmTargetBlurbLine(uint32_t index, uint32_t* flags, const char16_t** codedText);
