// Where the player is, put by a test: the mission client then answers its
// location calls from it as it would after the server said so. Linked as
// game_mission_testing; never in the product.
//
// Game context only (the mission client's record is the game context's).
#pragma once

#include "game/mission/missioncli.h"
#include "game/mission/missionservices.h"

#include <cstdint>

struct MissionCliTestPlace {
    uint32_t mapKind = MISSION_MAP_GAME;         // MISSION_MAP_*
    uint32_t mission = MISSIONS;                 // MISSIONS: none
    int32_t region = -1;
    uint32_t language = MISSION_LANGUAGE_NONE;
    uint32_t playerId = 0;
    uint32_t playerFlags = PLAYER_FLAG_CONNECTED;   // PLAYER_FLAG_*
    uint32_t stateFlags = 0;                     // MISSION_STATE_*
    uint32_t mapType = ~0u;                      // ~0u: the mission's row
};

// The place, and the map kind and mission as the player's own.
void MissionCliTestSetPlace(const MissionCliTestPlace& place);
// The account's access masks as MissionCliGetAccessMask* give them:
// a | c, a and b (d stays 0).
void MissionCliTestSetAccessMasks(uint32_t a, uint32_t b, uint32_t c);

// A game server message of the mission client's, handed to its handler as
// the game channel would; -1 when the client has no handler for the id.
int MissionCliTestDeliver(const void* record);

// The real services, but with English text and every text and audio
// language offered: a client on loopback has no language files, and the
// mission client would otherwise refuse the server's language. Lives for
// the whole program (MissionCliSetServices keeps the pointer).
const MissionCliServices* MissionCliTestingServices();
