// The handlers of the item messages. Every inventory, bag, item and index a
// message names is checked before anything changes: a message that names
// what the client does not hold, or a place a bag does not have, is logged
// and dropped (net/msg/msgcheck.h).
#include "game/item/itemmsg.h"

#include "base/rtl/log/log.h"
#include "base/rtl/math/math.h"
#include "game/item/itemcode.h"
#include "game/item/itemcontext.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgcheck.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

using namespace ItemClient;

namespace {

// The pick-up handler clears this bit in the item's flags; it does not set it.
constexpr uint32_t ITEM_FLAG_PICKED_UP = 0x2000;

// Without a context this is null, and the two finders below pass that on as null. A handler that
// has found an item therefore knows the table exists and may use Items() without another test.
CItemTable* Items() {
    ItemCliContext* context = ItemCliGetContext();
    return context ? &context->itemTable : nullptr;
}
CItem* FindItem(uint32_t itemId) {
    CItemTable* items = Items();
    return items ? items->Get(itemId) : nullptr;
}
CBag* FindBag(uint32_t bagId) {
    ItemCliContext* context = ItemCliGetContext();
    return context ? context->bagTable.Find(bagId) : nullptr;
}
// A bag the message may put items into for the inventory: the
// inventory's, or one outside every inventory.
bool BagServes(const CBag* bag, const CInventory* inventory) {
    return !bag->inventory || bag->inventory == inventory;
}

// The words are copied into a zeroed record of eight, so a list must not be longer than that; the
// longest one sent here has five. An empty list sends a null pointer instead of a record. The
// record lives only for the length of the call.
void Broadcast(uint32_t msgId, std::initializer_list<uint32_t> words) {
    if (!g_itemHooks.broadcast)
        return;
    uint32_t record[8] = {};
    std::copy(words.begin(), words.end(), record);
    g_itemHooks.broadcast(msgId, words.size() ? record : nullptr, nullptr);
}

int OnAssign(const void* record, void*) {
    const auto msg = ItemRecvAssignDecode(record);
    CItem* item = FindItem(msg.item);
    SERVER_CHECK(msg.id, item);
    SERVER_CHECK(msg.id, item->IsDetailHigh());
    // The bits come from the wire and can form any float. The check refuses NaN, infinities and
    // negative times, and bounds the product before it is turned into an unsigned number.
    float seconds;
    std::memcpy(&seconds, &msg.secondsBits, sizeof seconds);
    // The rounding takes at most 0x3FFFFF ms (about 70 minutes), far past any
    // reservation of an item on the ground.
    SERVER_CHECK(msg.id, std::isfinite(seconds) && seconds >= 0 && seconds * 1000.0f <= 4194303.0f);
    // 2.5 seconds give 2500 ms. A time below half a millisecond, such as 0.0001 s, rounds to 0 and
    // the assignment ends at once.
    ItemCliStartAssignment(MathRoundToUnsigned(seconds * 1000.0f), msg.owner, msg.item);
    return 1;
}

int OnBookFinished(const void* record, void*) {
    Broadcast(UI_MSG_BOOK_FINISHED, {ItemRecvBookFinishedDecode(record).value});
    return 1;
}

int OnBookOpen(const void* record, void*) {
    const auto msg = ItemRecvBookOpenDecode(record);
    Broadcast(UI_MSG_BOOK_OPEN, {msg.bookItem, msg.value});
    return 1;
}

int OnBookText(const void* record, void*) {
    const auto msg = ItemRecvBookTextDecode(record);
    // Storing a text grows the book table up to the index, so the index has to be bounded first.
    // An index such as 0xFFFFFFF0 is dropped here and nothing grows.
    SERVER_CHECK(msg.id, msg.book < ITEM_BOOK_NONE);
    // These point into the decoded copy on this stack frame and are good only until the handler
    // returns.
    const char16_t* texts[4] = {msg.text1, msg.text2, msg.text3, msg.text4};
    ItemCliSetBookText(msg.book, msg.page, texts);
    return 1;
}

int OnQuantity(const void* record, void*) {
    const auto msg = ItemRecvQuantityDecode(record);
    CItem* item = FindItem(msg.item);
    SERVER_CHECK(msg.id, item && item->IsDetailHigh());
    // Only the low 16 bits count as the quantity: 0x10005 is stored as 5.
    Items()->SetQuantity(msg.item, msg.quantity & 0xFFFF);
    return 1;
}

int OnCustomName(const void* record, void*) {
    const auto msg = ItemRecvCustomNameDecode(record);
    SERVER_CHECK(msg.id, FindItem(msg.item));
    Items()->SetCustomName(msg.item, msg.name);
    return 1;
}

int OnFile(const void* record, void*) {
    const auto msg = ItemRecvFileDecode(record);
    // The single file id is passed as a list of one. The item need not be held by the client; its
    // id just goes along with the request.
    ItemCliFetchItemFiles(msg.item, 1, &msg.fileId);
    return 1;
}

int OnWeaponSetReset(const void* record, void*) {
    const auto msg = ItemRecvWeaponSetResetDecode(record);
    // Other kinds are accepted without a word to the windows. The first word of the record is a
    // fixed 0 and the value comes second.
    if (msg.kind == 3)
        Broadcast(UI_MSG_WEAPON_SET_RESET, {0, msg.value});
    return 1;
}

// Gives messages the client does nothing with a handler of their own, so that they count as
// handled; an id with no row in the table gets a null handler.
int OnIgnored(const void*, void*) { return 1; }

int OnItemAdd(const void* record, void*) {
    const auto msg = ItemRecvItemAddDecode(record);
    CItem* item = FindItem(msg.item);
    CBag* bag = FindBag(msg.bag);
    CInventory* inventory = ItemCliFindInventory(msg.inventory);
    SERVER_CHECK(msg.id, item);
    SERVER_CHECK(msg.id, bag);
    SERVER_CHECK(msg.id, inventory);
    SERVER_CHECK(msg.id, BagServes(bag, inventory));
    // The range test comes first, so GetItem is not asked for a slot the bag does not have.
    SERVER_CHECK(msg.id, msg.slot < bag->SlotCount() && !bag->GetItem(msg.slot));
    // An item that already lies in a bag is not added a second time; a move message does that. The
    // second half keeps an item that provides a bag from being put inside that same bag.
    SERVER_CHECK(msg.id, !item->parentBag && item->bag != bag);
    inventory->AddItem(item, bag, msg.slot);
    // An item's composite files are asked for once it has its place in a bag.
    if (item->flags & ITEM_FLAG_COMPOSITE)
        ItemCliFetchCompositeFiles(item->fileId);
    return 1;
}

int OnBagCreate(const void* record, void*) {
    const auto msg = ItemRecvBagCreateDecode(record);
    CInventory* inventory = ItemCliFindInventory(msg.inventory);
    SERVER_CHECK(msg.id, inventory);
    SERVER_CHECK(msg.id, msg.kind >= ITEM_BAG_KIND_BASIC && msg.kind <= ITEM_BAG_KIND_LOOSE);
    // The slot is worked out from the kind as well as the message, so the tests below and Init use
    // this value and not the one sent. The equipment bag has its own place outside the array, and
    // a slot past the array has no place to test.
    const uint32_t bagSlot = ItemBagSlotForKind(msg.kind, msg.bagSlot);
    CBag* old = FindBag(msg.bag);
    // The place the bag takes must be free once a bag of the same id went.
    if (msg.kind == ITEM_BAG_KIND_EQUIP)
        SERVER_CHECK(msg.id, !inventory->equipBag || inventory->equipBag == old);
    else if (bagSlot < ITEM_BAG_SLOTS)
        SERVER_CHECK(msg.id, !inventory->bags[bagSlot] || inventory->bags[bagSlot] == old);
    // The old bag goes only after the checks have passed, so a dropped message leaves it in place.
    if (old)
        ItemCliDeleteBag(old);
    // Looked up after the deletion, so its link to a bag is the one that step left behind. An id
    // that is not live gives null, and the bag is then made without an item.
    CItem* bagItem = FindItem(msg.bagItem);
    if (bagItem && bagItem->bag) {
        // The item provided another bag: that bag loses its item.
        if (bagItem->bag->bagItem == bagItem)
            bagItem->bag->bagItem = nullptr;
        // Both ends of the link are cut before the item is tied to the new bag. The test above
        // spares a bag that by now names a different item.
        bagItem->bag = nullptr;
    }
    CBag* bag = ItemCliGetContext()->bagTable.Create();
    bag->Init(msg.kind, bagSlot, msg.bag, msg.slotCount, bagItem);
    // The item that provides a bag is marked as lying in the inventory; OnItemRemove refuses items
    // without this mark.
    if (bagItem)
        bagItem->internalFlags |= ITEM_FLAG_INTERNAL_INVENTORY;
    inventory->AttachBag(bag);
    return 1;
}

// The four gold messages differ only in the purse and the sign.
template <auto Decode, void (CInventory::*Add)(int32_t), int Sign>
int OnGoldChange(const void* record, void*) {
    // The handler table picks the decoder, the purse and the sign at compile time. A removal of 50
    // reaches the purse as an addition of -50.
    const auto msg = Decode(record);
    CInventory* inventory = ItemCliFindInventory(msg.inventory);
    SERVER_CHECK(msg.id, inventory);
    (inventory->*Add)(Sign * int32_t(msg.amount));
    return 1;
}

int OnInventoryDelete(const void* record, void*) {
    // Two message ids share this handler, so the id is read from the record and the log names the
    // one that came. The inventory is the word straight after the id, read by offset as no single
    // decoder stands for both.
    const uint32_t id = MsgRecordId(record);
    uint32_t inventory;
    std::memcpy(&inventory, static_cast<const uint8_t*>(record) + 4, sizeof inventory);
    SERVER_CHECK(id, ItemCliFindInventory(inventory));
    ItemCliDeleteInventory(inventory);
    return 1;
}

int OnBagCompact(const void* record, void*) {
    const auto msg = ItemRecvBagCompactDecode(record);
    CBag* bag = FindBag(msg.bag);
    CInventory* inventory = ItemCliFindInventory(msg.inventory);
    SERVER_CHECK(msg.id, bag);
    SERVER_CHECK(msg.id, inventory);
    // The bag must belong to this very inventory. A bag outside every inventory, which BagServes
    // would let through, fails here.
    SERVER_CHECK(msg.id, bag->inventory == inventory);
    inventory->CompactBag(bag);
    return 1;
}

int OnInventoryCreate(const void* record, void*) {
    const auto msg = ItemRecvInventoryCreateDecode(record);
    // A live inventory is not replaced by a second create; it has to be deleted first.
    SERVER_CHECK(msg.id, !ItemCliFindInventory(msg.inventory));
    ItemCliCreateInventory(msg.inventory, msg.notPlayer != 0);
    return 1;
}

int OnBagFromItem(const void* record, void*) {
    const auto msg = ItemRecvBagFromItemDecode(record);
    CInventory* inventory = ItemCliFindInventory(msg.inventory);
    CItem* item = FindItem(msg.bagItem);
    CBag* old = FindBag(msg.bag);
    SERVER_CHECK(msg.id, inventory);
    SERVER_CHECK(msg.id, item);
    SERVER_CHECK(msg.id, msg.bagSlot < ITEM_BAG_SLOTS);
    SERVER_CHECK(msg.id, !inventory->bags[msg.bagSlot] || inventory->bags[msg.bagSlot] == old);
    // The item may provide no bag yet, or the very bag that is about to be replaced, but not a
    // third one.
    SERVER_CHECK(msg.id, !item->bag || item->bag == old);
    // An item lying inside the old bag cannot become the provider of its successor, since the old
    // bag is deleted below. With no old bag the test passes.
    SERVER_CHECK(msg.id, !item->parentBag || item->parentBag != old);
    // The item leaves its slot before it turns into a bag, so it is not both in a slot and at a
    // bag place.
    if (item->parentBag)
        ItemRemoveFromBag(item);
    if (old)
        ItemCliDeleteBag(old);
    CBag* bag = ItemCliGetContext()->bagTable.Create();
    // The kind is fixed to basic here and the slot is taken as sent, unlike in OnBagCreate, where
    // the kind has a say in it.
    bag->Init(ITEM_BAG_KIND_BASIC, msg.bagSlot, msg.bag, msg.slotCount, item);
    inventory->AttachBagAt(bag, msg.bagSlot);
    return 1;
}

// A weapon-set item: 0 or an id that is not live is none; a live item must
// be the inventory's.
bool SetItem(uint32_t msgId, uint32_t itemId, const CInventory* inventory, CItem** out) {
    *out = FindItem(itemId);
    // No item passes. When the test fails the output still holds the other inventory's item, so
    // the caller has to look at the result before using it.
    return SERVER_VALID(msgId, !*out || (*out)->GetInventory() == inventory);
}

int OnWeaponSet(const void* record, void*) {
    const auto msg = ItemRecvWeaponSetDecode(record);
    CInventory* inventory = ItemCliFindInventory(msg.inventory);
    SERVER_CHECK(msg.id, inventory);
    // For an inventory that is not the player's the message is accepted and does nothing, and its
    // set number is not even checked.
    if (inventory->notPlayer)
        return 1;
    SERVER_CHECK(msg.id, msg.set < ITEM_PLAYER_EQUIP_SETS);
    CItem* mainItem = nullptr;
    CItem* offItem = nullptr;
    // The second item is looked up only if the first one passed, so one message gives at most one
    // report here.
    if (!SetItem(msg.id, msg.mainItem, inventory, &mainItem) || !SetItem(msg.id, msg.offItem, inventory, &offItem))
        return 1;
    // The same item cannot fill both hands, but both may be empty.
    SERVER_CHECK(msg.id, !mainItem || mainItem != offItem);
    inventory->SetEquipSet(msg.set, mainItem, offItem);
    return 1;
}

int OnWeaponSetSelect(const void* record, void*) {
    const auto msg = ItemRecvWeaponSetSelectDecode(record);
    CInventory* inventory = ItemCliFindInventory(msg.inventory);
    SERVER_CHECK(msg.id, inventory);
    if (inventory->notPlayer)
        return 1;
    SERVER_CHECK(msg.id, msg.set < ITEM_PLAYER_EQUIP_SETS);
    inventory->SelectEquipSet(msg.set);
    return 1;
}

int OnBagResize(const void* record, void*) {
    const auto msg = ItemRecvBagResizeDecode(record);
    CBag* bag = FindBag(msg.bag);
    CInventory* inventory = ItemCliFindInventory(msg.inventory);
    SERVER_CHECK(msg.id, bag);
    SERVER_CHECK(msg.id, inventory);
    SERVER_CHECK(msg.id, bag->inventory == inventory);
    inventory->ResizeBag(bag, msg.slotCount);
    return 1;
}

int OnItemMove(const void* record, void*) {
    const auto msg = ItemRecvItemMoveDecode(record);
    CItem* item = FindItem(msg.item);
    CBag* bag = FindBag(msg.bag);
    CInventory* inventory = ItemCliFindInventory(msg.inventory);
    SERVER_CHECK(msg.id, item);
    SERVER_CHECK(msg.id, bag);
    SERVER_CHECK(msg.id, inventory);
    SERVER_CHECK(msg.id, BagServes(bag, inventory));
    // The target must be free even within one bag, so a move onto the slot the item already fills
    // is dropped.
    SERVER_CHECK(msg.id, msg.slot < bag->SlotCount() && !bag->GetItem(msg.slot));
    // A bag cannot be moved into itself. Unlike the add, a move does not ask whether the item lies
    // in a bag now.
    SERVER_CHECK(msg.id, item->bag != bag);
    inventory->MoveItem(item, bag, msg.slot);
    return 1;
}

int OnBagSlotsSwap(const void* record, void*) {
    const auto msg = ItemRecvBagSlotsSwapDecode(record);
    // Swapping a slot with itself changes nothing, so it ends before the inventory is looked up or
    // the slots are checked.
    if (msg.slot1 == msg.slot2)
        return 1;
    CInventory* inventory = ItemCliFindInventory(msg.inventory);
    SERVER_CHECK(msg.id, inventory);
    SERVER_CHECK(msg.id, msg.slot1 <= ITEM_BAG_SLOT_BASIC_LAST && msg.slot2 <= ITEM_BAG_SLOT_BASIC_LAST);
    // Only the first slot must hold a bag. The second may be empty, which makes the swap a plain
    // move to a free place.
    SERVER_CHECK(msg.id, inventory->bags[msg.slot1]);
    inventory->SwapBasicBags(msg.slot1, msg.slot2);
    return 1;
}

int OnItemRemove(const void* record, void*) {
    const auto msg = ItemRecvItemRemoveDecode(record);
    CItem* item = FindItem(msg.item);
    // An item that is already gone needs no removal, so this case passes without a log entry.
    if (!item)
        return 1;
    CInventory* inventory = ItemCliFindInventory(msg.inventory);
    SERVER_CHECK(msg.id, item->FlagInternalTest(ITEM_FLAG_INTERNAL_INVENTORY));
    SERVER_CHECK(msg.id, inventory);
    SERVER_CHECK(msg.id, item->parentBag);
    ItemRemoveFromBag(item);
    return 1;
}

int OnBagDetach(const void* record, void*) {
    const auto msg = ItemRecvBagDetachDecode(record);
    CBag* bag = FindBag(msg.bag);
    CInventory* inventory = ItemCliFindInventory(msg.inventory);
    SERVER_CHECK(msg.id, bag);
    SERVER_CHECK(msg.id, inventory);
    SERVER_CHECK(msg.id, bag->inventory == inventory);
    // The bag and the item that provides it let go of each other before the bag leaves the
    // inventory. The item's side is cleared only if it still points to this bag.
    if (CItem* bagItem = bag->bagItem) {
        if (bagItem->bag == bag)
            bagItem->bag = nullptr;
        bag->bagItem = nullptr;
    }
    inventory->DetachBag(bag);
    return 1;
}

int OnHeldItem(const void* record, void*) {
    const auto msg = ItemRecvHeldItemDecode(record);
    CInventory* inventory = ItemCliFindInventory(msg.inventory);
    SERVER_CHECK(msg.id, inventory);
    // An id that is not live is passed on as null and is not logged.
    inventory->SetHeldItem(FindItem(msg.item));
    return 1;
}

int OnItemsSwap(const void* record, void*) {
    const auto msg = ItemRecvItemsSwapDecode(record);
    CItem* item1 = FindItem(msg.item1);
    CItem* item2 = FindItem(msg.item2);
    CInventory* inventory = ItemCliFindInventory(msg.inventory);
    SERVER_CHECK(msg.id, item1);
    SERVER_CHECK(msg.id, item2);
    SERVER_CHECK(msg.id, inventory);
    // This also makes sure that both items have a parent bag, which the next checks read through.
    SERVER_CHECK(msg.id, item1 != item2 && item1->parentBag && item2->parentBag);
    SERVER_CHECK(msg.id, item1->parentBag->inventory == inventory && item2->parentBag->inventory == inventory);
    SERVER_CHECK(msg.id, item1->IsInInventory() && item2->IsInInventory());
    // If one item provides the bag the other lies in, the swap would put that bag inside itself.
    SERVER_CHECK(msg.id, item1->bag != item2->parentBag && item2->bag != item1->parentBag);
    inventory->SwapItems(item1, item2);
    return 1;
}

int OnBagToItem(const void* record, void*) {
    const auto msg = ItemRecvBagToItemDecode(record);
    CInventory* inventory = ItemCliFindInventory(msg.inventory);
    CItem* item = FindItem(msg.bagItem);
    CBag* target = FindBag(msg.bag);
    SERVER_CHECK(msg.id, inventory);
    // The item must be acting as a bag: it provides one and lies in no slot. That is also what
    // leaves it free to be added as an ordinary item below.
    SERVER_CHECK(msg.id, item && item->bag && !item->parentBag);
    CBag* bag = item->bag;
    // The slot is bounded before it is used as an index. The comparison then proves that this
    // inventory holds the bag at a basic place.
    SERVER_CHECK(msg.id, bag->bagSlot <= ITEM_BAG_SLOT_BASIC_LAST && inventory->bags[bag->bagSlot] == bag);
    SERVER_CHECK(msg.id, target);
    SERVER_CHECK(msg.id, target != bag && BagServes(target, inventory));
    SERVER_CHECK(msg.id, msg.slot < target->SlotCount() && !target->GetItem(msg.slot));
    // The order matters: the bag leaves its place first, then both links are cut, and only then is
    // the item put into the target slot as a plain item. The local bag pointer is needed because
    // the item's own is cleared on the way.
    inventory->DetachBasicBag(bag);
    bag->bagItem = nullptr;
    item->bag = nullptr;
    inventory->AddItem(item, target, msg.slot);
    return 1;
}

int OnSkillTomeOpen(const void* record, void*) {
    const auto msg = ItemRecvSkillTomeOpenDecode(record);
    Broadcast(UI_MSG_SKILL_TOME_OPEN, {msg.tomeItem, msg.b, msg.c});
    return 1;
}

int OnExtraGold(const void* record, void*) {
    const auto msg = ItemRecvExtraGoldDecode(record);
    CItem* item = FindItem(msg.item);
    SERVER_CHECK(msg.id, item);
    Items()->SetExtraGold(msg.item, msg.amount);
    // The gold is set by id through the table, and the item then tells its listeners that it
    // changed.
    item->NotifyChanged();
    return 1;
}

int OnExtraGoldClear(const void* record, void*) {
    const auto msg = ItemRecvExtraGoldClearDecode(record);
    CItem* item = FindItem(msg.item);
    // Setting extra gold on an unknown item is logged, but clearing it is not, as there is nothing
    // left to clear.
    if (!item)
        return 1;
    Items()->SetExtraGold(msg.item, 0);
    item->NotifyChanged();
    return 1;
}

int OnPickUp(const void* record, void*) {
    const auto msg = ItemRecvPickUpDecode(record);
    CItem* item = FindItem(msg.item);
    SERVER_CHECK(msg.id, item);
    // The assignment ends before the view hears of the pick-up, so a shown owner is reset to 0
    // first and the hook for the picker comes after it.
    ItemCliEndAssignment(msg.item);
    item->flags &= ~ITEM_FLAG_PICKED_UP;
    // An item without an agent has no view to tell.
    if (item->agentId && g_itemHooks.itemPickUp)
        g_itemHooks.itemPickUp(item->agentId, msg.picker);
    return 1;
}

int OnProfession(const void* record, void*) {
    const auto msg = ItemRecvProfessionDecode(record);
    CItem* item = FindItem(msg.item);
    SERVER_CHECK(msg.id, item);
    // Only the low eight bits are kept.
    item->profession = uint8_t(msg.profession);
    return 1;
}

int OnPairMatch(const void* record, void*) {
    const auto msg = ItemRecvPairMatchDecode(record);
    // The windows hear only of two equal ids other than 0, and get the id once. 7 and 7 send 7,
    // while 7 and 8 or 0 and 0 send nothing.
    if (msg.a && msg.a == msg.b)
        Broadcast(UI_MSG_ITEM_PAIR_MATCHED, {msg.a});
    return 1;
}

int OnEquipData(const void* record, void*) {
    const auto msg = ItemRecvEquipDataDecode(record);
    CInventory* inventory = ItemCliFindInventory(msg.inventory);
    // Only an inventory that has an equipment record takes this data; for others the message is
    // passed over without a log entry.
    if (!inventory || !inventory->equipSpec)
        return 1;
    SERVER_CHECK(msg.id, msg.entriesCount <= ITEM_EQUIP_SPEC_ENTRIES);
    // The counts of all entries are checked before the first write, so one bad entry leaves the
    // old record whole.
    for (uint32_t k = 0; k < msg.entriesCount; ++k)
        SERVER_CHECK(msg.id, msg.entries[k].unlockCount <= ITEM_EQUIP_SPEC_UNLOCKS);
    ItemEquipSpec& spec = *inventory->equipSpec;
    // The reset removes what an earlier, longer message left in entries past the new count.
    spec = ItemEquipSpec{};
    spec.count = msg.entriesCount;
    for (uint32_t k = 0; k < msg.entriesCount; ++k) {
        const auto& in = msg.entries[k];
        ItemEquipSpecEntry& out = spec.entries[k];
        out.equipSlot = in.equipSlot;
        out.pvpItem = in.pvpItem;
        out.unlockCount = in.unlockCount;
        // The message has three separate fields. Gathered in an array, the first unlockCount of
        // them can be copied: a count of 2 takes unlock1 and unlock2, and the third keeps its
        // reset value.
        const uint32_t unlocks[ITEM_EQUIP_SPEC_UNLOCKS] = {in.unlock1, in.unlock2, in.unlock3};
        std::copy(unlocks, unlocks + in.unlockCount, out.unlocks);
        out.dye = in.dye;
    }
    // Comes last, so the record is complete when it is marked ready.
    inventory->MarkEquipSpecReady();
    return 1;
}

int OnExchange(const void* record, void*) {
    const auto msg = ItemRecvExchangeDecode(record);
    // An item exchanged for itself must not be deleted, so this case is told to the windows by a
    // message of its own. Two zeros do not count as the same item.
    if (msg.keptItem && msg.keptItem == msg.deletedItem) {
        Broadcast(UI_MSG_ITEM_EXCHANGE_SAME, {msg.keptItem});
        return 1;
    }
    if (msg.deletedItem) {
        SERVER_CHECK(msg.id, FindItem(msg.deletedItem));
        // The item is deleted before the windows are told, so they no longer find it when they
        // hear of it. The kept item is announced after that.
        ItemCliDeleteItem(msg.deletedItem);
        Broadcast(UI_MSG_ITEM_DELETED, {msg.deletedItem});
    }
    if (msg.keptItem)
        Broadcast(UI_MSG_ITEM_EXCHANGED, {msg.keptItem});
    return 1;
}

// The general part of an item, shared by 354, 355, 357 and 358. A replacement
// first deletes the old record, taking it out of any bag it lies in.
template <class TMsg>
bool General(const TMsg& msg, bool replace, bool* existed) {
    // An item needs a file id, so 0 ends the message before any old record is touched.
    if (!msg.fileId) {
        // Decided at compile time: the full messages carry a base name and log the code of its
        // first character, the general ones have no such field.
        if constexpr (requires { msg.baseName; }) {
            LogMsg(LOG_SEVERITY_ERROR, "FileId=0, item name=%d. type=%d", int(msg.baseName[0]), int(msg.type));
        } else {
            LogMsg(LOG_SEVERITY_ERROR, "FileId=0, type=%d", int(msg.type));
        }
        // The file id is 0 here, so this reports the message and returns false in one step.
        return SERVER_VALID(msg.id, msg.fileId);
    }
    if (replace && FindItem(msg.item))
        ItemCliDeleteItem(msg.item);
    // The casts keep only the low bits of the wider message fields. The result is false when the
    // table gives no record back, and existed tells the caller whether the item was there before.
    return Items()->SetGeneral(msg.item, msg.fileId, uint8_t(msg.type), uint8_t(msg.modelVariant),
                               uint16_t(msg.modelDye), uint16_t(msg.formulaPlusOne), uint8_t(msg.formulaParam),
                               msg.flags, msg.value, existed) != nullptr;
}

template <class TMsg>
bool Details(const TMsg& msg) {
    uint32_t code[ITEM_CODE_WORDS_MAX];
    // The count comes from the message, so it is cut to the size of the local array. Words past
    // the limit are dropped and the rest of the details still apply.
    const uint32_t count = std::min<uint32_t>(msg.codeCount, ITEM_CODE_WORDS_MAX);
    for (uint32_t k = 0; k < count; ++k)
        code[k] = msg.code[k].modifier;
    // The length is taken from the message type, so the template fits each message's own name
    // field.
    constexpr size_t chars = sizeof(TMsg::baseName) / sizeof(char16_t);
    char16_t name[chars];
    std::copy(msg.baseName, msg.baseName + chars, name);
    // The name may fill its field without a closing zero. The last place is overwritten, so such a
    // name loses one character but always ends.
    name[chars - 1] = 0;
    return Items()->SetDetails(msg.item, msg.defId, msg.quantity, name, count, code);
}

template <class TMsg>
int OnGeneralMsg(const TMsg& msg, bool replace) {
    // General uses the table without a test of its own, so it has to be known to exist before the
    // call.
    SERVER_CHECK(msg.id, Items());
    bool existed = false;
    // Only an item that was updated in place tells its listeners. A new item and a replaced one do
    // not.
    if (General(msg, replace, &existed) && existed && !replace)
        FindItem(msg.item)->NotifyChanged();
    return 1;
}

template <class TMsg>
int OnFullMsg(const TMsg& msg, bool replace) {
    SERVER_CHECK(msg.id, Items());
    bool existed = false;
    // Without a general part there is no record to hold the details, so they are left out as well.
    if (!General(msg, replace, &existed))
        return 1;
    Details(msg);
    // Told once, after both parts are in, so a listener that reads the item sees the new details
    // too.
    if (existed && !replace)
        FindItem(msg.item)->NotifyChanged();
    return 1;
}

int OnGeneral(const void* record, void*) { return OnGeneralMsg(ItemRecvGeneralDecode(record), false); }
int OnGeneralReplace(const void* record, void*) { return OnGeneralMsg(ItemRecvGeneralReplaceDecode(record), true); }
int OnFull(const void* record, void*) { return OnFullMsg(ItemRecvFullDecode(record), false); }
int OnFullReplace(const void* record, void*) { return OnFullMsg(ItemRecvFullReplaceDecode(record), true); }

int OnDetails(const void* record, void*) {
    const auto msg = ItemRecvDetailsDecode(record);
    // Details are written into a record that a general or full message made earlier; they do not
    // create one.
    SERVER_CHECK(msg.id, FindItem(msg.item));
    Details(msg);
    return 1;
}

int OnToolUseStart(const void* record, void*) {
    const auto msg = ItemRecvToolUseStartDecode(record);
    Broadcast(UI_MSG_TOOL_USE_START, {msg.a, msg.item, msg.values[0], msg.values[1], msg.values[2]});
    return 1;
}

int OnUpgradeStart(const void* record, void*) {
    const auto msg = ItemRecvUpgradeStartDecode(record);
    Broadcast(UI_MSG_UPGRADE_START, {msg.a, msg.b, msg.values[0], msg.values[1], msg.values[2]});
    return 1;
}

template <uint32_t UiMsg>
int OnBare(const void*, void*) {
    Broadcast(UiMsg, {});
    return 1;
}

// The messages whose only field after the id is one value for the windows.
template <uint32_t UiMsg>
int OnValue(const void* record, void*) {
    // The value is read straight after the four bytes of the id, so one template serves every
    // message of this shape without a decoder for each.
    uint32_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + 4, sizeof value);
    Broadcast(UiMsg, {value});
    return 1;
}

int OnSpawnedFrom(const void* record, void*) {
    const auto msg = ItemRecvSpawnedFromDecode(record);
    // Both ids are agents and go to the hook as they came, without a search in the item table.
    if (g_itemHooks.itemSpawnedFrom)
        g_itemHooks.itemSpawnedFrom(msg.itemAgent, msg.sourceAgent);
    return 1;
}

int OnUpgradeOpen(const void* record, void*) {
    const auto msg = ItemRecvUpgradeOpenDecode(record);
    Broadcast(UI_MSG_UPGRADE_OPEN, {msg.a, msg.b});
    return 1;
}

struct HandlerRow {
    uint32_t id;
    MsgHandler handler;
};
// The rows are searched by id, so their order is free. The first match wins, so a second row with
// the same id would never be reached.
const HandlerRow s_handlers[] = {
    {ITEM_SMSG_ASSIGN, OnAssign},
    {ITEM_SMSG_BOOK_FINISHED, OnBookFinished},
    {ITEM_SMSG_BOOK_OPEN, OnBookOpen},
    {ITEM_SMSG_BOOK_TEXT, OnBookText},
    {ITEM_SMSG_QUANTITY, OnQuantity},
    {ITEM_SMSG_CUSTOM_NAME, OnCustomName},
    {ITEM_SMSG_FILE, OnFile},
    {ITEM_SMSG_WEAPON_SET_RESET, OnWeaponSetReset},
    {ITEM_SMSG_UNUSED_320, OnIgnored},
    {ITEM_SMSG_ITEM_ADD, OnItemAdd},
    {ITEM_SMSG_BAG_CREATE, OnBagCreate},
    {ITEM_SMSG_GOLD_ADD, OnGoldChange<ItemRecvGoldAddDecode, &CInventory::AddGold, 1>},
    {ITEM_SMSG_STORAGE_GOLD_ADD, OnGoldChange<ItemRecvStorageGoldAddDecode, &CInventory::AddStorageGold, 1>},
    {ITEM_SMSG_INVENTORY_DESTROY, OnInventoryDelete},
    {ITEM_SMSG_BAG_COMPACT, OnBagCompact},
    {ITEM_SMSG_INVENTORY_CREATE, OnInventoryCreate},
    {ITEM_SMSG_INVENTORY_DELETE, OnInventoryDelete},
    {ITEM_SMSG_BAG_FROM_ITEM, OnBagFromItem},
    {ITEM_SMSG_WEAPON_SET, OnWeaponSet},
    {ITEM_SMSG_WEAPON_SET_SELECT, OnWeaponSetSelect},
    {ITEM_SMSG_BAG_RESIZE, OnBagResize},
    {ITEM_SMSG_ITEM_MOVE, OnItemMove},
    {ITEM_SMSG_BAG_SLOTS_SWAP, OnBagSlotsSwap},
    {ITEM_SMSG_ITEM_REMOVE, OnItemRemove},
    {ITEM_SMSG_BAG_DETACH, OnBagDetach},
    {ITEM_SMSG_GOLD_REMOVE, OnGoldChange<ItemRecvGoldRemoveDecode, &CInventory::AddGold, -1>},
    {ITEM_SMSG_STORAGE_GOLD_REMOVE, OnGoldChange<ItemRecvStorageGoldRemoveDecode, &CInventory::AddStorageGold, -1>},
    {ITEM_SMSG_HELD_ITEM, OnHeldItem},
    {ITEM_SMSG_ITEMS_SWAP, OnItemsSwap},
    {ITEM_SMSG_BAG_TO_ITEM, OnBagToItem},
    {ITEM_SMSG_SKILL_TOME_OPEN, OnSkillTomeOpen},
    {ITEM_SMSG_EXTRA_GOLD, OnExtraGold},
    {ITEM_SMSG_EXTRA_GOLD_CLEAR, OnExtraGoldClear},
    {ITEM_SMSG_MARKET_ENTRY, OnIgnored},
    {ITEM_SMSG_MARKET_STATE, OnIgnored},
    {ITEM_SMSG_PICK_UP, OnPickUp},
    {ITEM_SMSG_PROFESSION, OnProfession},
    {ITEM_SMSG_PAIR_MATCH, OnPairMatch},
    {ITEM_SMSG_EXCHANGE, OnExchange},
    {ITEM_SMSG_EQUIP_DATA, OnEquipData},
    {ITEM_SMSG_GENERAL, OnGeneral},
    {ITEM_SMSG_GENERAL_REPLACE, OnGeneralReplace},
    {ITEM_SMSG_DETAILS, OnDetails},
    {ITEM_SMSG_FULL, OnFull},
    {ITEM_SMSG_FULL_REPLACE, OnFullReplace},
    {ITEM_SMSG_TOOL_USE_START, OnToolUseStart},
    {ITEM_SMSG_TOOL_USE_END, OnBare<UI_MSG_TOOL_USE_END>},
    {ITEM_SMSG_TOOL_USE_NOTICE, OnBare<UI_MSG_TOOL_USE_NOTICE>},
    {ITEM_SMSG_TOOL_USE_PROMPT, OnBare<UI_MSG_TOOL_USE_PROMPT>},
    {ITEM_SMSG_TOOL_USE_PROMPT_VALUE, OnValue<UI_MSG_TOOL_USE_PROMPT_VALUE>},
    {ITEM_SMSG_SPAWNED_FROM, OnSpawnedFrom},
    {ITEM_SMSG_UPGRADE_OPEN, OnUpgradeOpen},
    {ITEM_SMSG_UPGRADE_START, OnUpgradeStart},
    {ITEM_SMSG_UPGRADE_CLOSE, OnBare<UI_MSG_UPGRADE_CLOSE>},
    {ITEM_SMSG_UPGRADE_NOTICE, OnBare<UI_MSG_UPGRADE_NOTICE>},
    {ITEM_SMSG_UPGRADE_VALUE, OnValue<UI_MSG_UPGRADE_VALUE>},
};

}  // namespace

// An id without a row gives null, and ItemMsgRegister puts that null into the receive row as it
// is.
MsgHandler ItemMsgHandler(uint32_t id) {
    for (const HandlerRow& row : s_handlers) {
        if (row.id == id)
            return row.handler;
    }
    return nullptr;
}

void ItemMsgRegister() {
    // The client core drops the game channel's tables when it shuts down,
    // so they are added again before every game connection.
    uint32_t maxBytes = 0;
    // One message stands for the whole table: all rows are registered in a single call, so if this
    // one is there the others are too. The row is looked up while the channel is held, and the
    // channel is released before anything is registered.
    MsgChannel* channel = MsgChannelAcquire(ITEM_MSG_CHANNEL, 0, &maxBytes);
    const bool registered = channel && MsgChannelGetRecvRow(channel, ITEM_SMSG_ASSIGN);
    if (channel)
        MsgChannelRelease(channel);
    if (registered)
        return;
    const MsgTable server = ItemMsgRecvTable();
    std::vector<MsgRecvRow> rows(server.count);
    for (uint32_t k = 0; k < server.count; ++k) {
        // The first word of a row's definition is the message id, and it ties the layout of the
        // message to its handler here.
        const MsgSendRow& row = server.rows[k];
        rows[k] = MsgRecvRow{row.def, row.count, ItemMsgHandler(row.def[0])};
    }
    // The messages the client sends go in by the same call as those it receives, so the channel
    // gets both directions at once.
    const MsgTable client = ItemMsgSendTable();
    MsgChannelRegister(ITEM_MSG_CHANNEL, 0, client.rows, client.count, rows.data(), uint32_t(rows.size()));
}
