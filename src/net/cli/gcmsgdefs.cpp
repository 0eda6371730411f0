/*
 * Describes the fields of the game channel's core messages, one set of rows per direction, and
 * hands each set out as a counted table over static arrays.
 */
#include "net/cli/gcmsgdefs.h"

#include "net/msg/msgfields.h"

namespace {

using namespace IMsgFields;
// rows must be a real array, not a pointer, because the count comes from its sizeof.
#define TABLE(rows) MsgTable{rows, uint32_t(sizeof(rows) / sizeof(rows[0]))}

// Game channel, core rows.
const MsgDef g9[] = {GC_GAME_SEND_GOODBYE};
const MsgDef g11[] = {GC_GAME_SEND_PERFORMANCE, U32};
const MsgSendRow s_gameClient[] = {MSG_ROW(g9), MSG_ROW(g11)};

const MsgDef r10[] = {GC_GAME_RECV_TRANS_RESULT, U32, U32};
const MsgDef r11[] = {GC_GAME_RECV_ERROR, U32};
const MsgDef r12[] = {GC_GAME_RECV_PERFORMANCE_QUERY};
const MsgDef r13[] = {GC_GAME_RECV_PING, U32};
const MsgDef r14[] = {GC_GAME_RECV_TEXT, U32, U32, S(256), S(256)};
const MsgSendRow s_gameServer[] = {MSG_ROW(r10), MSG_ROW(r11), MSG_ROW(r12), MSG_ROW(r13), MSG_ROW(r14)};

}  // namespace

MsgTable GcGameCoreClientMsgs() { return TABLE(s_gameClient); }
MsgTable GcGameCoreServerMsgs() { return TABLE(s_gameServer); }
