// The quest log's challenges and mission entries, the map markers and the
// completion notices: their order, what each writer keeps and announces,
// the player's choices that go to the server, and the server's values that
// name nothing.
#include "game/char/char_fixture.h"
#include "game/char/charmsg.h"
#include "game/char/charmsgs.h"
#include "game/char/charworldmsg.h"
#include "game/char/charworldcli.h"

#include <cmath>
#include <vector>

namespace {

using namespace CharWorldUi;

// Each broadcast the character client raises during a test is captured here, in order, as a
// message id paired with a few payload words the hook picks out. The tests drive the client
// through its calls or message handlers, then compare this list, the values read back and the
// messages sent to the server. The list outlives a single test, so SetUp empties it.
std::vector<std::pair<uint32_t, std::vector<uint32_t>>> s_questUi;

class CharQuest : public CharFixture {
protected:
    void SetUp() override {
        CharFixture::SetUp();
        s_questUi.clear();
        CharStateSetBroadcastHook([](uint32_t id, const void* msg) {
            std::vector<uint32_t> words;
            // Reading the payload as plain words is put off to the cases below, because some
            // messages carry no memory to read: a map marker's payload is the id itself.
            const auto* w = static_cast<const uint32_t*>(msg);
            switch (id) {
            case UI_MSG_CHALLENGE_ADDED:
            case UI_MSG_CHALLENGE_ACTIVE_MARKER:
            case UI_MSG_CHALLENGE_ACTIVE_SET:
            case UI_MSG_CHALLENGE_MARKER:
            case UI_MSG_CHALLENGE_DESCRIPTION:
                words = {w[0], w[5], w[6]};   // id, map, flags
                break;
            case UI_MSG_CHALLENGE_REMOVED:
            case UI_MSG_QUEST_MISSION_FLAG:
                words = {w[0]};
                break;
            case UI_MSG_MAP_MARKER_CHANGED:
                // The pointer value is the marker id; dereferencing it would read address 5 for
                // marker 5.
                words = {uint32_t(reinterpret_cast<uintptr_t>(msg))};
                break;
            case UI_MSG_COMPLETION_NOTICE_A:
            case UI_MSG_COMPLETION_NOTICE_C: {
                const auto* n = static_cast<const CharCliCompletionNoticeMsg*>(msg);
                // The order is count, flags2, flags1, then three words of the first record when
                // there is one. The expected lists depend on it.
                words = {n->count, n->flags2, n->flags1};
                if (n->count)
                    words.insert(words.end(), n->records[0].words, n->records[0].words + 3);
                break;
            }
            case UI_MSG_MISSION_COMPLETED: {
                const auto* n = static_cast<const CharCliMissionCompletedMsg*>(msg);
                words = {n->value, n->rewardCount};
                for (uint32_t k = 0; k < n->rewardCount; ++k)
                    words.push_back(n->rewards[k].words[0]);
                break;
            }
            default:
                break;
            }
            // Messages without a case are still recorded, with no words, so a test that compares
            // the whole list also fails on an unexpected announcement.
            s_questUi.emplace_back(id, words);
        });
    }
    // The hook goes first, so nothing raised while the client resets is recorded.
    void TearDown() override {
        CharStateSetBroadcastHook(nullptr);
        CharCliReset();
        CharFixture::TearDown();
    }
    // An infinite point stands for a challenge whose marker is not known, which is the default
    // here; a finite x gives it a place. Map 12 and flags 0x40 are what the expected messages
    // repeat.
    static void Add(uint32_t id, float x = INFINITY) {
        const float p[2] = {x, x};
        CharCliChallengeAdd(id, p, 0, 12, 0x40, u"n", u"d", u"t", 1);
    }
    static std::vector<int32_t> Challenges() {
        std::vector<int32_t> out;
        int32_t cursor = 0;
        // The end is -1 and not 0, and the cursor must start at 0 and be handed back unchanged
        // between calls.
        for (int32_t id; (id = CharCliChallengeEnum(&cursor)) != -1;)
            out.push_back(id);
        return out;
    }
    using Ui = std::pair<uint32_t, std::vector<uint32_t>>;
};

TEST_F(CharQuest, ChallengesEnumerateInIdOrder) {
    Add(7);
    Add(3);
    Add(5);
    EXPECT_EQ(Challenges(), (std::vector<int32_t>{3, 5, 7}));
    uint32_t active = 0;
    EXPECT_TRUE(CharCliQuestGetActive(&active, nullptr));
    // The challenge followed is the last one added, not the lowest or highest id.
    EXPECT_EQ(active, 5u);
}

TEST_F(CharQuest, AddKeepsFlagsAndFollowsNamedOverwritesAndDoesNot) {
    Add(3);
    Add(4);
    const float p[2] = {1, 2};
    // Adding a held id again moves the followed challenge from 4 back to 3 but leaves its flags at
    // 0x40, not 0x80. The null description reads back as an empty string.
    CharCliChallengeAdd(3, p, 0, 12, 0x80, u"x", nullptr, nullptr, 0);
    CharCliQuestInfo info{};
    ASSERT_TRUE(CharCliQuestGetInfo(3, &info));
    EXPECT_EQ(info.flags, 0x40u);
    EXPECT_EQ(std::u16string(info.description), u"");
    uint32_t active = 0;
    CharCliQuestGetActive(&active, nullptr);
    EXPECT_EQ(active, 3u);
    // The named add is the opposite: it replaces 4's flags, 0x40 by 0x100, and leaves 3 followed.
    CharCliChallengeAddNamed(4, 0x100, u"m", u"e", u"f", 2);
    CharCliQuestGetActive(&active, nullptr);
    EXPECT_EQ(active, 3u);
    ASSERT_TRUE(CharCliQuestGetInfo(4, &info));
    EXPECT_EQ(info.flags, 0x100u);
    // The description flag is the client's own to set.
    EXPECT_FALSE(CharCliChallengeAddNamed(4, 0x1, u"m", u"e", u"f", 2));
}

TEST_F(CharQuest, RemovingTheFollowedChallengeFollowsNoneAndClearingItSendsTheRequest) {
    Add(3);
    CharCliChallengeRemove(3);
    CharCliChallengeMsg marker{};
    // The value 99 shows that the call writes 0 even when it returns false.
    uint32_t active = 99;
    EXPECT_FALSE(CharCliQuestGetActive(&active, &marker));
    EXPECT_EQ(active, 0u);
    Add(5);
    CharCliChallengeClearActive();
    EXPECT_FALSE(CharCliQuestGetActive(&active, &marker));
    EXPECT_EQ(active, 0u);
    // With nothing followed, the marker still gets defined contents: map 877 and an infinite
    // position.
    EXPECT_EQ(marker.map, 877u);
    EXPECT_TRUE(std::isinf(marker.x) && std::isinf(marker.y));
    // One request in the whole test means that removing challenge 3 sent none; only the explicit
    // clear did.
    EXPECT_EQ(SentOf<CharSendChallengeClearActive>(CHAR_CMSG_CHALLENGE_CLEAR_ACTIVE).size(), 1u);
}

TEST_F(CharQuest, FollowingAChallengeTellsTheServerWhetherItsMarkerIsKnown) {
    Add(3);
    Add(4, 100.0f);
    EXPECT_TRUE(CharCliChallengeSetActive(3));
    EXPECT_TRUE(CharCliChallengeSetActive(4));
    // Id 9 was never added, so both calls on it are refused and nothing goes to the server.
    EXPECT_FALSE(CharCliChallengeSetActive(9));
    EXPECT_FALSE(CharCliChallengeRequestA(9));
    EXPECT_TRUE(CharCliChallengeRequestB(4));
    const auto sent = SentOf<CharSendChallengeSetActive>(CHAR_CMSG_CHALLENGE_SET_ACTIVE);
    ASSERT_EQ(sent.size(), 2u);
    // The word is 1 for challenge 3, whose point is infinite, and 0 for challenge 4, placed at
    // 100.
    EXPECT_EQ(sent[0].value2, 1u);
    EXPECT_EQ(sent[1].value2, 0u);
    EXPECT_TRUE(SentOf<CharSendChallengeAbandon>(CHAR_CMSG_CHALLENGE_ABANDON).empty());
    EXPECT_EQ(SentOf<CharSendChallengeInfoRequest>(CHAR_CMSG_CHALLENGE_INFO_REQUEST).size(), 1u);
    // Still the last entry, so the refused calls and the info request after it announced nothing.
    EXPECT_EQ(s_questUi.back(), (Ui{UI_MSG_CHALLENGE_ACTIVE_MARKER, {4, 12, 0x40}}));
}

TEST_F(CharQuest, CompletingAChallengeSetsItsBitAndOnlyAnnouncesTheRemoval) {
    Add(40);
    // Drops what Add announced, so the comparison below sees the completion alone.
    s_questUi.clear();
    CharCliChallengeComplete(40);
    ASSERT_GE(CharCliGetCompletedChallenges().size(), 2u);
    // Challenge 40 lands in word 40 / 32 = 1 at bit 40 % 32 = 8, which is 0x100. Word 1 exists
    // only if the list holds at least two words, hence the check before it.
    EXPECT_EQ(CharCliGetCompletedChallenges()[1], 0x100u);
    EXPECT_EQ(s_questUi, (std::vector<Ui>{{UI_MSG_CHALLENGE_REMOVED, {40}}}));
    // The completed bits outlive the game's state.
    CharCliReset();
    EXPECT_EQ(CharCliGetCompletedChallenges()[1], 0x100u);
}

TEST_F(CharQuest, DescriptionTextsNeedTheDescriptionFirst) {
    Add(3);
    CharCliChallengeDescription d{};
    // The text alone is refused until SetDescription has run for the challenge; after that it
    // replaces d2 with d3.
    EXPECT_FALSE(CharCliChallengeSetDescriptionText(3, u"late"));
    EXPECT_FALSE(CharCliChallengeGetDescription(3, &d));
    EXPECT_TRUE(CharCliChallengeSetDescription(3, u"n2", u"d2"));
    EXPECT_TRUE(CharCliChallengeSetDescriptionText(3, u"d3"));
    ASSERT_TRUE(CharCliChallengeGetDescription(3, &d));
    EXPECT_EQ(std::u16string(d.description2), u"d3");
    EXPECT_FALSE(CharCliChallengeSetDescription(8, u"n", u"d"));
}

TEST_F(CharQuest, MarkersAreKeptByIdAndBounded) {
    const uint32_t words[4] = {1, 2, 3, 0};
    CharCliMarker m{};
    EXPECT_FALSE(CharCliMarkerGet(5, &m));
    EXPECT_EQ(m.id, 0u);
    EXPECT_TRUE(CharCliMarkerSet(5, words, 7, 8, 9, u"camp"));
    // The two setters reach different slots: the first turns values[0] from 7 into 70, the second
    // values[2] from 9 into 90.
    CharCliMarkerSetValue(5, 70);
    CharCliMarkerSetValue2(5, 90);
    CharCliMarkerSetValue(6, 1);   // an empty slot: nothing
    ASSERT_TRUE(CharCliMarkerGet(5, &m));
    EXPECT_EQ(m.values[0], 70u);
    EXPECT_EQ(m.values[2], 90u);
    EXPECT_EQ(std::u16string(m.name), u"camp");
    // Ids at both ends are refused: one far past the table, and 0, which is also the id a failed
    // get reports.
    EXPECT_FALSE(CharCliMarkerSet(0xFFFFFFFF, words, 0, 0, 0, nullptr));
    EXPECT_FALSE(CharCliMarkerSet(0, words, 0, 0, 0, nullptr));
    CharCliMarkerRemove(5);
    EXPECT_FALSE(CharCliMarkerGet(5, &m));
    // Four announcements: the set, the two value changes and the removal. The empty slot and the
    // refused ids add none.
    EXPECT_EQ(s_questUi, (std::vector<Ui>{{UI_MSG_MAP_MARKER_CHANGED, {5}},
                                     {UI_MSG_MAP_MARKER_CHANGED, {5}},
                                     {UI_MSG_MAP_MARKER_CHANGED, {5}},
                                     {UI_MSG_MAP_MARKER_CHANGED, {5}}}));
}

TEST_F(CharQuest, CompletionNoticesCarryOneRecordUnlessAllIsZero) {
    CharCliCompletionNoticeA(0, 0, 0);
    CharCliCompletionNoticeA(1, 2, 3);
    // The count is 0 here, so the hook adds no record words; the 2 and 3 expected below are flags2
    // and flags1.
    CharCliCompletionNoticeC(0x7, 0x6, 0, 5, 0);
    const uint32_t reward[4] = {44, 0, 0, 0};
    // Equal rewards are not merged. The first flush carries both and empties the list, so the
    // second still announces value 9 but with no rewards.
    CharCliRewardAppend(reward);
    CharCliRewardAppend(reward);
    CharCliRewardFlush(9, nullptr);
    CharCliRewardFlush(9, nullptr);
    EXPECT_EQ(s_questUi, (std::vector<Ui>{{UI_MSG_COMPLETION_NOTICE_A, {0, 0, 0}},
                                     {UI_MSG_COMPLETION_NOTICE_A, {1, 0, 0, 1, 3, 2}},
                                     {UI_MSG_COMPLETION_NOTICE_C, {0, 2, 3}},
                                     {UI_MSG_MISSION_COMPLETED, {9, 2, 44, 44}},
                                     {UI_MSG_MISSION_COMPLETED, {9, 0}}}));
}

TEST_F(CharQuest, MissionEntriesAreAddedOnceAndClearedWithTheLists) {
    CharCliMissionEntryAdd(20, 1, u"b");
    CharCliMissionEntryAdd(10, 1, u"a");
    // The second add of 20 changes nothing. The name stays b, and the flag turns value 1 into 3;
    // had the 5 been taken, the result would be 7.
    CharCliMissionEntryAdd(20, 5, u"c");
    CharCliMissionEntrySetFlag(20);
    const char16_t* name = nullptr;
    uint32_t value = 0;
    ASSERT_TRUE(CharCliMissionEntryGet(20, &name, &value));
    EXPECT_EQ(std::u16string(name), u"b");
    EXPECT_EQ(value, 3u);
    int32_t cursor = 0;
    // Entries come out by id, 10 before 20, though 20 was added first.
    EXPECT_EQ(CharCliMissionEntryEnum(&cursor), 10);
    EXPECT_EQ(CharCliMissionEntryEnum(&cursor), 20);
    EXPECT_EQ(CharCliMissionEntryEnum(&cursor), -1);
    CharCliMissionListClear();
    EXPECT_FALSE(CharCliMissionEntryGet(20, &name, &value));
}

TEST_F(CharQuest, TheMessagesReachTheQuestLog) {
    CharRecvChallengeAdd add{};
    add.value = 3;
    add.point[0] = 5;
    add.point[1] = 6;
    add.value3 = 12;
    add.value4 = 0x40;
    // The handler is looked up by the id the message struct already carries, so this also checks
    // that the message is registered.
    CharMsgHandler(add.id)(&add, nullptr);
    CharRecvMarkerSet marker{};
    marker.value = 4;
    marker.point[0] = 100;
    marker.point[1] = 200;
    CharMsgHandler(marker.id)(&marker, nullptr);
    EXPECT_EQ(Challenges(), std::vector<int32_t>{3});
    CharCliMarker m{};
    EXPECT_TRUE(CharCliMarkerGet(4, &m));
    {
        ZvExpectUnexpected expect;
        // The refused challenge has the new id 8, so had it got through, the final enumeration
        // would show it beside 3. The NaN point and the list count of 17 must each be reported
        // once.
        add.point[0] = NAN;
        add.value = 8;
        CharMsgHandler(add.id)(&add, nullptr);
        CharRecvMinimapDraw draw{};
        draw.listCount = 17;
        CharMsgHandler(draw.id)(&draw, nullptr);
        EXPECT_EQ(expect.Count(), 2);
    }
    EXPECT_EQ(Challenges(), std::vector<int32_t>{3});
}

}  // namespace
