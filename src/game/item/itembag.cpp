/*
 * Records which item lies in which slot of which bag and which bags an inventory holds, and passes
 * changes to the windows through a broadcast hook. A bag comes from CBagTable::Create, gets its
 * kind and size from Init and is then attached; it is detached before Delete, or goes with the
 * whole inventory in ReleaseBags. ItemBagAdd and ItemBagRemove do the slot work for moves and
 * swaps, and keep an item's parentBag and slot in step with the bag's array. A change in one of
 * the two hand slots flows on into the current equip set.
 */
#include "game/item/itembag.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"

#include <algorithm>

namespace ItemClient {

namespace {

// The result is false in every case, so a bool function can log its refusal and fail in one return
// statement.
bool Refuse(const char* what, uint32_t value, const char* file, int line) {
    LogMsgLimited(LOG_SEVERITY_ERROR, file, line, "Inventory: %s (%u)", what, value);
    return false;
}
// A macro, so that __FILE__ and __LINE__ name the place of the refusal and not this helper.
#define BAG_REFUSE(what, value) Refuse((what), (value), __FILE__, __LINE__)

bool IsHand(uint32_t slot) { return slot == 0 || slot == 1; }

// Whether the windows hear of items in a bag of this kind as added and
// removed (the equipment bag has messages of its own; the loose kind none).
bool KindAnnouncesItems(uint32_t kind) {
    return kind == ITEM_BAG_KIND_BASIC || kind == ITEM_BAG_KIND_SLOT6 || kind == ITEM_BAG_KIND_STORAGE ||
           kind == ITEM_BAG_KIND_SLOT5;
}

// Clears the item's side of the link; the caller clears the bag's array entry. The item's slot is
// 0 afterwards, so a caller that still needs the old place must have kept a copy.
void ReleaseItem(CItem* item) {
    item->internalFlags &= ~ITEM_FLAG_INTERNAL_INVENTORY;
    item->parentBag = nullptr;
    item->slot = 0;
}

}  // namespace

// An item lying in a bag belongs to whatever inventory holds that bag, which is null while the bag
// is unattached. An item in no bag may itself be a bag, and is then found through the bag it
// stands for, provided it is flagged as in an inventory.
CInventory* CItem::GetInventory() const {
    if (parentBag)
        return parentBag->inventory;
    return bag && IsInInventory() ? bag->inventory : nullptr;
}

// Two kinds have one fixed place and ignore the slot that was sent: ITEM_BAG_KIND_SLOT6 sent with
// slot 3 still yields 6. Kinds without a place among the bag slots, the equipment bag included,
// yield ITEM_BAG_SLOT_NONE.
uint32_t ItemBagSlotForKind(uint32_t kind, uint32_t sentSlot) {
    switch (kind) {
    case ITEM_BAG_KIND_BASIC:
    case ITEM_BAG_KIND_STORAGE:
        return sentSlot;
    case ITEM_BAG_KIND_SLOT6:
        return 6;
    case ITEM_BAG_KIND_SLOT5:
        return 5;
    default:
        return ITEM_BAG_SLOT_NONE;
    }
}

// Gives 0 or 1 for an item made for that hand slot and 2 for anything else, so an equip slot of 4
// becomes 2. UpdateItemEquipSets uses the 2 to pass over items that are not for the hands.
uint32_t ItemHandClass(const CItem* item) {
    const uint32_t slot = ItemTypeGetEquipSlot(item->type);
    return slot <= 1 ? slot : 2;
}

// ---------------------------------------------------------------------------
// Bags and their table.

void CBag::Init(uint32_t kind_, uint32_t bagSlot_, uint32_t bagId_, uint32_t slotCount, CItem* bagItem_) {
    kind = kind_;
    bagSlot = bagSlot_;
    bagId = bagId_;
    bagItem = bagItem_;
    itemCount = 0;
    inventory = nullptr;
    items.assign(slotCount, nullptr);
    if (bagItem)
        bagItem->bag = this;
}

CBagTable::~CBagTable() { Clear(); }

// Reuses a pooled bag and a freed index where there are any, last freed first: after indexes 2 and
// 5 are deleted in that order, the next bag gets 5 and the one after it 2. Kind, id and slots are
// still to be set with Init.
CBag* CBagTable::Create() {
    CBag* bag;
    if (!m_pool.empty()) {
        bag = m_pool.back();
        m_pool.pop_back();
    } else {
        bag = new CBag;
    }
    if (!m_free.empty()) {
        bag->m_index = m_free.back();
        m_free.pop_back();
        m_bagArray[bag->m_index] = bag;
    } else {
        bag->m_index = uint32_t(m_bagArray.size());
        m_bagArray.push_back(bag);
    }
    return bag;
}

// Lets go of the items without freeing them, and keeps the bag object for reuse. The pointers an
// inventory holds to the bag are not cleared here, so an attached bag must be detached first or
// have its entry cleared by the caller, as ReleaseBags does.
void CBagTable::Delete(CBag* bag) {
    ASSERT_MSG(bag->m_index < m_bagArray.size() && m_bagArray[bag->m_index] == bag,
               "slot != m_bagArray.Count()");
    for (CItem*& item : bag->items) {
        if (item) {
            ReleaseItem(item);
            item->equipSetMask = 0;
            item = nullptr;
        }
    }
    // The bag item may stand for a different bag by now; its link is cut only if it still points
    // here. This must come before Init, which drops the bagItem pointer.
    if (bag->bagItem && bag->bagItem->bag == bag)
        bag->bagItem->bag = nullptr;
    m_bagArray[bag->m_index] = nullptr;
    m_free.push_back(bag->m_index);
    bag->Init(ITEM_BAG_KIND_UNSET, ITEM_BAG_SLOT_NONE, 0, 0, nullptr);
    // Assigning zero slots empties the vector but keeps its memory, so a pooled bag would
    // otherwise hold on to its largest size.
    bag->items.shrink_to_fit();
    m_pool.push_back(bag);
}

CBag* CBagTable::Find(uint32_t bagId) const {
    for (CBag* bag : m_bagArray) {
        if (bag && bag->bagId == bagId)
            return bag;
    }
    return nullptr;
}

// Delete sets entries to null without changing the length of m_bagArray, so the loop over it stays
// valid. Once it ends, live bags have joined the earlier ones in the pool, and freeing the pool
// frees each bag once.
void CBagTable::Clear() {
    for (CBag* bag : m_bagArray) {
        if (bag)
            Delete(bag);
    }
    for (CBag* bag : m_pool)
        delete bag;
    m_pool.clear();
    m_bagArray.clear();
    m_free.clear();
}

// ---------------------------------------------------------------------------
// Announcements.

void CInventory::Broadcast(uint32_t msgId, std::initializer_list<uint32_t> words) const {
    if (!g_itemHooks.broadcast)
        return;
    uint32_t record[8] = {};
    std::copy(words.begin(), words.end(), record);
    g_itemHooks.broadcast(msgId, record, nullptr);
}

void CInventory::AnnounceBasicBag(const CBag* bag) const {
    Broadcast(UI_MSG_BAG_ADDED, {id, bag->bagSlot, bag->bagItem ? bag->bagItem->id : 0});
    for (uint32_t slot = 0; slot < bag->SlotCount(); ++slot) {
        if (const CItem* item = bag->items[slot])
            Broadcast(UI_MSG_ITEM_ADDED, {id, item->id, bag->bagSlot, slot});
    }
}

// Works out the flag sent with ITEM_EQUIPPED. A held item blocks both hands, and a two-handed main
// item also blocks slot 1; for example, with nothing held and a two-handed item in slot 0, slot 0
// gives 1 and slot 1 gives 0. Other slots give 1 as long as the item is in an inventory.
uint32_t CInventory::Usable(const CItem* item, uint32_t slot) const {
    if (!item->IsInInventory())
        return 0;
    if (slot == 0)
        return heldItem ? 0 : 1;
    if (slot == 1) {
        const CItem* main = GetEquippedItem(0);
        return !heldItem && (!main || !(main->flags & ITEM_FLAG_TWO_HANDED)) ? 1 : 0;
    }
    return 1;
}

void CInventory::AnnounceHand(uint32_t slot) const {
    if (const CItem* item = GetEquippedItem(slot))
        Broadcast(UI_MSG_ITEM_EQUIPPED, {id, item->id, slot, Usable(item, slot)});
    // A held bundle is shown in place of the main hand item. That item, if there is one, has just
    // been announced as unusable because heldItem is set, and the bundle then follows for the same
    // slot as usable.
    if (slot == 0 && heldItem && heldItem->type == ITEM_TYPE_BUNDLE)
        Broadcast(UI_MSG_ITEM_EQUIPPED, {id, heldItem->id, 0, 1});
}

bool CInventory::IsHandItemUsable(const CItem* item) const {
    if (!equipBag || item->parentBag != equipBag)
        return false;
    return Usable(item, item->slot) != 0;
}

// ---------------------------------------------------------------------------
// Bags in the inventory.

bool CInventory::AttachBag(CBag* bag) {
    if (bag->inventory)
        return BAG_REFUSE("bag already attached", bag->bagId);
    if (bag->kind == ITEM_BAG_KIND_EQUIP) {
        if (equipBag)
            return BAG_REFUSE("second equipment bag", bag->bagId);
        equipBag = bag;
    } else {
        if (bag->bagSlot >= ITEM_BAG_SLOTS)
            return true;   // a bag outside the bag slots stays unattached
        if (bags[bag->bagSlot])
            return BAG_REFUSE("bag slot taken", bag->bagSlot);
        bags[bag->bagSlot] = bag;
        if (bag->kind == ITEM_BAG_KIND_STORAGE)
            ++storagePaneCount;
    }
    for (CItem* item : bag->items) {
        if (item)
            item->internalFlags |= ITEM_FLAG_INTERNAL_INVENTORY;
    }
    bag->inventory = this;
    if (bag->kind == ITEM_BAG_KIND_BASIC)
        AnnounceBasicBag(bag);
    return true;
}

bool CInventory::AttachBagAt(CBag* bag, uint32_t bagSlot) {
    if (bag->inventory)
        return BAG_REFUSE("bag already attached", bag->bagId);
    if (bagSlot >= ITEM_BAG_SLOTS || bags[bagSlot])
        return BAG_REFUSE("bag slot not free", bagSlot);
    // ItemRemoveFromBag finds the old place through parentBag and slot, so it has to run before
    // the two are cleared below.
    if (CItem* item = bag->bagItem) {
        // The bag item leaves the slot it lay in: it is now the bag itself.
        if (item->parentBag)
            ItemRemoveFromBag(item);
        item->internalFlags |= ITEM_FLAG_INTERNAL_INVENTORY;
        item->bag = bag;
        item->parentBag = nullptr;
        item->slot = 0;
    }
    bag->inventory = this;
    bag->bagSlot = bagSlot;
    bags[bagSlot] = bag;
    if (bag->kind == ITEM_BAG_KIND_STORAGE)
        ++storagePaneCount;
    if (bag->kind == ITEM_BAG_KIND_BASIC)
        AnnounceBasicBag(bag);
    return true;
}

// The checks come before any change, so a refused bag stays attached as it was. The items remain
// in the bag's array; they lose the inventory flag and their places in the equip sets.
bool CInventory::DetachBag(CBag* bag) {
    if (bag->inventory != this)
        return BAG_REFUSE("bag not in the inventory", bag->bagId);
    if (bag->kind == ITEM_BAG_KIND_EQUIP) {
        if (equipBag != bag)
            return BAG_REFUSE("not the equipment bag", bag->bagId);
    } else if (bag->bagSlot >= ITEM_BAG_SLOTS || bags[bag->bagSlot] != bag) {
        return BAG_REFUSE("bag not in its slot", bag->bagId);
    }
    for (CItem* item : bag->items) {
        if (!item)
            continue;
        item->internalFlags &= ~ITEM_FLAG_INTERNAL_INVENTORY;
        if (item->equipSetMask)
            UpdateItemEquipSets(item);
    }
    if (bag->kind == ITEM_BAG_KIND_EQUIP) {
        equipBag = nullptr;
    } else {
        bags[bag->bagSlot] = nullptr;
        // The test for zero keeps the count from wrapping below it.
        if (bag->kind == ITEM_BAG_KIND_STORAGE && storagePaneCount)
            --storagePaneCount;
    }
    bag->inventory = nullptr;
    // The bag keeps its bagSlot after leaving, which lets these messages still name the place.
    // Items are reported before the bag that held them.
    if (bag->kind == ITEM_BAG_KIND_BASIC) {
        for (uint32_t slot = 0; slot < bag->SlotCount(); ++slot) {
            if (const CItem* item = bag->items[slot])
                Broadcast(UI_MSG_ITEM_REMOVED, {id, item->id, bag->bagSlot, slot});
        }
        Broadcast(UI_MSG_BAG_REMOVED, {id, bag->bagSlot});
    }
    return true;
}

bool CInventory::DetachBasicBag(CBag* bag) {
    // The bound on bagSlot is tested before the array is indexed with it. The second test also
    // shows that the bag belongs to this inventory.
    if (bag->bagSlot > ITEM_BAG_SLOT_BASIC_LAST || bags[bag->bagSlot] != bag)
        return BAG_REFUSE("not a basic bag of the inventory", bag->bagId);
    bags[bag->bagSlot] = nullptr;
    bag->inventory = nullptr;
    for (uint32_t slot = 0; slot < bag->SlotCount(); ++slot) {
        if (const CItem* item = bag->items[slot])
            Broadcast(UI_MSG_ITEM_REMOVED, {id, item->id, bag->bagSlot, slot});
    }
    Broadcast(UI_MSG_BAG_REMOVED, {id, bag->bagSlot});
    return true;
}

bool CInventory::SwapBasicBags(uint32_t firstSlot, uint32_t secondSlot) {
    if (firstSlot > ITEM_BAG_SLOT_BASIC_LAST || secondSlot > ITEM_BAG_SLOT_BASIC_LAST)
        return BAG_REFUSE("swap of bag slots outside the basic ones", std::max(firstSlot, secondSlot));
    if (!bags[firstSlot])
        return BAG_REFUSE("swap from an empty bag slot", firstSlot);
    // The second slot may be empty, in which case this is a plain move. The first slot was found
    // filled, so bags[secondSlot] is not null after the swap, while bags[firstSlot] can be and is
    // tested.
    std::swap(bags[firstSlot], bags[secondSlot]);
    bags[secondSlot]->bagSlot = secondSlot;
    if (bags[firstSlot])
        bags[firstSlot]->bagSlot = firstSlot;
    Broadcast(UI_MSG_BAG_SLOTS_SWAPPED, {id, firstSlot, secondSlot});
    return true;
}

bool CInventory::ResizeBag(CBag* bag, uint32_t slotCount) {
    if (bag->inventory != this)
        return BAG_REFUSE("resize of a bag not in the inventory", bag->bagId);
    if (slotCount > ITEM_BAG_SLOTS_MAX)
        return BAG_REFUSE("bag size", slotCount);
    // The items of the slots that go leave the bag as any removed item does,
    // so that no item keeps a place past the array's end.
    for (uint32_t slot = slotCount; slot < bag->SlotCount(); ++slot) {
        if (CItem* item = bag->items[slot])
            ItemRemoveFromBag(item);
    }
    bag->items.resize(slotCount, nullptr);
    Broadcast(UI_MSG_BAG_RESIZED, {id, bag->bagSlot, slotCount});
    return true;
}

// Closes the gaps while keeping the order. With items A, B and C in slots 0, 2 and 4, A stays, B
// goes to 1 and C to 2. The target never runs ahead of the source, so whenever the two differ the
// target slot is already empty. The item count does not change.
bool CInventory::CompactBag(CBag* bag) {
    if (bag->inventory != this)
        return BAG_REFUSE("compaction of a bag not in the inventory", bag->bagId);
    uint32_t to = 0;
    for (uint32_t from = 0; from < bag->SlotCount(); ++from) {
        CItem* item = bag->items[from];
        if (!item)
            continue;
        if (from != to) {
            bag->items[to] = item;
            bag->items[from] = nullptr;
            item->slot = uint8_t(to);
        }
        ++to;
    }
    if (bag->kind == ITEM_BAG_KIND_BASIC)
        Broadcast(UI_MSG_BAG_COMPACTED, {id, bag->bagSlot});
    return true;
}

void CInventory::ReleaseBags(CBagTable* table) {
    auto release = [&](CBag* bag) {
        bag->inventory = nullptr;
        table->Delete(bag);
    };
    for (CBag*& bag : bags) {
        if (bag) {
            release(bag);
            bag = nullptr;
        }
    }
    if (equipBag) {
        release(equipBag);
        equipBag = nullptr;
    }
    storagePaneCount = 0;
    heldItem = nullptr;
    // Sets hold plain pointers to items, so they are emptied along with the bags. No message is
    // sent for any of this.
    for (auto& set : equipSets) {
        for (CItem*& item : set) {
            if (item)
                item->equipSetMask = 0;
            item = nullptr;
        }
    }
}

// ---------------------------------------------------------------------------
// Items in bags. The bag's own inventory hears of the change (none for a bag
// outside every inventory).

bool ItemBagAdd(CItem* item, CBag* bag, uint32_t slot) {
    // The checks run before the first change, so a refusal leaves item and bag as they were. An
    // item must be out of its old bag before it is added to another.
    if (!bag)
        return BAG_REFUSE("no bag", item->id);
    if (slot >= bag->SlotCount())
        return BAG_REFUSE("slot past the bag's end", slot);
    if (bag->items[slot])
        return BAG_REFUSE("slot taken", slot);
    if (item->parentBag)
        return BAG_REFUSE("item already in a bag", item->id);
    if (item->bag == bag)
        return BAG_REFUSE("bag item into its own bag", item->id);
    bag->items[slot] = item;
    ++bag->itemCount;
    item->internalFlags |= ITEM_FLAG_INTERNAL_INVENTORY;
    item->parentBag = bag;
    // The slot is cut to eight bits here, so a number above 255 would not lead back to the item's
    // place.
    item->slot = uint8_t(slot);
    CInventory* inventory = bag->inventory;
    if (!inventory)
        return true;
    if (bag->kind == ITEM_BAG_KIND_EQUIP) {
        inventory->Broadcast(UI_MSG_ITEM_EQUIPPED, {inventory->id, item->id, slot, inventory->Usable(item, slot)});
        // One hand can change whether the other is usable: a two-handed item put in slot 0 makes
        // slot 1 unusable. The other hand (1 - slot turns 0 into 1 and 1 into 0) is therefore
        // announced again, and the new pair is stored in the current equip set.
        if (IsHand(slot)) {
            inventory->AnnounceHand(1 - slot);
            inventory->RefreshCurrentEquipSet();
        }
    } else if (KindAnnouncesItems(bag->kind)) {
        inventory->Broadcast(UI_MSG_ITEM_ADDED, {inventory->id, item->id, bag->bagSlot, slot});
    }
    return true;
}

// The item must lie exactly where the caller says. Its own slot field is reset by ReleaseItem, so
// the messages below use the slot parameter. Places in equip sets other than the current one are
// left for the caller to clear.
bool ItemBagRemove(CItem* item, CBag* bag, uint32_t slot) {
    if (!bag || slot >= bag->SlotCount() || bag->items[slot] != item)
        return BAG_REFUSE("item not in that place", item->id);
    bag->items[slot] = nullptr;
    --bag->itemCount;
    ReleaseItem(item);
    CInventory* inventory = bag->inventory;
    if (!inventory)
        return true;
    if (bag->kind == ITEM_BAG_KIND_EQUIP) {
        inventory->Broadcast(UI_MSG_ITEM_UNEQUIPPED, {inventory->id, item->id, slot});
        if (IsHand(slot))
            inventory->AnnounceHand(1 - slot);
        inventory->Broadcast(UI_MSG_ITEM_REMOVED, {inventory->id, item->id, ITEM_BAG_SLOT_NONE, slot});
        if (IsHand(slot))
            inventory->RefreshCurrentEquipSet();
    } else if (KindAnnouncesItems(bag->kind)) {
        inventory->Broadcast(UI_MSG_ITEM_REMOVED, {inventory->id, item->id, bag->bagSlot, slot});
    }
    return true;
}

bool ItemRemoveFromBag(CItem* item) {
    CBag* bag = item->parentBag;
    if (!bag)
        return BAG_REFUSE("item in no bag", item->id);
    // Fetched before the removal, which clears parentBag and with it the item's way back to the
    // inventory.
    CInventory* inventory = bag->inventory;
    if (!ItemBagRemove(item, bag, item->slot))
        return false;
    // Emptying a hand slot has already updated the current set; a mask that is still not zero
    // means that other sets hold the item.
    if (item->equipSetMask && inventory)
        inventory->UpdateItemEquipSets(item);
    return true;
}

bool CInventory::AddItem(CItem* item, CBag* bag, uint32_t slot) {
    // A null bag passes this test and is refused by ItemBagAdd. A bag attached to no inventory is
    // accepted.
    if (bag && bag->inventory && bag->inventory != this)
        return BAG_REFUSE("bag of another inventory", bag->bagId);
    return ItemBagAdd(item, bag, slot);
}

bool CInventory::RemoveItem(CItem* item, CBag* bag, uint32_t slot) { return ItemBagRemove(item, bag, slot); }

bool CInventory::RemoveItemFromBag(CItem* item) { return ItemRemoveFromBag(item); }

// The target is checked before the item is taken out, so that a refused move does not leave it
// without a place. A target that is the item's present slot counts as taken. Unlike
// ItemRemoveFromBag, a move inside one inventory lets the item stay in its equip sets, apart from
// the current set when it leaves a hand.
bool CInventory::MoveItem(CItem* item, CBag* bag, uint32_t slot) {
    if (!bag || slot >= bag->SlotCount() || bag->items[slot])
        return BAG_REFUSE("move to a place that is not free", item->id);
    if (bag->inventory && bag->inventory != this)
        return BAG_REFUSE("move into another inventory's bag", bag->bagId);
    if (item->bag == bag)
        return BAG_REFUSE("bag item into its own bag", item->id);
    if (CBag* from = item->parentBag) {
        // Leaving the inventory: its equip sets let go of the item.
        CInventory* old = from->inventory;
        if (old && old != this && item->equipSetMask)
            old->UpdateItemEquipSets(item);
        if (!ItemBagRemove(item, from, item->slot))
            return false;
    }
    if (!ItemBagAdd(item, bag, slot))
        return false;
    // Items in storage are not kept in equip sets, wherever in the inventory they came from.
    if (bag->kind == ITEM_BAG_KIND_STORAGE)
        UpdateItemEquipSets(item);
    return true;
}

bool CInventory::SwapItems(CItem* item1, CItem* item2) {
    if (item1 == item2 || !item1->IsInInventory() || !item2->IsInInventory() || !item1->parentBag ||
        !item2->parentBag)
        return BAG_REFUSE("swap of items not both in bags", item1->id);
    CBag* bag1 = item1->parentBag;
    CBag* bag2 = item2->parentBag;
    if (bag1->inventory != this || bag2->inventory != this)
        return BAG_REFUSE("swap with another inventory's item", item1->id);
    if (item1->bag == bag2 || item2->bag == bag1)
        return BAG_REFUSE("bag item into its own bag", item1->id);
    // Both places are saved first because removal resets the slot fields. Both items then come out
    // before either goes in, since ItemBagAdd refuses a taken slot.
    const uint32_t slot1 = item1->slot, slot2 = item2->slot;
    // The item about to enter a storage bag gives up its equip sets, as in MoveItem.
    if (bag1->kind == ITEM_BAG_KIND_STORAGE)
        UpdateItemEquipSets(item2);
    if (bag2->kind == ITEM_BAG_KIND_STORAGE)
        UpdateItemEquipSets(item1);
    ItemBagRemove(item1, bag1, slot1);
    ItemBagRemove(item2, bag2, slot2);
    ItemBagAdd(item1, bag2, slot2);
    ItemBagAdd(item2, bag1, slot1);
    return true;
}

// Drops the held item and equip set pointers to the item but leaves its place in a bag alone. The
// sets are searched position by position, so the result does not depend on the item's
// equipSetMask.
void CInventory::ForgetItem(CItem* item) {
    if (heldItem == item)
        SetHeldItem(nullptr);
    for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
        for (uint32_t position = 0; position < 2; ++position) {
            if (equipSets[set][position] == item) {
                SetEquipSetPosition(set, position, nullptr);
                Broadcast(UI_MSG_WEAPON_SET_UPDATED, {id, set});
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Gold, hands and equip sets.

void CInventory::AddGold(int32_t delta) {
    // A negative delta works through unsigned wraparound: 100 plus uint32_t(-30) gives 70. The
    // caller must not take more than there is, or the total wraps to a huge number.
    gold += uint32_t(delta);
    Broadcast(UI_MSG_GOLD_CHARACTER_CHANGED, {id, gold});
}

void CInventory::AddStorageGold(int32_t delta) {
    storageGold += uint32_t(delta);
    Broadcast(UI_MSG_GOLD_STORAGE_CHANGED, {id, storageGold});
}

// Usable reads heldItem for both hands, so the field is set first and both hands are then
// announced again.
void CInventory::SetHeldItem(CItem* item) {
    heldItem = item;
    AnnounceHand(0);
    AnnounceHand(1);
}

// Changes which set is current without moving any item; later hand changes are stored in the set
// chosen here. An inventory marked notPlayer has no sets to choose from and reports success.
bool CInventory::SelectEquipSet(uint32_t set) {
    if (notPlayer)
        return true;
    if (set >= ITEM_PLAYER_EQUIP_SETS)
        return BAG_REFUSE("equip set", set);
    if (set != currentEquipSet) {
        currentEquipSet = set;
        Broadcast(UI_MSG_WEAPON_SET_CHANGED, {id, set});
    }
    return true;
}

// Keeps a position and the items' masks in step: bit n of equipSetMask stands for set n. Taking an
// item with mask 5 out of set 2 clears bit 4 and leaves 1. The caller must have checked set and
// position.
void CInventory::SetEquipSetPosition(uint32_t set, uint32_t position, CItem* item) {
    CItem* old = equipSets[set][position];
    if (old == item)
        return;
    const uint8_t bit = uint8_t(1u << set);
    if (old) {
        old->equipSetMask &= uint8_t(~bit);
        Broadcast(UI_MSG_WEAPON_SET_ITEM_MASK, {id, old->id, old->equipSetMask});
    }
    if (item) {
        item->equipSetMask |= bit;
        Broadcast(UI_MSG_WEAPON_SET_ITEM_MASK, {id, item->id, item->equipSetMask});
    }
    equipSets[set][position] = item;
}

bool CInventory::SetEquipSet(uint32_t set, CItem* mainItem, CItem* offItem) {
    if (notPlayer)
        return true;
    if (set >= ITEM_PLAYER_EQUIP_SETS)
        return BAG_REFUSE("equip set", set);
    // The two positions of a set share one bit in an item's mask, so one item in both could not be
    // tracked.
    if (mainItem && mainItem == offItem)
        return BAG_REFUSE("one item in both hands of a set", mainItem->id);
    // An item that moves from one position to the other leaves the first
    // before it takes the second, so that its mask keeps the set's bit.
    if (offItem && equipSets[set][0] == offItem)
        SetEquipSetPosition(set, 0, nullptr);
    // Take item X in position 1 of set 0 with mask 1, moving to position 0. Emptying position 1
    // first brings the mask to 0, and taking position 0 brings it back to 1. Otherwise the later
    // write to position 1 would clear the bit X still needs.
    if (mainItem && equipSets[set][1] == mainItem)
        SetEquipSetPosition(set, 1, nullptr);
    SetEquipSetPosition(set, 0, mainItem);
    SetEquipSetPosition(set, 1, offItem);
    Broadcast(UI_MSG_WEAPON_SET_UPDATED, {id, set});
    return true;
}

// Takes the item out of the equip sets that its mask names; a mask of 5 means sets 0 and 2. Items
// not meant for a hand are skipped.
void CInventory::UpdateItemEquipSets(CItem* item) {
    if (notPlayer || ItemHandClass(item) == 2)
        return;
    // Copied up front because SetEquipSetPosition clears bits of the item's mask while the loop
    // runs.
    const uint32_t mask = item->equipSetMask & ITEM_EQUIP_SET_MASK;
    for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
        if (!(mask & (1u << set)))
            continue;
        for (uint32_t position = 0; position < 2; ++position) {
            if (equipSets[set][position] == item)
                SetEquipSetPosition(set, position, nullptr);
        }
        Broadcast(UI_MSG_WEAPON_SET_UPDATED, {id, set});
    }
    item->equipSetMask &= uint8_t(~mask);
}

// Copies what the hands hold into the current set, so an emptied hand empties its position there
// too.
void CInventory::RefreshCurrentEquipSet() {
    if (notPlayer || !equipBag)
        return;
    SetEquipSet(currentEquipSet, GetEquippedItem(0), GetEquippedItem(1));
}

bool CInventory::GetEquipSet(uint32_t set, uint32_t out[2]) const {
    out[0] = out[1] = 0;
    if (set >= ITEM_PLAYER_EQUIP_SETS)
        return BAG_REFUSE("equip set", set);
    const CItem* main = equipSets[set][0];
    const CItem* off = equipSets[set][1];
    out[0] = main ? main->id : 0;
    // A two-handed main item hides the off-hand item from the reader; the set itself still keeps
    // it.
    out[1] = off && !(main && (main->flags & ITEM_FLAG_TWO_HANDED)) ? off->id : 0;
    return true;
}

// Created on first use and owned by the inventory; callers get a pointer they must not delete.
ItemEquipSpec* CInventory::EquipSpec() {
    if (!equipSpec)
        equipSpec = std::make_unique<ItemEquipSpec>();
    return equipSpec.get();
}

void CInventory::MarkEquipSpecReady() {
    if (!equipSpec)
        return;
    equipSpec->valid = true;
    Broadcast(UI_MSG_EQUIPMENT_CHANGED, {id});
}

// ---------------------------------------------------------------------------
// Reads.

uint32_t CInventory::GetFirstBasicBagWithRoom() const {
    for (uint32_t slot = ITEM_BAG_SLOT_BASIC_FIRST; slot <= ITEM_BAG_SLOT_BASIC_LAST; ++slot) {
        const CBag* bag = bags[slot];
        // Trusts itemCount instead of scanning the slots, so code that fills or empties a slot has
        // to keep the count right.
        if (bag && bag->itemCount < bag->SlotCount())
            return slot;
    }
    return ITEM_BAG_SLOT_NONE;
}

// Appends from the value already in *count, which the caller must set beforehand; maxCount limits
// the total, not the number added. With *count at 3 and maxCount at 5, two more ids at most are
// written.
void CInventory::CollectItemIds(uint32_t bagKind, uint32_t maxCount, uint32_t* ids, uint32_t* count) const {
    if (bagKind < ITEM_BAG_KIND_BASIC || bagKind > ITEM_BAG_KIND_SLOT5) {
        BAG_REFUSE("No valid case for switch variable 'bagType'", bagKind);
        return;
    }
    auto collect = [&](const CBag* bag) {
        for (const CItem* item : bag->items) {
            if (item && *count < maxCount)
                ids[(*count)++] = item->id;
        }
    };
    if (bagKind == ITEM_BAG_KIND_EQUIP) {
        if (equipBag)
            collect(equipBag);
        return;
    }
    for (const CBag* bag : bags) {
        if (bag && bag->kind == bagKind)
            collect(bag);
    }
}

uint32_t CInventory::GetBagIdAt(uint32_t bagSlot) const {
    const CBag* bag = GetBagAt(bagSlot);
    return bag ? bag->bagId : 0;
}

void CInventory::CopyBagItemIds(const CBag* bag, std::vector<uint32_t>* out) const {
    // One entry for each slot, with 0 for an empty one, so that an index in the result equals the
    // slot number.
    out->clear();
    for (const CItem* item : bag->items)
        out->push_back(item ? item->id : 0);
}

// Finds one match per call: pass null first, then the item last returned, to go on after it. The
// previous item must still be in this inventory and in a bag of the same kind, or the search ends
// with null.
CItem* CInventory::FindItemByDef(uint32_t bagKind, uint32_t defId, const CItem* prevItem) const {
    if (prevItem && prevItem->GetInventory() != this)
        return nullptr;
    if (prevItem && (!prevItem->parentBag || prevItem->parentBag->kind != bagKind))
        return nullptr;
    bool passed = !prevItem;
    auto scan = [&](const CBag* bag) -> CItem* {
        for (CItem* item : bag->items) {
            if (!item)
                continue;
            // Items up to and including prevItem are skipped. The flag lives outside the lambda,
            // so once prevItem has been met, later bags are searched from their first slot.
            if (!passed) {
                passed = item == prevItem;
                continue;
            }
            if (item->defId == defId)
                return item;
        }
        return nullptr;
    };
    if (bagKind == ITEM_BAG_KIND_EQUIP)
        return equipBag ? scan(equipBag) : nullptr;
    for (const CBag* bag : bags) {
        if (!bag)
            continue;
        if (bag->kind > bagKind)
            break;
        if (bag->kind == bagKind) {
            if (CItem* found = scan(bag))
                return found;
        }
    }
    return nullptr;
}

}  // namespace ItemClient
