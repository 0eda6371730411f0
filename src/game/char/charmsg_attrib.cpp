// The handlers of the attribute and profession messages. An attribute
// number past the table or a list that does not split into three equal
// thirds is logged and dropped.
#include "game/char/charattrib.h"
#include "game/char/charmsg_internal.h"
#include "game/char/charmsgs.h"
#include "game/char/charprofession.h"
#include "net/msg/msgcheck.h"

#include <iterator>

namespace {

// Carries attribute and profession messages from the game channel to the code that keeps those
// values. Each handler decodes the raw record into a typed message, passes its fields on and
// returns 1; nothing is stored here. The table at the end pairs message ids with handlers, and the
// lookup in charmsg.cpp searches it by id.
int OnModAck(const void* record, void*) {
    const auto msg = CharRecvAttribModAckDecode(record);
    CharAttribModAck(msg.agent, msg.value);
    return 1;
}

int OnStateAdd(const void* record, void*) {
    const auto msg = CharRecvAttribStateAddDecode(record);
    CharAttribStateAdd(msg.agent, msg.pointsAvailable, msg.pointsTotal);
    return 1;
}

int OnPoints(const void* record, void*) {
    const auto msg = CharRecvAttribPointsDecode(record);
    CharAttribSetPoints(msg.agent, msg.value);
    return 1;
}

int OnPointsTotal(const void* record, void*) {
    const auto msg = CharRecvAttribPointsTotalDecode(record);
    CharAttribSetPointsTotal(msg.agent, msg.value);
    return 1;
}

int OnSetAll(const void* record, void*) {
    const auto msg = CharRecvAttribSetAllDecode(record);
    // The first test keeps the reads inside the list, the second makes sure the three arrays have
    // one common length. An empty list passes and gives n = 0.
    SERVER_CHECK(msg.id, msg.listCount <= std::size(msg.list) && msg.listCount % 3 == 0);
    const uint32_t n = msg.listCount / 3;
    // The list holds three arrays one after the other, not triples: with listCount 12, n is 4 and
    // the arrays start at entries 0, 4 and 8.
    CharAttribSetAll(msg.agent, n, msg.list, msg.list + n, msg.list + 2 * n);
    return 1;
}

int OnSet(const void* record, void*) {
    const auto msg = CharRecvAttribSetDecode(record);
    CharAttribSet(msg.agent, msg.attribute, msg.rank, msg.value);
    return 1;
}

int OnProfessionBits(const void* record, void*) {
    const auto msg = CharRecvProfessionBitsDecode(record);
    CharProfessionSetSecondaryBits(msg.agent, msg.bits);
    return 1;
}

int OnProfessions(const void* record, void*) {
    const auto msg = CharRecvProfessionsDecode(record);
    CharProfessionSet(msg.agent, msg.primary, msg.secondary, msg.flag);
    return 1;
}

// A handler is reached only through its row here; without one, CharMsgHandler finds nothing in
// this table for the id.
const CharMsgHandlerRow s_rows[] = {
    {CHAR_SMSG_ATTRIB_MOD_ACK, OnModAck},
    {CHAR_SMSG_ATTRIB_STATE_ADD, OnStateAdd},
    {CHAR_SMSG_ATTRIB_POINTS, OnPoints},
    {CHAR_SMSG_ATTRIB_POINTS_TOTAL, OnPointsTotal},
    {CHAR_SMSG_ATTRIB_SET_ALL, OnSetAll},
    {CHAR_SMSG_ATTRIB_SET, OnSet},
    {CHAR_SMSG_PROFESSION_BITS, OnProfessionBits},
    {CHAR_SMSG_PROFESSIONS, OnProfessions},
};

}  // namespace

CharMsgHandlerRows CharMsgAttribHandlers() { return {s_rows, uint32_t(std::size(s_rows))}; }
