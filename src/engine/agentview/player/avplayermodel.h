// The character view's model of a character agent: a player composite
// built from the character client's appearance record and the visible
// equipment (or from the appearance word of a player's class data), a
// monster composite for any other character. The composite is kept per
// agent while its model shows; the own player's is the controlled player's
// composite.
#pragma once

#include "engine/agentview/player/compplayer.h"

#include <cstdint>

constexpr uint32_t AV_PLAYER_EQUIP_SLOTS = 5;
constexpr uint32_t AV_PLAYER_DEFAULT_DYE = 43;

// What the character client knows of a player's looks.
struct AvPlayerLooks {
    uint32_t appearance;
    uint32_t equipItem[AV_PLAYER_EQUIP_SLOTS];     // low 16 bits the composite id, high 16 the dye mix
    uint32_t equipVariant[AV_PLAYER_EQUIP_SLOTS];  // the colour
};

// A new player composite of the looks, dressed: null when the composite
// data holds no body.
HComposite AvPlayerCompositeCreate(const AvPlayerLooks& looks, bool ownPlayer, const GrVector3* position,
                                   HModel* outModel, float* outScale);

// The character view's createModel entry (AvCharClient): the agent's model
// and scale, null when none can be made (the view stands without a model).
HModel AvPlayerCreateModel(uint32_t agent, uint32_t classId, uint32_t playerId, bool ownPlayer, float* scale);
// The agent's composite, null when none (no reference of its own).
HComposite AvPlayerGetComposite(uint32_t agent);
// Lets the agent's composite go (its view went).
void AvPlayerReleaseModel(uint32_t agent);
void AvPlayerModelsShutdown();
