// The account client's handlers of the game channel's account messages, by
// id (null for an id that is not one of them).
#pragma once

#include "net/msg/msgdef.h"

#include <cstdint>

MsgHandler AccountMsgHandler(uint32_t id);
