#include "game/item/itemcli.h"

namespace {

const ItemCliFake* s_fake = nullptr;

template <class TMember>
TMember Fake(TMember ItemCliFake::*member) {
    return s_fake ? s_fake->*member : nullptr;
}

}  // namespace

void ItemCliOnGameLeft() {
    if (auto fn = Fake(&ItemCliFake::onGameLeft))
        fn();
}

void ItemCliWatchFiles() {
    if (auto fn = Fake(&ItemCliFake::watchFiles))
        fn();
}

bool ItemCliValidate(uint32_t itemId) {
    auto fn = Fake(&ItemCliFake::validate);
    return fn && fn(itemId);
}

const char16_t* ItemCliGetName(uint32_t itemId, uint32_t flags, uint32_t quantity) {
    auto fn = Fake(&ItemCliFake::getName);
    return fn ? fn(itemId, flags, quantity) : nullptr;
}

uint32_t ItemCliGetQuantity(uint32_t itemId) {
    auto fn = Fake(&ItemCliFake::getQuantity);
    return fn ? fn(itemId) : 0;
}

uint32_t ItemCliGetGold() {
    auto fn = Fake(&ItemCliFake::getGold);
    return fn ? fn() : 0;
}

void ItemCliSetFake(const ItemCliFake* fake) { s_fake = fake; }
