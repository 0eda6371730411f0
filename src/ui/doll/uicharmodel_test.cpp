// The character light pair shared by several dolls, and the stance picked
// from the held weapon's type.
#include "ui/doll/uicharmodel.h"

#include "engine/gr/gr.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/model/model.h"
#include "game/item/itemcli.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>
#include <string>

namespace {

// The light count is static and outlives a single test, so the fixture has to bring it back to
// zero itself.
class UiCharModelLightsTest : public ::testing::Test {
protected:
    void SetUp() override {
        GrRegisterAll();
        GrTestReset();
        // Mode 0 gives a factor of 1, so the expected values are the table's own numbers unless a
        // test sets another mode.
        ModelSetTexMode(0);
    }
    void TearDown() override {
        // Drains the uses a test left behind, even when an assertion ended it early; each release
        // lowers the count by one, so the loop ends.
        while (UiCharModelLightUsers())
            UiCharModelReleaseLights();
        ModelSetTexMode(0);
    }
};

TEST_F(UiCharModelLightsTest, ThePairLivesFromTheFirstUseToTheLast) {
    EXPECT_TRUE(GrTestLiveLights().empty());
    UiCharModelAcquireLights();   // the doll
    UiCharModelAcquireLights();   // the creation page's preview
    UiCharModelAcquireLights();   // the dye window's preview
    EXPECT_EQ(UiCharModelLightUsers(), 3u);
    ASSERT_NE(UiCharModelLightZone(), nullptr);
    std::vector<GrTestLightInfo> lights = GrTestLiveLights();
    // A fatal check, because the lines below index both lights.
    ASSERT_EQ(lights.size(), 2u) << "one pair, whatever the users";
    const void* zone = GrTestLightZoneObject(UiCharModelLightZone());
    for (const GrTestLightInfo& light : lights) {
        EXPECT_EQ(light.zone, zone);
        EXPECT_EQ(light.type, GR_LIGHT_DIRECTIONAL);
    }
    // Colour bytes x intensity / 255, blue first.
    EXPECT_NEAR(lights[0].diffuse[2], 134 * 0.347f / 255, 1e-4);
    // Blue is 209 x 0.347 / 255, about 0.284, while red above is about 0.182; swapped channels
    // would therefore fail.
    EXPECT_NEAR(lights[0].diffuse[0], 209 * 0.347f / 255, 1e-4);
    // The ambient colour is not multiplied by the intensity: 112 / 255 is about 0.439.
    EXPECT_NEAR(lights[0].ambient[2], 112 / 255.0f, 1e-4);
    EXPECT_NEAR(lights[1].diffuse[2], 255 * 0.323232f / 255, 1e-4);
    EXPECT_NEAR(lights[1].vector.y, -1.0f, 1e-2);
    EXPECT_LT(lights[0].vector.y, -0.8f);

    UiCharModelReleaseLights();
    UiCharModelReleaseLights();
    // Two of three uses are given back, so one remains and the pair must still be alive.
    EXPECT_EQ(GrTestLiveLights().size(), 2u);
    UiCharModelReleaseLights();
    EXPECT_TRUE(GrTestLiveLights().empty());
    EXPECT_EQ(UiCharModelLightZone(), nullptr);

    // A release too many changes nothing; the next use builds a new pair.
    UiCharModelReleaseLights();
    // The count has to stay at 0 here; if it wrapped, the acquire below would not build a pair.
    EXPECT_EQ(UiCharModelLightUsers(), 0u);
    UiCharModelAcquireLights();
    EXPECT_EQ(GrTestLiveLights().size(), 2u);
}

TEST_F(UiCharModelLightsTest, BlendedTexturesHalveTheLights) {
    // The mode must be set before the acquire, since the factor is applied when the lights are
    // created.
    ModelSetTexMode(1);
    UiCharModelAcquireLights();
    std::vector<GrTestLightInfo> lights = GrTestLiveLights();
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_NEAR(lights[0].diffuse[2], 134 * 0.347f * 0.5f / 255, 1e-4);
    // The ambient is halved too, to about 0.22, although it takes no intensity.
    EXPECT_NEAR(lights[0].ambient[2], 112 * 0.5f / 255, 1e-4);
}

// There are no expectations: the test passes if each call returns early. The model handle is null,
// so every call must stop at a different guard: no user, a zero count, a null list.
TEST_F(UiCharModelLightsTest, BindingNeedsTheSetAndModels) {
    HGrModel model = nullptr;
    UiCharModelBindLights(1, &model);   // no user: nothing bound, no fault
    UiCharModelAcquireLights();
    UiCharModelBindLights(0, &model);
    UiCharModelBindLights(1, nullptr);
    UiCharModelReleaseLights();
}

// A model's animations as (animation id -> first sequence index).
bool FindInMap(void* context, uint32_t animationId, uint32_t* seqIndex) {
    // The context must point to exactly this map type, as the cast cannot check it.
    const auto* anims = static_cast<const std::map<uint32_t, uint32_t>*>(context);
    auto it = anims->find(animationId);
    if (it == anims->end())
        return false;
    *seqIndex = it->second;
    return true;
}

TEST(UiCharModelStance, TheWeaponsListPicksTheFirstAnimationTheModelHas) {
    EXPECT_EQ(UiCharModelStanceAnim('a'), 0x8985FC25u);
    EXPECT_EQ(UiCharModelStanceAnim('h'), 0x8985FC2Cu);
    // 'p' is 15 places after 'a' and loses one for 'j', so it lands at base + 14, which ends in
    // 33.
    EXPECT_EQ(UiCharModelStanceAnim('p'), 0x8985FC33u);
    EXPECT_EQ(UiCharModelStanceAnim('u'), 0x8985FC38u);
    // 'u' and 'w' get consecutive ids because 'v' takes up no number.
    EXPECT_EQ(UiCharModelStanceAnim('w'), 0x8985FC39u);
    EXPECT_EQ(UiCharModelStanceAnim('y'), 0x8985FC3Bu);

    // Types 3 and 255 have no row in the table and check the fallback. The lists are held as
    // std::string so that the comparison is by content and not by pointer.
    const std::pair<uint32_t, std::string> lists[] = {
        {0, "usthbcr"},  {1, "wstuhcr"},  {2, "wstuhcr"},  {12, "wstuhcr"}, {27, "wstuhcr"},
        {5, "bswuhcr"},  {6, "phbuscr"},  {15, "hbwsucr"}, {22, "rswcubh"}, {24, "stuhbcr"},
        {26, "crswuhb"}, {28, "tsrcubh"}, {32, "dswtuhc"}, {35, "yhcwsur"}, {36, "atrswch"},
        {3, "usthbcr"},  {255, "usthbcr"},
    };
    for (const auto& [type, list] : lists)
        EXPECT_EQ(UiCharModelStanceList(type), list) << type;

    // The model knows 's' at 7 and 'c' at 3: a sword (type 1: "wstuhcr")
    // stands with 's'; a staff (26: "crswuhb") with 'c'.
    std::map<uint32_t, uint32_t> anims = {{UiCharModelStanceAnim('s'), 7}, {UiCharModelStanceAnim('c'), 3}};
    // The list "wstuhcr" misses on 'w' and hits on 's', giving 7.
    EXPECT_EQ(UiCharModelPickStance(1, FindInMap, &anims), 7u);
    EXPECT_EQ(UiCharModelPickStance(26, FindInMap, &anims), 3u);
    // Type 0 uses "usthbcr": 'u' is missing, so 's' gives 7 again, although 'c' has the lower
    // index.
    EXPECT_EQ(UiCharModelPickStance(0, FindInMap, &anims), 7u);
    // None of the list's animations: sequence 0.
    std::map<uint32_t, uint32_t> none = {{UiCharModelStanceAnim('a'), 5}};
    // The model's only animation is 'a', which the list for type 1 lacks; the list for type 36
    // begins with it and finds 5.
    EXPECT_EQ(UiCharModelPickStance(1, FindInMap, &none), 0u);
    EXPECT_EQ(UiCharModelPickStance(36, FindInMap, &none), 5u);
}

}  // namespace

namespace {

// Items of the dressing tests: id -> {flags, type}.
std::map<uint32_t, std::pair<uint32_t, uint32_t>>* s_dressItems = nullptr;

// The callbacks are captureless and reach the items through the static pointer, so it must be set
// before any item call.
const ItemCliFake s_dressFake = {
    .validate = [](uint32_t id) { return s_dressItems->count(id) != 0; },
    .getData =
        [](uint32_t id, ItemCliData* data) {
            // The id is looked up first because at() would throw for an unknown one.
            if (!s_dressItems->count(id))
                return false;
            *data = {900 + id, s_dressItems->at(id).second, s_dressItems->at(id).first, 0};
            return true;
        },
};

class UiCharModelSlotTest : public ::testing::Test {
protected:
    // The map pointer is set before the fake is installed, and TearDown undoes them in reverse
    // order, so the fake is never active with a null map.
    void SetUp() override {
        s_dressItems = &m_items;
        ItemCliSetFake(&s_dressFake);
    }
    void TearDown() override {
        ItemCliSetFake(nullptr);
        s_dressItems = nullptr;
    }
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> m_items;
};

TEST_F(UiCharModelSlotTest, SlotsAreDressedByTheirRules) {
    // GONE is never added to the map, so the fake reports it as not live.
    constexpr uint32_t SWORD = 11, SHIELD = 12, STAFF = 13, HELM = 14, GONE = 99;
    // The pairs are {flags, type}: the sword has no flags and type 2, and the staff is the only
    // two-handed item.
    m_items[SWORD] = {0, 2};
    m_items[SHIELD] = {0, 24};
    m_items[STAFF] = {UI_CHAR_ITEM_TWO_HANDED, 26};
    m_items[HELM] = {0, 7};
    struct Row {
        const char* name;
        std::vector<uint32_t> items;   // slots 0 to 8
        bool dyed;
        uint32_t slot, flags;
        std::vector<UiCharSlotPut> puts;
        std::vector<uint32_t> stances;
    };
    const std::vector<uint32_t> empty(9, 0);
    // Starts from a copy of the nine empty slots, so a row names only the slots it fills.
    auto with = [&](std::initializer_list<std::pair<uint32_t, uint32_t>> slots) {
        std::vector<uint32_t> items = empty;
        for (auto [slot, item] : slots)
            items[slot] = item;
        return items;
    };
    // Expected puts are {slot, item, dye} in the order they must be applied, the off hand before
    // the weapon. The slot 2 row with the slot 4 flag checks that a hide flag leaves other slots
    // alone.
    const Row rows[] = {
        {"a body slot", with({{2, HELM}}), true, 2, 0, {{2, HELM, 102}}, {}},
        {"a body slot, not live", with({{2, GONE}}), true, 2, 0, {{2, 0, 0}}, {}},
        {"no dyes", with({{3, HELM}}), false, 3, 0, {{3, HELM, 0}}, {}},
        {"slot 4 hidden", with({{4, HELM}}), true, 4, UI_CHAR_SLOT_HIDE_4, {{4, 0, 0}}, {}},
        {"the same item in slot 2 is put", with({{2, HELM}}), true, 2, UI_CHAR_SLOT_HIDE_4, {{2, HELM, 102}}, {}},
        {"slot 7 hidden", with({{7, HELM}}), true, 7, UI_CHAR_SLOT_HIDE_7, {{7, 0, 0}}, {}},
        {"slot 8 hidden", with({{8, HELM}}), true, 8, UI_CHAR_SLOT_HIDE_8, {{8, 0, 0}}, {}},
        {"sword and shield", with({{0, SWORD}, {1, SHIELD}}), true, 0, 0, {{1, SHIELD, 101}, {0, SWORD, 100}},
         {SWORD}},
        {"the shield's slot plays both", with({{0, SWORD}, {1, SHIELD}}), true, 1, 0,
         {{1, SHIELD, 101}, {0, SWORD, 100}}, {SHIELD, SWORD}},
        {"a two-handed staff empties the off hand", with({{0, STAFF}, {1, SHIELD}}), true, 1, 0,
         {{1, 0, 0}, {0, STAFF, 100}}, {STAFF}},
        {"bare hands", empty, true, 0, 0, {{1, 0, 0}, {0, 0, 0}}, {0}},
        {"an off hand alone", with({{1, SHIELD}}), true, 1, 0, {{1, SHIELD, 101}, {0, 0, 0}}, {SHIELD}},
    };
    // Each dye is 100 plus its slot, so a wrong value shows which slot it was read from.
    const uint32_t dyes[9] = {100, 101, 102, 103, 104, 105, 106, 107, 108};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Rows without dyes pass a null array, which must give dye 0 and not be read.
        const UiCharSlotPlan plan = UiCharModelPlanSlot(row.items.data(), row.dyed ? dyes : nullptr, row.slot, row.flags);
        // Only the used part of the array is compared, so a wrong count fails as well as a wrong
        // entry or order.
        EXPECT_EQ(std::vector<UiCharSlotPut>(plan.puts, plan.puts + plan.putCount), row.puts);
        EXPECT_EQ(std::vector<uint32_t>(plan.stances, plan.stances + plan.stanceCount), row.stances);
    }
    // A slot past the nine does nothing.
    EXPECT_EQ(UiCharModelPlanSlot(empty.data(), dyes, 9, 0).putCount, 0u);
}

}  // namespace
