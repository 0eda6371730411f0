// The item client's requests to the game server. Each checks what the
// client holds before it sends: a request that names an item or bag the
// client does not know, or a value the message cannot carry, sends nothing.
#include "base/rtl/log/log.h"
#include "game/item/itemapi.h"
#include "game/item/itemcontext.h"
#include "game/item/itemmsg.h"
#include "game/item/itemtype.h"

#include <algorithm>
#include <iterator>

using namespace ItemClient;

namespace {

// The connection and its send function are set as a pair. The pointer is kept and not owned:
// nothing here frees it, so it must stay valid until it is replaced.
MsgConn* s_conn = nullptr;
ItemMsgSendFunc s_connSend = nullptr;
// While this is set it takes the records in place of the connection.
void (*s_sender)(uint32_t bytes, const void* record) = nullptr;


// The result is that of ItemMsgSendRecord, so each request can end in one return: true once the
// record has been handed over.
template <class TRecord>
bool Send(const TRecord& record) {
    return ItemMsgSendRecord(sizeof record, &record);
}

// True for an id the item table holds. Id 0 and a missing context give false before the table is
// touched.
bool Live(uint32_t itemId) {
    ItemCliContext* context = ItemCliGetContext();
    return itemId && context && context->itemTable.Get(itemId);
}

// Null both without a context and while the context has no player inventory, so one test by the
// caller covers the two.
CInventory* Player() {
    ItemCliContext* context = ItemCliGetContext();
    return context ? context->playerInventory : nullptr;
}

// The bag id of the player's bag in a bag slot; 0 for none.
uint32_t PlayerBagId(int32_t bagSlot) {
    CInventory* player = Player();
    return player && bagSlot >= 0 ? player->GetBagIdAt(uint32_t(bagSlot)) : 0;
}

}  // namespace

// Without a send function the connection is forgotten too, so s_conn is not left set beside a null
// s_connSend.
void ItemCliSetMsgConn(MsgConn* conn, ItemMsgSendFunc send) {
    s_conn = send ? conn : nullptr;
    s_connSend = send;
}

// Null gives the records back to the connection.
void ItemCliSetSender(void (*send)(uint32_t bytes, const void* record)) { s_sender = send; }

// True means a function was called with the record, not that the server received it. With neither
// a sender nor a full connection pair the record is dropped: it is not queued for later.
bool ItemMsgSendRecord(uint32_t bytes, const void* record) {
    if (s_sender) {
        s_sender(bytes, record);
        return true;
    }
    if (!s_conn || !s_connSend)
        return false;
    s_connSend(s_conn, bytes, record);
    return true;
}

bool ItemMsgSendBookAction(uint32_t bookItem) {
    if (!Live(bookItem))
        return false;
    ItemSendBookAction msg{};
    msg.bookItem = bookItem;
    return Send(msg);
}

bool ItemMsgSendBookPutItem(uint32_t bookItem, uint32_t item, uint32_t page) {
    if (!Live(bookItem) || !Live(item))
        return false;
    ItemSendBookPutItem msg{};
    msg.bookItem = bookItem;
    msg.item = item;
    // The message takes the low byte of the page.
    msg.page = page & 0xFF;
    return Send(msg);
}

bool ItemMsgSendBookTakeItem(uint32_t bookItem, uint32_t page, int32_t bagSlot, uint32_t slot) {
    if (page >= ITEM_BOOK_PAGES)
        return false;
    // No bag slot (-1 or 21) takes the item out to no bag; a bag slot
    // without a bag is nowhere to put it.
    const bool noBag = bagSlot == -1 || bagSlot == int32_t(ITEM_BAG_SLOT_NONE);
    // A bag id of 0 has two readings. With noBag it is the value the message carries; otherwise it
    // says the lookup found no bag, and the next test stops the request. So noBag has to be tested
    // along with the id.
    const uint32_t bagId = noBag ? 0 : PlayerBagId(bagSlot);
    if (!noBag && !bagId)
        return false;
    ItemSendBookTakeItem msg{};
    msg.bookItem = bookItem;
    msg.page = page;
    msg.bag = bagId;
    msg.slot = slot & 0xFF;
    return Send(msg);
}

// The item is not looked up here; ItemCliDestroyItem does that before the call. The same holds for
// the skill tome and activate requests below.
bool ItemMsgSendDestroyItem(uint32_t item) {
    ItemSendDestroyItem msg{};
    msg.item = item;
    return Send(msg);
}

// Every dye is checked before the record is built, so one unknown dye stops the whole request.
bool ItemMsgSendDye(uint32_t item, uint32_t dyeCount, const uint32_t* dyeItems) {
    if (!dyeCount || dyeCount > ITEM_DYE_MIX_MAX || !Live(item))
        return false;
    for (uint32_t k = 0; k < dyeCount; ++k) {
        if (!Live(dyeItems[k]))
            return false;
    }
    ItemSendDye msg{};
    msg.item = item;
    msg.dyeItemsCount = dyeCount;
    // The count was bounded above before this copy. Entries past dyeCount stay 0 from the
    // initialiser, and the record goes out at its full size, with dyeItemsCount telling how many
    // count.
    std::copy(dyeItems, dyeItems + dyeCount, msg.dyeItems);
    return Send(msg);
}

bool ItemMsgSendEquipBag(uint32_t bagItem, int32_t bagSlot) {
    ItemCliContext* context = ItemCliGetContext();
    CItem* item = context ? context->itemTable.Get(bagItem) : nullptr;
    // Bag slot -1 leaves the choice of slot to the server (byte 0).
    if (!item || item->type != ITEM_TYPE_BAG || item->bag || bagSlot < -1 || bagSlot >= int32_t(ITEM_BAG_SLOTS))
        return false;
    ItemSendEquipBag msg{};
    msg.bagItem = bagItem;
    // The range test above leaves -1 to ITEM_BAG_SLOTS - 1, so the sum is never negative: -1 goes
    // as 0, slot 0 as 1.
    msg.bagSlotPlusOne = uint32_t(bagSlot + 1);
    return Send(msg);
}

bool ItemMsgSendUseOnItem(uint32_t sourceItem, uint32_t targetItem) {
    if (!Live(sourceItem) || !Live(targetItem))
        return false;
    ItemSendUseOnItem msg{};
    msg.sourceItem = sourceItem;
    msg.targetItem = targetItem;
    return Send(msg);
}

bool ItemMsgSendUseSkillTome(uint32_t item, uint32_t skill) {
    ItemSendUseSkillTome msg{};
    msg.item = item;
    msg.skill = skill;
    return Send(msg);
}

bool ItemMsgSendActivateItem(uint32_t item) {
    ItemSendActivateItem msg{};
    msg.item = item;
    return Send(msg);
}

// Settles the destination first, then refuses a move that would leave the item where it is. The
// server is told the bag's id, not its slot number.
bool ItemMsgSendMoveItem(uint32_t item, int32_t bagSlot, uint32_t slot) {
    CInventory* player = Player();
    ItemCliContext* context = ItemCliGetContext();
    CItem* record = context ? context->itemTable.Get(item) : nullptr;
    if (!player || !record)
        return false;
    if (bagSlot < 0) {
        // The slot number is held as signed so that it can share bagSlot, and cast back to compare
        // it with the unsigned value for no room.
        bagSlot = int32_t(player->GetFirstBasicBagWithRoom());
        if (uint32_t(bagSlot) == ITEM_BAG_SLOT_NONE)
            return false;
        // The caller's slot is replaced by the first free one: with slots 0 and 1 taken and 2
        // empty, the loop stops at 2. The loop uses the bag without a null test, so
        // GetFirstBasicBagWithRoom must name a slot that has a bag.
        slot = 0;
        const CBag* bag = player->GetBagAt(uint32_t(bagSlot));
        while (slot < bag->SlotCount() && bag->GetItem(slot))
            ++slot;
    }
    // This lookup serves both paths; a bagSlot given by the caller has not been tested for a bag
    // until now.
    const CBag* bag = player->GetBagAt(uint32_t(bagSlot));
    if (!bag || (record->parentBag == bag && record->slot == slot))
        return false;
    ItemSendMoveItem msg{};
    msg.item = item;
    msg.bag = bag->bagId;
    msg.slot = slot & 0xFF;
    return Send(msg);
}

// Slot 6 is the one accepted, and it must hold a bag.
bool ItemMsgSendAcceptAll(int32_t bagSlot) {
    const uint32_t bagId = bagSlot == 6 ? PlayerBagId(6) : 0;
    if (!bagId)
        return false;
    ItemSendAcceptAll msg{};
    msg.bag = bagId;
    return Send(msg);
}

bool ItemMsgSendMoveBagSlot(int32_t bagSlot, int32_t targetSlot) {
    // The source slot must hold a bag; the target slot may be empty.
    if (bagSlot < 0 || targetSlot < 0 || !PlayerBagId(bagSlot))
        return false;
    ItemSendMoveBagSlot msg{};
    msg.bagSlot = uint32_t(bagSlot) & 0xFF;
    msg.targetSlot = uint32_t(targetSlot) & 0xFF;
    return Send(msg);
}

bool ItemMsgSendSplitItem(uint32_t item, uint32_t quantity, int32_t bagSlot, uint32_t slot) {
    CInventory* player = Player();
    ItemCliContext* context = ItemCliGetContext();
    CItem* record = context ? context->itemTable.Get(item) : nullptr;
    // The whole stack may be named: of 5, a quantity of 5 passes and 6 is refused.
    if (!player || !record || record->quantity < quantity)
        return false;
    // The same search for a free slot as in ItemMsgSendMoveItem; a change to one belongs in both.
    if (bagSlot < 0) {
        bagSlot = int32_t(player->GetFirstBasicBagWithRoom());
        if (uint32_t(bagSlot) == ITEM_BAG_SLOT_NONE)
            return false;
        slot = 0;
        const CBag* bag = player->GetBagAt(uint32_t(bagSlot));
        while (slot < bag->SlotCount() && bag->GetItem(slot))
            ++slot;
    }
    const CBag* bag = player->GetBagAt(uint32_t(bagSlot));
    if (!bag || (record->parentBag == bag && record->slot == slot))
        return false;
    ItemSendSplitItem msg{};
    msg.item = item;
    msg.quantity = quantity;
    msg.bag = bag->bagId;
    msg.slot = slot & 0xFF;
    return Send(msg);
}

bool ItemMsgSendApplyToInventoryItem(uint32_t inventory, uint32_t sourceItem, uint32_t targetItem) {
    if (!ItemCliFindInventory(inventory) || !Live(sourceItem) || !Live(targetItem))
        return false;
    ItemSendApplyToInventoryItem msg{};
    // The lookup above used the full id; the message carries its low 16 bits.
    msg.inventory = inventory & 0xFFFF;
    msg.sourceItem = sourceItem;
    msg.targetItem = targetItem;
    return Send(msg);
}

bool ItemMsgSendUnequipBag(uint32_t bagItem, int32_t bagSlot, uint32_t value) {
    ItemSendUnequipBag msg{};
    msg.bagItem = bagItem;
    // A slot without a bag gives id 0, and the request is still sent.
    msg.bag = PlayerBagId(bagSlot);
    // Slot 4 goes as 5. The sum is unsigned, so 0xFFFFFFFF wraps round to 0.
    msg.slotPlusOne = (value + 1) & 0xFF;
    return Send(msg);
}

bool ItemMsgSendUseItem(uint32_t item) {
    if (!item)
        return false;
    ItemSendUseItem msg{};
    msg.item = item;
    return Send(msg);
}

bool ItemMsgSendUseUpgrade(uint32_t choice, uint32_t upgradeItem) {
    if (!Live(upgradeItem))
        return false;
    ItemSendUseUpgrade msg{};
    msg.choice = choice & 0xFF;
    msg.upgradeItem = upgradeItem;
    return Send(msg);
}

bool ItemMsgSendQueryItemAction(uint32_t inventory, uint32_t item) {
    if (!ItemCliFindInventory(inventory) || !Live(item))
        return false;
    ItemSendQueryItemAction msg{};
    msg.inventory = inventory & 0xFFFF;
    msg.item = item;
    return Send(msg);
}

bool ItemMsgSendRequestEquipData(uint32_t inventory) {
    CInventory* record = ItemCliFindInventory(inventory);
    if (!record)
        return false;
    // Cleared before the send, so data held from earlier no longer counts as valid. The flag stays
    // cleared even when the send returns false.
    record->EquipSpec()->valid = false;
    ItemSendRequestEquipData msg{};
    msg.inventory = inventory & 0xFFFF;
    return Send(msg);
}

// The inventory, the item index and the unlock ids are not checked here beyond the count;
// ItemCliCreatePvpItem asserts them before the call.
bool ItemMsgSendCreatePvpItem(uint32_t inventory, uint32_t pvpItem, uint32_t unlockCount, const uint32_t* unlocks,
                              uint32_t dye, uint32_t equipSlot, uint32_t option) {
    if (unlockCount > ITEM_UPGRADE_SLOTS)
        return false;
    ItemSendCreatePvpItem msg{};
    msg.inventory = inventory & 0xFFFF;
    msg.pvpItem = pvpItem & 0xFFFF;
    msg.unlocksCount = unlockCount;
    // Each unlock id is narrowed to 16 bits, and entries past unlockCount stay 0.
    for (uint32_t k = 0; k < unlockCount; ++k)
        msg.unlocks[k] = uint16_t(unlocks[k]);
    msg.dye = dye & 0xFF;
    msg.equipSlot = equipSlot & 0xFF;
    msg.option = option & 0xFF;
    return Send(msg);
}
