// The calls the other game modules and the game windows make: a test's fake
// answers first when it has the member, then the item client's own state.
#include "game/item/itemcli.h"

#include "game/item/itemcontext.h"

using namespace ItemClient;

namespace {

const ItemCliFake* s_fake = nullptr;

template <class TMember>
TMember Fake(TMember ItemCliFake::*member) {
    return s_fake ? s_fake->*member : nullptr;
}

CItem* Item(uint32_t itemId) {
    ItemCliContext* context = ItemCliGetContext();
    return context ? context->itemTable.Get(itemId) : nullptr;
}

}  // namespace

void ItemCliOnGameLeft() {
    if (auto fn = Fake(&ItemCliFake::onGameLeft))
        return fn();
    ItemCliReset();
}

void ItemCliReset() {
    if (ItemCliContext* context = ItemCliGetContext())
        ItemCliContextReset(context);
}

void ItemCliWatchFiles() {
    if (auto fn = Fake(&ItemCliFake::watchFiles))
        return fn();
    if (ItemCliContext* context = ItemCliGetContext())
        context->files.watch = true;
}

bool ItemCliValidate(uint32_t itemId) {
    if (auto fn = Fake(&ItemCliFake::validate))
        return fn(itemId);
    return Item(itemId) != nullptr;
}

const char16_t* ItemCliGetName(uint32_t itemId, uint32_t flags, uint32_t quantity) {
    if (auto fn = Fake(&ItemCliFake::getName))
        return fn(itemId, flags, quantity);
    CItem* item = Item(itemId);
    if (!item)
        return nullptr;
    if (!item->IsDetailHigh())
        return item->fullName.empty() ? nullptr : item->fullName.c_str();
    if ((!quantity || quantity == item->quantity) && flags == ITEM_NAME_REQ_RECORD)
        return item->fullName.c_str();
    const char16_t* name = nullptr;
    ItemCliContext* context = ItemCliGetContext();
    context->composer.Compose(item->baseName.c_str(), quantity ? quantity : item->quantity, item->type, 0, flags,
                              item->flags, item->value, item->extraGold, item->code.Count(), item->code.Ptr(), &name,
                              nullptr, nullptr);
    return name;
}

uint32_t ItemCliGetQuantity(uint32_t itemId) {
    if (auto fn = Fake(&ItemCliFake::getQuantity))
        return fn(itemId);
    CItem* item = Item(itemId);
    return item ? item->quantity : 0;
}

uint32_t ItemCliGetGold() {
    if (auto fn = Fake(&ItemCliFake::getGold))
        return fn();
    ItemCliContext* context = ItemCliGetContext();
    return context && context->playerInventory ? context->playerInventory->gold : 0;
}

void ItemCliSetFake(const ItemCliFake* fake) { s_fake = fake; }
