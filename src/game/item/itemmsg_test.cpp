// The item messages: every row's record against its definition and through
// the wire, the handlers of the relayed messages, the item records'
// creation and replacement, the checks that drop bad server data, and the
// requests' records.
#include "game/item/item_fixture.h"

#include "base/rtl/log/log_testing.h"
#include "testing/zv_test.h"

#include <iterator>
#include <tuple>

using namespace ItemClient;

namespace {

TEST(ItemMsgs, EveryRecordHasTheRoomOfItsDefinitionAndEveryReceivedRowAHandler) {
    // The exact row counts make a message added to or dropped from the generated tables show up
    // here, beside the size and handler checks it also has to pass.
    EXPECT_EQ(ItemMsgSendTable().count, 34u);
    EXPECT_EQ(ItemMsgRecvTable().count, 56u);
    // The helper returns one string per faulty row. Comparing with an empty list, instead of
    // testing a bool, makes a failure print which rows are wrong.
    EXPECT_EQ(MsgTestingRecordSizeErrors(ItemMsgSendTable(), ItemMsgSendTableRecords,
                                         uint32_t(std::size(ItemMsgSendTableRecords)),
                                         MsgFieldLimit(ITEM_MSG_CHANNEL, 0, true)),
              std::vector<std::string>{});
    EXPECT_EQ(MsgTestingRecordSizeErrors(ItemMsgRecvTable(), ItemMsgRecvTableRecords,
                                         uint32_t(std::size(ItemMsgRecvTableRecords)),
                                         MsgFieldLimit(ITEM_MSG_CHANNEL, 0, false)),
              std::vector<std::string>{});
    const MsgTable recv = ItemMsgRecvTable();
    // A row's first definition word is the message id that ItemMsgHandler is asked for, so a
    // received row without a handler fails here and prints its id.
    for (uint32_t k = 0; k < recv.count; ++k)
        EXPECT_NE(ItemMsgHandler(recv.rows[k].def[0]), nullptr) << recv.rows[k].def[0];
    // The loop above found a handler for each received row, so a null answer also proves that 333
    // and 342 are not ids in the receive table.
    EXPECT_EQ(ItemMsgHandler(333), nullptr);
    EXPECT_EQ(ItemMsgHandler(342), nullptr);
}

// Each row, filled with random values that fit it, leaves one side and
// arrives at the other byte for byte.
TEST(ItemMsgs, EveryRowSurvivesTheWireBothWays) {
    EXPECT_EQ(MsgTestingRoundTripErrors(ITEM_MSG_CHANNEL, 0x6911, 0x6912, ItemMsgSendTable(),
                                        ItemMsgRecvTable(), 152, 3),
              std::vector<std::string>{});
}

// Adds nothing to the fixture. The derived class gives these tests their own suite name.
class ItemMsgTest : public ItemFixture {};

// The messages whose only work is a record for the windows.
TEST_F(ItemMsgTest, RelayedMessagesReachTheWindowsWithTheirValues) {
    // Fills each record with distinct values, delivers them all in one run and compares the
    // complete list of window records, so order, values and missing records are checked together.
    ItemRecvBookFinished finished{};
    finished.value = 9;
    ItemRecvBookOpen open{};
    open.bookItem = 4, open.value = 2;
    ItemRecvWeaponSetReset reset{};
    reset.kind = 3, reset.value = 8;
    // Kind 2 is the silent twin of the kind 3 reset above: it is delivered too, but the list below
    // holds a single WEAPON_SET_RESET record.
    ItemRecvWeaponSetReset resetOther{};
    resetOther.kind = 2, resetOther.value = 8;
    ItemRecvSkillTomeOpen tome{};
    tome.tomeItem = 5, tome.b = 6, tome.c = 7;
    ItemRecvPairMatch pair{};
    pair.a = pair.b = 11;
    // Two different ids are no match. Only the pair with 11 on both sides reaches the windows, and
    // it is told as one value.
    ItemRecvPairMatch pairDiffer{};
    pairDiffer.a = 11, pairDiffer.b = 12;
    // Two of the values are filled and counted, yet the window record has room for three, so the
    // last one arrives as 0: {1, 2, 3, 4, 0}.
    ItemRecvToolUseStart tool{};
    tool.a = 1, tool.item = 2, tool.valuesCount = 2, tool.values[0] = 3, tool.values[1] = 4;
    ItemRecvToolUsePromptValue prompt{};
    prompt.value = 200;
    ItemRecvUpgradeOpen upgrade{};
    upgrade.a = 5, upgrade.b = 500;
    ItemRecvUpgradeStart upgradeStart{};
    upgradeStart.a = 6, upgradeStart.b = 7, upgradeStart.valuesCount = 3;
    // Only the last value is set, so {6, 7, 0, 0, 9} shows that each value keeps its own position.
    upgradeStart.values[2] = 9;
    ItemRecvUpgradeValue upgradeValue{};
    upgradeValue.value = 1;
    // The market entry, the market state and message 320 are accepted but leave no record in the
    // list below.
    ItemRecvMarketEntry market{};
    market.a = 1;
    ItemRecvUnused320 unused{};
    EXPECT_TRUE(Deliver(finished));
    EXPECT_TRUE(Deliver(open));
    EXPECT_TRUE(Deliver(reset));
    EXPECT_TRUE(Deliver(resetOther));
    EXPECT_TRUE(Deliver(tome));
    EXPECT_TRUE(Deliver(pair));
    EXPECT_TRUE(Deliver(pairDiffer));
    EXPECT_TRUE(Deliver(tool));
    EXPECT_TRUE(Deliver(ItemRecvToolUseEnd{}));
    EXPECT_TRUE(Deliver(ItemRecvToolUseNotice{}));
    EXPECT_TRUE(Deliver(ItemRecvToolUsePrompt{}));
    EXPECT_TRUE(Deliver(prompt));
    EXPECT_TRUE(Deliver(upgrade));
    EXPECT_TRUE(Deliver(upgradeStart));
    EXPECT_TRUE(Deliver(ItemRecvUpgradeClose{}));
    EXPECT_TRUE(Deliver(ItemRecvUpgradeNotice{}));
    EXPECT_TRUE(Deliver(upgradeValue));
    EXPECT_TRUE(Deliver(market));
    EXPECT_TRUE(Deliver(ItemRecvMarketState{}));
    EXPECT_TRUE(Deliver(unused));
    // Twenty deliveries give fifteen records. The five silent ones are the kind 2 reset, the
    // differing pair, both market messages and message 320.
    EXPECT_EQ(Seen(), (std::vector<ItemSeen>{
                          {UI_MSG_BOOK_FINISHED, {9}},
                          {UI_MSG_BOOK_OPEN, {4, 2}},
                          {UI_MSG_WEAPON_SET_RESET, {0, 8}},
                          {UI_MSG_SKILL_TOME_OPEN, {5, 6, 7}},
                          {UI_MSG_ITEM_PAIR_MATCHED, {11}},
                          {UI_MSG_TOOL_USE_START, {1, 2, 3, 4, 0}},
                          {UI_MSG_TOOL_USE_END, {}},
                          {UI_MSG_TOOL_USE_NOTICE, {}},
                          {UI_MSG_TOOL_USE_PROMPT, {}},
                          {UI_MSG_TOOL_USE_PROMPT_VALUE, {200}},
                          {UI_MSG_UPGRADE_OPEN, {5, 500}},
                          {UI_MSG_UPGRADE_START, {6, 7, 0, 0, 9}},
                          {UI_MSG_UPGRADE_CLOSE, {}},
                          {UI_MSG_UPGRADE_NOTICE, {}},
                          {UI_MSG_UPGRADE_VALUE, {1}},
                      }));
}

TEST_F(ItemMsgTest, ExchangesDeleteTheOldItemAndTellTheNew) {
    MakeItem(7);
    // The same id on both sides must not delete the item: it is told as SAME and item 7 is still
    // live afterwards.
    ItemRecvExchange same{};
    same.keptItem = same.deletedItem = 7;
    EXPECT_TRUE(Deliver(same));
    EXPECT_TRUE(Item(7));
    // keptItem stays 0, so this exchange is a plain deletion and no EXCHANGED record follows it.
    ItemRecvExchange drop{};
    drop.deletedItem = 7;
    EXPECT_TRUE(Deliver(drop));
    EXPECT_FALSE(Item(7));
    // deletedItem stays 0. Item 9 is never made in this test, and the exchange is still told with
    // its id.
    ItemRecvExchange kept{};
    kept.keptItem = 9;
    EXPECT_TRUE(Deliver(kept));
    EXPECT_EQ(Seen(), (std::vector<ItemSeen>{{UI_MSG_ITEM_EXCHANGE_SAME, {7}},
                                             {UI_MSG_ITEM_DELETED, {7}},
                                             {UI_MSG_ITEM_EXCHANGED, {9}}}));
}

TEST_F(ItemMsgTest, AReplacedRecordLeavesItsBagAndIsNotToldAsUpdated) {
    Inventory(1);
    MakeBag(1, ITEM_BAG_KIND_BASIC, 0, 10, 4);
    MakeItem(5);
    Put(ITEM_SMSG_ITEM_ADD, 1, 5, 10, 2);
    // Drops the records that the set-up caused, so the expectations below see what the two
    // deliveries cause.
    m_seen.clear();
    ItemRecvGeneral general{};
    general.item = 5;
    general.fileId = 80;
    general.type = 2;
    EXPECT_TRUE(Deliver(general));
    // The filter lets through just the UPDATED records. The replacement further down is compared
    // without a filter, which is what proves that it tells no UPDATED.
    EXPECT_EQ(Seen({UI_MSG_ITEM_UPDATED}), (std::vector<ItemSeen>{{UI_MSG_ITEM_UPDATED, {5}}}));
    EXPECT_EQ(Bag(10)->GetItem(2), Item(5));   // a refresh keeps the place
    m_seen.clear();
    ItemRecvGeneralReplace replace{};
    replace.item = 5;
    replace.fileId = 81;
    replace.type = 2;
    EXPECT_TRUE(Deliver(replace));
    // The values are inventory 1, item 5, bag slot 0 and slot 2: the place the item held before
    // its record was replaced.
    EXPECT_EQ(Seen(), (std::vector<ItemSeen>{{UI_MSG_ITEM_REMOVED, {1, 5, 0, 2}}}));
    EXPECT_FALSE(Bag(10)->GetItem(2));
    EXPECT_EQ(Bag(10)->itemCount, 0u);
    EXPECT_FALSE(Item(5)->parentBag);
    EXPECT_EQ(Item(5)->fileId, 81u);
    // The bag is whole: the slot takes another item.
    Put(ITEM_SMSG_ITEM_ADD, 1, 5, 10, 2);
}

TEST_F(ItemMsgTest, ItemTextsQuantitiesAndGoldChangeTheRecord) {
    MakeItem(5, 2, 0, 3);
    m_seen.clear();
    ItemRecvQuantity quantity{};
    quantity.item = 5;
    // The quantity is cut to its low 16 bits: 0x10007 is 65543, and 65543 - 65536 leaves 7.
    quantity.quantity = 0x10007;
    EXPECT_TRUE(Deliver(quantity));
    EXPECT_EQ(ItemCliGetQuantity(5), 7u);
    ItemRecvCustomName name{};
    name.item = 5;
    // Five units are the four letters and their terminator.
    std::char_traits<char16_t>::copy(name.name, u"Mine", 5);
    EXPECT_TRUE(Deliver(name));
    EXPECT_EQ(Item(5)->customName, u"Mine");
    ItemRecvExtraGold gold{};
    gold.item = 5;
    gold.amount = 40;
    EXPECT_TRUE(Deliver(gold));
    EXPECT_EQ(Item(5)->extraGold, 40u);
    ItemRecvExtraGoldClear clear{};
    clear.item = 5;
    EXPECT_TRUE(Deliver(clear));
    clear.item = 6;   // not live: ignored
    EXPECT_TRUE(Deliver(clear));
    EXPECT_EQ(Item(5)->extraGold, 0u);
    ItemRecvProfession profession{};
    profession.item = 5;
    profession.profession = 4;
    EXPECT_TRUE(Deliver(profession));
    EXPECT_EQ(Item(5)->profession, 4u);
    // The exact count fails when a handler tells its change twice, or when the clear for item 6,
    // which is not live, is told as well.
    EXPECT_EQ(Seen({UI_MSG_ITEM_UPDATED}).size(), 4u);
    // An assertion and not an expectation, because the next line builds a string from this pointer
    // and could not do so from null.
    ASSERT_TRUE(ItemCliGetName(5, ITEM_NAME_REQ_RECORD, 0));
    EXPECT_EQ(std::u16string(ItemCliGetName(5, ITEM_NAME_REQ_RECORD, 0)), Item(5)->fullName);
}

TEST_F(ItemMsgTest, EquipmentDataFillsTheSpecTheRequestMade) {
    Inventory(1);
    ItemRecvEquipData data{};
    data.inventory = 1;
    data.entriesCount = 1;
    data.entries[0].equipSlot = 2;
    data.entries[0].unlockCount = 2;
    data.entries[0].unlock1 = 30;
    data.entries[0].unlock2 = 31;
    // The third unlock is filled although unlockCount is 2. The spec must show 0 in that place, so
    // the count decides and not what the record happens to hold.
    data.entries[0].unlock3 = 32;
    EXPECT_TRUE(Deliver(data));   // no spec requested yet: ignored
    EXPECT_TRUE(Seen().empty());
    // Sending the request is what makes the inventory's spec. The same data that was ignored above
    // is accepted after it.
    ASSERT_TRUE(ItemMsgSendRequestEquipData(1));
    ASSERT_EQ(m_sent.size(), 1u);
    const auto request = ItemSendRequestEquipDataDecode(m_sent[0].data());
    EXPECT_EQ(request.id, ITEM_CMSG_REQUEST_EQUIP_DATA);
    EXPECT_EQ(request.inventory, 1u);
    EXPECT_TRUE(Deliver(data));
    EXPECT_EQ(Seen(), (std::vector<ItemSeen>{{UI_MSG_EQUIPMENT_CHANGED, {1}}}));
    const ItemEquipSpec& spec = *ItemCliFindInventory(1)->equipSpec;
    EXPECT_TRUE(spec.valid);
    EXPECT_EQ(spec.count, 1u);
    EXPECT_EQ(spec.entries[0].unlocks[1], 31u);
    EXPECT_EQ(spec.entries[0].unlocks[2], 0u);
}

// Messages that name what the client does not hold, or places a bag does
// not have, are logged and dropped with nothing changed.
TEST_F(ItemMsgTest, BadServerDataIsDroppedWithNothingChanged) {
    Inventory(1);
    MakeBag(1, ITEM_BAG_KIND_BASIC, 0, 10, 4);
    MakeItem(5);
    MakeItem(6);
    // Item 6 holds slot 0 of bag 10, which is the place the "taken" message below asks for. It is
    // also the one item the bag must still count at the end.
    Put(ITEM_SMSG_ITEM_ADD, 1, 6, 10, 0);
    m_seen.clear();
    LogCapture log;
    // Bag 10 has four slots, 0 to 3, so slot 4 is the first one past its end.
    ItemRecvItemAdd pastEnd{};
    pastEnd.inventory = 1, pastEnd.item = 5, pastEnd.bag = 10, pastEnd.slot = 4;
    ItemRecvItemAdd taken{};
    taken.inventory = 1, taken.item = 5, taken.bag = 10, taken.slot = 0;
    ItemRecvItemAdd noItem{};
    noItem.inventory = 1, noItem.item = 99, noItem.bag = 10;
    ItemRecvItemAdd noInventory{};
    noInventory.inventory = 2, noInventory.item = 5, noInventory.bag = 10, noInventory.slot = 1;
    ItemRecvItemMove noBag{};
    noBag.inventory = 1, noBag.item = 5, noBag.bag = 11;
    ItemRecvItemsSwap swapUnknown{};
    swapUnknown.inventory = 1, swapUnknown.item1 = 6, swapUnknown.item2 = 98;
    ItemRecvInventoryCreate again{};
    again.inventory = 1;
    ItemRecvBagCreate badKind{};
    badKind.inventory = 1, badKind.kind = 9, badKind.bag = 12;
    // Everything else in this record is plausible, but bag 10 already sits in bag slot 0 of
    // inventory 1.
    ItemRecvBagCreate slotTaken{};
    slotTaken.inventory = 1, slotTaken.kind = 1, slotTaken.bagSlot = 0, slotTaken.bag = 12, slotTaken.slotCount = 3;
    ItemRecvAssign notDetailed{};
    notDetailed.item = 97;
    // The file id stays 0. Together with type 4 this gives the log text that is searched for at
    // the end.
    ItemRecvGeneral noFile{};
    noFile.item = 8, noFile.type = 4;
    ItemRecvWeaponSetSelect badSet{};
    badSet.inventory = 1, badSet.set = 4;
    ItemRecvAssign tooLong{};
    tooLong.item = 5;
    const float seconds = 5000.0f;
    // The record carries the time as the raw bits of a float in an integer field, so the bits are
    // copied instead of the value being converted.
    std::memcpy(&tooLong.secondsBits, &seconds, sizeof seconds);
    ZvExpectUnexpected expect;
    // Deliver answers true for dropped messages as well. What tells them apart is the report count
    // and the unchanged state checked below.
    EXPECT_TRUE(Deliver(pastEnd));
    EXPECT_TRUE(Deliver(taken));
    EXPECT_TRUE(Deliver(noItem));
    EXPECT_TRUE(Deliver(noInventory));
    EXPECT_TRUE(Deliver(noBag));
    EXPECT_TRUE(Deliver(swapUnknown));
    EXPECT_TRUE(Deliver(again));
    EXPECT_TRUE(Deliver(badKind));
    EXPECT_TRUE(Deliver(slotTaken));
    EXPECT_TRUE(Deliver(notDetailed));
    EXPECT_TRUE(Deliver(noFile));
    EXPECT_TRUE(Deliver(badSet));
    EXPECT_TRUE(Deliver(tooLong));
    // Thirteen bad messages, one report each. A message that is let through, or one that reports
    // twice, breaks the count.
    EXPECT_EQ(expect.Count(), 13);
    EXPECT_FALSE(Item(5)->IsAssigned());
    EXPECT_TRUE(Seen().empty());
    EXPECT_FALSE(Item(5)->parentBag);
    EXPECT_FALSE(Item(8));
    EXPECT_EQ(Bag(10)->itemCount, 1u);
    EXPECT_FALSE(Bag(12));
    bool logged = false;
    for (const LogCapture::Line& line : log.Lines())
        logged |= line.severity == LOG_SEVERITY_ERROR && line.text.find(u"FileId=0, type=4") != std::u16string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(ItemMsgTest, RequestsCarryTheirFieldsAndNeedWhatTheyName) {
    Inventory(1);
    MakeBag(1, ITEM_BAG_KIND_BASIC, 0, 10, 4);
    MakeBag(1, ITEM_BAG_KIND_BASIC, 2, 12, 4);
    MakeItem(5, ITEM_TYPE_BAG);
    MakeItem(6);
    Put(ITEM_SMSG_ITEM_ADD, 1, 6, 10, 0);
    // The slot travels plus one, because 0 means that the server chooses: slot 2 is sent as 3.
    EXPECT_TRUE(ItemMsgSendEquipBag(5, 2));
    EXPECT_FALSE(ItemMsgSendEquipBag(6, 2));   // not a bag item
    EXPECT_TRUE(ItemMsgSendMoveItem(6, 2, 3));
    EXPECT_FALSE(ItemMsgSendMoveItem(6, 0, 0));   // its own place
    // Slot 0 of bag 10 is held by item 6 itself, so the search finds slot 1 of bag 10 before it
    // gets to bag 12.
    EXPECT_TRUE(ItemMsgSendMoveItem(6, -1, 0));   // the first bag with room
    EXPECT_FALSE(ItemMsgSendSplitItem(6, 2, 2, 1));   // only one in the stack
    const uint32_t dyes[] = {5, 6};
    EXPECT_TRUE(ItemMsgSendDye(6, 2, dyes));
    EXPECT_FALSE(ItemMsgSendDye(6, 0, dyes));
    const uint32_t unlocks[] = {1, 2, 3, 4};
    // Three unlocks are the most a request carries: four are refused as a whole, not cut down to
    // three.
    EXPECT_FALSE(ItemMsgSendCreatePvpItem(1, 5, 4, unlocks, 0, 0, 0));
    EXPECT_TRUE(ItemMsgSendCreatePvpItem(1, 5, 3, unlocks, 2, 1, 0));
    // Five of the ten calls are refused and leave no record, so the indexes below follow the order
    // of the accepted calls. The assertion guards those index reads.
    ASSERT_EQ(m_sent.size(), 5u);
    const auto equip = ItemSendEquipBagDecode(m_sent[0].data());
    EXPECT_EQ(equip.bagSlotPlusOne, 3u);
    const auto move = ItemSendMoveItemDecode(m_sent[1].data());
    EXPECT_EQ(move.bag, 12u);
    EXPECT_EQ(move.slot, 3u);
    const auto first = ItemSendMoveItemDecode(m_sent[2].data());
    EXPECT_EQ(first.bag, 10u);
    EXPECT_EQ(first.slot, 1u);
    const auto dye = ItemSendDyeDecode(m_sent[3].data());
    EXPECT_EQ(dye.dyeItemsCount, 2u);
    EXPECT_EQ(dye.dyeItems[1], 6u);
    const auto pvp = ItemSendCreatePvpItemDecode(m_sent[4].data());
    EXPECT_EQ(pvp.unlocksCount, 3u);
    EXPECT_EQ(pvp.unlocks[2], 3u);
}

}  // namespace
