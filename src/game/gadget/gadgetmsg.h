// The gadget client's handlers of the game channel's gadget messages, by id
// (null for an id that is not one of them).
#pragma once

#include "net/msg/msgdef.h"

#include <cstdint>

MsgHandler GadgetMsgHandler(uint32_t id);
