// The item client's context: assignment timers on the agent clock, book
// texts, the content files with the download layer recorded, and the item
// agents' hook through the agent model.
#include "game/item/item_fixture.h"

#include "engine/text/text.h"
#include "game/const/item.h"
#include "game/item/itemapi.h"
#include "game/item/itemcli.h"
#include "testing/zv_test.h"

#include <string>

using namespace ItemClient;

namespace {

// The tests here share three steps: an assignment delivered as a server message, a step of the
// clock, and an agent that stands for an item on the ground.
class ItemContextTest : public ItemFixture {
protected:
    void Assign(uint32_t item, float seconds, uint32_t owner = 44) {
        ItemRecvAssign m{};
        m.item = item;
        m.owner = owner;
        // The message carries the float as its raw bits and the handler copies them back the same
        // way, so the bytes are copied here rather than the number converted.
        std::memcpy(&m.secondsBits, &seconds, sizeof seconds);
        EXPECT_TRUE(Deliver(m));
    }
    // Both calls get the same step. The tests move time only through here, so they can stop one
    // millisecond short of a timer's end.
    static void Tick(uint32_t ms) {
        AgentServerTick(ms);
        AgentAdvance(ms);
    }
    void ItemAgent(AgentId agent, uint32_t item) {
        AgentCreateParams p = Params(agent, 500, 500, 100, 20, 0, ZV_AGENTDEF_ITEM);
        p.defData = item;
        Create(p);
        // The queue is run by hand so that whatever the creation put in it has been handled before
        // the test looks at the recorded calls.
        AgentGetContext()->notifyQueue.Run();
    }
};

TEST_F(ItemContextTest, AnAssignmentEndsOnTheAgentClockAfterItsMilliseconds) {
    MakeItem(5);
    const uint32_t start = AgentGetTimeMs();
    Assign(5, 2.5f);
    ASSERT_TRUE(Item(5)->IsAssigned());
    CAssignTimer* timer = ItemCliFindAssignTimer(5);
    ASSERT_TRUE(timer);
    // 2.5 seconds become 2500 ms, counted from the clock as it stood before the message.
    EXPECT_EQ(timer->GetTargetMs(), start + 2500);
    EXPECT_EQ(timer->owner, 44u);
    // At 2499 ms the item is still assigned. The next millisecond makes the clock equal to the
    // target, and that is enough to end it.
    Tick(2499);
    EXPECT_TRUE(Item(5)->IsAssigned());
    Tick(1);
    EXPECT_FALSE(Item(5)->IsAssigned());
    EXPECT_FALSE(ItemCliFindAssignTimer(5));
}

TEST_F(ItemContextTest, ASecondAssignmentEndsTheFirst) {
    MakeItem(5);
    Assign(5, 1.0f, 44);
    Tick(500);
    Assign(5, 1.5f, 45);
    // The first assignment was due at 1000 ms. The second came at 500 ms for 1500 ms, so it ends
    // at 2000; this step stops at 1500, between the two.
    Tick(1000);
    EXPECT_TRUE(Item(5)->IsAssigned());   // the first would have ended here
    EXPECT_EQ(ItemCliFindAssignTimer(5)->owner, 45u);
    Tick(500);
    EXPECT_FALSE(Item(5)->IsAssigned());
}

TEST_F(ItemContextTest, AZeroLengthAssignmentEndsAtOnce) {
    MakeItem(5);
    // 0.0001 s is 0.1 ms, which rounds to 0, so the assignment is over before any tick.
    Assign(5, 0.0001f);
    EXPECT_FALSE(Item(5)->IsAssigned());
    EXPECT_FALSE(ItemCliFindAssignTimer(5));
}

TEST_F(ItemContextTest, ADeletedItemsTimerNeverFires) {
    MakeItem(5);
    Assign(5, 1.0f);
    // The kept item stays 0, so the exchange does nothing but delete.
    ItemRecvExchange m{};
    m.deletedItem = 5;
    EXPECT_TRUE(Deliver(m));
    EXPECT_FALSE(ItemCliFindAssignTimer(5));
    // The new item takes the same id, so a timer entry left over from the old one would show up on
    // it. The 2000 ms run well past the old end at 1000.
    MakeItem(5);
    Tick(2000);
    EXPECT_FALSE(Item(5)->IsAssigned());
    EXPECT_TRUE(m_calls.empty());
}

TEST_F(ItemContextTest, ItemTimerEntriesDueTogetherFireLastAddedFirst) {
    // Keeps the keys in the order the timer reports them, with fired and cancelled entries apart.
    struct Recorder : CItemTimer {
        std::vector<uint32_t> fired, cancelled;
        void FireEntry(uint32_t key, uint32_t) override { fired.push_back(key); }
        void EntryCancelled(uint32_t key, uint32_t) override { cancelled.push_back(key); }
    };
    Recorder timer;
    timer.Add(1, 100, 0);
    timer.Add(2, 100, 0);
    timer.Add(3, 50, 0);
    timer.Add(4, 300, 0);
    // Remove tells whether the key was there. Key 4 is reported as cancelled, while the unknown
    // key 9 leaves no trace in either list.
    EXPECT_TRUE(timer.Remove(4));
    EXPECT_FALSE(timer.Remove(9));
    // One tick passes two due times. Entry 3 was due at 50 and goes first; 1 and 2 share 100, and
    // there the later one added goes first, which gives 3, 2, 1.
    Tick(100);
    EXPECT_EQ(timer.fired, (std::vector<uint32_t>{3, 2, 1}));
    EXPECT_EQ(timer.cancelled, (std::vector<uint32_t>{4}));
    EXPECT_TRUE(timer.Empty());
    EXPECT_FALSE(timer.IsLinked());
}

TEST_F(ItemContextTest, BookTextsGrowToTheirPageAndStopAtTheBookTable) {
    ItemRecvBookText m{};
    m.book = 3;
    m.page = 2;
    // The lengths count the closing zero: three characters and one, then seven and one.
    std::char_traits<char16_t>::copy(m.text1, u"abc", 4);
    std::char_traits<char16_t>::copy(m.text4, u"seven..", 8);
    EXPECT_TRUE(Deliver(m));
    const char16_t* texts[4];
    ASSERT_TRUE(ItemCliGetBookText(3, 2, texts));
    EXPECT_EQ(std::u16string(texts[0]), u"abc");
    EXPECT_EQ(std::u16string(texts[1]), u"");
    EXPECT_EQ(std::u16string(texts[3]), u"seven..");
    // Page 0 was never sent, but storing page 2 made the pages before it too, with empty texts.
    // Page 3 does not exist, so the call fails and clears the pointers.
    EXPECT_TRUE(ItemCliGetBookText(3, 0, texts));
    EXPECT_EQ(std::u16string(texts[0]), u"");
    EXPECT_FALSE(ItemCliGetBookText(3, 3, texts));
    EXPECT_FALSE(texts[0]);
    EXPECT_FALSE(ItemCliGetBookText(2, 0, texts));
    // A book index past the book table is dropped, nothing grows.
    m.book = 0xFFFFFFF0;
    {
        // The message still counts as delivered; the refusal shows as exactly one unexpected
        // report.
        ZvExpectUnexpected expect;
        EXPECT_TRUE(Deliver(m));
        EXPECT_EQ(expect.Count(), 1);
    }
    // Book 3 made the table four long, indexes 0 to 3, and the refused index left it so.
    EXPECT_EQ(Context()->books.size(), 4u);
}

TEST_F(ItemContextTest, FilesAreRequestedOnceAndWatchedItemsHearWhenTheyArrive) {
    ItemCliEnableFileNotify();
    const uint32_t files[] = {700, 701};
    ItemCliFetchItemFiles(5, 2, files);
    ItemCliFetchItemFiles(6, 2, files);   // all known: nothing
    const uint32_t more[] = {701, 702};
    ItemCliFetchItemFiles(7, 2, more);
    // Item 6 brought no new file and asked for nothing. For item 7 only 702 was new, yet the whole
    // list goes out, 701 included. The done callback is registered once for both requests.
    EXPECT_EQ(m_calls, (std::vector<HookCall>{
                           {"download", {700, 701, ITEM_DOWNLOAD_FLAGS_ITEM}},
                           {"when-done", {}},
                           {"download", {701, 702, ITEM_DOWNLOAD_FLAGS_ITEM}},
                       }));
    EXPECT_EQ(Context()->files.pending, (std::vector<uint32_t>{5, 7}));
    ASSERT_TRUE(m_doneCallback);
    // The test calls the callback in place of the download layer. It tells the waiting items in
    // order, marks the files ready and ends the registration.
    EXPECT_TRUE(m_doneCallback());
    EXPECT_EQ(Seen(), (std::vector<ItemSeen>{{UI_MSG_ITEM_FILES_READY, {5}}, {UI_MSG_ITEM_FILES_READY, {7}}}));
    EXPECT_TRUE(Context()->files.ready.at(702));
    EXPECT_FALSE(Context()->files.registered);
    // A composite item's files come from its model's list.
    m_calls.clear();
    MakeItem(9, 2, ITEM_FLAG_COMPOSITE);
    Inventory(1);
    MakeBag(1, ITEM_BAG_KIND_BASIC, 0, 10, 4);
    // The add message starts this fetch: its handler asks for the files of a composite item by the
    // item's file id.
    Put(ITEM_SMSG_ITEM_ADD, 1, 9, 10, 0);
    EXPECT_EQ(m_calls, (std::vector<HookCall>{{"download", {5009, 5010, ITEM_DOWNLOAD_FLAGS_COMPOSITE}}}));
}

TEST_F(ItemContextTest, ItemAgentsGetViewsThatShowTheAssignment) {
    MakeItem(5);
    // The assignment is there before the agent, so creating the agent has to bring the owner as
    // well as the view.
    Assign(5, 3.0f, 44);
    ItemAgent(70, 5);
    EXPECT_EQ(Item(5)->agentId, 70u);
    EXPECT_EQ(m_calls, (std::vector<HookCall>{{"view", {70, 5}}, {"owner", {70, 44}}}));
    m_calls.clear();
    // Picked up: the assignment ends and the view goes to the picker.
    ItemRecvPickUp pick{};
    pick.item = 5;
    pick.picker = 12;
    EXPECT_TRUE(Deliver(pick));
    // The owner is cleared before the pick-up is told, the order in which the handler works.
    EXPECT_EQ(m_calls, (std::vector<HookCall>{{"owner", {70, 0}}, {"pickup", {70, 12}}}));
    m_calls.clear();
    // The removal takes the view.
    AgentClearAll(1);
    EXPECT_EQ(m_calls, (std::vector<HookCall>{{"unview", {70}}}));
    EXPECT_EQ(Item(5)->agentId, 0u);
    // This message names agents, not items, so it needs no item 71 or agent 71 to reach the hook.
    ItemRecvSpawnedFrom spawned{};
    spawned.itemAgent = 71;
    spawned.sourceAgent = 3;
    EXPECT_TRUE(Deliver(spawned));
    EXPECT_EQ(m_calls.back(), (HookCall{"spawned", {71, 3}}));
}

TEST_F(ItemContextTest, AResetLeavesNoInventoryBagOrItem) {
    Inventory(1);
    MakeBag(1, ITEM_BAG_KIND_BASIC, 0, 10, 4);
    MakeItem(5);
    Put(ITEM_SMSG_ITEM_ADD, 1, 5, 10, 0);
    Assign(5, 1.0f);
    ItemCliReset();
    EXPECT_FALSE(ItemCliFindInventory(1));
    EXPECT_FALSE(Bag(10));
    EXPECT_FALSE(Item(5));
    EXPECT_FALSE(ItemCliFindAssignTimer(5));
    EXPECT_FALSE(ItemCliValidate(5));
    // Runs the clock past the 1000 ms of the assignment, so a timer that outlived the reset would
    // fire with its item gone.
    Tick(2000);
}

// The built-in PvP rows have no item records: the tooltip's description
// of a row is the name call's composition of it, for both forms of the
// name; rows outside the table (a server record's number) describe nothing
// and assert nothing.
TEST_F(ItemContextTest, PvpRowsAreDescribedByTheNameCallAndRowsPastTheTableByNothing) {
    struct Row {
        const char* what;
        uint32_t row, flags;
        bool described;
    };
    const Row rows[] = {
        {"the first row, singular name", 1, 0, true},
        {"a row, full name", 7, 2, true},
        {"the last row", ITEM_PVP_ITEM_COUNT - 1, 0, true},
        {"past the table", ITEM_PVP_ITEM_COUNT, 0, false},
        {"far past the table", 0xFFFFFFFFu, 2, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Both start as non-null, so the null checks below prove that a failed call clears its
        // outputs and does not just leave them alone.
        const char16_t* body = u"stale";
        const char16_t* title = u"stale";
        EXPECT_EQ(ItemCliBuildPvpDescription(row.row, row.flags, &body, &title), row.described);
        if (!row.described) {
            EXPECT_EQ(body, nullptr);
            EXPECT_EQ(title, nullptr);
            continue;
        }
        ASSERT_NE(title, nullptr);
        EXPECT_TRUE(TextValidateCoded(title));
        // The texts are copied before the name call, so the comparison does not depend on the
        // first pointers staying valid. A null text and an empty one count as equal.
        const std::u16string shownTitle = title;
        const std::u16string shownBody = body ? body : u"";
        const char16_t* name = nullptr;
        const char16_t* extra = nullptr;
        ItemCliGetPvpItemName(row.row, row.flags, &name, &extra);
        EXPECT_EQ(shownTitle, std::u16string(name ? name : u""));
        EXPECT_EQ(shownBody, std::u16string(extra ? extra : u""));
    }
    // Either output may be left out.
    EXPECT_TRUE(ItemCliBuildPvpDescription(1, 0, nullptr, nullptr));
}

}  // namespace
