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
