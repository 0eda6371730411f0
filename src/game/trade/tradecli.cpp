#include "game/trade/tradecli.h"

namespace {

const TradeCliFake* s_fake = nullptr;

template <class TMember>
TMember Fake(TMember TradeCliFake::*member) {
    return s_fake ? s_fake->*member : nullptr;
}

// Without a fake no session is open: only a cancel succeeds, sending nothing.
bool Request(const char* operation, uint32_t arg1 = 0, uint32_t arg2 = 0, bool empty = false) {
    auto fn = Fake(&TradeCliFake::request);
    return fn ? fn(operation, arg1, arg2) : empty;
}

void Offer(bool partner, uint32_t* gold, uint32_t* count, const TradeCliOfferEntry** entries) {
    *gold = 0;
    *count = 0;
    *entries = nullptr;
    if (auto fn = Fake(&TradeCliFake::getOffer))
        fn(partner, gold, count, entries);
}

}  // namespace

void TradeCliReset() {
    if (auto fn = Fake(&TradeCliFake::reset))
        fn();
}

bool TradeCliCancel() { return Request("Cancel", 0, 0, true); }
bool TradeCliSubmit() { return Request("Submit"); }
bool TradeCliAccept() { return Request("Accept"); }
bool TradeCliUnsetGold() { return Request("UnsetGold"); }
bool TradeCliOfferItem(uint32_t itemId, uint32_t quantity) { return Request("OfferItem", itemId, quantity); }
bool TradeCliRetractItem(uint32_t itemId) { return Request("RetractItem", itemId); }
bool TradeCliOfferGold(uint32_t gold) { return Request("OfferGold", gold); }

bool TradeCliIsRequestPending() {
    auto fn = Fake(&TradeCliFake::isRequestPending);
    return fn && fn();
}

void TradeCliGetOwnOffer(uint32_t* gold, uint32_t* count, const TradeCliOfferEntry** entries) {
    Offer(false, gold, count, entries);
}

void TradeCliGetPartnerOffer(uint32_t* gold, uint32_t* count, const TradeCliOfferEntry** entries) {
    Offer(true, gold, count, entries);
}

void TradeCliSetPartnerName(const char16_t* name) {
    if (auto fn = Fake(&TradeCliFake::setPartnerName))
        fn(name);
}

bool TradeCliIsPartnerName(const char16_t* name) {
    auto fn = Fake(&TradeCliFake::isPartnerName);
    return fn && fn(name);
}

void TradeCliSetFake(const TradeCliFake* fake) { s_fake = fake; }
