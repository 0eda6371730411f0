// Skill bars through the server's messages: bar sets and their copies,
// pending uses, adrenaline (shown once the views' actions are done),
// recharge on a fake clock across its wrap, the guards of a skill use, bar
// editing and the player's skills.
#include "game/char/char_fixture.h"

#include "base/rtl/log/log_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "game/char/charmsg.h"
#include "game/char/charmsgs.h"
#include "game/char/charstate.h"
#include "game/char/charview.h"
#include "game/const/skill.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Rows that stand in for the table's (whose content is placeholders):
// skills 10 and 12 plain, 11 needs 100 adrenaline, 13 of a chapter the
// account may lack.
constexpr uint32_t kSkillPlain = 10, kSkillRage = 11, kSkillOther = 12, kSkillChapter3 = 13;
const ConstSkillData* SkillBarRow(uint32_t skill) {
    static ConstSkillData rows[4];
    if (skill < kSkillPlain || skill > kSkillChapter3)
        return ConstSkillGetData(skill);
    ConstSkillData& row = rows[skill - kSkillPlain];
    row = *ConstSkillGetData(skill);
    row.type = 1;
    row.adrenaline = skill == kSkillRage ? 100 : 0;
    row.code8 = skill == kSkillChapter3 ? 3 : 0;
    return &row;
}

uint32_t s_skillClock = 1000;
uint32_t SkillBarClock() { return s_skillClock; }

struct SkillBarSeen {
    uint32_t id;
    std::vector<uint32_t> words;
};
std::vector<SkillBarSeen> s_skillSeen;
void SkillBarWatch(uint32_t msgId, const void* msg) {
    SkillBarSeen seen{msgId, {}};
    // The records' sizes: a word for most, four for a slot's skill.
    const size_t words = msgId == UI_MSG_SKILLBAR_PENDING || msgId == UI_MSG_SKILLBAR_ACTIVE ? 4 : 1;
    if (msg && msgId != UI_MSG_SKILL_REPLACED && msgId != UI_MSG_SKILL_KNOWN_BITS) {
        seen.words.resize(words);
        std::memcpy(seen.words.data(), msg, words * 4);
    }
    s_skillSeen.push_back(seen);
}

// Deferred callbacks the views would run once their actions finish.
std::vector<std::pair<void (*)(void*), void*>> s_skillDeferred;

class SkillBar : public CharFixture {
protected:
    void SetUp() override {
        CharFixture::SetUp();
        s_skillClock = 1000;
        CharSkillSetClock(SkillBarClock);
        s_skillSeen.clear();
        CharStateSetBroadcastHook(SkillBarWatch);
        s_skillDeferred.clear();
        CharViewCalls calls{};
        calls.runWhenActionsDone = [](void (*fn)(void*), void* context) { s_skillDeferred.emplace_back(fn, context); };
        CharCliSetViewCalls(&calls);
        s_playerId = 1;
        CharCliPlayerSet(1, 1, {}, u"Me");
        MakeChar(1, CHAR_CLASS_PLAYER_BASE + 1, m_centre.x, m_centre.y);
        ASSERT_TRUE(Char(1) && Char(1)->IsControlled());
        CharCliSetSkillRows(SkillBarRow);
    }
    void TearDown() override {
        CharSkillSetClock(nullptr);
        CharCliSetSkillRows(nullptr);
        CharStateSetBroadcastHook(nullptr);
        CharCliSetViewCalls(nullptr);
        CharFixture::TearDown();
    }

    template <class TRecord>
    static void Deliver(const TRecord& record) {
        MsgHandler handler = CharMsgHandler(record.id);
        ASSERT_NE(handler, nullptr);
        handler(&record, nullptr);
    }
    static void Bar(uint32_t agent, std::vector<uint32_t> skills, std::vector<uint32_t> copies, bool create = true) {
        CharRecvSkillbar msg{};
        msg.agent = agent;
        msg.skillsCount = msg.copiesCount = uint32_t(skills.size());
        std::copy(skills.begin(), skills.end(), msg.skills);
        std::copy(copies.begin(), copies.end(), msg.copies);
        msg.createFlag = create;
        Deliver(msg);
    }
    static uint32_t SeenCount(uint32_t id) {
        uint32_t n = 0;
        for (const SkillBarSeen& s : s_skillSeen)
            n += s.id == id;
        return n;
    }
    static std::pair<uint32_t, uint32_t> Hotkey(uint32_t agent, uint32_t slot) {
        uint32_t skill = 0, copy = 0;
        CharCliSkillGetHotkey(agent, slot, &skill, &copy);
        return {skill, copy};
    }

    const uint32_t m_plain = kSkillPlain, m_rage = kSkillRage, m_other = kSkillOther;
};

TEST_F(SkillBar, BarSetsKeepCopiesAndCarryOverWhatTheSlotsHeld) {
    Bar(1, {m_plain, m_other, m_plain}, {0, 0, 1});
    EXPECT_EQ(Hotkey(1, 0), std::make_pair(m_plain, 0u));
    EXPECT_EQ(Hotkey(1, 2), std::make_pair(m_plain, 1u));
    EXPECT_EQ(Hotkey(1, 3), std::make_pair(0u, 0u));
    EXPECT_TRUE(CharCliSkillBarExists(1));
    // A slot past the bar reads empty; an agent without a bar too.
    EXPECT_EQ(Hotkey(1, 8), std::make_pair(0u, 0u));
    EXPECT_EQ(Hotkey(2, 0), std::make_pair(0u, 0u));

    CharRecvRechargeStart start{};
    start.agent = 1, start.skill = m_plain, start.copy = 1, start.seconds = 10;
    Deliver(start);
    // Reordered without the create flag: the recharge moves with its skill.
    Bar(1, {m_plain, m_plain}, {1, 0}, false);
    EXPECT_EQ(CharCliSkillBarGetRecharge(1, 0), 10000u);
    EXPECT_EQ(CharCliSkillBarGetRecharge(1, 1), 0u);
    // Without the create flag an agent without a bar gets none.
    Bar(2, {m_plain}, {0}, false);
    EXPECT_FALSE(CharCliSkillBarExists(2));
    // Nine skills or a slot at 8 are refused, nothing changes.
    CharRecvSkillbar nine{};
    nine.agent = 1, nine.skillsCount = nine.copiesCount = 9;
    CharRecvSkillbarSlot slot{};
    slot.agent = 1, slot.slot = 8, slot.skill = m_other;
    {
        ZvExpectUnexpected expect;
        Deliver(nine);
        Deliver(slot);
    }
    slot.slot = 7;
    Deliver(slot);
    EXPECT_EQ(Hotkey(1, 0), std::make_pair(m_plain, 1u));
    EXPECT_EQ(Hotkey(1, 7), std::make_pair(m_other, 0u));
}

TEST_F(SkillBar, RechargeCountsDownOnTheClockAcrossItsWrap) {
    Bar(1, {m_plain, m_other}, {0, 0});
    struct Case {
        uint32_t clock;
        uint32_t seconds;
        uint32_t after;      // ms later
        uint32_t expected;   // CharCliSkillBarGetRecharge
    };
    const Case cases[] = {
        {1000, 5, 0, 5000},
        {1000, 5, 4999, 1},
        {1000, 5, 5000, 1},         // due but the end not yet reported: still 1
        {0xFFFFF000u, 8, 0, 8000},  // the end lies past the wrap
        {0xFFFFF000u, 8, 6000, 2000},
        {1000, 0, 0, 0},            // a 0 s recharge leaves the slot ready
    };
    for (const Case& c : cases) {
        s_skillClock = c.clock;
        CharRecvRechargeStart start{};
        start.agent = 1, start.skill = m_plain, start.copy = 0, start.seconds = c.seconds;
        Deliver(start);
        s_skillClock = c.clock + c.after;
        EXPECT_EQ(CharCliSkillBarGetRecharge(1, 0), c.expected) << c.clock << " " << c.seconds << " " << c.after;
    }
    CharRecvRechargeEnd end{};
    end.agent = 1, end.skill = m_plain;
    Deliver(end);
    EXPECT_EQ(CharCliSkillBarGetRecharge(1, 0), 0u);
    CharRecvRechargeDisable disable{};
    disable.agent = 1, disable.skill = m_other;
    Deliver(disable);
    EXPECT_EQ(CharCliSkillBarGetRecharge(1, 1), CHAR_SKILL_RECHARGE_FOREVER);
    // A set in float seconds, rounded to ms; a NaN is refused.
    CharRecvRechargeSet set{};
    set.agent = 1, set.skill = m_other, set.value = 3;
    const float seconds = 2.5f;
    std::memcpy(&set.secondsAsF32Bits, &seconds, 4);
    s_skillClock = 500;
    Deliver(set);
    EXPECT_EQ(CharCliSkillBarGetRecharge(1, 1), 2500u);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(&set.secondsAsF32Bits, &nan, 4);
    {
        ZvExpectUnexpected expect;
        Deliver(set);
    }
    EXPECT_EQ(CharCliSkillBarGetRecharge(1, 1), 2500u);
}

TEST_F(SkillBar, AdrenalineFillsToTheNeedAndShowsOnceTheActionsAreDone) {
    const uint32_t need = 100;
    Bar(1, {m_rage, m_plain, m_rage}, {0, 0, 1});
    CharRecvAdrenalineSet set{};
    set.agent = 1, set.skill = m_rage, set.copy = 0, set.value = need - 5;
    Deliver(set);
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(1, 0), need - 5);
    CharRecvAdrenalineGain gain{};
    gain.agent = 1, gain.amount = 30;
    Deliver(gain);
    // Shown only when the views' actions are done.
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(1, 0), need - 5);
    EXPECT_EQ(SeenCount(UI_MSG_SKILLBAR_ADRENALINE_GAINED), 1u);
    ASSERT_EQ(s_skillDeferred.size(), 1u);
    s_skillDeferred[0].first(s_skillDeferred[0].second);
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(1, 0), need);
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(1, 2), std::min(need, 30u));
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(1, 1), 0u);   // no requirement
    // Decay for copy 0: that slot empties, the others lose a strike and
    // what is left below 26 drops to 0.
    CharRecvAdrenalineDecay decay{};
    decay.agent = 1, decay.skill = m_rage, decay.copy = 0;
    Deliver(decay);
    const uint32_t held = std::min(need, 30u);
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(1, 0), 0u);
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(1, 2), held < 26 ? 0u : held - 25);
    // A recharging slot gains nothing.
    CharRecvRechargeStart start{};
    start.agent = 1, start.skill = m_rage, start.copy = 0, start.seconds = 4;
    Deliver(start);
    Deliver(gain);
    s_skillDeferred.back().first(s_skillDeferred.back().second);
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(1, 0), 0u);
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(1, 2), std::min(need, (held < 26 ? 0u : held - 25) + 30));
    CharRecvAdrenalineReset reset{};
    reset.agent = 1;
    Deliver(reset);
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(1, 2), 0u);
}

TEST_F(SkillBar, UsingASkillChecksItsGuardsAndCountsPendingUses) {
    Bar(1, {m_plain, 0, m_other}, {0, 0, 0});
    const auto uses = [this] { return SentOf<CharSendSkillUse>(CHAR_CMSG_SKILL_USE); };
    CharCliSkillUse(1, 0, 77, 1);
    CharCliSkillUse(1, 0, 77, 0);
    ASSERT_EQ(uses().size(), 2u);
    EXPECT_EQ(uses()[0].value, m_plain);
    EXPECT_EQ(uses()[0].value2, 0u);
    EXPECT_EQ(uses()[0].agent, 77u);
    EXPECT_EQ(uses()[0].value3, 1u);
    // One pending entry counted twice, announced once.
    EXPECT_TRUE(CharCliSkillBarIsPending(1, 0));
    EXPECT_EQ(SeenCount(UI_MSG_SKILLBAR_PENDING), 1u);
    CharRecvSkillPendingRemove remove{};
    remove.agent = 1, remove.skill = m_plain;
    Deliver(remove);
    EXPECT_TRUE(CharCliSkillBarIsPending(1, 0));
    Deliver(remove);
    EXPECT_FALSE(CharCliSkillBarIsPending(1, 0));
    EXPECT_EQ(SeenCount(UI_MSG_SKILLBAR_PENDING), 2u);
    // An unknown pair is logged and changes nothing.
    {
        LogCapture log;
        Deliver(remove);
        EXPECT_TRUE(log.Saw(u"not found"));
    }
    // The server's pending adds for the controlled agent are its own echo.
    CharRecvSkillPendingAdd add{};
    add.agent = 1, add.skill = m_plain;
    Deliver(add);
    EXPECT_FALSE(CharCliSkillBarIsPending(1, 0));

    // Guards: an empty slot, a slot past the bar, a recharging slot, outside
    // a game instance, a dead character; none sends.
    CharRecvRechargeStart start{};
    start.agent = 1, start.skill = m_other, start.seconds = 3;
    Deliver(start);
    CharCliSkillUse(1, 1, 0, 0);
    CharCliSkillUse(1, 8, 0, 0);
    CharCliSkillUse(1, 2, 0, 0);
    s_map = 0;
    CharCliSkillUse(1, 0, 0, 0);
    s_map = CHAR_MAP_GAME;
    CharCliAgentSetStatus(1, CHAR_STATUS_DEAD);
    CharCliSkillUse(1, 0, 0, 0);
    EXPECT_EQ(uses().size(), 2u);
}

TEST_F(SkillBar, ActiveAndDisabledSlotsAnnounceTheirChanges) {
    Bar(1, {m_plain, m_other}, {0, 0});
    CharRecvSkillbarActiveSet active{};
    active.agent = 1, active.skill = m_other;
    Deliver(active);
    EXPECT_TRUE(CharCliSkillBarIsActive(1, 1));
    active.skill = m_plain;
    Deliver(active);
    EXPECT_TRUE(CharCliSkillBarIsActive(1, 0));
    EXPECT_FALSE(CharCliSkillBarIsActive(1, 1));
    EXPECT_EQ(SeenCount(UI_MSG_SKILLBAR_ACTIVE), 3u);   // on, off, on
    // A skill not on the bar is refused.
    active.skill = m_rage;
    Deliver(active);
    EXPECT_TRUE(CharCliSkillBarIsActive(1, 0));
    CharRecvSkillbarActiveClear clear{};
    clear.agent = 1;
    Deliver(clear);
    EXPECT_FALSE(CharCliSkillBarIsActive(1, 0));

    s_skillSeen.clear();
    CharRecvSkillbarDisabledMask mask{};
    mask.agent = 1, mask.mask = 0x5;
    Deliver(mask);
    EXPECT_TRUE(CharCliSkillBarIsDisabled(1, 0));
    EXPECT_TRUE(CharCliSkillBarIsDisabled(1, 2));
    mask.mask = 0x6;
    Deliver(mask);
    EXPECT_EQ(SeenCount(UI_MSG_SKILLBAR_SLOT_DISABLED), 4u);   // bits 0, 2, then 0, 1
    CharRecvSkillbarSlotDisabled bit{};
    bit.agent = 1, bit.slot = 9, bit.flag = 1;
    {
        ZvExpectUnexpected expect;
        Deliver(bit);
    }
    EXPECT_EQ(SeenCount(UI_MSG_SKILLBAR_SLOT_DISABLED), 4u);
}

TEST_F(SkillBar, EditingTheBarInAnOutpostTellsTheServer) {
    Bar(1, {m_plain, 0, m_other}, {0, 0, 0});
    s_map = 0;
    const uint32_t skills[] = {m_plain, m_other, m_plain};
    CharCliSkillBarSet(1, 3, skills);
    EXPECT_EQ(Hotkey(1, 2), std::make_pair(m_plain, 1u));
    ASSERT_EQ(SentOf<CharSendSkillbarSet>(CHAR_CMSG_SKILLBAR_SET).size(), 1u);
    // Two empty slots swap their disabled bits and send nothing.
    CharRecvSkillbarSlotDisabled bit{};
    bit.agent = 1, bit.slot = 4, bit.flag = 1;
    Deliver(bit);
    m_sent.clear();
    CharCliSkillBarSwap(1, 4, 5);
    EXPECT_TRUE(m_sent.empty());
    EXPECT_TRUE(CharCliSkillBarIsDisabled(1, 5));
    EXPECT_FALSE(CharCliSkillBarIsDisabled(1, 4));
    // One held: a move; both: a swap.
    CharCliSkillBarSwap(1, 0, 6);
    ASSERT_EQ(SentOf<CharSendSkillbarMove>(CHAR_CMSG_SKILLBAR_MOVE).size(), 1u);
    EXPECT_EQ(SentOf<CharSendSkillbarMove>(CHAR_CMSG_SKILLBAR_MOVE)[0].value3, 6u);
    CharCliSkillBarSwap(1, 6, 1);
    ASSERT_EQ(SentOf<CharSendSkillbarSwap>(CHAR_CMSG_SKILLBAR_SWAP).size(), 1u);
    EXPECT_EQ(Hotkey(1, 1), std::make_pair(m_plain, 0u));
    // In a game instance the bar cannot be edited.
    s_map = CHAR_MAP_GAME;
    m_sent.clear();
    CharCliSkillBarSetSlot(1, 3, m_other, 0);
    EXPECT_TRUE(m_sent.empty());
    EXPECT_EQ(Hotkey(1, 3), std::make_pair(0u, 0u));
}

TEST_F(SkillBar, ThePlayersSkillsCountTheirCopies) {
    CharRecvSkillKnownBits bits{};
    bits.listCount = 128;
    bits.list[m_plain / 32] |= 1u << (m_plain % 32);
    Deliver(bits);
    EXPECT_EQ(CharCliSkillIsKnown(m_plain), 1u);
    EXPECT_EQ(CharCliSkillIsKnown(m_other), 0u);
    CharRecvSkillCopies copies{};
    copies.skill = m_other, copies.copies = 3;
    Deliver(copies);
    EXPECT_EQ(CharCliSkillIsKnown(m_other), 3u);
    uint32_t cursor = 0, skill = 0, n = 0, found = 0;
    while (CharCliSkillInventoryEnum(&cursor, &skill, &n))
        found += n;
    EXPECT_EQ(found, 4u);
    // A replacement takes one copy from the source and the bar slot with it.
    Bar(1, {m_other, m_other}, {0, 1});
    CharRecvSkillReplace replace{};
    replace.targetSkill = m_rage, replace.sourceSkill = m_other, replace.sourceCopy = 0;
    Deliver(replace);
    EXPECT_EQ(CharCliSkillIsKnown(m_other), 2u);
    EXPECT_EQ(CharCliSkillIsKnown(m_rage), 1u);
    EXPECT_EQ(Hotkey(1, 0), std::make_pair(m_rage, 0u));
    EXPECT_EQ(Hotkey(1, 1), std::make_pair(m_other, 0u));
    EXPECT_EQ(SeenCount(UI_MSG_SKILL_REPLACED), 1u);
    // A copy the source does not have, and skill ids past the bits, are refused.
    replace.sourceCopy = 5;
    Deliver(replace);
    copies.skill = 0xFFFF;
    Deliver(copies);
    EXPECT_EQ(CharCliSkillIsKnown(m_other), 2u);
    CharRecvSkillRemove remove{};
    remove.skill = m_other;
    Deliver(remove);
    EXPECT_EQ(CharCliSkillIsKnown(m_other), 0u);
    EXPECT_EQ(SeenCount(UI_MSG_SKILL_COPY_REMOVED), 3u);   // one by the replacement, two now
}

TEST_F(SkillBar, TheSealedDeckSeedStartsAFreshPoolInThePreferences) {
    Bar(1, {m_plain}, {0});
    CharRecvSealedDeckSeed seed{};
    seed.agent = 1, seed.seed = 77;
    // Without preferences nothing is stored; the windows still hear of it.
    Deliver(seed);
    EXPECT_EQ(SeenCount(UI_MSG_SEALED_DECK_SEED), 1u);
    uint32_t got = 1, count = 1;
    CharCliSealedDeckGet(&got, &count);
    EXPECT_EQ(got, 0u);
    PrefTestingReset();
    PrefLoad();
    Deliver(seed);
    CharCliSealedDeckGet(&got, &count);
    EXPECT_EQ(got, 77u);
    EXPECT_EQ(count, CHAR_SEALED_DECK_COUNT);
    for (uint32_t flag = 73; flag <= 77; ++flag)
        EXPECT_EQ(PrefGetFlag(flag), 1u) << flag;
    // A count the profile holds past a fresh pool's is read back bounded.
    PrefSetValue(35, 5000);
    CharCliSealedDeckGet(&got, &count);
    EXPECT_EQ(count, CHAR_SEALED_DECK_COUNT);
    PrefTestingReset();
}

TEST_F(SkillBar, ForgettingTheAgentDropsItsBar) {
    Bar(7, {m_plain}, {0});
    EXPECT_TRUE(CharCliSkillBarExists(7));
    CharCliAgentForget(7);
    EXPECT_FALSE(CharCliSkillBarExists(7));
    Bar(7, {m_plain}, {0});
    CharCliReset();
    EXPECT_FALSE(CharCliSkillBarExists(7));
}

}  // namespace
