// The skill tooltip: its figures by the skill's row, the description by
// power type with the hero hints, what refreshes it, and its measure.
#include "engine/controls/ctlmarkuptext.h"
#include "game/char/charuimsg.h"
#include "ui/game/controls/gmctlskill_fixture.h"
#include "ui/game/skills/gmskhelpers.h"

#include <algorithm>

namespace gmtipskilltest {

using namespace gmctlskilltest;

// These tests check the skill tooltip by what it holds on screen: which child frames it made and
// which coded text they show. SetUp adds rows to the fixture's skill table, Tip builds a tooltip
// over one of them, and Codes and Shown read whatever m_tip holds at that moment, so Tip has to
// come first. The attribute ranks come from the fixture's m_script. The refresh test changes them
// there and then broadcasts the message by which the tip learns of the change.
constexpr uint32_t PLAYER = 5;
constexpr uint32_t ATTRIBUTE = 3;
constexpr int32_t CHILD_DESCRIPTION = 11;
constexpr int32_t CHILD_NAME = 12;

class TipSkillTest : public SkillListTest {
protected:
    void SetUp() override {
        SkillListTest::SetUp();
        SetPlayer(PLAYER);
        ConstSkillData& energy = AddRow(301, 1);
        energy.energyCost = 12;   // 25 energy
        energy.activation = 1.5f;
        energy.recharge = 0x7FFFFFFF;
        energy.scaled1[0] = 0x20000;   // kept up
        ConstSkillData& adrenaline = AddRow(302, 1);
        adrenaline.adrenaline = 130;
        adrenaline.recharge = 12;
        adrenaline.cost54 = 15;
        ConstSkillData& value = AddRow(303, 1);
        value.code52 = 20;
        value.flags = 1;
        AddRow(304, 1).code52 = 0;   // nothing but the name and words
        ConstSkillData& scaled = AddRow(310, 1);
        scaled.code52 = 0;
        scaled.attribute = ATTRIBUTE;
        scaled.scaled2[0] = 10;
        scaled.scaled2[1] = 40;
    }
    void TearDown() override {
        // The tip goes before the fixture's own teardown, while what it was built on still stands.
        // A test may also have ended without making one, hence the check for 0.
        if (m_tip && FrameIsValid(m_tip))
            FrameDestroy(m_tip);
        SkillListTest::TearDown();
    }
    // Replaces the current tip, so one at most is alive and m_tip names the newest. The create
    // record is a local whose address is good only until this returns, which is long enough
    // because FrameCreate runs here.
    FrameId Tip(uint32_t skill, uint32_t power, uint32_t agent = 0, uint32_t value = 0, uint32_t flags = 0) {
        if (m_tip && FrameIsValid(m_tip))
            FrameDestroy(m_tip);
        const GmTipSkillCreate record{skill, flags, power, agent, value};
        m_tip = FrameCreate(0, 0, 40, GmTipSkillProc, reinterpret_cast<uintptr_t>(&record), nullptr);
        return m_tip;
    }
    std::vector<int32_t> Codes() const {
        std::vector<int32_t> codes;
        for (FrameId child = FrameGetRelative(m_tip, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(m_tip, FRAME_REL_CHILD_NEXT, child))
            codes.push_back(FrameGetCode(child));
        // Children come in sibling order, which need not be code order. Sorting lets the expected
        // lists be written in ascending order.
        std::sort(codes.begin(), codes.end());
        return codes;
    }
    // Gives the text in the fixture's readable form, where a string shows as # and its id. A child
    // without coded text gives an empty string; the result is copied out before the array is
    // freed.
    std::string Shown(int32_t code) const {
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(FrameGetChild(m_tip, code), &coded);
        const std::string text = coded.Count() ? Text(coded.Ptr()) : "";
        coded.Free();
        return text;
    }

    FrameId m_tip = 0;
};

TEST_F(TipSkillTest, TheFiguresFollowTheSkillsRow) {
    struct Case {
        uint32_t skill;
        std::vector<int32_t> codes;
    };
    const Case cases[] = {
        {301, {3, 5, 7, 11, 12}},   // energy, activation, kept up; a recharge of 0x7FFFFFFF shows none
        {302, {1, 4, 6, 11, 12}},   // adrenaline, sacrifice, recharge
        {303, {9, 11, 12}},         // the row value with flag bit 0
        {304, {11, 12}},            // only the name and the words
        {3999, {11, 12}},           // past the table: the unknown skill's words
    };
    for (const Case& c : cases) {
        Tip(c.skill, GM_TIP_SKILL_POWER_GENERAL);
        EXPECT_EQ(Codes(), c.codes) << c.skill;
    }
    // The loop leaves the tip of 3999 behind, so the named skill needs a new tip before its name
    // is read.
    Tip(302, GM_TIP_SKILL_POWER_GENERAL);
    EXPECT_EQ(Shown(CHILD_NAME), "#" + std::to_string(gmskillstest::Row(302)->name));
    Tip(3999, GM_TIP_SKILL_POWER_GENERAL);
    EXPECT_EQ(Shown(CHILD_NAME), "#" + std::to_string(GM_SKILL_TEXT_UNKNOWN));
}

TEST_F(TipSkillTest, TheDescriptionByPowerTypeWithTheHeroHints) {
    // Rank 9 for the agent and 4 for the given rank keep the two sources apart.
    m_script.attributes[ATTRIBUTE] = 9;
    Tip(310, GM_TIP_SKILL_POWER_GENERAL);
    EXPECT_EQ(Shown(CHILD_DESCRIPTION), Text(GmSkillGetDescription(310)));
    Tip(310, GM_TIP_SKILL_POWER_RANK, 0, 4);
    EXPECT_EQ(Shown(CHILD_DESCRIPTION), Text(GmSkillGetDescriptionAtRank(310, 4)));
    Tip(310, GM_TIP_SKILL_POWER_AGENT, PLAYER);
    EXPECT_EQ(Shown(CHILD_DESCRIPTION), Text(GmSkillGetDescriptionAtRank(310, 9)));
    // Guards the check above: if ranks 4 and 9 read alike, a tip using the wrong one would pass.
    EXPECT_NE(Shown(CHILD_DESCRIPTION), Text(GmSkillGetDescriptionAtRank(310, 4)));

    const std::string plain = Shown(CHILD_DESCRIPTION);
    Tip(310, GM_TIP_SKILL_POWER_AGENT, PLAYER, 0, GM_TIP_SKILL_FLAG_DISABLE_AI_HINT);
    const std::string disable = Shown(CHILD_DESCRIPTION);
    // A find from the end limited to position 0 succeeds only when the text starts with the plain
    // description, so the hint must follow it.
    EXPECT_EQ(disable.rfind(plain, 0), 0u) << disable;
    EXPECT_NE(disable.find("#54515"), std::string::npos) << disable;
    Tip(310, GM_TIP_SKILL_POWER_AGENT, PLAYER, 0, GM_TIP_SKILL_FLAG_ENABLE_AI_HINT);
    EXPECT_NE(Shown(CHILD_DESCRIPTION).find("#56680"), std::string::npos);
    EXPECT_EQ(Shown(CHILD_DESCRIPTION).find("#54515"), std::string::npos);
}

TEST_F(TipSkillTest, TheAgentsAttributeRefreshesOnlyATipOfTheAgentsRank) {
    m_script.attributes[ATTRIBUTE] = 2;
    // Both kinds of tip get the same agent and the same value 2, so only the power type can make
    // them react differently.
    for (uint32_t power : {GM_TIP_SKILL_POWER_AGENT, GM_TIP_SKILL_POWER_RANK}) {
        m_script.attributes[ATTRIBUTE] = 2;
        Tip(310, power, PLAYER, 2);
        const std::string before = Shown(CHILD_DESCRIPTION);
        // The new rank is in place before either message. A tip that wrongly refreshed on the
        // other attribute would already show rank 12 and fail the first check.
        m_script.attributes[ATTRIBUTE] = 12;
        const CharCliAttrib other{ATTRIBUTE + 1, 12, 12, 0, 0};
        CharCliAttribMsg otherMsg{PLAYER, &other};
        FrameBroadcastMsg(UI_MSG_CHAR_ATTRIBS_UPDATED, &otherMsg, nullptr);
        EXPECT_EQ(Shown(CHILD_DESCRIPTION), before) << "another attribute";
        const CharCliAttrib attrib{ATTRIBUTE, 12, 12, 0, 0};
        CharCliAttribMsg msg{PLAYER, &attrib};
        FrameBroadcastMsg(UI_MSG_CHAR_ATTRIBS_UPDATED, &msg, nullptr);
        if (power == GM_TIP_SKILL_POWER_AGENT)
            EXPECT_EQ(Shown(CHILD_DESCRIPTION), Text(GmSkillGetDescriptionAtRank(310, 12)));
        else
            EXPECT_EQ(Shown(CHILD_DESCRIPTION), before) << "a given rank stays";
    }
}

// Row 304 has no figures, so only the name and the words can set the size.
TEST_F(TipSkillTest, ANarrowSkillIsAsWideAsItsWordsAt200) {
    Tip(304, GM_TIP_SKILL_POWER_GENERAL);
    Step();
    FrameSize tip{}, words{};
    FrameMeasure(&tip, m_tip, {0, 0});
    FrameMeasure(&words, FrameGetChild(m_tip, CHILD_DESCRIPTION), {200, 0});
    EXPECT_GE(tip.width, words.width);
    EXPECT_GT(tip.height, words.height) << "the name's band above the words";
}

}  // namespace gmtipskilltest
