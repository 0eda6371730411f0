// The character light pair shared by several dolls, and the stance picked
// from the held weapon's type.
#include "ui/doll/uicharmodel.h"

#include "engine/gr/gr.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/model/model.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

class UiCharModelLightsTest : public ::testing::Test {
protected:
    void SetUp() override {
        GrRegisterAll();
        GrTestReset();
        ModelSetTexMode(0);
    }
    void TearDown() override {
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
    ASSERT_EQ(lights.size(), 2u) << "one pair, whatever the users";
    const void* zone = GrTestLightZoneObject(UiCharModelLightZone());
    for (const GrTestLightInfo& light : lights) {
        EXPECT_EQ(light.zone, zone);
        EXPECT_EQ(light.type, GR_LIGHT_DIRECTIONAL);
    }
    // Colour bytes x intensity / 255, blue first.
    EXPECT_NEAR(lights[0].diffuse[2], 134 * 0.347f / 255, 1e-4);
    EXPECT_NEAR(lights[0].diffuse[0], 209 * 0.347f / 255, 1e-4);
    EXPECT_NEAR(lights[0].ambient[2], 112 / 255.0f, 1e-4);
    EXPECT_NEAR(lights[1].diffuse[2], 255 * 0.323232f / 255, 1e-4);
    EXPECT_NEAR(lights[1].vector.y, -1.0f, 1e-2);
    EXPECT_LT(lights[0].vector.y, -0.8f);

    UiCharModelReleaseLights();
    UiCharModelReleaseLights();
    EXPECT_EQ(GrTestLiveLights().size(), 2u);
    UiCharModelReleaseLights();
    EXPECT_TRUE(GrTestLiveLights().empty());
    EXPECT_EQ(UiCharModelLightZone(), nullptr);

    // A release too many changes nothing; the next use builds a new pair.
    UiCharModelReleaseLights();
    EXPECT_EQ(UiCharModelLightUsers(), 0u);
    UiCharModelAcquireLights();
    EXPECT_EQ(GrTestLiveLights().size(), 2u);
}

TEST_F(UiCharModelLightsTest, BlendedTexturesHalveTheLights) {
    ModelSetTexMode(1);
    UiCharModelAcquireLights();
    std::vector<GrTestLightInfo> lights = GrTestLiveLights();
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_NEAR(lights[0].diffuse[2], 134 * 0.347f * 0.5f / 255, 1e-4);
    EXPECT_NEAR(lights[0].ambient[2], 112 * 0.5f / 255, 1e-4);
}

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
    EXPECT_EQ(UiCharModelStanceAnim('p'), 0x8985FC33u);
    EXPECT_EQ(UiCharModelStanceAnim('u'), 0x8985FC38u);
    EXPECT_EQ(UiCharModelStanceAnim('w'), 0x8985FC39u);
    EXPECT_EQ(UiCharModelStanceAnim('y'), 0x8985FC3Bu);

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
    EXPECT_EQ(UiCharModelPickStance(1, FindInMap, &anims), 7u);
    EXPECT_EQ(UiCharModelPickStance(26, FindInMap, &anims), 3u);
    EXPECT_EQ(UiCharModelPickStance(0, FindInMap, &anims), 7u);
    // None of the list's animations: sequence 0.
    std::map<uint32_t, uint32_t> none = {{UiCharModelStanceAnim('a'), 5}};
    EXPECT_EQ(UiCharModelPickStance(1, FindInMap, &none), 0u);
    EXPECT_EQ(UiCharModelPickStance(36, FindInMap, &none), 5u);
}

}  // namespace
