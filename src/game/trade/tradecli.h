// The trade client as the other game modules and the trade window call it:
// one trade session at a time, with at most one request waiting for the
// server's answer. The own offer changes only when the server accepted a
// request; every change is announced with the UI messages below. Tests put
// a fake in front of it with TradeCliSetFake.
//
// The requests are named for the messages they send: the window's "accept"
// is TradeCliSubmit (the deal as it stands), its "unaccept" TradeCliAccept
// (the acceptance withdrawn), its "submit offer" TradeCliOfferGold and its
// "retract offer" TradeCliUnsetGold.
//
// Game context only.
#pragma once

#include <cstdint>

// UI messages (broadcast to subscribed frames; records valid during the
// call). The trade window's own names stand beside.
constexpr uint32_t UI_MSG_TRADE_ITEM_ADDED = 0x10000102;       // UiMsgTradeItem; window: ITEM_OFFERED
constexpr uint32_t UI_MSG_TRADE_ITEM_REMOVED = 0x10000103;     // UiMsgTradeItem; window: ITEM_WITHDRAWN
struct UiMsgTradeItem {
    uint32_t itemId;
};
constexpr uint32_t UI_MSG_TRADE_CANCELLED = 0x1000015D;
constexpr uint32_t UI_MSG_TRADE_FLAGS_CHANGED = 0x1000015E;    // window: PARTNER_SUBMITTED
constexpr uint32_t UI_MSG_TRADE_COMPLETED = 0x1000015F;
constexpr uint32_t UI_MSG_TRADE_OPENED = 0x10000160;
struct UiMsgTradeOpened {
    uint32_t answered;    // 1: the partner asked and the client answered (the prompt), 0: our request was granted
    uint32_t agentId;     // the partner
};
constexpr uint32_t UI_MSG_TRADE_PARTNER_NOTICE = 0x10000161;       // window: PARTNER_ACCEPTED
constexpr uint32_t UI_MSG_TRADE_PARTNER_OFFER_RESET = 0x10000162;  // window: PARTNER_CHANGING
constexpr uint32_t UI_MSG_TRADE_STATUS_3 = 0x10000163;             // window: LOCKED
constexpr uint32_t UI_MSG_TRADE_OFFER_COUNT = 0x10000164;          // UiMsgTradeOfferCount; window: PARTNER_ITEM_COUNT
struct UiMsgTradeOfferCount {
    uint32_t count;
};
constexpr uint32_t UI_MSG_TRADE_REQUEST_REJECTED = 0x10000165;     // window: REQUEST_FAILED
constexpr uint32_t UI_MSG_TRADE_REQUEST_ACCEPTED = 0x10000166;     // window: REQUEST_DONE

// The flags word (the server may set all of it).
constexpr uint32_t TRADE_FLAG_OPEN = 0x1;
constexpr uint32_t TRADE_FLAG_GOLD_SET = 0x2;
constexpr uint32_t TRADE_FLAG_SUBMITTED = 0x4;

// One entry of an offer.
struct TradeCliOfferEntry {
    uint32_t itemId;
    uint32_t quantity;
};

// The game was left: a running trade ends.
void TradeCliReset();

// The requests: true when the request was sent, false while another waits
// for its answer or when its condition fails. Cancel without a session
// sends nothing and answers true.
bool TradeCliCancel();
bool TradeCliSubmit();
bool TradeCliAccept();
bool TradeCliUnsetGold();
bool TradeCliOfferItem(uint32_t itemId, uint32_t quantity);
bool TradeCliRetractItem(uint32_t itemId);
bool TradeCliOfferGold(uint32_t gold);
bool TradeCliIsRequestPending();
// The offers as the server confirmed them; the entries stay valid until
// the trade client changes the offer.
void TradeCliGetOwnOffer(uint32_t* gold, uint32_t* count, const TradeCliOfferEntry** entries);
void TradeCliGetPartnerOffer(uint32_t* gold, uint32_t* count, const TradeCliOfferEntry** entries);
// The partner's plain name (a copy is kept; null forgets it), and whether
// a name is the partner's.
void TradeCliSetPartnerName(const char16_t* name);
bool TradeCliIsPartnerName(const char16_t* name);

// What a test puts behind the calls above; null members answer as the
// empty module. Null removes the fake. request gets the operation's name
// ("Cancel", "Submit", "Accept", "UnsetGold", "OfferItem", "RetractItem",
// "OfferGold") and its arguments (0 where it has none).
struct TradeCliFake {
    void (*reset)() = nullptr;
    bool (*request)(const char* operation, uint32_t arg1, uint32_t arg2) = nullptr;
    bool (*isRequestPending)() = nullptr;
    void (*getOffer)(bool partner, uint32_t* gold, uint32_t* count, const TradeCliOfferEntry** entries) = nullptr;
    void (*setPartnerName)(const char16_t* name) = nullptr;
    bool (*isPartnerName)(const char16_t* name) = nullptr;
};
void TradeCliSetFake(const TradeCliFake* fake);

// The flags word and the request waiting for its answer (0: none; 1 cancel,
// 2 submit, 3 offer item, 4 accept, 5 retract item, 6 unset gold, 7 offer
// gold), for tests and diagnostics.
uint32_t TradeCliGetFlags();
uint32_t TradeCliGetPending();

// The game channel.
struct MsgConn;
constexpr uint32_t TRADE_MSG_CHANNEL = 0;
using TradeMsgSendFunc = void (*)(MsgConn* conn, uint32_t bytes, const void* record);
void TradeMsgRegister();
void TradeCliSetMsgConn(MsgConn* conn, TradeMsgSendFunc send);
