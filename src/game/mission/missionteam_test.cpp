// Teams, scores and observable games.
#include "game/mission/mission_test_util.h"

#include "base/rtl/context/clienttime.h"
#include "engine/text/text.h"
#include "game/mission/missionteam.h"
#include "testing/zv_test.h"

namespace {

using namespace missiontest;

// Drives the team, score and observe code by delivering server messages and comparing what the
// query functions, the broadcasts and the sent messages then show. SetUp stops the clock and
// places the player on a game map, because the party queries assert that map kind. Time then moves
// by the Wait calls, which lets the timer and refresh tests expect exact milliseconds. Party adds
// a party through its message, and Coded fetches a coded text so that two encodings can be
// compared.
class MissionTeamTest : public MissionTest {
protected:
    void SetUp() override {
        MissionTest::SetUp();
        StopTime();
        Now([] {
            MissionCliTestPlace place;
            place.mapKind = MISSION_MAP_GAME;
            MissionCliTestSetPlace(place);
        });
    }
    void Party(uint32_t party, uint32_t token, uint32_t flags, uint32_t team, const std::u16string& name) {
        MissionRecvPartyAdd add{};
        add.party = party;
        add.token = token;
        add.flags = flags;
        add.team = team;
        add.kind = 2;
        PutText(add.name, name);
        Deliver(add);
    }
    // The text is copied into a string inside the Now call because the name functions return
    // rotating buffers, which a later encoding may reuse.
    std::u16string Coded(std::function<const char16_t*()> fn) {
        std::u16string out;
        Now([&] { out = fn(); });
        return out;
    }
};

TEST_F(MissionTeamTest, PartiesTokensAndNames) {
    // Before any party is added, an unknown id must answer with the fallback values and not fail.
    EXPECT_EQ(Get([] { return MissionCliGetPartyKind(9); }), TEAM_PARTY_KIND_NONE);
    EXPECT_EQ(Get([] { return MissionCliGetPartyTeam(9); }), 0u);
    Party(0xFFFF, 77, TEAM_PARTY_FLAG_ACCOUNT, 1, u"Acc");
    // Shares token 77 with the party above, which sets up the n-th party and duplicate token
    // checks below.
    Party(2, 77, TEAM_PARTY_FLAG_GUILD | TEAM_PARTY_FLAG_EMBLEM, 2, std::u16string(30, u'g'));
    Party(3, 88, 0, 0, u"Plain");
    Party(4, 89, 0, 0, std::u16string(u"A\x01\x09" u"B[x]"));   // units that end coded text
    EXPECT_EQ(Get(MissionCliGetPartyCount), 4u);
    // The units 0x01 and 0x09 are each expected as U+FFFD, while the brackets pass through
    // unchanged.
    EXPECT_EQ(Coded([] { return MissionCliGetPartyName(4); }),
              Coded([] { return TextEncode(2656, TEXT_PARAM_LITERAL_FIRST, u"A\uFFFD\uFFFDB[x]", 0); }));
    EXPECT_EQ(Get([] { return MissionCliGetTeamParty(77, 0); }), 0xFFFFu);
    EXPECT_EQ(Get([] { return MissionCliGetTeamParty(77, 1); }), 2u);
    // Two parties have the token, so index 2 is past the last one and gives 0.
    EXPECT_EQ(Get([] { return MissionCliGetTeamParty(77, 2); }), 0u);
    std::vector<uint32_t> tokens;
    Now([&] { MissionCliGetTeamTokens(&tokens); });
    // Arrival order with one token per party, so 77 appears twice.
    EXPECT_EQ(tokens, (std::vector<uint32_t>{77, 77, 88, 89}));
    EXPECT_TRUE(Get([] { return MissionCliValidateTeam(88); }));
    EXPECT_FALSE(Get([] { return MissionCliValidateTeam(90); }));
    EXPECT_EQ(Get([] { return MissionCliGetPartyKind(3); }), 2u);

    // Names before and after the account and guild information.
    EXPECT_EQ(Coded([] { return MissionCliGetPartyName(3); }),
              Coded([] { return TextEncode(2656, TEXT_PARAM_LITERAL_FIRST, u"Plain", 0); }));
    EXPECT_EQ(Coded([] { return MissionCliGetPartyName(5); }), Coded([] { return TextEncodeId(3); }));
    // The account flag is set but its message has not come, so the party's own name is used.
    EXPECT_EQ(Coded([] { return MissionCliGetPartyName(0xFFFF); }),
              Coded([] { return TextEncode(2656, TEXT_PARAM_LITERAL_FIRST, u"Acc", 0); }));
    // The emblem flag alone is not enough; the guild record must have arrived too.
    EXPECT_EQ(Get([] { return MissionCliGetPartyGuildInfo(2); }), nullptr);
    MissionRecvPartyAccount account{};
    account.party = 0xFFFF;
    account.value1 = 11;
    // The highest 32-bit value shows that the field is passed on without narrowing.
    account.value2 = 0xFFFFFFFF;
    PutText(account.name, u"Owner");
    Deliver(account);
    MissionRecvPartyGuild guild{};
    guild.party = 2;
    guild.emblem1 = 1;
    guild.emblem6 = 0xFFFF;
    guild.emblem7 = 7;
    guild.value1 = 21;
    guild.value2 = 22;
    // The stored name has 32 units with its terminator, so 31 of these 40 are expected below. In
    // the same way the five units of the tag come back as four.
    PutText(guild.name, std::u16string(40, u'n'));
    PutText(guild.tag, u"TAGXX");
    Deliver(guild);
    EXPECT_EQ(Coded([] { return MissionCliGetPartyName(0xFFFF); }),
              Coded([] { return TextEncode(8, TEXT_PARAM_LITERAL_FIRST, u"Owner", 0); }));
    EXPECT_EQ(Coded([] { return MissionCliGetPartyName(2); }), Coded([] {
                  return TextEncode(2654, TEXT_PARAM_LITERAL_FIRST, std::u16string(31, u'n').c_str(),
                                    TEXT_PARAM_LITERAL_FIRST + 1, u"TAGX", 0);
              }));
    EXPECT_EQ(Get([] { return MissionCliGetPartyAccountValue(0xFFFF); }), 11u);
    EXPECT_EQ(Get([] { return MissionCliGetPartyAccountFlags(0xFFFF); }), 0xFFFFFFFFu);
    // Party 2 has no account flag, so the account query answers from its guild record.
    EXPECT_EQ(Get([] { return MissionCliGetPartyAccountValue(2); }), 21u);
    EXPECT_EQ(Get([] { return MissionCliGetPartyAccountFlags(3); }), 0u);
    const uint32_t* emblem = Get([] { return MissionCliGetPartyGuildInfo(2); });
    ASSERT_NE(emblem, nullptr);
    // The values are distinct at indexes 0, 5 and 6, which would expose a mix-up in the order of
    // the emblem fields.
    EXPECT_EQ(std::vector<uint32_t>(emblem, emblem + 7), (std::vector<uint32_t>{1, 0, 0, 0, 0, 0xFFFF, 7}));

    // Messages for parties that are not there, or of the wrong kind, are dropped.
    {
        ZvExpectUnexpected unexpected;
        // Four rejected cases follow: a party id already in use, an account for a party without
        // that flag, a guild for an account party, and a guild for an unknown party.
        Party(3, 99, 0, 0, u"Again");
        account.party = 3;
        Deliver(account);
        guild.party = 0xFFFF;
        Deliver(guild);
        guild.party = 40;
        Deliver(guild);
    }
    // The repeated party 3 was not counted, and the account of 0xFFFF still holds its first value.
    EXPECT_EQ(Get(MissionCliGetPartyCount), 4u);
    EXPECT_EQ(Get([] { return MissionCliGetPartyAccountValue(0xFFFF); }), 11u);

    Now([] { MissionCliResetContext(MissionCliGetContext()); });
    // The place is set after the reset so that the party count below meets its map assertion.
    Now([] {
        MissionCliTestPlace place;
        place.mapKind = MISSION_MAP_GAME;
        MissionCliTestSetPlace(place);
    });
    EXPECT_EQ(Get(MissionCliGetPartyCount), 0u);
    EXPECT_FALSE(Get([] { return MissionCliValidateTeam(77); }));
}

TEST_F(MissionTeamTest, TheTeamCallsAreForGameMapsOnly) {
    Now([] {
        MissionCliTestPlace place;
        place.mapKind = MISSION_MAP_OUTPOST;
        MissionCliTestSetPlace(place);
        // Validating a token works on an outpost and simply finds nothing, while the count on the
        // next line asserts.
        EXPECT_FALSE(MissionCliValidateTeam(1));
        EXPECT_ASSERT(MissionCliGetPartyCount(), "MISSION_MAP_GAME");
    });
}

MissionRecvScoreSet Score(uint32_t index, uint32_t flags, uint32_t duration) {
    MissionRecvScoreSet s{};
    s.index = index;
    s.flags = flags;
    s.duration = duration;
    PutText(s.text1, u"Kills");
    s.value2 = 5;
    PutText(s.text2, std::u16string(130, u'v'));
    s.value3 = 0xFFFFFFFF;
    s.value4 = 0xFF;
    s.value5 = 1;
    return s;
}

TEST_F(MissionTeamTest, ScoresAndTheirTimers) {
    // The highest index comes first, so the slots for 0 and 4 already exist as empty ones when
    // their messages arrive.
    Deliver(Score(255, 2, 0));   // counts up
    Deliver(Score(0, 0, 0));     // no timer
    Deliver(Score(4, 2, 10000));
    ASSERT_EQ(s_broadcasts.size(), 3u);
    const Broadcast& set = s_broadcasts[0];
    EXPECT_EQ(set.id, UI_MSG_MISSION_SCORE_SET);
    EXPECT_EQ(As<UiMsgMissionScoreSet>(set.record).index, 255u);
    UiMsgMissionScoreValues values{};
    // The recorded bytes hold the values directly behind the set message, hence the offset by its
    // size.
    std::memcpy(&values, set.record.data() + sizeof(UiMsgMissionScoreSet), sizeof values);
    // The stored entry has gained the running bit by now; the broadcast must not show it.
    EXPECT_EQ(values.flags, 2u) << "the message's own flags";
    EXPECT_EQ(values.value3, 0xFFFFFFFFu);
    EXPECT_EQ(values.value4, 0xFFu);
    EXPECT_EQ(set.texts[0], u"Kills");
    EXPECT_EQ(set.texts[1], std::u16string(121, u'v'));

    Wait(3000);
    EXPECT_EQ(Get([] { return MissionCliGetScoreTime(255); }), 3000u);
    EXPECT_EQ(Get([] { return MissionCliGetScoreTime(0); }), 0u);
    // Counts down: 10000 less the 3000 waited.
    EXPECT_EQ(Get([] { return MissionCliGetScoreTime(4); }), 7000u);
    EXPECT_EQ(Get([] { return MissionCliGetScoreTime(9); }), 0u);

    MissionRecvScoreStop stop{};
    stop.index = 255;
    // Differs from the 3000 or more counted locally, so the next check proves that the server's
    // value wins.
    stop.value = 500;
    Deliver(stop);
    Wait(1000);
    EXPECT_EQ(Get([] { return MissionCliGetScoreTime(255); }), 500u) << "frozen";
    MissionRecvScoreResume resume{};
    resume.index = 255;
    Deliver(resume);
    Wait(200);
    // The 500 frozen plus 200 waited since the resume; the 1000 ms spent stopped do not count.
    EXPECT_EQ(Get([] { return MissionCliGetScoreTime(255); }), 700u) << "resumed from the frozen value";
    // Applying the resume twice would subtract the start tick from the clock and lose the 700.
    Deliver(resume);   // running: nothing changes
    EXPECT_EQ(Get([] { return MissionCliGetScoreTime(255); }), 700u);

    // Entry 4 has now run for 24200 ms against a duration of 10000, so the result must stop at 0
    // and not wrap.
    Wait(20000);
    EXPECT_EQ(Get([] { return MissionCliGetScoreTime(4); }), 0u) << "expired";
    Deliver(Score(4, 2, 10000));   // replaced: the timer starts again
    EXPECT_EQ(Get([] { return MissionCliGetScoreTime(4); }), 10000u);

    s_broadcasts.clear();
    MissionRecvScoreRemove remove{};
    remove.index = 4;
    Deliver(remove);
    remove.index = 200;   // not there: still told
    Deliver(remove);
    ASSERT_EQ(s_broadcasts.size(), 2u);
    EXPECT_EQ(As<UiMsgMissionScoreRemoved>(s_broadcasts[1].record).index, 200u);
    EXPECT_EQ(Get([] { return MissionCliGetScoreTime(4); }), 0u);
    stop.index = 0;   // an entry without a timer
    Deliver(stop);
    EXPECT_EQ(Get([] { return MissionCliGetScoreTime(0); }), 0u);
}

MissionRecvObserveEntry Observe(uint32_t game, uint32_t teams) {
    MissionRecvObserveEntry e{};
    e.game = game;
    e.value2 = 0xFFFF;
    e.value6 = 0xFF;
    e.teamsCount = teams;
    for (uint32_t k = 0; k < teams && k < 2; ++k) {
        // Team 0 gets flags 3 with both bits set, and team 1 gets 2 with just the upper bit, so
        // the two decoded flags can be told apart.
        e.teams[k].flags = 3 - k;
        e.teams[k].value = 10 + k;
        e.teams[k].value3 = 1;
        e.teams[k].value7 = 5;
        e.teams[k].value16 = 0xFFFF;
        e.teams[k].value8 = 9;
        PutText(e.teams[k].text, std::u16string(60, char16_t(u'a' + k)));
    }
    return e;
}

TEST_F(MissionTeamTest, TheObserveListIsSwappedInWhole) {
    Deliver(Observe(0xFFFFFFFF, 2));
    // An entry without teams, used below to check that unused team blocks stay zeroed.
    Deliver(Observe(5, 0));
    EXPECT_EQ(Get(MissionCliGetObserveCount), 0u) << "invisible until 419";
    EXPECT_TRUE(s_broadcasts.empty());
    Deliver(MissionRecvObserveDone{});
    EXPECT_EQ(BroadcastsOf(UI_MSG_MISSION_OBSERVE_LIST).size(), 1u);
    EXPECT_EQ(Get(MissionCliGetObserveCount), 2u);
    Now([] {
        const MissionObserveEntry* e = MissionCliGetObserveEntry(0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->game, 0xFFFFFFFFu);
        EXPECT_EQ(e->value2, 0xFFFFu);
        EXPECT_EQ(e->teamCount, 2u);
        EXPECT_EQ(e->teams[0].flagA, 1u);
        EXPECT_EQ(e->teams[0].flagB, 1u);
        EXPECT_EQ(e->teams[1].flagA, 0u);
        EXPECT_EQ(e->teams[1].flagB, 1u);
        EXPECT_EQ(e->teams[1].value, 11u);
        EXPECT_EQ(e->teams[0].values[4], 5u);
        EXPECT_EQ(e->teams[0].value16, 0xFFFFu);
        // The 60 units put in come back as 47, the read limit, which shows that a text without a
        // terminator in that range is handled.
        EXPECT_EQ(std::u16string(e->teams[1].text), std::u16string(47, u'b'));
        const MissionObserveEntry* none = MissionCliGetObserveEntry(1);
        EXPECT_EQ(none->teamCount, 0u);
        EXPECT_EQ(none->teams[0].text, nullptr);
        EXPECT_EQ(MissionCliGetObserveEntry(2), nullptr);
        // The lookup by game must lead to the same record as the lookup by index, not to a copy.
        EXPECT_EQ(MissionCliFindObserveGame(5), none);
        EXPECT_EQ(MissionCliFindObserveGame(6), nullptr);
        MissionCliObserveGame(5);
        EXPECT_ASSERT(MissionCliObserveGame(6), "MissionCliFindObserveGame");
    });
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{MISSION_SEND_OBSERVE});
    EXPECT_EQ(As<MissionSendObserve>(s_sent[0]).game, 5u);

    // The first done message already emptied the pending list, so this one commits nothing.
    Deliver(MissionRecvObserveDone{});
    EXPECT_EQ(Get(MissionCliGetObserveCount), 0u) << "a 419 without entries empties the list";
}

TEST_F(MissionTeamTest, TheObserveListIsAskedForAtMostEveryFifteenSeconds) {
    // Nothing has been asked yet, so this call sends a request and does not broadcast.
    Now(MissionCliRefreshObserveList);
    Wait(14000);
    // At 14000 ms the call broadcasts instead of sending.
    Now(MissionCliRefreshObserveList);
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{MISSION_SEND_OBSERVE_LIST});
    EXPECT_EQ(BroadcastsOf(UI_MSG_MISSION_OBSERVE_LIST).size(), 1u);
    // Brings the total to exactly 15000 ms since the request, the first moment that passes the
    // limit. It also shows that the call at 14000 did not restart the wait.
    Wait(1000);
    Now(MissionCliRefreshObserveList);
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{MISSION_SEND_OBSERVE_LIST, MISSION_SEND_OBSERVE_LIST}));
}

}  // namespace
