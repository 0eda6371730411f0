/*
 * Checks the mission client from its pure functions up to whole connect sequences. Tests run calls
 * with Now and Get, post transaction results with Post and hand in server messages with Deliver.
 * They then compare what was recorded: s_calls for the calls made to other services, s_broadcasts
 * for the notices to the UI and s_sent for the messages to the server. These lists grow through a
 * test, so they are cleared wherever just the later steps should count.
 */
#include "game/mission/mission_test_util.h"

#include "testing/zv_test.h"

namespace {

using namespace missiontest;

// Rows mostly set single bits to show which mask each one feeds. In the row with bits 5, 22 and
// 42, all three stand for chapter 3, but bit 5 reaches b, bit 22 c and bit 42 d, each giving 0x08
// plus bit 0. With all bits set, c and d stop at 0x1F because chapter 5 exists in a and b alone.
TEST(MissionAccessMasks, ChapterBitsOfTheAccountWords) {
    struct Case {
        uint64_t a, b;
        MissionAccessMasks masks;
    } cases[] = {
        {0, 0, {0, 0, 0, 0}},
        {1ull << 0 | 1ull << 21, 0, {0x03, 0x03, 0x05, 0}},   // the example of the masks' table
        {1ull << 6, 0, {0, 0, 0, 0}},                         // bits outside the rows change nothing
        {1ull << 3, 0, {0, 0x03, 0, 0}},
        {1ull << 5 | 1ull << 22 | 1ull << 42, 0, {0, 0x09, 0x09, 0x09}},
        {1ull << 40, 0, {0, 0, 0, 0x03}},
        {0, 1ull << 17, {0x11, 0x11, 0, 0}},
        {0, 1ull << 32, {0, 0x11, 0, 0}},
        {0, 1ull << 18, {0, 0, 0x11, 0x11}},
        {0, 1ull << 33, {0x21, 0x21, 0, 0}},
        {~0ull, ~0ull, {0x3F, 0x3F, 0x1F, 0x1F}},
    };
    for (const Case& c : cases) {
        const MissionAccessMasks m = MissionCliComputeAccessMasks(c.a, c.b);
        EXPECT_EQ(m.a, c.masks.a) << std::hex << c.a << " " << c.b;
        EXPECT_EQ(m.b, c.masks.b) << std::hex << c.a << " " << c.b;
        EXPECT_EQ(m.c, c.masks.c) << std::hex << c.a << " " << c.b;
        EXPECT_EQ(m.d, c.masks.d) << std::hex << c.a << " " << c.b;
    }
}

// The same map type leads to different game types depending on the outpost flag: type 5 gives 3
// without it and 4 with it. GAME_TYPES is the answer for a pair that has no game type, such as
// type 2 without the flag or type 10 with it.
TEST(MissionGameTypes, OutpostFlagByMapType) {
    struct Case {
        uint32_t mapType, outpost, gameType;
    } cases[] = {
        {1, 0, 5}, {0, 0, 5}, {6, 0, 5}, {7, 0, 5}, {15, 0, 5}, {19, 0, 15}, {13, 0, 0}, {5, 0, 3}, {8, 0, 3},
        {9, 0, 3}, {10, 0, 3}, {11, 0, 3}, {4, 0, 2}, {12, 0, 7}, {2, 0, GAME_TYPES}, {20, 0, GAME_TYPES},
        {20, 1, 16}, {16, 1, 6}, {1, 1, 6}, {0, 1, 6}, {6, 1, 6}, {7, 1, 6}, {5, 1, 4}, {8, 1, 4}, {9, 1, 4},
        {11, 1, 4}, {2, 1, 1}, {14, 1, 1}, {18, 1, 1}, {3, 1, 10}, {12, 1, 8}, {10, 1, GAME_TYPES},
        {13, 1, GAME_TYPES}, {21, 1, GAME_TYPES},
        {2, 5, 1},   // any non-zero flag is 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(MissionCliGameTypeOfMapType(c.mapType, c.outpost), c.gameType) << c.mapType << " " << c.outpost;
    EXPECT_EQ(MissionCliGetGameType(MISSIONS, 0), GAME_TYPES) << "no map";
    EXPECT_EQ(MissionCliGetOutpostFlag(MISSIONS), 0u);
}

class MissionCli : public MissionTest {};

// These are the values MissionCliContextCreate sets, seen before any message has arrived.
TEST_F(MissionCli, BeforeAnyMapNothingIsKnown) {
    EXPECT_EQ(Get(MissionCliGetMap), MISSION_MAPS);
    EXPECT_EQ(Get(MissionCliGetMission), MISSIONS);
    EXPECT_EQ(Get(MissionCliGetOwnMission), MISSIONS);
    EXPECT_EQ(Get(MissionCliGetRegion), -1);
    EXPECT_EQ(Get(MissionCliGetLanguage), MISSION_LANGUAGE_NONE);
    EXPECT_FALSE(Get(MissionCliIsConnected));
    EXPECT_FALSE(Get(MissionCliIsMapChangePending));
    EXPECT_EQ(Get(MissionCliGetMissionType), 0u) << "no row for no map";
}

TEST_F(MissionCli, AccessMasksAreComputedOnceAndAgainAfterAReset) {
    s_wordA = 1ull << 0 | 1ull << 21;
    // Mask A is 0x03 and C is 0x05, which together make 0x07.
    EXPECT_EQ(Get(MissionCliGetAccessMask), 0x07u);
    EXPECT_EQ(Get(MissionCliGetAccessMaskBase), 0x03u);
    EXPECT_EQ(Get(MissionCliGetAccessMaskAlt), 0x03u);
    // The word changes without a reset, so the next call must still give the old mask.
    s_wordA = 1ull << 1;
    EXPECT_EQ(Get(MissionCliGetAccessMask), 0x07u) << "kept until reset";
    Now([] { MissionCliResetAccessMasks(); });
    // Bit 1 now stands for chapter 2 in A, giving 0x04 plus bit 0. C is empty, so the union is
    // 0x05.
    EXPECT_EQ(Get(MissionCliGetAccessMask), 0x05u);
}

TEST_F(MissionCli, NamesAreCut) {
    Now([] {
        MissionCliSetCharacterName(u"An Extraordinarily Long Name");
        MissionCliSetAccountName(u"someone@example.com");
    });
    // The field holds 20 units including the terminator, so the cut falls just after the second
    // space.
    EXPECT_EQ(std::u16string(Get(MissionCliGetCharacterName)), u"An Extraordinarily ") << "19 characters";
    EXPECT_EQ(std::u16string(Get(MissionCliGetAccountName)), u"someone@example.com");
}

// The recorded play calls carry the first byte of the character key (0x4B, 75) as their fifth
// number and the first byte of the identifier (0x1D, 29) as their sixth. A redirect has no
// identifier and shows 0 there. The third and fourth arguments of the redirect appear in swapped
// order.
TEST_F(MissionCli, PlayRequestsOfEachKind) {
    Now([] {
        const uint8_t key[16] = {0x4B};
        MissionCliSetCharacter(key);
        MissionCliRedirectMission(5, 120, 2, 3, 4);
    });
    EXPECT_TRUE(Get(MissionCliIsMapChangePending));
    Now([] {
        const uint8_t id[16] = {0x1D};
        MissionCliJoinByIdentifier(2, id);
        MissionCliRequestCharacterCreation(nullptr);
    });
    const std::vector<std::string> expected = {"play 5 120 3 2 75 0 4", "play 2 0 0 -3 75 29 -1", "creation"};
    EXPECT_EQ(s_calls, expected);
    // The last request again, by its kind.
    s_calls.clear();
    // The retry answers the kind of the latest request and sends it again. The creation request
    // came last, so the two play requests before it are not repeated.
    EXPECT_EQ(Get(MissionCliRetryRequest), MISSION_REQUEST_CREATION);
    // 16 | 0x20 is 48. Its low five bits are 16, which passes the range check, yet the whole 48
    // goes out in the play call.
    Now([] { MissionCliRedirectMission(16 | 0x20, 7, -3, 0, -1); });   // the low five bits count
    EXPECT_EQ(Get(MissionCliRetryRequest), MISSION_REQUEST_REDIRECT);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"creation", "play 48 7 0 -3 75 0 -1", "play 48 7 0 -3 75 0 -1"}));
}

TEST_F(MissionCli, ARedirectToAGameTypeBeyondTheTableIsFatal) {
    // 17 is the first value refused, 31 the largest that five bits can hold, and 0x31 has 17 in
    // its low five bits, so a higher bit does not get it past the check.
    for (uint32_t gameType : {17u, 31u, 0x31u}) {
        Now([gameType] { EXPECT_ASSERT(MissionCliRedirectMission(gameType, 3, -3, 0, -1), "gameType < GAME_TYPES"); });
        EXPECT_TRUE(m_log->Saw(u"RedirectMission: 3 ")) << gameType;
    }
    // The check comes before the request, so nothing has been sent.
    EXPECT_TRUE(s_calls.empty());
}

// A cancel goes out once for the play request and once for the connect; repeating it adds no call.
// The successful answer still starts the connect although the request was cancelled, which is why
// the connect needs a cancel of its own.
TEST_F(MissionCli, CancelSendsEachCancelOnce) {
    Now([] {
        MissionCliRedirectMission(1, 0, -3, 0, -1);
        MissionCliCancelRequests();
        MissionCliCancelRequests();
    });
    Post(GC_CLIENT_EVENT_MAP_TRANSFER, PlayAnswer(0, 5, 9, 0x7F, 44));
    Now([] {
        MissionCliCancelRequests();
        MissionCliCancelRequests();
        MissionCliCloseGameLink();
    });
    const std::vector<std::string> expected = {"play 1 0 0 -3 0 0 -1", "cancel 15", "connect 9 5 127 44 0 0",
                                               "cancel 16", "close"};
    EXPECT_EQ(s_calls, expected);
}

// --- Transaction results ---------------------------------------------------------

TEST_F(MissionCli, AnAnsweredPlayRequestConnectsToTheNamedServer) {
    s_guildValue = 66;
    Now([] { MissionCliRequestCharacterCreation(&s_guildValue); });
    Post(GC_CLIENT_EVENT_MAP_TRANSFER, PlayAnswer(0, 12, 3, 0x11, 77));
    // The connect call takes server 3, map 12, address 0x11 (17) and the extra value 77 from the
    // answer. The guild value 66 follows, and the final 1 appears after a creation request where a
    // redirect shows 0.
    EXPECT_EQ(s_calls, (std::vector<std::string>{"creation", "connect 3 12 17 77 66 1"}));
    const auto connecting = BroadcastsOf(UI_MSG_MISSION_CONNECTING);
    ASSERT_EQ(connecting.size(), 1u);
    EXPECT_EQ(As<UiMsgMissionConnecting>(connecting[0].record).mission, 12u);
    EXPECT_EQ(As<UiMsgMissionConnecting>(connecting[0].record).seamless, 0u);
    EXPECT_EQ(As<UiMsgMissionConnecting>(connecting[0].record).fromServer, 1u);
    // The play request is over, but the connect it led to keeps the map change pending.
    EXPECT_TRUE(Get(MissionCliIsMapChangePending)) << "connecting";
    uint32_t address[6] = {};
    Now([&] { MissionCliGetGameAddress(address); });
    EXPECT_EQ(address[0], 0x11u);
}

// Code 1 ends a request silently, and other errors are broadcast. Code 20 asks again for game type
// 1 on map 0, unless the failed request was itself a redirect to map 0. Then it is reported, or
// the same request would go round without end. A join names no map, so it gets its retry even
// though its mission is 0.
TEST_F(MissionCli, PlayRequestFailures) {
    struct Case {
        const char* what;
        uint32_t requestMission;
        bool join;
        uint32_t code;
        std::vector<std::string> calls;   // after the request
        uint32_t reported;                // the code broadcast, 0 for none
    } cases[] = {
        {"cancelled", 5, false, 1, {}, 0},
        {"an error", 5, false, 13, {}, 13},
        {"no such map: the default map", 5, false, 20, {"play 1 0 0 -3 0 0 -1"}, 0},
        {"no such map on a join: the default map", 0, true, 20, {"play 1 0 0 -3 0 0 -1"}, 0},
        {"no such map for map 0: reported", 0, false, 20, {}, 20},
    };
    for (const Case& c : cases) {
        s_calls.clear();
        s_broadcasts.clear();
        Now([&] {
            const uint8_t id[16] = {};
            if (c.join)
                MissionCliJoinByIdentifier(2, id);
            else
                MissionCliRedirectMission(3, c.requestMission, -3, 0, -1);
        });
        // Drops the request made just above, so that s_calls holds just what the answer causes.
        s_calls.clear();
        Post(GC_CLIENT_EVENT_MAP_TRANSFER, PlayAnswer(c.code, 0, 0, 0x22, 99));
        EXPECT_EQ(s_calls, c.calls) << c.what;
        const auto results = BroadcastsOf(UI_MSG_MISSION_CONNECT_RESULT);
        // ASSERT rather than EXPECT, because results[0] is read below when a report is due.
        ASSERT_EQ(results.size(), c.reported ? 1u : 0u) << c.what;
        if (c.reported) {
            const auto r = As<UiMsgMissionConnectResult>(results[0].record);
            EXPECT_EQ(r.code, c.reported);
            // The address and the extra value of the failed answer are passed on to the UI with
            // the code.
            EXPECT_EQ(r.address[0], 0x22u);
            EXPECT_EQ(r.extra, 99u);
        }
        // The retry is a request of its own; its answer ends it.
        Post(GC_CLIENT_EVENT_MAP_TRANSFER, PlayAnswer(1, 0, 0, 0, 0));
        EXPECT_FALSE(Get(MissionCliIsMapChangePending)) << c.what;
    }
}

// The language report needs two things: a successful connect and a known map. The steps bring them
// one after the other and check after each that nothing is sent too early.
TEST_F(MissionCli, ASuccessfulConnectTellsTheModulesAndTheReportWaitsForTheMap) {
    Post(GC_CLIENT_EVENT_PLAY, ConnectAnswer(0, 0x33));
    EXPECT_TRUE(Get(MissionCliIsConnected));
    EXPECT_EQ(s_calls, (std::vector<std::string>{"account connected", "guild connected"}));
    const auto results = BroadcastsOf(UI_MSG_MISSION_CONNECT_RESULT);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(As<UiMsgMissionConnectResult>(results[0].record).code, 0u);
    EXPECT_EQ(As<UiMsgMissionConnectResult>(results[0].record).address[0], 0x33u);
    EXPECT_TRUE(s_sent.empty()) << "no report before the map is known";

    // 425 alone does not make the map known; 414 does.
    MissionRecvEnterMap enter{};
    enter.playerId = 1;
    enter.mission = 8;
    enter.fileId = 0x123;
    // 18 bytes are the eight characters of the name and its terminator, two bytes each.
    std::memcpy(enter.name, u"Wanderer", 18);
    EXPECT_EQ(Deliver(enter), 1);
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{}) << "425 without acknowledgement";
    EXPECT_EQ(std::u16string(Get(MissionCliGetCharacterName)), u"Wanderer");
    EXPECT_EQ(Deliver(MapAndPlayer(42, 9, MISSION_MAP_OUTPOST)), 1);
    ASSERT_EQ(SentIds(), std::vector<uint32_t>{MISSION_SEND_LANGUAGES});
    const auto languages = As<MissionSendLanguages>(s_sent[0]);
    EXPECT_EQ(languages.textLanguage, 3u);
    EXPECT_EQ(languages.audioLanguage, 0u) << "12 is beyond the languages";
    EXPECT_EQ(Get(MissionCliGetPlayerId), 42u);
    // The mission is the 9 of message 414; the 8 that 425 brought earlier does not remain.
    EXPECT_EQ(Get(MissionCliGetMission), 9u);
    EXPECT_EQ(Get(MissionCliGetOwnMission), 9u);
    EXPECT_EQ(Get(MissionCliGetRegion), 2);
    EXPECT_EQ(Get(MissionCliGetLanguage), 3u);
}

// In creation mode the connect alone triggers the report, with no map needed. The mode message
// comes first here and sends nothing until the connect has succeeded.
TEST_F(MissionCli, CharacterCreationModeReportsWith143) {
    EXPECT_EQ(Deliver(MissionRecvCreationMode{}), 1);
    EXPECT_TRUE(s_sent.empty());
    Post(GC_CLIENT_EVENT_PLAY, ConnectAnswer(0));
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{MISSION_SEND_CREATION_READY});
    EXPECT_TRUE(Get(MissionCliTestStateBit0));
}

// The second order arrives while the first connect is running. Its region is applied at once,
// hence two region calls, but its connect is held back. The first connect fails with code 5, and
// the waiting order still goes out after that result. Addresses 0x44 and 0x55 show as 68 and 85.
TEST_F(MissionCli, AConnectOrderDuringAConnectWaitsForItsResult) {
    MissionRecvConnect order{};
    order.address[0] = 0x44;
    order.server = 4;
    order.region = 0xFE;   // -2, sign-extended
    order.mission = 15;
    order.outpost = 1;
    order.value = 8;
    EXPECT_EQ(Deliver(order), 1);
    order.address[0] = 0x55;
    order.server = 5;
    order.mission = 16;
    s_guildValue = 3;
    EXPECT_EQ(Deliver(order), 1);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"region -2", "connect 4 15 68 8 0 0", "region -2"}));
    s_calls.clear();
    Post(GC_CLIENT_EVENT_PLAY, ConnectAnswer(5, 0x44));
    // The first result is still reported, then the deferred order goes.
    const auto results = BroadcastsOf(UI_MSG_MISSION_CONNECT_RESULT);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(As<UiMsgMissionConnectResult>(results[0].record).code, 5u);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"connect 5 16 85 8 3 0"}));
    // One for each order, the second sent when the deferred connect starts.
    EXPECT_EQ(BroadcastsOf(UI_MSG_MISSION_CONNECTING).size(), 2u);
    EXPECT_TRUE(Get(MissionCliIsMapChangePending));
}

// Map 21 is entered as an observer, so it becomes the current mission while the own mission stays
// 20. Map 22 comes without the observer mark: it updates the own mission but does not clear the
// bit. Closing the game clears it.
TEST_F(MissionCli, ObservingKeepsTheOwnMapAndTheObserverBitStaysUntilTheGameIsLeft) {
    Post(GC_CLIENT_EVENT_PLAY, ConnectAnswer(0));
    Deliver(MapAndPlayer(1, 20, MISSION_MAP_OUTPOST));
    Deliver(MapAndPlayer(1, 21, MISSION_MAP_GAME, 1));
    EXPECT_TRUE(Get(MissionCliIsObserver));
    EXPECT_EQ(Get(MissionCliGetMission), 21u);
    EXPECT_EQ(Get(MissionCliGetOwnMission), 20u);
    Deliver(MapAndPlayer(1, 22, MISSION_MAP_OUTPOST));
    EXPECT_TRUE(Get(MissionCliIsObserver));
    Post(GC_CLIENT_EVENT_GAME_CLOSED, uint32_t(1));
    EXPECT_FALSE(Get(MissionCliIsObserver));
    EXPECT_EQ(Get(MissionCliGetMission), MISSIONS);
    EXPECT_EQ(Get(MissionCliGetOwnMission), 22u) << "the own map survives the reset";
}

// The order of the calls is part of the contract, since whole lists are compared. Closing the game
// and stopping the handler while connected must give the same list.
TEST_F(MissionCli, LeavingTheGameTellsEveryModuleInOrder) {
    Post(GC_CLIENT_EVENT_PLAY, ConnectAnswer(0));
    Deliver(MapAndPlayer(1, 20, MISSION_MAP_OUTPOST));
    // Removes the calls made by the connect, which are not under test here.
    s_calls.clear();
    Post(GC_CLIENT_EVENT_GAME_CLOSED, uint32_t(42));
    const std::vector<std::string> expected = {"account left", "cinematic left", "comm left", "party reset",
                                               "char left",    "item left",      "guild left", "trade reset"};
    EXPECT_EQ(s_calls, expected);
    EXPECT_FALSE(Get(MissionCliIsConnected));
    EXPECT_EQ(Get(MissionCliGetMap), MISSION_MAPS);
    const auto lost = BroadcastsOf(UI_MSG_MISSION_DISCONNECTED);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(As<UiMsgMissionDisconnected>(lost[0].record).code, 42u);
    // A loss while not connected broadcasts, and tells nobody.
    s_calls.clear();
    // The connection is already gone, so the modules are not told twice, but the UI still gets its
    // broadcast and the count rises to 2.
    Post(GC_CLIENT_EVENT_GAME_CLOSED, uint32_t(42));
    EXPECT_TRUE(s_calls.empty());
    EXPECT_EQ(BroadcastsOf(UI_MSG_MISSION_DISCONNECTED).size(), 2u);
    // Stopping the handler while connected leaves too.
    Post(GC_CLIENT_EVENT_PLAY, ConnectAnswer(0));
    s_calls.clear();
    Now([] { MissionCliStopGameHandler(); });
    EXPECT_EQ(s_calls, expected);
    Now([] { MissionCliStartGameHandler(); });
}

// --- Map loads ------------------------------------------------------------------

TEST_F(MissionCli, AMapLoadIsHandedToTheUiAndAcknowledged) {
    // The load message has no mission or map kind of its own; the 30 and the kind in the broadcast
    // come from this earlier message.
    Deliver(MapAndPlayer(1, 30, MISSION_MAP_GAME));
    MissionRecvLoadMap load{};
    load.fileId = 0x10203;
    load.position[0] = 12.5f;
    load.position[1] = -3.0f;
    load.angle = 255;
    load.mode = 1;
    EXPECT_EQ(Deliver(load), 1);
    const auto loads = BroadcastsOf(UI_MSG_MISSION_LOAD_MAP);
    ASSERT_EQ(loads.size(), 1u);
    const auto m = As<UiMsgMissionLoadMap>(loads[0].record);
    char16_t path[3];
    FormatArchiveFileId(0x10203, path);
    EXPECT_EQ(std::u16string(m.mapPath), std::u16string(path));
    EXPECT_EQ(m.mission, 30u);
    EXPECT_EQ(m.mapKind, MISSION_MAP_GAME);
    EXPECT_EQ(m.x, 12.5f);
    EXPECT_EQ(m.y, -3.0f);
    // An angle byte of 255 is a full turn, about 6.283. EXPECT_EQ compares floats exactly, so the
    // expected value has to follow the same order of operations.
    EXPECT_EQ(m.angle, 2.0f * 255.0f * 3.1415927f / 255.0f);
    EXPECT_EQ(m.mode, 1u);
    // Accepted: 151 with the login's identifier.
    ASSERT_EQ(SentIds(), std::vector<uint32_t>{MISSION_SEND_MAP_ACCEPTED});
    const auto ack = As<MissionSendMapAccepted>(s_sent[0]);
    EXPECT_EQ(ack.key[0], 0xA0);
    EXPECT_EQ(ack.key[15], 0xAF);
    // Refused: 146.
    s_acceptMap = false;
    s_sent.clear();
    // Deliver answers 1 for a refused load too: the message was handled, and the refusal goes to
    // the server as a message of its own.
    EXPECT_EQ(Deliver(load), 1);
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{MISSION_SEND_MAP_REFUSED});
}

// Each record has one fault: no file, an infinite position, or a mission outside the table. The
// infinite position and the unknown map get a valid file id, so that the intended check is the one
// that fails. Deliver still answers 1, because a dropped message counts as handled.
TEST_F(MissionCli, BadServerValuesAreLoggedAndDropped) {
    MissionRecvLoadMap noFile{};
    MissionRecvLoadMap infinite{};
    infinite.fileId = 5;
    infinite.position[0] = 1.0f / 0.0f;
    MissionRecvEnterMap unknownMap{};
    unknownMap.mission = MISSIONS;
    unknownMap.fileId = 5;
    MissionRecvErrorRedirect redirect{};
    redirect.mission = 900;
    EXPECT_EQ(Deliver(noFile), 1);
    EXPECT_EQ(Deliver(infinite), 1);
    EXPECT_EQ(Deliver(MapAndPlayer(1, MISSIONS, MISSION_MAP_GAME)), 1);
    EXPECT_EQ(Deliver(unknownMap), 1);
    EXPECT_EQ(Deliver(redirect), 1);
    EXPECT_TRUE(s_broadcasts.empty());
    EXPECT_TRUE(s_sent.empty());
    EXPECT_TRUE(s_calls.empty());
    EXPECT_EQ(Get(MissionCliGetMission), MISSIONS);
    // The text is the one MissionCliServerCheck logs, with the message number in it.
    for (const char16_t* id : {u"410", u"414", u"425", u"406"})
        EXPECT_TRUE(m_log->Saw(u"Mission message " + std::u16string(id) + u" dropped"));
}

TEST_F(MissionCli, AnErrorRedirectGoesToTheMapsGameType) {
    MissionRecvErrorRedirect redirect{};
    redirect.mission = 40;   // a map of type 0: game type 5
    EXPECT_EQ(Deliver(redirect), 1);
    // The call looks like any redirect for game type 5 and map 40. The fifth number is 0 because
    // this test sets no character key.
    EXPECT_EQ(s_calls, (std::vector<std::string>{"play 5 40 0 -3 0 0 -1"}));
}

TEST_F(MissionCli, LanguagesAreSentWhileConnected) {
    // Not connected yet, so this is dropped and not kept for later: after the connect, the text
    // language appears once, from the second call.
    Now([] { MissionCliSetLanguageText(4); });
    EXPECT_TRUE(s_sent.empty());
    Post(GC_CLIENT_EVENT_PLAY, ConnectAnswer(0));
    Now([] {
        MissionCliSetLanguageText(4);
        // 11 is beyond the accepted languages and sends nothing, while 10 goes through. That is
        // why one audio message is expected for two calls.
        MissionCliSetLanguageAudio(11);
        MissionCliSetLanguageAudio(10);
        const uint8_t data[8] = {1, 2, 3, 4};
        MissionCliCreateCharacter(u"A Name Much Longer Than Nineteen", data);
    });
    ASSERT_EQ(SentIds(), (std::vector<uint32_t>{MISSION_SEND_LANGUAGE_TEXT, MISSION_SEND_LANGUAGE_AUDIO,
                                                MISSION_SEND_CREATE_CHARACTER}));
    EXPECT_EQ(As<MissionSendLanguageText>(s_sent[0]).language, 4u);
    EXPECT_EQ(As<MissionSendLanguageAudio>(s_sent[1]).language, 10u);
    const auto create = As<MissionSendCreateCharacter>(s_sent[2]);
    // The name is cut to 19 characters as in MissionCliSetCharacterName, leaving the trailing
    // space.
    EXPECT_EQ(std::u16string(create.name), u"A Name Much Longer ");
    EXPECT_EQ(create.data[3], 4);
}

TEST_F(MissionCli, SummaryLocationIsStoredAndTheItemFilesWatched) {
    MissionRecvSummaryLocation location{};
    location.value = 0xBEEF;
    EXPECT_EQ(Deliver(location), 1);
    EXPECT_EQ(Get(MissionCliGetSummaryLocation), 0xBEEFu);
    // One message has two effects: the value is stored, and the item client is asked once to watch
    // its files.
    EXPECT_EQ(s_calls, std::vector<std::string>{"item watch"});
}

}  // namespace
