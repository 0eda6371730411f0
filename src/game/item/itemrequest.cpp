// The player's item requests of itemapi.h: the caller's part of each check
// (a fault of the caller asserts), then the sender of itemmsg.h, which sends
// nothing when the client's state says the request would do nothing.
#include "core/error/error.h"
#include "game/const/item.h"
#include "game/item/itemapi.h"
#include "game/item/itemapi_internal.h"
#include "game/item/itemcontext.h"
#include "game/item/itemmsg.h"
#include "game/item/itemtype.h"

using namespace ItemClient;

namespace {

// Passes the record on as raw bytes. The size comes from the static type, so a record must be
// passed as its own concrete type. The result of ItemMsgSendRecord is dropped: the callers here
// are not told when neither a sender nor a connection was there to take it.
template <class TRecord>
void Send(const TRecord& record) {
    ItemMsgSendRecord(sizeof record, &record);
}

}  // namespace

void ItemCliBookAction(uint32_t bookItemId) {
    ItemApiLiveItem(bookItemId, "context->itemTable.Get(itemId)");
    ItemMsgSendBookAction(bookItemId);
}

void ItemCliBookPutItem(uint32_t bookItemId, uint32_t itemId, uint32_t page) {
    ItemApiLiveItem(bookItemId);
    ItemApiLiveItem(itemId);
    ItemMsgSendBookPutItem(bookItemId, itemId, page);
}

// The sender tests the page and the bag slot again but not the book, so the book's check on this
// path is the one made here.
void ItemCliBookTakeItem(uint32_t bookItemId, uint32_t page, int32_t bagSlot, uint32_t slot) {
    ItemApiLiveItem(bookItemId);
    ASSERT_MSG(page < ITEM_BOOK_PAGES, "page < 18");
    // The result is unused; the call stands here for its check alone.
    ItemApiPlayerInventory();
    ItemMsgSendBookTakeItem(bookItemId, page, bagSlot, slot);
}

void ItemCliDestroyItem(uint32_t itemId) {
    ItemApiLiveItem(itemId);
    ItemMsgSendDestroyItem(itemId);
}

// The count is bounded before the loop reads dyeItemIds, so the array needs dyeItemCount entries
// and at least one.
void ItemCliDye(uint32_t itemId, uint32_t dyeItemCount, const uint32_t* dyeItemIds) {
    ItemApiLiveItem(itemId);
    ASSERT_MSG(dyeItemCount > 0, "dyeItemCount > 0");
    ASSERT_MSG(dyeItemCount <= ITEM_DYE_MIX_MAX, "dyeItemCount <= ITEM_DYE_MIX_MAX");
    for (uint32_t k = 0; k < dyeItemCount; ++k)
        ItemApiLiveItem(dyeItemIds[k]);
    ItemMsgSendDye(itemId, dyeItemCount, dyeItemIds);
}

// The item must be a bag that has no bag object yet. The range of bagSlot is not asserted: the
// sender drops a value below -1 or from ITEM_BAG_SLOTS up without a word to the caller.
void ItemCliEquipBag(uint32_t bagItemId, int32_t bagSlot) {
    const CItem* item = ItemApiLiveItem(bagItemId);
    ASSERT_MSG(item->type == ITEM_TYPE_BAG, "item->GetType() == ITEM_TYPE_BAG");
    ASSERT_MSG(!item->bag, "!item->GetBag()");
    ItemMsgSendEquipBag(bagItemId, bagSlot);
}

void ItemCliUseOnItem(uint32_t sourceItemId, uint32_t targetItemId) {
    ItemApiLiveItem(sourceItemId);
    ItemApiLiveItem(targetItemId);
    ItemMsgSendUseOnItem(sourceItemId, targetItemId);
}

void ItemCliUseSkillTome(uint32_t itemId, uint32_t skill) {
    ItemApiLiveItem(itemId);
    ItemMsgSendUseSkillTome(itemId, skill);
}

void ItemCliActivateItem(uint32_t itemId) {
    ItemApiLiveItem(itemId);
    ItemMsgSendActivateItem(itemId);
}

// False means nothing was sent, for instance because the item already lies in that slot. True
// means the request was handed on, not that the server agreed. A negative bagSlot lets the sender
// pick the place, and slot is then ignored.
bool ItemCliMoveItem(uint32_t itemId, int32_t bagSlot, uint32_t slot) {
    ItemApiPlayerInventory();
    ItemApiLiveItem(itemId);
    return ItemMsgSendMoveItem(itemId, bagSlot, slot);
}

// Another bag slot is no fault of the caller: it returns quietly, before the inventory is asked
// for.
void ItemCliAcceptAll(int32_t bagSlot) {
    if (bagSlot != 6)
        return;
    ItemApiPlayerInventory();
    ItemMsgSendAcceptAll(bagSlot);
}

// Negative slots are ignored rather than asserted, so a caller may pass -1 for no slot.
void ItemCliMoveBagSlot(int32_t bagSlot, int32_t targetSlot) {
    if (bagSlot < 0 || targetSlot < 0)
        return;
    ItemApiPlayerInventory();
    ItemMsgSendMoveBagSlot(bagSlot, targetSlot);
}

// The quantity is left to the sender, which returns false when it exceeds what the item holds. A
// negative bagSlot works as in ItemCliMoveItem.
bool ItemCliSplitItem(uint32_t itemId, uint32_t quantity, int32_t bagSlot, uint32_t slot) {
    ItemApiPlayerInventory();
    ItemApiLiveItem(itemId);
    return ItemMsgSendSplitItem(itemId, quantity, bagSlot, slot);
}

void ItemCliApplyToInventoryItem(uint32_t targetInventoryId, uint32_t sourceItemId, uint32_t targetItemId) {
    // The zero tests come before the lookups, so a missing argument is reported under its own
    // name.
    ASSERT_MSG(targetInventoryId, "targetInventoryId");
    ASSERT_MSG(sourceItemId, "sourceItemId");
    ASSERT_MSG(targetItemId, "targetItemId");
    ItemApiKnownInventory(targetInventoryId);
    ItemApiLiveItem(sourceItemId);
    ItemApiLiveItem(targetItemId);
    ItemMsgSendApplyToInventoryItem(targetInventoryId, sourceItemId, targetItemId);
}

// These three records have no field to fill and no client state to check, so they go straight to
// Send.
void ItemCliToolCancel() { Send(ItemSendToolCancel{}); }
void ItemCliToolChooseAlt() { Send(ItemSendToolChooseAlt{}); }
void ItemCliToolProceed() { Send(ItemSendToolProceed{}); }

void ItemCliToolChooseComponent(uint32_t index) {
    ItemSendToolChooseComponent msg{};
    // The low byte alone is kept: 0x103 would go out as 3.
    msg.index = index & 0xFF;
    Send(msg);
}

// Both amounts go out as given; nothing here compares them with the gold the client knows of.
void ItemCliTransferGold(uint32_t characterGold, uint32_t storageGold) {
    ItemSendTransferGold msg{};
    msg.characterGold = characterGold;
    msg.storageGold = storageGold;
    Send(msg);
}

// The reverse condition of ItemCliEquipBag: the bag object must exist. ItemMsgSendUnequipBag tests
// neither the item nor its bag, so this function has to.
void ItemCliUnequipBag(uint32_t bagItemId, int32_t bagSlot, uint32_t slot) {
    const CItem* item = ItemApiLiveItem(bagItemId);
    ASSERT_MSG(item->type == ITEM_TYPE_BAG, "item->GetType() == ITEM_TYPE_BAG");
    ASSERT_MSG(item->bag, "item->GetBag()");
    ItemApiPlayerInventory();
    ItemMsgSendUnequipBag(bagItemId, bagSlot, slot);
}

void ItemCliUseUpgrade(uint32_t choice, uint32_t upgradeItemId) {
    ASSERT_MSG(upgradeItemId, "upgradeItemId");
    ItemApiLiveItem(upgradeItemId);
    ItemMsgSendUseUpgrade(choice, upgradeItemId);
}

void ItemCliQueryItemAction(uint32_t targetInventoryId, uint32_t targetItemId) {
    ASSERT_MSG(targetInventoryId, "targetInventoryId");
    ItemApiKnownInventory(targetInventoryId);
    ASSERT_MSG(targetItemId, "targetItemId");
    ItemApiLiveItem(targetItemId);
    ItemMsgSendQueryItemAction(targetInventoryId, targetItemId);
}

void ItemCliConfirmUpgrade() { Send(ItemSendConfirmUpgrade{}); }
void ItemCliConfirmPrompt() { Send(ItemSendConfirmPrompt{}); }

// The sender refuses an id of 0 and nothing more, so whether the item exists is settled here.
void ItemCliUseItem(uint32_t itemId) {
    ASSERT_MSG(itemId, "itemId");
    ItemApiLiveItem(itemId);
    ItemMsgSendUseItem(itemId);
}

void ItemCliSetStarterColor(uint32_t equipSlot, uint32_t color) {
    ASSERT_MSG(equipSlot < ITEM_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    ASSERT_MSG(color < ITEM_COLORS, "color < ITEM_COLORS");
    ItemSendSetStarterColor msg{};
    msg.equipSlot = equipSlot;
    msg.color = color;
    Send(msg);
}

// Asking has a side effect: the sender marks the inventory's stored equip data as not valid before
// the request goes out.
void ItemCliRequestEquipData(uint32_t inventoryId) {
    ItemApiKnownInventory(inventoryId);
    ItemMsgSendRequestEquipData(inventoryId);
}

void ItemCliCreatePvpItem(uint32_t inventoryId, uint32_t pvpItemIndex, uint32_t unlockCount, const uint32_t* unlockIds,
                          uint32_t dye, uint32_t equipSlot, uint32_t option) {
    ItemCliContext* context = ItemCliGetContext();
    // The context is tested first, so without one the inventory lookup is not run.
    ASSERT_MSG(context && ItemCliFindInventory(inventoryId), "context->inventoryTable.Get(inventoryId)");
    ASSERT_MSG(unlockCount <= ITEM_UPGRADE_SLOTS, "unlockCount <= ITEM_UPGRADE_SLOTS");
    ASSERT_MSG(pvpItemIndex < ITEM_PVP_ITEM_COUNT, "pvpItemIndex < ITEM_PVP_ITEM_COUNT");
    // The limit is inclusive here, unlike in ItemCliSetStarterColor: a value equal to
    // ITEM_EQUIP_SLOTS passes.
    ASSERT_MSG(equipSlot <= ITEM_EQUIP_SLOTS, "equipSlot <= ITEM_EQUIP_SLOTS");
    // With unlockCount 0 neither this loop nor the sender's reads unlockIds, so it may then be
    // null.
    for (uint32_t k = 0; k < unlockCount; ++k)
        ASSERT_MSG(unlockIds[k] < ITEM_PVP_UNLOCK_COUNT, "unlockId[index] < ITEM_PVP_UNLOCK_COUNT");
    ItemMsgSendCreatePvpItem(inventoryId, pvpItemIndex, unlockCount, unlockIds, dye, equipSlot, option);
}
