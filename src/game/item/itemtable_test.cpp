/*
 * Drives an item table through creation, details, refresh, changes and deletion, and checks both
 * the stored records and the calls the table makes outward. The fixture puts recording functions
 * into the global g_itemHooks, and these append to two file-wide lists, so a test can compare what
 * was called and in which order. Because the lists outlive a test, SetUp empties them, and tests
 * clear them again just before the step whose calls they check. Composed texts are compared
 * through TextDescribe, which shows a coded text as string ids with their arguments in brackets.
 */
#include "game/item/itemtable.h"

#include "base/rtl/context/clienttime.h"
#include "base/rtl/context/prop_testing.h"
#include "engine/text/textdescribe_testing.h"
#include "game/const/item.h"
#include "game/item/itemcode.h"
#include "game/item/itemname.h"
#include "testing/zv_test.h"

#include <string>
#include <utility>
#include <vector>

using ItemClient::CItem;
using ItemClient::CItemTable;

namespace {

// What the table asked of the modules after it, in order.
std::vector<std::string> s_tableCalls;
// One inner list for each fetchFiles call, in call order, so s_fetched[0] is the first call since
// the last clear.
std::vector<std::vector<uint32_t>> s_fetched;

// Each recorder writes a short word and an id; the expected lists in the tests are spelled the
// same way, so a changed word here has to be changed there too.
void OnEndAssignment(CItem* item) { s_tableCalls.push_back("end " + std::to_string(item->id)); }
void OnFetchFiles(uint32_t itemId, const uint32_t* fileIds, uint32_t count) {
    s_tableCalls.push_back("fetch " + std::to_string(itemId));
    // The ids are copied here, so a later comparison does not depend on how long the caller's
    // array lives.
    s_fetched.emplace_back(fileIds, fileIds + count);
}
void OnRefreshItemView(uint32_t agentId) { s_tableCalls.push_back("view " + std::to_string(agentId)); }
void OnCompositeItemChanged(uint32_t itemId) { s_tableCalls.push_back("composite " + std::to_string(itemId)); }
void OnBroadcast(uint32_t msgId, void* msg, void*) {
    // Reads the first 32-bit word of the message as the item id. This holds as long as each
    // message the table broadcasts begins with its item id.
    uint32_t itemId = *static_cast<uint32_t*>(msg);
    // Another message id is still recorded, as "message N", so an unexpected broadcast shows up in
    // the compared list instead of vanishing.
    s_tableCalls.push_back((msgId == UI_MSG_ITEM_UPDATED ? "updated " : "message ") + std::to_string(itemId));
}

// Builds one code word: the property from bit 20 up, its 18-bit argument at the bottom. Prop(555,
// 4) is 0x22B00004. Nothing is masked, so an argument of 1 << 20 or more would change the
// property.
uint32_t Prop(uint32_t property, uint32_t a18) { return (property << 20) | a18; }

// The table composes coded texts while it works, so the tests run inside the prop context that the
// base fixture sets up and takes down.
class ItemTableTest : public PropContextTest {
protected:
    void SetUp() override {
        PropContextTest::SetUp();
        TimeUseRealClock();
        // Emptying the whole struct first leaves the hooks that are not recorded here null,
        // whatever ran before.
        g_itemHooks = {};
        g_itemHooks.endAssignment = OnEndAssignment;
        g_itemHooks.fetchFiles = OnFetchFiles;
        g_itemHooks.refreshItemView = OnRefreshItemView;
        g_itemHooks.compositeItemChanged = OnCompositeItemChanged;
        g_itemHooks.broadcast = OnBroadcast;
        s_tableCalls.clear();
        s_fetched.clear();
    }
    void TearDown() override {
        // The fixture's members are destroyed only after TearDown has run. Clearing here releases
        // the records while the recorders and the prop context are still in place.
        m_table.Clear();
        g_itemHooks = {};
        PropContextTest::TearDown();
    }

    // Sends a general part with fixed values for what a test does not care about. The default file
    // word 77 has its top bit clear, so creating an item this way requests no file, and
    // formulaPlusOne 0 stands for no formula. The existed answer is dropped; tests that need it
    // call SetGeneral themselves.
    CItem* General(uint32_t itemId, uint32_t fileIdWord = 77, uint8_t type = 2, uint32_t flags = 0,
                   uint16_t formulaPlusOne = 0) {
        bool existed = false;
        return m_table.SetGeneral(itemId, fileIdWord, type, 3, 0x1234, formulaPlusOne, 9, flags, 250, &existed);
    }
    // Passes the code without a terminator, as SetDetails expects, with definition 4242 and string
    // 5000 as the base name. That name is the #5000 in the expected texts below.
    bool Details(uint32_t itemId, std::vector<uint32_t> code, uint32_t quantity = 1) {
        return m_table.SetDetails(itemId, 4242, quantity, TextEncodeId(5000), uint32_t(code.size()), code.data());
    }

    // Declared before the table, which keeps its address. Members are destroyed in reverse order,
    // so the composer outlives the table.
    CItemName m_composer;
    CItemTable m_table{&m_composer};
};

TEST_F(ItemTableTest, CreatingGrowsTheTableWithEmptyEntries) {
    // Starts as true so that the false checked below must have been written by SetGeneral.
    bool existed = true;
    // The top bit of the file word is a request to fetch; the low 31 bits, 0x63, are the file id.
    CItem* item = m_table.SetGeneral(10, 0x80000063, 2, 3, 0x1234, 0, 9, 0x10, 250, &existed);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(existed);
    // Id 10 needs entries 0 to 10, which makes 11. The ones below it are filled with null, not
    // left unset.
    EXPECT_EQ(m_table.Count(), 11u);
    for (uint32_t id = 0; id < 10; ++id)
        EXPECT_EQ(m_table.Get(id), nullptr) << id;
    EXPECT_EQ(m_table.Get(10), item);
    // The first id past the array, then the largest possible one: both must be answered from the
    // bounds check, without an array read.
    EXPECT_EQ(m_table.Get(11), nullptr);
    EXPECT_EQ(m_table.Get(0xFFFFFFFF), nullptr);
    // The general part, as stored.
    EXPECT_EQ(item->id, 10u);
    EXPECT_EQ(item->fileId, 0x63u);   // the request flag is not stored...
    EXPECT_EQ(s_tableCalls, std::vector<std::string>{"fetch 10"});   // ...but asks for the file
    EXPECT_EQ(s_fetched[0], std::vector<uint32_t>{0x63});
    EXPECT_EQ(item->type, 2);
    EXPECT_EQ(item->modelVariant, 3);
    EXPECT_EQ(item->modelDye, 0x1234);
    EXPECT_EQ(item->value, 250u);
    EXPECT_EQ(item->flags, 0x10u);
    EXPECT_EQ(item->quantity, 1);
    EXPECT_EQ(item->formula, ITEM_FORMULA_NONE);
    // The call passed parameter 9, but with no formula it is not stored.
    EXPECT_EQ(item->formulaParam, 0);
    EXPECT_EQ(item->profession, ITEM_PROFESSION_NONE);
    EXPECT_EQ(item->internalFlags, 0u);
    EXPECT_FALSE(item->IsDetailHigh());
    EXPECT_EQ(item->code.Count(), 0u);

    // A formula comes one up; a composite item fetches no file itself.
    s_tableCalls.clear();
    // 1498 on the wire is formula 1497, the highest index below ITEM_FORMULA_NONE, and now
    // parameter 9 is kept. The file word asks for a fetch as before, so the empty call list comes
    // from the composite flag alone. Id 3 lies inside the existing 11 entries, so the count stays.
    CItem* crafted = m_table.SetGeneral(3, 0x80000063, 2, 0, 0, 1498, 9, ITEM_FLAG_COMPOSITE, 1, &existed);
    EXPECT_EQ(crafted->formula, 1497);
    EXPECT_EQ(crafted->formulaParam, 9);
    EXPECT_TRUE(s_tableCalls.empty());
    EXPECT_EQ(m_table.Count(), 11u);
}

TEST_F(ItemTableTest, IdsTheTableDoesNotHoldAreRefused) {
    bool existed = true;
    EXPECT_EQ(m_table.SetGeneral(0, 77, 2, 0, 0, 0, 0, 0, 0, &existed), nullptr);
    EXPECT_FALSE(existed);
    EXPECT_EQ(m_table.SetGeneral(ITEM_ID_LIMIT, 77, 2, 0, 0, 0, 0, 0, 0, &existed), nullptr);
    EXPECT_EQ(m_table.SetGeneral(0xFFFFFFFF, 77, 2, 0, 0, 0, 0, 0, 0, &existed), nullptr);
    // The refusal comes before any growth: even 0xFFFFFFFF leaves the table empty.
    EXPECT_EQ(m_table.Count(), 0u);
    // The largest id accepted, 262143, grows the table to its full 262144 entries in one step.
    EXPECT_NE(General(ITEM_ID_LIMIT - 1), nullptr);
    EXPECT_EQ(m_table.Count(), ITEM_ID_LIMIT);
    // Operations on items that are not there change nothing.
    const uint32_t code[] = {Prop(555, 4)};
    EXPECT_FALSE(m_table.SetDetails(5, 1, 1, TextEncodeId(5000), 1, code));
    EXPECT_FALSE(m_table.SetExtraGold(5, 10));
    EXPECT_FALSE(m_table.SetQuantity(5, 10));
    EXPECT_FALSE(m_table.SetCustomName(5, u"x"));
    EXPECT_FALSE(m_table.Delete(5));
    // Past the end of an array that is already at its limit, so Delete has to check the id before
    // it looks up the entry.
    EXPECT_FALSE(m_table.Delete(ITEM_ID_LIMIT + 5));
    EXPECT_EQ(m_table.Get(5), nullptr);
}

TEST_F(ItemTableTest, DetailsStoreTheTerminatedCodeAndComposeTheTexts) {
    General(7);
    // The second word carries 5 in its upper argument and 1 in its lower byte. GetCodeArg below
    // answers the upper one, 5, and GetCodeValue the whole argument, 0x501.
    ASSERT_TRUE(Details(7, {Prop(555, 4), Prop(ITEM_PROP_DAMAGE_TYPE, (5u << 8) | 1)}, 3));
    CItem* item = m_table.Get(7);
    EXPECT_TRUE(item->IsDetailHigh());
    EXPECT_EQ(item->defId, 4242u);
    EXPECT_EQ(item->quantity, 3);
    ASSERT_EQ(item->code.Count(), 3u);
    // Two words went in and three are stored: the table adds the terminator itself.
    EXPECT_EQ(item->code[2], ITEM_CODE_TERMINATOR);
    EXPECT_EQ(item->GetCodeArg(ITEM_PROP_DAMAGE_TYPE, 14), 5u);
    EXPECT_EQ(item->GetCodeValue(ITEM_PROP_DAMAGE_TYPE, 14), (5u << 8) | 1);
    // The code holds no such property, so the caller's default comes back. The same goes for the
    // book property in the next check.
    EXPECT_EQ(item->GetCodeArg(ITEM_PROP_TOOL_KIND, 99), 99u);
    EXPECT_EQ(item->GetCodeValue(ITEM_PROP_BOOK, ITEM_BOOK_NONE), ITEM_BOOK_NONE);
    // The record's request: coloured, with the value line of flags bit 0
    // (not set here) and the type lines.
    EXPECT_EQ(TextDescribe(item->baseName.c_str()), u"#5000");
    EXPECT_EQ(TextDescribe(item->fullName.c_str()), u"#2367(#2357(3,#5000))");
    // The singular name is composed without the stack size, so it lacks the #2357(3,...) around
    // the base name.
    EXPECT_EQ(TextDescribe(item->singularName.c_str()), u"#2367(#5000)");
    EXPECT_EQ(TextDescribe(item->description.c_str()), u"#2364(#2466(4))");

    // An empty code is a terminator alone; no lines, no description.
    General(8);
    // The vector is empty and its data() may be null, so a count of 0 must be accepted without
    // reading the code pointer.
    ASSERT_TRUE(Details(8, {}));
    EXPECT_EQ(m_table.Get(8)->code.Count(), 1u);
    EXPECT_TRUE(m_table.Get(8)->description.empty());
}

TEST_F(ItemTableTest, DetailsFromOutsideThatTheRecordCannotHold) {
    General(7);
    // Already terminated, or longer than a message carries: refused whole.
    EXPECT_FALSE(Details(7, {Prop(555, 4), ITEM_CODE_TERMINATOR}));
    // One word over the limit. After both refusals the item must still look as if no details had
    // come: no detail flag and no code.
    EXPECT_FALSE(Details(7, std::vector<uint32_t>(ITEM_CODE_WORDS_MAX + 1, Prop(555, 4))));
    EXPECT_FALSE(m_table.Get(7)->IsDetailHigh());
    EXPECT_EQ(m_table.Get(7)->code.Count(), 0u);
    EXPECT_TRUE(Details(7, std::vector<uint32_t>(ITEM_CODE_WORDS_MAX, Prop(555, 4))));
    // The limit counts the words without the terminator, so the longest stored code is one entry
    // longer than ITEM_CODE_WORDS_MAX.
    EXPECT_EQ(m_table.Get(7)->code.Count(), ITEM_CODE_WORDS_MAX + 1);
    // A base name that is no coded text is kept as "no string".
    const char16_t bad[] = {u'x', u'y', 0};
    const uint32_t code[] = {Prop(555, 4)};
    // Details may arrive again for an item that has them, and replace the old ones. A bad base
    // name is not a failure: the call answers true, and the full name is composed around the
    // substitute string.
    EXPECT_TRUE(m_table.SetDetails(7, 1, 1, bad, 1, code));
    EXPECT_EQ(TextDescribe(m_table.Get(7)->baseName.c_str()), u"#100298");
    EXPECT_EQ(TextDescribe(m_table.Get(7)->fullName.c_str()), u"#2367(#100298)");
}

TEST_F(ItemTableTest, ARefreshKeepsThePlaceAndExtraGoldButNotTheDetails) {
    CItem* item = General(12);
    ASSERT_TRUE(Details(12, {Prop(555, 4)}, 5));
    ASSERT_TRUE(m_table.SetExtraGold(12, 1500));
    // A made-up address, stored and compared but never followed here. If a refresh began to read
    // through parentBag, this test would touch invalid memory.
    auto* bag = reinterpret_cast<ItemClient::CBag*>(0x1000);
    item->parentBag = bag;
    item->slot = 4;
    item->equipSetMask = 0x3;
    item->customName = u"mine";
    // Set by hand, since no inventory or assignment timer takes part. The first flag makes the
    // refresh keep the item's place; the second makes it end the assignment.
    item->internalFlags |= ITEM_FLAG_INTERNAL_INVENTORY | ITEM_FLAG_INTERNAL_ASSIGNED;
    s_tableCalls.clear();

    bool existed = false;
    // The same record is refreshed in place, so a pointer to the item held elsewhere stays valid.
    EXPECT_EQ(m_table.SetGeneral(12, 78, 4, 0, 0, 0, 0, 0, 90, &existed), item);
    EXPECT_TRUE(existed);
    // Ending the assignment is the sole call: file word 78 has no request bit, and the refresh
    // itself announces nothing to the windows or the world view.
    EXPECT_EQ(s_tableCalls, std::vector<std::string>{"end 12"});
    EXPECT_FALSE(item->IsDetailHigh());
    EXPECT_FALSE(item->IsAssigned());
    EXPECT_TRUE(item->IsInInventory());
    EXPECT_EQ(item->extraGold, 1500u);
    EXPECT_EQ(item->parentBag, bag);
    EXPECT_EQ(item->slot, 4);
    EXPECT_EQ(item->equipSetMask, 0x3);
    // The stack of 5 falls back to 1 until new details arrive.
    EXPECT_EQ(item->quantity, 1);
    EXPECT_EQ(item->type, 4);
    EXPECT_EQ(item->code.Count(), 0u);
    EXPECT_TRUE(item->fullName.empty() && item->description.empty() && item->customName.empty());

    // Outside an inventory the place goes.
    item->internalFlags &= ~ITEM_FLAG_INTERNAL_INVENTORY;
    // The same refresh again, now without the inventory flag: bag, slot and equip sets are reset,
    // while the extra gold stays, as it does not depend on the place.
    m_table.SetGeneral(12, 78, 4, 0, 0, 0, 0, 0, 90, &existed);
    EXPECT_EQ(item->parentBag, nullptr);
    EXPECT_EQ(item->slot, 0);
    EXPECT_EQ(item->equipSetMask, 0);
    EXPECT_EQ(item->extraGold, 1500u);
}

TEST_F(ItemTableTest, GoldQuantityAndInscriptionChanges) {
    CItem* item = General(20);
    item->agentId = 300;
    // Extra gold before the details: composed with them later.
    ASSERT_TRUE(m_table.SetExtraGold(20, 2000));
    // The amount is stored at once, but without details there is no text to compose yet.
    EXPECT_TRUE(item->fullName.empty());
    ASSERT_TRUE(Details(20, {}, 1));
    EXPECT_EQ(TextDescribe(item->fullName.c_str()), u"#2365(#5000)+#71729");
    // The 2000 gold appears as #2499(2), the form ItemGoldText gives for 2 platinum with nothing
    // left over.
    EXPECT_EQ(TextDescribe(item->description.c_str()), u"#71727(#2442(#71728,#2499(2)))");
    // An amount of 0 composes the texts again as well, which takes both the name's suffix and the
    // gold line away.
    ASSERT_TRUE(m_table.SetExtraGold(20, 0));
    EXPECT_EQ(TextDescribe(item->fullName.c_str()), u"#2365(#5000)");
    EXPECT_TRUE(item->description.empty());

    s_tableCalls.clear();
    // The record keeps 16 bits of the quantity: 0x10007 is cut to 7, and the composed name uses
    // the cut value.
    ASSERT_TRUE(m_table.SetQuantity(20, 0x10007));
    EXPECT_EQ(item->quantity, 7);
    EXPECT_EQ(TextDescribe(item->fullName.c_str()), u"#2365(#2357(7,#5000))");
    EXPECT_EQ(TextDescribe(item->singularName.c_str()), u"#2365(#5000)");
    // The comparison covers the order too: world view first, then the windows, then the composite
    // models.
    EXPECT_EQ(s_tableCalls, (std::vector<std::string>{"view 300", "updated 20", "composite 20"}));

    s_tableCalls.clear();
    // Forty characters go in and the first 32 are kept, so the stored text ends in "01".
    ASSERT_TRUE(m_table.SetCustomName(20, u"0123456789012345678901234567890123456789"));
    EXPECT_EQ(item->customName, u"01234567890123456789012345678901");
    EXPECT_EQ(s_tableCalls, (std::vector<std::string>{"view 300", "updated 20", "composite 20"}));
    // Null removes the inscription and still counts as success.
    ASSERT_TRUE(m_table.SetCustomName(20, nullptr));
    EXPECT_TRUE(item->customName.empty());
    // The composer does not use the inscription.
    EXPECT_EQ(TextDescribe(item->fullName.c_str()), u"#2365(#2357(7,#5000))");

    // An item on nobody's ground tells only the windows and the models.
    item->agentId = 0;
    s_tableCalls.clear();
    item->NotifyChanged();
    EXPECT_EQ(s_tableCalls, (std::vector<std::string>{"updated 20", "composite 20"}));
}

TEST_F(ItemTableTest, DeletionLeavesNoLookup) {
    // Kept past the deletion only to compare its address with the record handed out later.
    CItem* first = General(5);
    General(6);
    ASSERT_TRUE(Details(5, {Prop(555, 4)}));
    first->internalFlags |= ITEM_FLAG_INTERNAL_ASSIGNED;
    s_tableCalls.clear();
    ASSERT_TRUE(m_table.Delete(5));
    // Deleting an assigned item ends its assignment but broadcasts no update.
    EXPECT_EQ(s_tableCalls, std::vector<std::string>{"end 5"});
    EXPECT_EQ(m_table.Get(5), nullptr);
    EXPECT_NE(m_table.Get(6), nullptr);
    EXPECT_FALSE(m_table.Delete(5));
    EXPECT_FALSE(m_table.SetExtraGold(5, 1));
    // The record is used again, fresh.
    bool existed = true;
    CItem* again = m_table.SetGeneral(9, 77, 2, 0, 0, 0, 0, 0, 0, &existed);
    EXPECT_FALSE(existed);
    // Deleted records go back to a pool, and the next item created takes one whatever its id. A
    // pointer kept to item 5 would now show item 9, so code that holds on to an item across a
    // deletion should keep the id and look it up again.
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->id, 9u);
    // The assigned flag set on item 5 must not reach the new owner of the record; neither must its
    // code or texts.
    EXPECT_EQ(again->internalFlags, 0u);
    EXPECT_EQ(again->extraGold, 0u);
    EXPECT_EQ(again->code.Count(), 0u);
    EXPECT_TRUE(again->baseName.empty());

    // Item 6 is still live here, so Clear has to release it. The table can be filled again
    // afterwards.
    m_table.Clear();
    EXPECT_EQ(m_table.Count(), 0u);
    EXPECT_EQ(m_table.Get(6), nullptr);
    EXPECT_NE(General(6), nullptr);
}

TEST_F(ItemTableTest, BooksFetchTheirPages) {
    // Book 33 is no book: nothing to fetch.
    General(30, 77, 43);
    // ITEM_BOOK_NONE is also the default for a code without the book property, so both cases mean
    // that there is nothing to fetch.
    ASSERT_TRUE(Details(30, {Prop(ITEM_PROP_BOOK, ITEM_BOOK_NONE)}));
    EXPECT_TRUE(s_tableCalls.empty());
    // A book past the table fetches nothing either.
    ASSERT_TRUE(Details(30, {Prop(ITEM_PROP_BOOK, 1000)}));
    EXPECT_TRUE(s_tableCalls.empty());
    // Other types never read the property.
    General(31, 77, 2);
    // Book 0 would be a valid index for a book item, so the item's type alone stops the fetch
    // here.
    ASSERT_TRUE(Details(31, {Prop(ITEM_PROP_BOOK, 0)}));
    EXPECT_TRUE(s_tableCalls.empty());
    // Every book's pages with a file, then the book's own file.
    for (uint32_t book = 0; book < ITEM_BOOKS; ++book) {
        const ConstItemBook* row = ConstItemGetBook(book);
        std::vector<uint32_t> files;
        // A row without pages may have a null pagesBegin, which ends the loop before it starts.
        for (const uint32_t* page = row->pagesBegin; page && page != row->pagesEnd; ++page) {
            // A page entry of 0 has no file and is skipped; the order of the rest is kept, as the
            // comparison below is exact.
            if (*page)
                files.push_back(*page);
        }
        if (row->fileId)
            files.push_back(row->fileId);
        s_tableCalls.clear();
        s_fetched.clear();
        // Item 30 is loaded anew for each book, so the fetch must follow the new details and not
        // just the first ones.
        ASSERT_TRUE(Details(30, {Prop(ITEM_PROP_BOOK, book)}));
        // With no files the hook must not be called at all, not even with a count of 0.
        if (files.empty()) {
            EXPECT_TRUE(s_tableCalls.empty()) << book;
        } else {
            // One call carries the whole list; a separate call per page would fail here.
            ASSERT_EQ(s_fetched.size(), 1u) << book;
            EXPECT_EQ(s_fetched[0], files) << book;
        }
    }
}

}  // namespace
