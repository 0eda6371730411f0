// The calls the other game modules and the game windows make: a test's fake
// answers first when it has the member, then the item client's own state
// when the module is linked (its context's start-up installs the answers),
// else the empty module. Kept apart from the module so that a program with
// only the windows' fakes links no agent model.
#include "game/item/itemcli.h"

#include "game/item/itemcontext.h"

namespace {

const ItemCliFake* s_fake = nullptr;
const ItemCliFake* s_real = nullptr;

template <class TMember>
TMember Call(TMember ItemCliFake::*member) {
    if (s_fake && s_fake->*member)
        return s_fake->*member;
    return s_real ? s_real->*member : nullptr;
}

}  // namespace

void ItemCliOnGameLeft() {
    if (auto fn = Call(&ItemCliFake::onGameLeft))
        fn();
}

void ItemCliReset() {
    if (auto fn = Call(&ItemCliFake::reset))
        fn();
}

void ItemCliEnableFileNotify() {
    if (auto fn = Call(&ItemCliFake::watchFiles))
        fn();
}

bool ItemCliValidate(uint32_t itemId) {
    auto fn = Call(&ItemCliFake::validate);
    return fn && fn(itemId);
}

const char16_t* ItemCliGetName(uint32_t itemId, uint32_t flags, uint32_t quantity) {
    auto fn = Call(&ItemCliFake::getName);
    return fn ? fn(itemId, flags, quantity) : nullptr;
}

uint32_t ItemCliGetQuantity(uint32_t itemId) {
    auto fn = Call(&ItemCliFake::getQuantity);
    return fn ? fn(itemId) : 0;
}

uint32_t ItemCliGetGold() {
    auto fn = Call(&ItemCliFake::getGold);
    return fn ? fn() : 0;
}

bool ItemCliGetData(uint32_t itemId, ItemCliData* data) {
    auto fn = Call(&ItemCliFake::getData);
    return fn && data && fn(itemId, data);
}

bool ItemCliIsCustomized(uint32_t itemId) {
    auto fn = Call(&ItemCliFake::isCustomized);
    return fn && fn(itemId);
}

bool ItemCliBuildName(uint32_t itemId, uint32_t flags, uint32_t quantity, uint32_t agentValue,
                      const char16_t** body, const char16_t** title) {
    const char16_t* ignored[2];
    body = body ? body : &ignored[0];
    title = title ? title : &ignored[1];
    *body = *title = nullptr;
    auto fn = Call(&ItemCliFake::buildName);
    return fn && fn(itemId, flags, quantity, agentValue, body, title);
}

bool ItemCliBuildPvpDescription(uint32_t pvpItem, uint32_t flags, const char16_t** body, const char16_t** title) {
    const char16_t* ignored[2];
    body = body ? body : &ignored[0];
    title = title ? title : &ignored[1];
    *body = *title = nullptr;
    auto fn = Call(&ItemCliFake::buildPvpDescription);
    return fn && fn(pvpItem, flags, body, title);
}

void ItemCliSetFake(const ItemCliFake* fake) { s_fake = fake; }
void ItemCliSetRealCalls(const ItemCliFake* real) { s_real = real; }
