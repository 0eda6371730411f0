// The trade client's handlers of the game channel's trade messages, by id
// (null for an id that is not one of them).
#pragma once

#include "net/msg/msgdef.h"

#include <cstdint>

MsgHandler TradeMsgHandler(uint32_t id);
