// The item client's calls against the state the server's messages build:
// the queries with their guards, the modifier words, the gold text, the
// usable rule, the inventory and bag reads, the requests' records, and
// records replaced while bags, hands and sets hold them.
#include "game/item/item_fixture.h"

#include "game/item/itemapi.h"
#include "game/item/itemapi_internal.h"
#include "game/item/itemcode.h"
#include "game/item/itemtype.h"
#include "testing/zv_test.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace ItemClient;

namespace {

// World() builds this inventory, and the tests place items by these ids. Message ids and bag slots
// are different numbers: bag id 11 sits in bag slot 1, and an expected request record carries the
// bag id where the call was given the bag slot.
constexpr uint32_t kInventory = 1;
constexpr uint32_t kBag0 = 10;        // bag slot 0, 4 slots
constexpr uint32_t kBag1 = 11;        // bag slot 1, from bag item 30
constexpr uint32_t kEquipBag = 20;    // the equipped items
constexpr uint32_t kStorage = 40;     // bag slot 7

// Packs a modifier word: the property from bit 20 up, the value in the low 18 bits. The mask keeps
// an oversized value out of the property, and bits 18 and 19 stay 0. Word(648, 0x3FFFF) fills the
// whole value field and gives 0x2883FFFF.
uint32_t Word(uint32_t property, uint32_t value) { return (property << 20) | (value & 0x3FFFF); }
// The narrower form: a 10-bit value in bits 8 to 17, with the low byte left at 0. A test can OR a
// second number into that byte, as the PvP scan rows do with Short(1, 4) | 9.
uint32_t Short(uint32_t property, uint32_t value) { return (property << 20) | ((value & 0x3FF) << 8); }

// The helpers change the item state by delivering server messages instead of writing to the
// tables, so a query is checked against records made by the handlers. Each helper expects its
// message to be accepted, so broken setup shows up at the helper and not as a puzzling query
// result later.
class ItemApiTest : public ItemFixture {
protected:
    // An item with details, its code words, a formula and an inscription.
    void MakeCoded(uint32_t id, uint32_t type, uint32_t flags, std::vector<uint32_t> code, uint32_t quantity = 1,
                   uint32_t defId = 900, uint32_t formulaPlusOne = 0, uint32_t formulaValue = 0) {
        // Value-initialised, so the fields not set below go out as zero.
        ItemRecvFull m{};
        m.item = id;
        // The file id is derived from the item id, so a test can tell whose record it read: item 3
        // gives 5003. MakeGeneral uses 6000 as its base, which keeps the two kinds of record
        // apart.
        m.fileId = 5000 + id;
        m.type = type;
        m.flags = flags;
        m.value = 10;
        m.defId = defId;
        m.quantity = quantity;
        // The message carries the formula shifted by one so that 0 can mean no formula. Passing 6
        // makes the query answer 5; leaving the default 0 makes it answer ITEM_FORMULA_NONE.
        m.formulaPlusOne = formulaPlusOne;
        m.formulaParam = formulaValue;
        const char16_t* name = TextEncodeId(5000);
        // The length does not count the terminator, so one more character is copied to bring it
        // along.
        std::char_traits<char16_t>::copy(m.baseName, name, std::char_traits<char16_t>::length(name) + 1);
        // The count goes with the words copied below; an empty list gives an item that has its
        // details but no modifiers, so the modifier queries answer their defaults.
        m.codeCount = uint32_t(code.size());
        for (size_t k = 0; k < code.size(); ++k)
            m.code[k].modifier = code[k];
        EXPECT_TRUE(Deliver(m));
    }
    // Makes a live item whose details have not arrived. Queries on place work on it, those needing
    // details raise the IsDetailHigh assert, and the two definition queries answer false.
    void MakeGeneral(uint32_t id, uint32_t type) {
        ItemRecvGeneral m{};
        m.item = id;
        m.fileId = 6000 + id;
        m.type = type;
        EXPECT_TRUE(Deliver(m));
    }
    // Gives a live item its custom text. This is what ItemCliHasCustomText reports, what makes an
    // otherwise ordinary item not plain, and what description flag 0x04 appends.
    void Inscribe(uint32_t id, const char16_t* text) {
        ItemRecvCustomName m{};
        m.item = id;
        std::char_traits<char16_t>::copy(m.name, text, std::char_traits<char16_t>::length(text) + 1);
        EXPECT_TRUE(Deliver(m));
    }
    // Fills one weapon set of the player. An item id of 0 leaves that hand of the set empty, as in
    // WeaponSet(2, 1, 0). The items need not be equipped to be named here.
    void WeaponSet(uint32_t set, uint32_t main, uint32_t off) {
        ItemRecvWeaponSet m{};
        m.inventory = kInventory, m.set = set, m.mainItem = main, m.offItem = off;
        EXPECT_TRUE(Deliver(m));
    }
    // Puts an item in the player's hands; 0 empties them again, which a test must do before it
    // checks a rule that a held bundle would also trigger.
    void Hold(uint32_t item) {
        ItemRecvHeldItem m{};
        m.inventory = kInventory, m.item = item;
        EXPECT_TRUE(Deliver(m));
    }
    // A player inventory with two basic bags (the second from a bag item),
    // the equipment bag and a storage pane.
    void World() {
        // The order matters because later messages name what earlier ones made: the bags name the
        // inventory, and the bag-from-item message names item 30, which must be live by then.
        Inventory(kInventory);
        MakeBag(kInventory, ITEM_BAG_KIND_BASIC, 0, kBag0, 4);
        MakeItem(30, ITEM_TYPE_BAG);
        // This bag comes from an item, so item 30 counts as a bag in use: ItemCliGetBagItemId(1)
        // answers 30, and equipping 30 again asserts. Bag slot 0 has no such item and answers 0.
        ItemRecvBagFromItem fromItem{};
        fromItem.inventory = kInventory, fromItem.bagSlot = 1, fromItem.bag = kBag1, fromItem.slotCount = 2,
        fromItem.bagItem = 30;
        EXPECT_TRUE(Deliver(fromItem));
        MakeBag(kInventory, ITEM_BAG_KIND_EQUIP, 0, kEquipBag, ITEM_EQUIP_SLOTS);
        MakeBag(kInventory, ITEM_BAG_KIND_STORAGE, 7, kStorage, 3);
        // Drops what the setup messages left in m_seen, so a test that looks there starts from an
        // empty list.
        m_seen.clear();
    }
    // The words of the n-th record sent.
    std::vector<uint32_t> SentWords(size_t n) const {
        // Uses at(), so asking for a record that was not sent throws instead of reading past the
        // end. Callers that cannot be sure check the size of m_sent first.
        const std::vector<uint8_t>& bytes = m_sent.at(n);
        // Whole 32-bit words only: the division drops up to three trailing bytes. Word 0 is the
        // message id, so destroying item 2 reads back as {111, 2}.
        std::vector<uint32_t> words(bytes.size() / 4);
        // Copied as bytes, because a byte buffer need not be aligned for reading as uint32_t.
        std::memcpy(words.data(), bytes.data(), words.size() * 4);
        return words;
    }
};

// Each query of one item, read from a record the messages made.
TEST_F(ItemApiTest, ItemQueriesReadTheRecordAndItsPlace) {
    // Has to come before the placements below, which name its inventory and bags.
    World();
    // The 6 is the formula plus one, so the query must answer 5, with 9 as its value. Definition
    // 700 differs from the helper's default of 900, so a mixed-up record would show.
    MakeCoded(1, 2, 0, {}, 1, 700, 6, 9);         // a weapon with formula 5
    MakeCoded(2, 4, ITEM_FLAG_NOT_PLAIN, {});     // armour, not plain
    // Two things at once: the flag moves definition 701 to the second kind, so only the flagged
    // query finds it, and the stack of 3 makes the item not plain without the plain flag being
    // involved.
    MakeCoded(3, 2, ITEM_FLAG_DEF_SECOND_KIND, {}, 3, 701);
    MakeCoded(4, 0, 0, {});                       // type 0: never equipped
    MakeGeneral(5, 2);                            // no details yet
    MakeItem(31, ITEM_TYPE_BAG);                  // a bag item providing no bag
    Put(ITEM_SMSG_ITEM_ADD, kInventory, 1, kEquipBag, 0);
    Put(ITEM_SMSG_ITEM_ADD, kInventory, 2, kBag1, 1);
    Put(ITEM_SMSG_ITEM_ADD, kInventory, 3, kBag0, 2);
    Put(ITEM_SMSG_ITEM_ADD, kInventory, 4, kStorage, 0);
    Inscribe(4, u"Mine");
    // Item 1 is named in set 2 and is also equipped, while no select message has changed the
    // current set. The mask row therefore expects bit 2 and bit 0, which is 5.
    WeaponSet(2, 1, 0);

    // The reads are stored as functions, so they run in the loop after the whole state is built,
    // and the text names the row that failed.
    struct Row {
        const char* what;
        std::function<uint32_t()> read;
        uint32_t expected;
    };
    uint32_t count = 99;
    uint32_t def = 99;
    // Id 77 was never made and stands for an id that is not live. The rows use it and 0 only with
    // calls that answer for such ids; the calls that assert on them are covered by the guard test.
    const Row rows[] = {
        {"formula", [] { return ItemCliGetFormula(1); }, 5},
        {"formula value", [] { return ItemCliGetFormulaValue(1); }, 9},
        {"no formula", [] { return ItemCliGetFormula(2); }, ITEM_FORMULA_NONE},
        {"no formula value", [] { return ItemCliGetFormulaValue(2); }, 0},
        {"profession", [] { return ItemCliGetProfession(1); }, ITEM_PROFESSION_NONE},
        {"equip slot equipped", [] { return ItemCliGetEquipSlot(1); }, 0},
        {"equip slot in a bag", [] { return ItemCliGetEquipSlot(2); }, ITEM_EQUIP_SLOTS},
        {"bag slot", [] { return ItemCliGetBagSlot(2); }, 1},
        {"bag slot storage", [] { return ItemCliGetBagSlot(4); }, 7},
        {"bag slot in none", [] { return ItemCliGetBagSlot(5); }, ITEM_BAG_SLOT_NONE},
        {"slot index", [] { return ItemCliGetSlotIndex(3); }, 2},
        {"in inventory", [] { return uint32_t(ItemCliIsInInventory(3)); }, 1},
        {"not in inventory", [] { return uint32_t(ItemCliIsInInventory(5)); }, 0},
        {"inventory id", [] { return ItemCliGetInventoryId(2); }, kInventory},
        {"inventory id of none", [] { return ItemCliGetInventoryId(5); }, 0},
        {"inventory id not live", [] { return ItemCliGetInventoryId(77); }, 0},
        {"inventory id 0", [] { return ItemCliGetInventoryId(0); }, 0},
        {"bag of a bag item", [&] { return ItemCliGetItemBag(30, &count) * 100 + count; }, 101},
        {"bag of a bag item without one", [&] { return ItemCliGetItemBag(31, &count) * 100 + count; }, 2100},
        {"bag of another item", [&] { return ItemCliGetItemBag(1, &count) * 100 + count; }, 2100},
        {"can equip a weapon", [] { return uint32_t(ItemCliCanEquip(1)); }, 1},
        {"can equip type 0", [] { return uint32_t(ItemCliCanEquip(4)); }, 0},
        {"can equip a bag", [] { return uint32_t(ItemCliCanEquip(30)); }, 0},
        {"slot mask armour", [] { return ItemCliGetEquipSlotMask(2); }, 1u << 5},
        {"slot mask bag", [] { return ItemCliGetEquipSlotMask(30); }, 0},
        {"type slot", [] { return ItemCliTypeGetEquipSlot(12); }, 1},
        {"type slot out of range", [] { return ItemCliTypeGetEquipSlot(ITEM_TYPES); }, ITEM_EQUIP_SLOTS},
        {"weapon-set mask", [] { return ItemCliGetWeaponSetMask(1); }, 1u | 1u << 2},   // the current set too
        {"custom text", [] { return uint32_t(ItemCliHasCustomText(4)); }, 1},
        {"no custom text", [] { return uint32_t(ItemCliHasCustomText(1)); }, 0},
        {"plain", [] { return uint32_t(ItemCliIsPlain(1)); }, 1},
        {"not plain: flag", [] { return uint32_t(ItemCliIsPlain(2)); }, 0},
        {"not plain: stack", [] { return uint32_t(ItemCliIsPlain(3)); }, 0},
        {"not plain: inscribed", [] { return uint32_t(ItemCliIsPlain(4)); }, 0},
        {"item def", [&] { return ItemCliGetItemDef(1, &def) * 1000 + def; }, 1700},
        {"item def of the second kind", [&] { return ItemCliGetItemDef(3, &def) * 1000 + def; }, 0},
        {"flagged def", [&] { return ItemCliGetFlaggedItemDef(3, &def) * 1000 + def; }, 1701},
        {"flagged def of the first kind", [&] { return ItemCliGetFlaggedItemDef(1, &def) * 1000 + def; }, 0},
        {"item def without details", [&] { return ItemCliGetItemDef(5, &def) * 1000 + def; }, 0},
        {"item def not live", [&] { return ItemCliGetItemDef(77, &def) * 1000 + def; }, 0},
        {"validate 0", [] { return uint32_t(ItemCliValidate(0)); }, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.read(), row.expected) << row.what;

    ItemCliData data{};
    // Stops the test on failure, since the comparisons below would otherwise read a struct that
    // was never filled. The expected numbers come from MakeCoded: 5000 + 3, the given definition,
    // and the fixed value 10.
    ASSERT_TRUE(ItemCliGetData(3, &data));
    EXPECT_EQ(data.fileId, 5003u);
    EXPECT_EQ(data.itemDef, 701u);
    EXPECT_EQ(data.value, 10u);
}

// Each modifier read with its id present, and its default without.
TEST_F(ItemApiTest, ModifierWordsAndTheirDefaults) {
    // Item 1 carries a word for most of the modifiers read below. Item 2 has one word of an
    // unrelated id, so its defaults come from a search that finds no match, not from an empty
    // list.
    MakeCoded(1, 2, 0,
              {Short(587, 3), Word(590, 0x123), Short(592, 7), Word(598, 2), Short(606, 4), Word(614, 77),
               Word(647, 5), Word(648, 0x3FFFF)});
    MakeCoded(2, 2, 0, {Short(1, 4)});
    // Word 603 names the item type an upgrade fits, but it counts only on an item of type
    // component. Item 4 has the same word with type 2 and must still answer ITEM_TYPES.
    MakeCoded(3, ITEM_TYPE_COMPONENT, 0, {Short(603, 12)});
    MakeCoded(4, 2, 0, {Short(603, 12)});   // not a component: no upgrade type
    MakeCoded(5, 2, ITEM_FLAG_PVP, {Word(630, 7)});
    // Index 400 lies beyond the PvP items: the create request takes 339 and asserts on 340. This
    // query has to answer 0 for it and not assert.
    MakeCoded(6, 2, ITEM_FLAG_PVP, {Word(630, 400)});
    MakeCoded(7, 2, 0, {Word(630, 7)});
    // Shared by the two dye rows through capture by reference, so it has to outlive the table.
    uint32_t components = 99;
    struct Row {
        const char* what;
        std::function<uint32_t(uint32_t)> read;
        uint32_t with;      // item 1
        uint32_t without;   // item 2
    };
    const Row rows[] = {
        {"damage type", ItemCliGetDamageType, 3, ITEM_DAMAGE_TYPE_NONE},
        {"dye", [&](uint32_t id) { return ItemCliGetDye(id, &components); }, 0x123, ITEM_DYE_NONE},
        {"dye components", [&](uint32_t id) { ItemCliGetDye(id, &components); return components; }, 0x123, 0},
        {"element", ItemCliGetElement, 7, ITEM_ELEMENTS},
        {"carry style", ItemCliGetCarryStyle, 2, 0},
        {"tool", ItemCliGetTool, 4, ITEM_TOOLS},
        {"unlock value", ItemCliGetUnlockValue, 77, 0},
        {"book", ItemCliGetBook, 5, ITEM_BOOK_NONE},
        {"book page mask", ItemCliGetBookPageMask, 0x3FFFF, 0},
        {"upgrade type", ItemCliGetUpgradeItemType, ITEM_TYPES, ITEM_TYPES},
        {"PvP index", ItemCliGetPvpItemIndex, 0, 0},
    };
    // Item 1 is read before item 2 on purpose: the dye components row leaves 0x123 in the shared
    // variable, so the 0 expected for item 2 can appear only if the call writes it.
    for (const Row& row : rows) {
        EXPECT_EQ(row.read(1), row.with) << row.what;
        EXPECT_EQ(row.read(2), row.without) << row.what;
    }
    EXPECT_EQ(ItemCliGetUpgradeItemType(3), 12u);
    EXPECT_EQ(ItemCliGetUpgradeItemType(4), ITEM_TYPES);
    // The catalogue's PvP rows are empty: an index that names one reads 0,
    // as do an index past the table and an item without the PvP flag.
    EXPECT_EQ(ItemCliGetPvpItemIndex(5), 0u);
    EXPECT_EQ(ItemCliGetPvpItemIndex(6), 0u);
    EXPECT_EQ(ItemCliGetPvpItemIndex(7), 0u);
}

// In these words the attribute sits in bits 8 to 17 and the value in the low byte: Short(633, 6) |
// 2 means attribute 6 with value 2. The result tells whether a word of id 633 decided, not whether
// an attribute was found.
TEST_F(ItemApiTest, PvpAttributeScanStopsAtTheFirstOfItsOwnId) {
    struct Row {
        std::vector<uint32_t> words;
        bool found;
        uint32_t attribute, value;
    };
    // Row two keeps 4 and 9 from the id 1 word but answers false. In row three the first 633 word
    // replaces them with 6 and 2, and the second is not reached. In row four the 633 word comes
    // first, so the later id 1 word changes nothing. In row five the terminator ends the scan
    // before the 633 word, which leaves 51 and 0.
    const Row rows[] = {
        {{}, false, ITEM_PVP_ATTRIBUTE_NONE, 0},
        {{Short(1, 4) | 9}, false, 4, 9},
        {{Short(1, 4) | 9, Short(633, 6) | 2, Short(633, 7) | 3}, true, 6, 2},
        {{Short(633, 6) | 2, Short(1, 4) | 9}, true, 6, 2},
        {{ITEM_CODE_TERMINATOR, Short(633, 6) | 2}, false, ITEM_PVP_ATTRIBUTE_NONE, 0},
    };
    for (const Row& row : rows) {
        uint32_t attribute = 0, value = 0;
        // For the empty row data() may be null, so the scan must rely on the count and read no
        // word.
        EXPECT_EQ(ItemApiScanPvpAttribute(row.words.data(), uint32_t(row.words.size()), &attribute, &value),
                  row.found);
        EXPECT_EQ(attribute, row.attribute);
        EXPECT_EQ(value, row.value);
    }
    // The value starts at 7 so that the expected 0 proves the call writes its outputs even when it
    // answers false.
    uint32_t attribute = 0, value = 7;
    EXPECT_FALSE(ItemCliGetPvpItemAttribute(3, &attribute, &value));
    EXPECT_EQ(attribute, ITEM_PVP_ATTRIBUTE_NONE);
    EXPECT_EQ(value, 0u);
}

// The expected results are computed with the rule functions themselves. The test therefore checks
// that ItemCliCanApplyUpgrade feeds them the right items and adds the component and profession
// conditions; it does not pin down what the rules say for given types.
TEST_F(ItemApiTest, UpgradesFitByTypeProfessionAndClass) {
    MakeCoded(1, 2, 0, {});                                   // a weapon
    MakeCoded(2, ITEM_TYPE_COMPONENT, 0, {Short(603, 2)});    // for weapons of type 2
    MakeCoded(3, ITEM_TYPE_COMPONENT, 0, {Short(603, 4)});    // for armour
    MakeCoded(4, 2, 0, {Short(603, 2)});                      // not a component
    MakeCoded(5, ITEM_TYPE_COMPONENT, 0, {Short(603, 2)});
    // Only component 5 gets a profession here. It otherwise matches component 2, so the refusal
    // below can come only from the profession.
    ItemRecvProfession profession{};
    profession.item = 5, profession.profession = 3;
    EXPECT_TRUE(Deliver(profession));
    const bool expected = ItemUpgradeFitsFlags(0, 2, 0, true) && ItemUpgradeFitsClass(2, 2);
    EXPECT_EQ(ItemCliCanApplyUpgrade(1, 2), expected);
    EXPECT_EQ(ItemCliCanApplyUpgrade(1, 3), ItemUpgradeFitsFlags(0, 2, 0, true) && ItemUpgradeFitsClass(4, 2));
    EXPECT_FALSE(ItemCliCanApplyUpgrade(1, 4));
    EXPECT_FALSE(ItemCliCanApplyUpgrade(1, 5));   // another profession's
    // Reuses the message with profession 3 still in it, now for the base item. With both
    // professions equal, component 5 must give the same answer as component 2 gave.
    profession.item = 1;
    EXPECT_TRUE(Deliver(profession));
    EXPECT_EQ(ItemCliCanApplyUpgrade(1, 5), expected);
}

// A platinum is 1000 gold. Below that the text has gold alone, and an exact multiple has platinum
// alone. Otherwise it has both: 1500 splits into 1 and 500. The flag picks between 2501 and 2500
// for the mixed form only, so 4000000 with flag 7 still uses 2499.
TEST_F(ItemApiTest, GoldTextsByAmountAndForm) {
    struct Row {
        uint32_t amount, flag;
        // Held as a string and not as a pointer, so the expected text is copied while the table is
        // built and does not depend on the encoder's result lasting through later calls.
        std::u16string expected;
    };
    const Row rows[] = {
        {999, 0, TextEncode(2498, 1, 999u, 0)},
        {0, 0, TextEncode(2498, 1, 0u, 0)},
        {1000, 0, TextEncode(2499, 1, 1u, 0)},
        {1500, 0, TextEncode(2501, 1, 1u, 2, 500u, 0)},
        {1500, 1, TextEncode(2500, 1, 1u, 2, 500u, 0)},
        {4000000, 7, TextEncode(2499, 1, 4000u, 0)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(std::u16string(ItemCliGoldText(row.amount, row.flag)), row.expected) << row.amount;
}

TEST_F(ItemApiTest, DescriptionsCarryTheInscriptionAndTheNote) {
    MakeCoded(1, 2, ITEM_FLAG_EXTRA_NOTE, {Short(587, 3)});
    MakeCoded(2, 2, 0, {});
    Inscribe(2, u"Ann's");
    // The two reads differ in bit 0x10 alone, so any difference between them is the note.
    const std::u16string plain = ItemCliGetDescription(1, 0x01, 0);
    const std::u16string noted = ItemCliGetDescription(1, 0x11, 0);
    // A note on an empty text stands alone; on any other text id 2 is appended first and then the
    // note. Both cases are written out because the plain text of this item may be either.
    EXPECT_EQ(noted, plain.empty() ? std::u16string(TextEncodeId(77462))
                                   : std::u16string(TextAppendId(TextAppendId(plain.c_str(), 2), 77462)));
    // Item 2 has no note flag: 0x10 adds nothing; 0x04 adds the inscription.
    const std::u16string bare = ItemCliGetDescription(2, 0x11, 0);
    // 0x05 is 0x01 with 0x04 added, so the bare text read above is the exact starting point for
    // the inscription.
    const std::u16string inscribed = ItemCliGetDescription(2, 0x05, 0);
    EXPECT_EQ(bare, std::u16string(ItemCliGetDescription(2, 0x01, 0)));
    const std::u16string custom = TextEncode(2503, 7, u"Ann's", 0);
    if (bare.empty())
        EXPECT_EQ(inscribed, custom);
    else
        EXPECT_EQ(inscribed, std::u16string(TextAppend(TextAppendId(bare.c_str(), 2), 2503, 7, u"Ann's", 0)));
    // The cached texts stand for flags 0xFD and up with the item's own
    // quantity.
    const char16_t* name = nullptr;
    const char16_t* extra = nullptr;
    ItemCliBuildNameDefault(1, 0xFF, 0, &name, &extra);
    EXPECT_EQ(std::u16string(name), Item(1)->fullName);
    EXPECT_EQ(std::u16string(ItemCliGetName(1, 0x03, 0)), Item(1)->fullName);
    EXPECT_EQ(std::u16string(ItemCliGetDescription(1, 0xE5, 0)), Item(1)->description);
}

// An item can sit in its slot and still not be usable. A held bundle disables the two hand slots,
// a two-handed weapon disables the off-hand, and armour is unaffected by the bundle. The id is
// still reported in these cases, so callers must look at both results.
TEST_F(ItemApiTest, TheUsableRuleOfEquippedItems) {
    World();
    MakeCoded(1, 2, 0, {});                      // one-handed weapon
    MakeCoded(2, 12, 0, {});                     // off-hand
    MakeCoded(3, 4, 0, {});                      // armour
    MakeCoded(4, 2, ITEM_FLAG_TWO_HANDED, {});   // two-handed weapon
    MakeCoded(5, ITEM_TYPE_BUNDLE, 0, {});
    Put(ITEM_SMSG_ITEM_ADD, kInventory, 1, kEquipBag, 0);
    Put(ITEM_SMSG_ITEM_ADD, kInventory, 2, kEquipBag, 1);
    Put(ITEM_SMSG_ITEM_ADD, kInventory, 3, kEquipBag, 5);
    auto usable = [](uint32_t slot) {
        // Starts as true, so a false in the results below was written by the call.
        bool u = true;
        const uint32_t item = ItemCliGetEquippedItem(kInventory, slot, &u);
        return std::pair<uint32_t, bool>(item, u);
    };
    EXPECT_EQ(usable(0), std::make_pair(1u, true));
    EXPECT_EQ(usable(1), std::make_pair(2u, true));
    EXPECT_EQ(usable(5), std::make_pair(3u, true));
    EXPECT_EQ(usable(3), std::make_pair(0u, false));   // empty
    // The same three slots are read again with nothing changed but the hands, so the change in
    // slots 0 and 1 is due to the bundle.
    Hold(5);                                            // a bundle in the hands
    EXPECT_EQ(usable(0), std::make_pair(1u, false));
    EXPECT_EQ(usable(1), std::make_pair(2u, false));
    EXPECT_EQ(usable(5), std::make_pair(3u, true));
    // Needed before the two-handed case: with the bundle still held, slot 1 would be unusable for
    // the wrong reason and slot 0 could not be usable.
    Hold(0);
    ItemRecvItemMove move{};
    // Frees equipment slot 0 for the two-handed weapon added next. The off-hand item stays in slot
    // 1, which gives the pair the last rule is about.
    move.inventory = kInventory, move.item = 1, move.bag = kBag0, move.slot = 0;
    EXPECT_TRUE(Deliver(move));
    Put(ITEM_SMSG_ITEM_ADD, kInventory, 4, kEquipBag, 0);
    EXPECT_EQ(usable(0), std::make_pair(4u, true));
    EXPECT_EQ(usable(1), std::make_pair(2u, false));   // beside a two-handed weapon
    // The sets: a two-handed weapon's set reports no off-hand item.
    WeaponSet(1, 4, 2);
    WeaponSet(2, 1, 2);
    // Filled with 9, so the zeros expected below must be written by the call.
    uint32_t items[2] = {9, 9};
    ItemCliGetWeaponSetItems(1, items);
    EXPECT_EQ(items[0], 4u);
    EXPECT_EQ(items[1], 0u);
    ItemCliGetWeaponSetItems(2, items);
    EXPECT_EQ(items[0], 1u);
    EXPECT_EQ(items[1], 2u);
    // No message filled set 3, and it reads as two zeros. It is also the last valid set, since 4
    // asserts.
    ItemCliGetWeaponSetItems(3, items);
    EXPECT_EQ(items[0], 0u);
    EXPECT_EQ(items[1], 0u);
    ItemRecvWeaponSetSelect select{};
    select.inventory = kInventory, select.set = 2;
    EXPECT_TRUE(Deliver(select));
    EXPECT_EQ(ItemCliGetWeaponSet(), 2u);
}

TEST_F(ItemApiTest, InventoriesAndBagsAsTheWindowsReadThem) {
    // Asked before World(), when there is no player inventory; this call answers false where
    // ItemCliGetPlayerInventory would assert.
    EXPECT_FALSE(ItemCliHasPlayerInventory());
    World();
    EXPECT_TRUE(ItemCliHasPlayerInventory());
    EXPECT_EQ(ItemCliGetPlayerInventory(), kInventory);
    // Items 1, 3, 4 and 5 share definition 700 but lie in different kinds of bag, so the search
    // has to filter by place as well as by definition.
    MakeCoded(1, 2, 0, {}, 1, 700);
    MakeCoded(2, 2, 0, {}, 1, 701);
    MakeCoded(3, 2, 0, {}, 1, 700);
    MakeCoded(4, 2, 0, {}, 1, 700);
    MakeCoded(5, 4, 0, {}, 1, 700);
    // Item 1 goes behind item 2 in the bag, so a walk by slot gives 2 then 1 and cannot be
    // confused with one by item id.
    Put(ITEM_SMSG_ITEM_ADD, kInventory, 1, kBag0, 3);
    Put(ITEM_SMSG_ITEM_ADD, kInventory, 2, kBag0, 0);
    Put(ITEM_SMSG_ITEM_ADD, kInventory, 3, kBag1, 0);
    Put(ITEM_SMSG_ITEM_ADD, kInventory, 4, kStorage, 0);   // not a basic bag
    Put(ITEM_SMSG_ITEM_ADD, kInventory, 5, kEquipBag, 5);
    ItemRecvStorageGoldAdd gold{};
    gold.inventory = kInventory, gold.amount = 1234;
    EXPECT_TRUE(Deliver(gold));

    struct Row {
        const char* what;
        std::function<uint32_t()> read;
        uint32_t expected;
    };
    // The search walks the basic bags by position: from the start it finds item 1 in bag slot 0,
    // after 1 it finds 3 in bag slot 1, and after 3 it gives 0, because 4 is in storage and 5 is
    // equipped. Bag slots 0 to 4 are basic. Slots -1 and 40 show that the bag id query answers 0
    // for places outside the table.
    const Row rows[] = {
        {"bag id -1", [] { return ItemCliGetBagId(-1); }, 0},
        {"bag id", [] { return ItemCliGetBagId(0); }, kBag0},
        {"bag id empty slot", [] { return ItemCliGetBagId(2); }, 0},
        {"bag id past the table", [] { return ItemCliGetBagId(40); }, 0},
        {"bag item", [] { return ItemCliGetBagItemId(1); }, 30},
        {"no bag item", [] { return ItemCliGetBagItemId(0); }, 0},
        {"bag item count", [] { return ItemCliGetBagItemCount(0); }, 2},
        {"bag size", [] { return ItemCliGetBagSize(1); }, 2},
        {"bag size empty slot", [] { return ItemCliGetBagSize(3); }, 0},
        {"basic -1", [] { return uint32_t(ItemCliIsBagSlotBasic(-1)); }, 0},
        {"basic 4", [] { return uint32_t(ItemCliIsBagSlotBasic(4)); }, 1},
        {"basic 5", [] { return uint32_t(ItemCliIsBagSlotBasic(5)); }, 0},
        {"storage gold", [] { return ItemCliGetGoldStorage(); }, 1234},
        {"storage panes", [] { return ItemCliGetStorageBagCount(); }, 1},
        {"first of a definition", [] { return ItemCliFindItemByDef(700, 0); }, 1},
        {"next of a definition", [] { return ItemCliFindItemByDef(700, 1); }, 3},
        {"last of a definition", [] { return ItemCliFindItemByDef(700, 3); }, 0},
        {"after one in storage", [] { return ItemCliFindItemByDef(700, 4); }, 0},
        {"a definition nobody has", [] { return ItemCliFindItemByDef(9, 0); }, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.read(), row.expected) << row.what;

    // Starts with an entry of its own, which must be gone afterwards: the call replaces the
    // contents and does not append. The result has one entry for each of the bag's four slots, so
    // an index is a slot number.
    std::vector<uint32_t> slots = {7};
    ItemCliGetBagItems(0, &slots);
    EXPECT_EQ(slots, (std::vector<uint32_t>{2, 0, 0, 1}));
    ItemCliGetBagItems(2, &slots);   // no bag: untouched
    EXPECT_EQ(slots, (std::vector<uint32_t>{2, 0, 0, 1}));

    uint32_t ids[8] = {};
    uint32_t count = 0;
    // Bag slot 0 gives 2 and 1, bag slot 1 gives 3, and the equipped 5 comes last. Item 4 in
    // storage is left out.
    ItemCliGetInventoryItems(kInventory, 8, ids, &count);
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + count), (std::vector<uint32_t>{2, 1, 3, 5}));
    // With room for two, the list is cut short and the count is the number written, not the number
    // there are, so a caller cannot learn from it that items were dropped.
    ItemCliGetInventoryItems(kInventory, 2, ids, &count);
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + count), (std::vector<uint32_t>{2, 1}));
}

TEST_F(ItemApiTest, EquipmentDataIsABlockOnceTheServerFilledIt) {
    World();
    uint8_t block[ITEM_EQUIP_DATA_BYTES];
    // Filled with a non-zero pattern to prove that the call clears all 200 bytes even when it
    // answers false.
    std::memset(block, 0xAB, sizeof block);
    EXPECT_FALSE(ItemCliHasEquipData(kInventory));
    EXPECT_FALSE(ItemCliHasEquipData(77));
    EXPECT_FALSE(ItemCliGetEquipData(kInventory, block));
    EXPECT_EQ(std::vector<uint8_t>(block, block + sizeof block), std::vector<uint8_t>(sizeof block, 0));
    ItemCliRequestEquipData(kInventory);
    // Record 0 is this request because nothing before it in the test has sent one.
    EXPECT_EQ(SentWords(0), (std::vector<uint32_t>{ITEM_CMSG_REQUEST_EQUIP_DATA, kInventory}));
    ItemRecvEquipData data{};
    data.inventory = kInventory;
    data.entriesCount = 2;
    // The third field says how many of the next three count. Here it is 2, so 30 and 31 are kept
    // and 32 becomes 0 in the block. In the second entry it is 0, so 40, 41 and 42 all become 0.
    data.entries[0] = {5, 12, 2, 30, 31, 32, 7};
    data.entries[1] = {0, 3, 0, 40, 41, 42, 1};
    EXPECT_TRUE(Deliver(data));
    EXPECT_TRUE(ItemCliHasEquipData(kInventory));
    ASSERT_TRUE(ItemCliGetEquipData(kInventory, block));
    // Fifty words are exactly the 200 bytes of the block. Word 0 is the entry count and seven
    // words follow for each entry, so two entries fill the first 15.
    uint32_t words[50];
    std::memcpy(words, block, sizeof words);
    EXPECT_EQ(std::vector<uint32_t>(words, words + 15),
              (std::vector<uint32_t>{2, 5, 12, 2, 30, 31, 0, 7, 0, 3, 0, 0, 0, 0, 1}));
    // A new request makes the block wait for the server again.
    ItemCliRequestEquipData(kInventory);
    EXPECT_FALSE(ItemCliHasEquipData(kInventory));
}

// Every request's record as it leaves, and the cases that send nothing.
TEST_F(ItemApiTest, RequestsSendTheirRecords) {
    World();
    // A stack of 5, so a split of 2 is sent and a split of 6 is refused.
    MakeCoded(1, 2, 0, {}, 5);
    MakeCoded(2, 2, 0, {});
    MakeItem(31, ITEM_TYPE_BAG);
    Put(ITEM_SMSG_ITEM_ADD, kInventory, 1, kBag0, 1);
    // The record has room for ITEM_DYE_MIX_MAX dyes: two dyes go out as count 2, then 2, 1, 0, 0
    // in the order given.
    const uint32_t dyes[] = {2, 1};
    // These travel as 16-bit values, two to a word: 5 and 389 share one word as 5 | 389 << 16, and
    // the unused third leaves the next word 0.
    const uint32_t unlocks[] = {5, 389};
    struct Row {
        const char* what;
        std::function<void()> request;
        std::vector<uint32_t> expected;   // empty: nothing sent
    };
    // Requests leave the item state alone, so the rows do not affect each other. Bag numbers vary
    // by request. Equip bag sends the bag slot plus one, with 0 for anywhere: -1 gives 0 and 3
    // gives 4. Unequip bag sends the target bag's id and the slot plus one. Taking from a book
    // sends bag id 0 for both -1 and 21, but sends nothing for a real bag slot without a bag.
    // Moving to -1 ignores the given slot and picks the first free one.
    const Row rows[] = {
        {"book action", [] { ItemCliBookAction(1); }, {107, 1}},
        {"book put", [] { ItemCliBookPutItem(1, 2, 17); }, {108, 1, 2, 17}},
        {"book take to no bag", [] { ItemCliBookTakeItem(1, 3, -1, 4); }, {109, 1, 3, 0, 4}},
        {"book take to slot 21", [] { ItemCliBookTakeItem(1, 3, 21, 4); }, {109, 1, 3, 0, 4}},
        {"book take to a bag", [] { ItemCliBookTakeItem(1, 3, 1, 0); }, {109, 1, 3, kBag1, 0}},
        {"book take to an empty bag slot", [] { ItemCliBookTakeItem(1, 3, 4, 0); }, {}},
        {"destroy", [] { ItemCliDestroyItem(2); }, {111, 2}},
        {"dye", [&] { ItemCliDye(1, 2, dyes); }, {112, 1, 2, 2, 1, 0, 0}},
        {"equip bag anywhere", [] { ItemCliEquipBag(31, -1); }, {113, 31, 0}},
        {"equip bag in slot 3", [] { ItemCliEquipBag(31, 3); }, {113, 31, 4}},
        {"use on item", [] { ItemCliUseOnItem(1, 2); }, {114, 1, 2}},
        {"skill tome", [] { ItemCliUseSkillTome(2, 300); }, {115, 2, 300}},
        {"activate", [] { ItemCliActivateItem(2); }, {118, 2}},
        {"move", [] { EXPECT_TRUE(ItemCliMoveItem(2, 1, 1)); }, {120, 2, kBag1, 1}},
        {"move to the first free slot", [] { EXPECT_TRUE(ItemCliMoveItem(2, -1, 3)); }, {120, 2, kBag0, 0}},
        {"move to its own place", [] { EXPECT_FALSE(ItemCliMoveItem(1, 0, 1)); }, {}},
        {"move to no bag", [] { EXPECT_FALSE(ItemCliMoveItem(1, 3, 0)); }, {}},
        {"accept all without slot 6", [] { ItemCliAcceptAll(6); }, {}},
        {"accept all other slot", [] { ItemCliAcceptAll(0); }, {}},
        {"move bag slot", [] { ItemCliMoveBagSlot(0, 2); }, {122, 0, 2}},
        {"move bag slot negative", [] { ItemCliMoveBagSlot(-1, 2); }, {}},
        {"move empty bag slot", [] { ItemCliMoveBagSlot(3, 2); }, {}},
        {"split", [] { EXPECT_TRUE(ItemCliSplitItem(1, 2, 1, 0)); }, {123, 1, 2, kBag1, 0}},
        {"split more than the stack", [] { EXPECT_FALSE(ItemCliSplitItem(1, 6, 1, 0)); }, {}},
        {"apply to inventory item", [] { ItemCliApplyToInventoryItem(kInventory, 1, 2); }, {125, kInventory, 1, 2}},
        {"tool cancel", [] { ItemCliToolCancel(); }, {126}},
        {"tool alt", [] { ItemCliToolChooseAlt(); }, {127}},
        {"tool proceed", [] { ItemCliToolProceed(); }, {128}},
        {"tool component", [] { ItemCliToolChooseComponent(3); }, {129, 3}},
        {"transfer gold", [] { ItemCliTransferGold(100, 2000); }, {130, 100, 2000}},
        {"unequip bag", [] { ItemCliUnequipBag(30, 0, 2); }, {131, 30, kBag0, 3}},
        {"unequip bag to an empty slot", [] { ItemCliUnequipBag(30, 3, 0); }, {131, 30, 0, 1}},
        {"use item", [] { ItemCliUseItem(2); }, {132, 2}},
        {"use upgrade", [] { ItemCliUseUpgrade(1, 2); }, {133, 1, 2}},
        {"query action", [] { ItemCliQueryItemAction(kInventory, 2); }, {134, kInventory, 2}},
        {"confirm upgrade", [] { ItemCliConfirmUpgrade(); }, {135}},
        {"confirm prompt", [] { ItemCliConfirmPrompt(); }, {136}},
        {"starter colour", [] { ItemCliSetStarterColor(8, 13); }, {138, 8, 13}},
        {"PvP item unequipped", [&] { ItemCliCreatePvpItem(kInventory, 339, 2, unlocks, 3, ITEM_EQUIP_SLOTS, 255); },
         {140, kInventory, 339, 2, 5 | (389u << 16), 0, 3, 9, 255}},
    };
    // The sent list is cleared for each row, so record 0 belongs to the row being checked.
    for (const Row& row : rows) {
        m_sent.clear();
        row.request();
        if (row.expected.empty()) {
            EXPECT_TRUE(m_sent.empty()) << row.what;
            continue;
        }
        // Must stop the test on a wrong count, because SentWords(0) would throw on an empty list.
        ASSERT_EQ(m_sent.size(), 1u) << row.what;
        EXPECT_EQ(SentWords(0), row.expected) << row.what;
    }
    // Accept-all takes the bag of slot 6; bag slot -1 with every basic bag
    // full finds no place.
    MakeBag(kInventory, ITEM_BAG_KIND_SLOT6, 0, 60, 2);
    m_sent.clear();
    // The same call sent nothing in the table above, when bag slot 6 had no bag. Now the record
    // names the bag's id, 60.
    ItemCliAcceptAll(6);
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(SentWords(0), (std::vector<uint32_t>{121, 60}));
    // Fills the free slots around item 1, which is in slot 1 of kBag0. Items 40, 41 and 42 go to
    // its slots 0, 2 and 3, and items 43 and 44 to slots 0 and 1 of kBag1.
    for (uint32_t id = 40; id < 45; ++id) {
        MakeItem(id);
        Put(ITEM_SMSG_ITEM_ADD, kInventory, id, id < 43 ? kBag0 : kBag1, id < 43 ? (id == 40 ? 0 : id - 39) : id - 43);
    }
    m_sent.clear();
    EXPECT_FALSE(ItemCliMoveItem(2, -1, 0));
    // One out of five is a valid split, so the refusal comes from the lack of a free slot.
    EXPECT_FALSE(ItemCliSplitItem(1, 1, -1, 0));
    EXPECT_TRUE(m_sent.empty());
}

// A record the server replaces (355, 358) while the equipment bag, a weapon
// set, the hands and a bag slot hold it: every place lets go of the old
// record before it goes, so the reads after find nothing stale (ASan would
// catch a read of the freed record).
TEST_F(ItemApiTest, ReplacedRecordsLeaveEveryPlaceThatHeldThem) {
    World();
    MakeCoded(1, 2, 0, {});
    MakeCoded(2, 12, 0, {});
    MakeCoded(3, ITEM_TYPE_BUNDLE, 0, {});
    Put(ITEM_SMSG_ITEM_ADD, kInventory, 1, kEquipBag, 0);
    Put(ITEM_SMSG_ITEM_ADD, kInventory, 2, kEquipBag, 1);
    // Names the same two items that are equipped, so each is held from two kinds of place when its
    // record is replaced.
    WeaponSet(1, 1, 2);
    Hold(3);
    // Each replacement keeps the item id but not its place: afterwards the id is live again and
    // lies nowhere. Items 1 and 2 cover the equipment and the set, 3 the hands and 30 the bag slot
    // it provides.
    ItemRecvFullReplace full{};
    full.item = 1, full.fileId = 91, full.type = 2, full.quantity = 1;
    EXPECT_TRUE(Deliver(full));
    ItemRecvGeneralReplace general{};
    general.item = 2, general.fileId = 92, general.type = 12;
    EXPECT_TRUE(Deliver(general));
    general.item = 3, general.fileId = 93, general.type = ITEM_TYPE_BUNDLE;
    EXPECT_TRUE(Deliver(general));
    general.item = 30, general.fileId = 94, general.type = ITEM_TYPE_BAG;   // provides bag slot 1
    EXPECT_TRUE(Deliver(general));
    bool usable = true;
    EXPECT_EQ(ItemCliGetEquippedItem(kInventory, 0, &usable), 0u);
    EXPECT_FALSE(usable);
    EXPECT_EQ(ItemCliGetEquippedItem(kInventory, 1, &usable), 0u);
    uint32_t items[2] = {9, 9};
    // Checks every set and not just set 1, since equipping the items may have entered them in the
    // current set as well.
    for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
        ItemCliGetWeaponSetItems(set, items);
        EXPECT_EQ(items[0] + items[1], 0u) << set;
    }
    // The id must still be live, or the queries after it would assert. Each then has to give its
    // own value for nowhere: ITEM_EQUIP_SLOTS, ITEM_BAG_SLOT_NONE, or 0.
    for (uint32_t id : {1u, 2u, 3u, 30u}) {
        EXPECT_TRUE(ItemCliValidate(id)) << id;
        EXPECT_EQ(ItemCliGetEquipSlot(id), ITEM_EQUIP_SLOTS) << id;
        EXPECT_EQ(ItemCliGetBagSlot(id), ITEM_BAG_SLOT_NONE) << id;
        EXPECT_EQ(ItemCliGetInventoryId(id), 0u) << id;
        EXPECT_EQ(ItemCliGetWeaponSetMask(id), 0u) << id;
    }
    EXPECT_EQ(ItemCliGetBagItemId(1), 0u);
    uint32_t ids[8] = {};
    // Starts at 9 so that the 0 expected for the empty inventory must come from the call.
    uint32_t count = 9;
    ItemCliGetInventoryItems(kInventory, 8, ids, &count);
    EXPECT_EQ(count, 0u);
    // The places take new items.
    Put(ITEM_SMSG_ITEM_ADD, kInventory, 1, kEquipBag, 0);
    EXPECT_EQ(ItemCliGetEquippedItem(kInventory, 0, &usable), 1u);
    EXPECT_TRUE(usable);
}

// The caller's faults each name their check.
TEST_F(ItemApiTest, GuardsAssertWithTheirExpression) {
    // One dye more than ITEM_DYE_MIX_MAX, so the row with five passes an array that really has
    // five.
    const uint32_t dyes[5] = {1, 1, 1, 1, 1};
    // 390 is the first unlock id refused; the request test sends 389. The row that passes a count
    // of 4 with this array of three depends on the count being checked before any entry is read.
    const uint32_t unlocks[3] = {390, 0, 0};
    // Without a player inventory.
    EXPECT_ASSERT(ItemCliGetPlayerInventory(), "inventory");
    EXPECT_ASSERT(ItemCliGetWeaponSet(), "inventory");
    // Item 1 is not live yet either, so the expected text also shows that the inventory is checked
    // before the item.
    EXPECT_ASSERT(ItemCliMoveItem(1, 0, 0), "inventory");
    World();
    MakeCoded(1, 2, 0, {});
    MakeGeneral(2, 2);
    MakeItem(31, ITEM_TYPE_BAG);
    // The text is a piece of the failing expression, such as "slot < ". Rewording a check in the
    // client can therefore break a row here.
    struct Row {
        const char* what;
        std::function<void()> call;
        const char* text;
    };
    // Limits are tried at the first value outside: page 18, starter slot 9, colour 14, PvP index
    // 340, unlock 390. The PvP request allows slot 9 as its unequipped case, so its row uses 10.
    // Of the two bag items, 30 provides a bag and 31 does not, which gives both wrong cases for
    // equipping and unequipping.
    const Row rows[] = {
        {"formula of a dead id", [] { ItemCliGetFormula(77); }, "item"},
        {"id 0", [] { ItemCliGetSlotIndex(0); }, "item"},
        {"profession before details", [] { ItemCliGetProfession(2); }, "IsDetailHigh"},
        {"damage type before details", [] { ItemCliGetDamageType(2); }, "IsDetailHigh"},
        {"carry style of a dead id", [] { ItemCliGetCarryStyle(77); }, "item"},
        {"dye without an out word", [] { ItemCliGetDye(1, nullptr); }, "components"},
        {"equipped item slot", [] { ItemCliGetEquippedItem(kInventory, ITEM_EQUIP_SLOTS, nullptr); }, "slot < "},
        {"equipped item inventory", [] { ItemCliGetEquippedItem(77, 0, nullptr); }, "inventory"},
        {"weapon set", [] { uint32_t i[2]; ItemCliGetWeaponSetItems(4, i); }, "set < ITEM_PLAYER_EQUIP_SETS"},
        {"inventory items", [] { uint32_t c; ItemCliGetInventoryItems(77, 0, nullptr, &c); }, "inventory"},
        {"find after a dead id", [] { ItemCliFindItemByDef(1, 77); }, "prevItem"},
        {"book action", [] { ItemCliBookAction(77); }, "context->itemTable.Get(itemId)"},
        {"book page", [] { ItemCliBookTakeItem(1, 18, -1, 0); }, "page < 18"},
        {"no dyes", [&] { ItemCliDye(1, 0, dyes); }, "dyeItemCount > 0"},
        {"too many dyes", [&] { ItemCliDye(1, 5, dyes); }, "dyeItemCount <= ITEM_DYE_MIX_MAX"},
        {"equip a non-bag", [] { ItemCliEquipBag(1, 0); }, "ITEM_TYPE_BAG"},
        {"equip a bag in use", [] { ItemCliEquipBag(30, 0); }, "!item->GetBag()"},
        {"unequip a bag not in use", [] { ItemCliUnequipBag(31, 0, 0); }, "item->GetBag()"},
        {"apply without inventory", [] { ItemCliApplyToInventoryItem(0, 1, 1); }, "targetInventoryId"},
        {"apply to no item", [] { ItemCliApplyToInventoryItem(kInventory, 1, 0); }, "targetItemId"},
        {"apply unknown inventory", [] { ItemCliApplyToInventoryItem(77, 1, 1); }, "inventory"},
        {"upgrade 0", [] { ItemCliUseUpgrade(0, 0); }, "upgradeItemId"},
        {"query 0", [] { ItemCliQueryItemAction(kInventory, 0); }, "targetItemId"},
        {"use 0", [] { ItemCliUseItem(0); }, "itemId"},
        {"starter slot", [] { ItemCliSetStarterColor(9, 0); }, "equipSlot < ITEM_EQUIP_SLOTS"},
        {"starter colour", [] { ItemCliSetStarterColor(0, 14); }, "color < ITEM_COLORS"},
        {"equip data inventory", [] { ItemCliRequestEquipData(77); }, "inventory"},
        {"PvP inventory", [&] { ItemCliCreatePvpItem(77, 0, 0, unlocks, 0, 0, 255); }, "inventoryTable"},
        {"PvP unlocks", [&] { ItemCliCreatePvpItem(kInventory, 0, 4, unlocks, 0, 0, 255); }, "unlockCount"},
        {"PvP index", [&] { ItemCliCreatePvpItem(kInventory, 340, 0, unlocks, 0, 0, 255); }, "pvpItemIndex"},
        {"PvP slot", [&] { ItemCliCreatePvpItem(kInventory, 0, 0, unlocks, 0, 10, 255); }, "equipSlot <="},
        {"PvP unlock id", [&] { ItemCliCreatePvpItem(kInventory, 0, 1, unlocks, 0, 0, 255); }, "unlockId"},
        {"PvP item name", [] { const char16_t* n; ItemCliGetPvpItemName(340, 0, &n, nullptr); }, "pvpItemIndex"},
        {"unlock describe", [] { const char16_t* t; uint32_t v; ItemCliPvpUnlockDescribe(390, 0, 0, nullptr, 0, &t, &v); },
         "unlockIndex"},
    };
    for (const Row& row : rows) {
        m_sent.clear();
        SCOPED_TRACE(row.what);
        EXPECT_ASSERT(row.call(), row.text);
        // A refused call must not have sent anything first: the checks come before the record goes
        // out.
        EXPECT_TRUE(m_sent.empty());
    }
}

}  // namespace
