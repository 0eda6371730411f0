// The cinematic client's handlers of the game channel's cinematic messages,
// by id (null for an id that is not one of them).
#pragma once

#include "net/msg/msgdef.h"

#include <cstdint>

MsgHandler CinematicMsgHandler(uint32_t id);
