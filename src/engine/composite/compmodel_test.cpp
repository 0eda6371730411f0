// Composite models: the links of item types, slot items set again, the
// costume cascade of a body costume, the link scale, the update list, the
// controlled player's reference, and file composites on the model engine.
#include "engine/composite/compmodel.h"
#include "engine/composite/composite.h"
#include "engine/composite/comptexture.h"

#include "base/rtl/log/log_testing.h"
#include "engine/model/anim/mdlanim_fixture.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "game/const/costume.h"
#include "testing/zv_test.h"

#include <map>

namespace {

std::map<uint32_t, CompositeItemData> s_modelTestItems;
uint32_t s_modelTestRefreshFix = 1;

// An unknown id leaves the record untouched, so the caller sees the zeros CompositeGetItemData
// wrote.
bool ModelTestItemData(uint32_t itemId, CompositeItemData* data) {
    auto found = s_modelTestItems.find(itemId);
    if (found == s_modelTestItems.end())
        return false;
    *data = found->second;
    return true;
}
uint32_t ModelTestRefreshFix() { return s_modelTestRefreshFix; }

// The outpost entry is null, so CompositeMapIsOutpost answers false while this table is set. It
// has static storage because the module keeps only its address.
const CompositeServices s_modelTestServices = {ModelTestItemData, ModelTestRefreshFix, nullptr};

// A composite of a profession whose updates can be held back.
class CTestComposite : public CIComposite {
public:
    explicit CTestComposite(uint32_t profession) : m_profession(profession) {}
    uint32_t GetProfession() override { return m_profession; }
    // While held, the base step is not run, so the link marks stay set and the false result keeps
    // the composite queued.
    bool Update() override {
        ++updates;
        return holdUpdates ? false : CIComposite::Update();
    }
    // Each entry is added before the base call, so the list shows the order in which a cascade
    // refreshes slots.
    void RefreshSlot(uint32_t slot) override {
        refreshed.push_back(slot);
        CIComposite::RefreshSlot(slot);
    }
    uint32_t m_profession;
    bool holdUpdates = false;
    uint32_t updates = 0;
    std::vector<uint32_t> refreshed;
};

class CompositeModelTest : public MdlModelFixture {
protected:
    void SetUp() override {
        MdlModelFixture::SetUp();
        // The item table is shared by the tests, so records from an earlier one must go.
        s_modelTestItems.clear();
        s_modelTestRefreshFix = 1;
        CompositeSetServices(&s_modelTestServices);
    }
    void TearDown() override {
        // The module's own reference goes first; it could keep a composite alive past the loop,
        // and the counts below would not reach 0.
        CompositeSetControlledPlayer(nullptr);
        for (HComposite handle : m_handles)
            HandleClose(handle);
        EXPECT_EQ(CompositeCount(), 0u);
        EXPECT_EQ(CompositeUpdateCount(), 0u);
        CompositeSetServices(nullptr);
        MdlModelFixture::TearDown();
    }
    // The handle owns the composite, so the pointer is good until TearDown closes it. m_model
    // stays null, which works because RebuildLink returns before it uses the model when a link's
    // file is missing.
    CTestComposite* Make(uint32_t profession) {
        auto* composite = new CTestComposite(profession);
        m_handles.push_back(CompositeMakeHandle(composite, "HComposite"));
        return composite;
    }
    // Replaces an earlier record of the same id, but composites keep their copy until the item is
    // set or refreshed. The flags stay 0, so a custom colour bit seen later was added by
    // SetSlotItem.
    void Item(uint32_t itemId, uint32_t fileId, uint8_t type, uint16_t color = 0) {
        CompositeItemData data{};
        data.fileId = fileId;
        data.type = type;
        data.color = color;
        s_modelTestItems[itemId] = data;
    }

    CMdlTestArchive m_archive{ZvTestTempDir()};
    std::vector<HComposite> m_handles;
};

TEST(CompositeLinks, ItemTypesAndTheLinkScale) {
    const struct {
        uint32_t type;
        int32_t link;
    } links[] = {{1, 1},  {2, 1},  {6, 1},  {22, 1}, {26, 1}, {27, 1}, {28, 1}, {36, 1}, {42, 1},
                 {5, 0},  {12, 0}, {15, 0}, {35, 0}, {16, 2}, {24, 3}, {32, -1}, {0, COMPOSITE_LINK_NONE},
                 {3, COMPOSITE_LINK_NONE}, {255, COMPOSITE_LINK_NONE}};
    for (const auto& l : links)
        EXPECT_EQ(CompositeLinkOfItemType(l.type), l.link) << l.type;
    // Values on both edges and just past them: 48 and 96 still give 1, while 47 and 100 already
    // land on the limits.
    const struct {
        float height, scale;
    } scales[] = {{40, 0.8f}, {120, 1.2f}, {72, 1.0f}, {48, 1.0f}, {96, 1.0f}, {47, 0.8f}, {100, 1.2f}, {1000, 1.2f}};
    for (const auto& s : scales)
        EXPECT_FLOAT_EQ(CompositeLinkScale(s.height), s.scale) << s.height;
}

TEST(CompositeLinks, MonsterScalesFromTheModelWord) {
    // The top byte is a percentage: 0x32 is 50 and gives 0.5, 0xFF is 255 and gives 2.55. The
    // bytes 6 and 5 stand on either side of the cut-off, and the low 24 bits must not matter.
    const struct {
        uint32_t word;
        float scale;
    } cases[] = {{0x64000000, 1.0f}, {0x32123456, 0.5f}, {0xC8000000, 2.0f}, {0x06000000, 0.06f},
                 {0x05000000, 1.0f}, {0x00FFFFFF, 1.0f}, {0xFF000000, 2.55f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(CompositeMonsterScale(c.word), c.scale) << std::hex << c.word;
}

// Refreshing a body costume item passes its new colour to the pieces it
// dresses and refreshes each.
TEST_F(CompositeModelTest, RefreshingACostumeItemRecoloursItsPieces) {
    CTestComposite* composite = Make(2);
    // Type 7 has no link, so the updates in this test have no model to build.
    Item(30, 60, 7, 0x0010);
    composite->SetSlotItem(7, 30, 0);
    CompositeUpdate();
    // Forgets the refreshes from putting the costume on, so that only those of
    // CompositeRefreshItem are compared.
    composite->refreshed.clear();
    Item(30, 60, 7, 0x0020);
    CompositeRefreshItem(30);
    // The dressed slots come first because RefreshItem refreshes them inside its slot 7 branch and
    // slot 7 itself at the end.
    EXPECT_EQ(composite->refreshed, (std::vector<uint32_t>{5, 3, 6, 2, 7}));
    // The colour is copied whether or not a slot has a piece, so file id 60 need not belong to a
    // real body set.
    for (uint32_t slot : {2u, 3u, 5u, 6u, 7u})
        EXPECT_EQ(composite->m_slotItemData[slot].color, 0x0020) << slot;
    EXPECT_EQ(composite->m_slotItemData[7].fileId, 60u);
    CompositeUpdate();
}

TEST_F(CompositeModelTest, ATwoHandedItemTakesBothLinksAndLeavesBoth) {
    CTestComposite* composite = Make(COMPOSITE_NO_PROFESSION);
    Item(10, 0x5000, 32);
    composite->SetSlotItem(0, 10, 0);
    EXPECT_EQ(composite->m_linkSlot[0], 0);
    EXPECT_EQ(composite->m_linkSlot[1], 0);
    EXPECT_EQ(composite->m_linkSlot[2], COMPOSITE_NO_SLOT);
    // Bits 0 and 1 are set: 1 + 2 = 3.
    EXPECT_EQ(composite->m_linkInvalid, 3u);
    CompositeUpdate();
    EXPECT_EQ(composite->m_linkInvalid, 0u);
    EXPECT_EQ(CompositeUpdateCount(), 0u);
    // The file is missing: the links stay empty until the slot is refreshed.
    EXPECT_EQ(composite->m_linkModels[0], nullptr);

    // The type 32 is still in the slot's data when RemoveItem runs, which is how both links are
    // given up.
    composite->SetSlotItem(0, 0, 0);
    EXPECT_EQ(composite->m_linkSlot[0], COMPOSITE_NO_SLOT);
    EXPECT_EQ(composite->m_linkSlot[1], COMPOSITE_NO_SLOT);
    EXPECT_EQ(composite->m_slotItemId[0], 0u);
    CompositeUpdate();
}

TEST_F(CompositeModelTest, TheSameItemAgainDoesNothingAndANewColourOnlyRefreshes) {
    CTestComposite* composite = Make(COMPOSITE_NO_PROFESSION);
    Item(11, 0x5100, 2);
    composite->SetSlotItem(1, 11, 0);
    CompositeUpdate();
    composite->refreshed.clear();
    // Colour 0 means the item's own colour, so nothing differs from what is stored and SetSlotItem
    // returns early.
    composite->SetSlotItem(1, 11, 0);
    EXPECT_TRUE(composite->refreshed.empty());
    EXPECT_EQ(CompositeUpdateCount(), 0u);

    composite->SetSlotItem(1, 11, 0x1234);
    EXPECT_EQ(composite->refreshed, std::vector<uint32_t>{1});
    EXPECT_EQ(composite->m_slotItemData[1].color, 0x1234);
    EXPECT_TRUE(composite->m_slotItemData[1].flags & ITEM_FLAG_CUSTOM_COLOR);
    // Type 2 goes to link 1, whose bit is 1 << 1 = 2.
    EXPECT_EQ(composite->m_linkInvalid, 2u);
    CompositeUpdate();
}

// A body costume in slot 7 of a profession-1 character puts the set's
// pieces for profession index 0 into slots 5, 3, 6 and 2, in the body
// item's colour; taking it off takes them away.
TEST_F(CompositeModelTest, ABodyCostumeDressesTheDependentSlots) {
    uint32_t set = 0, key = 0;
    // Takes the first set with both piece 0 and piece 3 for profession index 0, so slots 5 and 2
    // are sure to get something. The file id of piece 0 becomes the costume item's own.
    for (uint32_t s = 1; s <= COSTUME_BODY_COUNT && !key; ++s) {
        if (ConstCostumeGetBodyModel(s, 0, 0) && ConstCostumeGetBodyModel(s, 3, 0)) {
            set = s;
            key = ConstCostumeGetBodyModel(s, 0, 0);
        }
    }
    ASSERT_NE(key, 0u) << "a body set dressing profession index 0";
    // SetSlotItem finds the set from the item's file id alone, so the key must lead back to this
    // set or the pieces compared below would be another's.
    ASSERT_EQ(ConstCostumeFindBody(0, key), set);
    {
        CTestComposite* composite = Make(1);
        Item(20, key, 7, 0x0042);
        Item(21, 0x6000, 8);   // a hat that is no costume
        composite->SetSlotItem(4, 21, 0);
        composite->refreshed.clear();
        composite->SetSlotItem(7, 20, 0);
        // For slot 7 the costume is the item's own file id, not a piece looked up in the set.
        EXPECT_EQ(composite->m_slotCostume[7], key);
        EXPECT_EQ(composite->m_slotCostume[5], ConstCostumeGetBodyModel(set, 0, 0));
        EXPECT_EQ(composite->m_slotCostume[3], ConstCostumeGetBodyModel(set, 1, 0));
        EXPECT_EQ(composite->m_slotCostume[6], ConstCostumeGetBodyModel(set, 2, 0));
        EXPECT_EQ(composite->m_slotCostume[2], ConstCostumeGetBodyModel(set, 3, 0));
        for (uint32_t slot : {2u, 3u, 5u, 6u}) {
            EXPECT_EQ(composite->m_slotItemData[slot].fileId, composite->m_slotCostume[slot]) << slot;
            // Masked and compared in full, so that each costume bit must be present and not just
            // one of them.
            EXPECT_EQ(composite->m_slotItemData[slot].flags & COMPOSITE_COSTUME_FLAGS, COMPOSITE_COSTUME_FLAGS);
            EXPECT_EQ(composite->m_slotItemData[slot].color, 0x0042) << "the colour of the body item";
        }
        // With the refresh setting at 1 the cascade also sets slot 4 again. Slot 8 is empty, so no
        // hat costume is found and the item stays.
        EXPECT_EQ(composite->m_slotItemId[4], 21u);
        // Taking the costume off takes the pieces away.
        composite->SetSlotItem(7, 0, 0);
        // These slots never had items of their own, so with the costume gone they must be empty.
        for (uint32_t slot : {2u, 3u, 5u, 6u}) {
            EXPECT_EQ(composite->m_slotCostume[slot], 0u) << slot;
            EXPECT_EQ(composite->m_slotItemData[slot].fileId, 0u) << slot;
        }
        CompositeUpdate();
    }
}

TEST_F(CompositeModelTest, TheUpdateListKeepsWhatIsNotDone) {
    CTestComposite* a = Make(COMPOSITE_NO_PROFESSION);
    CTestComposite* b = Make(COMPOSITE_NO_PROFESSION);
    a->holdUpdates = true;
    a->Queue();
    b->Queue();
    a->Queue();   // again: moves to the tail, once
    // The list is now b, a: the second Queue moved a behind b without adding an entry.
    EXPECT_EQ(CompositeUpdateCount(), 2u);
    CompositeUpdate();
    EXPECT_EQ(a->updates, 1u);
    EXPECT_EQ(b->updates, 1u);
    EXPECT_EQ(CompositeUpdateCount(), 1u);
    CompositeUpdate();
    // Only a was still waiting, so b is not updated a second time.
    EXPECT_EQ(a->updates, 2u);
    EXPECT_EQ(b->updates, 1u);
    a->holdUpdates = false;
    CompositeUpdate();
    EXPECT_EQ(CompositeUpdateCount(), 0u);
}

TEST_F(CompositeModelTest, TheControlledPlayerHoldsAReferenceAndFileCompositesHaveModels) {
    const GrVector3 at{0, 0, 0};
    HModel model = nullptr;
    float scale = 0;
    // This test closes its handles itself, as they are not in m_handles.
    HComposite handle = CompositeCreateFromFiles(0x7000, 0, &at, &model, &scale);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(model, nullptr);
    EXPECT_EQ(scale, 1.0f);
    HandleClose(model);
    CompositeSetControlledPlayer(handle);
    HandleClose(handle);
    EXPECT_EQ(CompositeCount(), 1u) << "the controlled player's reference keeps it";
    // A null handle is accepted here while a controlled player is set, and CompositeGetModel below
    // must even return a model for it.
    CompositeSetSlotItem(nullptr, 2, 0, 0);
    EXPECT_EQ(CompositeGetSlotItem(nullptr, 2), 0u);
    HModel again = CompositeGetModel(nullptr);
    EXPECT_NE(again, nullptr);
    HandleClose(again);
    // This drops the last reference, so the composite goes at once.
    CompositeSetControlledPlayer(nullptr);
    EXPECT_EQ(CompositeCount(), 0u);

    // Both outputs may be null when the caller wants neither the model nor the scale.
    HComposite skeleton = CompositeCreateFromFiles(0x7000, 0x7001, &at, nullptr, nullptr);
    // No item was set, so there is no linked model and the class flags fall back to 0.
    EXPECT_EQ(CompositeGetLinkModel(skeleton, 0), nullptr);
    EXPECT_EQ(CompositeGetItemClassFlags(skeleton, 0), 0u);
    HandleClose(skeleton);
}

}  // namespace
