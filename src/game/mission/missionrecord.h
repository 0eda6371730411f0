// The reconnect record: archive file 11, 73 bytes, little-endian, which lets
// a client that lost its game connection come back to the last town. It
// names a game server, so it is honoured only when it is whole, undamaged,
// written by this build and at most 10 minutes old.
//
//   0 u8 format (1), 1 u32 build, 5 u32 server, 9 u32 mission, 13 u32 outpost,
//   17 24 bytes server address, 41 u32 value, 45 u32 creation flag,
//   49 16 bytes character key, 65 u32 minute written, 69 u32 CRC-32 of 0-68.
//
// Pure functions: any thread.
#pragma once

#include <cstdint>

constexpr uint32_t MISSION_RECORD_FILE_ID = 11;
constexpr uint32_t MISSION_RECORD_BYTES = 73;
constexpr uint8_t MISSION_RECORD_FORMAT = 1;
constexpr uint32_t MISSION_RECORD_FRESH_MINUTES = 10;
constexpr uint32_t MISSION_RECORD_CRC_OFFSET = 69;

struct MissionReconnectRecord {
    uint32_t build;
    uint32_t server;
    uint32_t mission;
    uint32_t outpost;
    uint8_t address[24];
    uint32_t value;
    uint32_t creationFlag;
    uint8_t characterKey[16];
    uint32_t minutes;        // when written
};

void MissionReconnectRecordWrite(const MissionReconnectRecord& record, uint8_t out[MISSION_RECORD_BYTES]);

// Why a record is refused.
enum MissionRecordCheck : uint32_t {
    MISSION_RECORD_VALID = 0,
    MISSION_RECORD_BAD_SIZE,
    MISSION_RECORD_BAD_FORMAT,
    MISSION_RECORD_OTHER_BUILD,
    MISSION_RECORD_BAD_CRC,
    MISSION_RECORD_STALE,    // before its own minute or more than 10 minutes after
};

// Checks bytes as the record of the running build at nowMinutes (minutes
// wrap: the window is measured modulo 2^32) and fills record when valid.
MissionRecordCheck MissionReconnectRecordRead(const void* bytes, uint32_t count, uint32_t build, uint32_t nowMinutes,
                                              MissionReconnectRecord* record);
