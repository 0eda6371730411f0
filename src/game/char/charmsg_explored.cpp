// The handlers of the explored map and progress bit messages.
#include "game/char/charmsg_internal.h"
#include "game/char/charmsgs.h"
#include "game/char/charworldcli.h"
#include "net/msg/msgcheck.h"

#include <iterator>

namespace {

// Passes the explored map and the progress bits from the server to the character client. Both come
// as whole lists or as single changes, and each handler decodes one message and makes one call
// with its fields. List lengths are checked against their arrays first, and the progress lists are
// then handed on as bytes instead of 32-bit words.
int OnExploredInit(const void* record, void*) {
    const auto m = CharRecvExploredInitDecode(record);
    CharCliExploredInit(m.value, m.value2, m.value3);
    return 1;
}

int OnExploredAppend(const void* record, void*) {
    const auto m = CharRecvExploredAppendDecode(record);
    // The count comes from the message, so it is held to the array's size before the receiver
    // reads that many entries.
    SERVER_CHECK(m.id, m.listCount <= std::size(m.list));
    CharCliExploredAppend(m.listCount, m.list);
    return 1;
}

int OnExploredMark(const void* record, void*) {
    const auto m = CharRecvExploredMarkDecode(record);
    CharCliExploredMark(m.value, m.value2);
    return 1;
}

int OnProgressBits(const void* record, void*) {
    const auto m = CharRecvProgressBitsDecode(record);
    // Each of the five lists may hold up to 32 words, which is 128 bytes; one list over the limit
    // drops the whole message, so no partial update is made.
    SERVER_CHECK(m.id, m.listCount <= 32 && m.list2Count <= 32 && m.list3Count <= 32 && m.list4Count <= 32 &&
                           m.list5Count <= 32);
    // Counts are in words but the receiver takes bytes: a listCount of 3 becomes 12. An empty list
    // gives length 0 with a pointer that is still not null.
    const uint32_t bytes[5] = {4 * m.listCount, 4 * m.list2Count, 4 * m.list3Count, 4 * m.list4Count,
                               4 * m.list5Count};
    // Entry k here belongs to entry k of bytes, so both arrays must keep the same order. The
    // pointers lead into the local message and are good only until this handler returns.
    const uint8_t* const data[5] = {reinterpret_cast<const uint8_t*>(m.list),
                                    reinterpret_cast<const uint8_t*>(m.list2),
                                    reinterpret_cast<const uint8_t*>(m.list3),
                                    reinterpret_cast<const uint8_t*>(m.list4),
                                    reinterpret_cast<const uint8_t*>(m.list5)};
    CharCliSetProgressBits(bytes, data);
    return 1;
}

int OnProgressBit(const void* record, void*) {
    const auto m = CharRecvProgressBitDecode(record);
    CharCliSetProgressBit(m.value, m.value2);
    return 1;
}

int OnProgressBit5(const void* record, void*) {
    const auto m = CharRecvProgressBit5Decode(record);
    CharCliSetProgressBit5(m.value, m.value2);
    return 1;
}

int OnProgressBits6(const void* record, void*) {
    const auto m = CharRecvProgressBits6Decode(record);
    SERVER_CHECK(m.id, m.listCount <= std::size(m.list));
    // The same change from words to bytes as in OnProgressBits, for a single list limited by its
    // own array size.
    CharCliSetProgressBits6(4 * m.listCount, reinterpret_cast<const uint8_t*>(m.list));
    return 1;
}

int OnProgressBit6(const void* record, void*) {
    const auto m = CharRecvProgressBit6Decode(record);
    CharCliSetProgressBit6(m.value, m.value2, m.value3);
    return 1;
}

const CharMsgHandlerRow s_rows[] = {
    {CHAR_SMSG_EXPLORED_APPEND, OnExploredAppend}, {CHAR_SMSG_EXPLORED_INIT, OnExploredInit},
    {CHAR_SMSG_EXPLORED_MARK, OnExploredMark},     {CHAR_SMSG_PROGRESS_BITS, OnProgressBits},
    {CHAR_SMSG_PROGRESS_BIT, OnProgressBit},       {CHAR_SMSG_PROGRESS_BIT_5, OnProgressBit5},
    {CHAR_SMSG_PROGRESS_BITS_6, OnProgressBits6},  {CHAR_SMSG_PROGRESS_BIT_6, OnProgressBit6},
};

}  // namespace

CharMsgHandlerRows CharMsgExploredHandlers() { return {s_rows, uint32_t(std::size(s_rows))}; }
