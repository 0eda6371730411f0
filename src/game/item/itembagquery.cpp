// The queries on inventories, bags, weapon sets and equipment data of
// itemapi.h.
#include "core/error/error.h"
#include "game/item/itemapi.h"
#include "game/item/itemapi_internal.h"
#include "game/item/itemcontext.h"

#include <cstring>

using namespace ItemClient;

namespace {

// The player's bag in a bag slot; null for -1, a slot past the table or an
// empty one.
const CBag* PlayerBag(int32_t bagSlot) {
    // Checked before the cast, which would turn a negative slot into a huge one.
    if (bagSlot < 0)
        return nullptr;
    return ItemApiPlayerInventory()->GetBagAt(uint32_t(bagSlot));
}

}  // namespace

uint32_t ItemCliGetPlayerInventory() { return ItemApiPlayerInventory()->id; }

// Can be asked before there is a context or a player inventory. The queries that read through the
// player's inventory need one to exist.
bool ItemCliHasPlayerInventory() {
    ItemCliContext* context = ItemCliGetContext();
    return context && context->playerInventory;
}

uint32_t ItemCliGetGoldStorage() { return ItemApiPlayerInventory()->storageGold; }

uint32_t ItemCliGetStorageBagCount() { return ItemApiPlayerInventory()->storagePaneCount; }

uint32_t ItemCliGetBagId(int32_t bagSlot) {
    if (bagSlot == -1)
        return 0;
    const CBag* bag = PlayerBag(bagSlot);
    return bag ? bag->bagId : 0;
}

// 0 also for a bag that has no bag item.
uint32_t ItemCliGetBagItemId(int32_t bagSlot) {
    const CBag* bag = PlayerBag(bagSlot);
    return bag && bag->bagItem ? bag->bagItem->id : 0;
}

// Counts occupied slots, so a stack of 20 is one item; ItemCliGetBagSize gives all slots, empty
// ones included.
uint32_t ItemCliGetBagItemCount(int32_t bagSlot) {
    const CBag* bag = PlayerBag(bagSlot);
    return bag ? bag->itemCount : 0;
}

uint32_t ItemCliGetBagSize(int32_t bagSlot) {
    const CBag* bag = PlayerBag(bagSlot);
    return bag ? bag->SlotCount() : 0;
}

void ItemCliGetBagItems(int32_t bagSlot, std::vector<uint32_t>* itemIds) {
    // Without a bag in the slot the vector is left as it was, not cleared.
    if (const CBag* bag = PlayerBag(bagSlot))
        bag->inventory->CopyBagItemIds(bag, itemIds);
}

// The cast lets one comparison cover both ends: -1 becomes 4294967295, which is above 4.
bool ItemCliIsBagSlotBasic(int32_t bagSlot) { return uint32_t(bagSlot) <= ITEM_BAG_SLOT_BASIC_LAST; }

uint32_t ItemCliFindItemByDef(uint32_t itemDef, uint32_t previousItemId) {
    CInventory* inventory = ItemApiPlayerInventory();
    // An id of 0 means there is no previous item; any other id must name a live item.
    const CItem* previous = previousItemId ? ItemApiLiveItem(previousItemId, "prevItem") : nullptr;
    const CItem* found = inventory->FindItemByDef(ITEM_BAG_KIND_BASIC, itemDef, previous);
    return found ? found->id : 0;
}

void ItemCliGetInventoryItems(uint32_t inventoryId, uint32_t capacity, uint32_t* itemIds, uint32_t* count) {
    const CInventory* inventory = ItemApiKnownInventory(inventoryId);
    *count = 0;
    // Both calls share the count, which is why it is zeroed once before them. Basic bags come
    // first, equipment second.
    inventory->CollectItemIds(ITEM_BAG_KIND_BASIC, capacity, itemIds, count);
    inventory->CollectItemIds(ITEM_BAG_KIND_EQUIP, capacity, itemIds, count);
}

uint32_t ItemCliGetEquippedItem(uint32_t inventoryId, uint32_t equipSlot, bool* usable) {
    ASSERT_MSG(equipSlot < ITEM_EQUIP_SLOTS, "slot < ITEM_EQUIP_SLOTS");
    const CInventory* inventory = ItemApiKnownInventory(inventoryId);
    const CItem* item = inventory->GetEquippedItem(equipSlot);
    // An empty slot reads as not usable; callers that do not need the flag pass null.
    if (usable)
        *usable = item && inventory->Usable(item, equipSlot);
    return item ? item->id : 0;
}

uint32_t ItemCliGetWeaponSet() { return ItemApiPlayerInventory()->currentEquipSet; }

void ItemCliGetWeaponSetItems(uint32_t set, uint32_t items[2]) {
    ASSERT_MSG(set < ITEM_PLAYER_EQUIP_SETS, "set < ITEM_PLAYER_EQUIP_SETS");
    ItemApiPlayerInventory()->GetEquipSet(set, items);
}

bool ItemCliGetEquipData(uint32_t inventoryId, uint8_t out[ITEM_EQUIP_DATA_BYTES]) {
    // Cleared before any check, so a caller that ignores a false result reads zeros.
    std::memset(out, 0, ITEM_EQUIP_DATA_BYTES);
    const CInventory* inventory = ItemCliGetContext() ? ItemCliFindInventory(inventoryId) : nullptr;
    if (!inventory || !inventory->equipSpec || !inventory->equipSpec->valid)
        return false;
    // The block as the template windows take it: the count, then seven
    // entries of seven words.
    const ItemEquipSpec& spec = *inventory->equipSpec;
    uint32_t words[ITEM_EQUIP_DATA_BYTES / 4] = {};
    words[0] = spec.count;
    // All seven entries are written, whatever the count says. The last one starts at word 1 + 6 *
    // 7 = 43 and ends at word 49, so the block needs 50 words.
    for (uint32_t e = 0; e < ITEM_EQUIP_SPEC_ENTRIES; ++e) {
        const ItemEquipSpecEntry& entry = spec.entries[e];
        uint32_t* w = words + 1 + e * 7;
        w[0] = entry.equipSlot;
        w[1] = entry.pvpItem;
        w[2] = entry.unlockCount;
        // Words past the entry's unlock count are written as 0 so that leftover values do not get
        // out: with a count of 1, w[4] and w[5] are 0. The loop's own bound keeps a count above 3
        // from reading past the array.
        for (uint32_t u = 0; u < ITEM_EQUIP_SPEC_UNLOCKS; ++u)
            w[3 + u] = u < entry.unlockCount ? entry.unlocks[u] : 0;
        w[6] = entry.dye;
    }
    // Fails to build if the byte size is not a multiple of four, as the division above would then
    // drop the rest.
    static_assert(sizeof words == ITEM_EQUIP_DATA_BYTES);
    std::memcpy(out, words, sizeof words);
    return true;
}

bool ItemCliHasEquipData(uint32_t inventoryId) {
    // Makes the same checks as ItemCliGetEquipData, so true here means that call would fill its
    // block. The two must stay alike.
    const CInventory* inventory = ItemCliGetContext() ? ItemCliFindInventory(inventoryId) : nullptr;
    return inventory && inventory->equipSpec && inventory->equipSpec->valid;
}
