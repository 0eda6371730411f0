// The registration of the character messages on the game channel, each
// receive row with the handler of its part of the client.
#include "game/char/charmsg.h"

#include "core/error/error.h"
#include "game/char/character.h"
#include "game/char/charcli.h"
#include "game/char/charmsg_internal.h"
#include "net/msg/msgchannel.h"

#include <vector>

namespace {

MsgConn* s_conn = nullptr;
CharMsgSendFunc s_connSend = nullptr;

void SendOnConnection(uint32_t bytes, const void* record) {
    if (s_conn && s_connSend)
        s_connSend(s_conn, bytes, record);
}

MsgHandler Find(uint32_t id) {
    for (CharMsgHandlerRows rows :
         {CharMsgRecordHandlers(), CharMsgStatusHandlers(), CharMsgCharacterHandlers(), CharMsgViewHandlers(),
          CharMsgAttribHandlers(), CharMsgSkillHandlers(), CharMsgHeroHandlers(), CharMsgGameHandlers(),
          CharMsgEventHandlers(), CharMsgQuestHandlers(), CharMsgExploredHandlers(),
          CharMsgStatHandlers(), CharMsgNoticeHandlers()}) {
        for (uint32_t k = 0; k < rows.count; ++k)
            if (rows.rows[k].id == id)
                return rows.rows[k].handler;
    }
    return nullptr;
}

}  // namespace

MsgHandler CharMsgHandler(uint32_t id) {
    const MsgTable server = CharMsgRecvTable();
    if (!MsgTableFind(server, id))
        return nullptr;
    return Find(id);
}


void CharMsgRegister() {
    // The client core drops the game channel's tables when it shuts down,
    // so they are added again before every game connection.
    uint32_t maxBytes = 0;
    MsgChannel* channel = MsgChannelAcquire(CHAR_MSG_CHANNEL, 0, &maxBytes);
    const bool registered = channel && MsgChannelGetRecvRow(channel, CHAR_SMSG_TEAM_TOKEN);
    if (channel)
        MsgChannelRelease(channel);
    if (registered)
        return;
    const MsgTable server = CharMsgRecvTable();
    std::vector<MsgRecvRow> rows(server.count);
    for (uint32_t k = 0; k < server.count; ++k) {
        const MsgSendRow& row = server.rows[k];
        rows[k] = MsgRecvRow{row.def, row.count, CharMsgHandler(row.def[0])};
    }
    const MsgTable client = CharMsgSendTable();
    MsgChannelRegister(CHAR_MSG_CHANNEL, 0, client.rows, client.count, rows.data(), uint32_t(rows.size()));
}

void CharCliSetMsgConn(MsgConn* conn, CharMsgSendFunc send) {
    s_conn = send ? conn : nullptr;
    s_connSend = send;
    CharCliSetSender(s_conn ? SendOnConnection : nullptr);
}
