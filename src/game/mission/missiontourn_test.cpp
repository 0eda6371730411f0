// Tournaments: batches, registrations, rounds and the notice.
#include "game/mission/mission_test_util.h"

#include "base/rtl/context/clienttime.h"
#include "engine/text/text.h"
#include "game/const/mission.h"
#include "game/const/timetext.h"
#include "game/mission/missiontourn.h"
#include "testing/zv_test.h"

namespace {

using namespace missiontest;

// Builds an add message with everything else zeroed. value11 (3), value13 (0xFF) and nameText
// (100) come back as the numbers and the name in the notice texts expected below, so changing them
// here breaks those checks.
MissionRecvTournAdd Tournament(uint32_t id, uint32_t type, uint32_t period, uint32_t duration) {
    MissionRecvTournAdd t{};
    t.tournament = id;
    t.type = type;
    t.nameText = 100;
    t.duration = duration;
    t.value11 = 3;
    t.value13 = 0xFF;
    t.value14 = 0xFFFF;
    t.value22 = 0xFFFFFFFF;
    t.period = period;
    return t;
}

// The name ends in the last digit of the kind, which keeps it to one character: kind 13 would give
// "Team 3".
MissionRecvTournRegAdd Registration(uint32_t tournament, uint32_t kind, uint32_t state) {
    MissionRecvTournRegAdd r{};
    r.tournament = tournament;
    r.kind = kind;
    r.state = state;
    PutText(r.name, u"Team " + std::u16string(1, char16_t(u'0' + kind % 10)));
    return r;
}

// The clock is stopped in SetUp because the request test compares exact milliseconds, which Wait
// alone may move.
class MissionTournTest : public MissionTest {
protected:
    void SetUp() override {
        MissionTest::SetUp();
        StopTime();
    }
    // Walks the table as a window would, with the index as cursor. After id 0xFFFFFFFE the cursor
    // stands at 0xFFFFFFFF and still ends the walk; an id of 0xFFFFFFFF would leave no value past
    // it.
    std::vector<uint32_t> Ids() {
        std::vector<uint32_t> out;
        Now([&] {
            uint32_t index = 0;
            while (const MissionTournRecord* t = MissionCliNextTournament(&index))
                out.push_back(t->id);
        });
        return out;
    }
    // Mission and map kind stay fixed, so the map type alone decides which tournaments concern the
    // player: 15 goes with type 0.
    void SetMapType(uint32_t mapType) {
        Now([=] {
            MissionCliTestPlace place;
            place.mapKind = MISSION_MAP_OUTPOST;
            place.mission = 3;
            place.mapType = mapType;
            MissionCliTestSetPlace(place);
        });
    }
    // Copies the text inside the context call, so the pointer fn returns is not used after the
    // call ends.
    std::u16string Coded(std::function<const char16_t*()> fn) {
        std::u16string out;
        Now([&] { out = fn(); });
        return out;
    }
};

TEST_F(MissionTournTest, BatchesSwapTheTablesAtTheirEnd) {
    Deliver(Tournament(0xFFFFFFFE, 0, 0, 0));   // ids are any value: kept by key
    Deliver(Tournament(7, 1, 0, 0));
    // The larger id was delivered first, yet 7 leads: the walk goes by id, not by arrival.
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{7, 0xFFFFFFFE}));
    EXPECT_EQ(BroadcastsOf(UI_MSG_TOURNAMENTS_SHOWN).size(), 2u);
    const MissionTournRecord* t = Get([] { return MissionCliGetTournament(7); });
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->value14, 0xFFFFu);
    EXPECT_EQ(t->value22, 0xFFFFFFFFu);

    Deliver(Tournament(7, 0, 0, 0));   // replaces, the count stays
    EXPECT_EQ(Get(MissionCliGetTournamentCount), 2u);
    Deliver(Registration(7, 1, 2));

    // Cleared here so that the order checked after the batch end covers the whole batch and
    // nothing before it.
    s_broadcasts.clear();
    Deliver(MissionRecvTournBatchBegin{});
    EXPECT_EQ(Get([] { return MissionCliGetRegistrationKind(7); }), 0u) << "a batch frees the registrations";
    Deliver(Tournament(42, 0, 0, 0));
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{7, 0xFFFFFFFE})) << "the old list until the end";
    EXPECT_TRUE(BroadcastsOf(UI_MSG_TOURNAMENTS_SHOWN).empty()) << "not announced during a batch";
    Deliver(MissionRecvTournBatchEnd{});
    // The batch replaces the list instead of merging into it: 7 and 0xFFFFFFFE were not sent
    // again, so they are gone.
    EXPECT_EQ(Ids(), std::vector<uint32_t>{42});
    std::vector<uint32_t> ids;
    for (const Broadcast& b : s_broadcasts)
        ids.push_back(b.id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{UI_MSG_TOURNAMENTS_CHANGED, UI_MSG_TOURNAMENTS_SHOWN}));

    // Another batch writes the other table again.
    Deliver(MissionRecvTournBatchBegin{});
    Deliver(Tournament(43, 0, 0, 0));
    Deliver(MissionRecvTournBatchEnd{});
    // A single 43 shows that neither 42 nor the entries from before the first batch are left over
    // in the table now shown.
    EXPECT_EQ(Ids(), std::vector<uint32_t>{43});

    MissionRecvTournRemove remove{};
    remove.tournament = 43;
    Deliver(remove);
    EXPECT_EQ(Get(MissionCliGetTournamentCount), 0u);

    // Server faults: dropped, nothing changes.
    s_broadcasts.clear();
    {
        // The faults are expected within this scope. The batch end must come first, while no batch
        // is open, and the two begins last, so that the messages between them meet the shown
        // table.
        ZvExpectUnexpected unexpected;
        Deliver(MissionRecvTournBatchEnd{});
        Deliver(remove);
        MissionRecvTournClearRounds clear{};
        clear.tournament = 43;
        Deliver(clear);
        MissionRecvTournReplace replace{};
        replace.tournament = 44;
        Deliver(replace);
        MissionRecvTournAdd bad = Tournament(5, 0, 0, 0);
        // The count itself is the first string id out of range.
        bad.nameText = TEXT_STRING_COUNT;
        Deliver(bad);
        Deliver(Tournament(0xFFFFFFFF, 0, 0, 0));
        Deliver(MissionRecvTournBatchBegin{});
        // The begin before this one is valid and opens a batch; this one is refused because that
        // batch is still open.
        Deliver(MissionRecvTournBatchBegin{});
    }
    EXPECT_TRUE(s_broadcasts.empty());
    EXPECT_EQ(Get(MissionCliGetTournamentCount), 0u);
}

TEST_F(MissionTournTest, RegistrationsAddRemoveAndUpdate) {
    Deliver(Tournament(1, 0, 0, 0));
    // Tournament 2 is not in the table, yet its registration is kept: the list does not depend on
    // the tournament being known.
    for (auto [t, kind] : {std::pair{1u, 3u}, {1u, 5u}, {2u, 1u}, {1u, 9u}})
        Deliver(Registration(t, kind, 0));
    EXPECT_EQ(Get([] { return MissionCliGetRegistrationKind(1); }), 3u);
    s_broadcasts.clear();
    MissionRecvTournRegRemove remove{};
    remove.tournament = 1;
    remove.kind = 5;
    Deliver(remove);   // the last entry (1, 9) moves into its place
    // Points at the live list, so the later checks through regs see the removals and updates that
    // follow.
    const auto& regs = Get([] { return &MissionCliGetContext()->services.tourn.registrations; });
    ASSERT_EQ(regs->size(), 3u);
    EXPECT_EQ((*regs)[1].kind, 9u);
    // Taking out (1, 3) at the front moves the last entry, (2, 1), to index 0, which is why the
    // name check below reads entry 0.
    remove.kind = 0;   // any kind: the first
    Deliver(remove);
    EXPECT_EQ(Get([] { return MissionCliGetRegistrationKind(1); }), 9u);
    EXPECT_EQ(BroadcastsOf(UI_MSG_TOURNAMENTS_CHANGED).size(), 2u);
    remove.tournament = 8;
    Deliver(remove);   // none: no broadcast
    EXPECT_EQ(BroadcastsOf(UI_MSG_TOURNAMENTS_CHANGED).size(), 2u);

    MissionRecvTournRegUpdate update{};
    update.tournament = 2;
    // The stored kind is 1, so the entry is found by its tournament and the kind is overwritten
    // with 4.
    update.kind = 4;
    update.state = 6;
    PutText(update.name, std::u16string(64, u'w'));
    Deliver(update);
    EXPECT_EQ(Get([] { return MissionCliGetRegistrationKind(2); }), 4u);
    // name[32] keeps 31 characters and the terminator; the rest of the 64 is cut off.
    EXPECT_EQ(std::u16string((*regs)[0].name), std::u16string(31, u'w'));
    update.tournament = 3;
    Deliver(update);
    // Two removals and one update make three; the update for tournament 3, which has no
    // registration, adds none.
    EXPECT_EQ(BroadcastsOf(UI_MSG_TOURNAMENTS_CHANGED).size(), 3u);
}

// Both texts are longer than the stored fields, to show the cut. value9 and value10 differ because
// the record holds them in swapped order, where a mix-up would otherwise go unseen.
MissionRecvTournParty Party(uint32_t key) {
    MissionRecvTournParty p{};
    p.key = key;
    PutText(p.name, std::u16string(40, u'p'));
    PutText(p.tag, u"ABCDE");
    p.value4 = 0xFFFF;
    p.value9 = 9;
    p.value10 = 10;
    p.value19 = 0xFFFFFFFF;
    return p;
}

TEST_F(MissionTournTest, RoundsTakeThePendingPartiesAndRequestsAreThrottled) {
    Deliver(Tournament(9, 0, 0, 0));
    // Parties arrive before their round and wait; the next round message takes them in order of
    // arrival.
    Deliver(Party(1));
    Deliver(Party(2));
    MissionRecvTournRound round{};
    round.tournament = 9;
    round.round = 0xFFFF;
    round.state = 3;
    Deliver(round);
    EXPECT_EQ(Get([] { return MissionCliGetRoundPartyCount(9, 0xFFFF); }), 2u);
    Now([] {
        const MissionTournParty* p = MissionCliGetRoundParty(9, 0xFFFF, 1);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->key, 2u);
        // The index counts from 0 and the position from 1, so index 1 has position 2.
        EXPECT_EQ(p->position, 2u);
        EXPECT_EQ(p->value4, -1);
        EXPECT_EQ(p->value10, 10u);
        EXPECT_EQ(std::u16string(p->name), std::u16string(31, u'p'));
        EXPECT_EQ(std::u16string(p->tag), u"ABCD");
        EXPECT_EQ(MissionCliGetRoundParty(9, 0xFFFF, 2), nullptr);
        EXPECT_EQ(MissionCliGetRoundParty(9, 3, 0), nullptr);
        EXPECT_EQ(MissionCliGetRoundPartyCount(10, 0), 0u);
    });
    const auto r = As<UiMsgTournamentRound>(BroadcastsOf(UI_MSG_TOURNAMENT_ROUND).at(0).record);
    EXPECT_EQ(r.tournament, 9u);
    EXPECT_EQ(r.round, 0xFFFFu);

    // A round of a missing tournament frees the pending parties.
    Deliver(Party(3));
    round.tournament = 10;
    Deliver(round);
    round.tournament = 9;
    round.round = 1;
    Deliver(round);
    // Party 3 went with the round for tournament 10. Had it stayed pending, this round would hold
    // one party.
    EXPECT_EQ(Get([] { return MissionCliGetRoundPartyCount(9, 1); }), 0u);

    // Requests: within 2 s nothing is sent; after 60 001 ms the state is 0.
    Wait(1000);
    EXPECT_EQ(Get([] { return MissionCliRequestTournamentRound(9, 0xFFFF); }), 1000u);
    EXPECT_TRUE(s_sent.empty());
    Wait(1000);
    // Exactly 2000 ms after the update is no longer within the limit, so the request goes out.
    EXPECT_EQ(Get([] { return MissionCliRequestTournamentRound(9, 0xFFFF); }), 0u);
    ASSERT_EQ(s_sent.size(), 1u);
    auto sent = As<MissionSendTournamentRound>(s_sent[0]);
    EXPECT_EQ(sent.round, 0xFFFFu);
    // The state the server last gave for the round is sent back with the request.
    EXPECT_EQ(sent.state, 3u);
    Wait(1999);
    // Counted from the request just sent, not from the round's arrival 3999 ms ago: a request
    // restarts the 2 s as well.
    EXPECT_EQ(Get([] { return MissionCliRequestTournamentRound(9, 0xFFFF); }), 1999u);
    Wait(60001 - 1999);
    EXPECT_EQ(Get([] { return MissionCliRequestTournamentRound(9, 0xFFFF); }), 0u);
    sent = As<MissionSendTournamentRound>(s_sent.back());
    EXPECT_EQ(sent.state, 0u);
    EXPECT_EQ(Get([] { return MissionCliRequestTournamentRound(9, 77); }), 0u) << "a round not there";
    EXPECT_EQ(As<MissionSendTournamentRound>(s_sent.back()).round, 77u);
    const size_t before = s_sent.size();
    // The result is 0 here too, so a caller cannot tell from 0 alone that a message was sent.
    EXPECT_EQ(Get([] { return MissionCliRequestTournamentRound(8, 0); }), 0u);
    EXPECT_EQ(s_sent.size(), before) << "no tournament: nothing sent";

    MissionRecvTournClearRounds clear{};
    clear.tournament = 9;
    Deliver(clear);
    EXPECT_EQ(Get([] { return MissionCliGetRoundPartyCount(9, 0xFFFF); }), 0u);
}

TEST_F(MissionTournTest, TheNoticeNamesTheNextEventThatConcernsThePlayer) {
    SetMapType(15);
    const uint32_t now = Get(TimeGetSeconds);
    auto notice = [&] { return BroadcastsOf(UI_MSG_TOURNAMENT_NOTICE); };
    Deliver(Tournament(1, 0, 3, 500));
    Deliver(Tournament(2, 0, 1, 300));
    // It has the shortest time of the four, so it would win if the town's map type were ignored.
    Deliver(Tournament(3, 1, 1, 100));   // for the other towns
    Deliver(Tournament(4, 0, 2, 200));
    EXPECT_TRUE(notice().empty()) << "no registrations";

    Deliver(Registration(3, 1, 1));
    Deliver(Registration(2, 1, 2));   // states 2 and 3 never give a notice
    EXPECT_TRUE(notice().empty());
    Deliver(Registration(1, 1, 4));
    ASSERT_FALSE(notice().empty());
    auto last = As<UiMsgTournamentNotice>(notice().back().record);
    EXPECT_EQ(last.tournament, 1u);
    EXPECT_EQ(last.kind, 4u);
    // The time left runs from the delivery, so any seconds passed since then are taken off the
    // 500.
    EXPECT_EQ(last.secondsLeft, 500u - (Get(TimeGetSeconds) - now));
    EXPECT_EQ(notice().back().texts[0], Coded([&] {
                  return TextEncode(59901, TEXT_PARAM_SEGMENT_FIRST, TextEncodeId(100), TEXT_PARAM_SEGMENT_FIRST + 1,
                                    ConstTimeDurationText(last.secondsLeft), TEXT_PARAM_NUMBER_FIRST, 3,
                                    TEXT_PARAM_NUMBER_FIRST + 1, 0xFF, 0);
              }));

    // Less time left wins; period 2 reads the party client.
    struct Case {
        uint32_t state;
        bool busy, partyState, flag7;
        TextStringId text;
        uint32_t kind;
    } cases[] = {
        {1, false, false, false, 63053, 4}, {6, true, true, true, 59885, 6}, {6, true, true, false, 59885, 4},
        {6, true, false, true, 59885, 4},   {6, false, true, true, 61782, 5},
    };
    // Tournament 4 has 200 s against the 500 s of tournament 1 and takes over the notice.
    Deliver(Registration(4, 1, 1));
    // State 6 depends on the party client: not busy gives kind 5 with its own text; busy gives
    // kind 6 when both other flags are set and kind 4 when either is missing. State 1 gives kind 4
    // with the flags clear.
    for (const Case& c : cases) {
        s_partyBusy = c.busy;
        s_partyState = c.partyState;
        s_partyFlag7 = c.flag7;
        MissionRecvTournRegUpdate update{};
        update.tournament = 4;
        update.kind = 1;
        update.state = c.state;
        PutText(update.name, u"Mine");
        Deliver(update);
        ASSERT_FALSE(notice().empty());
        last = As<UiMsgTournamentNotice>(notice().back().record);
        EXPECT_EQ(last.tournament, 4u) << c.state;
        EXPECT_EQ(last.kind, c.kind) << c.state << c.busy << c.partyState << c.flag7;
        EXPECT_EQ(notice().back().texts[0], Coded([&] {
                      return TextEncode(c.text, TEXT_PARAM_NUMBER_FIRST, 3, TEXT_PARAM_NUMBER_FIRST + 1, 0xFF,
                                        TEXT_PARAM_SEGMENT_FIRST, TextEncodeId(100), TEXT_PARAM_LITERAL_FIRST, u"Mine",
                                        TEXT_PARAM_SEGMENT_FIRST + 1, ConstTimeDurationText(last.secondsLeft), 0);
                  }));
    }

    // Ties keep the first in id order.
    Deliver(Tournament(5, 0, 1, 200));
    Deliver(Registration(5, 1, 7));
    // Tournaments 4 and 5 both last 200 s, so a later entry must have strictly less time to win.
    EXPECT_EQ(As<UiMsgTournamentNotice>(notice().back().record).tournament, 4u);

    // Once nothing qualifies the notice is cleared, once.
    s_broadcasts.clear();
    // Registrations 2 and 3 may stay: one is in state 2, the other belongs to the other towns.
    for (uint32_t id : {1u, 4u, 5u}) {
        MissionRecvTournRemove remove{};
        remove.tournament = id;
        Deliver(remove);
    }
    Now(MissionCliRefreshTournamentNotice);
    Now(MissionCliRefreshTournamentNotice);
    // Two refreshes give one broadcast, since a notice already cleared is not cleared again.
    ASSERT_EQ(notice().size(), 1u);
    last = As<UiMsgTournamentNotice>(notice().back().record);
    EXPECT_EQ(last.text, nullptr);
    EXPECT_EQ(last.kind + last.tournament + last.secondsLeft, 0u);
}

TEST_F(MissionTournTest, NoNoticeOutsideTheTournamentTowns) {
    SetMapType(2);
    Deliver(Tournament(1, 0, 1, 500));
    Deliver(Registration(1, 1, 4));
    // Map type 2 belongs to neither tournament type, so a registration that would qualify
    // elsewhere stays silent.
    EXPECT_TRUE(BroadcastsOf(UI_MSG_TOURNAMENT_NOTICE).empty());
    // Leaving the game forgets everything without a broadcast.
    SetMapType(15);
    Now(MissionCliRefreshTournamentNotice);
    // The same registration now gives its notice without being sent again; the place is read at
    // the refresh.
    EXPECT_EQ(BroadcastsOf(UI_MSG_TOURNAMENT_NOTICE).size(), 1u);
    Now([] { MissionCliResetContext(MissionCliGetContext()); });
    // Still the one from before: the reset sends no empty notice to clear it.
    EXPECT_EQ(BroadcastsOf(UI_MSG_TOURNAMENT_NOTICE).size(), 1u);
    EXPECT_EQ(Get(MissionCliGetTournamentCount), 0u);
}

}  // namespace
