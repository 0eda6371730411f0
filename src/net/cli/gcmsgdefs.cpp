#include "net/cli/gcmsgdefs.h"

namespace {

constexpr MsgFieldDesc U32 = MsgField(MSG_FIELD_U32);
constexpr MsgFieldDesc S(uint32_t chars) { return MsgField(MSG_FIELD_STRING, chars, 1); }

#define ROW(def) MsgSendRow{def, uint32_t(sizeof(def) / sizeof(def[0]))}
#define TABLE(rows) MsgTable{rows, uint32_t(sizeof(rows) / sizeof(rows[0]))}

// Game channel, core rows.
const MsgDef g9[] = {GC_GAME_SEND_GOODBYE};
const MsgDef g11[] = {GC_GAME_SEND_PERFORMANCE, U32};
const MsgSendRow s_gameClient[] = {ROW(g9), ROW(g11)};

const MsgDef r10[] = {GC_GAME_RECV_TRANS_RESULT, U32, U32};
const MsgDef r11[] = {GC_GAME_RECV_ERROR, U32};
const MsgDef r12[] = {GC_GAME_RECV_PERFORMANCE_QUERY};
const MsgDef r13[] = {GC_GAME_RECV_PING, U32};
const MsgDef r14[] = {GC_GAME_RECV_TEXT, U32, U32, S(256), S(256)};
const MsgSendRow s_gameServer[] = {ROW(r10), ROW(r11), ROW(r12), ROW(r13), ROW(r14)};

}  // namespace

MsgTable GcGameCoreClientMsgs() { return TABLE(s_gameClient); }
MsgTable GcGameCoreServerMsgs() { return TABLE(s_gameServer); }
