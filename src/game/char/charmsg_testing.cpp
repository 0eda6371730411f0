/*
 * Opens a client and a server end of the character channel so that tests can send what a server
 * would. The server's send rows are built from the client's receive tables, which keeps both ends
 * on the same definitions.
 */
#include "game/char/charmsg_testing.h"

#include "engine/agent/msg/agentmsg.h"
#include "game/char/charmsg.h"
#include "game/char/charmsgs.h"
#include "net/msg/msgdefs_testing.h"

#include <map>

void CharMsgTestingOpen(uint32_t serverKey, bool withAgentRows, MsgChannel** client, MsgChannel** server,
                        std::vector<uint8_t>* record) {
    uint32_t bytes = 0;
    *client = MsgChannelAcquire(CHAR_MSG_CHANNEL, 0, &bytes);
    record->resize(bytes);
    // The registry keeps pointers to the rows: they live as long as the process.
    static std::map<uint32_t, std::vector<MsgSendRow>> s_rows;
    // A map never moves its elements, so opening another key leaves the row pointers already
    // registered intact. The vector must not grow after MsgTestingRegister.
    if (!s_rows.count(serverKey)) {
        std::vector<MsgSendRow>& rows = s_rows[serverKey];
        if (withAgentRows) {
            const MsgTable agentRecv = AgentMsgRecvTable();
            rows.assign(agentRecv.rows, agentRecv.rows + agentRecv.count);
        }
        const MsgTable charRecv = CharMsgRecvTable();
        rows.insert(rows.end(), charRecv.rows, charRecv.rows + charRecv.count);
        MsgTestingRegister(CHAR_MSG_CHANNEL, serverKey, MsgTable{rows.data(), uint32_t(rows.size())},
                           MsgTable{nullptr, 0}, nullptr);
    }
    *server = MsgChannelAcquire(CHAR_MSG_CHANNEL, serverKey, &bytes);
}
