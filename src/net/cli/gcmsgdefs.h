// The channels the client speaks and the core rows of the game channel;
// the login channel's rows are net/msg's (MsgLoginClientTable,
// MsgLoginServerTable), shared with the test peer. The client registers them
// with its handlers; the test peer registers the same definitions mirrored
// (what the client sends is what it receives).
#pragma once

#include "net/cli/gcgamemsgs.h"
#include "net/msg/msgdef.h"
#include "net/msg/msglogin.h"

#include <cstdint>

constexpr uint32_t GC_LOGIN_CHANNEL = MSG_LOGIN_CHANNEL;
constexpr uint32_t GC_GAME_CHANNEL = 0;

// Login messages the client sends.
enum GcLoginSendId : uint32_t {
    GC_LOGIN_SEND_HEARTBEAT = 0,
    GC_LOGIN_SEND_USER = 1,
    GC_LOGIN_SEND_BUILD = 2,
    GC_LOGIN_SEND_FRIEND_BY_KEY_ADD = 12,
    GC_LOGIN_SEND_LOGOUT = 13,
    GC_LOGIN_SEND_PLAYER_STATUS = 14,
    GC_LOGIN_SEND_SYSTEM_INFO = 15,
    GC_LOGIN_SEND_CLIENT_TEXT = 17,
    GC_LOGIN_SEND_LANGUAGE = 22,
    GC_LOGIN_SEND_DATA_FILE_CRC = 35,
    GC_LOGIN_SEND_AGREEMENT = 38,
};
