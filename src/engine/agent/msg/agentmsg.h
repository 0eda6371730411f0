// The agent model's messages on the game channel: the tables of both
// directions (agentmsgs.h, generated from agent.msg) and their handlers,
// added to the game channel before each game connection.
#pragma once

#include "engine/agent/agent.h"
#include "engine/agent/msg/agentmsgs.h"

#include <cstdint>

constexpr uint32_t AGENT_MSG_CHANNEL = 0;

// Adds the tables to the game channel unless they are there.
void AgentMsgRegister();
// The handler of a received id, or null; tests and the test server's mirror
// use them.
MsgHandler AgentMsgHandler(uint32_t id);
// The position check word of a server copy: the exclusive or of the bit
// patterns of its point (x, y, plane) and velocity.
uint32_t AgentMsgCheckWord(AgentId agent);
