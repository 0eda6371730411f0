// Bags and inventories: random server sequences against a plain model of
// where every item lies, and the windows' messages of the operations with
// rules of their own (hands, equip sets, bag slots, sizes).
#include "game/item/item_fixture.h"

#include "testing/zv_test.h"

#include <map>
#include <random>

using namespace ItemClient;

namespace {

// The plain model: bags by id with their slots' item ids, every live item's
// place, and the gold.
struct BagModelPlace {
    uint32_t bagId = 0;   // 0: in no bag
    uint32_t slot = 0;
};
// The two maps mirror each other: a place with a bag id means that slot of that bag holds the
// item's id. Place and Unplace keep both sides in step; a step that writes the maps directly
// (resize, swap, compact) has to update both itself.
struct BagModel {
    std::map<uint32_t, std::vector<uint32_t>> bags;   // bag id -> slots (0 empty)
    std::map<uint32_t, BagModelPlace> items;          // item id -> place
    std::map<uint32_t, uint32_t> quantity;
    uint32_t gold = 0;

    // Clears the old slot before writing the new one, so a move needs no step of its own. The
    // target slot must be empty, or the item that was there would keep a place it no longer holds.
    void Place(uint32_t item, uint32_t bagId, uint32_t slot) {
        Unplace(item);
        bags[bagId][slot] = item;
        items[item] = {bagId, slot};
    }
    void Unplace(uint32_t item) {
        // Indexing makes an empty place for an unknown id, so the steps that delete an item erase
        // it only after this call.
        BagModelPlace& place = items[item];
        if (place.bagId)
            bags[place.bagId][place.slot] = 0;
        place = {};
    }
};

// Runs the client's tables and the model side by side. Every step delivers a server message and
// makes the same change in the model, then Compare walks both.
class ItemBagModelTest : public ItemFixture {
protected:
    static constexpr uint32_t kInventory = 1;
    static constexpr uint32_t kEquipBag = 30;

    void SetUp() override {
        ItemFixture::SetUp();
        Inventory(kInventory);
        for (uint32_t slot = 0; slot < 3; ++slot) {
            // Bag ids 10, 11 and 12 get 4, 5 and 6 slots; the resize and compact steps rely on
            // these ids when they choose 10 + random() % 3.
            MakeBag(kInventory, ITEM_BAG_KIND_BASIC, slot, 10 + slot, 4 + slot);
            m_model.bags[10 + slot].assign(4 + slot, 0);
        }
        MakeBag(kInventory, ITEM_BAG_KIND_STORAGE, 8, 20, 6);
        m_model.bags[20].assign(6, 0);
        // The 0 is no real bag slot: an equipment bag takes none of the 21.
        MakeBag(kInventory, ITEM_BAG_KIND_EQUIP, 0, kEquipBag, ITEM_EQUIP_SLOTS);
        m_model.bags[kEquipBag].assign(ITEM_EQUIP_SLOTS, 0);
    }

    // Every bag and item as the model has them.
    void Compare(const std::string& step) {
        // A failed ASSERT only leaves this function, so the step loop has to ask HasFatalFailure
        // afterwards. The trace puts the step and its op into the failure text.
        SCOPED_TRACE(step);
        for (const auto& [bagId, slots] : m_model.bags) {
            const CBag* bag = Bag(bagId);
            ASSERT_TRUE(bag) << bagId;
            ASSERT_EQ(bag->SlotCount(), slots.size()) << bagId;
            // itemCount is kept apart from the slots, so it is checked against a fresh count; an
            // operation that changes a slot but forgets the counter shows up here.
            uint32_t count = 0;
            for (uint32_t slot = 0; slot < slots.size(); ++slot) {
                const CItem* item = bag->GetItem(slot);
                ASSERT_EQ(item ? item->id : 0, slots[slot]) << "bag " << bagId << " slot " << slot;
                count += slots[slot] != 0;
            }
            ASSERT_EQ(bag->itemCount, count) << bagId;
        }
        for (const auto& [itemId, place] : m_model.items) {
            const CItem* item = Item(itemId);
            ASSERT_TRUE(item) << itemId;
            // The way back from item to bag is stored separately too: parentBag, slot and
            // inventory must agree with the slot that holds the item.
            if (place.bagId) {
                ASSERT_TRUE(item->parentBag) << itemId;
                ASSERT_EQ(item->parentBag->bagId, place.bagId) << itemId;
                ASSERT_EQ(item->slot, place.slot) << itemId;
                ASSERT_TRUE(item->IsInInventory()) << itemId;
                ASSERT_EQ(item->GetInventory(), ItemCliFindInventory(kInventory)) << itemId;
            } else {
                // A loose item is still a live record in the item table, but it must not point at
                // a bag it has left.
                ASSERT_FALSE(item->parentBag) << itemId;
                ASSERT_FALSE(item->IsInInventory()) << itemId;
            }
            ASSERT_EQ(item->quantity, m_model.quantity[itemId]) << itemId;
        }
        ASSERT_EQ(ItemCliFindInventory(kInventory)->gold, m_model.gold);
    }

    // Covers the storage and equipment bags as well, so the random steps put items into any
    // equipment slot, the hands included.
    std::vector<std::pair<uint32_t, uint32_t>> FreePlaces() const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const auto& [bagId, slots] : m_model.bags) {
            for (uint32_t slot = 0; slot < slots.size(); ++slot) {
                if (!slots[slot])
                    out.emplace_back(bagId, slot);
            }
        }
        return out;
    }
    // The ids come out in ascending order, as the map keeps them, which keeps the random picks
    // repeatable.
    std::vector<uint32_t> Items(bool placed) const {
        std::vector<uint32_t> out;
        for (const auto& [itemId, place] : m_model.items) {
            if ((place.bagId != 0) == placed)
                out.push_back(itemId);
        }
        return out;
    }

    // Ids are handed out once and never reused, so a stale reference to a deleted item cannot pass
    // for a newer one.
    void NewItem(uint32_t quantity) {
        const uint32_t id = m_nextItem++;
        MakeItem(id, 2, 0, quantity);
        m_model.items[id] = {};
        m_model.quantity[id] = quantity;
    }
    void Quantity(uint32_t item, uint32_t quantity) {
        ItemRecvQuantity m{};
        m.item = item;
        m.quantity = quantity;
        EXPECT_TRUE(Deliver(m));
        m_model.quantity[item] = quantity;
    }

    BagModel m_model;
    // Must not start at 0, which stands for an empty slot in the model.
    uint32_t m_nextItem = 100;
};

TEST_F(ItemBagModelTest, RandomServerSequencesKeepEveryItemWhereTheModelHasIt) {
    // The fixed seed and plain remainders make every run draw the same steps, so a step number
    // from a failure can be reached again.
    std::mt19937 random(152);
    // The vector must not be empty, as the remainder would divide by zero; the conditions of the
    // branches see to that.
    auto pick = [&](auto& v) { return v[random() % v.size()]; };
    Compare("start");
    for (int step = 0; step < 1500; ++step) {
        const uint32_t op = random() % 13;
        std::string name = std::to_string(step) + " op " + std::to_string(op);
        // These lists are taken before the step changes anything. A step that makes an item must
        // not expect to find it in them.
        const auto freePlaces = FreePlaces();
        const auto loose = Items(false);
        const auto placed = Items(true);
        // With fewer than four items every op creates one, so the others soon have something to
        // work on. An op whose needs are not met matches no branch, and the unchanged state is
        // compared once more.
        if (op == 0 || m_model.items.size() < 4) {   // create
            NewItem(1 + random() % 20);
        } else if (op == 1 && !loose.empty() && !freePlaces.empty()) {   // add
            const uint32_t item = pick(loose);
            const auto [bagId, slot] = pick(freePlaces);
            Put(ITEM_SMSG_ITEM_ADD, kInventory, item, bagId, slot);
            m_model.Place(item, bagId, slot);
        } else if ((op == 2 || op == 3) && !m_model.items.empty() && !freePlaces.empty()) {   // move, equip
            // Loose items are included: a move message also places an item that lies in no bag
            // yet.
            std::vector<uint32_t> all;
            for (const auto& [id, place] : m_model.items)
                all.push_back(id);
            const uint32_t item = pick(all);
            auto [bagId, slot] = pick(freePlaces);
            // Op 3 aims at the two hand slots, 0 and 1, but only asks whether slot 0 is free.
            if (op == 3 && !m_model.bags[kEquipBag][0])
                bagId = kEquipBag, slot = random() % 2;
            // Slot 1 may still be taken when op 3 draws it. Then nothing is sent, and skipping
            // Compare loses nothing because nothing changed.
            if (m_model.bags[bagId][slot])
                continue;
            Put(ITEM_SMSG_ITEM_MOVE, kInventory, item, bagId, slot);
            m_model.Place(item, bagId, slot);
        } else if (op == 4 && !placed.empty() && !freePlaces.empty()) {   // split into a new stack
            const uint32_t source = pick(placed);
            const uint32_t have = m_model.quantity[source];
            if (have < 2)
                continue;
            // Leaves at least one on each side: with 5 in the stack the part is 1 + (0 to 3), so 1
            // to 4. A stack of 1 was skipped above because the remainder would be by zero.
            const uint32_t part = 1 + random() % (have - 1);
            NewItem(part);
            // NewItem has already moved the counter on, so the item it made is one below it.
            const uint32_t fresh = m_nextItem - 1;
            const auto [bagId, slot] = pick(freePlaces);
            Put(ITEM_SMSG_ITEM_ADD, kInventory, fresh, bagId, slot);
            m_model.Place(fresh, bagId, slot);
            Quantity(source, have - part);
        } else if (op == 5 && placed.size() >= 2) {   // merge one stack into another
            const uint32_t from = pick(placed), into = pick(placed);
            if (from == into)
                continue;
            // The target gets the sum first and the emptied stack is deleted afterwards, both as
            // messages of their own. The model's quantity of the source must be read before its
            // entry is erased.
            Quantity(into, m_model.quantity[into] + m_model.quantity[from]);
            ItemRecvExchange m{};
            // keptItem stays 0, so the message only deletes.
            m.deletedItem = from;
            EXPECT_TRUE(Deliver(m));
            m_model.Unplace(from);
            m_model.items.erase(from);
            m_model.quantity.erase(from);
        } else if (op == 6) {   // resize, shrinking with items in the lost slots too
            const uint32_t bagId = 10 + random() % 3;
            // The new size of 1 to 9 can be larger, smaller or the same as the old one.
            const uint32_t count = 1 + random() % 9;
            ItemRecvBagResize m{};
            m.inventory = kInventory;
            m.bag = bagId;
            m.slotCount = count;
            EXPECT_TRUE(Deliver(m));
            auto& slots = m_model.bags[bagId];
            // Must run before the resize below, while the lost slots can still be read. A bag
            // going from 6 slots to 4 lets go of the items in slots 4 and 5, which live on without
            // a place.
            for (uint32_t slot = count; slot < slots.size(); ++slot) {
                if (slots[slot])
                    m_model.items[slots[slot]] = {};
            }
            slots.resize(count, 0);
        } else if (op == 7 && !placed.empty()) {   // remove
            const uint32_t item = pick(placed);
            ItemRecvItemRemove m{};
            m.inventory = kInventory;
            // The message names the item and not its place; the client has to find the bag and
            // slot from the item itself.
            m.item = item;
            EXPECT_TRUE(Deliver(m));
            m_model.Unplace(item);
        } else if (op == 8) {   // gold in and out
            const uint32_t amount = random() % 500;
            // Gold is taken out only when there is enough, so the model's unsigned amount never
            // wraps below zero.
            if (random() % 2 || m_model.gold < amount) {
                ItemRecvGoldAdd m{};
                m.inventory = kInventory;
                m.amount = amount;
                EXPECT_TRUE(Deliver(m));
                m_model.gold += amount;
            } else {
                ItemRecvGoldRemove m{};
                m.inventory = kInventory;
                m.amount = amount;
                EXPECT_TRUE(Deliver(m));
                m_model.gold -= amount;
            }
        } else if (op == 9 && !placed.empty()) {   // a replaced record lies in no bag
            const uint32_t item = pick(placed);
            ItemRecvFullReplace m{};
            m.item = item;
            m.fileId = 77;
            m.type = 2;
            m.quantity = 1;
            const char16_t* base = TextEncodeId(5000);
            // The extra one copies the terminator along with the text.
            std::char_traits<char16_t>::copy(m.baseName, base, std::char_traits<char16_t>::length(base) + 1);
            EXPECT_TRUE(Deliver(m));
            // The item keeps its id but drops out of its bag, and its quantity is the sent one,
            // not the old.
            m_model.Unplace(item);
            m_model.quantity[item] = 1;
        } else if (op == 10 && placed.size() >= 2) {   // swap
            const uint32_t a = pick(placed), b = pick(placed);
            if (a == b)
                continue;
            ItemRecvItemsSwap m{};
            m.inventory = kInventory;
            m.item1 = a;
            m.item2 = b;
            EXPECT_TRUE(Deliver(m));
            // Both places are copied before either is written, since the second assignment would
            // otherwise read the first one's result. Both slots stay occupied, so the bags' item
            // counts do not change.
            const BagModelPlace pa = m_model.items[a], pb = m_model.items[b];
            m_model.bags[pa.bagId][pa.slot] = b;
            m_model.bags[pb.bagId][pb.slot] = a;
            m_model.items[a] = pb;
            m_model.items[b] = pa;
        } else if (op == 11) {   // compact
            const uint32_t bagId = 10 + random() % 3;
            ItemRecvBagCompact m{};
            m.inventory = kInventory;
            m.bag = bagId;
            EXPECT_TRUE(Deliver(m));
            auto& slots = m_model.bags[bagId];
            // Items move to the front and keep their order: 0, 101, 0, 102 becomes 101, 102, 0, 0.
            // The bag keeps its size.
            std::vector<uint32_t> packed;
            for (uint32_t id : slots) {
                if (id)
                    packed.push_back(id);
            }
            packed.resize(slots.size(), 0);
            slots = packed;
            for (uint32_t slot = 0; slot < slots.size(); ++slot) {
                if (slots[slot])
                    m_model.items[slots[slot]] = {bagId, slot};
            }
        } else if (op == 12 && !m_model.items.empty()) {   // delete outright
            // The lowest id is the oldest item, placed or loose, so deleting is tried from both
            // states.
            const uint32_t item = m_model.items.begin()->first;
            ItemRecvExchange m{};
            m.keptItem = 0;
            m.deletedItem = item;
            EXPECT_TRUE(Deliver(m));
            m_model.Unplace(item);
            m_model.items.erase(item);
            m_model.quantity.erase(item);
        }
        Compare(name);
        if (HasFatalFailure())
            return;
    }
    // The inventory goes: nothing keeps a place in its bags.
    ItemRecvInventoryDelete m{};
    m.inventory = kInventory;
    EXPECT_TRUE(Deliver(m));
    // The item records outlive the inventory: each is still found by its id, with its bag and
    // inventory pointers cleared.
    for (const auto& [itemId, place] : m_model.items) {
        EXPECT_FALSE(Item(itemId)->parentBag) << itemId;
        EXPECT_FALSE(Item(itemId)->IsInInventory()) << itemId;
    }
}

// Inventory 1 with an equipment bag (id 30) and a basic bag of 20 slots (id 10) in bag slot 0.
// Tests clear m_seen once their items are in place, so the expected lists hold only the messages
// of the steps under test, in order.
class ItemBagTest : public ItemFixture {
protected:
    void SetUp() override {
        ItemFixture::SetUp();
        Inventory(1);
        MakeBag(1, ITEM_BAG_KIND_EQUIP, 0, 30, ITEM_EQUIP_SLOTS);
        MakeBag(1, ITEM_BAG_KIND_BASIC, 0, 10, 20);
    }
    CInventory* Player() { return ItemCliFindInventory(1); }
};

// Type 2 is a main-hand weapon and type 24 an off-hand item (item types).
constexpr uint32_t kMainType = 2;
constexpr uint32_t kOffType = 24;

TEST_F(ItemBagTest, AnItemInTheOffHandReannouncesTheMainHandAndFillsTheCurrentSet) {
    // The tests put these types into slots 0 and 1 by number, so the type table is checked first.
    ASSERT_EQ(ItemTypeGetEquipSlot(kMainType), 0u);
    ASSERT_EQ(ItemTypeGetEquipSlot(kOffType), 1u);
    MakeItem(5, kMainType);
    MakeItem(6, kOffType);
    Put(ITEM_SMSG_ITEM_ADD, 1, 5, 30, 0);
    m_seen.clear();
    Put(ITEM_SMSG_ITEM_ADD, 1, 6, 30, 1);
    // The words of an equipped message are inventory, item, equipment slot and usable. The item
    // mask has one bit for each set: item 6 joins set 0, so it reads 1 << 0 = 1.
    EXPECT_EQ(Seen(), (std::vector<ItemSeen>{
                          {UI_MSG_ITEM_EQUIPPED, {1, 6, 1, 1}},
                          {UI_MSG_ITEM_EQUIPPED, {1, 5, 0, 1}},
                          {UI_MSG_WEAPON_SET_ITEM_MASK, {1, 6, 1}},
                          {UI_MSG_WEAPON_SET_UPDATED, {1, 0}},
                      }));
    uint32_t set[2];
    ASSERT_TRUE(Player()->GetEquipSet(0, set));
    EXPECT_EQ(set[0], 5u);
    EXPECT_EQ(set[1], 6u);
}

TEST_F(ItemBagTest, ATwoHandedMainItemMakesTheOffHandUnusable) {
    MakeItem(5, kMainType, ITEM_FLAG_TWO_HANDED);
    MakeItem(6, kOffType);
    // The off-hand item goes in first, so that the main-hand item's arrival is what changes its
    // state.
    Put(ITEM_SMSG_ITEM_ADD, 1, 6, 30, 1);
    m_seen.clear();
    Put(ITEM_SMSG_ITEM_ADD, 1, 5, 30, 0);
    const auto equipped = Seen({UI_MSG_ITEM_EQUIPPED});
    ASSERT_EQ(equipped.size(), 2u);
    // The last word is 0: the off-hand item is told again in its slot, now as not usable.
    EXPECT_EQ(equipped[1], (ItemSeen{UI_MSG_ITEM_EQUIPPED, {1, 6, 1, 0}}));
    uint32_t set[2];
    ASSERT_TRUE(Player()->GetEquipSet(0, set));
    EXPECT_EQ(set[0], 5u);
    // The set reads 0 here although item 6 was just announced in slot 1.
    EXPECT_EQ(set[1], 0u);
    EXPECT_FALSE(Player()->IsHandItemUsable(Item(6)));
}

TEST_F(ItemBagTest, BasicBagSlotsSwapIntoAnEmptySlot) {
    MakeBag(1, ITEM_BAG_KIND_BASIC, 2, 12, 5);
    m_seen.clear();
    ItemRecvBagSlotsSwap m{};
    m.inventory = 1;
    m.slot1 = 2;
    m.slot2 = 3;
    EXPECT_TRUE(Deliver(m));
    // Slot 3 was empty, so the swap amounts to a move. The inventory's slot array and the bag's
    // own bagSlot must both follow.
    EXPECT_FALSE(Player()->bags[2]);
    ASSERT_TRUE(Player()->bags[3]);
    EXPECT_EQ(Player()->bags[3]->bagId, 12u);
    EXPECT_EQ(Player()->bags[3]->bagSlot, 3u);
    EXPECT_EQ(Seen(), (std::vector<ItemSeen>{{UI_MSG_BAG_SLOTS_SWAPPED, {1, 2, 3}}}));
    // Equal slots: nothing.
    m_seen.clear();
    // Equal slots are a valid request that changes nothing: the message is accepted and the
    // windows hear nothing.
    m.slot1 = m.slot2 = 3;
    EXPECT_TRUE(Deliver(m));
    EXPECT_TRUE(Seen().empty());
}

TEST_F(ItemBagTest, AShrinkingBagKeepsItsFirstSlotsAndLetsGoOfTheRest) {
    MakeItem(5);
    MakeItem(6);
    // Slots 4 and 15 lie on either side of the new end at 10.
    Put(ITEM_SMSG_ITEM_ADD, 1, 5, 10, 4);
    Put(ITEM_SMSG_ITEM_ADD, 1, 6, 10, 15);
    m_seen.clear();
    ItemRecvBagResize m{};
    m.inventory = 1;
    m.bag = 10;
    m.slotCount = 10;
    EXPECT_TRUE(Deliver(m));
    // The removal is told before the new size, so the windows hear of slot 15 while their bag
    // still has it.
    EXPECT_EQ(Seen(), (std::vector<ItemSeen>{{UI_MSG_ITEM_REMOVED, {1, 6, 0, 15}}, {UI_MSG_BAG_RESIZED, {1, 0, 10}}}));
    EXPECT_EQ(Bag(10)->GetItem(4), Item(5));
    EXPECT_EQ(Bag(10)->itemCount, 1u);
    EXPECT_FALSE(Item(6)->parentBag);
    // The item of a lost slot goes anywhere afterwards, and a removal of it
    // finds nothing stale.
    Put(ITEM_SMSG_ITEM_MOVE, 1, 6, 10, 9);
    ItemRecvItemRemove remove{};
    remove.inventory = 1;
    remove.item = 6;
    EXPECT_TRUE(Deliver(remove));
    // The count went from 1 after the shrink to 2 with the move and back to 1, leaving item 5
    // alone.
    EXPECT_EQ(Bag(10)->itemCount, 1u);
}

TEST_F(ItemBagTest, ADeletedBagsIndexIsTakenFirst) {
    CBagTable& table = Context()->bagTable;
    std::vector<CBag*> bags;
    // Bags made here belong to no inventory, as Delete requires. Filling the table to six puts one
    // of them at index 3, past the two that SetUp makes.
    while (table.Count() < 6)
        bags.push_back(table.Create());
    CBag* third = table.At(3);
    ASSERT_TRUE(third);
    table.Delete(third);
    CBag* again = table.Create();
    // Compared by index: a table that ignored the freed one would put the new bag at the end, at
    // index 6.
    EXPECT_EQ(table.At(3), again);
}

TEST_F(ItemBagTest, EquipSetsOfAHeroInventoryDoNothing) {
    Inventory(2, 1);
    MakeBag(2, ITEM_BAG_KIND_EQUIP, 0, 31, ITEM_EQUIP_SLOTS);
    MakeItem(5, kMainType);
    m_seen.clear();
    Put(ITEM_SMSG_ITEM_ADD, 2, 5, 31, 0);
    ItemRecvWeaponSetSelect select{};
    select.inventory = 2;
    select.set = 2;
    // The messages for a hero's sets are accepted, not refused; they just have no effect.
    EXPECT_TRUE(Deliver(select));
    ItemRecvWeaponSet set{};
    set.inventory = 2;
    set.set = 1;
    set.mainItem = 5;
    EXPECT_TRUE(Deliver(set));
    // Equipping is told as usual, but no item mask or set message follows.
    EXPECT_EQ(Seen(), (std::vector<ItemSeen>{{UI_MSG_ITEM_EQUIPPED, {2, 5, 0, 1}}}));
    EXPECT_EQ(ItemCliFindInventory(2)->currentEquipSet, 0u);
    EXPECT_EQ(Item(5)->equipSetMask, 0u);
}

TEST_F(ItemBagTest, BagsAreAnnouncedWithTheirItemsAndRemovedBeforeTheirSlotEmpties) {
    MakeItem(7, ITEM_TYPE_BAG);
    MakeItem(8);
    Put(ITEM_SMSG_ITEM_ADD, 1, 7, 10, 0);
    Put(ITEM_SMSG_ITEM_ADD, 1, 8, 10, 1);
    m_seen.clear();
    // The bag item becomes the bag of slot 1.
    ItemRecvBagFromItem from{};
    from.inventory = 1;
    from.bagSlot = 1;
    from.bag = 11;
    from.slotCount = 5;
    from.bagItem = 7;
    EXPECT_TRUE(Deliver(from));
    Put(ITEM_SMSG_ITEM_MOVE, 1, 8, 11, 2);
    ItemRecvBagDetach detach{};
    detach.inventory = 1;
    detach.bag = 11;
    EXPECT_TRUE(Deliver(detach));
    // The third word of the item messages is the bag slot, not the bag id: item 8 goes from 0 to
    // 1, not from 10 to 11. Item 7 leaves its bag before it is announced as one, and on detaching,
    // item 8 is removed while bag slot 1 still exists for the windows.
    EXPECT_EQ(Seen(), (std::vector<ItemSeen>{
                          {UI_MSG_ITEM_REMOVED, {1, 7, 0, 0}},
                          {UI_MSG_BAG_ADDED, {1, 1, 7}},
                          {UI_MSG_ITEM_REMOVED, {1, 8, 0, 1}},
                          {UI_MSG_ITEM_ADDED, {1, 8, 1, 2}},
                          {UI_MSG_ITEM_REMOVED, {1, 8, 1, 2}},
                          {UI_MSG_BAG_REMOVED, {1, 1}},
                      }));
    EXPECT_FALSE(Item(7)->bag);
    EXPECT_FALSE(Item(8)->IsInInventory());
    EXPECT_FALSE(Player()->bags[1]);
}

TEST_F(ItemBagTest, HeldItemsSetSelectionAndCompactionAreTold) {
    MakeItem(5, kMainType);
    MakeItem(9, ITEM_TYPE_BUNDLE);
    MakeItem(7);
    Put(ITEM_SMSG_ITEM_ADD, 1, 5, 30, 0);
    Put(ITEM_SMSG_ITEM_ADD, 1, 7, 10, 3);
    m_seen.clear();
    ItemRecvHeldItem held{};
    held.inventory = 1;
    held.item = 9;
    EXPECT_TRUE(Deliver(held));
    ItemRecvWeaponSetSelect select{};
    select.inventory = 1;
    select.set = 2;
    EXPECT_TRUE(Deliver(select));
    EXPECT_TRUE(Deliver(select));   // the current set: nothing
    ItemRecvWeaponSet set{};
    set.inventory = 1;
    set.set = 1;
    set.mainItem = 5;
    EXPECT_TRUE(Deliver(set));
    ItemRecvBagCompact compact{};
    compact.inventory = 1;
    compact.bag = 10;
    EXPECT_TRUE(Deliver(compact));
    // The held item takes over the main hand: item 5 is told again as not usable, then item 9 in
    // slot 0. Item 5 has been in set 0 since it was equipped and now joins set 1, so its mask is 1
    // + 2 = 3; selecting set 2 added no bit.
    EXPECT_EQ(Seen(), (std::vector<ItemSeen>{
                          {UI_MSG_ITEM_EQUIPPED, {1, 5, 0, 0}},
                          {UI_MSG_ITEM_EQUIPPED, {1, 9, 0, 1}},
                          {UI_MSG_WEAPON_SET_CHANGED, {1, 2}},
                          {UI_MSG_WEAPON_SET_ITEM_MASK, {1, 5, 3}},
                          {UI_MSG_WEAPON_SET_UPDATED, {1, 1}},
                          {UI_MSG_BAG_COMPACTED, {1, 0}},
                      }));
    EXPECT_EQ(Bag(10)->GetItem(0), Item(7));
    EXPECT_EQ(Item(7)->slot, 0u);
    // The held item goes from the table: the hands let go of it.
    ItemRecvExchange gone{};
    gone.deletedItem = 9;
    EXPECT_TRUE(Deliver(gone));
    // A pointer left here would outlive the deleted item.
    EXPECT_FALSE(Player()->heldItem);
}

TEST_F(ItemBagTest, GoldAndStorageGoldAreToldWithTheirNewAmounts) {
    ItemRecvGoldAdd add{};
    add.inventory = 1;
    add.amount = 300;
    EXPECT_TRUE(Deliver(add));
    ItemRecvGoldRemove remove{};
    remove.inventory = 1;
    remove.amount = 120;
    EXPECT_TRUE(Deliver(remove));
    ItemRecvStorageGoldAdd store{};
    store.inventory = 1;
    store.amount = 50;
    EXPECT_TRUE(Deliver(store));
    // The messages carry the new total and not the change: 300, then 300 - 120 = 180. Storage gold
    // is counted apart from it.
    EXPECT_EQ(Seen({UI_MSG_GOLD_CHARACTER_CHANGED, UI_MSG_GOLD_STORAGE_CHANGED}),
              (std::vector<ItemSeen>{{UI_MSG_GOLD_CHARACTER_CHANGED, {1, 300}},
                                     {UI_MSG_GOLD_CHARACTER_CHANGED, {1, 180}},
                                     {UI_MSG_GOLD_STORAGE_CHANGED, {1, 50}}}));
    EXPECT_EQ(ItemCliGetGold(), 180u);
}

}  // namespace
