// The combo state a character view shows as its status dot (0 none, 1 to
// 3), which skills that follow a lead, an off-hand or a dual attack read;
// 0 without a view. Apart from the action headers, which bring the views'
// own definitions along.
#pragma once

#include "engine/agent/agent.h"

#include <cstdint>

uint32_t AvCharGetComboState(AgentId agent);
