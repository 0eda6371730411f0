// The character messages whose senders do more than copy their arguments:
// the counts they cut or insist on, the knot words they pack, and the
// choice between the two transaction messages. The requests of the later
// parts of the client (attributes, skill bars, the game's requests) send
// through them. Nothing is sent without a game connection.
#pragma once

#include <cstdint>

constexpr uint32_t CHAR_ATTRIB_LOAD_MAX = 16;
constexpr uint32_t CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT = 16;
constexpr uint32_t CHAR_MAX_TRANSACT_ITEM_COUNT = 16;
constexpr uint32_t CHAR_GUILD_SERVICE_ITEM_MAX = 4;
constexpr uint32_t CHAR_PREFS_DATA_MAX = 256;
constexpr uint32_t CHAR_SKILLBAR_SLOTS = 8;

// Message 16: at most 16 pairs; more are cut to 16.
void CharMsgSendAttribLoad(uint32_t agent, uint32_t count, const uint32_t* attribs, const uint32_t* ranks);
// Message 49: at most 16 knots of two 16-bit coordinates each, packed as
// (y << 16) | x.
struct CharMinimapKnot {
    uint16_t x, y;
};
void CharMsgSendMinimapDraw(uint32_t value, uint32_t knotCount, const CharMinimapKnot* knots);
// Message 58: at most 4 items.
void CharMsgSendGuildServiceBuy(uint32_t service, uint32_t kind, uint32_t itemCount, const uint32_t* items);
// Message 75: at most 256 bytes.
void CharMsgSendPrefsUpload(uint32_t bytes, const void* data);
// One side of a transaction: gold, items and (null: none) their counts.
struct CharTransactSide {
    uint32_t gold;
    uint32_t itemCount;   // at most 16
    const uint32_t* items;
    const uint8_t* counts;
};
// Message 83 when either side comes with counts (a side without them
// counts 1 per item), else message 80.
void CharMsgSendTransaction(uint32_t kind, const CharTransactSide& give, const CharTransactSide& recv);
// Message 82.
void CharMsgSendTraderTransact(uint32_t trader, uint32_t kind, const CharTransactSide& give,
                               const CharTransactSide& recv);
// Message 99: at most 8 skills; more are cut to 8.
void CharMsgSendSkillBarSet(uint32_t agent, uint32_t count, const uint32_t* skills);
