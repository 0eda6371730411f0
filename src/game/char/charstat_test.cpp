// Statistics, faction values and titles: which writes announce what, the
// rises shown on the controlled character's view and announced together
// once the views' actions reach them, a reset between a rise and its
// announcement, and title indexes past the client's bound.
#include "engine/text/text.h"
#include "game/char/char_fixture.h"
#include "game/char/charmsg.h"
#include "game/char/charmsgs.h"
#include "game/char/charworldmsg.h"
#include "game/char/charview.h"
#include "game/char/charworldcli.h"
#include "game/comm/commcli.h"

#include <vector>

namespace {

using namespace CharWorldUi;

std::vector<std::pair<uint32_t, uint32_t>> s_statUi;
// Flushes held back by the busy queue, each with its context, until RunDeferred calls them.
std::vector<std::pair<void (*)(void*), void*>> s_statDeferred;
std::vector<CharViewCommand> s_statView;
std::vector<std::pair<uint32_t, std::u16string>> s_statLines;

class CharStats : public CharFixture {
protected:
    void SetUp() override {
        CharFixture::SetUp();
        s_statUi.clear();
        s_statDeferred.clear();
        s_statView.clear();
        s_statLines.clear();
        CharStateSetBroadcastHook([](uint32_t id, const void* msg) {
            // Only these two messages carry a number in the pointer. The others pass a record or
            // null and are noted as 0, since an address would differ from run to run.
            const bool arg = id == UI_MSG_CHAR_STAT_CHANGED || id == UI_MSG_TITLE_CHANGED;
            s_statUi.emplace_back(id, arg ? uint32_t(reinterpret_cast<uintptr_t>(msg)) : 0u);
        });
        // Static because the fake is installed by address and is used after SetUp has returned.
        static const CommCliFake s_comm = {
            .displayText = [](uint32_t channel, const char16_t* text) { s_statLines.emplace_back(channel, text); },
        };
        CommCliSetFake(&s_comm);
    }
    void TearDown() override {
        CharStateSetBroadcastHook(nullptr);
        CommCliSetFake(nullptr);
        CharCliSetViewCalls(nullptr);
        CharCliReset();
        CharFixture::TearDown();
    }
    // The views' action queue: busy holds the flushes back.
    static void Views(bool busy) {
        CharViewCalls calls{};
        calls.command = [](const CharViewCommand& c) { s_statView.push_back(c); };
        if (busy)
            calls.runWhenActionsDone = [](void (*fn)(void*), void* context) { s_statDeferred.emplace_back(fn, context); };
        else
            calls.runWhenActionsDone = [](void (*fn)(void*), void* context) { fn(context); };
        CharCliSetViewCalls(&calls);
    }
    static void RunDeferred() {
        // The list is moved out first, so a flush that queues another one appends to the emptied
        // list and does not disturb the loop.
        auto pending = std::move(s_statDeferred);
        for (auto& [fn, context] : pending)
            fn(context);
    }
    using Ui = std::pair<uint32_t, uint32_t>;
};

// The first call goes from 0 to 5 and is silent because zero counts as unknown, the second goes
// from 5 to 7 and is announced, and the third changes nothing. Hence one message in all.
TEST_F(CharStats, SettingStatsAnnouncesOnlyChangesOfAKnownValue) {
    uint32_t values[15] = {};
    values[2] = 5;
    CharCliSetStats(values);
    values[2] = 7;
    CharCliSetStats(values);
    CharCliSetStats(values);
    EXPECT_EQ(s_statUi, (std::vector<Ui>{{UI_MSG_CHAR_STAT_CHANGED, 2}}));
    EXPECT_EQ(CharCliGetStat(2), 7u);
}

TEST_F(CharStats, RisesWaitForTheViewsAndAreAnnouncedOnce) {
    Views(true);
    s_playerId = 1;
    CharCliPlayerSet(1, 1, {}, u"Me");
    MakeChar(1, CHAR_CLASS_PLAYER_BASE + 1, m_centre.x, m_centre.y);
    ASSERT_EQ(CharCliAgentGetControlled(), 1u);
    // The two rises add up to 5 under a single queued flush. The fall of statistic 4 joins the
    // same flush, and index 15 is refused because it lies one past the last statistic.
    EXPECT_TRUE(CharCliAddStat(1, 3));
    EXPECT_TRUE(CharCliAddStat(1, 2));
    EXPECT_TRUE(CharCliAddStat(4, -1));
    EXPECT_FALSE(CharCliAddStat(15, 1));
    // The shown value stays at 0 until the flush runs, although the total is already 5.
    EXPECT_EQ(CharCliGetStat(1), 0u);
    EXPECT_EQ(s_statDeferred.size(), 1u);
    RunDeferred();
    EXPECT_EQ(CharCliGetStat(1), 5u);
    EXPECT_EQ(s_statUi, (std::vector<Ui>{{UI_MSG_CHAR_STAT_CHANGED, 1}, {UI_MSG_CHAR_STAT_CHANGED, 4}}));
    // Statistic 1 shows as effect 5 of kind 0; the fall of 4 shows nothing.
    ASSERT_EQ(s_statView.size(), 2u);
    EXPECT_EQ(s_statView[0].cmd, CharViewCmd::Effect5);
    EXPECT_EQ(s_statView[0].b, 3u);
}

// The queued callback outlives the reset. It finds the pending flag clear, so it neither announces
// nor restores the 4 that was added.
TEST_F(CharStats, AResetBeforeTheAnnouncementLeavesItNothingToDo) {
    Views(true);
    CharCliAddStat(2, 4);
    CharCliReset();
    RunDeferred();
    EXPECT_TRUE(s_statUi.empty());
    EXPECT_EQ(CharCliGetStat(2), 0u);
}

TEST_F(CharStats, Statistic9ReachesTheChatWithItsTier) {
    Views(false);
    // With idle views the flush runs inside this call. The value 12 falls in the range 11 to 15,
    // which gives tier 10.
    CharCliAddStat(9, 12);
    ASSERT_EQ(s_statLines.size(), 1u);
    EXPECT_EQ(s_statLines[0].first, 10u);
    EXPECT_EQ(s_statLines[0].second, std::u16string(TextEncode(84410, 1, 12u, 2, 10u, 0)));
}

TEST_F(CharStats, VisibilityFactionsAndTheEffectCounter) {
    CharCliSetStatsVisMask(0x5, 0x7);
    // The mask clears only bit 1 before setting it, so bits 0 and 2 from the first call survive:
    // 0x5 becomes 0x7.
    CharCliSetStatsVisMask(0x2, 0x2);
    EXPECT_EQ(CharCliGetStatsVisMask(), 0x7u);
    EXPECT_TRUE(CharCliStatIsVisible(1));
    EXPECT_FALSE(CharCliStatIsVisible(8));
    CharCliSetFaction(1, 500);
    CharCliSetFaction(2, 70);
    // Index 4 is past the four values and is ignored without a result to check.
    CharCliSetFaction(4, 1);
    CharCliReset();
    EXPECT_EQ(CharCliGetFaction(1), 500u);   // B outlives the game
    EXPECT_EQ(CharCliGetFaction(2), 0u);
    uint32_t values[15] = {};
    values[1] = values[3] = 6;
    CharCliSetStats(values);
    EXPECT_EQ(CharCliGetStatPair(), 4u);
    // Statistic 1 stays at 6 while 3 drops to 2, so the pair goes from a tie to 0.
    values[3] = 2;
    CharCliSetStats(values);
    EXPECT_EQ(CharCliGetStatPair(), 0u);
}

TEST_F(CharStats, TitlesAreIndexedWithinTheirBound) {
    const uint32_t data[8] = {0, 9, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(CharCliTitleSetValue(3, 4));   // never set: nothing
    EXPECT_TRUE(CharCliTitleSet(3, data, u"n", u"d"));
    EXPECT_TRUE(CharCliTitleSet(1, data, u"m", u"e"));
    // Title 1 stays held, but its zero value makes the enumeration below pass over it.
    EXPECT_TRUE(CharCliTitleSetValue(1, 0));
    EXPECT_FALSE(CharCliTitleSet(0xFFFFFFFF, data, nullptr, nullptr));
    int32_t cursor = 0;
    // Entries 0 and 2 exist only as fillers and 1 was zeroed, so the scan stops at 3 and leaves
    // the cursor at 4, past the end of the table.
    EXPECT_EQ(CharCliTitleEnum(&cursor), 3);
    EXPECT_EQ(CharCliTitleEnum(&cursor), -1);
    // Only the three successful writes announce; the refused ones leave no message.
    EXPECT_EQ(s_statUi, (std::vector<Ui>{{UI_MSG_TITLE_CHANGED, 3}, {UI_MSG_TITLE_CHANGED, 1},
                                         {UI_MSG_TITLE_CHANGED, 1}}));
    EXPECT_TRUE(CharCliTitleRankSet(2, 1, 57, u"r"));
    EXPECT_FALSE(CharCliTitleRankSet(0x7FFFFFFF, 1, 57, u"r"));
    // Flag bit 0 marks a number kept in tenths, so 57 is split into 5 and 7.
    EXPECT_EQ(std::u16string(CharCliFormatRankNumber(1, 57)), std::u16string(TextEncode(33145, 1, 5u, 2, 7u, 0)));
    EXPECT_EQ(std::u16string(CharCliTitleRankGetText(2, true, false)), u"r");
    EXPECT_EQ(CharCliTitleRankGetText(9, true, true), nullptr);
}

}  // namespace
