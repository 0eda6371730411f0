// The live world answers the skill controls through the character client.
#include "game/char/charcli.h"
#include "testing/zv_test.h"
#include "ui/game/skills/gmskworld.h"
#include "ui/game/skills/live/gmsklive.h"

#include <vector>

namespace gmskworldlivetest {

struct Use {
    uint32_t agent, slot, target, call;
    bool operator==(const Use&) const = default;
};
std::vector<Use> s_uses;

class GmSkillLiveWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_uses.clear();
        m_fake.attribGet = [](uint32_t agentId, uint32_t attrib, CharCliAttrib* out) {
            if (agentId != 5 || attrib != 3)
                return false;
            *out = {attrib, 7, 9, 0, -1};
            return true;
        };
        m_fake.skillUse = [](uint32_t agentId, uint32_t slot, uint32_t target, uint32_t call) {
            s_uses.push_back({agentId, slot, target, call});
        };
        CharCliSetFake(&m_fake);
        GmSkillUseLiveWorld();
    }
    void TearDown() override {
        GmSkillSetWorld(nullptr);
        CharCliSetFake(nullptr);
    }
    CharCliFake m_fake;
};

TEST_F(GmSkillLiveWorldTest, RanksAreTheAttributesWithTheirBonuses) {
    struct Case {
        uint32_t agent, attribute;
        int32_t level;
    };
    const Case cases[] = {{5, 3, 9}, {5, 4, 0}, {6, 3, 0}, {0, 3, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GmSkillWorldAttribLevel(c.agent, c.attribute), c.level) << c.agent << " " << c.attribute;
}

TEST_F(GmSkillLiveWorldTest, AUseGoesToTheCharacterClientWithTheCallFlag) {
    EXPECT_EQ(GmSkillWorldUseHotkey(5, 2, 11, 1), 0u);
    EXPECT_EQ(GmSkillWorldUseHotkey(5, 7, 0, 0), 0u);
    EXPECT_EQ(s_uses, (std::vector<Use>{{5, 2, 11, 1}, {5, 7, 0, 0}}));
}

TEST_F(GmSkillLiveWorldTest, NoAgentHasNoHeroAndNoInventory) {
    EXPECT_FALSE(GmSkillWorldIsHero(0));
    EXPECT_FALSE(GmSkillWorldIsHero(5));
    EXPECT_EQ(GmSkillWorldAgentInventory(0), 0u);
    EXPECT_EQ(GmSkillWorldEquippedItemType(0, 0), 0u);
}

}  // namespace gmskworldlivetest
