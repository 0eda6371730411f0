/*
 * Builds outgoing character messages: each sender fills a zeroed record from its arguments and
 * passes the whole of it to CharCliSend. Counts are bounded before anything is copied into the
 * record's fixed arrays, either by cutting them to the limit or by asserting. A transaction has
 * both sides checked first, and then the presence of counts on either side picks the record type.
 */
#include "game/char/charsend.h"

#include "core/error/error.h"
#include "game/char/character.h"
#include "game/char/charmsgs.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// The full record goes out however few array entries are used. Callers therefore start from an
// empty-brace record, or the unused entries would carry leftover stack bytes.
template <class TRecord>
void Send(const TRecord& record) {
    CharCliSend(sizeof record, &record);
}

// CopyItems and CopyCounts do no bounds check of their own, so this must run before them. A null
// item pointer passes only with a count of 0.
void CheckSide(const CharTransactSide& side, const char* text) {
    ASSERT_MSG(side.itemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT, text);
    ASSERT_MSG(!side.itemCount || side.items, "items");
}

void CopyItems(const CharTransactSide& side, uint32_t* count, uint32_t* items) {
    *count = side.itemCount;
    std::copy(side.items, side.items + side.itemCount, items);
}

void CopyCounts(const CharTransactSide& side, uint32_t* count, uint8_t* counts) {
    *count = side.itemCount;
    for (uint32_t k = 0; k < side.itemCount; ++k)
        counts[k] = side.counts ? side.counts[k] : 1;
}

}  // namespace

void CharMsgSendAttribLoad(uint32_t agent, uint32_t count, const uint32_t* attribs, const uint32_t* ranks) {
    CharSendAttribLoad msg{};
    msg.agent = agent;
    // The cut comes before both copies, so 20 pairs become 16 attributes and 16 ranks, and the two
    // counts stay equal.
    count = std::min(count, CHAR_ATTRIB_LOAD_MAX);
    msg.attribsCount = msg.ranksCount = count;
    std::copy(attribs, attribs + count, msg.attribs);
    std::copy(ranks, ranks + count, msg.ranks);
    Send(msg);
}

void CharMsgSendMinimapDraw(uint32_t value, uint32_t knotCount, const CharMinimapKnot* knots) {
    CharSendMinimapDraw msg{};
    ASSERT_MSG(knotCount <= std::size(msg.knots), "knotCount <= arrsize(message.knotData)");
    msg.value = value;
    msg.knotsCount = knotCount;
    // Widening y before the shift matters: as a promoted signed int, a y of 32768 or more would
    // overflow. The knot x = 1, y = 100 becomes 6553601.
    for (uint32_t k = 0; k < knotCount; ++k)
        msg.knots[k] = uint32_t(knots[k].y) << 16 | knots[k].x;
    Send(msg);
}

void CharMsgSendGuildServiceBuy(uint32_t service, uint32_t kind, uint32_t itemCount, const uint32_t* items) {
    CharSendGuildServiceBuy msg{};
    ASSERT_MSG(itemCount <= CHAR_GUILD_SERVICE_ITEM_MAX, "giveItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT");
    msg.service = service;
    msg.kind = kind;
    msg.itemsCount = itemCount;
    std::copy(items, items + itemCount, msg.items);
    Send(msg);
}

void CharMsgSendPrefsUpload(uint32_t bytes, const void* data) {
    CharSendPrefsUpload msg{};
    ASSERT_MSG(bytes <= sizeof msg.data, "bytes <= sizeof(message.data)");
    msg.dataCount = bytes;
    // The test lets an empty upload pass null data, which memcpy does not allow even for zero
    // bytes.
    if (bytes)
        std::memcpy(msg.data, data, bytes);
    Send(msg);
}

void CharMsgSendTransaction(uint32_t kind, const CharTransactSide& give, const CharTransactSide& recv) {
    CheckSide(give, "giveItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT");
    CheckSide(recv, "recvItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT");
    // One counted side is enough, because the counted record has count arrays for both; CopyCounts
    // fills the other side with ones.
    if (give.counts || recv.counts) {
        CharSendTransactCounted msg{};
        msg.kind = kind;
        msg.giveGold = give.gold;
        CopyItems(give, &msg.giveItemsCount, msg.giveItems);
        CopyCounts(give, &msg.giveCountsCount, msg.giveCounts);
        msg.recvGold = recv.gold;
        CopyItems(recv, &msg.recvItemsCount, msg.recvItems);
        CopyCounts(recv, &msg.recvCountsCount, msg.recvCounts);
        Send(msg);
        return;
    }
    CharSendTransact msg{};
    msg.kind = kind;
    msg.giveGold = give.gold;
    CopyItems(give, &msg.giveItemsCount, msg.giveItems);
    msg.recvGold = recv.gold;
    CopyItems(recv, &msg.recvItemsCount, msg.recvItems);
    Send(msg);
}

void CharMsgSendTraderTransact(uint32_t trader, uint32_t kind, const CharTransactSide& give,
                               const CharTransactSide& recv) {
    CheckSide(give, "giveItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT");
    CheckSide(recv, "recvItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT");
    CharSendTraderTransact msg{};
    msg.trader = trader;
    msg.kind = kind;
    msg.giveGold = give.gold;
    CopyItems(give, &msg.giveItemsCount, msg.giveItems);
    msg.recvGold = recv.gold;
    CopyItems(recv, &msg.recvItemsCount, msg.recvItems);
    Send(msg);
}

void CharMsgSendSkillBarSet(uint32_t agent, uint32_t count, const uint32_t* skills) {
    CharSendSkillbarSet msg{};
    msg.agent = agent;
    count = std::min(count, CHAR_SKILLBAR_SLOTS);
    msg.skillsCount = count;
    std::copy(skills, skills + count, msg.skills);
    Send(msg);
}
