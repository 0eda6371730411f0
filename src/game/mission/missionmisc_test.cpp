// The mission messages of no per-map service: what each handler broadcasts,
// keeps and sends.
#include "game/mission/mission_test_util.h"

#include "engine/text/text.h"
#include "game/const/color.h"
#include "game/mission/missionteam.h"
#include "net/cli/gcaccount.h"
#include "net/msg/msgcheck.h"
#include "net/msg/msgdefs_testing.h"
#include "testing/zv_test.h"

#include <bit>

namespace {

using namespace missiontest;

// Adds two helpers to the shared mission fixture: one fills the team table that the game event
// texts look up, the other encodes the expected texts.
class MissionMisc : public MissionTest {
protected:
    // A party of the team table: id, token, team value.
    void AddTeamParty(uint32_t party, uint32_t token, uint32_t team) {
        // The party enters through a delivered message, not by writing the table directly. Kind
        // and name are the same for each party because the event texts depend only on token and
        // team value.
        MissionRecvPartyAdd add{};
        add.party = party;
        add.token = token;
        add.team = team;
        add.kind = 1;
        PutText(add.name, u"Party");
        Deliver(add);
    }
    // Copies the encoded text into an owned string inside the Now call, so the later comparison
    // does not rely on how long the encoder's pointer stays valid.
    std::u16string Coded(std::function<const char16_t*()> fn) {
        std::u16string out;
        Now([&] { out = fn(); });
        return out;
    }
};

// The values sit mostly at the top of their ranges, so a field that was cut short or sign-extended
// on the way would show up.
TEST_F(MissionMisc, SimpleMessagesBroadcastTheirValues) {
    MissionRecvCreateFailed failed{};
    failed.value = 0xDEADBEEF;
    MissionRecvValue401 v401{};
    v401.value = 0xFF;
    MissionRecvMode mode2{}, mode1{};
    mode2.value = 2;
    mode1.value = 1;
    MissionRecvSummaryRequest summary{};
    summary.mission = 0xFFFF;
    summary.value = 0xFF;
    summary.location = 0xFFFFFFFF;
    MissionRecvRegion region{};
    region.region = 0xFFFFFFFE;
    EXPECT_EQ(Deliver(failed), 1);
    EXPECT_EQ(Deliver(v401), 1);
    EXPECT_EQ(Deliver(mode2), 1);
    EXPECT_EQ(Deliver(mode1), 1);
    EXPECT_EQ(Deliver(summary), 1);
    EXPECT_EQ(Deliver(region), 1);
    EXPECT_EQ(Deliver(MissionRecvIgnored402{}), 1);
    // Seven messages are delivered but only six broadcasts are expected, because the ignored
    // message produces none.
    ASSERT_EQ(s_broadcasts.size(), 6u);
    EXPECT_EQ(s_broadcasts[0].id, UI_MSG_MISSION_CHAR_CREATE_FAILED);
    EXPECT_EQ(As<UiMsgMissionValue>(s_broadcasts[0].record).value, 0xDEADBEEFu);
    EXPECT_EQ(s_broadcasts[1].id, UI_MSG_MISSION_VALUE_401);
    EXPECT_EQ(As<UiMsgMissionValue>(s_broadcasts[1].record).value, 0xFFu);
    // Mode 2 is the one value that sets the flag; mode 1 must give 0.
    EXPECT_EQ(As<UiMsgMissionMode>(s_broadcasts[2].record).flag, 1u);
    EXPECT_EQ(As<UiMsgMissionMode>(s_broadcasts[3].record).flag, 0u);
    const auto request = As<UiMsgMissionSummaryRequest>(s_broadcasts[4].record);
    EXPECT_EQ(request.mission, 0xFFFFu);
    // The message's value lands in the field named unused, as the second member of the record the
    // handler fills.
    EXPECT_EQ(request.unused, 0xFFu);
    EXPECT_EQ(request.locationDetail, 0xFFFFFFFFu);
    EXPECT_EQ(s_broadcasts[5].id, UI_MSG_MISSION_REGION_CHANGED);
    // The region is checked in both its forms: the broadcast carries the unsigned word, while the
    // context returns the same bits as -2.
    EXPECT_EQ(s_broadcasts[5].word, uintptr_t(0xFFFFFFFEu));
    EXPECT_EQ(Get(MissionCliGetRegion), -2);
    // None of these handlers may answer the server.
    EXPECT_TRUE(s_sent.empty());
}

// Follows one context through several messages and reads each result back through the accessors or
// the context itself.
TEST_F(MissionMisc, PlayerFlagsAccessAndNames) {
    Now([] {
        MissionCliTestPlace place;
        // Starts with the game master flag set so that the message has something to clear, and
        // with the connected and observer flags, which must survive.
        place.playerFlags = PLAYER_FLAG_CONNECTED | PLAYER_FLAG_OBSERVER | PLAYER_FLAG_GAME_MASTER;
        MissionCliTestSetPlace(place);
    });
    // Makes the stubbed path check fail, so the handler has to make the call recorded as "paths
    // differ".
    s_pathsMatch = false;
    MissionRecvPlayerFlags flags{};
    flags.flags = 0xFB;   // bits 0, 1, 3 and more: bit 2 (game master) clear
    Deliver(flags);
    // The comparison covers the whole flag word, which also proves that bits 3 and up of 0xFB have
    // no effect.
    EXPECT_TRUE(Get([] { return MissionCliGetContext()->playerFlags; }) ==
                (PLAYER_FLAG_CONNECTED | PLAYER_FLAG_OBSERVER | PLAYER_FLAG_SERVER0 | PLAYER_FLAG_SERVER2));
    EXPECT_EQ(s_calls, std::vector<std::string>{"paths differ"});
    ASSERT_EQ(BroadcastsOf(UI_MSG_MISSION_PLAYER_FLAGS).size(), 1u);

    MissionRecvAccess access{};
    access.maskA = 0x3F;
    access.maskB = 0x01;
    access.maskC = 0x80;
    access.maskD = 0xFF;
    Deliver(access);
    // Masks A and C are combined here: 0x3F and 0x80 give 0xBF. Mask D is left out, since its 0xFF
    // would have added bit 0x40.
    EXPECT_EQ(Get(MissionCliGetAccessMask), 0xBFu);
    EXPECT_EQ(Get(MissionCliGetAccessMaskAlt), 0x01u);
    EXPECT_EQ(BroadcastsOf(UI_MSG_MISSION_ACCESS_CHANGED).size(), 1u);

    MissionRecvCharacterName name{};
    for (char16_t& c : name.name)
        c = u'x';   // no terminator within the field
    Deliver(name);
    // With no zero in the field, only the length limits end the name, and 19 units remain.
    EXPECT_EQ(std::u16string(Get(MissionCliGetCharacterName)), std::u16string(19, u'x'));

    MissionRecvEventCount count{};
    count.value = 0xFFFFFFFF;
    Deliver(count);
    // The largest count must come back unchanged.
    EXPECT_EQ(Get([] { return MissionCliGetContext()->eventCount; }), 0xFFFFFFFFu);
}

// Runs collected texts through both endings: shown with a colour, or handed over without one.
TEST_F(MissionMisc, CollectedTextIsShownOrHandedOverAndFreed) {
    struct Case {
        std::vector<std::u16string> parts;
        int end;   // 1: 383 success, 0: 383 failure, -1: 384
        uint32_t id;
        // Compared only for shown messages; the 0 in the last case is a filler.
        uint32_t colour;
    } cases[] = {
        {{u"Hello ", u"world"}, 1, UI_MSG_SHOW_MESSAGE, 0xFF00FF00},
        {{}, 0, UI_MSG_SHOW_MESSAGE, 0xFFFF0000},
        {{std::u16string(121, u'a'), std::u16string(121, u'b')}, -1, UI_MSG_MISSION_TEXT, 0},
    };
    for (const Case& c : cases) {
        // Only the recorded broadcasts are cleared here, not the collected text. Each case
        // therefore also relies on the one before it having emptied the buffer.
        s_broadcasts.clear();
        std::u16string whole;
        for (const std::u16string& part : c.parts) {
            MissionRecvTextAppend append{};
            PutText(append.text, part);
            Deliver(append);
            whole += part;
        }
        if (c.end >= 0) {
            MissionRecvTextShow show{};
            show.success = uint32_t(c.end);
            Deliver(show);
        } else {
            Deliver(MissionRecvTextDone{});
        }
        // Exactly one broadcast per case shows that the appended pieces announce nothing by
        // themselves.
        ASSERT_EQ(s_broadcasts.size(), 1u);
        EXPECT_EQ(s_broadcasts[0].id, c.id);
        EXPECT_EQ(s_broadcasts[0].texts[0], whole);
        // The record is read as a show message only when the id says so, since the other ending
        // broadcasts a different type.
        if (c.id == UI_MSG_SHOW_MESSAGE) {
            const auto msg = As<UiMsgShowMessage>(s_broadcasts[0].record);
            // The recorder writes a null text pointer as "<null>", which keeps it apart from an
            // empty string. The second case depends on this: its first text is empty, its second
            // is null.
            EXPECT_EQ(s_broadcasts[0].texts[1], u"<null>");
            EXPECT_EQ(msg.colour, c.colour);
            EXPECT_EQ(msg.value, -1.0f);
        }
    }
    // Freed: the next text starts empty.
    s_broadcasts.clear();
    Deliver(MissionRecvTextDone{});
    EXPECT_EQ(s_broadcasts.at(0).texts[0], u"");
}

TEST_F(MissionMisc, CharacterCreationMessages) {
    MissionRecvCharCreated created{};
    // The key bytes count from 1 to 16, so each word reveals its byte order: bytes 13 to 16 must
    // read 0x100F0E0D.
    for (uint32_t k = 0; k < 16; ++k)
        created.key[k] = uint8_t(k + 1);
    PutText(created.name, u"Newcomer");
    created.value = 0xFFFF;
    created.summaryCount = 1024;
    // The product is cut to a byte, and as 7 is odd the pattern takes all 256 values before it
    // repeats, so shifted data would not match.
    for (uint32_t k = 0; k < 1024; ++k)
        created.summary[k] = uint8_t(k * 7);
    Deliver(created);
    ASSERT_EQ(s_broadcasts.size(), 1u);
    const auto msg = As<UiMsgMissionCharCreated>(s_broadcasts[0].record);
    EXPECT_EQ(msg.key[0], 0x04030201u);
    EXPECT_EQ(msg.key[3], 0x100F0E0Du);
    EXPECT_EQ(msg.value, 0xFFFFu);
    EXPECT_EQ(msg.summaryBytes, 1024u);
    EXPECT_EQ(s_broadcasts[0].texts[0], u"Newcomer");
    // The recorded copy is expected to end with the summary bytes, so the last 1024 bytes are
    // compared with what was sent.
    EXPECT_TRUE(std::equal(created.summary, created.summary + 1024,
                           s_broadcasts[0].record.end() - 1024));

    s_broadcasts.clear();
    Deliver(MissionRecvCreationReady{});
    // The acknowledgement must be the only message sent; the creation message before it must have
    // sent none.
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{MISSION_SEND_CREATION_ACK});
    ASSERT_EQ(s_broadcasts.size(), 1u);
    EXPECT_EQ(s_broadcasts[0].id, UI_MSG_MISSION_CREATION_READY);
}

TEST_F(MissionMisc, EnvironmentMusicAndServerLoad) {
    struct Case {
        // Themes 22 and 23 lie on either side of the limit: the first is passed on, the second is
        // dropped with no call.
        uint32_t theme;
        std::vector<std::string> calls;
    } themes[] = {{0, {"music 0"}}, {22, {"music 22"}}, {23, {}}, {0xFFFF, {}}};
    for (const auto& c : themes) {
        s_calls.clear();
        MissionRecvMusic music{};
        music.theme = c.theme;
        Deliver(music);
        EXPECT_EQ(s_calls, c.calls) << c.theme;
    }
    // Modes 0 and 1 share the file list and differ only in the number passed on; 2 passes no list,
    // and 3 and 255 must cause no call.
    struct Mode {
        uint32_t mode;
        std::vector<std::string> calls;
    } modes[] = {
        {0, {"override 158346,277110,33265,277110,277110,158358 0"}},
        {1, {"override 158346,277110,33265,277110,277110,158358 1"}},
        {2, {"override none 2"}},
        {3, {}},
        {255, {}},
    };
    for (const auto& c : modes) {
        s_calls.clear();
        MissionRecvEnvOverride over{};
        over.mode = c.mode;
        Deliver(over);
        EXPECT_EQ(s_calls, c.calls) << c.mode;
    }
    s_calls.clear();
    MissionRecvEnvFade fade{};
    fade.a = 3;
    fade.b = 0xFFFF;
    // Must reach the service as 2.5 seconds, recorded with six decimals.
    fade.milliseconds = 2500;
    Deliver(fade);
    EXPECT_EQ(s_calls, std::vector<std::string>{"fade 3 65535 2.500000"});

    MissionRecvServerLoad load{};
    // The message carries the load as the raw bits of a float, hence the cast.
    load.value = std::bit_cast<uint32_t>(0.75f);
    Deliver(load);
    EXPECT_EQ(Get(GcGetServerLoad), 0.75f);
    {
        // The handler's check reports the bad value, which this object expects. The block confines
        // that to the single delivery inside it.
        ZvExpectUnexpected unexpected;
        load.value = std::bit_cast<uint32_t>(std::numeric_limits<float>::quiet_NaN());
        Deliver(load);
    }
    EXPECT_EQ(Get(GcGetServerLoad), 0.75f) << "a load that is not a number is dropped";
}

// The same record goes once through the message table and once through the exported party
// function; both must give the same id and text.
TEST_F(MissionMisc, NoticesOfBothTablesAreTheSame) {
    MissionRecvNotice notice{};
    PutText(notice.text, u"Server restarts soon");
    Deliver(notice);
    Now([&] { MissionCliOnPartyNotice(&notice, nullptr); });
    ASSERT_EQ(s_broadcasts.size(), 2u);
    for (const Broadcast& b : s_broadcasts) {
        EXPECT_EQ(b.id, UI_MSG_MISSION_NOTICE);
        EXPECT_EQ(b.texts[0], u"Server restarts soon");
    }
}

// Walks the text table with three parties: the player's own, one without a team value and one of
// team 5. The cases cover own, foreign, observed and partyless events.
TEST_F(MissionMisc, GameEventTexts) {
    Now([] {
        MissionCliTestPlace place;
        place.mapKind = MISSION_MAP_GAME;
        MissionCliTestSetPlace(place);
    });
    AddTeamParty(1, 100, 2);   // the player's party, team value 2
    AddTeamParty(2, 200, 0);   // another party without a team value
    AddTeamParty(3, 300, 5);
    // Makes party 1 the player's own, so token 100 counts as own and tokens 200 and 300 as other
    // parties.
    s_ownParty = 1;
    constexpr uint32_t GREEN = 0xFF00FF00, RED = 0xFFFF0000, WHITE = 0xFFFFFFFF;
    // Asked of the same function the handler uses, so the test does not fix the team's actual
    // colour.
    const uint32_t team5 = Get([] { return ConstColorGetTeamColorB(5); });
    struct Case {
        uint32_t event, token;
        bool observing;
        int text;        // 0: nothing shown
        int withTeam;    // the team name: 0 none, 3 "no team", else the team value
        uint32_t colour;
        int text2;       // 0 none
    } cases[] = {
        {0, 100, false, 2628, 0, RED, 0},    {0, 200, false, 0, 0, 0, 0},      {0, 100, true, 0, 0, 0, 0},
        {1, 100, false, 2629, 0, RED, 0},    {2, 100, false, 2630, 0, GREEN, 0}, {2, 200, false, 2631, 0, RED, 0},
        {2, 300, true, 2632, 5, team5, 0},   {2, 200, true, 2632, 3, GREEN, 0}, {3, 200, false, 54519, 0, RED, 0},
        {4, 300, false, 2638, 5, RED, 0},    {4, 100, true, 2636, 0, 0, 0},    {6, 200, false, 0, 0, 0, 0},
        {6, 100, false, 2639, 0, RED, 0},    {6, 300, true, 2640, 5, team5, 0}, {7, 0, false, 2641, 0, WHITE, 0},
        {7, 200, true, 2641, 0, WHITE, 0},   {10, 0, false, 28139, 0, RED, 0}, {10, 0, true, 28139, 0, GREEN, 0},
        {11, 100, false, 54746, 0, RED, 0},  {11, 200, false, 54745, 0, GREEN, 0}, {11, 300, true, 54747, 5, WHITE, 0},
        {12, 200, true, 58608, 0, WHITE, 0}, {13, 100, false, 0, 0, 0, 0},    {14, 0, false, 2646, 0, WHITE, 2653},
        {15, 0, false, 2647, 0, WHITE, 0},   {16, 200, false, 0, 0, 0, 0},     {16, 300, true, 2649, 5, team5, 0},
        {17, 100, false, 2650, 0, GREEN, 0}, {17, 300, true, 2651, 5, team5, 0}, {18, 100, false, 0, 0, 0, 0},
        {255, 0, false, 0, 0, 0, 0},         {2, 999, false, 0, 0, 0, 0},       // an unknown token shows nothing
        {2, 0, true, 2632, 3, GREEN, 0},
    };
    for (const Case& c : cases) {
        Now([&] {
            MissionContext* context = MissionCliGetContext();
            // The whole flag word is overwritten, so the observer flag of one case cannot carry
            // over to the next.
            context->playerFlags = c.observing ? PLAYER_FLAG_OBSERVER : 0;
        });
        s_broadcasts.clear();
        MissionRecvGameEvent event{};
        event.event = c.event;
        event.team = c.token;
        Deliver(event);
        const std::string what = std::to_string(c.event) + " " + std::to_string(c.token) + " " +
                                 std::to_string(c.observing);
        // Text 0 means that nothing at all may be broadcast, as for event 13, events 18 and 255,
        // or an unknown token.
        if (!c.text) {
            EXPECT_TRUE(s_broadcasts.empty()) << what;
            continue;
        }
        ASSERT_EQ(s_broadcasts.size(), 1u) << what;
        const std::u16string expected = Coded([&] {
            // Builds the expected text with the same encoder as the handler. In the withTeam
            // column 3 means the "no team" text, so a party whose team value is really 3 cannot be
            // expressed in this table.
            if (!c.withTeam)
                return TextEncodeId(TextStringId(c.text));
            const char16_t* team =
                TextEncodeId(c.withTeam == 3 ? 3 : ConstColorGetTeamColorName(uint32_t(c.withTeam)));
            return TextEncode(TextStringId(c.text), TEXT_PARAM_SEGMENT_FIRST, team, 0);
        });
        EXPECT_EQ(s_broadcasts[0].texts[0], expected) << what;
        // A colour of 0 skips the check. The row for event 4 with token 100 uses this; an observer
        // there gets the colour of team 2.
        if (c.colour) {
            EXPECT_EQ(As<UiMsgShowMessage>(s_broadcasts[0].record).colour, c.colour) << what;
        }
        // The rows for events 16 and 17 expect no second text, so the count text is not exercised
        // here; event 14 is the one row that has a second text.
        const std::u16string second =
            c.text2 ? Coded([&] { return TextEncodeId(TextStringId(c.text2)); }) : std::u16string(u"<null>");
        EXPECT_EQ(s_broadcasts[0].texts[1], second) << what;
    }
}

// Every server message, built by the message builder with values across
// their ranges (strings, counts and groups up to their limits), reaches its
// handler on a town and on a game map and is reported handled.
TEST_F(MissionMisc, EveryServerMessageOfTheBuilderIsHandled) {
    const MsgTable table = MissionCliServerMsgs();
    // A fixed starting number makes the generated records the same on every run, so a failure can
    // be repeated.
    uint64_t random = 139;
    for (uint32_t mapKind : {MISSION_MAP_OUTPOST, MISSION_MAP_GAME}) {
        Now([=] {
            MissionCliTestPlace place;
            place.mapKind = mapKind;
            place.mission = 3;
            MissionCliTestSetPlace(place);
        });
        for (uint32_t k = 0; k < table.count; ++k) {
            const MsgSendRow& row = table.rows[k];
            // Three rounds give each message several different fillings.
            for (int round = 0; round < 3; ++round) {
                // The buffer has the largest message size and starts zeroed, so bytes the builder
                // leaves alone have a known value.
                std::vector<uint8_t> record(MSG_MAX_BUFFER_SIZE);
                MsgTestingFillRecord(row, &random, record.data());
                // Starts at a value that no handled message returns, so the check below also fails
                // if dispatch is never reached.
                int handled = -1;
                Now([&] {
                    uint32_t maxBytes;
                    MsgChannel* channel = MsgChannelAcquire(GC_GAME_CHANNEL, 0, &maxBytes);
                    // The handler is found by the id inside the record, so a message without a
                    // registered handler is caught by the null check.
                    const MsgRecvRow* recv = MsgChannelGetRecvRow(channel, MsgRecordId(record.data()));
                    ASSERT_NE(recv, nullptr);
                    handled = recv->dispatch(record.data(), nullptr);
                    MsgChannelRelease(channel);
                });
                EXPECT_EQ(handled, 1) << MsgRecordId(record.data());
                // Emptied after each record because only the return value matters here, not what
                // the handlers sent or broadcast.
                s_sent.clear();
                s_broadcasts.clear();
            }
        }
        // Resets the context so that state left by the random records, such as collected text,
        // does not reach the next map kind.
        Now([] { MissionCliResetContext(MissionCliGetContext()); });
    }
}

}  // namespace
