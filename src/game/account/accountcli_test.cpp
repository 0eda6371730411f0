// The account client: features, the promotion countdown on a fake clock,
// hero and skill bit sets, PvP unlocks live and staged, the game-left reset,
// and server values past their tables dropped.
#include "game/account/accountcli.h"

#include "base/rtl/context/clienttime.h"
#include "game/account/account_test_util.h"
#include "base/rtl/context/prop_testing.h"
#include "game/account/accountmsg.h"
#include "game/account/accountmsgs.h"
#include "game/comm/commcli.h"
#include "game/const/account.h"
#include "game/const/item.h"
#include "engine/text/text.h"
#include "base/rtl/context/clienttime.h"
#include "sys/time/sysclock_testing.h"
#include "testing/zv_test.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Feeds server records straight to the account client's message handlers and checks the outcome
// from two sides: what the getters answer afterwards and which UI messages went out meanwhile. A
// broadcast watch turns the account messages into short strings in this list, which sits at file
// scope because the watch is a plain function. The fixture's Heard() hands the list over and
// empties it, so a check covers only what was sent since the previous call. Small senders such as
// Feature and PvpSet fill a record and pass it to Deliver, and time comes from a fake clock.
std::vector<std::string> s_accountHeard;

// Messages not named in the switch are ignored, so a test's expected list holds account messages
// only. The number given to words() must not exceed the words the message really carries, since
// the record's length is not known here.
void OnAccountBroadcast(uint32_t msgId, void* msg) {
    const auto* w = static_cast<const uint32_t*>(msg);
    // Each word is written with a space before it, so "feature" + words(3) for the words 40, 3, 1
    // gives "feature 40 3 1".
    auto words = [w](int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += " " + std::to_string(w[i]);
        return out;
    };
    switch (msgId) {
    case UI_MSG_ACCOUNT_FEATURE: s_accountHeard.push_back("feature" + words(3)); break;
    case UI_MSG_ACCOUNT_HERO_LOCKED: s_accountHeard.push_back("hero locked" + words(1)); break;
    case UI_MSG_ACCOUNT_PVP_LOCKED: s_accountHeard.push_back("pvp locked" + words(1)); break;
    case UI_MSG_ACCOUNT_SKILL_LOCKED: s_accountHeard.push_back("skill locked" + words(1)); break;
    case UI_MSG_ACCOUNT_HERO_UNLOCKED: s_accountHeard.push_back("hero unlocked" + words(4)); break;
    case UI_MSG_ACCOUNT_HEROES: s_accountHeard.push_back("heroes"); break;
    // This record holds a pointer and so cannot be printed as plain words; only the unlock's index
    // is kept.
    case UI_MSG_ACCOUNT_PVP_UNLOCK:
        s_accountHeard.push_back("pvp unlock " + std::to_string(static_cast<AccountCliPvpUnlockMsg*>(msg)->unlock));
        break;
    case UI_MSG_ACCOUNT_SKILL_UNLOCKED: s_accountHeard.push_back("skill unlocked" + words(1)); break;
    case UI_MSG_ACCOUNT_SKILLS: s_accountHeard.push_back("skills"); break;
    // The argument is the text itself, not a record. Each character is narrowed to one byte, which
    // suits the plain ASCII text used here.
    case UI_MSG_ACCOUNT_NOTICE: {
        std::string text;
        for (const char16_t* c = static_cast<const char16_t*>(msg); *c; ++c)
            text += char(*c);
        s_accountHeard.push_back("notice " + text);
        break;
    }
    case UI_MSG_ACCOUNT_PVP_UNLOCKS: s_accountHeard.push_back("pvp unlocks"); break;
    case UI_MSG_PROMOTION_ENDED: s_accountHeard.push_back("promotion ended" + words(1)); break;
    case UI_MSG_PROMOTION_STARTED: s_accountHeard.push_back("promotion started" + words(4)); break;
    case UI_MSG_PROMOTION_WARNING: s_accountHeard.push_back("promotion warning" + words(3)); break;
    default: break;
    }
}

class AccountCliTest : public PropContextTest {
public:
    // The list is cleared before the watch is installed, so nothing heard in an earlier test can
    // show up in this one. The fake clock is a member of the fixture and therefore already exists
    // when this runs.
    void SetUp() override {
        accounttest::InitIoOnce();
        PropContextTest::SetUp();
        TimeUseRealClock();
        s_accountHeard.clear();
        CommCliSetBroadcastWatch(OnAccountBroadcast);
    }
    // The watch goes first, so anything broadcast while the base class tears the context down is
    // no longer recorded.
    void TearDown() override {
        CommCliSetBroadcastWatch(nullptr);
        PropContextTest::TearDown();
    }

    // Takes the record by value so that it can stamp the id on its own copy. The handler has to
    // return 1 even for a record whose contents are refused, since the tests with out-of-range
    // indices come through here too. A missing handler ends only this call, not the test that made
    // it.
    template <class TRecord>
    void Deliver(TRecord msg, uint32_t id) {
        msg.id = id;
        const MsgHandler handler = AccountMsgHandler(id);
        ASSERT_NE(handler, nullptr) << id;
        EXPECT_EQ(handler(&msg, nullptr), 1);
    }
    std::vector<std::string> Heard() {
        std::vector<std::string> out;
        out.swap(s_accountHeard);
        return out;
    }

    void Feature(uint32_t feature, uint32_t count, uint32_t used) {
        AccountRecvFeature msg{};
        msg.feature = feature;
        msg.count = count;
        msg.used = used;
        Deliver(msg, ACCOUNT_SMSG_FEATURE);
    }
    void Start(uint32_t promotion, uint32_t offer, uint32_t expiry) {
        AccountRecvPromotionStarted msg{};
        msg.promotion = promotion;
        msg.offerSeconds = offer;
        msg.expirySeconds = expiry;
        Deliver(msg, ACCOUNT_SMSG_PROMOTION_STARTED);
    }
    void Countdown(uint32_t promotion, uint32_t offer) {
        AccountRecvPromotionCountdown msg{};
        msg.promotion = promotion;
        msg.offerSeconds = offer;
        Deliver(msg, ACCOUNT_SMSG_PROMOTION_COUNTDOWN);
    }
    void End(uint32_t promotion) {
        AccountRecvPromotionEnded msg{};
        msg.promotion = promotion;
        Deliver(msg, ACCOUNT_SMSG_PROMOTION_ENDED);
    }
    // Silent by default, so that setting up unlocks leaves nothing in the heard list; pass 0 to
    // get the UI message. The values are copied without a bounds check, so a test must stay within
    // what msg.values holds.
    void PvpSet(uint32_t unlock, std::vector<uint32_t> values, uint32_t silent = 1) {
        AccountRecvPvpUnlock msg{};
        msg.unlock = unlock;
        msg.silent = silent;
        msg.valuesCount = uint32_t(values.size());
        std::copy(values.begin(), values.end(), msg.values);
        Deliver(msg, ACCOUNT_SMSG_PVP_UNLOCK);
    }
    void PvpStage(uint32_t unlock, std::vector<uint32_t> values) {
        AccountRecvPvpStage msg{};
        msg.unlock = unlock;
        msg.valuesCount = uint32_t(values.size());
        std::copy(values.begin(), values.end(), msg.values);
        Deliver(msg, ACCOUNT_SMSG_PVP_STAGE);
    }
    void PvpLock(uint32_t unlock) {
        AccountRecvPvpLocked msg{};
        msg.unlock = unlock;
        Deliver(msg, ACCOUNT_SMSG_PVP_LOCKED);
    }
    // Gives an empty list both for an unlock that is not held and for one held without values. A
    // test that has to tell the two apart must call the getter itself and look at the pointer.
    std::vector<uint32_t> PvpValues(uint32_t unlock) {
        uint32_t count = 0;
        const uint32_t* values = AccountCliGetPvpUnlockValues(unlock, &count);
        return values ? std::vector<uint32_t>(values, values + count) : std::vector<uint32_t>{};
    }

    SysFakeClock m_clock;
};

using Strings = std::vector<std::string>;

// An unlock the server holds without values is held all the same: its
// values are an empty list, not the answer for an unlock not held.
TEST_F(AccountCliTest, AnUnlockHeldWithoutValuesIsHeld) {
    for (bool staged : {false, true}) {
        SCOPED_TRACE(staged ? "staged and committed" : "live");
        // Live unlocks outlast this call. In the second pass unlock 10 is therefore still held
        // from the first, until the commit replaces the live set with the staged one.
        AccountCliGameDisconnected();
        if (staged) {
            PvpStage(10, {});
            Deliver(AccountRecvPvpCommit{}, ACCOUNT_SMSG_PVP_COMMIT);
        } else {
            PvpSet(10, {});
        }
        // Starts at a value no answer would give, so the checks for 0 prove that the getter wrote
        // the count.
        uint32_t count = 99;
        EXPECT_NE(AccountCliGetPvpUnlockValues(10, &count), nullptr);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(AccountCliGetPvpUnlockValues(11, &count), nullptr) << "an unlock not held";
        EXPECT_EQ(count, 0u);
    }
}

TEST_F(AccountCliTest, FeaturesKeepTheirCountsAndNeverGoNegative) {
    Feature(40, 3, 1);
    Feature(7, 1, 5);
    Feature(40, 4, 1);
    EXPECT_EQ(Heard(), (Strings{"feature 40 3 1", "feature 7 1 5", "feature 40 4 1"}));
    // Feature 40 has 4 less 1 used, so 3 are available. Feature 7 has 1 with 5 used, which stops
    // at 0 instead of wrapping round as an unsigned number. Feature 8 was never sent.
    struct Row {
        uint32_t feature, count, available;
    } rows[] = {{40, 4, 3}, {7, 1, 0}, {8, 0, 0}};
    for (const Row& row : rows) {
        EXPECT_EQ(AccountCliGetFeatureCount(row.feature), row.count) << row.feature;
        EXPECT_EQ(AccountCliGetFeatureAvailable(row.feature), row.available) << row.feature;
    }
    ZvExpectUnexpected bad;
    // The number of features is itself the first index past the table. The record is reported as
    // unexpected, and no UI message may follow.
    Feature(ACCOUNT_FEATURES, 1, 0);
    EXPECT_EQ(bad.Count(), 1);
    EXPECT_TRUE(Heard().empty());
}

TEST_F(AccountCliTest, PromotionWarningsFollowTheCountdown) {
    EXPECT_EQ(AccountCliGetPromotion(), ACCOUNT_PROMOTIONS);
    // Born with 700 s left: the 2700 and 1800 warnings are already past.
    Start(3, 700, 5000);
    // The expected expiry end is worked out from the same fake clock the client reads, so it
    // matches to the second.
    const uint32_t now = TimeGetSeconds();
    EXPECT_EQ(Heard(), (Strings{"promotion started 3 700 5000 " + std::to_string(now + 5000)}));
    EXPECT_EQ(AccountCliGetPromotion(), 3u);
    // Going from 700 to 590 passes the 600 second mark only, so there is one warning, and it
    // carries the real time left rather than the mark.
    Countdown(3, 590);
    EXPECT_EQ(Heard(), (Strings{"promotion warning 3 590 0"}));
    Countdown(3, 20);   // 300, 60 and 30 at once, largest first
    EXPECT_EQ(Heard(), (Strings{"promotion warning 3 20 0", "promotion warning 3 20 0", "promotion warning 3 20 0"}));
    // 30 is the last mark, so a further drop below it has nothing left to announce.
    Countdown(3, 10);
    EXPECT_TRUE(Heard().empty());
    Countdown(3, 400);   // the offer never lengthens
    EXPECT_TRUE(Heard().empty());
    Countdown(9, 10);   // not in the list
    EXPECT_TRUE(Heard().empty());
}

// One drop from 700 to 20 passes 600, 300, 60 and 30, and each mark sends its own message. None
// may be merged with another.
TEST_F(AccountCliTest, PromotionDropFrom700To20WarnsFourTimes) {
    Start(1, 700, 9000);
    // Throws away the start announcement, so that only warnings are counted below.
    Heard();
    Countdown(1, 20);
    EXPECT_EQ(Heard().size(), 4u);
}

TEST_F(AccountCliTest, WaitingPromotionIsAnnouncedWhenTheFirstEnds) {
    Start(1, 1000, 9000);
    Start(2, 3000, 8000);   // waits: no announcement
    EXPECT_EQ(Heard().size(), 1u);
    // The waiting promotion's expiry runs on while it waits: 8000 less the 100 seconds passed here
    // leaves 7900, and the end time is still the one fixed when it arrived. Its offer is announced
    // as the 3000 it came with.
    m_clock.AdvanceMs(100 * 1000);
    const uint32_t now = TimeGetSeconds();
    End(1);
    EXPECT_EQ(Heard(), (Strings{"promotion ended 1",
                                "promotion started 2 3000 " + std::to_string(7900) + " " + std::to_string(now + 7900)}));
    EXPECT_EQ(AccountCliGetPromotion(), 2u);
    End(1);   // gone already
    EXPECT_TRUE(Heard().empty());
}

TEST_F(AccountCliTest, HeroAndSkillSets) {
    // The rows run in order on one client and build on each other: hero 41 is unlocked silently by
    // the second row and locked again by the third.
    struct Row {
        const char* what;
        std::function<void(AccountCliTest*)> act;
        Strings heard;
    } rows[] = {
        {"hero unlocked",
         [](AccountCliTest* t) {
             AccountRecvHeroUnlocked m{};
             m.hero = 40;
             m.a = 1;
             m.b = 2;
             m.c = 3;
             t->Deliver(m, ACCOUNT_SMSG_HERO_UNLOCKED);
         },
         {"hero unlocked 40 1 2 3"}},
        {"silent hero",
         [](AccountCliTest* t) {
             AccountRecvHeroUnlocked m{};
             m.hero = 41;
             m.silent = 1;
             t->Deliver(m, ACCOUNT_SMSG_HERO_UNLOCKED);
         },
         {}},
        {"hero locked",
         [](AccountCliTest* t) {
             AccountRecvHeroLocked m{};
             m.hero = 41;
             t->Deliver(m, ACCOUNT_SMSG_HERO_LOCKED);
         },
         {"hero locked 41"}},
        {"skill unlocked",
         [](AccountCliTest* t) {
             AccountRecvSkillUnlocked m{};
             // The last valid skill bit, as ACCOUNT_SKILL_BITS is 4096.
             m.skill = 4095;
             t->Deliver(m, ACCOUNT_SMSG_SKILL_UNLOCKED);
         },
         {"skill unlocked 4095"}},
    };
    for (auto& row : rows) {
        row.act(this);
        EXPECT_EQ(Heard(), row.heard) << row.what;
    }
    // Hero 40 is bit 8 of word 1 (32 + 8), so the set needs two words.
    const AccountCliBitSet heroes = AccountCliGetHeroUnlockSet();
    EXPECT_TRUE(AccountCliBitSetTest(heroes, 40));
    EXPECT_FALSE(AccountCliBitSetTest(heroes, 41));
    EXPECT_EQ(heroes.count, 2u);   // the cleared bit's word was trimmed
    EXPECT_TRUE(AccountCliBitSetTest(AccountCliGetSkillUnlockSet(), 4095));
    // Bit 100000 would be in word 3125, far past the words held; such a bit reads as clear instead
    // of reaching outside the array.
    EXPECT_FALSE(AccountCliBitSetTest(AccountCliGetSkillUnlockSet(), 100000));

    // A full skill list replaces the whole set and is not merged into it. Bit 31 of word 1 is
    // skill 63 (32 + 31), and skill 4095 from the rows above is gone afterwards.
    AccountRecvSkills skills{};
    skills.wordsCount = 2;
    skills.words[1] = 0x80000000u;
    Deliver(skills, ACCOUNT_SMSG_SKILLS);
    EXPECT_EQ(Heard(), Strings{"skills"});
    EXPECT_TRUE(AccountCliBitSetTest(AccountCliGetSkillUnlockSet(), 63));
    EXPECT_FALSE(AccountCliBitSetTest(AccountCliGetSkillUnlockSet(), 4095));

    ZvExpectUnexpected bad;
    AccountRecvSkillUnlocked past{};
    past.skill = ACCOUNT_SKILL_BITS;
    Deliver(past, ACCOUNT_SMSG_SKILL_UNLOCKED);
    EXPECT_EQ(bad.Count(), 1);
}

TEST_F(AccountCliTest, NoticeIsPassedOnNotStored) {
    AccountRecvNotice msg{};
    // The array includes its terminating null, so the copy below ends the text in the record as
    // well.
    const char16_t text[] = u"Servers restart soon";
    std::copy(std::begin(text), std::end(text), msg.text);
    Deliver(msg, ACCOUNT_SMSG_NOTICE);
    EXPECT_EQ(Heard(), Strings{"notice Servers restart soon"});
}

TEST_F(AccountCliTest, PvpUnlocksInPlaceAndMoved) {
    PvpSet(10, {1, 2, 3});
    PvpSet(5, {9});
    EXPECT_EQ(PvpValues(10), (std::vector<uint32_t>{1, 2, 3}));
    PvpSet(10, {4, 5, 6});   // same count: in place
    EXPECT_EQ(PvpValues(10), (std::vector<uint32_t>{4, 5, 6}));
    PvpSet(10, {7});   // another count: a new run
    EXPECT_EQ(PvpValues(10), (std::vector<uint32_t>{7}));
    // Moving unlock 10's values to a new run must leave the values of the other unlocks as they
    // were.
    EXPECT_EQ(PvpValues(5), (std::vector<uint32_t>{9}));
    // The four calls before this one were silent, so this is the only message expected.
    PvpSet(11, {1}, 0);
    EXPECT_EQ(Heard(), Strings{"pvp unlock 11"});

    PvpLock(10);
    EXPECT_EQ(Heard(), Strings{"pvp locked 10"});
    EXPECT_TRUE(PvpValues(10).empty());
    PvpLock(10);   // not held: nothing
    EXPECT_TRUE(Heard().empty());
    EXPECT_FALSE(AccountCliBitSetTest(AccountCliGetPvpUnlockSet(), 10));
    EXPECT_TRUE(AccountCliBitSetTest(AccountCliGetPvpUnlockSet(), 5));
}

TEST_F(AccountCliTest, PvpPoolStaysBoundedUnderChangingCounts) {
    // A run whose count changes each time would leave its old run behind.
    for (uint32_t i = 0; i < 5000; ++i) {
        // Lengths run from 1 to 64 and the unlocks from 0 to 6. The same unlock comes round every
        // 7 steps, so its length differs each time: unlock 0 gets 1 value at step 0 and 8 at step
        // 7. In all 162276 values are written, though at most 7 * 64 = 448 are held at once.
        std::vector<uint32_t> values(1 + i % ACCOUNT_PVP_VALUES, i);
        PvpSet(i % 7, values);
        ASSERT_EQ(PvpValues(i % 7), values) << i;
    }
    for (uint32_t u = 0; u < 7; ++u)
        EXPECT_FALSE(PvpValues(u).empty());
}

// An unlock's tooltip: the describe call with the tooltip's flags as its
// mode and the account's values when it holds the unlock, the table's
// defaults otherwise; the unlock's name as the title. Unlocks past the
// table (a server record's number) describe nothing and call nothing.
TEST_F(AccountCliTest, UnlockDescriptionsComeFromTheDescribeCallAndTheUnlocksName) {
    struct Seen {
        uint32_t unlock = 0, mode = 0, count = 0, calls = 0;
    };
    // Static, because a lambda handed over as a plain function pointer cannot capture a local.
    static Seen s_seen;
    s_seen = {};
    AccountCliSetPvpDescribe([](uint32_t unlock, uint32_t mode, uint32_t, const uint32_t*, uint32_t valueCount,
                                const char16_t** text, uint32_t* value) {
        s_seen = {unlock, mode, valueCount, s_seen.calls + 1};
        *text = u"described";
        *value = 1;
        return true;
    });
    PvpSet(12, {5, 6});
    struct Row {
        const char* what;
        uint32_t unlock, flags;
        bool described;
        uint32_t valuesSeen;
    };
    const Row rows[] = {
        {"held, with its values", 12, 3, true, 2},
        {"not held: the table's defaults", 13, 1, true, 0},
        {"past the table", ITEM_PVP_UNLOCK_COUNT, 1, false, 0},
        {"far past the table", 0xFFFFFFFFu, 0, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        s_seen = {};
        // Both start out non-null, so the null checks below prove that a refused unlock overwrites
        // them.
        const char16_t* body = u"stale";
        const char16_t* title = u"stale";
        EXPECT_EQ(AccountCliBuildUnlockDescription(row.unlock, row.flags, &body, &title), row.described);
        if (!row.described) {
            EXPECT_EQ(body, nullptr);
            EXPECT_EQ(title, nullptr);
            EXPECT_EQ(s_seen.calls, 0u);
            continue;
        }
        EXPECT_EQ(std::u16string(body ? body : u""), u"described");
        EXPECT_EQ(s_seen.calls, 1u);
        EXPECT_EQ(s_seen.unlock, row.unlock);
        EXPECT_EQ(s_seen.mode, row.flags);
        EXPECT_EQ(s_seen.count, row.valuesSeen);
        const ConstItemPvpUnlock* unlock = ConstItemPvpGetUnlock(row.unlock);
        ASSERT_NE(unlock, nullptr);
        // An unlock without a name still gets its description; only the title stays null.
        if (unlock->name == TEXT_STRING_NONE)
            EXPECT_EQ(title, nullptr);
        else
            EXPECT_EQ(std::u16string(title ? title : u""), std::u16string(TextEncodeId(unlock->name)));
    }
    // Removes the test's describe function so that it does not stay installed for later tests.
    AccountCliSetPvpDescribe(nullptr);
}

TEST_F(AccountCliTest, StagedUnlocksCommitSortedAndReplaceTheLive) {
    // Live but never staged, so it has to disappear at the commit, which replaces the live set as
    // a whole.
    PvpSet(300, {1});
    EXPECT_FALSE(AccountCliPvpUnlocksReceived());
    PvpStage(20, {2, 2});
    PvpStage(3, {3});   // out of order
    PvpStage(20, {4});  // again: replaces the first
    EXPECT_EQ(PvpValues(20), std::vector<uint32_t>{});   // not live yet
    // Until this message the staged unlocks are invisible to the getters. The commit sends one
    // message for the whole batch, none for each unlock.
    Deliver(AccountRecvPvpCommit{}, ACCOUNT_SMSG_PVP_COMMIT);
    EXPECT_EQ(Heard(), Strings{"pvp unlocks"});
    EXPECT_TRUE(AccountCliPvpUnlocksReceived());
    EXPECT_EQ(PvpValues(3), std::vector<uint32_t>{3});
    EXPECT_EQ(PvpValues(20), std::vector<uint32_t>{4});
    EXPECT_TRUE(PvpValues(300).empty());
    PvpLock(3);   // the index is searchable after the sort
    PvpLock(20);
    EXPECT_EQ(Heard(), (Strings{"pvp locked 3", "pvp locked 20"}));

    Deliver(AccountRecvPvpCommit{}, ACCOUNT_SMSG_PVP_COMMIT);   // nothing staged: empties the live
    EXPECT_EQ(AccountCliGetPvpUnlockSet().count, 0u);
    EXPECT_TRUE(AccountCliPvpUnlocksReceived());

    ZvExpectUnexpected bad;
    PvpStage(ITEM_PVP_UNLOCK_COUNT, {1});
    EXPECT_EQ(bad.Count(), 1);
}

TEST_F(AccountCliTest, LeavingTheGameKeepsUnlocksOnly) {
    Feature(4, 2, 0);
    Start(1, 100, 100);
    PvpSet(2, {1});
    PvpStage(9, {1});
    AccountRecvHeroUnlocked hero{};
    hero.hero = 3;
    hero.silent = 1;
    Deliver(hero, ACCOUNT_SMSG_HERO_UNLOCKED);
    AccountCliGameDisconnected();
    EXPECT_EQ(AccountCliGetFeatureCount(4), 0u);
    EXPECT_EQ(AccountCliGetPromotion(), ACCOUNT_PROMOTIONS);
    // This must be checked before the commit below: with nothing staged, that commit empties the
    // live unlocks, this one included.
    EXPECT_EQ(PvpValues(2), std::vector<uint32_t>{1});
    EXPECT_TRUE(AccountCliBitSetTest(AccountCliGetHeroUnlockSet(), 3));
    Deliver(AccountRecvPvpCommit{}, ACCOUNT_SMSG_PVP_COMMIT);   // the staged 9 went with the game
    EXPECT_TRUE(PvpValues(9).empty());
}

}  // namespace
