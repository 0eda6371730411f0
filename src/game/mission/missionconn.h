// The mission client's road between maps: play requests to the login server,
// the game server connects they lead to, the connect orders, map and player
// messages and map loads of the game server, the reconnect record that lets
// a dropped player come back to the last town, and leaving a game.
//
// Game context only.
#pragma once

#include <cstdint>

// Game types: 0 to 16; GAME_TYPES is none.
constexpr uint32_t GAME_TYPES = 17;
constexpr uint32_t GAME_TYPE_DEFAULT_MAP = 1;

// Play request kinds.
constexpr uint32_t MISSION_REQUEST_CREATION = 1;
constexpr uint32_t MISSION_REQUEST_JOIN = 2;
constexpr uint32_t MISSION_REQUEST_REDIRECT = 3;

// The request's region that names the current one, and the language that
// is any.
constexpr int32_t MISSION_REGION_CURRENT = -3;
constexpr int32_t MISSION_LANGUAGE_ANY = -1;

// Result codes of the client core's transactions that the road reads.
constexpr uint32_t MISSION_RESULT_CANCELLED = 1;
constexpr uint32_t MISSION_RESULT_NO_SUCH_MAP = 20;
constexpr uint32_t MISSION_RESULT_CONNECTION_LOST = 7;

constexpr uint32_t MISSION_ADDRESS_WORDS = 6;
constexpr uint32_t MISSION_IDENTIFIER_BYTES = 16;

// The game type of a map type: the first row of the table whose outpost flag
// (non-zero counts as 1) and map type match; GAME_TYPES when none does.
uint32_t MissionCliGameTypeOfMapType(uint32_t mapType, uint32_t outpostFlag);
// The same for a mission's map type; GAME_TYPES for an unknown mission.
uint32_t MissionCliGetGameType(uint32_t mission, uint32_t outpostFlag);
// 1 for the map types of towns (2, 14, 18); 0 for an unknown mission.
uint32_t MissionCliGetOutpostFlag(uint32_t mission);

// Registers the handler of the client core's transaction results and the
// mission messages. Stop removes it, leaves a game the player is in and
// deletes the reconnect record.
void MissionCliStartGameHandler();
void MissionCliStopGameHandler();

// A game type whose low five bits are 17 or more is fatal (logged first).
void MissionCliRedirectMission(uint32_t gameType, uint32_t mission, int32_t region, uint32_t district,
                               int32_t language);
void MissionCliJoinByIdentifier(uint32_t gameType, const uint8_t identifier[MISSION_IDENTIFIER_BYTES]);
// record: whether a character creation record goes with it.
void MissionCliRequestCharacterCreation(const void* record);
// Re-issues the last request; answers its kind (0: none was made).
uint32_t MissionCliRetryRequest();
void MissionCliCancelRequests();
void MissionCliCloseGameLink();

// The reconnect record (archive file 11): valid when whole, of this build,
// undamaged and written at most 10 minutes ago.
bool MissionCliReconnect();
bool MissionCliReconnectRecordMatches(const uint8_t key[16]);
void MissionCliDeleteReconnectRecord();
void MissionCliGetReconnectAddress(uint32_t out[MISSION_ADDRESS_WORDS]);
void MissionCliGetGameAddress(uint32_t out[MISSION_ADDRESS_WORDS]);

// Languages above 10 are ignored.
void MissionCliSetLanguageText(uint32_t language);
void MissionCliSetLanguageAudio(uint32_t language);
// Message 145: the name (at most 19 characters) and 8 bytes of data.
void MissionCliCreateCharacter(const char16_t* name, const uint8_t data[8]);
