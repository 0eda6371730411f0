// The skill bar: its cells for the room it has, the slots following the
// agent's bar and its notices, the key labels of the player's bar and what
// a click does per map and style.
#include "ui/game/heroes/gmheroes_fixture.h"

#include "game/char/charcli.h"
#include "game/char/charuimsg.h"
#include "game/const/key.h"
#include "game/mission/missioncli_testing.h"
#include "ui/game/skills/gmskimage.h"

namespace gmheroestest {
namespace {

// The bar runs here in real frames, while a recorder stands in for the skill image, so the tests
// judge it by the messages its images receive. The fixture gives the player eight skills, logs
// each hotkey order as text and listens for the deck builder broadcast. A test makes a bar with
// Bar(), sends a notice or a click, and then reads the log through Last and Count or looks at the
// orders.
constexpr uint32_t REC_BAR_IMAGE = 5;

TEST(GmSkillBarLayoutTest, CellsForTheRoom) {
    struct Case {
        float width, height;
        bool singleRow;
        uint32_t columns, rows;
        float icon;
    };
    // The free cases have the ratios 8, 2, 1 and 0.125. The square one is 0.5 away from two
    // columns and 1 away from four, so it gets two.
    const Case cases[] = {
        {400, 0, false, 8, 1, 0},      // no height: nothing to show
        {400, 60, true, 8, 1, 50},     // one row: the width decides
        {400, 40, true, 8, 1, 40},     // one row: the height decides
        {400, 50, false, 8, 1, 50},    // wide: one row
        {200, 100, false, 4, 2, 50},   // twice as wide: two rows of four
        {100, 100, false, 2, 4, 25},   // square: four rows of two
        {50, 400, false, 1, 8, 50},    // tall: one column
        {-5, 40, false, 8, 1, 0},      // no width
    };
    for (const Case& c : cases) {
        const GmSkillBarShape shape = GmSkillBarLayout(c.width, c.height, c.singleRow);
        EXPECT_EQ(shape.columns, c.columns) << c.width << " x " << c.height;
        EXPECT_EQ(shape.rows, c.rows) << c.width << " x " << c.height;
        EXPECT_FLOAT_EQ(shape.icon, c.icon) << c.width << " x " << c.height;
    }
}

// Prepares the recorder and the player's skills, and finds a slot's messages in the shared log.
class GmSkillBarTest : public GmHeroesFixture {
protected:
    void SetUp() override {
        GmHeroesFixture::SetUp();
        // Registered before a bar is made, because a slot looks the procedure up when it creates
        // its image.
        GmViewRegisterProc("GmCtlSkillImageProc", frametest::RecClass(REC_BAR_IMAGE));
        uigametest::UiGameCharacter& me = World().Character(PLAYER);
        // Slot 2 is left empty for the tests of a click on nothing and of a skill arriving.
        const uint32_t skills[8] = {11, 12, 0, 14, 15, 16, 17, 18};
        std::copy(std::begin(skills), std::end(skills), me.skills);
        // Copied, changed in one callback and set again, so the fixture's other callbacks stay in
        // force.
        GmHeroWorld world = GmHeroGetWorld();
        world.useHotkey = [](uint32_t agent, uint32_t slot) { Order("useHotkey", {agent, slot}); };
        GmHeroSetWorld(&world);
        Probe(UI_MSG_DECK_BUILDER_TOGGLE, sizeof(uint32_t));
    }
    FrameId Bar(uint32_t styles, uint32_t agent) {
        const FrameId bar = FrameCreate(m_parent, styles, 101, GmSkillBarProc, 0, u"SkillBar");
        // 400 x 50 has the ratio 8, so the layout gives one row of cells 50 wide even without the
        // single row style.
        FrameSetRect(bar, {262, 8}, {400, 50});
        if (agent)
            FrameSendMsg(bar, SKILL_BAR_MSG_SET_AGENT, UiMsgWord(agent), nullptr);
        Step();
        return bar;
    }
    // Code 2 is the image's child code within a slot.
    static FrameId Image(FrameId bar, int32_t slot) { return FrameGetChild(FrameGetChild(bar, slot), 2); }
    // The last value the slot's image was sent for the message.
    static std::optional<uintptr_t> Last(FrameId bar, int32_t slot, uint32_t msgId) {
        // Stays empty if the message was never sent, which a test can tell from a sent 0.
        std::optional<uintptr_t> last;
        // All images write to one log, so the entries are picked by frame; the latest match wins.
        for (const frametest::Msg& m : frametest::RecLogOf(REC_BAR_IMAGE))
            if (m.frame == Image(bar, slot) && m.msgId == msgId)
                last = m.word;
        return last;
    }
    static size_t Count(FrameId bar, int32_t slot, uint32_t msgId) {
        size_t count = 0;
        for (const frametest::Msg& m : frametest::RecLogOf(REC_BAR_IMAGE))
            count += m.frame == Image(bar, slot) && m.msgId == msgId;
        return count;
    }
};

TEST_F(GmSkillBarTest, TheSlotsShowTheAgentsBarInOneRowLeftToRight) {
    const FrameId bar = Bar(0xC000, PLAYER);
    for (int32_t slot = 0; slot < 8; ++slot) {
        ASSERT_NE(Image(bar, slot), 0u) << slot;
        EXPECT_EQ(Last(bar, slot, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL), World().Character(PLAYER).skills[slot]) << slot;
        EXPECT_EQ(Last(bar, slot, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT), PLAYER) << slot;
        FramePoint pos{};
        FrameSize size{};
        FrameGetRects(FrameGetChild(bar, slot), &pos, &size, nullptr, nullptr);
        EXPECT_FLOAT_EQ(pos.x, 50.0f * float(slot)) << slot;
        EXPECT_FLOAT_EQ(size.width, 50.0f);
    }
    FrameSize dims{};
    FrameSendMsg(bar, SKILL_BAR_MSG_GET_ICON_DIMS, nullptr, &dims);
    EXPECT_FLOAT_EQ(dims.width, 50.0f);

    // A new skill in a slot shows with its flash; another agent's bar is
    // not ours.
    World().Character(PLAYER).skills[2] = 13;
    CharCliSkillBarMsg other{PLAYER + 1};
    FrameBroadcastMsg(UI_MSG_SKILLBAR_CHANGED, &other, nullptr);
    // The bar's data already holds 13, so a 0 here shows that the other agent's notice caused no
    // reading.
    EXPECT_EQ(Last(bar, 2, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL), 0u);
    CharCliSkillBarMsg mine{PLAYER};
    FrameBroadcastMsg(UI_MSG_SKILLBAR_CHANGED, &mine, nullptr);
    EXPECT_EQ(Last(bar, 2, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL), 13u);
    // Exactly one, because giving the bar its agent fills the slots without playing the flash.
    EXPECT_EQ(Count(bar, 2, GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE), 1u);
    EXPECT_EQ(Count(bar, 3, GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE), 0u) << "an unchanged slot does not flash";

    // The slot's notices reach only its own skill.
    CharCliSkillBarSlotMsg disabled{PLAYER, 4, 1};
    FrameBroadcastMsg(UI_MSG_SKILLBAR_SLOT_DISABLED, &disabled, nullptr);
    EXPECT_EQ(Last(bar, 4, GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK_A), 1u);
    EXPECT_EQ(Last(bar, 5, GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK_A), 0u);
    CharCliSkillBarSkillMsg active{PLAYER, 16, 0, 1};
    // The notice carries skill 16 with copy 0, and slot 5 is the one that holds it.
    FrameBroadcastMsg(UI_MSG_SKILLBAR_ACTIVE, &active, nullptr);
    EXPECT_EQ(Last(bar, 5, GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK_D), 1u);
    EXPECT_EQ(Last(bar, 4, GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK_D), 0u);
}

TEST_F(GmSkillBarTest, ThePlayersBarShowsTheBoundKeysAndFollowsTheirChange) {
    uint32_t table[CONST_KEYS];
    FrameGetKeyRemap(CONST_KEYS, table);
    // The label shows the lowest key with the action, so an earlier binding left in the table
    // could hide key 40.
    for (uint32_t& action : table)
        if (action == 164)   // the first slot's key
            action = 116;
    table[40] = 164;
    FrameSetKeyRemap(CONST_KEYS, table);
    const FrameId player = Bar(0xC000, PLAYER);
    // A second bar with other styles, to show that the label depends on the player's bar.
    const FrameId hero = Bar(0x11100, ALLY);
    EXPECT_EQ(Last(player, 0, GM_CTL_SKILL_IMAGE_MSG_SET_KEY), 40u);
    EXPECT_EQ(Last(hero, 0, GM_CTL_SKILL_IMAGE_MSG_SET_KEY), GM_SKILL_IMAGE_NO_KEY) << "no keys on a hero's bar";
    table[40] = 116;
    table[41] = 164;
    // Nothing is sent to the bar directly; the keymap notice alone has to move the label from 40
    // to 41.
    FrameSetKeyRemap(CONST_KEYS, table);
    EXPECT_EQ(Last(player, 0, GM_CTL_SKILL_IMAGE_MSG_SET_KEY), 41u);
}

TEST_F(GmSkillBarTest, AClickUsesTheSkillOnAGameMapOrOpensTheDeckBuilderFromItsButton) {
    const FrameId bar = Bar(0xC000, PLAYER);
    Click(FrameGetChild(bar, 3));
    Click(FrameGetChild(bar, 2));   // empty
    // One order only: agent 5 is the player and 3 the slot. The empty slot adds none.
    EXPECT_EQ(S().orders, std::vector<std::string>{"useHotkey 5 3"});

    S().orders.clear();
    MissionCliTestPlace outpost;
    outpost.mapKind = MISSION_MAP_OUTPOST;
    SetPlace(outpost);
    Click(FrameGetChild(bar, 3));
    EXPECT_TRUE(S().orders.empty()) << "no skill is used in an outpost";
    // Removed first, because the next bar uses the same parent and child code.
    FrameDestroy(bar);
    const FrameId deck = Bar(0xE000, PLAYER);
    // Still in the outpost, which shows that the deck builder's button does not depend on the map.
    Click(FrameGetChild(deck, 0));
    ASSERT_EQ(BroadcastsOf(UI_MSG_DECK_BUILDER_TOGGLE).size(), 1u);
    EXPECT_EQ(BroadcastsOf(UI_MSG_DECK_BUILDER_TOGGLE)[0].As<uint32_t>(), PLAYER);
    // The button style takes the click before any skill is considered.
    EXPECT_TRUE(S().orders.empty());
}

}  // namespace
}  // namespace gmheroestest
