// The mission client's context record, shared by the files of the module.
// Not part of its interface.
#pragma once

#include "game/mission/missioncli.h"
#include "game/mission/missionconn.h"
#include "game/mission/missionstate.h"

#include <cstdint>

// A game server being connected to or connected.
struct MissionGame {
    uint32_t server;
    uint32_t mission;
    uint32_t outpost;        // 1 for a town map
    uint8_t address[24];
    uint32_t value;
    uint32_t guildValue;     // from the guild client at connect time
    uint32_t creationFlag;
};

struct MissionRequest {
    uint32_t kind;           // MISSION_REQUEST_*, 0 before the first
    uint32_t gameType;
    uint32_t mission;
    uint8_t identifier[MISSION_IDENTIFIER_BYTES];
    int32_t region;
    uint32_t district;
    int32_t language;
    uint32_t creationFlag;
};

struct MissionContext {
    uint32_t accessMaskC, accessMaskD, accessMaskA, accessMaskB;
    uint8_t characterKey[16];
    char16_t characterName[MISSION_CHARACTER_NAME_CHARS];
    uint32_t eventCount;
    uint32_t stateFlags;
    MissionGame game;
    MissionGame deferredGame;
    MissionRequest request;
    int32_t region;
    uint32_t language;
    uint32_t mission;
    uint32_t ownMission;
    uint32_t mapKind;
    uint32_t ownMapKind;
    uint32_t playerFlags;
    uint32_t playerId;
    int64_t serverTimeOffset;   // server minus local file time, 100-ns units
    uint32_t summaryLocation;
    char16_t accountName[MISSION_ACCOUNT_NAME_CHARS];
    // A test's place may name the map type itself: the table's rows are
    // placeholders until the content comes (MissionCliTestSetPlace).
    uint32_t testMapType = ~0u;
    MissionServicesState services;
};

// The current thread's context (fatal when the game context has none).
MissionContext* MissionCliGetContext();
// What leaving a game clears.
void MissionCliResetContext(MissionContext* context);

// Server data that fails a check: logged at severity 2 with the message id,
// and the message is dropped. Answers ok.
bool MissionCliServerCheck(bool ok, uint32_t msgId, const char* what);
#define MISSION_SERVER_CHECK(cond, msgId) MissionCliServerCheck((cond), (msgId), #cond)

// A server's name as a literal argument of coded text: the units that end
// or join coded text (below STRING_CHAR_FIRST) cannot stand in one and
// become U+FFFD.
std::u16string MissionCliLiteral(const char16_t* text);

// The mission messages on the game channel (registered while the handler runs).
void MissionCliRegisterMessages();
// Sends a mission message when the game connection exists.
template <class T>
bool MissionCliSend(const T& record);
bool MissionCliSendBytes(uint32_t bytes, const void* record);
template <class T>
bool MissionCliSend(const T& record) {
    return MissionCliSendBytes(uint32_t(sizeof record), &record);
}

// The road's steps that messages start (missionconn.cpp).
void MissionCliConnect(const MissionGame& game, uint32_t fromServer);
void MissionCliReadinessReport();
void MissionCliArmRecordTimer();
void MissionCliMapLoad(uint32_t fileId, float x, float y, uint32_t angle, uint32_t mode, bool acknowledge);
