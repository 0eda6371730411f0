// The character client's messages on the game channel: the tables of both
// directions (charmsgs.h, generated from char.msg), their handlers and the
// game connection the client's requests leave on.
#pragma once

#include "game/char/charmsgs.h"
#include "net/msg/msgdef.h"

#include <cstdint>

constexpr uint32_t CHAR_MSG_CHANNEL = 0;

// Adds the tables to the game channel unless they are there.
void CharMsgRegister();
// The game connection and its send call (null: none); requests made
// without one send nothing.
struct MsgConn;
using CharMsgSendFunc = void (*)(MsgConn* conn, uint32_t bytes, const void* record);
void CharCliSetMsgConn(MsgConn* conn, CharMsgSendFunc send);
// The handler of a received id, or null; tests and the test server use them.
MsgHandler CharMsgHandler(uint32_t id);
