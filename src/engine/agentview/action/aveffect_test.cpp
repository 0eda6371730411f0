// The character data's arithmetic, and the effects on real character
// views: what the table and the shown values do, the status word with its
// messages, death and resurrection, and the server values that are refused.
#include "engine/agentview/action/avaction_fixture.h"
#include "engine/agentview/action/avcombo.h"

#include <bit>

namespace {

TEST(AvCharStat, TheClampedAddNeverPassesOneNorFallsBelowItsFloor) {
    const struct {
        float value, delta, result, applied;
    } rows[] = {
        {0.3f, -0.5f, 0.0f, -0.3f},   // a positive value stops at 0
        {-0.2f, -0.1f, -0.2f, 0.0f},  // a value not above 0 does not fall further
        {0.9f, 0.3f, 1.0f, 0.1f},     // never above 1
        {0.5f, 0.25f, 0.75f, 0.25f},
        {0.0f, -0.1f, 0.0f, 0.0f},
        {-0.2f, 0.5f, 0.3f, 0.5f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.value << " + " << row.delta);
        const CharStatAdd add = CharStatClampedAdd(row.value, row.delta);
        EXPECT_NEAR(add.result, row.result, 1e-6);
        EXPECT_NEAR(add.applied, row.applied, 1e-6);
    }
}

TEST(AvCharStat, ARescaleMovesTheAmountWithTheMaximumAndNeverPastIt) {
    const struct {
        uint32_t from, to;
        float fraction, rate;
        float fractionAfter, rateAfter;
    } rows[] = {
        {100, 150, 0.5f, 0.3f, 100.0f / 150, 0.2f},   // value 100 of 150
        {100, 80, 0.5f, 0.4f, 30.0f / 80, 0.5f},      // value 30 of 80
        {100, 150, 1.0f, 0, 1.0f, 0},                  // full stays full
        {100, 150, 0.1f, 0, 60.0f / 150, 0},
        {0, 200, 0.7f, 0.1f, 0.7f, 0.1f},              // no maximum yet: only stored
        {100, 0, 0.4f, 0.2f, 1.0f, 0},                 // no maximum: full, no rates
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.from << " -> " << row.to << " at " << row.fraction);
        CCharStat stat{row.rate, row.fraction, row.fraction, row.from, row.rate};
        CharStatRescale(&stat, row.to);
        EXPECT_NEAR(stat.fractionA, row.fractionAfter, 1e-5);
        EXPECT_NEAR(stat.fractionB, row.fractionAfter, 1e-5);
        EXPECT_NEAR(stat.rate, row.rateAfter, 1e-5);
        EXPECT_NEAR(stat.rateA, row.rateAfter, 1e-5);
        EXPECT_EQ(stat.max, row.to);
    }
}

class AvEffectTest : public AvActionFixture {};

TEST_F(AvEffectTest, WithNoEffectWaitingTheShownValuesFollowTheTable) {
    CCharView* b = AddChar(2, 0, 0);
    ASSERT_TRUE(b);
    AvCharSetStatMax(2, AV_CHAR_STAT_HEALTH, 480);
    AvCharDamage(2, 0, -0.25f, 0, 0);
    Step(0.01f);
    EXPECT_FLOAT_EQ(CharStatShown(b->DataVisible().health), 0.75f);
    EXPECT_EQ(b->DataVisible().health.max, 480u);
    // Regeneration of the table: the shown bar follows every frame.
    AvCharSetStatRegen(2, AV_CHAR_STAT_HEALTH, 0.1f);
    StepFor(1.0f);
    EXPECT_NEAR(CharStatShown(CharDataGet(2, false)->health), 0.85f, 0.002f);
    EXPECT_NEAR(CharStatShown(b->DataVisible().health), 0.85f, 0.002f);
    // Energy changes go through the clamped add as well.
    AvCharSetEnergy(2, AV_CHAR_STAT_ENERGY, -1.5f);
    Step(0.01f);
    EXPECT_FLOAT_EQ(b->DataVisible().energy.fractionB, 0.0f);
}

TEST_F(AvEffectTest, DeathAndResurrection) {
    CCharView* b = AddChar(2, 0, 0);
    ASSERT_TRUE(b);
    AvCharSetStatRegen(2, AV_CHAR_STAT_HEALTH, 0.05f);
    AvCharDamage(2, 0, -1.0f, 0, 0);
    AvCharSetStatus(2, CHAR_STATUS_DEAD);
    // The table: rates and second fractions of both stats are 0.
    const CCharData* data = CharDataGet(2, false);
    EXPECT_EQ(data->health.rate, 0.0f);
    EXPECT_EQ(data->health.fractionB, 0.0f);
    EXPECT_EQ(data->energy.fractionB, 0.0f);
    Step(0.01f);   // the effects: the view is dying
    EXPECT_TRUE(b->DataVisible().status & CHAR_STATUS_DEAD);
    const auto changed = Msgs(UI_MSG_AGENT_CONDITION_CHANGED);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0], (std::vector<uint32_t>{2, CHAR_STATUS_DEAD, CHAR_STATUS_DEAD}));
    Step(0.01f);   // the actions' step plays the death
    EXPECT_TRUE(b->ViewFlags() & CHAR_VIEW_DEAD);
    EXPECT_FALSE(b->ViewFlags() & CHAR_VIEW_DEATH_DUE);
    EXPECT_TRUE(b->Flags() & AV_FLAG_GROUND_ALIGN);
    EXPECT_EQ(m_act.calls.back(), "play 62");

    LogCapture log;
    AvCharSetStatRates(2, AV_CHAR_STAT_HEALTH, 1.0f, 0);
    AvCharSetStatFractionB(2, AV_CHAR_STAT_HEALTH, 0.5f);
    AvCharSetStatus(2, 0);
    Step(0.01f);
    EXPECT_FALSE(b->ViewFlags() & CHAR_VIEW_DEAD);
    EXPECT_FALSE(b->Flags() & AV_FLAG_GROUND_ALIGN);
    EXPECT_EQ(m_act.calls.back(), "play 34");
    // Brought back with health that was already there: told in the log.
    EXPECT_TRUE(log.Saw(u"health non-zero on resurrect"));
    EXPECT_FLOAT_EQ(CharStatShown(b->DataVisible().health), 0.5f);
}

TEST_F(AvEffectTest, TheStatusWordTellsTheWindowsOnlyOfItsToldBits) {
    CCharView* b = AddChar(2, 0, 0);
    ASSERT_TRUE(b);
    AvCharSetStatus(2, 0x20);   // not a told bit
    Step(0.01f);
    EXPECT_EQ(b->DataVisible().status, 0x20u);
    EXPECT_TRUE(Msgs(UI_MSG_AGENT_CONDITION_CHANGED).empty());
    AvCharSetStatus(2, 0x20 | 0x800);
    Step(0.01f);
    const auto changed = Msgs(UI_MSG_AGENT_CONDITION_CHANGED);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0], (std::vector<uint32_t>{2, 0x800, 0x800}));
    // Without a view: the table, and the message with every told bit (the
    // quiet form only when one changed).
    m_act.msgs.clear();
    MakeAgent(3, 50, 0);
    AvCharSetStatus(3, 0x2);
    AvCharSetStatus2(3, 0x2 | 0x20);
    AvCharSetStatus2(3, 0x80);
    const auto told = Msgs(UI_MSG_AGENT_CONDITION_CHANGED);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0], (std::vector<uint32_t>{3, 0x2, CHAR_STATUS_UI_MASK}));
    EXPECT_EQ(told[1], (std::vector<uint32_t>{3, 0x80, 0x82}));
    EXPECT_EQ(CharDataGet(3, false)->status, 0x80u);
}

TEST_F(AvEffectTest, TheStatusDotClearsAtOnceAndSetsInTurn) {
    ASSERT_TRUE(AddChar(2, 0, 0));
    AvCharEffect3(2, 5);
    EXPECT_TRUE(Msgs(UI_MSG_AGENT_STATUS_DOT).empty());
    EXPECT_EQ(AvCharGetComboState(2), 0u);
    Step(0.01f);
    EXPECT_EQ(Msgs(UI_MSG_AGENT_STATUS_DOT), (std::vector<std::vector<uint32_t>>{{2, 5}}));
    EXPECT_EQ(AvCharGetComboState(2), 5u);
    AvCharEffect3(2, 0);
    EXPECT_EQ(Msgs(UI_MSG_AGENT_STATUS_DOT).back(), (std::vector<uint32_t>{2, 0}));
    EXPECT_EQ(AvCharGetComboState(2), 0u);
    EXPECT_EQ(AvCharGetComboState(99), 0u);
}

TEST_F(AvEffectTest, ServerValuesTheEffectsCannotMeanAreLoggedAndDropped) {
    CCharView* b = AddChar(2, 0, 0);
    ASSERT_TRUE(b);
    LogCapture log;
    // A positive damage: logged, and shown as a change of nothing.
    AvCharDamage(2, 0, 0.4f, 0, 0);
    Step(0.01f);
    EXPECT_TRUE(log.Saw(u"positive damage"));
    EXPECT_FLOAT_EQ(CharStatShown(b->DataVisible().health), 1.0f);
    // The energy path with another stat, stats past the two.
    AvCharSetEnergy(2, AV_CHAR_STAT_HEALTH, -0.5f);
    AvCharSetStatMax(2, 7, 100);
    AvCharStatEffect11(2, 0, 9, -0.5f, 0, 0);
    Step(0.01f);
    EXPECT_TRUE(log.Saw(u"is not the energy"));
    EXPECT_TRUE(log.Saw(u"stat 7 refused"));
    EXPECT_FLOAT_EQ(CharStatShown(b->DataVisible().health), 1.0f);
    // Agent ids no agent can have do not grow the table.
    AvCharDamage(0, 0, -0.1f, 0, 0);
    AvCharDamage(AGENT_ID_LIMIT, 0, -0.1f, 0, 0);
    EXPECT_EQ(CharDataGet(AGENT_ID_LIMIT, false), nullptr);
    // Dead twice, and alive twice.
    m_act.msgs.clear();
    AvCharSetStatus(2, CHAR_STATUS_DEAD);
    AvCharSetStatus(2, CHAR_STATUS_DEAD);
    StepFor(0.05f);
    AvCharSetStatus2(2, 0);
    AvCharSetStatus2(2, 0);
    StepFor(0.05f);
    EXPECT_EQ(Msgs(UI_MSG_AGENT_CONDITION_CHANGED).size(), 2u);
    EXPECT_FALSE(b->ViewFlags() & CHAR_VIEW_DEAD);
}

TEST_F(AvEffectTest, DataKeptBeforeAViewGoesWhenTheAgentIsForgotten) {
    MakeAgent(5, 0, 0);
    AvCharDamage(5, 0, -0.5f, 0, 0);
    ASSERT_NE(CharDataGet(5, false), nullptr);
    // The view takes it over when it comes.
    CCharView* view = AddChar(6, 10, 0);
    ASSERT_TRUE(view);
    AvCharDamage(7, 0, -0.5f, 0, 0);   // an agent the model does not know
    StepFor(CHAR_DATA_FORGET_SECONDS + 0.5f, 0.1f);
    EXPECT_NE(CharDataGet(5, false), nullptr);
    EXPECT_EQ(CharDataGet(7, false), nullptr);
    AvCharForgetData(6);   // a view still shows it: kept
    EXPECT_NE(CharDataGet(6, false), nullptr);
}

}  // namespace
