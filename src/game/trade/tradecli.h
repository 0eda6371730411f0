// The trade client as the other game modules and the trade window call it:
// one trade session at a time, with at most one request waiting for the
// server's answer. Until the module itself is built it answers as an empty
// module (no session, every request refused, empty offers); tests put a
// fake behind it with TradeCliSetFake.
//
// Game context only.
#pragma once

#include <cstdint>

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
