// Bags and inventories: where the items a character owns lie. Every bag is
// held by the bag table; an inventory (the player's, one per hero, and the
// others the server opens) holds bags in its 21 bag slots and its equipment
// bag, a held item, four equip sets of the player and its gold. Every change
// is told to the windows with the UI messages of itemui.h.
//
// The server's messages drive all of it and name slots, bags and items by
// number: each operation checks what it is given and refuses (logs and
// returns false, changing nothing) a slot past a bag's end, an occupied
// slot, a bag slot that is taken or an item that is not where it is said to
// be, so that no server value indexes past an array.
#pragma once

#include "game/item/itemtable.h"
#include "game/item/itemtype.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace ItemClient {

constexpr uint32_t ITEM_BAG_SLOTS = 21;
constexpr uint32_t ITEM_BAG_SLOT_NONE = 21;
constexpr uint32_t ITEM_BAG_SLOT_BASIC_FIRST = 0;
constexpr uint32_t ITEM_BAG_SLOT_BASIC_LAST = 4;
constexpr uint32_t ITEM_PLAYER_EQUIP_SETS = 4;
constexpr uint32_t ITEM_EQUIP_SPEC_ENTRIES = 7;
constexpr uint32_t ITEM_EQUIP_SPEC_UNLOCKS = 3;
// A bag's slot count travels in a byte.
constexpr uint32_t ITEM_BAG_SLOTS_MAX = 255;

// Bag kinds.
constexpr uint32_t ITEM_BAG_KIND_BASIC = 1;     // bag slots 0-4; the only kind the windows hear of as a bag
constexpr uint32_t ITEM_BAG_KIND_EQUIP = 2;     // the equipment bag: its slot is the equipment slot
constexpr uint32_t ITEM_BAG_KIND_SLOT6 = 3;     // bag slot 6
constexpr uint32_t ITEM_BAG_KIND_STORAGE = 4;   // bag slots 7-20, storage panes
constexpr uint32_t ITEM_BAG_KIND_SLOT5 = 5;     // bag slot 5
constexpr uint32_t ITEM_BAG_KIND_LOOSE = 6;     // never in an inventory; its items cannot be equipped
constexpr uint32_t ITEM_BAG_KIND_UNSET = 7;

// The bag slot a bag of a kind takes: the sent one for kinds 1 and 4, the
// fixed one for 3 and 5, none for the others.
uint32_t ItemBagSlotForKind(uint32_t kind, uint32_t sentSlot);

class CBag {
public:
    uint32_t kind = ITEM_BAG_KIND_UNSET;
    uint32_t bagSlot = ITEM_BAG_SLOT_NONE;
    uint32_t bagId = 0;
    CItem* bagItem = nullptr;
    uint32_t itemCount = 0;
    CInventory* inventory = nullptr;
    std::vector<CItem*> items;

    void Init(uint32_t kind, uint32_t bagSlot, uint32_t bagId, uint32_t slotCount, CItem* bagItem);
    // The item in a slot; null for an empty slot or one past the end.
    CItem* GetItem(uint32_t slot) const { return slot < items.size() ? items[slot] : nullptr; }
    uint32_t SlotCount() const { return uint32_t(items.size()); }
    CInventory* GetInventory() const { return inventory; }

private:
    friend class CBagTable;
    uint32_t m_index = 0;   // in the bag table
};

// The bags by index: a freed index is taken again first, most recent first.
class CBagTable {
public:
    CBagTable() = default;
    ~CBagTable();
    CBagTable(const CBagTable&) = delete;
    CBagTable& operator=(const CBagTable&) = delete;

    CBag* Create();
    // The bag must be detached from its inventory; its items and its bag
    // item are let go (they lie in no bag afterwards).
    void Delete(CBag* bag);
    CBag* Find(uint32_t bagId) const;
    CBag* At(uint32_t index) const { return index < m_bagArray.size() ? m_bagArray[index] : nullptr; }
    uint32_t Count() const { return uint32_t(m_bagArray.size()); }
    // Deletes every bag and frees the table.
    void Clear();

private:
    std::vector<CBag*> m_bagArray;
    std::vector<uint32_t> m_free;
    std::vector<CBag*> m_pool;
};

// The worn-appearance data an inventory's equipment shows (message 352).
struct ItemEquipSpecEntry {
    uint32_t equipSlot;
    uint32_t pvpItem;
    uint32_t unlockCount;
    uint32_t unlocks[ITEM_EQUIP_SPEC_UNLOCKS];
    uint32_t dye;
};
struct ItemEquipSpec {
    uint32_t count = 0;
    ItemEquipSpecEntry entries[ITEM_EQUIP_SPEC_ENTRIES] = {};
    bool valid = false;
};

class CInventory {
public:
    CInventory(uint32_t id, bool notPlayer) : id(id), notPlayer(notPlayer) {}
    // The inventory must have let go of its bags first (ReleaseBags).
    ~CInventory() = default;
    CInventory(const CInventory&) = delete;
    CInventory& operator=(const CInventory&) = delete;

    const uint32_t id;
    CBag* bags[ITEM_BAG_SLOTS] = {};
    CBag* equipBag = nullptr;
    CItem* heldItem = nullptr;
    uint32_t storagePaneCount = 0;
    CItem* equipSets[ITEM_PLAYER_EQUIP_SETS][2] = {};
    uint32_t currentEquipSet = 0;
    std::unique_ptr<ItemEquipSpec> equipSpec;
    const bool notPlayer;
    uint32_t gold = 0;
    uint32_t storageGold = 0;

    // Bags.
    bool AttachBag(CBag* bag);
    bool AttachBagAt(CBag* bag, uint32_t bagSlot);
    bool DetachBag(CBag* bag);
    bool DetachBasicBag(CBag* bag);
    bool SwapBasicBags(uint32_t firstSlot, uint32_t secondSlot);
    // A shrinking bag first lets go of the items in the slots it loses (each
    // is removed as RemoveItem removes it).
    bool ResizeBag(CBag* bag, uint32_t slotCount);
    bool CompactBag(CBag* bag);
    // Every bag of the bag slots and the equipment bag: their items leave
    // the inventory and the bags are deleted from the table (no message).
    void ReleaseBags(CBagTable* table);

    // Items.
    bool AddItem(CItem* item, CBag* bag, uint32_t slot);
    bool RemoveItem(CItem* item, CBag* bag, uint32_t slot);
    bool RemoveItemFromBag(CItem* item);
    bool MoveItem(CItem* item, CBag* bag, uint32_t slot);
    bool SwapItems(CItem* item1, CItem* item2);
    // An item that goes from the item table: the hands and the equip sets
    // let go of it.
    void ForgetItem(CItem* item);

    // Gold: the signed change, kept in 32 bits.
    void AddGold(int32_t delta);
    void AddStorageGold(int32_t delta);

    // The hands and the equip sets.
    void SetHeldItem(CItem* item);
    bool SelectEquipSet(uint32_t set);
    bool SetEquipSet(uint32_t set, CItem* mainItem, CItem* offItem);
    void UpdateItemEquipSets(CItem* item);
    void RefreshCurrentEquipSet();
    // The two item ids of a set; the second reads 0 when the first is
    // two-handed.
    bool GetEquipSet(uint32_t set, uint32_t out[2]) const;
    ItemEquipSpec* EquipSpec();   // made (not valid) when missing
    void MarkEquipSpecReady();

    // Reads.
    uint32_t GetFirstBasicBagWithRoom() const;
    void CollectItemIds(uint32_t bagKind, uint32_t maxCount, uint32_t* ids, uint32_t* count) const;
    CBag* GetBagAt(uint32_t bagSlot) const { return bagSlot < ITEM_BAG_SLOTS ? bags[bagSlot] : nullptr; }
    uint32_t GetBagIdAt(uint32_t bagSlot) const;
    CItem* GetEquippedItem(uint32_t slot) const { return equipBag ? equipBag->GetItem(slot) : nullptr; }
    void CopyBagItemIds(const CBag* bag, std::vector<uint32_t>* out) const;
    CItem* FindItemByDef(uint32_t bagKind, uint32_t defId, const CItem* prevItem) const;
    bool IsHandItemUsable(const CItem* item) const;

    // The windows' messages about the inventory.
    void Broadcast(uint32_t msgId, std::initializer_list<uint32_t> words) const;
    // The equipped state of a hand slot told again.
    void AnnounceHand(uint32_t slot) const;
    // The usable flag of an item in an equipment slot.
    uint32_t Usable(const CItem* item, uint32_t slot) const;

private:
    void AnnounceBasicBag(const CBag* bag) const;
    void SetEquipSetPosition(uint32_t set, uint32_t position, CItem* item);
};

// Items in bags, told to the bag's own inventory (nothing is told for a bag
// outside every inventory). Remove-from-bag also lets the equip sets go of
// the item.
bool ItemBagAdd(CItem* item, CBag* bag, uint32_t slot);
bool ItemBagRemove(CItem* item, CBag* bag, uint32_t slot);
bool ItemRemoveFromBag(CItem* item);

// 0 for a main-hand item, 1 for an off-hand item, 2 for any other.
uint32_t ItemHandClass(const CItem* item);

}  // namespace ItemClient
