// The mission client: where the player is. Which map (mission) is loaded,
// whether it is a town or an instanced game, the district's region and
// language, the player's id in the game and rights there, and the account's
// per-chapter access masks. Its state is one record in property slot 17 of
// the game context, created and destroyed with it.
//
// Game context only.
#pragma once

#include "engine/agentview/avcharconst.h"
#include "game/const/table.h"

#include <cstdint>

// Map kinds: MISSION_MAP_OUTPOST and MISSION_MAP_GAME, with the views' names.
constexpr uint32_t MISSION_MAPS = 2;   // no map yet

// A district language that is none.
constexpr uint32_t MISSION_LANGUAGE_NONE = 18;
constexpr uint32_t MISSION_CHARACTER_NAME_CHARS = 20;
constexpr uint32_t MISSION_ACCOUNT_NAME_CHARS = 64;

// playerFlags.
constexpr uint32_t PLAYER_FLAG_SERVER0 = 0x01;
constexpr uint32_t PLAYER_FLAG_CONNECTED = 0x02;
constexpr uint32_t PLAYER_FLAG_SERVER2 = 0x04;
constexpr uint32_t PLAYER_FLAG_GAME_MASTER = 0x08;
constexpr uint32_t PLAYER_FLAG_OBSERVER = 0x10;

// stateFlags.
constexpr uint32_t MISSION_STATE_CREATION = 1u << 0;          // character creation mode
constexpr uint32_t MISSION_STATE_CONNECT_CANCELLED = 1u << 1;
constexpr uint32_t MISSION_STATE_REQUEST_CANCELLED = 1u << 2;
constexpr uint32_t MISSION_STATE_RECORD_TIMER = 1u << 3;      // the reconnect record is kept fresh
constexpr uint32_t MISSION_STATE_DEFERRED = 1u << 4;          // a connect order waits
constexpr uint32_t MISSION_STATE_CONNECTING = 1u << 5;
constexpr uint32_t MISSION_STATE_CONNECT_DONE = 1u << 6;      // the last connect attempt finished
constexpr uint32_t MISSION_STATE_MAP_KNOWN = 1u << 7;         // map and player of the game known
constexpr uint32_t MISSION_STATE_REQUESTING = 1u << 9;
constexpr uint32_t MISSION_STATE_MAP_CHANGE = MISSION_STATE_CONNECTING | MISSION_STATE_REQUESTING;

// Location and player.
uint32_t MissionCliGetMap();
uint32_t MissionCliGetMission();
uint32_t MissionCliGetOwnMission();
int32_t MissionCliGetRegion();
uint32_t MissionCliGetLanguage();
uint32_t MissionCliGetPlayerId();
bool MissionCliIsConnected();
bool MissionCliTestFlag2();
bool MissionCliIsGameMaster();
bool MissionCliIsObserver();
// Character creation mode.
bool MissionCliTestStateBit0();
// A play request or a game connect is running.
bool MissionCliIsMapChangePending();
// Local file time plus the server's offset.
uint64_t MissionCliGetServerTime();
uint32_t MissionCliGetSummaryLocation();
const uint8_t* MissionCliGetCharacterKey();
const char16_t* MissionCliGetCharacterName();
const char16_t* MissionCliGetAccountName();
// Copies the 16 bytes at key (the start of a play record or the key field
// of a character record).
void MissionCliSetCharacter(const void* key);
// Cut to 19 and 63 characters.
void MissionCliSetCharacterName(const char16_t* name);
void MissionCliSetAccountName(const char16_t* name);

// The row of the current mission in the map table; a mission that is none
// (877) answers 0, false.
uint32_t MissionCliGetMissionWorld();
uint32_t MissionCliGetMissionType();
uint32_t MissionCliGetMissionFlags();
bool MissionCliIsChapter5Map();
bool MissionCliIsRegion5Or6();
bool MissionCliTestMapRule();

// Access masks: bit n for chapter n (1 to 5), bit 0 when any is set.
// Computed from the account's access words when not known (-1).
uint32_t MissionCliGetAccessMask();       // A | C
uint32_t MissionCliGetAccessMaskBase();   // A
uint32_t MissionCliGetAccessMaskAlt();    // B
void MissionCliResetAccessMasks();
// The four masks of two account words (pure).
struct MissionAccessMasks {
    uint32_t a, b, c, d;
};
MissionAccessMasks MissionCliComputeAccessMasks(uint64_t wordA, uint64_t wordB);

// Message 473, which the party client's table receives: a notice of the
// game server, as message 417 (the record: the id word, then the text of at
// most 122 units).
int MissionCliOnPartyNotice(const void* record, void* param);

// Lifecycle: the slot's callbacks (registered by a static initialiser).
void* MissionCliContextCreate();
void MissionCliContextDestroy(void* context);
