// The UI messages of the road between maps, broadcast to the frames that
// subscribed (FrameBroadcastMsg). The records are valid only during the
// broadcast.
//
// These ids belong with the other UI message ids; they move there once that
// list exists in a layer the game modules can include.
#pragma once

#include <cstdint>

constexpr uint32_t UI_MSG_MISSION_LOAD_MAP = 0x10000096;
constexpr uint32_t UI_MSG_MISSION_DISCONNECTED = 0x1000010E;
constexpr uint32_t UI_MSG_MISSION_CONNECTING = 0x1000010F;
constexpr uint32_t UI_MSG_MISSION_CONNECT_RESULT = 0x10000110;

struct UiMsgMissionDisconnected {
    uint32_t code;
};

struct UiMsgMissionConnecting {
    uint32_t mission;
    uint32_t seamless;     // the player stays on the same town map, without a loading screen
    uint32_t fromServer;
};

struct UiMsgMissionConnectResult {
    uint32_t code;
    uint32_t address[6];
    uint32_t extra;
};

struct UiMsgMissionLoadMap {
    char16_t mapPath[3];   // the archive path of the map's file id
    uint32_t mission;
    uint32_t mapKind;
    float x, y;
    float angle;           // radians
    uint32_t mode;         // bit 0: the world starts without a loading screen
    uint32_t* accepted;    // a frame that takes the map sets it non-zero
};
